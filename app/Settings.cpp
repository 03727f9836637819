#include "Settings.h"

#ifdef _WIN32
#define SI_CONVERT_WIN32
#else
#define SI_CONVERT_ICU
#endif
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HexDigits.h"
#include "IntegerText.h"

namespace kabinvox::app {

namespace {

std::optional<int> ReadInteger(const CSimpleIniA& ini, const char* section, const char* key) {
    const char* text = ini.GetValue(section, key, nullptr);
    if (text == nullptr) return std::nullopt;
    return protocol::ParseInteger(text);
}

enum class FileState { Missing, Read, Unreadable };

// Reads the file through a stream: SimpleIni's own reader takes a folder's size for a file's.
FileState ReadText(const std::string& path, std::string& text) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return FileState::Missing;
    if (status.type() != std::filesystem::file_type::regular) return FileState::Unreadable;
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in) return FileState::Unreadable;
    text = content.str();
    return FileState::Read;
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Section and key names compare without regard to case, as the profile-string functions do.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void Configure(CSimpleIniA& ini) {
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    ini.SetSpaces(false);
}

// Whether the file can be written, found by trying: permission bits say nothing to root, and a
// read-only or virtual file system refuses what they allow.
bool CanWrite(const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        return probe.is_open();
    }
    bool created = false;
    {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        created = probe.is_open();
    }
    if (created) std::filesystem::remove(path, error);
    return created;
}

}  // namespace

std::string SettingsPathFor(const std::string& executablePath) {
    return std::filesystem::path(executablePath).replace_extension(".ini").string();
}

std::string ChooseSettingsPath(const std::string& besideExecutable, const std::string& perUser) {
    return CanWrite(besideExecutable) ? besideExecutable : perUser;
}

Settings SettingsFromText(std::string_view text) {
    Settings settings;
    CSimpleIniA ini;
    Configure(ini);
    if (ini.LoadData(text.data(), text.size()) < 0) return settings;
    settings.left = ReadInteger(ini, keys::kDataSection, keys::kLeft);
    settings.top = ReadInteger(ini, keys::kDataSection, keys::kTop);
    settings.portName = ini.GetValue(keys::kConnectionSection, keys::kPortName, "");
    settings.baudRate = ini.GetValue(keys::kConnectionSection, keys::kBaudRate, "");
    if (auto key = protocol::ParseHex4(ini.GetValue(keys::kDeviceSection, keys::kCommandKey, ""),
                                       protocol::HexLetters::Either))
        settings.commandKey = *key;
    return settings;
}

Settings LoadSettings(const std::string& path) {
    std::string text;
    if (ReadText(path, text) != FileState::Read) return {};
    return SettingsFromText(text);
}

bool SaveSettings(const std::string& path, const Settings& settings) {
    // A file that exists but cannot be read is not overwritten with four keys alone.
    std::string text;
    if (ReadText(path, text) == FileState::Unreadable) return false;
    text = WithValue(text, keys::kDataSection, keys::kLeft,
                     settings.left ? std::to_string(*settings.left) : "");
    text = WithValue(text, keys::kDataSection, keys::kTop,
                     settings.top ? std::to_string(*settings.top) : "");
    text = WithValue(text, keys::kConnectionSection, keys::kPortName, settings.portName);
    text = WithValue(text, keys::kConnectionSection, keys::kBaudRate, settings.baudRate);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return !out.fail();
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const std::string_view newline = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const std::string entry = std::string(key) + "=" + std::string(value);
    std::string result;
    result.reserve(text.size() + entry.size() + section.size() + 8);
    bool inSection = false;
    bool done = false;
    std::size_t sectionEnd = std::string::npos;  // where a missing key goes: after the last entry
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::string_view line = text.substr(at, next - at);
        const std::string_view content = Trim(line);
        if (!done && content.starts_with('[')) {
            const std::size_t close = content.find(']');
            inSection = close != std::string_view::npos &&
                        SameName(Trim(content.substr(1, close - 1)), section);
        } else if (!done && inSection && !content.empty() && content[0] != ';' &&
                   content[0] != '#') {
            const std::size_t equals = content.find('=');
            if (equals != std::string_view::npos &&
                SameName(Trim(content.substr(0, equals)), key)) {
                result += entry;
                result += line.ends_with("\r\n") ? "\r\n" : (line.ends_with('\n') ? "\n" : "");
                done = true;
                at = next;
                continue;
            }
        }
        result += line;
        if (!done && inSection && !content.empty()) {
            sectionEnd = result.size();
            if (!line.ends_with('\n')) {
                result += newline;
                sectionEnd = result.size();
            }
        }
        at = next;
    }
    if (done) return result;
    if (sectionEnd != std::string::npos) {
        result.insert(sectionEnd, entry + std::string(newline));
        return result;
    }
    if (!result.empty() && !result.ends_with('\n')) result += newline;
    result +=
        "[" + std::string(section) + "]" + std::string(newline) + entry + std::string(newline);
    return result;
}

}  // namespace kabinvox::app
