#pragma once
// How the lines of an INI file that the panel makes anew end: as the system's own INI functions
// end them. Spelled out here rather than taken from the code, which it checks.

#include <string>

namespace kabinvox::testing {

#ifdef _WIN32
inline const std::string kSystemLineEnd = "\r\n";
#else
inline const std::string kSystemLineEnd = "\n";
#endif

}  // namespace kabinvox::testing
