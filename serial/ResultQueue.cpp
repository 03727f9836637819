/*
 * Keeps answers and reports in separate queues whose entries draw numbers from one counter, and
 * merges them back into arrival order when they are taken. Push and Take hold the mutex for their
 * whole pass over the queues, and the helpers that touch them run under it. The flag woken_ joins
 * the two sides: Push or Release sets it along with the wake-up, and a Take that leaves nothing
 * behind clears it.
 */
#include "serial/ResultQueue.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>
#include <variant>

#include "protocol/Interpreter.h"

namespace kabinvox::serial {

ResultQueue::ResultQueue(std::function<void()> wake, QueueLimits limits)
    : wake_(std::move(wake)), limits_(limits) {
    assert(limits_.diagnostics > 0 && limits_.responses > 0);
}

bool ResultQueue::Push(std::vector<ReceiveResult>&& results) {
    bool wake = false;
    bool held = false;
    {
        const std::lock_guard lock(mutex_);
        bool answered = false;
        for (ReceiveResult& result : results) {
            assert(!std::holds_alternative<SkippedReports>(result));  // only Take makes them
            if (const auto* line = std::get_if<protocol::ResponseLine>(&result)) {
                PushResponse(*line);
                answered = true;
            } else {
                PushDiagnostic(std::move(result));
            }
        }
        // With a wake-up already out, the take it leads to covers these results too, so nothing is
        // posted and false is returned.
        if (!woken_ && !EmptyLocked()) {
            wake = woken_ = answered;
            held = !answered;
        }
    }
    // Outside the lock, so that a wake-up that runs at once cannot meet a held mutex.
    if (wake && wake_) wake_();
    return held;
}

void ResultQueue::Release() {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        wake = !woken_ && !EmptyLocked();
        woken_ = woken_ || wake;
    }
    if (wake && wake_) wake_();
}

void ResultQueue::PushResponse(const protocol::ResponseLine& line) {
    // Once anything is merged, later answers must join it even if responses_ has room again, or
    // they would be taken before older ones.
    if (merged_.empty() && responses_.size() < limits_.responses) {
        responses_.push_back({nextOrder_++, line});
        return;
    }
    if (!protocol::HasRule(line)) return;
    // Erasing and appending keeps merged_ sorted by order: with registers A, B waiting, a new A
    // leaves B, A.
    std::erase_if(merged_, [&](const Response& waiting) {
        return waiting.line.prefix == line.prefix && waiting.line.address == line.address;
    });
    merged_.push_back({nextOrder_++, line});
}

void ResultQueue::PushDiagnostic(ReceiveResult&& report) {
    if (diagnostics_.size() == limits_.diagnostics) {
        ++(std::holds_alternative<MalformedLine>(diagnostics_.front().report) ? skipped_.malformed
                                                                              : skipped_.batches);
        diagnostics_.pop_front();
    }
    diagnostics_.push_back({nextOrder_++, std::move(report)});
}

std::vector<ReceiveResult> ResultQueue::Take(std::size_t most) {
    std::vector<ReceiveResult> taken;
    const std::lock_guard lock(mutex_);
    while (taken.size() < most) {
        // responses_ goes first because everything in merged_ is newer.
        const Response* response = !responses_.empty() ? &responses_.front()
                                   : !merged_.empty()  ? &merged_.front()
                                                       : nullptr;
        Diagnostic* diagnostic = diagnostics_.empty() ? nullptr : &diagnostics_.front();
        if (response == nullptr && diagnostic == nullptr) break;
        if (diagnostic != nullptr && (response == nullptr || diagnostic->order < response->order)) {
            // The note and the report after it go together, so that a gap gets one note.
            if (skipped_ != SkippedReports{}) taken.emplace_back(std::exchange(skipped_, {}));
            taken.push_back(std::move(diagnostic->report));
            diagnostics_.pop_front();
        } else {
            taken.emplace_back(response->line);
            if (!responses_.empty())
                responses_.pop_front();
            else
                merged_.erase(merged_.begin());
        }
    }
    // Once the backlog has room again, answers are kept as they come.
    if (!merged_.empty() && responses_.size() + merged_.size() < limits_.responses) {
        std::move(merged_.begin(), merged_.end(), std::back_inserter(responses_));
        merged_.clear();
    }
    // A partial take leaves the flag set, so no new wake-up comes for the rest: the taker must
    // return by itself.
    if (EmptyLocked()) woken_ = false;
    return taken;
}

bool ResultQueue::Empty() const {
    const std::lock_guard lock(mutex_);
    return EmptyLocked();
}

bool ResultQueue::EmptyLocked() const {
    return responses_.empty() && merged_.empty() && diagnostics_.empty();
}

}  // namespace kabinvox::serial
