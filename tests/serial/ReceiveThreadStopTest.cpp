// The receive thread's stop when the port's read does not come back for it: on Windows a read
// of what was queued waits until that many bytes came, and another opener of the port can take
// them first.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "serial/Port.h"
#include "serial/usart_RX.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;

// Input is always there, and its read waits until it is cancelled or let go.
class StuckPort final : public Port {
  public:
    bool OpenPort(const std::string&, int) override { return true; }
    bool WritePort(const std::uint8_t*, std::size_t) override { return true; }
    InputState WaitInput(std::chrono::milliseconds) const override { return InputState::Readable; }
    InputState WaitInput(const WakeUp&, std::optional<std::chrono::milliseconds>) const override {
        return InputState::Readable;
    }
    long ReadAvailable(std::uint8_t*, std::size_t) const override {
        std::unique_lock lock(mutex_);
        reading_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return cancelled_ || released_; });
        return -1;
    }
    void CancelReads() const override {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    void Close() override {}
    bool IsOpen() const override { return true; }
    int LastError() const override { return 0; }
    OpenFailure Failure() const override { return {}; }

    bool WaitUntilReading(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return reading_; });
    }
    // Lets a read go that nothing cancelled, so that its thread can still be joined.
    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool Cancelled() const {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool reading_ = false;
    mutable bool cancelled_ = false;
    bool released_ = false;
};

TEST(ReceiveThreadStopTest, AStopCancelsAReadThatDoesNotComeBackWhereItWaitedOnTheLineForEver) {
    StuckPort port;
    TUSART receiver(port, [] {});
    ASSERT_TRUE(port.WaitUntilReading(30s));
    auto stopped = std::async(std::launch::async, [&] { receiver.Stop(); });
    const bool ended = stopped.wait_for(30s) == std::future_status::ready;
    port.Release();
    stopped.wait();
    EXPECT_TRUE(ended) << "the stop waited for a read of the line";
    EXPECT_TRUE(port.Cancelled());
    EXPECT_TRUE(receiver.HungUp()) << "a cancelled read ends the reading as a line that is gone";
}

}  // namespace
}  // namespace kabinvox::serial
