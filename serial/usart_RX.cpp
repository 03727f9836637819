#include "serial/usart_RX.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace kabinvox::serial {

using Clock = std::chrono::steady_clock;

TUSART::TUSART(const ComPort& port, std::function<void()> wake)
    : port_(port), queue_(std::move(wake)), thread_([this] { Execute(); }) {}

TUSART::~TUSART() { Stop(); }

void TUSART::Stop() {
    stop_.Signal();
    if (thread_.joinable()) thread_.join();
}

void TUSART::Execute() {
    // A pass that fails past recovery (memory exhausted) ends the thread, not the program:
    // nothing more is received until the next connect.
    try {
        while (ReadAvailable()) {
        }
    } catch (...) {
    }
}

bool TUSART::ReadAvailable() {
    std::optional<std::chrono::milliseconds> timeout;
    if (releaseAt_) {
        timeout =
            std::max(std::chrono::milliseconds(0),
                     std::chrono::ceil<std::chrono::milliseconds>(*releaseAt_ - Clock::now()));
    }
    switch (port_.WaitInput(stop_, timeout)) {
        case InputState::Woken:
            // Whoever stops the thread takes what waits.
            return false;
        case InputState::HungUp:
            Release();
            WaitForStop();
            return false;
        case InputState::Quiet:
            ReleaseWhenDue(releaseAt_.has_value());
            return true;
        case InputState::Readable:
            break;
    }
    std::array<std::uint8_t, kMaxBatch> buffer;
    const long count = port_.ReadAvailable(buffer.data(), buffer.size());
    if (count < 0) {
        Release();
        WaitForStop();
        return false;
    }
    if (count == 0) return true;
    std::vector<ReceiveResult> results;
    framer_.FeedBatch(std::span(buffer.data(), static_cast<std::size_t>(count)), results);
    ReleaseWhenDue(queue_.Push(std::move(results)));
    return true;
}

void TUSART::ReleaseWhenDue(bool held) {
    const auto now = Clock::now();
    if (!held)
        releaseAt_.reset();
    else if (!releaseAt_)
        releaseAt_ = now + kReportsWait;
    else if (now >= *releaseAt_)
        Release();
}

void TUSART::Release() {
    queue_.Release();
    releaseAt_.reset();
}

}  // namespace kabinvox::serial
