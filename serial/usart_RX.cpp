#include "usart_RX.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <utility>

namespace kabinvox::serial {

TUSART::TUSART(const ComPort& port, std::function<void()> wake)
    : port_(port), queue_(std::move(wake)), thread_([this] { Execute(); }) {}

TUSART::~TUSART() { Stop(); }

void TUSART::Stop() {
    {
        const std::lock_guard lock(stopMutex_);
        terminated_ = true;
    }
    stopRequested_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TUSART::Execute() {
    // A pass that fails past recovery (memory exhausted) ends the thread, not the program:
    // nothing more is received until the next connect.
    try {
        while (!terminated_) ReadAvailable();
    } catch (...) {
    }
}

void TUSART::ReadAvailable() {
    switch (port_.WaitInput(kInputWait)) {
        case InputState::Quiet:
            return;
        case InputState::HungUp:
            BackOff();
            return;
        case InputState::Readable:
            break;
    }
    std::array<std::uint8_t, kMaxBatch> buffer;
    const long count = port_.ReadAvailable(buffer.data(), buffer.size());
    if (count < 0) {
        BackOff();
        return;
    }
    if (count == 0) return;
    std::vector<ReceiveResult> results;
    framer_.FeedBatch(std::span(buffer.data(), static_cast<std::size_t>(count)), results);
    queue_.Push(std::move(results));
}

void TUSART::BackOff() {
    std::unique_lock lock(stopMutex_);
    stopRequested_.wait_for(lock, kHangUpBackoff, [this] { return terminated_.load(); });
}

}  // namespace kabinvox::serial
