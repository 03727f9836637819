#pragma once
// The panel executable as a user starts it, on a pseudo-terminal of its own: run from a copy in
// a temporary folder, since it reads and writes its settings beside itself. Ended with SIGKILL
// and its folder removed when the object goes, should it still run.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/PtyPair.h"

namespace kabinvox::testing {

class PanelProcess {
  public:
    // Starts the executable at `exe` with its port set to the pseudo-terminal and waits for its
    // connect query; throws when it does not come.
    explicit PanelProcess(const std::string& exe);
    ~PanelProcess();
    PanelProcess(const PanelProcess&) = delete;
    PanelProcess& operator=(const PanelProcess&) = delete;

    // Waits for the end; when it came, or nothing if none came in time. `exitedNormally` tells
    // whether the panel left through exit() rather than by a signal.
    std::optional<std::chrono::steady_clock::time_point> WaitEnd(
        std::chrono::steady_clock::duration limit, bool* exitedNormally = nullptr);
    std::string SettingsText() const;

    PtyPair pty;
    pid_t pid = -1;

  private:
    std::filesystem::path folder_;
};

}  // namespace kabinvox::testing
