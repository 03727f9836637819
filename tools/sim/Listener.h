#pragma once
// kabinvox-sim --listen: the unit served over raw TCP, one client at a time. The unit stays
// one for the program's life, whoever connects: its Server plays it on one end of a socket
// pair, and the client's bytes are carried to and from the other end. POSIX only.

#include <signal.h>

#include "tools/sim/Options.h"

namespace kabinvox::sim {

// Listens where the invocation says, prints the address to connect to as the first line and
// serves until a stop signal or the unit's own end; the program's exit code.
int ServeListening(const Invocation& invocation, const sigset_t& stopSignals);

}  // namespace kabinvox::sim
