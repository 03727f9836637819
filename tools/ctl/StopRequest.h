#pragma once
// The operator's or the system's request to end a run: Ctrl+C, SIGTERM and SIGHUP on POSIX, the
// console's control events on Windows. Set by the handler, read by each port's loop.

namespace kabinvox::ctl {

// Installs the handlers; from then on the requests no longer end the process at once, nor does
// a closed output.
void CatchStopRequests();
bool StopRequested();

}  // namespace kabinvox::ctl
