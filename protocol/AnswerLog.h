#pragma once
// The lines sent to the unit and the answers they had, matched as the unit answers: in order,
// each answer naming its register, so that an answer to one line gives up every older line
// still waiting. Owned by whoever sends, on its one thread.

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
    // Notes a line sent, without its CR.
    void Sent(const std::string& line);
    // The number the next line sent will have.
    std::size_t NextSend() const { return sent_; }
    // Notes an answer; false when it answers no line still waiting.
    bool Take(const ResponseLine& answer);

    // The latest answer to a line of this text, if it came at or after the send numbered
    // `since`.
    std::optional<ResponseLine> AnswerSince(std::string_view line, std::size_t since) const;
    // Whether that answer came and was no "Err".
    bool Confirmed(std::string_view line, std::size_t since) const;
    // The lines waiting for an answer: never more than one poll's, however long the unit
    // stays silent.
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
};

}  // namespace kabinvox::protocol
