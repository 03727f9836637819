#pragma once
// The settings file beside the executable: read once at start-up, written once at exit.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Protocol.h"

namespace kabinvox::unit {

namespace keys {
inline constexpr const char* kDataSection = "Data";
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kTop = "Top";
inline constexpr const char* kLanguage = "Language";
inline constexpr const char* kConnectionSection = "Connection";
inline constexpr const char* kPortName = "PortName";
inline constexpr const char* kBaudRate = "BaudRate";
// The network ports used last, newest first, separated by spaces.
inline constexpr const char* kNetworkPorts = "NetworkPorts";
inline constexpr const char* kDeviceSection = "Device";
inline constexpr const char* kCommandKey = "CommandKey";
inline constexpr const char* kReceivePaneSection = "ReceivePane";
inline constexpr const char* kTimeStamps = "TimeStamps";
inline constexpr const char* kHex = "Hex";
inline constexpr const char* kWrapAtSpaces = "WrapAtSpaces";
}  // namespace keys

inline constexpr std::size_t kNetworkPortsKept = 5;

// The window's language; Russian is the form's own.
enum class Language : std::uint8_t { Russian, English };

// "en" or "ru" in any case; nullopt for anything else.
std::optional<Language> LanguageByName(std::string_view name);

struct Settings {
    std::optional<int> left;  // no value: the form's place
    std::optional<int> top;
    std::string portName;  // the name's bytes as the system takes them
    std::string baudRate;
    // The network ports the port list offers, newest first; no more than kNetworkPortsKept.
    std::vector<std::string> networkPorts;
    std::uint16_t commandKey = protocol::kDefaultCommandKey;
    std::optional<Language> language;  // read only, never written; no value: Russian
    // The receive pane's view, "1" or "0"; no value: off, and the key is not written.
    std::optional<bool> timeStamps;
    std::optional<bool> hex;
    std::optional<bool> wrapAtSpaces;
};

// Puts a network port that was used first in the list, once, dropping the oldest beyond the
// list's length.
void RememberNetworkPort(Settings& settings, const std::string& name);

// The file the settings are read from and the one they are written to: the same file, except
// for an installed panel whose per-user file does not exist yet.
struct SettingsFiles {
    // One file for both; implicit, so that a path in any of its forms is a SettingsFiles.
    template <class Path>
    requires std::convertible_to<Path, std::filesystem::path> SettingsFiles(const Path& path)
        : read(path), write(path) {}
    SettingsFiles(std::filesystem::path readPath, std::filesystem::path writePath)
        : read(std::move(readPath)), write(std::move(writePath)) {}
    bool operator==(const SettingsFiles&) const = default;

    std::filesystem::path read;
    std::filesystem::path write;
};

// The executable's path with its extension replaced by ".ini".
std::filesystem::path SettingsPathFor(const std::filesystem::path& executablePath);

// The file beside the executable when it can be written there (a portable build); else the
// per-user one, read from the file beside the executable until the per-user one exists. An
// executable in one of the system's program folders (a package's or an installer's) has the
// per-user file alone, whoever runs it, so that nothing is left there that the package does not
// own. Creates, changes and removes nothing but a probe file of its own.
SettingsFiles ChooseSettingsFiles(const std::filesystem::path& besideExecutable,
                                  const std::filesystem::path& perUser);

// The settings a file's text gives: missing keys and values that are no integer (or, for the
// command key, not four hexadecimal digits; for the language, neither "en" nor "ru") give the
// defaults.
Settings SettingsFromText(std::string_view text);

// The text with the four keys the panel owns set to the settings' values, the network ports
// when there are any or the text had them, and the receive pane's keys that have a value, every
// other byte kept; none when a value cannot be written (it holds a line end).
std::optional<std::string> TextWithSettings(std::string text, const Settings& settings);

// A missing or unreadable file, one that is no regular file or larger than kMostFileBytes,
// gives the defaults; the file is never opened in a way that can block.
Settings LoadSettings(const std::filesystem::path& path);

// Writes the four keys the panel owns into the file to be written, starting from its text, or
// from the read file's text while it does not exist; creates its folder. The file is replaced
// whole (a file written beside it, then renamed over it; through a symbolic link the link's
// target is replaced), so a failed save leaves the old file as it was. False when the file
// cannot be written: no regular file, read-only, unreadable, larger than kMostFileBytes, text
// that is no INI (no section, or a line before the first that is neither an entry nor a
// comment), or any write error; such a file is left untouched.
bool SaveSettings(const SettingsFiles& files, const Settings& settings);

}  // namespace kabinvox::unit
