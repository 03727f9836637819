#pragma once
// How the link of one connection is faring, told from when the unit last answered a line sent
// to it, and when a lost port is tried again. A plain value on a clock its owner reads; owned by
// connection control on the UI thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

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
    // Lost: the port's name now leads to another device, which the tries leave alone and only
    // the operator's connect takes.
    bool anotherDevice = false;
    // Lost: a try's open of a port on the network is under way, which takes seconds where the
    // host does not answer.
    bool opening = false;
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
    // How long a connection that a try made must last to count as the unit back: one that ends
    // sooner (a unit that answers the trial and hangs up) is a failed try.
    static constexpr std::chrono::seconds kSteadyConnection{30};

    // The operator's connect opened the port.
    void Connected(Clock::time_point now);
    // A try opened the lost port again.
    void Trying(Clock::time_point now);
    bool OnTrial() const { return phase_ == Phase::Trying; }
    // A well-formed answer to a line sent, as the connection's log matched it ("Err" included:
    // the unit is there); only these count. It ends a trial.
    void Answered(const protocol::ResponseLine& answer, Clock::time_point now);
    // The port was lost, or a try at it failed; returns when the next try is due. A try that
    // failed (the port would not open, opened and was lost before its first answer, or made a
    // connection that lasted less than kSteadyConnection) waits twice as long as the one before;
    // a connection that lasted kSteadyConnection brings the wait back to the first.
    Clock::time_point Lost(Clock::time_point now);
    // The operator chose: nothing is tried any more, and a later loss starts from the first
    // wait.
    void Ended();

    LinkReading At(Clock::time_point now) const;
    // The next time At's reading changes with nothing else happening; nullopt: never.
    std::optional<Clock::time_point> NextChange(Clock::time_point now) const;

  private:
    enum class Phase : std::uint8_t { Off, Open, Trying, Lost };
    void Opened(Phase phase, Clock::time_point now);

    Phase phase_ = Phase::Off;
    bool answered_ = false;
    Clock::time_point since_{};     // the last answer, or the connect before the first
    Clock::time_point openedAt_{};  // the operator's connect, or the answer that ended a trial
    bool fromTrial_ = false;        // the connection was made by a try
    std::optional<Clock::time_point> lastAccepted_;  // the last answer that was not "Err"
    Clock::duration retryWait_ = kFirstRetryWait;
    Clock::time_point nextTry_{};
};

}  // namespace kabinvox::serial
