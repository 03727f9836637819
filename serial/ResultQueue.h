#pragma once
// The hand-over between the receive thread and the UI thread; shared by the two, guarded by its
// mutex. Pushing never waits for the UI thread and the queue stays bounded whatever the far end
// sends: diagnostics past their bound are dropped oldest first and counted, responses past theirs
// are merged per register. A response wakes the UI thread at once; reports alone wait for the
// next response or for Release, so that a line full of noise need not wake it at every read.
// One wake-up is posted until a take empties the queue.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "serial/ResponseFramer.h"

namespace kabinvox::serial {

struct QueueLimits {
    // Malformed-line and batch reports held (at least one); a newer one pushes out the oldest,
    // which is counted in the next SkippedReports.
    std::size_t diagnostics = 2048;
    // Responses held as they came (at least one). Past it an answer without a rule is dropped, and
    // a register's newest report replaces its older one still waiting beyond the bound, so that
    // every register ends at its newest value, in the order of the newest reports.
    std::size_t responses = 4096;
};

class ResultQueue {
  public:
    explicit ResultQueue(std::function<void()> wake, QueueLimits limits = {});
    // True when results now wait for Release: reports alone, with no wake-up posted for them.
    bool Push(std::vector<ReceiveResult>&& results);
    // Wakes the UI thread for the results that wait, unless a wake-up is posted already.
    void Release();
    // At most `most` of the oldest results, in order. A SkippedReports comes right before the
    // first report that followed the dropped ones, and with it, one more than `most` if need be.
    std::vector<ReceiveResult> Take(std::size_t most);
    std::vector<ReceiveResult> TakeAll() { return Take(std::numeric_limits<std::size_t>::max()); }
    bool Empty() const;

  private:
    struct Response {
        std::uint64_t order;
        protocol::ResponseLine line;
    };
    struct Diagnostic {
        std::uint64_t order;
        ReceiveResult report;
    };

    bool EmptyLocked() const;
    void PushResponse(const protocol::ResponseLine& line);
    void PushDiagnostic(ReceiveResult&& report);

    std::function<void()> wake_;
    const QueueLimits limits_;
    mutable std::mutex mutex_;
    std::uint64_t nextOrder_ = 0;
    std::deque<Response> responses_;
    // Past the bound: at most one report per register, all newer than responses_.
    std::vector<Response> merged_;
    std::deque<Diagnostic> diagnostics_;
    SkippedReports skipped_;
    bool woken_ = false;  // a wake-up was posted, and no take has emptied the queue since
};

}  // namespace kabinvox::serial
