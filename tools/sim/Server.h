#pragma once
// Plays the unit on one end of a serial line: reads command lines from the line, answers them
// from a Unit and writes the answers back, spoilt as the Faults ask, on a thread of its own.
// The Server owns the Unit and its thread; the caller owns the line.
//
// In a test, at the far end of a pseudo-terminal pair whose other end the panel opens:
//
//     kabinvox::testing::PtyPair pty;
//     kabinvox::sim::ServerOptions options;
//     options.unit.scenario = kabinvox::sim::ScenarioName::Still;
//     kabinvox::sim::Server server(pty.FarEnd(), options);
//     server.Start();
//     // ... the panel connects to pty.SlavePath() ...
//     server.WithUnit([](kabinvox::sim::Unit& unit) {
//         unit.Set(kabinvox::protocol::Unit::System, kabinvox::protocol::sysreg::kMode, 3);
//     });
//     const bool muted = server.WithUnit([](kabinvox::sim::Unit& unit) {
//         return (*unit.Read(kabinvox::protocol::Unit::System,
//                            kabinvox::protocol::sysreg::kStatus) &
//                 kabinvox::protocol::kStatusMute) != 0;
//     });
//     server.Stop();
//
// While it runs, the Server is the only reader and writer of the line; it makes a descriptor
// non-blocking. The Unit's clock follows the steady clock, unless it is held: it is brought up
// to date before each batch of lines and before each WithUnit.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/sim/FaultInjector.h"
#include "tools/sim/LineEnd.h"
#include "tools/sim/Replay.h"
#include "tools/sim/Unit.h"

namespace kabinvox::sim {

// Everything a Server is started with; given by its owner at construction.
struct ServerOptions {
    UnitOptions unit;
    Faults faults;
    std::uint32_t faultSeed = 1;
    // The unit stops serving this long after Start, as if its line were cut; the owner of the
    // descriptor then closes it.
    std::optional<std::chrono::milliseconds> hangUpAfter;
    // A recording whose answers are played back in place of the unit's; none when empty.
    TrafficEvents replay;
    // The Unit's time stands still: nothing changes but what the lines and WithUnit change.
    bool holdClock = false;
    // Every line received is kept for ReceivedLines; for tests, which never run long.
    bool keepLines = false;
};

enum class Ending : std::uint8_t {
    Stopped,   // Stop() was called
    HungUp,    // hangUpAfter passed
    LineLost,  // the descriptor reported an end, a hang-up or an error
};

// Serves one line; owned by kabinvox-sim's main or by a test.
class Server {
  public:
    Server(LineHandle line, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void Start();
    // Ends the serving thread and joins it; does nothing when it is not running.
    void Stop();
    // How serving ended, once it has; nullopt when it still runs after `timeout`.
    std::optional<Ending> WaitForEnd(std::chrono::milliseconds timeout);

    // The lines received so far, without their carriage returns, when keepLines is set.
    std::vector<std::string> ReceivedLines();

    // Runs f(unit) under the Unit's lock, with the Unit's clock brought up to date, and
    // returns what f returns. Any thread; f must not call back into the Server.
    template <class F>
    decltype(auto) WithUnit(F&& f) {
        std::lock_guard lock(unitMutex_);
        CatchUp();
        return std::forward<F>(f)(unit_);
    }

  private:
    using Clock = std::chrono::steady_clock;

    void Run();
    void Finish(Ending ending);
    void CatchUp();

    LineEnd line_;
    const ServerOptions options_;

    std::mutex unitMutex_;  // guards unit_, unitTime_, replay_ and received_
    Unit unit_;
    std::optional<Replay> replay_;
    Clock::time_point unitTime_;
    std::vector<std::string> received_;

    std::mutex endMutex_;  // guards ending_
    std::condition_variable ended_;
    std::optional<Ending> ending_;

    std::thread thread_;
};

}  // namespace kabinvox::sim
