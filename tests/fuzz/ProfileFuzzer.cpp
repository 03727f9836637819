// Reads arbitrary text as a unit profile and, when it is one, writes other values into it:
// whatever the text holds, a refusal names the file and a line the text has, a profile read
// holds only values in their ranges, what was written reads back as written, and every key
// of the section that the profile does not own keeps its value.
// The input's first bytes choose the values to write, the rest is the file's text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/IniText.h"
#include "app/UnitProfile.h"
#include "tests/fuzz/Require.h"

namespace {

namespace app = kabinvox::app;
using kabinvox::fuzz::Require;

constexpr std::string_view kFile = "fuzz.ini";

// A value for the setting from one byte: in range, or none for a few bytes.
std::optional<int> ValueOf(app::Setting setting, std::uint8_t byte) {
    if (byte >= 0xF0) return std::nullopt;
    const app::SettingRange range = app::RangeOf(setting);
    return range.lowest + byte % (range.highest - range.lowest + 1);
}

bool Owned(std::string_view key) {
    for (const char* name : {app::profilekeys::kFormatVersion, app::profilekeys::kUnitVersion,
                             app::profilekeys::kSavedAt, app::profilekeys::kPort}) {
        if (app::SameIniName(key, name)) return true;
    }
    for (const app::Setting setting : app::kSettings) {
        if (app::SameIniName(key, app::SettingKey(setting))) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < app::kSettingCount) return 0;
    const std::string text(reinterpret_cast<const char*>(data + app::kSettingCount),
                           size - app::kSettingCount);
    const auto read = app::ProfileFromText(text, kFile);
    if (const auto* error = std::get_if<app::ProfileError>(&read)) {
        Require(app::ProfileErrorText(*error).starts_with(std::string(kFile) + ":"),
                "a refusal names the file");
        std::size_t lines = 1;
        for (const char c : text) lines += c == '\n' ? 1 : 0;
        Require(error->line <= lines, "a refusal names a line the text has");
        return 0;
    }
    const app::UnitProfile& profile = std::get<app::UnitProfile>(read);
    for (const app::Setting setting : app::kSettings) {
        Require(!profile[setting] || app::InRange(setting, *profile[setting]),
                "a value read is in its range");
    }

    const auto same = app::TextWithProfile(text, profile);
    Require(same.has_value(), "what was read can be written");
    const auto reread = app::ProfileFromText(*same, kFile);
    Require(std::holds_alternative<app::UnitProfile>(reread) &&
                std::get<app::UnitProfile>(reread) == profile,
            "a profile rewritten with its own values reads as before");

    app::UnitProfile other = profile;
    for (std::size_t i = 0; i < app::kSettingCount; ++i)
        other.values[i] = ValueOf(app::kSettings[i], data[i]);
    const auto written = app::TextWithProfile(text, other);
    Require(written.has_value(), "other values can be written");
    const auto back = app::ProfileFromText(*written, kFile);
    Require(
        std::holds_alternative<app::UnitProfile>(back) && std::get<app::UnitProfile>(back) == other,
        "what was written reads back as written");

    const app::IniText before(text);
    const app::IniText after(*written);
    for (const app::IniText::Line& line : before.Lines()) {
        if (line.kind != app::IniText::Kind::Entry || Owned(line.name)) continue;
        Require(before.Value(app::profilekeys::kSection, line.name) ==
                    after.Value(app::profilekeys::kSection, line.name),
                "a key the profile does not own keeps its value");
    }
    return 0;
}
