#include "tools/ctl/Session.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "protocol/CommandText.h"

namespace kabinvox::ctl {

namespace p = protocol;

namespace {

// As many lines as the largest poll sends: a unit that never answers cannot grow the list, and
// a late answer to a line given up is taken for a newer send of the same line.
std::size_t MostUnanswered() {
    static const std::size_t most = p::PollLines(true, true).size();
    return most;
}

}  // namespace

bool Session::Open(const std::string& port) { return port_.OpenPort(port, serial::kBaudRate); }

void Session::Send(const p::Lines& lines) {
    for (const std::string& line : lines) {
        const std::string bytes = line + protocol::kLineEnd;
        // A failed line does not stop the rest, as in the panel's sender.
        port_.WritePort(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        pending_.push_back({sent_++, line});
        if (pending_.size() > MostUnanswered()) pending_.pop_front();
    }
}

bool Session::Pump(Clock::time_point until, const std::function<bool()>& done) {
    std::array<std::uint8_t, serial::kMaxBatch> buffer;
    std::vector<serial::ReceiveResult> results;
    while (!done()) {
        const auto now = Clock::now();
        if (now >= until) return true;
        // The port's wait goes on through a signal: a stop is seen after one poll interval.
        const auto wait = std::min(until - now, Clock::duration(p::kPollInterval));
        switch (port_.WaitInput(std::chrono::ceil<std::chrono::milliseconds>(wait))) {
            case serial::InputState::Quiet:
            case serial::InputState::Woken:  // only a wait on a wake-up handle ends so
                continue;
            case serial::InputState::HungUp:
                hungUp_ = true;
                return false;
            case serial::InputState::Readable:
                break;
        }
        const long count = port_.ReadAvailable(buffer.data(), buffer.size());
        if (count < 0) {
            hungUp_ = true;
            return false;
        }
        results.clear();
        framer_.FeedBatch(std::span(buffer.data(), static_cast<std::size_t>(count)), results);
        for (const serial::ReceiveResult& result : results) {
            if (const auto* answer = std::get_if<p::ResponseLine>(&result))
                Take(*answer);
            else if (std::holds_alternative<serial::MalformedLine>(result))
                ++malformed_;
        }
    }
    return true;
}

void Session::Take(const p::ResponseLine& answer) {
    if (p::InterpretResponse(answer, cache_, levels_, view_)) view_.RequestRefresh();
    const auto match = std::ranges::find_if(
        pending_, [&](const Pending& pending) { return p::Answers(answer, pending.line); });
    if (match == pending_.end()) return;
    ++answers_;
    latest_.insert_or_assign(match->line, Answered{match->sent, answer});
    pending_.erase(pending_.begin(), match + 1);
}

std::optional<p::ResponseLine> Session::AnswerSince(std::string_view line,
                                                    std::size_t since) const {
    const auto found = latest_.find(line);
    if (found == latest_.end() || found->second.sent < since) return std::nullopt;
    return found->second.answer;
}

bool Session::Confirmed(std::string_view line, std::size_t since) const {
    const auto answer = AnswerSince(line, since);
    return answer && answer->prefix != p::ResponsePrefix::Err;
}

void Session::Close() {
    if (!port_.IsOpen()) return;
    Send(p::MeterStopLines());
    port_.Close();
}

}  // namespace kabinvox::ctl
