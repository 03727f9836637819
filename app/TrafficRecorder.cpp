#include "app/TrafficRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "unit/SettingsFile.h"

namespace kabinvox::app {

namespace {

namespace fs = std::filesystem;

// Room kept below the limit for the line that says the recording stopped.
constexpr std::uintmax_t kLastLineRoom = 128;

bool SamePath(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Asks the file system whether both are one file, so a link to a kept file is caught whatever
    // its name.
    if (fs::equivalent(a, b, error)) return true;
    // One of them is not there yet: the same name once both are made absolute.
    const fs::path left = fs::weakly_canonical(fs::absolute(a, error), error);
    if (error) return false;
    const fs::path right = fs::weakly_canonical(fs::absolute(b, error), error);
    return !error && left == right;
}

// Whether two paths name the same file, or the same device through two nodes.
bool SameFile(const fs::path& a, const fs::path& b) {
#ifndef _WIN32
    struct stat left {};
    struct stat right {};
    if (::stat(a.c_str(), &left) == 0 && ::stat(b.c_str(), &right) == 0 && S_ISCHR(left.st_mode) &&
        S_ISCHR(right.st_mode))
        return left.st_rdev == right.st_rdev;
#endif
    return SamePath(a, b);
}

#ifdef _WIN32
// A file that is there holds a recording, or nothing yet.
bool HoldsARecordingOrNothing(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string start(protocol::kRecordingHeader.size(), '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    const auto count = static_cast<std::size_t>(in.gcount());
    return count == 0 || std::string_view(start).substr(0, count) == protocol::kRecordingHeader;
}

// Opens the file to record into, looked at first: only a regular file, created or emptied;
// the open descriptor, or why not.
std::variant<int, RecordingEnd> OpenForRecording(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) return RecordingEnd{RecordingProblem::NotAFile};
        if (!HoldsARecordingOrNothing(path)) return RecordingEnd{RecordingProblem::NotARecording};
    }
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return RecordingEnd{RecordingProblem::SystemError, errno};
    struct _stat64 info {};
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return RecordingEnd{RecordingProblem::NotAFile};
    }
    return fd;
}
#else
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A terminal that is no serial line: a pseudo-terminal's slave, whose open sets nothing off.
bool IsPseudoTerminal(const struct stat& status) {
    constexpr unsigned kFirstSlaveMajor = 136;  // UNIX98_PTY_SLAVE_MAJOR, eight majors
    return S_ISCHR(status.st_mode) && major(status.st_rdev) >= kFirstSlaveMajor &&
           major(status.st_rdev) < kFirstSlaveMajor + 8;
}

// The regular file holds a recording, or nothing yet; read without waiting, no link taken.
bool HoldsARecordingOrNothing(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0) return false;
    std::string start(protocol::kRecordingHeader.size(), '\0');
    std::size_t count = 0;
    ssize_t got = 0;
    while (count < start.size() &&
           ((got = ::read(fd, start.data() + count, start.size() - count)) > 0 ||
            (got < 0 && errno == EINTR)))
        if (got > 0) count += static_cast<std::size_t>(got);
    ::close(fd);
    return got >= 0 &&
           (count == 0 || std::string_view(start).substr(0, count) == protocol::kRecordingHeader);
}

// Opens the file to record into: what its links lead to is looked at before any open for
// writing, so that no device is opened but a pseudo-terminal; the open takes no link, so that
// a link swapped in meanwhile is refused, and must find what was looked at. A regular file is
// emptied only once it is open. The open descriptor, or why not.
std::variant<int, RecordingEnd> OpenForRecording(const fs::path& path) {
    const std::optional<fs::path> target = unit::FollowLinks(path);
    if (!target) return RecordingEnd{RecordingProblem::NotAFile};
    struct stat found {};
    if (::lstat(target->c_str(), &found) != 0) {
        if (errno != ENOENT) return RecordingEnd{RecordingProblem::SystemError, errno};
        if (*target != path) return RecordingEnd{RecordingProblem::DanglingLink};
        const int fd = ::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
        if (fd < 0) return RecordingEnd{RecordingProblem::SystemError, errno};
        return fd;
    }
    const bool regular = S_ISREG(found.st_mode);
    if (!regular && !IsPseudoTerminal(found)) return RecordingEnd{RecordingProblem::NotAFile};
    if (regular && !HoldsARecordingOrNothing(*target))
        return RecordingEnd{RecordingProblem::NotARecording};
    const int fd = ::open(target->c_str(), O_WRONLY | kOpenFlags);
    if (fd < 0) return RecordingEnd{RecordingProblem::SystemError, errno};
    struct stat opened {};
    std::optional<RecordingEnd> refused;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != found.st_dev || opened.st_ino != found.st_ino)
        refused = RecordingEnd{RecordingProblem::NotAFile};
    else if (regular && ::ftruncate(fd, 0) != 0)
        refused = RecordingEnd{RecordingProblem::SystemError, errno};
    if (!refused) return fd;
    ::close(fd);
    return *refused;
}
#endif

// What the file took of the bytes, or -1 with errno.
long WriteSome(int fd, std::string_view bytes) {
#ifdef _WIN32
    return _write(fd, bytes.data(),
                  static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1U << 20)));
#else
    return static_cast<long>(::write(fd, bytes.data(), bytes.size()));
#endif
}

void CloseFile(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

}  // namespace

std::variant<std::unique_ptr<TrafficRecorder>, RecordingEnd> TrafficRecorder::Start(
    const fs::path& path, const KeptOff& keptOff, EndHandler onEnd, std::uintmax_t limit) {
    if (std::ranges::any_of(keptOff.settings,
                            [&](const fs::path& kept) { return SamePath(path, kept); }))
        return RecordingEnd{RecordingProblem::SettingsFile};
    if (!keptOff.port.empty() && SameFile(path, keptOff.port))
        return RecordingEnd{RecordingProblem::PanelPort};
    const std::variant<int, RecordingEnd> opened = OpenForRecording(path);
    if (const auto* refused = std::get_if<RecordingEnd>(&opened)) return *refused;
    std::unique_ptr<TrafficRecorder> recorder(new TrafficRecorder(std::get<int>(opened), limit));
    recorder->Write(protocol::kRecordingHeader);
    if (recorder->ended_) return recorder->end_;
    recorder->onEnd_ = std::move(onEnd);
    return recorder;
}

TrafficRecorder::TrafficRecorder(int fd, std::uintmax_t limit)
    : fd_(fd), limit_(limit), origin_(Clock::now()) {}

TrafficRecorder::~TrafficRecorder() {
    // What a stalled reader has not taken yet is given one more chance, without waiting.
    if (!ended_) Flush();
    CloseFile(fd_);
}

bool TrafficRecorder::WritesOnto([[maybe_unused]] const std::string& port) const {
#ifdef _WIN32
    return false;  // a recording on Windows is a regular file, and a port never is
#else
    struct stat written {};
    struct stat named {};
    if (::fstat(fd_, &written) != 0 || ::stat(port.c_str(), &named) != 0) return false;
    if (S_ISCHR(written.st_mode) && S_ISCHR(named.st_mode)) return written.st_rdev == named.st_rdev;
    return written.st_dev == named.st_dev && written.st_ino == named.st_ino;
#endif
}

void TrafficRecorder::Opened(const std::string& port, Clock::time_point openedAt,
                             Clock::time_point now) {
    if (!ended_ && WritesOnto(port)) {
        buffer_.clear();
        End({RecordingProblem::PanelPort});
        return;
    }
    origin_ = openedAt;
    Record(protocol::Traffic::Opened, port, now);
}

void TrafficRecorder::Record(protocol::Traffic direction, std::string_view text,
                             Clock::time_point now) {
    if (ended_) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - origin_);
    if (direction == protocol::Traffic::Received) {
        // The times are the caller's clock's, which need not be this process's steady clock (a
        // test's fake one): the allowance counts from the first received text, never backwards.
        if (!allowanceAt_) allowanceAt_ = now;
        const std::chrono::duration<double> since =
            std::max(now - *allowanceAt_, Clock::duration{});
        allowanceAt_ = std::max(*allowanceAt_, now);
        allowance_ = std::min<double>(kRecordedBytesPerSecond,
                                      allowance_ + since.count() * kRecordedBytesPerSecond);
        if (static_cast<double>(text.size()) > allowance_) {
            skippedBytes_ += text.size();
            return;
        }
        allowance_ -= static_cast<double>(text.size());
        if (droppedReads_ != 0) {
            Write("# " + std::to_string(droppedReads_) +
                  " reads not recorded: the panel was too busy to take them\n");
            droppedReads_ = 0;
        }
        if (skippedBytes_ != 0) {
            Write("# " + std::to_string(skippedBytes_) +
                  " bytes received and not recorded: faster than the line carries\n");
            skippedBytes_ = 0;
        }
    }
    text = text.substr(0, protocol::kMostTrafficBytes);
    Write(protocol::TrafficLine({ms.count(), direction, std::string(text)}));
}

void TrafficRecorder::Write(std::string_view line) {
    if (ended_) return;
    // With a limit of 1000 and 850 bytes so far, a line of 30 stops the recording, as 850 + 30 +
    // 128 is 1008. The closing line itself takes 77 bytes at most for a 64-bit limit, so it fits
    // the room.
    if (size_ + line.size() + kLastLineRoom > limit_) {
        const std::string last = "# recording stopped: it reached its size limit of " +
                                 std::to_string(limit_) + " bytes\n";
        buffer_ += last;
        size_ += last.size();
        Flush();
        // Does nothing when the flush above has already ended the recording with a system error.
        End({RecordingProblem::SizeLimit});
        return;
    }
    // A line goes in whole or not at all, so that the recording holds no half lines; a dropped one
    // does not count towards the size.
    if (buffer_.size() + line.size() > kRecordingBuffer) {
        ++droppedLines_;
        Flush();
        return;
    }
    if (droppedLines_ != 0) {
        const std::string note = "# " + std::to_string(droppedLines_) +
                                 " lines dropped: the reader of the recording did not keep up\n";
        // Cleared before the nested call, which would otherwise find the count still set and call
        // itself without end.
        droppedLines_ = 0;
        Write(note);
    }
    buffer_ += line;
    size_ += line.size();
    Flush();
}

void TrafficRecorder::Flush() {
    std::size_t taken = 0;
    while (taken < buffer_.size()) {
        // A write that takes nothing need not set errno; cleared here, it is then reported as EIO
        // and not as some older error.
        errno = 0;
        const long count = WriteSome(fd_, std::string_view(buffer_).substr(taken));
        if (count > 0) {
            taken += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // A terminal on hold: the rest waits for the next line.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        buffer_.erase(0, taken);
        End({RecordingProblem::SystemError, errno != 0 ? errno : EIO});
        return;
    }
    buffer_.erase(0, taken);
}

void TrafficRecorder::End(const RecordingEnd& end) {
    if (ended_) return;
    // Set before the handler runs, so that the handler finds Ended() true and a second end is
    // ignored.
    ended_ = true;
    end_ = end;
    buffer_.clear();
    if (onEnd_) onEnd_(end);
}

}  // namespace kabinvox::app
