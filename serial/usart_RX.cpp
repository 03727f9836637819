#include "serial/usart_RX.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace kabinvox::serial {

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
    switch (port_.WaitInput(stop_)) {
        case InputState::Woken:
            return false;
        case InputState::HungUp:
            WaitForStop();
            return false;
        case InputState::Quiet:
            return true;
        case InputState::Readable:
            break;
    }
    std::array<std::uint8_t, kMaxBatch> buffer;
    const long count = port_.ReadAvailable(buffer.data(), buffer.size());
    if (count < 0) {
        WaitForStop();
        return false;
    }
    if (count == 0) return true;
    std::vector<ReceiveResult> results;
    framer_.FeedBatch(std::span(buffer.data(), static_cast<std::size_t>(count)), results);
    queue_.Push(std::move(results));
    return true;
}

}  // namespace kabinvox::serial
