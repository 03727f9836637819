#include "protocol/AnswerLog.h"

#include <algorithm>
#include <utility>

#include "protocol/CommandText.h"

namespace kabinvox::protocol {

void AnswerLog::Sent(const std::string& line) {
    lastSent_.insert_or_assign(line, sent_);
    pending_.push_back({sent_++, line});
    if (pending_.size() <= kMostUnanswered) return;
    // The first line is dropped here, and its answer could no longer be told from another's.
    if (first_) ReleaseHeld();
    if (pending_.size() > kMostUnanswered) pending_.pop_front();
}

void AnswerLog::NewConnection() {
    pending_.clear();
    held_.clear();
    first_ = sent_;
    aheadFrom_ = sent_;
}

void AnswerLog::ReleaseHeld() {
    if (!first_) return;
    first_.reset();
    for (const ResponseLine& answer : std::exchange(held_, {})) Take(answer);
}

bool AnswerLog::Take(const ResponseLine& answer) {
    if (first_) {
        if (pending_.empty()) return false;
        if (!Answers(answer, pending_.front().line)) {
            // Matched on what the answers held back before it left, as the unit answers in order.
            const auto match = std::ranges::find_if(pending_, [&](const Pending& pending) {
                return pending.sent >= aheadFrom_ && Answers(answer, pending.line);
            });
            if (match == pending_.end()) return false;
            aheadFrom_ = match->sent + 1;
            held_.push_back(answer);
            return true;
        }
        // The first line's answer: whatever came before it was asked before the connection.
        first_.reset();
        held_.clear();
    }
    const auto match = std::ranges::find_if(
        pending_, [&](const Pending& pending) { return Answers(answer, pending.line); });
    if (match == pending_.end()) return false;
    latest_.insert_or_assign(match->line, Answered{match->sent, answer});
    pending_.erase(pending_.begin(), match + 1);
    return true;
}

std::optional<ResponseLine> AnswerLog::AnswerSince(std::string_view line, std::size_t since) const {
    const auto found = latest_.find(line);
    if (found == latest_.end() || found->second.sent < since) return std::nullopt;
    return found->second.answer;
}

bool AnswerLog::Confirmed(std::string_view line, std::size_t since) const {
    const auto answer = AnswerSince(line, since);
    return answer && answer->prefix != ResponsePrefix::Err;
}

bool AnswerLog::Awaiting(std::string_view line, std::size_t since) const {
    return std::ranges::any_of(pending_, [&](const Pending& pending) {
        return pending.sent >= since && pending.line == line;
    });
}

bool AnswerLog::SentSince(std::string_view line, std::size_t since) const {
    const auto found = lastSent_.find(line);
    return found != lastSent_.end() && found->second >= since;
}

}  // namespace kabinvox::protocol
