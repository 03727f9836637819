#pragma once
// How the link of one connection is faring, told from when the unit last answered a line sent
// to it, and when a lost port is tried again. A plain value on a clock its owner reads; owned by
// connection control on the UI thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "protocol/AnswerLog.h"
#include "protocol/Protocol.h"

namespace kabinvox::serial {

enum class LinkState : std::uint8_t {
    Idle,       // not connected, or connected for less than the silence limit without an answer
    Answering,  // a well-formed answer to a line sent came within the silence limit
    Refusing,   // answers came within the silence limit, but every one of them was "Err"
    Silent,     // connected, but no well-formed answer to a line sent for the silence limit
    Lost,       // the port was lost; the next try at it is due
    Trying,     // the lost port was opened again and waits for the unit's first answer
};

struct LinkReading {
    LinkState state = LinkState::Idle;
    // Whole seconds since the last answer (or since connect), once past kSilenceShownAfter.
    std::optional<std::int64_t> silentSeconds;
    // Lost: whole seconds, rounded up, until the next try.
    std::int64_t retrySeconds = 0;
    friend bool operator==(const LinkReading&, const LinkReading&) = default;
};

class LinkHealth {
  public:
    using Clock = std::chrono::steady_clock;
    // About three poll ticks.
    static constexpr std::chrono::milliseconds kSilenceLimit{1000};
    static constexpr std::chrono::seconds kSilenceShownAfter{10};
    // The wait before a lost port is tried again: the first, and the longest that doubling
    // reaches.
    static constexpr std::chrono::milliseconds kFirstRetryWait{1000};
    static constexpr std::chrono::milliseconds kLongestRetryWait{30000};

    // The operator's connect opened the port.
    void Connected(Clock::time_point now);
    // A try opened the lost port again.
    void Trying(Clock::time_point now);
    bool OnTrial() const { return phase_ == Phase::Trying; }
    // A line the port took, which the unit is to answer.
    void Sent(const std::string& line);
    // A well-formed answer; true when it answered a line sent, which alone counts ("Err"
    // included: the unit is there). The unit answers in order, so it gives up every older line.
    // It ends a trial.
    bool Took(const protocol::ResponseLine& answer, Clock::time_point now);
    // The port was lost, or a try at it failed; returns when the next try is due. A port
    // opened again and lost before its first answer waits twice as long as before; an answer
    // brings the wait back to the first.
    Clock::time_point Lost(Clock::time_point now);
    // The operator chose: nothing is tried any more, and a later loss starts from the first
    // wait.
    void Ended();

    LinkReading At(Clock::time_point now) const;
    // The next time At's reading changes with nothing else happening; nullopt: never.
    std::optional<Clock::time_point> NextChange(Clock::time_point now) const;

    // Lines sent and not answered yet, at most: as many as the answer log keeps, so that a
    // late unit's answers count.
    static constexpr std::size_t kAwaitedLines = protocol::AnswerLog::kMostUnanswered;

  private:
    enum class Phase : std::uint8_t { Off, Open, Trying, Lost };
    void Opened(Phase phase, Clock::time_point now);

    Phase phase_ = Phase::Off;
    bool answered_ = false;
    Clock::time_point since_{};  // the last answer, or the connect before the first
    std::optional<Clock::time_point> lastAccepted_;  // the last answer that was not "Err"
    std::deque<std::string> awaited_;                // oldest first
    Clock::duration retryWait_ = kFirstRetryWait;
    Clock::time_point nextTry_{};
};

}  // namespace kabinvox::serial
