#include <signal.h>

#include <initializer_list>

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
    // A closed terminal ends a run as Ctrl+C does, with the panel's last line on the wire.
    for (int stop : {SIGINT, SIGTERM, SIGHUP}) sigaction(stop, &action, nullptr);
    // A reader of the output that goes away (watch | head) fails the write instead of killing
    // the program before its last line.
    signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return requested != 0; }

}  // namespace kabinvox::ctl
