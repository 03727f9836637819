/*
 * Turns the operator's actions and the poll into lines for the unit, and passes its answers to the
 * interpreter, which shows them in the view. Lines go out through WriteLine, which adds the line
 * end and tells the listeners. A failed write is only noted by SendCommand; the next Tick reports
 * it to the owner, who ends the connection. An answer can ask for a refresh, which the next poll
 * carries.
 */
#include "serial/LinkSession.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "protocol/IntegerText.h"
#include "protocol/Protocol.h"

namespace kabinvox::serial {

namespace p = protocol;

LinkSession::LinkSession(SessionView& view, Write write, std::uint16_t commandKey)
    : view_(&view), write_(std::move(write)), commandKey_(commandKey) {}

// Returns nothing when no write was tried, and otherwise whether the port took the line. The size
// check leaves one byte for the line end.
std::optional<bool> LinkSession::WriteLine() {
    // No sender makes either; the line would not fit the buffer or say anything.
    if (CurrentCommand.empty() || CurrentCommand.size() >= TxBuffer.size()) return std::nullopt;
    std::ranges::copy(CurrentCommand, TxBuffer.begin());
    TxBuffer[CurrentCommand.size()] = p::kLineEnd;
    // The span points into TxBuffer, which the next line overwrites, so the writer must be done
    // with it on return.
    const bool taken = write_(std::span(TxBuffer.data(), CurrentCommand.size() + 1));
    for (const SentListener& listener : sentListeners_) listener(CurrentCommand, taken);
    return taken;
}

void LinkSession::SendCommand() {
    const std::optional<bool> taken = WriteLine();
    if (!taken) return;
    writeFailed_ = !*taken;
    view_->ShowLinkStatus(*taken ? LinkStatus::Connected : LinkStatus::TransmitFailed);
}

// Leaves the view and writeFailed_ untouched, since a trial is not yet a connection. A line that
// could not be tried counts as a failure too.
bool LinkSession::SendTrialQuery() {
    for (const std::string& line : p::ConnectLines()) {
        CurrentCommand = line;
        if (WriteLine() != true) return false;
    }
    return true;
}

void LinkSession::Send(std::string command) {
    CurrentCommand = std::move(command);
    SendCommand();
}

void LinkSession::Send(const p::Lines& lines) {
    for (const std::string& line : lines) Send(line);
}

// The cache is emptied so that answers are not interpreted against values from an earlier
// connection. After a trial, queried is true and the connect lines are not sent twice.
void LinkSession::Connected(bool queried) {
    cache_ = {};
    if (!queried) Send(p::ConnectLines());
    connectionActive_ = true;
    refreshRequested_ = true;
    // What the connect query's write left is replaced.
    writeFailed_ = false;
    view_->ShowLinkStatus(LinkStatus::Connected);
}

bool LinkSession::Tick() {
    if (connectionActive_ && writeFailed_) {
        // Cleared so that one failure is reported once.
        connectionActive_ = false;
        return false;
    }
    // A line the port did not take ends the tick: on a stalled port each further line would
    // wait out its own write's deadline too, and the window with it.
    for (const std::string& line : p::PollLines(meterActive_, refreshRequested_)) {
        Send(line);
        if (writeFailed_) break;
    }
    refreshRequested_ = false;
    return true;
}

// Call this while the port is still open: StopMeter sends its lines whether or not the meter was
// on.
void LinkSession::StopPolling() {
    StopMeter();
    connectionActive_ = false;
}

void LinkSession::Disconnected() { view_->ShowLinkStatus(LinkStatus::Disconnected); }

void LinkSession::Apply(const p::ResponseLine& answer) {
    // A false result leaves an earlier request for a refresh standing until a Tick takes it.
    if (p::InterpretResponse(answer, cache_, levels_, *view_)) refreshRequested_ = true;
}

void LinkSession::SetVolume(p::Channel channel, int position) {
    Send(p::VolumeLines(channel, position, commandKey_));
    MarkUnsaved();
}

void LinkSession::SwitchMute(bool muteShown) { Send(p::MuteLines(muteShown, commandKey_)); }

TextIntent LinkSession::ApplyMaxTalkTime(const std::string& minutes) {
    const std::optional<std::int32_t> value = p::ParseInteger(minutes);
    // Text that is not an integer neither sends anything nor marks the settings unsaved.
    if (!value) return TextIntent::NotAnInteger;
    if (p::IsMaxTalkTimeMinutes(*value)) Send(p::MaxTalkTimeLines(*value));
    // An integer marks the settings unsaved even when it is out of range and nothing went out.
    MarkUnsaved();
    return p::IsMaxTalkTimeMinutes(*value) ? TextIntent::Sent : TextIntent::OutOfRange;
}

void LinkSession::ResetTalkTimer() { Send(p::TalkTimerResetLines()); }

// Takes the same range as the maximum talk time, but leaves the unsaved mark alone.
TextIntent LinkSession::PresetTalkTimer(const std::string& minutes) {
    const std::optional<std::int32_t> value = p::ParseInteger(minutes);
    if (!value) return TextIntent::NotAnInteger;
    if (!p::IsMaxTalkTimeMinutes(*value)) return TextIntent::OutOfRange;
    Send(p::TalkTimerPresetLines(*value));
    return TextIntent::Sent;
}

void LinkSession::SetHandsets(bool driverFitted, bool passengerFitted) {
    Send(p::HandsetPresenceLines(driverFitted, passengerFitted));
    MarkUnsaved();
}

void LinkSession::ResetOverload() { Send(p::OverloadResetLines()); }

void LinkSession::Store() {
    Send(p::StoreLines(commandKey_));
    // The mark goes once the lines are handed to Send, without waiting for an answer.
    view_->ShowUnsaved(false);
}

// Stopping works without a connection, but starting needs an active one; otherwise nothing
// happens.
void LinkSession::ToggleMeter() {
    if (meterActive_)
        StopMeter();
    else if (connectionActive_)
        StartMeter();
}

void LinkSession::StartMeter() {
    view_->ShowMeter(true);
    // From here on, the poll lines are chosen for a running meter.
    meterActive_ = true;
    Send(p::MeterStartLines(commandKey_));
}

void LinkSession::StopMeter() {
    view_->ShowMeter(false);
    meterActive_ = false;
    Send(p::MeterStopLines());
}

}  // namespace kabinvox::serial
