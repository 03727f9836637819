#include "serial/LinkHealth.h"

namespace kabinvox::serial {

void LinkHealth::Connected(Clock::time_point now) {
    phase_ = Phase::Open;
    answered_ = false;
    since_ = now;
}

void LinkHealth::Answered(Clock::time_point now) {
    if (phase_ != Phase::Open) return;
    answered_ = true;
    since_ = now;
}

void LinkHealth::Lost() { phase_ = Phase::Lost; }

void LinkHealth::Ended() { phase_ = Phase::Off; }

LinkReading LinkHealth::At(Clock::time_point now) const {
    if (phase_ == Phase::Off) return {};
    if (phase_ == Phase::Lost) return {LinkState::Lost, std::nullopt};
    const auto quiet = now - since_;
    if (quiet < kSilenceLimit) return {answered_ ? LinkState::Answering : LinkState::Idle, {}};
    if (quiet <= kSilenceShownAfter) return {LinkState::Silent, std::nullopt};
    return {LinkState::Silent, std::chrono::duration_cast<std::chrono::seconds>(quiet).count()};
}

std::optional<LinkHealth::Clock::time_point> LinkHealth::NextChange(Clock::time_point now) const {
    if (phase_ != Phase::Open) return std::nullopt;
    const auto quiet = now - since_;
    if (quiet < kSilenceLimit) return since_ + kSilenceLimit;
    if (quiet <= kSilenceShownAfter) return since_ + kSilenceShownAfter + Clock::duration(1);
    // The next whole second of silence.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(quiet);
    return since_ + seconds + std::chrono::seconds(1);
}

}  // namespace kabinvox::serial
