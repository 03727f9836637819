#pragma once
// The settings file beside the executable: read once at start-up, written once at exit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Protocol.h"

namespace kabinvox::app {

namespace keys {
inline constexpr const char* kDataSection = "Data";
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kTop = "Top";
inline constexpr const char* kConnectionSection = "Connection";
inline constexpr const char* kPortName = "PortName";
inline constexpr const char* kBaudRate = "BaudRate";
inline constexpr const char* kDeviceSection = "Device";
inline constexpr const char* kCommandKey = "CommandKey";
}  // namespace keys

struct Settings {
    std::optional<int> left;  // no value: the form's place
    std::optional<int> top;
    std::string portName;
    std::string baudRate;
    std::uint16_t commandKey = protocol::kDefaultCommandKey;
};

// The executable's path with its extension replaced by ".ini".
std::string SettingsPathFor(const std::string& executablePath);

// The file beside the executable when it can be written there (a portable build), else the
// per-user one (an installed panel).
std::string ChooseSettingsPath(const std::string& besideExecutable, const std::string& perUser);

// The settings a file's text gives: missing keys and values that are no integer (or, for the
// command key, not four hexadecimal digits) give the defaults; text that is no INI at all
// gives them all.
Settings SettingsFromText(std::string_view text);

// Missing file, missing keys and values that are no integer (or, for the command key, not
// four hexadecimal digits) give the defaults.
Settings LoadSettings(const std::string& path);

// Writes the four keys the panel owns, key by key into the file as it is now, leaving every
// other line alone; creates the file's folder. False when the file cannot be written.
bool SaveSettings(const std::string& path, const Settings& settings);

// The text with key=value in the section, edited line by line as the profile-string writer
// does: the key's line is replaced where it stands, a missing key goes after the last entry of
// its section, a missing section at the end; every other line, garbage included, stays.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace kabinvox::app
