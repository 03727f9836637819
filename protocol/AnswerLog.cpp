#include "protocol/AnswerLog.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "protocol/CommandText.h"

namespace kabinvox::protocol {

void AnswerLog::Sent(const std::string& line) {
    lastSent_.insert_or_assign(line, sent_);
    if (recheck_) {
        // Once the first line goes out again, or the chain grows past the bound, a second
        // answer to it no longer tells a stale first one.
        if (line == recheck_->first.line || recheck_->since.size() >= kMostUnanswered)
            recheck_.reset();
        else
            recheck_->since.push_back({sent_, line});
    }
    pending_.push_back({sent_++, line});
    if (pending_.size() <= kMostUnanswered) return;
    // The first line is dropped here, and its answer could no longer be told from another's.
    if (first_) ReleaseHeld();
    if (pending_.size() > kMostUnanswered) pending_.pop_front();
}

void AnswerLog::NewConnection() {
    pending_.clear();
    held_.clear();
    recheck_.reset();
    first_ = sent_;
    aheadFrom_ = sent_;
}

void AnswerLog::ReleaseHeld() {
    if (!first_) return;
    // Should the first line's answer come after all, what is taken here was stale.
    if (!pending_.empty() && pending_.front().sent == *first_) WatchFirst();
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
        WatchFirst();
    }
    const auto match = std::ranges::find_if(
        pending_, [&](const Pending& pending) { return Answers(answer, pending.line); });
    if (match == pending_.end()) return StartOver(answer);
    if (WrittenBefore(match)) return false;
    latest_.insert_or_assign(match->line, Answered{match->sent, answer});
    pending_.erase(pending_.begin(), match + 1);
    return true;
}

void AnswerLog::WatchFirst() {
    recheck_ = Recheck{pending_.front(), latest_, {pending_.begin() + 1, pending_.end()}};
}

bool AnswerLog::WrittenBefore(std::deque<Pending>::const_iterator match) const {
    const std::optional<CommandLine> read = ParseCommand(match->line);
    if (!read || read->operation != Operation::Read) return false;
    return std::any_of(pending_.cbegin(), match, [&](const Pending& pending) {
        const std::optional<CommandLine> write = ParseCommand(pending.line);
        return write && write->operation == Operation::Write &&
               write->unitLetter == read->unitLetter && write->address == read->address;
    });
}

bool AnswerLog::StartOver(const ResponseLine& answer) {
    if (!recheck_ || answer.prefix == ResponsePrefix::Err || !Answers(answer, recheck_->first.line))
        return false;
    latest_ = recheck_->before;
    latest_.insert_or_assign(recheck_->first.line, Answered{recheck_->first.sent, answer});
    pending_.assign(recheck_->since.begin(), recheck_->since.end());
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
