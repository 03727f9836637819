#pragma once
// A pseudo-terminal pair for tests: the panel opens the slave path as its port, the test plays
// the unit at the master end.

#include <chrono>
#include <string>
#include <string_view>

namespace kabinvox::testing {

class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }

    // Everything that arrives until the line has been quiet for `quiet` (or `limit` passed).
    std::string ReadUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(100),
                               std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Reads until `count` bytes have arrived or the timeout passed.
    std::string ReadBytes(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads until the text ends with `terminator` or the timeout passed.
    std::string ReadUntil(std::string_view terminator,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Write(std::string_view bytes);
    // Drops the master end: the slave sees a hang-up.
    void CloseMaster();

  private:
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the slave side alive while the panel's port is closed
    std::string slavePath_;
};

}  // namespace kabinvox::testing
