/*
 * Keeps the link's phase and a few time stamps, and works out the reading from them on demand.
 * Opening, answers and losses move the phase; At turns it into a reading, and NextChange says when
 * that reading next changes by time alone. The two must use the same limits and rounding, or a
 * display woken by NextChange would show a stale figure.
 */
#include "serial/LinkHealth.h"

#include <algorithm>

namespace kabinvox::serial {

void LinkHealth::Opened(Phase phase, Clock::time_point now) {
    phase_ = phase;
    answered_ = false;
    since_ = now;
    lastAccepted_.reset();
}

void LinkHealth::Connected(Clock::time_point now) {
    Opened(Phase::Open, now);
    retryWait_ = kFirstRetryWait;
    openedAt_ = now;
    fromTrial_ = false;
}

// The retry wait is left alone here, so the back-off goes on from one failed try to the next.
void LinkHealth::Trying(Clock::time_point now) { Opened(Phase::Trying, now); }

void LinkHealth::Answered(const protocol::ResponseLine& answer, Clock::time_point now) {
    if (phase_ != Phase::Open && phase_ != Phase::Trying) return;
    if (phase_ == Phase::Trying) {
        // The connection's age counts from the answer that ended the trial, not from the open.
        openedAt_ = now;
        fromTrial_ = true;
    }
    phase_ = Phase::Open;
    answered_ = true;
    since_ = now;
    if (answer.prefix != protocol::ResponsePrefix::Err) lastAccepted_ = now;
}

// An operator's connection that is lost waits 1 s. Failed tries after it wait 2, 4, 8 and 16 s,
// then 30 s, where the limit cuts 32.
LinkHealth::Clock::time_point LinkHealth::Lost(Clock::time_point now) {
    const bool steady = phase_ == Phase::Open && now - openedAt_ >= kSteadyConnection;
    if (steady) retryWait_ = kFirstRetryWait;
    if (phase_ == Phase::Trying || phase_ == Phase::Lost ||
        (phase_ == Phase::Open && fromTrial_ && !steady))
        retryWait_ = std::min<Clock::duration>(retryWait_ * 2, kLongestRetryWait);
    phase_ = Phase::Lost;
    nextTry_ = now + retryWait_;
    return nextTry_;
}

void LinkHealth::Ended() {
    phase_ = Phase::Off;
    retryWait_ = kFirstRetryWait;
}

LinkReading LinkHealth::At(Clock::time_point now) const {
    switch (phase_) {
        case Phase::Off:
            return {};
        case Phase::Trying:
            return {LinkState::Trying, std::nullopt};
        case Phase::Lost:
            return {LinkState::Lost, std::nullopt,
                    std::max<std::int64_t>(
                        std::chrono::ceil<std::chrono::seconds>(nextTry_ - now).count(), 0)};
        case Phase::Open:
            break;
    }
    const auto quiet = now - since_;
    if (quiet < kSilenceLimit) {
        if (!answered_) return {LinkState::Idle, {}};
        // An "Err" renews since_ but not lastAccepted_. With an accepted answer at 5.0 s and an
        // "Err" at 5.6 s, the link reads Answering until 6.0, Refusing until 6.6, then Silent.
        const bool accepted = lastAccepted_ && now - *lastAccepted_ < kSilenceLimit;
        return {accepted ? LinkState::Answering : LinkState::Refusing, {}};
    }
    if (quiet <= kSilenceShownAfter) return {LinkState::Silent, std::nullopt};
    return {LinkState::Silent, std::chrono::duration_cast<std::chrono::seconds>(quiet).count()};
}

std::optional<LinkHealth::Clock::time_point> LinkHealth::NextChange(Clock::time_point now) const {
    if (phase_ == Phase::Lost) {
        // The figure drops when the time left falls to the next whole second below it; from
        // the last second on, the try itself changes it.
        const auto left = std::chrono::ceil<std::chrono::seconds>(nextTry_ - now);
        if (left <= std::chrono::seconds(1)) return std::nullopt;
        // With 2.3 s left the figure is 3, and it becomes 2 when exactly 2 s are left, 0.3 s from
        // now.
        return nextTry_ - (left - std::chrono::seconds(1));
    }
    if (phase_ != Phase::Open) return std::nullopt;
    const auto quiet = now - since_;
    if (quiet < kSilenceLimit) {
        // Answering turns to refusing when the last accepted answer grows old first.
        if (answered_ && lastAccepted_ && now - *lastAccepted_ < kSilenceLimit)
            return *lastAccepted_ + kSilenceLimit;
        return since_ + kSilenceLimit;
    }
    // At gives the seconds only past the limit, not at it, hence the one clock tick more.
    if (quiet <= kSilenceShownAfter) return since_ + kSilenceShownAfter + Clock::duration(1);
    // The next whole second of silence.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(quiet);
    return since_ + seconds + std::chrono::seconds(1);
}

}  // namespace kabinvox::serial
