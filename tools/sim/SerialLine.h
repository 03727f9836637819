#pragma once
// The two kinds of line kabinvox-sim serves on: a pseudo-terminal pair of its own, whose slave
// the panel opens as its port, or a real serial port for a null-modem bench. Each owns its
// descriptors; both are raw (no echo, no CR or LF translation, no flow control), and both throw
// std::system_error when they cannot be opened.

#include <string>

namespace kabinvox::sim {

// Owned by kabinvox-sim's main for the life of the program, or by a test's PtyPair.
class PseudoTerminal {
  public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // -1 once closed.
    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    // Drops the master: the slave's holders see a hang-up.
    void CloseMaster();

  private:
    int master_ = -1;
    // Holds the slave open, so that the raw mode stays and the master sees no hang-up while
    // the panel has its port closed.
    int slaveKeeper_ = -1;
    std::string slavePath_;
};

// A serial device at 115200 baud, 8 data bits, no parity, one stop bit, for exclusive use.
// Owned by kabinvox-sim's main for the life of the program.
class SerialPort {
  public:
    explicit SerialPort(const std::string& path);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    int Fd() const { return fd_; }

  private:
    int fd_ = -1;
};

}  // namespace kabinvox::sim
