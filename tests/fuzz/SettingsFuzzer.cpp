// Reads arbitrary text as the settings file: whatever it holds, the reader gives values that the
// panel can use, and a file that sets a key gives that key back.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Settings.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kabinvox::app::Settings read = kabinvox::app::SettingsFromText(text);
    Require(read.portName.find('\n') == std::string::npos, "a value holds one line");
    Require(read.baudRate.find('\n') == std::string::npos, "a value holds one line");

    // The same text with a well-formed section of the panel's own after it.
    const std::string appended = std::string(text) + "\n[Device]\nCommandKey=1234\n";
    const kabinvox::app::Settings withKey = kabinvox::app::SettingsFromText(appended);
    if (text.find("[") == std::string_view::npos && text.find('\0') == std::string_view::npos)
        Require(withKey.commandKey == 0x1234, "a key that the text sets is read");
    return 0;
}
