#pragma once
// The time a connection lives on, given by its owner: the window's Qt timers, kabinvox-ctl's
// blocking loop, a test's fake clock. The connection asks for timers and the time, and says
// when the receive side has handed something over; the owner fires the timers and applies what
// was handed over on its one thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace kabinvox::serial {

using Clock = std::chrono::steady_clock;

class ConnectionTimer {
  public:
    virtual ~ConnectionTimer() = default;
    // Fires after `after` (and every `after` from then on for a repeating timer), in place of any
    // start before.
    virtual void Start(std::chrono::milliseconds after) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

class ConnectionClock {
  public:
    virtual ~ConnectionClock() = default;
    virtual Clock::time_point Now() const = 0;
    // A timer whose firing calls `fire` on the owner's thread.
    virtual std::unique_ptr<ConnectionTimer> MakeTimer(bool repeating,
                                                       std::function<void()> fire) = 0;
    // Any thread, the receive thread among them: results wait to be applied, and the owner is to
    // call the connection's ApplyReceived on its own thread soon. Must only post.
    virtual void ReceiveWaiting() = 0;
};

// Timers that fire when their owner says the time has come: the blocking loop's and the fake
// clock's. One thread.
class DueTimers {
  public:
    std::unique_ptr<ConnectionTimer> Make(bool repeating, std::function<void()> fire,
                                          std::function<Clock::time_point()> now);
    // The earliest time a timer is due; nullopt: none is running.
    std::optional<Clock::time_point> NextDue() const;
    // Fires the earliest timer due at `now`; false when none was.
    bool FireOne(Clock::time_point now);

  private:
    class Timer;
    struct Entry {
        bool repeating = false;
        std::function<void()> fire;
        std::function<Clock::time_point()> now;
        std::optional<Clock::time_point> due;
        std::chrono::milliseconds interval{0};
        std::uint64_t order = 0;  // of the start, so that timers due together fire as started
    };
    std::list<Entry> entries_;
    std::uint64_t starts_ = 0;
};

// The hand-over's signal to a thread that blocks: set from any thread, waited for by one.
class ReceiveSignal {
  public:
    void Raise();
    // Waits until raised or the time comes; true, and lowered, when it was raised.
    bool WaitUntil(Clock::time_point until);
    // True, and lowered, when it was raised; never waits.
    bool TakeRaised();

  private:
    std::mutex mutex_;
    std::condition_variable raised_;
    bool up_ = false;
};

// The clock of a connection driven by one thread's blocking loop, as kabinvox-ctl's: the timers
// fire and what was handed over is applied only inside Run.
class LoopClock : public ConnectionClock {
  public:
    Clock::time_point Now() const override { return Clock::now(); }
    std::unique_ptr<ConnectionTimer> MakeTimer(bool repeating, std::function<void()> fire) override;
    void ReceiveWaiting() override { signal_.Raise(); }

    // Fires the timers as they fall due and calls apply when results wait, until `until` or until
    // done() holds, which it asks after each of them; true when done() held.
    bool Run(Clock::time_point until, const std::function<void()>& apply,
             const std::function<bool()>& done);

  private:
    DueTimers timers_;
    ReceiveSignal signal_;
};

}  // namespace kabinvox::serial
