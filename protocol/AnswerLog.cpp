#include "protocol/AnswerLog.h"

#include <algorithm>

#include "protocol/CommandText.h"

namespace kabinvox::protocol {

void AnswerLog::Sent(const std::string& line) {
    lastSent_.insert_or_assign(line, sent_);
    pending_.push_back({sent_++, line});
    if (pending_.size() > kMostUnanswered) pending_.pop_front();
}

bool AnswerLog::Take(const ResponseLine& answer) {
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
