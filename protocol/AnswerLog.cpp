#include "protocol/AnswerLog.h"

#include <algorithm>

#include "protocol/CommandText.h"
#include "protocol/Sequences.h"

namespace kabinvox::protocol {

namespace {

// As many lines as the largest poll sends: a unit that never answers cannot grow the list, and
// a late answer to a line given up is taken for a newer send of the same line.
std::size_t MostUnanswered() {
    static const std::size_t most = PollLines(true, true).size();
    return most;
}

}  // namespace

void AnswerLog::Sent(const std::string& line) {
    pending_.push_back({sent_++, line});
    if (pending_.size() > MostUnanswered()) pending_.pop_front();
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

}  // namespace kabinvox::protocol
