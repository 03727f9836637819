#pragma once
// A unit profile: the settings an operator sets on a unit and the unit reports back, in an INI
// file that a person can read and edit and a script can write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "unit/SettingsFile.h"  // kMostFileBytes, a profile's limit too

namespace kabinvox::unit {

// The settings of a profile, in the order an apply sets them: the fitted handsets first, as
// they show or hide the handset volumes, then the volumes as the form lists them, then the
// maximum talk time.
enum class Setting : std::uint8_t {
    Handsets,
    DriverSpeaker,
    DriverHandset,
    PassengerSpeaker,
    PassengerHandset,
    MaxTalkTime,
};
inline constexpr std::size_t kSettingCount = 6;
inline constexpr std::array<Setting, kSettingCount> kSettings = {
    Setting::Handsets,         Setting::DriverSpeaker,    Setting::DriverHandset,
    Setting::PassengerSpeaker, Setting::PassengerHandset, Setting::MaxTalkTime};

namespace profilekeys {
inline constexpr const char* kSection = "Profile";
inline constexpr const char* kFormatVersion = "FormatVersion";
inline constexpr const char* kUnitVersion = "UnitVersion";
inline constexpr const char* kSavedAt = "SavedAt";
inline constexpr const char* kPort = "Port";
}  // namespace profilekeys

// The format this program writes, and the newest it reads.
inline constexpr int kProfileFormat = 1;

// The key a setting has in the file: "DriverSpeakerDb", "MaxTalkMinutes", "Handsets".
std::string_view SettingKey(Setting setting);
// The setting a key names, in any case; none for any other key.
std::optional<Setting> SettingOfKey(std::string_view key);

// The values a setting takes: dB, minutes, or the handset-presence bits.
struct SettingRange {
    int lowest;
    int highest;
};
SettingRange RangeOf(Setting setting);
// The range of the key a refused value stood under: its setting's, or the format version's.
SettingRange RangeOfKey(std::string_view key);
bool InRange(Setting setting, int value);

// A value as the file spells it: "-20", "10", "BOTH".
std::string SettingValueText(Setting setting, int value);

struct UnitProfile {
    // By Setting: dB, minutes, or the presence bits, each in RangeOf. None: the profile has no
    // value there (a volume the unit did not report), so an apply leaves that setting alone.
    std::array<std::optional<int>, kSettingCount> values;
    // For the record, never applied.
    std::string unitVersion;  // the four digits of the unit's identity answer
    std::string savedAt;      // UTC, as "2026-12-25T14:55:00Z"
    std::string port;

    std::optional<int>& operator[](Setting s) { return values[static_cast<std::size_t>(s)]; }
    const std::optional<int>& operator[](Setting s) const {
        return values[static_cast<std::size_t>(s)];
    }
    friend bool operator==(const UnitProfile&, const UnitProfile&) = default;
};

// Why a profile file was refused.
enum class ProfileProblem : std::uint8_t {
    Missing,
    Unreadable,
    NotAFile,  // a folder, a FIFO, a device
    TooLarge,  // past kMostFileBytes: refused from its size, unread
    Empty,
    Binary,
    NoSection,
    SecondSection,
    TextAfterSection,  // a section line that goes on after its ']'
    NotAnEntry,        // a line of the section that is none: a file cut short, or a typing slip
    NoKey,             // "=5"
    NoFormatVersion,
    FutureFormat,
    DuplicateKey,
    NotANumber,
    NotAWord,
    OutOfRange,
    CannotWrite,   // the detail: the system's reason, where it gave one
    DanglingLink,  // a symbolic link to a file that is not there, which a save would create
    HardLinked,    // the file has other names, which a replace whole would part from it
    ReadOnly,      // marked read-only, even where the system would let this process write it
};

struct ProfileError {
    ProfileProblem problem = ProfileProblem::Unreadable;
    std::string file;      // UTF-8
    std::size_t line = 0;  // from 1; 0 for the file as a whole
    std::string key;       // empty where no key is concerned
    std::string detail;    // the value, or what else the message names
    friend bool operator==(const ProfileError&, const ProfileError&) = default;
};

// The profile a file's text gives; `file` names it in a refusal. The [Profile] section must
// hold a FormatVersion no newer than this program's, every key at most once, and each
// setting's value, a decimal number or a word, in its range or empty; every line of the section
// must be an entry with a key, a comment or blank, and a section line end at its ']'. Lines end
// with a line feed, a CR or both. Other sections, keys this program does not know and comments
// do not count. A text with a control character other than a tab, CR or line feed is refused as
// binary.
std::variant<UnitProfile, ProfileError> ProfileFromText(std::string_view text,
                                                        std::string_view file);

// The text with the profile's keys set (an absent value as an empty one) and the format
// version made this program's, every other byte kept; a new profile begins with a comment that
// says what it is. None when a value holds a line feed.
std::optional<std::string> TextWithProfile(std::string text, const UnitProfile& profile);

// Reads a profile file; anything but a regular file is refused unopened, one larger than
// kMostFileBytes unread.
std::variant<UnitProfile, ProfileError> LoadProfile(const std::filesystem::path& path);

// Why SaveProfile would refuse the path now: a folder where no file can be made, with the
// system's reason; a link to a missing file; a file that cannot be read, that is empty or
// holds no profile this program reads, that has other names (hard links), or that is marked
// read-only. None when it may be written.
std::optional<ProfileError> SaveRefusal(const std::filesystem::path& path);

// Writes the profile into the file, replaced whole; a file that is there already must be a
// profile this program reads, whose other keys and comments are kept. None when written.
std::optional<ProfileError> SaveProfile(const std::filesystem::path& path,
                                        const UnitProfile& profile);

}  // namespace kabinvox::unit
