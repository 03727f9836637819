#pragma once
// The receive thread of one connection: reads the port, frames the text and hands the results
// to the UI thread through an ordered queue. Created by Connect, destroyed by Disconnect.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ComPortUnit.h"
#include "Interpreter.h"
#include "ResponseFramer.h"
#include "ResultQueue.h"

namespace kabinvox::serial {

// One connection's receive thread and its interpreter caches; owned by connection control on the
// UI thread. The thread owns the framer; the UI thread owns the caches.
class TUSART {
  public:
    // Starts reading at once. wake is called on the receive thread and must only post.
    TUSART(const ComPort& port, std::function<void()> wake);
    // Asks the thread to end and joins it.
    ~TUSART();
    TUSART(const TUSART&) = delete;
    TUSART& operator=(const TUSART&) = delete;

    // Ends and joins the thread; idempotent. What it had handed over stays to be taken.
    void Stop();
    // UI thread: the results handed over since the last call, in order; or at most `most` of
    // them, the rest staying for the next call.
    std::vector<ReceiveResult> TakeResults() { return queue_.TakeAll(); }
    std::vector<ReceiveResult> TakeResults(std::size_t most) { return queue_.Take(most); }

    // The interpreter's caches for this connection; UI thread only.
    protocol::ModeCache& Cache() { return cache_; }
    void InterpretResponse(const protocol::ResponseLine& line, protocol::Levels& levels,
                           protocol::InterpreterView& view) {
        protocol::InterpretResponse(line, cache_, levels, view);
    }

  private:
    // Short, so that a stop request is seen within a few tens of milliseconds.
    static constexpr std::chrono::milliseconds kInputWait{20};
    // A hung-up port reports at once on every wait; this keeps the loop from spinning on it.
    static constexpr std::chrono::milliseconds kHangUpBackoff{100};

    void Execute();
    // One pass: wait briefly for input, read what is queued, frame it.
    void ReadAvailable();
    // Waits out the hang-up back-off, or less when a stop is requested.
    void BackOff();

    const ComPort& port_;
    ResultQueue queue_;
    ResponseFramer framer_;
    protocol::ModeCache cache_;
    std::mutex stopMutex_;
    std::condition_variable stopRequested_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

}  // namespace kabinvox::serial
