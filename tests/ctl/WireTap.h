#pragma once
// The simulated unit behind a tap: the program opens PortPath(), the tap records every line
// the program writes and relays it to a Server, and relays the Server's answers back, spoilt
// by the test's own function when it gives one.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {

class WireTap {
  public:
    using Spoil = std::function<void(std::string&)>;
    explicit WireTap(sim::ServerOptions options, Spoil spoil = {});
    ~WireTap();
    WireTap(const WireTap&) = delete;
    WireTap& operator=(const WireTap&) = delete;

    const std::string& PortPath() const { return pty_.SlavePath(); }
    sim::Server& Unit() { return *server_; }

    // The lines the program has written so far, without their CRs.
    std::vector<std::string> Lines();
    // Waits until the last line written is `line`; returns the lines.
    std::vector<std::string> LinesEndingWith(
        const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until the last lines written are `tail`, for a line that the program also writes
    // earlier, in the midst of others that follow it at once.
    std::vector<std::string> LinesEndingWith(
        const std::vector<std::string>& tail,
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Stops relaying and drops the line: the program's port sees a hang-up.
    void HangUp();

  private:
    void Relay();
    void StopRelay();

    PtyPair pty_;
    int unitEnd_ = -1;   // the socket end the Server serves
    int tapEnd_ = -1;    // the socket end the tap relays through
    int wakeRead_ = -1;  // a byte here ends the relay
    int wakeWrite_ = -1;
    Spoil spoil_;
    std::unique_ptr<sim::Server> server_;
    std::mutex mutex_;  // guards written_
    std::string written_;
    std::thread relay_;
};

}  // namespace kabinvox::testing
