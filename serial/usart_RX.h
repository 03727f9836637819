#pragma once
// The receive thread of one connection: reads the port, frames the text and hands the results
// to the UI thread through an ordered queue. Created by Connect, destroyed by Disconnect.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "serial/Port.h"
#include "serial/ResponseFramer.h"
#include "serial/ResultQueue.h"

namespace kabinvox::serial {

// One connection's receive thread; owned by connection control on the UI thread. The thread owns
// the framer. An answer is handed over at once; reports with no answer among them (noise, broken
// lines) wait kReportsWait, and the port is not read meanwhile, so that a stream of them wakes
// neither thread at every byte it brings: an answer that comes while they wait goes with them.
class TUSART {
  public:
    // Shorter than the debug panes' own interval between two layouts, and a small part of the
    // poll interval.
    static constexpr std::chrono::milliseconds kReportsWait{20};

    // Starts reading at once. wake is called on the receive thread and must only post.
    // Throws std::system_error when the system gives no thread or no wake-up handle.
    TUSART(const Port& port, std::function<void()> wake);
    // Asks the thread to end and joins it.
    ~TUSART();
    TUSART(const TUSART&) = delete;
    TUSART& operator=(const TUSART&) = delete;

    // Ends and joins the thread; idempotent. What it had handed over stays to be taken. A read
    // of the port that does not come back for the stop is cancelled: the end of a connection,
    // and of the panel at a session's end, does not wait on the line.
    void Stop();
    // A stopped thread that has not ended after this long has its port's reads cancelled.
    static constexpr std::chrono::milliseconds kStopGrace{1000};

    // UI thread: the results handed over since the last call, in order; or at most `most` of
    // them, the rest staying for the next call.
    std::vector<ReceiveResult> TakeResults() { return queue_.TakeAll(); }
    std::vector<ReceiveResult> TakeResults(std::size_t most) { return queue_.Take(most); }
    // Everything handed over has been taken.
    bool Drained() const { return queue_.Empty(); }
    // The line hung up: nothing more comes. Set before the wake-up for what it had read, and
    // woken for itself too.
    bool HungUp() const { return hungUp_.load(); }

  private:
    void Execute();
    // One pass: wait for input or the stop, read what is queued, frame it. False once the
    // thread has nothing left to do but end.
    bool ReadAvailable();
    // Once reports have waited: reads what came meanwhile and wakes the UI thread for all of it.
    bool ReleaseWhenDue();
    // One read, handed over; notes when reports start to wait.
    bool ReadBatch();
    // What waits is handed over, then only the stop is left to wait for.
    bool EndAfterHangUp();
    static constexpr int kDueBatches = 32;
    // A hung-up port reports the hang-up again at once on every wait: only the stop is left
    // to wait for.
    void WaitForStop() const { stop_.Wait(); }

    const Port& port_;
    std::function<void()> wake_;
    ResultQueue queue_;
    ResponseFramer framer_;
    WakeUp stop_;
    WakeUp ended_;  // the thread has nothing more to do
    std::optional<std::chrono::steady_clock::time_point> releaseAt_;  // receive thread only
    std::atomic<bool> hungUp_{false};
    std::thread thread_;
};

}  // namespace kabinvox::serial
