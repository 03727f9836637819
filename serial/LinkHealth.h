#pragma once
// How the link of one connection is faring, told from when the unit last answered. A plain
// value on a clock its owner reads; owned by connection control on the UI thread.

#include <chrono>
#include <cstdint>
#include <optional>

namespace kabinvox::serial {

enum class LinkState : std::uint8_t {
    Idle,       // not connected, or connected for less than the silence limit without an answer
    Answering,  // a well-formed answer came within the silence limit
    Silent,     // connected, but no well-formed answer for the silence limit
    Lost,       // the port was lost and is being opened again
};

struct LinkReading {
    LinkState state = LinkState::Idle;
    // Whole seconds since the last answer (or since connect), once past kSilenceShownAfter.
    std::optional<std::int64_t> silentSeconds;
    friend bool operator==(const LinkReading&, const LinkReading&) = default;
};

class LinkHealth {
  public:
    using Clock = std::chrono::steady_clock;
    // About three poll ticks.
    static constexpr std::chrono::milliseconds kSilenceLimit{1000};
    static constexpr std::chrono::seconds kSilenceShownAfter{10};

    void Connected(Clock::time_point now);
    void Answered(Clock::time_point now);
    void Lost();
    void Ended();

    LinkReading At(Clock::time_point now) const;
    // The next time At's reading changes with nothing else happening; nullopt: never.
    std::optional<Clock::time_point> NextChange(Clock::time_point now) const;

  private:
    enum class Phase : std::uint8_t { Off, Open, Lost };
    Phase phase_ = Phase::Off;
    bool answered_ = false;
    Clock::time_point since_{};  // the last answer, or the connect before the first
};

}  // namespace kabinvox::serial
