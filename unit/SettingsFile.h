#pragma once
// The settings file on the system's file system: what differs from one system to the other
// (SettingsFile_posix.cpp, SettingsFile_win32.cpp), and what does not (SettingsFile.cpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kabinvox::unit {

enum class FileState { Missing, Read, Unreadable };

// The whole file's text. Anything but a regular file is refused without being opened, so that
// a FIFO or a device in the file's place can neither hang the start nor be set off by it.
FileState ReadSettingsText(const std::filesystem::path& path, std::string& text);

// Whether a save to the path can succeed, found by trying in the folder with a file of its own.
bool CanWrite(const std::filesystem::path& path);

// Whether the folder is one of the system's folders for installed programs, or lies in one.
bool InProgramFolder(const std::filesystem::path& folder);

// Whether the file that is there may be written over.
bool MayOverwrite(const std::filesystem::path& file);

// Writes the text to a file beside the target, flushes it to the disk and puts it in the
// target's place: a reader sees the old file or the new one, never a part.
bool ReplaceWhole(const std::filesystem::path& target, std::string_view text);

// The file a path names once its symbolic links are followed; none for a loop of links.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path);

}  // namespace kabinvox::unit
