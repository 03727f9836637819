#pragma once
// The unit's answers on their way to a TCP client that may stop reading. POSIX only.

#include <cstddef>
#include <string>

namespace kabinvox::sim {

// The unit's line does not wait for a client that stops reading, as on a serial line with nobody
// at the far end; but what it drops are whole answers, so the client still reads lines: an
// answer it took in part is finished before anything else, and one it has no room for goes.
class ClientOutlet {
  public:
    // How long the first answer waits for room before the client counts as not reading.
    static constexpr int kClientWaitMs = 100;
    // A run of bytes without a CR is passed on in pieces this long.
    static constexpr std::size_t kLongestAnswer = 512;

    // Sends what the client takes of the unit's bytes on the socket, which does not block; false
    // when the client is lost.
    bool Send(int fd, const char* data, std::size_t count);
    // Sends more of an answer the client took in part; false when the client is lost.
    bool Resume(int fd);
    // The client took part of an answer and has the rest to come.
    bool Owing() const { return !owed_.empty(); }
    // A new client starts on the next whole answer.
    void NewClient() {
        owed_.clear();
        stalled_ = false;
    }

  private:
    enum class Outcome { Taken, Stalled, Lost };
    Outcome Pass(int fd, int waitMs);
    bool Answer(int fd, const std::string& answer);

    std::string partial_;   // the unit's answer so far, its CR still to come
    std::string owed_;      // the rest of an answer the client took in part
    bool stalled_ = false;  // the client took nothing within its wait: answers go without waiting
};

}  // namespace kabinvox::sim
