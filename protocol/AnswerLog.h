#pragma once
// The lines sent to the unit and the answers they had, matched by what an answer names: its
// unit and register, so that a late answer is still the answer to its own line however many
// lines went out after it. The unit answers in order, so an answer also gives up every older
// line still waiting. Owned by whoever sends, on its one thread.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Protocol.h"

namespace kabinvox::protocol {

class AnswerLog {
  public:
    // The lines waiting for an answer, at most: a unit that never answers cannot grow the log
    // past it, and an answer finds its line while fewer lines than this went out after it
    // (some fifteen seconds of the poll with the meter on).
    static constexpr std::size_t kMostUnanswered = 1024;

    // Notes a line sent, without its CR.
    void Sent(const std::string& line);
    // The number the next line sent will have.
    std::size_t NextSend() const { return sent_; }
    // Notes an answer; false when it answers no line still waiting.
    bool Take(const ResponseLine& answer);
    // Gives up every line still waiting, as a new connection starts: nothing sent before it is
    // answered on it. The answers had stay.
    void GiveUpWaiting() { pending_.clear(); }

    // The latest answer to a line of this text, if it came at or after the send numbered
    // `since`.
    std::optional<ResponseLine> AnswerSince(std::string_view line, std::size_t since) const;
    // Whether that answer came and was no "Err".
    bool Confirmed(std::string_view line, std::size_t since) const;
    // Whether a line of this text sent at or after `since` still waits: neither answered nor
    // given up for a newer line's answer.
    bool Awaiting(std::string_view line, std::size_t since) const;
    // Whether a line of this text went out at or after `since`.
    bool SentSince(std::string_view line, std::size_t since) const;
    std::size_t Unanswered() const { return pending_.size(); }

  private:
    // The latest answer to one text of line, and the number of the send it answered.
    struct Answered {
        std::size_t sent = 0;
        ResponseLine answer;
    };
    struct Pending {
        std::size_t sent;
        std::string line;
    };

    std::size_t sent_ = 0;
    std::deque<Pending> pending_;  // oldest first
    std::map<std::string, Answered, std::less<>> latest_;
    std::map<std::string, std::size_t, std::less<>> lastSent_;  // by text: the latest send
};

}  // namespace kabinvox::protocol
