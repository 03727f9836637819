/*
 * Answers the panel's lines from a simulated unit on a background thread, while the test changes
 * registers and reads the log from its own. The mutex covers both the unit and the log; the
 * destructor stops and joins the thread, so the PtyPair must outlive this object.
 */
#include "tests/support/ScriptedUnit.h"

#include <cassert>
#include <optional>

#include "protocol/CommandText.h"

namespace kabinvox::testing {

namespace {
sim::UnitOptions StillUnit() {
    sim::UnitOptions options;
    options.scenario = sim::ScenarioName::Still;
    return options;
}
}  // namespace

ScriptedUnit::ScriptedUnit(PtyPair& pty)
    : pty_(pty), unit_(StillUnit()), thread_([this] { Run(); }) {}

ScriptedUnit::~ScriptedUnit() {
    stop_ = true;
    thread_.join();
}

void ScriptedUnit::Set(char unit, std::uint16_t address, std::uint16_t value) {
    const std::optional<protocol::Unit> which = protocol::UnitOfLetter(unit);
    assert(which);
    std::lock_guard lock(mutex_);
    // Called outside the assert, so the register changes even in a build with NDEBUG.
    [[maybe_unused]] const bool known = unit_.Set(*which, address, value);
    assert(known);
}

std::vector<std::string> ScriptedUnit::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

void ScriptedUnit::Run() {
    std::string pending;
    while (!stop_) {
        const std::string text = pty_.ReadSome(std::chrono::milliseconds(10));
        if (text.empty()) continue;
        pending += text;
        std::string answers;
        {
            std::lock_guard lock(mutex_);
            // A line not yet ended stays in pending: "rs 0000\rrs 00" logs "rs 0000" and keeps "rs
            // 00" for the next read.
            for (std::size_t cr = pending.find('\r'); cr != std::string::npos;
                 cr = pending.find('\r')) {
                received_.push_back(pending.substr(0, cr));
                answers += unit_.Answer(received_.back());
                pending.erase(0, cr + 1);
            }
        }
        // Written after the lock is released, so a full line does not hold up Set() or Received().
        if (!answers.empty()) pty_.Write(answers);
    }
}

}  // namespace kabinvox::testing
