#include <signal.h>

#include <atomic>
#include <initializer_list>

#include "tools/ctl/StopRequest.h"

namespace kabinvox::ctl {

namespace {

// Atomic rather than a volatile sig_atomic_t: every port's worker thread reads it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnStop(int) { requested = true; }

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

bool StopRequested() { return requested; }

}  // namespace kabinvox::ctl
