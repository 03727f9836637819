/*
 * Hands arguments and paths on as unconverted bytes.
 */
#include "os/ProcessText.h"

namespace kabinvox::os {

std::vector<std::string> ArgumentsAfterName(int argc, char* argv[]) {
    // With argc 0 the range is empty, not reversed.
    return {argv + std::min(argc, 1), argv + argc};
}

std::filesystem::path PathFromArgument(std::string_view argument) { return argument; }

std::filesystem::path ProgramPath() {
    std::error_code error;
    // Given error, a failed read returns an empty path.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace kabinvox::os
