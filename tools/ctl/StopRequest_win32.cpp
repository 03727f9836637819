#include <windows.h>

#include <atomic>

#include "tools/ctl/StopRequest.h"

namespace kabinvox::ctl {

namespace {

std::atomic<bool> requested{false};

// Runs on a thread of the system's own; the loop sees the flag at its next wait.
BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requested = true;
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void CatchStopRequests() { SetConsoleCtrlHandler(OnControl, TRUE); }

bool StopRequested() { return requested; }

}  // namespace kabinvox::ctl
