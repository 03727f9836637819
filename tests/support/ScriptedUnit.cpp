#include "tests/support/ScriptedUnit.h"

#include <cstdio>

namespace kabinvox::testing {

ScriptedUnit::ScriptedUnit(PtyPair& pty) : pty_(pty), thread_([this] { Run(); }) {}

ScriptedUnit::~ScriptedUnit() {
    stop_ = true;
    thread_.join();
}

void ScriptedUnit::Set(char unit, std::uint16_t address, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    registers_[{unit, address}] = value;
}

std::uint16_t ScriptedUnit::Get(char unit, std::uint16_t address) {
    std::lock_guard lock(mutex_);
    return registers_[{unit, address}];
}

std::vector<std::string> ScriptedUnit::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

std::string ScriptedUnit::Answer(const std::string& line) {
    unsigned address = 0;
    unsigned value = 0;
    char text[32];
    std::lock_guard lock(mutex_);
    received_.push_back(line);
    if (line.size() == 7 && line[0] == 'r' && std::sscanf(line.c_str() + 3, "%4X", &address) == 1) {
        value = registers_[{line[1], static_cast<std::uint16_t>(address)}];
    } else if (line.size() == 12 && line[0] == 'w' &&
               std::sscanf(line.c_str() + 3, "%4X %4X", &address, &value) == 2) {
        registers_[{line[1], static_cast<std::uint16_t>(address)}] =
            static_cast<std::uint16_t>(value);
    } else {
        return "Err 0000: 0000\r";
    }
    std::snprintf(text, sizeof text, "%c%c> %04X: %04X\r", line[0], line[1], address, value);
    return text;
}

void ScriptedUnit::Run() {
    std::string pending;
    while (!stop_) {
        const std::string text = pty_.ReadSome(std::chrono::milliseconds(10));
        if (text.empty()) continue;
        pending += text;
        std::string answers;
        for (std::size_t cr = pending.find('\r'); cr != std::string::npos;
             cr = pending.find('\r')) {
            answers += Answer(pending.substr(0, cr));
            pending.erase(0, cr + 1);
        }
        if (!answers.empty()) pty_.Write(answers);
    }
}

}  // namespace kabinvox::testing
