/*
 * Turns the unit's stored settings into lines of text and back. Loading starts from the given
 * defaults and lets a line that passes its checks replace one value, so a damaged line costs only
 * its own setting. Saving writes its keys from the same constants that loading compares against,
 * which is what lets a later run find them again.
 */
#include "tools/sim/StateFile.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kabinvox::sim {

namespace {

// By protocol::Channel.
constexpr std::string_view kVolumeKeys[] = {"driver-speaker", "driver-handset", "passenger-speaker",
                                            "passenger-handset"};
constexpr std::string_view kMaxTalkTimeKey = "max-talk-time";
constexpr std::string_view kHandsetPresenceKey = "handset-presence";

// The number must fill the whole text: "600" gives 600, while "600 ", an empty text or a number
// beyond 64 bits gives nothing.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void ApplyLine(std::string_view line, StoredSettings& settings) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const auto key = line.substr(0, equals);
    const auto number = WholeNumber(line.substr(equals + 1));
    if (!number) return;
    for (std::size_t i = 0; i < std::size(kVolumeKeys); ++i) {
        // The range is checked on the 64-bit number, before narrowing: 236 cast to int8_t first
        // would turn into -20. If a key comes twice, the last accepted value stays.
        if (key == kVolumeKeys[i] && AcceptsVolume(*number))
            settings.volumes[i] = static_cast<std::int8_t>(*number);
    }
    if (key == kMaxTalkTimeKey && AcceptsMaxTalkTime(*number))
        settings.maxTalkTime = static_cast<std::uint16_t>(*number);
    if (key == kHandsetPresenceKey && AcceptsHandsetPresence(*number))
        settings.handsetPresence = static_cast<std::uint16_t>(*number);
}

}  // namespace

StoredSettings LoadState(const std::filesystem::path& file, const StoredSettings& defaults) {
    StoredSettings settings = defaults;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) ApplyLine(line, settings);
    return settings;
}

bool SaveState(const std::filesystem::path& file, const StoredSettings& settings) {
    auto temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (std::size_t i = 0; i < std::size(kVolumeKeys); ++i)
            out << kVolumeKeys[i] << '=' << int{settings.volumes[i]} << '\n';
        out << kMaxTalkTimeKey << '=' << settings.maxTalkTime << '\n';
        out << kHandsetPresenceKey << '=' << settings.handsetPresence << '\n';
        // Closing flushes what is still buffered, so a failed write shows in the stream's state
        // before the rename can replace the old file.
        out.close();
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
}

}  // namespace kabinvox::sim
