#pragma once
// The link's session: the one owner of what is sent to the unit and of the link's state, with
// the views it tells.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/Interpreter.h"
#include "protocol/Sequences.h"
#include "serial/ResponseFramer.h"

namespace kabinvox::serial {

// The link's state as the status bar shows it.
enum class LinkStatus : std::uint8_t { Connected, TransmitFailed, Disconnected };

// What a session shows besides the interpreter's changes: the panel's window, or a program's
// record of the unit, which may leave out what it has no place for.
class SessionView : public protocol::InterpreterView {
  public:
    // After every send, a connect and a disconnect.
    virtual void ShowLinkStatus(LinkStatus) {}
    virtual void ShowMeter(bool) {}
    // Settings written to the unit and not yet stored there, or stored.
    virtual void ShowUnsaved(bool) {}
};

// Shows nothing: for a session whose window is not built yet or already gone, and for an owner
// that checks only what its listeners are told.
class QuietView : public SessionView {
  public:
    void SelectMode(std::int32_t) override {}
    void SetMuteIndicator(bool) override {}
    void SetCallIndicator(protocol::Station, bool) override {}
    void SetHandsetIndicator(protocol::Station, bool) override {}
    void SetTalkTime(const std::string&) override {}
    void SetOverload(bool) override {}
    void SetMaxTalkTime(const std::string&) override {}
    void SetHandsetPresence(protocol::Station, bool) override {}
    void SetLevelBar(protocol::Station, int) override {}
    void SetLevelFigure(protocol::Station, const std::string&) override {}
    void MoveSliderFromDevice(protocol::Channel, int) override {}
    void SetSliderEnabled(protocol::Channel, bool) override {}
    void SetStepper(protocol::Channel, int) override {}
    void SetStepperEnabled(protocol::Channel, bool) override {}
    void SetReadout(protocol::Channel, const std::string&) override {}
    void SetReadoutEnabled(protocol::Channel, bool) override {}
};

// How an intent that checks the operator's text came out.
enum class TextIntent : std::uint8_t { Sent, NotAnInteger, OutOfRange };

// The sender, the poll plan, the failed-write flag, the interpreter's state and the operator's
// intents. No port, thread or widget of its own: its owner, the connection, hands it a write, the
// ticks and the answers the receive side framed, on the one thread that sends; it lives as long as
// its owner, since the levels outlast a connection, and each Connected starts a connection afresh.
class LinkSession {
  public:
    // The port's write of one whole line; true when the port took every byte.
    using Write = std::function<bool(std::span<const std::uint8_t>)>;
    // Told of each line after its write: its text without the CR, and whether the port took it.
    using SentListener = std::function<void(const std::string& line, bool taken)>;

    LinkSession(SessionView& view, Write write, std::uint16_t commandKey);

    // From now on the session shows in this view; it must outlive the session or be replaced.
    void ShowIn(SessionView& view) { view_ = &view; }
    void OnSent(SentListener listener) { sentListeners_.push_back(std::move(listener)); }

    // --- the sender
    // Sends CurrentCommand and a CR; the outcome sets the failed-write flag and the status.
    void SendCommand();
    void Send(std::string command);
    void Send(const protocol::Lines& lines);
    std::string CurrentCommand;
    // A reopened port on trial: the connect query alone, told to the listeners but leaving the
    // status and the flags as they are; false when the port refused a line.
    bool SendTrialQuery();

    // --- the connection's life
    // A port was opened: the connect query unless it went out and was answered already, the
    // interpreter's caches afresh, the poll armed with the refresh.
    void Connected(bool queried = false);
    // One poll tick, which stops at its first line that the port does not take. False when it
    // found the last write failed: the connection must end, and nothing was sent.
    bool Tick();
    // Before the port closes: the meter off, its last line sent, the poll disarmed.
    void StopPolling();
    // The port is closed.
    void Disconnected();
    // Applies one answer the receive side framed.
    void Apply(const protocol::ResponseLine& answer);

    bool ConnectionActive() const { return connectionActive_; }
    bool RefreshRequested() const { return refreshRequested_; }
    bool MeterActive() const { return meterActive_; }
    bool WriteFailed() const { return writeFailed_; }
    // The next tick reads the volumes and settings again.
    void RequestRefresh() { refreshRequested_ = true; }

    // --- the operator's intents
    void SetVolume(protocol::Channel channel, int position);
    // Switches the mute line away from the state shown now.
    void SwitchMute(bool muteShown);
    TextIntent ApplyMaxTalkTime(const std::string& minutes);
    void ResetTalkTimer();
    TextIntent PresetTalkTimer(const std::string& minutes);
    void SetHandsets(bool driverFitted, bool passengerFitted);
    void ResetOverload();
    void Store();
    // The meter off when on; on when a connection is open; otherwise nothing.
    void ToggleMeter();
    void StartMeter();
    void StopMeter();

  private:
    void MarkUnsaved() { view_->ShowUnsaved(true); }
    // Writes CurrentCommand and a CR and tells the listeners; whether the port took it, or
    // nothing for a text no sender makes.
    std::optional<bool> WriteLine();

    SessionView* view_;
    Write write_;
    std::uint16_t commandKey_;
    std::vector<SentListener> sentListeners_;
    std::array<std::uint8_t, 256> TxBuffer{};
    bool connectionActive_ = false;
    bool refreshRequested_ = false;
    bool meterActive_ = false;
    // Set by a failed write, cleared by a successful one and by connect; nothing received
    // touches it.
    bool writeFailed_ = false;
    protocol::ModeCache cache_;
    protocol::Levels levels_{};
};

}  // namespace kabinvox::serial
