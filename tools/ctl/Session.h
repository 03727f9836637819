#pragma once
// kabinvox-ctl's one connection to the unit: the panel's connection (port, receive thread, link's
// session and answer log) with the program's own view, driven by a blocking loop on one thread
// that ticks the poll itself and never reconnects. Owned by the run of one command.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/AnswerLog.h"
#include "protocol/Sequences.h"
#include "serial/Connection.h"
#include "serial/ConnectionClock.h"
#include "tools/ctl/UnitState.h"

namespace kabinvox::ctl {

using Clock = std::chrono::steady_clock;

class Session : serial::ConnectionListener {
  public:
    // The timeout is the command's wait for an answer.
    Session(std::uint16_t commandKey, std::chrono::milliseconds timeout);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens a port of the kind the name asks for and sends the connect query; false, with the
    // reason in OpenError(), when it cannot be opened.
    bool Open(const std::string& port);
    serial::OpenFailure OpenError() const { return connection_.Failure(); }
    const std::string& Port() const { return port_; }

    // Sends each line with its CR, in order. A line the port did not take goes unanswered; a
    // lost line shows as a hang-up in Pump.
    void Send(const protocol::Lines& lines);
    // The number the next line sent will have.
    std::size_t NextSend() const { return Log().NextSend(); }
    const protocol::AnswerLog& Log() const { return connection_.Log(); }
    // The level meter on: its lines, and the poll reads the levels from now on.
    void StartMeter() { connection_.Session().StartMeter(); }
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
        return Log().AnswerSince(line, since);
    }
    // Whether that answer came and was no "Err".
    bool Confirmed(std::string_view line, std::size_t since) const {
        return Log().Confirmed(line, since);
    }
    std::size_t MalformedLines() const { return malformed_; }
    // Only answers to lines that were sent count.
    std::size_t AnswersTaken() const { return answers_; }
    // The lines waiting for an answer: never more than one poll's, however long the unit
    // stays silent.
    std::size_t Unanswered() const { return Log().Unanswered(); }
    bool HungUp() const { return hungUp_; }
    // Whether a network port's server took the connection and ended it at once, as ser2net
    // does while its line serves another client: the line was lost within a moment of the
    // open, or after the server's own words, before any answer came. What the open would have
    // said then, with those words.
    std::optional<serial::OpenFailure> TurnedAway() const;

    StateView& View() { return view_; }
    // Ends the connection as the panel's disconnect does, the meter's stop line last; its
    // answer is not awaited.
    void Close();

  private:
    // The line found lost: its end, or a write that failed.
    void Lost();
    void Sent(const std::string& line, bool taken) override;
    void Answer(const protocol::ResponseLine& answer, bool matched) override;
    void Diagnostics(const std::vector<serial::ReceiveResult>& slice) override;

    std::string port_;
    Clock::time_point openedAt_;
    std::optional<Clock::time_point> lostAt_;
    // What came before the first answer and was no answer: a server's reason for ending.
    std::string serverWords_;
    serial::LoopClock clock_;
    StateView view_;
    serial::Connection connection_;
    protocol::Lines sentNow_;  // by the poll tick under way
    std::size_t malformed_ = 0;
    std::size_t answers_ = 0;
    bool hungUp_ = false;
};

}  // namespace kabinvox::ctl
