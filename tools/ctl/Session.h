#pragma once
// kabinvox-ctl's one connection to the unit: the port, the framer, and the lines sent and the
// answers they had, around the link's session that the panel uses too (its sender, poll plan and
// interpreter state) with the program's own view. One thread; owned by the run of one command.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/AnswerLog.h"
#include "protocol/Sequences.h"
#include "serial/LinkSession.h"
#include "serial/Port.h"
#include "serial/ResponseFramer.h"
#include "tools/ctl/UnitState.h"

namespace kabinvox::ctl {

using Clock = std::chrono::steady_clock;

class Session {
  public:
    explicit Session(std::uint16_t commandKey);

    // Opens a port of the kind the name asks for and sends the connect query; false, with the
    // reason in OpenError(), when it cannot be opened.
    bool Open(const std::string& port);
    serial::OpenFailure OpenError() const { return port_->Failure(); }

    // Sends each line with its CR, in order. A line the port did not take goes unanswered; a
    // lost line shows as a hang-up in Pump.
    void Send(const protocol::Lines& lines);
    // The number the next line sent will have.
    std::size_t NextSend() const { return log_.NextSend(); }
    const protocol::AnswerLog& Log() const { return log_; }
    // The level meter on: its lines, and the poll reads the levels from now on.
    void StartMeter() { link_.StartMeter(); }
    // One tick of the session's poll, with the refresh also when asked here; the lines it sent,
    // or none when it found the last write failed.
    std::optional<protocol::Lines> Poll(bool refresh);

    // Reads, frames and interprets what arrives until `until` or until done() holds, asking
    // done() at least once a poll interval; false when the line hung up.
    bool Pump(Clock::time_point until, const std::function<bool()>& done);

    // The latest answer to a line of this text, if it came at or after the send numbered
    // `since`.
    std::optional<protocol::ResponseLine> AnswerSince(std::string_view line,
                                                      std::size_t since) const {
        return log_.AnswerSince(line, since);
    }
    // Whether that answer came and was no "Err".
    bool Confirmed(std::string_view line, std::size_t since) const {
        return log_.Confirmed(line, since);
    }
    std::size_t MalformedLines() const { return malformed_; }
    // Only answers to lines that were sent count.
    std::size_t AnswersTaken() const { return answers_; }
    // The lines waiting for an answer, as many as a late unit leaves, within the log's bound.
    std::size_t Unanswered() const { return log_.Unanswered(); }
    bool HungUp() const { return hungUp_; }

    StateView& View() { return view_; }
    // Ends the connection as the panel's disconnect does, the meter's stop line last; its
    // answer is not awaited.
    void Close();

  private:
    void Take(const protocol::ResponseLine& answer);

    std::unique_ptr<serial::Port> port_;
    serial::ResponseFramer framer_;
    StateView view_;
    serial::LinkSession link_;
    protocol::Lines sentNow_;  // by the poll tick under way
    protocol::AnswerLog log_;
    std::size_t malformed_ = 0;
    std::size_t answers_ = 0;
    bool hungUp_ = false;
};

}  // namespace kabinvox::ctl
