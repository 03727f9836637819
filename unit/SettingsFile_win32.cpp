// The settings file on Windows: read through a stream, replaced whole by a move over it.

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "unit/SettingsFile.h"

namespace kabinvox::unit {

namespace {

namespace fs = std::filesystem;

// A new, empty file of its own beside the target; none, with the system's error kept, when
// none can be made.
std::optional<fs::path> CreateBeside(const fs::path& target) {
    // The process number keeps two running programs apart and the atomic counter keeps two threads
    // apart. A file left by an earlier process of the same number just costs one more attempt.
    static std::atomic<unsigned> serial{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path created = folder / (L"." + target.filename().native() + L"." +
                                           std::to_wstring(GetCurrentProcessId()) + L"." +
                                           std::to_wstring(serial++) + L".tmp");
        // CREATE_NEW fails on a name that exists, so another file is never opened or emptied by
        // mistake.
        const HANDLE file = CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return created;
        }
        // Only a name clash is worth another try. Any other error ends the loop at once, and the
        // callers fetch it with GetLastError().
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return std::nullopt;
}

bool WriteAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so the text goes in pieces of at most 1 MiB; each turn
        // moves on by what was really written.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 20));
        // A write that succeeds with no bytes counts as a failure, or the loop would never end.
        if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

// The size first, and the read stops past the limit, so that a file that grows meanwhile is
// not read whole either.
FileState ReadSettingsText(const fs::path& path, std::string& text, int* systemError) {
    if (systemError != nullptr) *systemError = 0;
    std::error_code error;
    const auto status = fs::status(path, error);
    // A missing file is told apart before the error number is kept, so it leaves systemError at 0.
    if (status.type() == fs::file_type::not_found) return FileState::Missing;
    if (error && systemError != nullptr) *systemError = static_cast<int>(GetLastError());
    if (status.type() != fs::file_type::regular)
        return error ? FileState::Unreadable : FileState::NotAFile;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return FileState::Unreadable;
    if (size > kMostFileBytes) return FileState::TooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return FileState::Unreadable;
    // One byte more than the limit: a file of exactly 65536 bytes ends before the buffer is full
    // and sets eof, while one that has grown past it fills all 65537 bytes without eof and is
    // reported as too large.
    std::string content(kMostFileBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad() || !in.eof()) return in.bad() ? FileState::Unreadable : FileState::TooLarge;
    content.resize(static_cast<std::size_t>(in.gcount()));
    text = std::move(content);
    return FileState::Read;
}

int CanCreateBeside(const fs::path& target) {
    const std::optional<fs::path> probe = CreateBeside(target);
    if (!probe) return static_cast<int>(GetLastError());
    DeleteFileW(probe->c_str());
    return 0;
}

bool CanWrite(const fs::path& path) {
    const std::optional<fs::path> target = FollowLinks(path);
    // The probe tests only the folder, so a read-only file already at the target has to be ruled
    // out here.
    if (!target || (fs::is_regular_file(*target) && !MayOverwrite(*target))) return false;
    return CanCreateBeside(*target) == 0;
}

bool MayOverwrite(const fs::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    // A file whose attributes cannot be read, a missing one included, passes: only the read-only
    // mark says no.
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::uintmax_t NameCount(const fs::path& file) {
    // Access 0 asks for the file's information alone, and full sharing lets others go on reading,
    // writing or deleting it meanwhile.
    const HANDLE handle =
        CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    return known ? information.nNumberOfLinks : 1;
}

// The move replaces the old file in one step and returns once it is on the disk.
int ReplaceWhole(const fs::path& target, std::string_view text) {
    // The new file is made in the target's folder, so the move stays on one volume. The text is
    // written, flushed and closed before the move, so the target's name never leads to a
    // half-written file.
    const std::optional<fs::path> created = CreateBeside(target);
    if (!created) return static_cast<int>(GetLastError());
    const HANDLE file = CreateFileW(created->c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    bool written = file != INVALID_HANDLE_VALUE && WriteAll(file, text) && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) written = false;
    if (!written || !MoveFileExW(created->c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The error is taken before DeleteFileW can change it. A failure that left no number still
        // returns ERROR_WRITE_FAULT, as 0 would mean done.
        const DWORD error = GetLastError();
        DeleteFileW(created->c_str());
        return error != 0 ? static_cast<int>(error) : ERROR_WRITE_FAULT;
    }
    return 0;
}

// The installers' folders: Program Files, for 64-bit programs and for 32-bit ones.
bool InProgramFolder(const fs::path& folder) {
    // The empty last part adds a closing separator to both paths, so "C:\Program Files Extra" does
    // not match "C:\Program Files\", while the folder itself does.
    const std::wstring inside = (folder / L"").lexically_normal().native();
    for (const KNOWNFOLDERID& known : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86}) {
        PWSTR found = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(known, 0, nullptr, &found))) {
            const std::wstring programs = (fs::path(found) / L"").lexically_normal().native();
            // Compares just the leading part, without regard to case; the length check keeps the
            // comparison inside the shorter text.
            if (inside.size() >= programs.size() &&
                CompareStringOrdinal(inside.c_str(), static_cast<int>(programs.size()),
                                     programs.c_str(), static_cast<int>(programs.size()),
                                     TRUE) == CSTR_EQUAL) {
                CoTaskMemFree(found);
                return true;
            }
        }
        // The buffer is the caller's to free whether or not the call succeeded; a null pointer is
        // allowed.
        CoTaskMemFree(found);
    }
    return false;
}

}  // namespace kabinvox::unit
