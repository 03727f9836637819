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
#else
#include "tools/sim/SerialLine.h"
#endif
#include "tools/sim/LineEnd.h"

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

#ifdef _WIN32
    const std::string& SlavePath() const { return slavePath_; }
#else
    const std::string& SlavePath() const { return pty_.SlavePath(); }
#endif
    // The unit's end, for a sim::Server to serve.
    sim::LineHandle FarEnd();
#ifndef _WIN32
    int MasterFd() const { return pty_.MasterFd(); }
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
    void Write(std::string_view bytes);
    // Drops the master end: the slave sees a hang-up. Not on Windows, where the pair's far
    // end belongs to the program outside that made it.
    void CloseMaster();
    // Whether a test can make the port's writes fail. Not under wine: the pair's far end is
    // socat's, and a COM port whose far end stops reading (output suspended with
    // tcflow(TCOOFF)) only queues what is written, so no write ever fails there.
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
    std::string slavePath_;
#else
    sim::PseudoTerminal pty_;
#endif
};

}  // namespace kabinvox::testing
