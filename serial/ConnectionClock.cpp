/*
 * Runs a connection's timers and its hand-over signal on one blocking thread. Each timer, running
 * or not, is an entry in a list, and the handle its owner holds sets, clears or removes that
 * entry. Run applies what was signalled, then fires what is due, and otherwise sleeps until the
 * signal or the earliest due time. Only the signal is locked, since other threads raise it.
 */
#include "serial/ConnectionClock.h"

#include <algorithm>
#include <utility>

namespace kabinvox::serial {

class DueTimers::Timer : public ConnectionTimer {
  public:
    Timer(DueTimers& timers, std::list<Entry>::iterator entry) : timers_(timers), entry_(entry) {}
    // The DueTimers must outlive its timers, because this erases from its list.
    ~Timer() override { timers_.entries_.erase(entry_); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void Start(std::chrono::milliseconds after) override {
        entry_->interval = after;
        entry_->due = entry_->now() + after;
        entry_->order = timers_.starts_++;
    }
    void Stop() override { entry_->due.reset(); }
    bool Active() const override { return entry_->due.has_value(); }

  private:
    DueTimers& timers_;
    std::list<Entry>::iterator entry_;
};

std::unique_ptr<ConnectionTimer> DueTimers::Make(bool repeating, std::function<void()> fire,
                                                 std::function<Clock::time_point()> now) {
    // A list keeps the other timers' iterators valid as entries come and go.
    entries_.push_back({repeating, std::move(fire), std::move(now), std::nullopt, {}, 0});
    return std::make_unique<Timer>(*this, std::prev(entries_.end()));
}

std::optional<Clock::time_point> DueTimers::NextDue() const {
    std::optional<Clock::time_point> next;
    for (const Entry& entry : entries_)
        if (entry.due && (!next || *entry.due < *next)) next = entry.due;
    return next;
}

bool DueTimers::FireOne(Clock::time_point now) {
    auto earliest = entries_.end();
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (!entry->due || *entry->due > now) continue;
        if (earliest == entries_.end() || *entry->due < *earliest->due ||
            (*entry->due == *earliest->due && entry->order < earliest->order))
            earliest = entry;
    }
    if (earliest == entries_.end()) return false;
    if (earliest->repeating) {
        // A repeating timer keeps its beat; one that fell far behind fires once and goes on.
        *earliest->due += std::max(earliest->interval, std::chrono::milliseconds(1));
        // With a 300 ms interval, a timer due at 1000 and fired at 1100 is next due at 1300; fired
        // at 2000, it is next due at 2300.
        if (*earliest->due <= now) earliest->due = now + earliest->interval;
    } else {
        earliest->due.reset();
    }
    // The handler may stop, start or destroy any timer, this one among them.
    const std::function<void()> fire = earliest->fire;
    fire();
    return true;
}

void ReceiveSignal::Raise() {
    {
        const std::lock_guard lock(mutex_);
        up_ = true;
    }
    raised_.notify_one();
}

bool ReceiveSignal::WaitUntil(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    // The flag carries the signal, so a raise before the wait ends it at once, and several raises
    // count as one.
    raised_.wait_until(lock, until, [this] { return up_; });
    return std::exchange(up_, false);
}

bool ReceiveSignal::TakeRaised() {
    const std::lock_guard lock(mutex_);
    return std::exchange(up_, false);
}

std::unique_ptr<ConnectionTimer> LoopClock::MakeTimer(bool repeating, std::function<void()> fire) {
    return timers_.Make(repeating, std::move(fire), [] { return Clock::now(); });
}

bool LoopClock::Run(Clock::time_point until, const std::function<void()>& apply,
                    const std::function<bool()>& done) {
    for (;;) {
        if (done()) return true;
        // Results go first, so an answer already handed over is applied before a timeout that is
        // due as well.
        if (signal_.TakeRaised()) {
            apply();
            continue;
        }
        if (timers_.FireOne(Clock::now())) continue;
        const Clock::time_point now = Clock::now();
        if (now >= until) return false;
        const std::optional<Clock::time_point> due = timers_.NextDue();
        if (signal_.WaitUntil(due ? std::min(*due, until) : until)) apply();
    }
}

}  // namespace kabinvox::serial
