// Reads arbitrary text as the settings file and saves arbitrary settings into it: whatever it
// holds, the reader gives values that the panel can use, what was saved is what is read back,
// and every line that is none of the saved keys survives byte for byte and in its order.
// The input's first bytes are the settings to save, the rest is the file's text.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/Require.h"
#include "unit/Settings.h"

namespace {

using kabinvox::fuzz::Require;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// A line a save may add or rewrite: a header of a saved key's section or an entry named as a
// saved key, wherever it stands.
bool SavedKeyLike(std::string_view line) {
    const std::string_view content = Trim(line);
    if (content.starts_with('[') && content.find(']') != std::string_view::npos) {
        const std::string name = Lower(Trim(content.substr(1, content.find(']') - 1)));
        return name == "data" || name == "connection";
    }
    if (content.empty() || content[0] == ';' || content[0] == '#') return false;
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string name = Lower(Trim(content.substr(0, equals)));
    return name == "left" || name == "top" || name == "portname" || name == "baudrate";
}

// The lines that are none of the saved keys, each without its line end: LF, CR LF or a CR
// alone, as the settings' reader ends a line.
std::vector<std::string_view> OtherLines(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        const bool crlf = text.substr(end).starts_with("\r\n");
        text.remove_prefix(std::min(end + (crlf ? 2 : 1), text.size()));
        if (!SavedKeyLike(line)) lines.push_back(line);
    }
    return lines;
}

std::int32_t Integer(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 10;  // flags, left, top, the port name's length
    if (size < kHead) return 0;
    kabinvox::unit::Settings saved;
    if (data[0] & 1) saved.left = Integer(data + 1);
    if (data[0] & 2) saved.top = Integer(data + 5);
    if (data[0] & 4) saved.baudRate = "115200";
    const std::size_t portLength = std::min<std::size_t>(data[9] % 32, size - kHead);
    saved.portName.assign(reinterpret_cast<const char*>(data + kHead), portLength);
    const std::string text(reinterpret_cast<const char*>(data + kHead + portLength),
                           size - kHead - portLength);

    const kabinvox::unit::Settings read = kabinvox::unit::SettingsFromText(text);
    Require(read.portName.find_first_of("\r\n") == std::string::npos, "a value holds one line");
    Require(read.baudRate.find_first_of("\r\n") == std::string::npos, "a value holds one line");

    const std::optional<std::string> written = kabinvox::unit::TextWithSettings(text, saved);
    if (saved.portName.find_first_of("\r\n") != std::string::npos) {
        Require(!written, "a value with a line end is refused");
        return 0;
    }
    Require(written.has_value(), "a value without a line feed is written");

    const kabinvox::unit::Settings back = kabinvox::unit::SettingsFromText(*written);
    Require(back.left == saved.left || (!saved.left && !back.left), "Left reads back");
    Require(back.top == saved.top || (!saved.top && !back.top), "Top reads back");
    Require(back.portName == saved.portName, "the port name reads back byte for byte");
    Require(back.baudRate == saved.baudRate, "the baud rate reads back");
    Require(back.commandKey == read.commandKey, "a key not saved keeps its value");
    Require(std::string_view(*written).starts_with(kByteOrderMark) ==
                std::string_view(text).starts_with(kByteOrderMark),
            "a byte-order mark stays");
    // A last line without its line end may get one; what each other line holds stays.
    const std::vector<std::string_view> before = OtherLines(text);
    const std::vector<std::string_view> after = OtherLines(*written);
    Require(before.size() == after.size(), "every other line survives");
    for (std::size_t i = 0; i < before.size(); ++i)
        Require(after[i] == before[i], "every other line survives byte for byte");
    return 0;
}
