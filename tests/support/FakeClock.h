#pragma once
// A connection's clock that stands still until the test moves it: its timers fire only inside
// Advance, in the order they fall due. What the receive side hands over raises a signal the test
// waits for, or is passed to a handler of the test's own (any thread).

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "serial/ConnectionClock.h"

namespace kabinvox::testing {

class FakeClock : public serial::ConnectionClock {
  public:
    serial::Clock::time_point Now() const override { return now_; }
    std::unique_ptr<serial::ConnectionTimer> MakeTimer(bool repeating,
                                                       std::function<void()> fire) override {
        return timers_.Make(repeating, std::move(fire), [this] { return now_; });
    }
    void ReceiveWaiting() override {
        if (onReceive)
            onReceive();
        else
            signal_.Raise();
    }

    // Moves the time on, firing each timer as it falls due: a repeating timer as often as its
    // interval fits.
    void Advance(serial::Clock::duration by) {
        const serial::Clock::time_point end = now_ + by;
        while (const auto due = timers_.NextDue()) {
            if (*due > end) break;
            now_ = std::max(now_, *due);
            timers_.FireOne(now_);
        }
        now_ = end;
    }
    // Waits, in real time, until the receive side has handed something over; false when the
    // time is up first.
    bool WaitReceived(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return signal_.WaitUntil(serial::Clock::now() + timeout);
    }

    // Set before the connection starts; called in place of the signal.
    std::function<void()> onReceive;

  private:
    serial::Clock::time_point now_{std::chrono::hours(1)};
    serial::DueTimers timers_;
    serial::ReceiveSignal signal_;
};

}  // namespace kabinvox::testing
