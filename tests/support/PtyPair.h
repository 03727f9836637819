#pragma once
// A pseudo-terminal pair for tests: the panel opens the slave path as its port, the test plays
// the unit at the master end. On Windows the pair is two COM ports that the test command
// links to the two ends of a pseudo-terminal pair outside: the panel's port in
// KABINVOX_TEST_PORT, the far end in KABINVOX_TEST_FAR_PORT, opened with the panel's own port
// layer.

#include <chrono>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "serial/ComPortUnit.h"
#endif

namespace kabinvox::testing {

#ifdef _WIN32
// wine lets a second handle open a COM port and accepts any rate.
bool UnderWine();
#endif

class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
#ifndef _WIN32
    int MasterFd() const { return master_; }
#endif

    // Everything that arrives until the line has been quiet for `quiet` (or `limit` passed).
    std::string ReadUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(100),
                               std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Reads until `count` bytes have arrived or the timeout passed.
    std::string ReadBytes(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads until the text ends with `terminator` or the timeout passed.
    std::string ReadUntil(std::string_view terminator,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // What arrives within `wait`; empty when nothing came.
    std::string ReadSome(std::chrono::milliseconds wait);
    void Write(std::string_view bytes);
    // Drops the master end: the slave sees a hang-up. Not on Windows, where the pair's far
    // end belongs to the program outside that made it.
    void CloseMaster();
    static constexpr bool kCanHangUp =
#ifdef _WIN32
        false;
#else
        true;
#endif

  private:
    // Appends what is readable within `waitMs`; false when nothing came.
    bool AppendReadable(std::string& into, int waitMs);

#ifdef _WIN32
    serial::ComPort far_;
#else
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the slave side alive while the panel's port is closed
#endif
    std::string slavePath_;
};

}  // namespace kabinvox::testing
