#pragma once
// The simulated unit played at the master end of a test's pseudo-terminal (on Windows, the far
// COM port), on a thread of its own: the simulator's own Unit answers every line, with its clock
// standing still, so that nothing changes but what the lines and Set change. It keeps every line
// it received. For the tests that run on Windows too, where the simulator's Server does not.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"
#include "tools/sim/Unit.h"

namespace kabinvox::testing {

class ScriptedUnit {
  public:
    explicit ScriptedUnit(PtyPair& pty);
    ~ScriptedUnit();
    ScriptedUnit(const ScriptedUnit&) = delete;
    ScriptedUnit& operator=(const ScriptedUnit&) = delete;

    // The unit's own change of a register, as sim::Unit::Set makes it; unit is its letter.
    void Set(char unit, std::uint16_t address, std::uint16_t value);
    std::vector<std::string> Received();

  private:
    void Run();

    PtyPair& pty_;
    std::mutex mutex_;  // guards unit_ and received_
    sim::Unit unit_;
    std::vector<std::string> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kabinvox::testing
