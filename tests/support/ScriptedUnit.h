#pragma once
// A unit played at the master end of a pseudo-terminal: it answers every read from a register
// table and stores every write, on a thread of its own.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/PtyPair.h"

namespace kabinvox::testing {

class ScriptedUnit {
  public:
    using Key = std::pair<char, std::uint16_t>;  // unit letter, register
    explicit ScriptedUnit(PtyPair& pty);
    ~ScriptedUnit();
    ScriptedUnit(const ScriptedUnit&) = delete;
    ScriptedUnit& operator=(const ScriptedUnit&) = delete;

    void Set(char unit, std::uint16_t address, std::uint16_t value);
    std::uint16_t Get(char unit, std::uint16_t address);
    std::vector<std::string> Received();

  private:
    void Run();
    std::string Answer(const std::string& line);

    PtyPair& pty_;
    std::mutex mutex_;
    std::map<Key, std::uint16_t> registers_;
    std::vector<std::string> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kabinvox::testing
