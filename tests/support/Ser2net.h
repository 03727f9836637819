#pragma once
// Debian's ser2net for tests: a serial-device server on free loopback ports, raw and with RFC
// 2217, serving one device (a pseudo-terminal whose far end plays the unit), from a
// configuration file of its own in a folder of its own. POSIX only.

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kabinvox::testing {

class Ser2net {
  public:
    // Starts it; throws std::runtime_error when it does not listen within a few seconds.
    explicit Ser2net(std::string device);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    std::string TcpName() const { return "tcp://127.0.0.1:" + std::to_string(rawPort_); }
    std::string Rfc2217Name() const { return "rfc2217://127.0.0.1:" + std::to_string(telnetPort_); }
    // Ends it as a service manager does, and waits until it has gone; every connection ends.
    void Stop();
    // Starts it again on the same ports.
    void Start();

  private:
    void WriteConfig() const;

    std::string device_;
    std::filesystem::path folder_;
    std::uint16_t rawPort_ = 0;
    std::uint16_t telnetPort_ = 0;
    pid_t pid_ = -1;
};

// A loopback port that was free a moment ago.
std::uint16_t FreeLoopbackPort();
// Whether something listens on the loopback port now.
bool Listening(std::uint16_t port);

}  // namespace kabinvox::testing
