#pragma once
// The settings file on the system's file system: what differs from one system to the other.

#include <string>

namespace kabinvox::app {

enum class FileState { Missing, Read, Unreadable };

// The whole file's text. Anything but a regular file is refused without being opened in a way
// that can block, so that a FIFO or a device in the file's place cannot hang the start.
FileState ReadSettingsText(const std::string& path, std::string& text);

}  // namespace kabinvox::app
