#pragma once
// The raw line that the port and the simulated unit's line both give a terminal. POSIX only.

#include <termios.h>

namespace kabinvox::serial {

// 8 data bits, no parity, one stop bit, receiver on, modem status ignored, no flow control,
// no translation in either direction, reads that never wait. The bit rate is left as it is.
void MakeRaw(termios& tio);

}  // namespace kabinvox::serial
