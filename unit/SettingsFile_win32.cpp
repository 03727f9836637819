// The settings file on Windows: read through a stream, replaced whole by a move over it.

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "unit/SettingsFile.h"

namespace kabinvox::unit {

namespace {

namespace fs = std::filesystem;

// A new, empty file of its own beside the target; none when none can be made.
std::optional<fs::path> CreateBeside(const fs::path& target) {
    static std::atomic<unsigned> serial{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path created = folder / (L"." + target.filename().native() + L"." +
                                           std::to_wstring(GetCurrentProcessId()) + L"." +
                                           std::to_wstring(serial++) + L".tmp");
        const HANDLE file = CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return created;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return std::nullopt;
}

bool WriteAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 20));
        if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

FileState ReadSettingsText(const fs::path& path, std::string& text) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return FileState::Missing;
    if (status.type() != fs::file_type::regular) return FileState::Unreadable;
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in) return FileState::Unreadable;
    text = content.str();
    return FileState::Read;
}

bool CanWrite(const fs::path& path) {
    const std::optional<fs::path> target = FollowLinks(path);
    if (!target || (fs::is_regular_file(*target) && !MayOverwrite(*target))) return false;
    const std::optional<fs::path> probe = CreateBeside(*target);
    if (!probe) return false;
    DeleteFileW(probe->c_str());
    return true;
}

bool MayOverwrite(const fs::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// The move replaces the old file in one step and returns once it is on the disk.
bool ReplaceWhole(const fs::path& target, std::string_view text) {
    const std::optional<fs::path> created = CreateBeside(target);
    if (!created) return false;
    const HANDLE file = CreateFileW(created->c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    bool written = file != INVALID_HANDLE_VALUE && WriteAll(file, text) && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) written = false;
    if (!written || !MoveFileExW(created->c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(created->c_str());
        return false;
    }
    return true;
}

// The installers' folders: Program Files, for 64-bit programs and for 32-bit ones.
bool InProgramFolder(const fs::path& folder) {
    const std::wstring inside = (folder / L"").lexically_normal().native();
    for (const KNOWNFOLDERID& known : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86}) {
        PWSTR found = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(known, 0, nullptr, &found))) {
            const std::wstring programs = (fs::path(found) / L"").lexically_normal().native();
            if (inside.size() >= programs.size() &&
                CompareStringOrdinal(inside.c_str(), static_cast<int>(programs.size()),
                                     programs.c_str(), static_cast<int>(programs.size()),
                                     TRUE) == CSTR_EQUAL) {
                CoTaskMemFree(found);
                return true;
            }
        }
        CoTaskMemFree(found);
    }
    return false;
}

}  // namespace kabinvox::unit
