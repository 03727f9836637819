/*
 * Turns the settings file's text into a Settings value and back, and chooses, reads and replaces
 * the file. Loading goes from ReadSettingsText to SettingsFromText, where a missing or malformed
 * key leaves its field at the default. Saving follows links to the real target, takes the text
 * already there as its base, edits the panel's keys in that text and replaces the file whole. The
 * functions share no state: the pair of paths from ChooseSettingsFiles is what ties a load to the
 * later save.
 */
#include "unit/Settings.h"

#include <algorithm>
#include <filesystem>

#include "protocol/HexDigits.h"
#include "protocol/IntegerText.h"
#include "unit/IniText.h"
#include "unit/SettingsFile.h"

namespace kabinvox::unit {

namespace fs = std::filesystem;

fs::path SettingsPathFor(const fs::path& executablePath) {
    return fs::path(executablePath).replace_extension(".ini");
}

std::optional<Language> LanguageByName(std::string_view name) {
    if (SameIniName(name, "en")) return Language::English;
    if (SameIniName(name, "ru")) return Language::Russian;
    return std::nullopt;
}

void RememberNetworkPort(Settings& settings, const std::string& name) {
    std::vector<std::string>& ports = settings.networkPorts;
    // The old mention goes before the new one is put in; the other way round would erase both.
    // With "a b c" in the list, using c again gives "c a b".
    std::erase(ports, name);
    ports.insert(ports.begin(), name);
    if (ports.size() > kNetworkPortsKept) ports.resize(kNetworkPortsKept);
}

Settings SettingsFromText(std::string_view text) {
    const IniText ini{std::string(text)};
    const auto value = [&](const char* section, const char* key) {
        return ini.Value(section, key);
    };
    const auto integer = [&](const char* section, const char* key) -> std::optional<int> {
        const std::optional<std::string> found = value(section, key);
        if (!found) return std::nullopt;
        return protocol::ParseInteger(*found);
    };
    Settings settings;
    settings.left = integer(keys::kDataSection, keys::kLeft);
    settings.top = integer(keys::kDataSection, keys::kTop);
    settings.portName = value(keys::kConnectionSection, keys::kPortName).value_or("");
    settings.baudRate = value(keys::kConnectionSection, keys::kBaudRate).value_or("");
    const std::string ports = value(keys::kConnectionSection, keys::kNetworkPorts).value_or("");
    // Splits at single spaces. At the last name find gives npos, which min turns into the text's
    // length, and an empty piece between two spaces is passed over: "a  b" gives a at 0, nothing
    // at 2 and b at 3, then at becomes 5 and ends the loop. Names past the limit are dropped, so
    // the newest stay.
    for (std::size_t at = 0; at < ports.size();) {
        const std::size_t end = std::min(ports.find(' ', at), ports.size());
        if (end > at && settings.networkPorts.size() < kNetworkPortsKept)
            settings.networkPorts.push_back(ports.substr(at, end - at));
        at = end + 1;
    }
    if (auto key = protocol::ParseHex4(value(keys::kDeviceSection, keys::kCommandKey).value_or(""),
                                       protocol::HexLetters::Either))
        settings.commandKey = *key;
    settings.language = LanguageByName(value(keys::kDataSection, keys::kLanguage).value_or(""));
    // Just 0 and 1 count as a flag; a missing key or another number, such as 2, gives no value.
    const auto flag = [&](const char* key) -> std::optional<bool> {
        const std::optional<int> found = integer(keys::kReceivePaneSection, key);
        if (found == 0 || found == 1) return *found == 1;
        return std::nullopt;
    };
    settings.timeStamps = flag(keys::kTimeStamps);
    settings.hex = flag(keys::kHex);
    settings.wrapAtSpaces = flag(keys::kWrapAtSpaces);
    return settings;
}

std::optional<std::string> TextWithSettings(std::string text, const Settings& settings) {
    IniText ini(std::move(text));
    // A place without a value is written as an empty text, which is no integer, so the next load
    // gives no value again.
    const auto integer = [](const std::optional<int>& value) {
        return value ? std::to_string(*value) : std::string();
    };
    // The chain stops at the first value that is refused, and the half-edited text is dropped with
    // it.
    const bool written =
        ini.SetValue(keys::kDataSection, keys::kLeft, integer(settings.left)) &&
        ini.SetValue(keys::kDataSection, keys::kTop, integer(settings.top)) &&
        ini.SetValue(keys::kConnectionSection, keys::kPortName, settings.portName) &&
        ini.SetValue(keys::kConnectionSection, keys::kBaudRate, settings.baudRate);
    if (!written) return std::nullopt;
    // A file that never had a network port stays as it was.
    if (!settings.networkPorts.empty() ||
        ini.Value(keys::kConnectionSection, keys::kNetworkPorts)) {
        // Joined by the one space that SettingsFromText splits at; an emptied list writes an empty
        // value over the old names.
        std::string ports;
        for (const std::string& name : settings.networkPorts)
            ports += (ports.empty() ? "" : " ") + name;
        if (!ini.SetValue(keys::kConnectionSection, keys::kNetworkPorts, ports))
            return std::nullopt;
    }
    for (const auto& [key, flag] :
         {std::pair{keys::kTimeStamps, settings.timeStamps}, std::pair{keys::kHex, settings.hex},
          std::pair{keys::kWrapAtSpaces, settings.wrapAtSpaces}}) {
        // A flag without a value leaves the text alone, so a key that is already there keeps its
        // value.
        if (flag) ini.SetValue(keys::kReceivePaneSection, key, *flag ? "1" : "0");
    }
    return ini.Text();
}

Settings LoadSettings(const fs::path& path) {
    std::string text;
    if (ReadSettingsText(path, text) != FileState::Read) return {};
    return SettingsFromText(text);
}

SettingsFiles ChooseSettingsFiles(const fs::path& besideExecutable, const fs::path& perUser) {
    if (InProgramFolder(besideExecutable.parent_path())) return {perUser};
    if (CanWrite(besideExecutable)) return {besideExecutable};
    std::error_code error;
    // The link itself is looked at, not its target, so a per-user link that leads nowhere still
    // counts as existing. A failed look counts as no file.
    const bool perUserExists =
        fs::symlink_status(perUser, error).type() != fs::file_type::not_found && !error;
    return {perUserExists ? perUser : besideExecutable, perUser};
}

bool SaveSettings(const SettingsFiles& files, const Settings& settings) {
    // Links are resolved first because the replace works on a name: done on the link, it would put
    // a plain file in the link's place.
    const std::optional<fs::path> target = FollowLinks(files.write);
    if (!target) return false;
    // A file that exists but cannot be read, or holds another format's text (a link that leads
    // to some other file), is not replaced by four keys alone.
    std::string text;
    const FileState state = ReadSettingsText(*target, text);
    if (state != FileState::Read && state != FileState::Missing) return false;
    if (state == FileState::Read && !IniText(text).IsIni()) return false;
    // The first save to a new per-user file starts from the text the settings were read from,
    // which carries over its other keys. If that text cannot be read or is no INI, the new file
    // starts empty.
    if (state == FileState::Missing && files.read != files.write &&
        (ReadSettingsText(files.read, text) != FileState::Read || !IniText(text).IsIni()))
        text.clear();
    if (state == FileState::Read && !MayOverwrite(*target)) return false;
    const std::optional<std::string> written = TextWithSettings(std::move(text), settings);
    if (!written) return false;
    std::error_code error;
    // A failure here needs no check of its own: without the folder, ReplaceWhole cannot make its
    // file and the save returns false.
    if (target->has_parent_path()) fs::create_directories(target->parent_path(), error);
    return ReplaceWhole(*target, *written) == 0;
}

}  // namespace kabinvox::unit
