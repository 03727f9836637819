#pragma once
// The lines sent to the unit and the answers they had, matched by what an answer names: its
// unit and register, so that a late answer is still the answer to its own line however many
// lines went out after it. The unit answers in order, so an answer also gives up every older
// line still waiting, and what comes before the answer to a connection's first line was asked
// before the connection: by an earlier process, or a connection that went. That answer cannot
// tell its asker either: a second one to the first line, sent once, shows the first was stale,
// and the answers taken since are given up for those that follow it. Owned by whoever sends,
// on its one thread.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Notes an answer; false when it answers no line still waiting, or a read sent after a
    // write to its register that waits for its echo: the unit answers in order, so that answer
    // was asked before the write. While the connection's first line waits, an answer to a
    // later one is only held back: true when it would answer one, the lines being taken in
    // order by the answers held back before it.
    bool Take(const ResponseLine& answer);
    // A new connection starts: every line still waiting is given up, since nothing sent before
    // it is answered on it, and until its first line is answered the answers to later ones are
    // held back, since they may be an earlier asker's to lines of the same names. The first
    // line's answer drops them; ReleaseHeld takes them. The answers had stay.
    void NewConnection();
    // The first line's answer is taken for lost: the answers held back are taken as they would
    // have been when they came, and nothing is held back any more; should it come after all,
    // they were stale, and are given up as for a second answer to it.
    void ReleaseHeld();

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

    // What the connection's first answer is checked against while its first line went out once.
    struct Recheck {
        Pending first;
        std::map<std::string, Answered, std::less<>> before;  // the answers had before it
        std::vector<Pending> since;                           // the sends after it
    };

    void WatchFirst();  // from the first line, at the front
    bool WrittenBefore(std::deque<Pending>::const_iterator match) const;
    // A second answer to the first line: the first was stale, and so was all taken since.
    bool StartOver(const ResponseLine& answer);

    std::size_t sent_ = 0;
    std::deque<Pending> pending_;       // oldest first
    std::optional<std::size_t> first_;  // the connection's first send, while it waits
    std::vector<ResponseLine> held_;    // in the order they came
    std::size_t aheadFrom_ = 0;         // the oldest send the answers held back left waiting
    std::map<std::string, Answered, std::less<>> latest_;
    std::map<std::string, std::size_t, std::less<>> lastSent_;  // by text: the latest send
    std::optional<Recheck> recheck_;
};

}  // namespace kabinvox::protocol
