/*
 * Runs a private copy of the panel executable as a child process and ties its life to the object.
 * The constructor lays out folder, settings and child in that order, then takes the connect query
 * as proof that the panel is up. pid doubles as the state: positive while there is a child to
 * reap, -1 once WaitEnd has reaped it.
 */
#include "tests/support/PanelProcess.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kabinvox::testing {

namespace fs = std::filesystem;

PanelProcess::PanelProcess(const std::string& exe) {
    std::string pattern = (fs::temp_directory_path() / "kabinvox-panel-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    const fs::path copy = folder_ / "kabinvox";
    fs::copy_file(exe, copy);
    // Written and closed before the spawn, so that the panel finds its port at start-up.
    std::ofstream(folder_ / "kabinvox.ini") << "[Connection]\nPortName=" << pty.SlavePath() << "\n";
    const std::string path = copy.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        pid = -1;
        throw std::runtime_error("cannot start the panel");
    }
    if (pty.ReadBytes(8) != "rs 0004\r") throw std::runtime_error("the panel did not connect");
}

PanelProcess::~PanelProcess() {
    // After WaitEnd has reaped the child pid is -1, and kill(-1) would signal every process the
    // user may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        // Reaps the killed child, which would otherwise stay as a zombie.
        waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// Asks once a millisecond without blocking, so the time returned can lag the real end by about
// that much. On a timeout exitedNormally is left untouched.
std::optional<std::chrono::steady_clock::time_point> PanelProcess::WaitEnd(
    std::chrono::steady_clock::duration limit, bool* exitedNormally) {
    using Clock = std::chrono::steady_clock;
    for (const auto until = Clock::now() + limit; Clock::now() < until;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            const auto ended = Clock::now();
            pid = -1;
            if (exitedNormally != nullptr) *exitedNormally = WIFEXITED(status);
            return ended;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

std::string PanelProcess::SettingsText() const {
    std::ifstream in(folder_ / "kabinvox.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kabinvox::testing
