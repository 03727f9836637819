#include "os/ProcessText.h"

namespace kabinvox::os {

std::vector<std::string> ArgumentsAfterName(int argc, char* argv[]) {
    return {argv + std::min(argc, 1), argv + argc};
}

std::filesystem::path PathFromArgument(std::string_view argument) { return argument; }

}  // namespace kabinvox::os
