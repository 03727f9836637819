/*
 * Every call opens its /proc/self/task files afresh and nothing is kept between calls, so the ids
 * Tasks gives may be gone when UseOf or Sleeping takes them; a file that cannot be opened reads as
 * empty, which gives zero figures or false.
 */
#include "tests/support/Tasks.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kabinvox::testing {

namespace {

std::string TaskFile(long tid, const char* name) {
    return "/proc/self/task/" + std::to_string(tid) + "/" + name;
}

}  // namespace

std::set<long> Tasks() {
    std::set<long> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tasks.insert(std::stol(entry.path().filename().string()));
    return tasks;
}

TaskUse UseOf(long tid) {
    TaskUse use;
    long long ns = 0;
    std::ifstream(TaskFile(tid, "schedstat")) >> ns;
    use.cpu = std::chrono::nanoseconds(ns);
    std::ifstream status(TaskFile(tid, "status"));
    // Compares whole words, so nonvoluntary_ctxt_switches: is not taken for the key.
    for (std::string key; status >> key;) {
        if (key == "voluntary_ctxt_switches:") status >> use.sleeps;
    }
    return use;
}

bool Sleeping(long tid) {
    std::ifstream stat(TaskFile(tid, "stat"));
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    // The state follows the command name, which is in parentheses and may hold anything.
    const std::size_t afterName = text.rfind(") ");
    // For "7 (a) b) S 1" the last ") " is the one before S.
    return afterName != std::string::npos && text.compare(afterName + 2, 1, "S") == 0;
}

}  // namespace kabinvox::testing
