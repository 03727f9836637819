#include "Settings.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "IntegerText.h"

namespace kabinvox::app {

namespace {

std::optional<int> ReadInteger(const CSimpleIniA& ini, const char* section, const char* key) {
    const char* text = ini.GetValue(section, key, nullptr);
    if (text == nullptr) return std::nullopt;
    return protocol::ParseInteger(text);
}

std::optional<std::uint16_t> ParseCommandKey(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    std::uint16_t key = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt;
        key = static_cast<std::uint16_t>(key * 16 + digit);
    }
    return key;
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
    if (auto key = ParseCommandKey(ini.GetValue(keys::kDeviceSection, keys::kCommandKey, "")))
        settings.commandKey = *key;
    return settings;
}

Settings LoadSettings(const std::string& path) {
    std::string text;
    if (ReadText(path, text) != FileState::Read) return {};
    return SettingsFromText(text);
}

bool SaveSettings(const std::string& path, const Settings& settings) {
    CSimpleIniA ini;
    Configure(ini);
    // A file that exists but cannot be read is not overwritten with four keys alone.
    std::string text;
    const FileState state = ReadText(path, text);
    if (state == FileState::Unreadable) return false;
    if (state == FileState::Read && ini.LoadData(text) < 0) return false;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    const auto set = [&ini](const char* section, const char* key, const std::string& value) {
        ini.SetValue(section, key, value.c_str());
    };
    set(keys::kDataSection, keys::kLeft, settings.left ? std::to_string(*settings.left) : "");
    set(keys::kDataSection, keys::kTop, settings.top ? std::to_string(*settings.top) : "");
    set(keys::kConnectionSection, keys::kPortName, settings.portName);
    set(keys::kConnectionSection, keys::kBaudRate, settings.baudRate);
    return ini.SaveFile(path.c_str(), false) >= 0;
}

}  // namespace kabinvox::app
