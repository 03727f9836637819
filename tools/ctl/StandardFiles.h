#pragma once
// Standard input, output and error kept from the port: a program started with one of them
// closed would open the port as that file number and write its output onto the line.

namespace kabinvox::ctl {

#ifdef _WIN32
// A port on Windows is a handle, never a C file number.
inline void HoldClosedStandardFiles() {}
// A pipe on Windows tells its reader's end only to a write, which then fails.
inline bool OutputReaderGone() { return false; }
#else
// Puts a file that can only be read on each closed standard file number, so that writing to
// it fails as it did while closed.
void HoldClosedStandardFiles();
// Whether standard output is a pipe whose reader has closed it; asks without writing.
bool OutputReaderGone();
#endif

}  // namespace kabinvox::ctl
