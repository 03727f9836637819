#pragma once
// The settings file on the system's file system: what differs from one system to the other
// (SettingsFile_posix.cpp, SettingsFile_win32.cpp), and what does not (SettingsFile.cpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kabinvox::unit {

// The most a settings file or a profile holds: a few hundred bytes are usual, so anything past
// this is no such file. Its parse costs some hundred bytes a line, so the limit bounds the
// time and memory a read takes, on the UI thread too.
inline constexpr std::uintmax_t kMostFileBytes = 64 * 1024;

enum class FileState {
    Missing,
    Read,
    Unreadable,
    NotAFile,  // a folder, a FIFO, a device: anything but a regular file
    TooLarge,
};

// The whole file's text. Anything but a regular file is refused without being opened, so that
// a FIFO or a device in the file's place can neither hang the start nor be set off by it; a
// file larger than kMostFileBytes is refused from its size, unread. Where the system gave a
// reason for an unreadable one (a name too long, no permission), its error number is kept in
// `systemError`; else that is 0.
FileState ReadSettingsText(const std::filesystem::path& path, std::string& text,
                           int* systemError = nullptr);

// Whether a save to the path can succeed, found by trying in the folder with a file of its own.
bool CanWrite(const std::filesystem::path& path);

// Whether the folder is one of the system's folders for installed programs, or lies in one.
bool InProgramFolder(const std::filesystem::path& folder);

// Whether the file that is there may be written over: one marked read-only may not, even
// where the system would let this process write it (root, an administrator).
bool MayOverwrite(const std::filesystem::path& file);

// How many names the file has (hard links); a replace whole would part them. 1 for a file
// that cannot be looked at.
std::uintmax_t NameCount(const std::filesystem::path& file);

// Writes the text to a file beside the target, flushes it to the disk and puts it in the
// target's place: a reader sees the old file or the new one, never a part. 0 when done, else
// the system's error number (errno; GetLastError() on Windows).
int ReplaceWhole(const std::filesystem::path& target, std::string_view text);

// Whether a new file can be made beside the target: 0 when it can, else the system's error
// number, found by making one of its own there and removing it.
int CanCreateBeside(const std::filesystem::path& target);

// The file a path names once its symbolic links are followed; none for a loop of links.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path);

}  // namespace kabinvox::unit
