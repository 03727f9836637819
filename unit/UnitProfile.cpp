/*
 * Reads, checks and writes unit profiles, which hold a unit's settings in one section of an INI
 * text. Loading reads the file and passes its text to ProfileFromText, which gives either a whole
 * profile or the first refusal with its line and key. Saving first runs SaveTarget, which settles
 * the real file and checks that it may be replaced, then edits that file's own text and replaces
 * it whole. The table kInfo ties each setting to its key and range, and both directions go through
 * it.
 */
#include "unit/UnitProfile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "protocol/Protocol.h"
#include "protocol/Sequences.h"
#include "serial/PortError.h"
#include "unit/IniText.h"
#include "unit/SettingsFile.h"

namespace kabinvox::unit {

namespace {

namespace p = protocol;
namespace k = profilekeys;

constexpr std::string_view kNewProfileComment =
    "; A Kabinvox unit profile: kabinvox-ctl profile apply FILE sets a unit up from it.";

// The file holds decibels, the protocol a raw level: taking the offset away from the raw limits
// gives the limits in decibels.
constexpr int kVolumeLowestDb = p::kVolumeMin - p::kVolumeOffset;
constexpr int kVolumeHighestDb = p::kVolumeMax - p::kVolumeOffset;
// Both presence bits together, which is the highest Handsets value and also the mask that keeps
// one inside the word table.
constexpr int kAllHandsets = p::kPresenceDriver | p::kPresencePassenger;

// A setting's key as the file spells it and the values it takes, both ends included.
struct SettingInfo {
    std::string_view key;
    SettingRange range;
};
// Indexed by the number of the Setting, so the rows must stand in the enumeration's order: a
// swapped pair would read one setting's key into the other.
constexpr std::array<SettingInfo, kSettingCount> kInfo = {{
    {"Handsets", {0, kAllHandsets}},
    {"DriverSpeakerDb", {kVolumeLowestDb, kVolumeHighestDb}},
    {"DriverHandsetDb", {kVolumeLowestDb, kVolumeHighestDb}},
    {"PassengerSpeakerDb", {kVolumeLowestDb, kVolumeHighestDb}},
    {"PassengerHandsetDb", {kVolumeLowestDb, kVolumeHighestDb}},
    {"MaxTalkMinutes", {p::kMaxTalkTimeLowest, p::kMaxTalkTimeHighest}},
}};

const SettingInfo& InfoOf(Setting setting) { return kInfo[static_cast<std::size_t>(setting)]; }

// The line of the first byte that no text holds, and the byte; none for a text.
std::optional<std::pair<std::size_t, unsigned char>> FirstBinaryByte(std::string_view text) {
    std::size_t line = 1;
    for (const char c : text) {
        // Where plain char is signed, a UTF-8 byte of 0x80 or more would be negative and fall
        // under the 0x20 test; as unsigned it passes as text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') ++line;
        if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F)
            return std::pair{line, byte};
    }
    return std::nullopt;
}

// A path as a message names it: UTF-8, whatever the system's own encoding of paths.
std::string Shown(const std::filesystem::path& path) {
    // u8string gives char8_t units, which are copied one by one into the plain string that
    // messages use.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A refusal of the file as a whole.
ProfileError FileError(ProfileProblem problem, const std::filesystem::path& path,
                       std::string detail = {}) {
    return {problem, Shown(path), 0, {}, std::move(detail)};
}

// A decimal whole number with an optional sign that fits an int; none for anything else: a
// person's hexadecimal ("0x28", "$6") or a typing slip in a profile is refused, not read.
std::optional<int> DecimalNumber(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    // Nine digits at most, so the largest magnitude is 999999999 and the sum below cannot overflow
    // a 32-bit int. Leading zeros count as digits too, and a sign alone leaves an empty text,
    // which is refused. "-20" loses its sign, grows from 2 to 20 and comes back as -20.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
    }
    return negative ? -magnitude : magnitude;
}

// The refusal of a file that was not read, with the system's reason where it gave one; none
// for one that was.
std::optional<ProfileError> StateError(FileState state, const std::filesystem::path& path,
                                       int systemError) {
    // Both LoadProfile and SaveTarget pass their read state through here, so a file is refused in
    // the same words whether it is loaded or saved over.
    switch (state) {
        case FileState::Missing:
            return FileError(ProfileProblem::Missing, path);
        case FileState::Unreadable:
            return FileError(ProfileProblem::Unreadable, path,
                             systemError != 0 ? serial::SystemErrorText(systemError) : "");
        case FileState::NotAFile:
            return FileError(ProfileProblem::NotAFile, path);
        case FileState::TooLarge:
            return FileError(ProfileProblem::TooLarge, path);
        case FileState::Read:
            break;
    }
    return std::nullopt;
}

// One key line of the profile's section. The key and value are views, so entries are used only
// while the parsed text in ProfileFromText is alive.
struct Entry {
    std::size_t line;
    std::string_view key;
    std::string_view value;
};

}  // namespace

std::string_view SettingKey(Setting setting) { return InfoOf(setting).key; }

// A key that names no setting gives none, which ProfileFromText passes over instead of refusing
// the file.
std::optional<Setting> SettingOfKey(std::string_view key) {
    for (const Setting setting : kSettings) {
        if (SameIniName(key, InfoOf(setting).key)) return setting;
    }
    return std::nullopt;
}

SettingRange RangeOf(Setting setting) { return InfoOf(setting).range; }

SettingRange RangeOfKey(std::string_view key) {
    const auto setting = SettingOfKey(key);
    // The format number is the one key outside the settings that can be refused as out of range,
    // so a key that is no setting gets its range, from 1 to kProfileFormat.
    return setting ? RangeOf(*setting) : SettingRange{1, kProfileFormat};
}

bool InRange(Setting setting, int value) {
    const SettingRange range = RangeOf(setting);
    return value >= range.lowest && value <= range.highest;
}

std::string SettingValueText(Setting setting, int value) {
    // For Handsets the number is the word's place in kHandsetWords, the same place ProfileFromText
    // turns back into a number. The mask drops bits beyond the two handsets.
    if (setting == Setting::Handsets)
        return std::string(p::kHandsetWords.at(static_cast<std::size_t>(value & kAllHandsets)));
    return std::to_string(value);
}

// Works in stages and stops at the first problem: bytes that are no text, a blank file, the
// section's shape, the format number, then the values. A caller never gets a half-filled profile.
std::variant<UnitProfile, ProfileError> ProfileFromText(std::string_view text,
                                                        std::string_view file) {
    const auto refuse = [&](ProfileProblem problem, std::size_t line = 0, std::string_view key = {},
                            std::string detail = {}) {
        return ProfileError{problem, std::string(file), line, std::string(key), std::move(detail)};
    };
    if (const auto binary = FirstBinaryByte(text)) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", binary->second);
        return refuse(ProfileProblem::Binary, binary->first, {}, byte);
    }
    // The parser gets its own copy of the text, which has to stay alive as long as the entries
    // taken from it.
    const IniText ini{std::string(text)};
    const std::vector<IniText::Line> lines = ini.Lines();
    if (std::ranges::all_of(
            lines, [](const IniText::Line& line) { return line.kind == IniText::Kind::Blank; }))
        return refuse(ProfileProblem::Empty);

    // The section's shape first, so that a newer format is named before any of its values.
    std::vector<Entry> entries;
    // Two flags, as they answer different questions: whether the section has turned up at all, and
    // whether the current line lies in it. Another header ends the section but leaves seen set,
    // which is how a second one is noticed.
    bool seen = false;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const IniText::Line& line = lines[i];
        const std::size_t number = i + 1;
        if (line.kind == IniText::Kind::Header) {
            // Holds for every header, also one of a foreign section; the other lines of foreign
            // sections are not looked at.
            if (!line.value.empty()) return refuse(ProfileProblem::TextAfterSection, number);
            inSection = SameIniName(line.name, k::kSection);
            if (inSection && seen) return refuse(ProfileProblem::SecondSection, number);
            seen = seen || inSection;
            continue;
        }
        if (!inSection || line.kind == IniText::Kind::Blank || line.kind == IniText::Kind::Comment)
            continue;
        if (line.kind == IniText::Kind::Other) return refuse(ProfileProblem::NotAnEntry, number);
        if (line.name.empty()) return refuse(ProfileProblem::NoKey, number);
        const auto first = std::ranges::find_if(
            entries, [&](const Entry& entry) { return SameIniName(entry.key, line.name); });
        if (first != entries.end())
            return refuse(ProfileProblem::DuplicateKey, number, line.name,
                          std::to_string(first->line));
        entries.push_back({number, line.name, line.value});
    }
    if (!seen) return refuse(ProfileProblem::NoSection);
    const auto format = std::ranges::find_if(
        entries, [](const Entry& entry) { return SameIniName(entry.key, k::kFormatVersion); });
    if (format == entries.end())
        return refuse(ProfileProblem::NoFormatVersion, 0, k::kFormatVersion);
    const auto version = DecimalNumber(format->value);
    if (!version)
        return refuse(ProfileProblem::NotANumber, format->line, k::kFormatVersion,
                      std::string(format->value));
    // Tested before the lower bound so that a newer format gets a refusal of its own; 0 and
    // negative numbers then fall out as out of range.
    if (*version > kProfileFormat)
        return refuse(ProfileProblem::FutureFormat, format->line, k::kFormatVersion,
                      std::string(format->value));
    if (*version < 1)
        return refuse(ProfileProblem::OutOfRange, format->line, k::kFormatVersion,
                      std::to_string(*version));

    UnitProfile profile;
    for (const Entry& entry : entries) {
        if (SameIniName(entry.key, k::kUnitVersion)) profile.unitVersion = entry.value;
        if (SameIniName(entry.key, k::kSavedAt)) profile.savedAt = entry.value;
        if (SameIniName(entry.key, k::kPort)) profile.port = entry.value;
        const std::optional<Setting> setting = SettingOfKey(entry.key);
        // An empty value counts as a missing key, which is how TextWithProfile writes a setting
        // that has no value.
        if (!setting || entry.value.empty()) continue;
        // Refusals name the key as the table spells it, however the file wrote it.
        const std::string_view key = SettingKey(*setting);
        const std::string value(entry.value);
        if (*setting == Setting::Handsets) {
            const auto word = std::ranges::find_if(
                p::kHandsetWords, [&](std::string_view w) { return SameIniName(w, value); });
            if (word == p::kHandsetWords.end())
                return refuse(ProfileProblem::NotAWord, entry.line, key, value);
            // The word's distance from the start of the table is the value: the word at index 2 is
            // stored as 2.
            profile[*setting] = static_cast<int>(word - p::kHandsetWords.begin());
            continue;
        }
        const auto number = DecimalNumber(value);
        if (!number) return refuse(ProfileProblem::NotANumber, entry.line, key, value);
        if (!InRange(*setting, *number))
            return refuse(ProfileProblem::OutOfRange, entry.line, key, std::to_string(*number));
        profile[*setting] = *number;
    }
    return profile;
}

std::optional<std::string> TextWithProfile(std::string text, const UnitProfile& profile) {
    // Only a text with nothing but white space gets the opening comment; an existing profile keeps
    // its own lines and is edited in place.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        text = std::string(kNewProfileComment) + std::string(kNewIniLineEnd);
    IniText ini(std::move(text));
    // The format number is always set to the current one, also in a file that held an older one.
    // From here on written stays false after the first refused value, and the later ones are not
    // tried.
    bool written = ini.SetValue(k::kSection, k::kFormatVersion, std::to_string(kProfileFormat));
    for (const Setting setting : kSettings) {
        const std::optional<int>& value = profile[setting];
        // A setting without a value still gets its key, with nothing after it, so an old value in
        // the file does not live on.
        written = written && ini.SetValue(k::kSection, SettingKey(setting),
                                          value ? SettingValueText(setting, *value) : "");
    }
    written = written && ini.SetValue(k::kSection, k::kUnitVersion, profile.unitVersion) &&
              ini.SetValue(k::kSection, k::kSavedAt, profile.savedAt) &&
              ini.SetValue(k::kSection, k::kPort, profile.port);
    if (!written) return std::nullopt;
    return ini.Text();
}

std::variant<UnitProfile, ProfileError> LoadProfile(const std::filesystem::path& path) {
    std::string text;
    int systemError = 0;
    const FileState state = ReadSettingsText(path, text, &systemError);
    // Any state but Read ends here, so the parser never sees the text of a failed read.
    if (auto refusal = StateError(state, path, systemError)) return std::move(*refusal);
    return ProfileFromText(text, Shown(path));
}

namespace {

// The file a save writes, and its text now; the refusal when it may not be written. The
// folder first: a save that cannot be made there is refused before the unit is read for it.
std::variant<std::pair<std::filesystem::path, std::string>, ProfileError> SaveTarget(
    const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // The links are resolved for the checks and the write, while refusals name the path as the
    // caller gave it.
    const std::optional<fs::path> target = FollowLinks(path);
    if (!target) return FileError(ProfileProblem::CannotWrite, path);
    std::error_code error;
    // The program follows links itself, so the system's guard on links in shared folders never
    // applies: a link is followed only to a file that is there.
    if (*target != path && fs::symlink_status(*target, error).type() == fs::file_type::not_found)
        return FileError(ProfileProblem::DanglingLink, path);
    // ReplaceWhole starts by making a file in this same folder, so trying that now finds a missing
    // or locked folder early.
    if (const int refused = CanCreateBeside(*target))
        return FileError(ProfileProblem::CannotWrite, path, serial::SystemErrorText(refused));
    std::string text;
    int systemError = 0;
    const FileState state = ReadSettingsText(*target, text, &systemError);
    // No file yet: the empty text makes TextWithProfile start a new profile.
    if (state == FileState::Missing) return std::pair{*target, std::string()};
    if (auto refusal = StateError(state, path, systemError)) return std::move(*refusal);
    // A file that is there is rewritten only when it is a profile: a slip of the file name
    // must not replace the panel's settings, even new and empty ones, or another program's file.
    auto read = ProfileFromText(text, Shown(path));
    if (auto* refusal = std::get_if<ProfileError>(&read)) return std::move(*refusal);
    // A replace gives only this name the new contents; the file's other names would keep the old
    // ones.
    if (NameCount(*target) > 1) return FileError(ProfileProblem::HardLinked, path);
    if (!MayOverwrite(*target)) return FileError(ProfileProblem::ReadOnly, path);
    return std::pair{*target, std::move(text)};
}

}  // namespace

// Runs the checks of a save without the write, so none means only that nothing stood in the way at
// that moment.
std::optional<ProfileError> SaveRefusal(const std::filesystem::path& path) {
    auto target = SaveTarget(path);
    if (auto* error = std::get_if<ProfileError>(&target)) return std::move(*error);
    return std::nullopt;
}

std::optional<ProfileError> SaveProfile(const std::filesystem::path& path,
                                        const UnitProfile& profile) {
    // The checks run again even after SaveRefusal, since the file may have changed in between and
    // its present text is the base of the edit.
    auto target = SaveTarget(path);
    if (auto* error = std::get_if<ProfileError>(&target)) return std::move(*error);
    auto& [file, text] = std::get<0>(target);
    const std::optional<std::string> written = TextWithProfile(std::move(text), profile);
    if (!written) return FileError(ProfileProblem::CannotWrite, path, "a value holds a line feed");
    if (const int refused = ReplaceWhole(file, *written))
        return FileError(ProfileProblem::CannotWrite, path, serial::SystemErrorText(refused));
    return std::nullopt;
}

}  // namespace kabinvox::unit
