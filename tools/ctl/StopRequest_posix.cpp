#include <signal.h>

#include "tools/ctl/StopRequest.h"

namespace kabinvox::ctl {

namespace {

volatile sig_atomic_t requested = 0;

void OnStop(int) { requested = 1; }

}  // namespace

void CatchStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader of the output that goes away (watch | head) fails the write instead of killing
    // the program before its last line.
    signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return requested != 0; }

}  // namespace kabinvox::ctl
