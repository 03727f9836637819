// Reads arbitrary text as a unit profile and, when it is one, writes other values into it:
// whatever the text holds, a refusal names the file and a line the text has, a profile read
// holds only values in their ranges, what was written reads back as written, and every key
// of the section that the profile does not own keeps its value.
// The input's first bytes choose the values to write, the rest is the file's text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "tests/fuzz/Require.h"
#include "unit/IniText.h"
#include "unit/ProfileText.h"
#include "unit/UnitProfile.h"

namespace {

namespace unit = kabinvox::unit;
using kabinvox::fuzz::Require;

constexpr std::string_view kFile = "fuzz.ini";

// A value for the setting from one byte: in range, or none for a few bytes.
std::optional<int> ValueOf(unit::Setting setting, std::uint8_t byte) {
    if (byte >= 0xF0) return std::nullopt;
    const unit::SettingRange range = unit::RangeOf(setting);
    return range.lowest + byte % (range.highest - range.lowest + 1);
}

bool Owned(std::string_view key) {
    for (const char* name : {unit::profilekeys::kFormatVersion, unit::profilekeys::kUnitVersion,
                             unit::profilekeys::kSavedAt, unit::profilekeys::kPort}) {
        if (unit::SameIniName(key, name)) return true;
    }
    for (const unit::Setting setting : unit::kSettings) {
        if (unit::SameIniName(key, unit::SettingKey(setting))) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < unit::kSettingCount) return 0;
    const std::string text(reinterpret_cast<const char*>(data + unit::kSettingCount),
                           size - unit::kSettingCount);
    const auto read = unit::ProfileFromText(text, kFile);
    if (const auto* error = std::get_if<unit::ProfileError>(&read)) {
        Require(
            unit::ProfileErrorText(*error, [](std::string_view text) { return std::string(text); })
                .starts_with(std::string(kFile) + ":"),
            "a refusal names the file");
        // A line ends at LF, CR LF or a CR alone, as the reader ends it.
        std::size_t lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' ||
                (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                ++lines;
        }
        Require(error->line <= lines, "a refusal names a line the text has");
        return 0;
    }
    const unit::UnitProfile& profile = std::get<unit::UnitProfile>(read);
    for (const unit::Setting setting : unit::kSettings) {
        Require(!profile[setting] || unit::InRange(setting, *profile[setting]),
                "a value read is in its range");
    }

    const auto same = unit::TextWithProfile(text, profile);
    Require(same.has_value(), "what was read can be written");
    const auto reread = unit::ProfileFromText(*same, kFile);
    Require(std::holds_alternative<unit::UnitProfile>(reread) &&
                std::get<unit::UnitProfile>(reread) == profile,
            "a profile rewritten with its own values reads as before");

    unit::UnitProfile other = profile;
    for (std::size_t i = 0; i < unit::kSettingCount; ++i)
        other.values[i] = ValueOf(unit::kSettings[i], data[i]);
    const auto written = unit::TextWithProfile(text, other);
    Require(written.has_value(), "other values can be written");
    const auto back = unit::ProfileFromText(*written, kFile);
    Require(std::holds_alternative<unit::UnitProfile>(back) &&
                std::get<unit::UnitProfile>(back) == other,
            "what was written reads back as written");

    const unit::IniText before(text);
    const unit::IniText after(*written);
    for (const unit::IniText::Line& line : before.Lines()) {
        if (line.kind != unit::IniText::Kind::Entry || Owned(line.name)) continue;
        Require(before.Value(unit::profilekeys::kSection, line.name) ==
                    after.Value(unit::profilekeys::kSection, line.name),
                "a key the profile does not own keeps its value");
    }
    return 0;
}
