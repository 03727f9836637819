#pragma once
// The text a program exchanges with its system, in UTF-8 on both systems: its arguments, its
// paths and its standard output. On Windows the arguments come wide, not in the ANSI code page,
// which holds no Cyrillic on a Western system and no accented letters on a Russian one; a
// console gets its characters through the console's wide output, as its code page is seldom
// UTF-8 (a Russian system's is 866), and a pipe or a file gets the UTF-8 bytes as they are, for
// a script to read.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kabinvox::os {

// The arguments after the program's name.
std::vector<std::string> ArgumentsAfterName(int argc, char* argv[]);

// The path a UTF-8 argument names; on POSIX its bytes as they are.
std::filesystem::path PathFromArgument(std::string_view argument);

#ifdef _WIN32
// Makes std::cout and std::cerr write their UTF-8 text to a console as characters, for each of
// them that is one; the others keep their bytes.
void WriteConsolesAsCharacters();
// Whether standard output goes anywhere: a windowed program started from a shortcut or an
// Explorer window has none, one started from a script or with its output redirected has.
bool HasStandardOutput();
#else
inline void WriteConsolesAsCharacters() {}
inline bool HasStandardOutput() { return true; }
#endif

}  // namespace kabinvox::os
