// The settings file on a POSIX system: read without blocking, replaced whole.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "unit/SettingsFile.h"

namespace kabinvox::unit {

namespace {

namespace fs = std::filesystem;

// A new file of its own beside the target, opened for writing; -1 when none can be made.
int CreateBeside(const fs::path& target, std::string& created) {
    static std::atomic<unsigned> serial{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = (folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) +
                             "." + std::to_string(serial++) + ".tmp"))
                      .string();
        const int fd =
            ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

// Writes the text to a file beside the target, flushes it to the disk and renames it over the
// target: a reader sees the old file or the new one, never a part.
int ReplaceWhole(const std::filesystem::path& target, std::string_view text) {
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    std::string created;
    const int fd = CreateBeside(target, created);
    if (fd < 0) return errno;
    // The new file keeps the old one's permissions and, where the system allows, its owner.
    if (exists) {
        ::fchmod(fd, old.st_mode & 07777);
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    }
    errno = 0;
    int error = WriteAll(fd, text) && ::fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(created.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(created.c_str());
        return error;
    }
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

int CanCreateBeside(const fs::path& target) {
    std::string probe;
    const int fd = CreateBeside(target, probe);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

// Whether a save to the path can succeed, found by trying in the folder with a file of its
// own: permission bits say nothing to root, and a read-only or virtual file system refuses
// what they allow. A file in the way that is no regular file is left to the save to refuse.
bool CanWrite(const fs::path& path) {
    const std::optional<fs::path> target = FollowLinks(path);
    if (!target) return false;
    struct stat status {};
    if (::stat(target->c_str(), &status) == 0 && S_ISREG(status.st_mode) && !MayOverwrite(*target))
        return false;
    return CanCreateBeside(*target) == 0;
}

// Anything but a regular file is refused before it is opened, as opening a device can act
// (a serial line's modem lines, a tape's rewind, a watchdog's start); opened without blocking,
// so that a FIFO swapped in after the look cannot hang the start either. The size is taken
// from the open file, and the read stops past the limit, so that a file that grows meanwhile
// is not read whole either.
FileState ReadSettingsText(const fs::path& path, std::string& text, int* systemError) {
    int unused = 0;
    int& error = systemError != nullptr ? *systemError : unused;
    error = 0;
    const auto failed = [&] {
        error = errno;
        return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    };
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0) return failed();
    if (!S_ISREG(found.st_mode)) return FileState::NotAFile;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failed();
    struct stat status {};
    FileState state = FileState::Unreadable;
    if (::fstat(fd, &status) != 0) {
        state = FileState::Unreadable;
    } else if (!S_ISREG(status.st_mode)) {
        state = FileState::NotAFile;
    } else if (static_cast<std::uintmax_t>(status.st_size) > kMostFileBytes) {
        state = FileState::TooLarge;
    } else {
        std::string content;
        char buffer[4096];
        ssize_t got = 0;
        while (content.size() <= kMostFileBytes) {
            got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = errno;
            if (got <= 0) break;
            content.append(buffer, static_cast<std::size_t>(got));
        }
        if (content.size() > kMostFileBytes) {
            state = FileState::TooLarge;
        } else if (got == 0) {
            text = std::move(content);
            state = FileState::Read;
        }
    }
    ::close(fd);
    return state;
}

bool MayOverwrite(const fs::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && (status.st_mode & 0222) != 0 &&
           ::access(file.c_str(), W_OK) == 0;
}

std::uintmax_t NameCount(const fs::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_nlink : 1;
}

// The folders of the system's and the packages' programs: /bin, /sbin and all of /usr.
bool InProgramFolder(const fs::path& folder) {
    const std::string text = (folder / "").lexically_normal().native();
    return text == "/bin/" || text == "/sbin/" || text.starts_with("/usr/");
}

}  // namespace kabinvox::unit
