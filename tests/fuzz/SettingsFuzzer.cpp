// Reads arbitrary text as the settings file and writes a key into it: whatever it holds, the
// reader gives values that the panel can use, the writer keeps every line it had, and the key
// written is the key read back.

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

    const std::string written = kabinvox::app::WithValue(text, "Device", "CommandKey", "1234");
    // Without a section of its own the text gets one added after it.
    if (text.find("[") == std::string_view::npos && text.find('\0') == std::string_view::npos) {
        Require(written.compare(0, text.size(), text) == 0, "writing a key loses nothing");
        Require(kabinvox::app::SettingsFromText(written).commandKey == 0x1234,
                "a key that the text sets is read");
    }
    return 0;
}
