#pragma once
// The text a program exchanges with its system, in UTF-8 on both systems: its arguments, its
// paths and its standard output. On Windows the arguments come wide, not in the ANSI code page,
// which holds no Cyrillic on a Western system and no accented letters on a Russian one; a
// console gets its characters through the console's wide output, as its code page is seldom
// UTF-8 (a Russian system's is 866), and a pipe or a file gets the UTF-8 bytes as they are, for
// a script to read, or, where the program asks, text in the console's code page.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kabinvox::os {

// The arguments after the program's name.
std::vector<std::string> ArgumentsAfterName(int argc, char* argv[]);

// The path a UTF-8 argument names; on POSIX its bytes as they are.
std::filesystem::path PathFromArgument(std::string_view argument);

// The running program's own file, as the system names it; empty where it cannot tell.
std::filesystem::path ProgramPath();

// What the text that goes to a pipe or a file is written in.
enum class PipeText : std::uint8_t {
    Utf8,  // the bytes as they are, as for JSON
    // On Windows the output code page of the process's console, as cmd's own commands write and
    // `more` and `type` read it; UTF-8 for a process without a console.
    ConsoleCodePage,
};

#ifdef _WIN32
// Makes std::cout and std::cerr write their UTF-8 text to a console as characters, for each of
// them that is one, and to a pipe or a file as asked for each.
void WriteConsolesAsCharacters(PipeText output = PipeText::Utf8, PipeText error = PipeText::Utf8);
// Whether standard output goes anywhere: a windowed program started from a shortcut or an
// Explorer window has none, one started from a script or with its output redirected has.
bool HasStandardOutput();
#else
inline void WriteConsolesAsCharacters(PipeText = PipeText::Utf8, PipeText = PipeText::Utf8) {}
inline bool HasStandardOutput() { return true; }
#endif

}  // namespace kabinvox::os
