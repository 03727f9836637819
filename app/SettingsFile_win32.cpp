// The settings file on Windows: read only, for kabinvox-ctl's command key; the Windows panel,
// which saves it, is not built yet.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SettingsFile.h"

namespace kabinvox::app {

FileState ReadSettingsText(const std::string& path, std::string& text) {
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

}  // namespace kabinvox::app
