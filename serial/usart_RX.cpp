#include "serial/usart_RX.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace kabinvox::serial {

using Clock = std::chrono::steady_clock;

TUSART::TUSART(const Port& port, std::function<void()> wake)
    : port_(port), wake_(wake), queue_(std::move(wake)), thread_([this] { Execute(); }) {}

TUSART::~TUSART() { Stop(); }

void TUSART::Stop() {
    stop_.Signal();
    if (!thread_.joinable()) return;
    while (!ended_.WaitFor(kStopGrace)) port_.CancelReads();
    thread_.join();
}

void TUSART::Execute() {
    // A pass that fails past recovery (memory exhausted) ends the thread, not the program:
    // nothing more is received until the next connect.
    try {
        while (ReadAvailable()) {
        }
    } catch (...) {
    }
    ended_.Signal();
}

bool TUSART::ReadAvailable() {
    if (releaseAt_) return ReleaseWhenDue();
    switch (port_.WaitInput(stop_)) {
        case InputState::Woken:
            // Whoever stops the thread takes what waits.
            return false;
        case InputState::HungUp:
            return EndAfterHangUp();
        case InputState::Quiet:
            return true;
        case InputState::Readable:
            break;
    }
    return ReadBatch();
}

bool TUSART::ReleaseWhenDue() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*releaseAt_ - Clock::now());
    if (left > std::chrono::milliseconds(0) && stop_.WaitFor(left)) return false;
    // What came meanwhile, in a few reads: the system's buffer holds far more than the line
    // brings in that time.
    for (int batches = 0; batches < kDueBatches; ++batches) {
        const InputState input = port_.WaitInput(stop_, std::chrono::milliseconds(0));
        if (input == InputState::Woken) return false;
        if (input == InputState::HungUp) return EndAfterHangUp();
        if (input == InputState::Quiet) break;
        if (!ReadBatch()) return false;
    }
    queue_.Release();
    releaseAt_.reset();
    return true;
}

bool TUSART::ReadBatch() {
    std::array<std::uint8_t, kMaxBatch> buffer;
    const long count = port_.ReadAvailable(buffer.data(), buffer.size());
    if (count < 0) return EndAfterHangUp();
    if (count == 0) return true;
    std::vector<ReceiveResult> results;
    framer_.FeedBatch(std::span(buffer.data(), static_cast<std::size_t>(count)), results);
    if (!queue_.Push(std::move(results)))
        releaseAt_.reset();
    else if (!releaseAt_)
        releaseAt_ = Clock::now() + kReportsWait;
    return true;
}

bool TUSART::EndAfterHangUp() {
    hungUp_ = true;
    queue_.Release();
    wake_();
    releaseAt_.reset();
    WaitForStop();
    return false;
}

}  // namespace kabinvox::serial
