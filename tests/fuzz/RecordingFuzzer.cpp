// Checks the recording's line format on any input: what a line reads back as is written again
// as the same event, and any bytes survive escaping on one line.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Recording.h"
#include "tests/fuzz/Require.h"

using kabinvox::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    namespace p = kabinvox::protocol;

    const std::string escaped = p::EscapeTraffic(input);
    Require(escaped.find_first_of("\r\n") == std::string::npos, "an escaped text on one line");
    Require(p::UnescapeTraffic(escaped) == std::string(input), "escaping round trip");

    if (input.find('\n') == std::string_view::npos) {
        if (const auto event = p::ParseTrafficLine(input)) {
            const std::string line = p::TrafficLine(*event);
            Require(!line.empty() && line.back() == '\n', "a written line ends with its LF");
            const std::string_view written(line.data(), line.size() - 1);
            Require(p::ParseTrafficLine(written) == event, "a read event is written the same");
        }
    }
    return 0;
}
