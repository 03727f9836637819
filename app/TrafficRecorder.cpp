/*
 * Appends traffic lines to a file through one descriptor and stops for good at the first failure
 * or at the size limit. Start vets the path, opens it, checks what was opened and writes the
 * header before it hands a recorder out. From then on Opened and Record shape the lines, Write
 * holds them to the size limit and the buffer's bound, and Flush gives the file what it takes now.
 * End marks the recording as over and tells the handler, after which Record and Write return at
 * once.
 */
#include "app/TrafficRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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

// A file that is there holds a recording, or nothing yet.
bool HoldsARecordingOrNothing(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string start(protocol::kRecordingHeader.size(), '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    const auto count = static_cast<std::size_t>(in.gcount());
    // A file shorter than the header is refused unless it is empty: its few bytes cannot equal the
    // whole header.
    return count == 0 || std::string_view(start).substr(0, count) == protocol::kRecordingHeader;
}

// Opens for writing without waiting; -1 with errno when it cannot.
int OpenFile(const fs::path& path) {
#ifdef _WIN32
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
#else
    // Without O_NONBLOCK a FIFO with no reader would hang the open, and a terminal on hold would
    // hang each write; Flush counts on getting EAGAIN instead. O_NOCTTY keeps a terminal from
    // becoming the process's controlling one.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
#endif
}

// Whether the open file is one a recording may go to.
bool IsRecordable(int fd) {
#ifdef _WIN32
    struct _stat64 info {};
    return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info {};
    // Asked of the descriptor, as the path may name something else since Start looked at it. A
    // character device that is no terminal, such as /dev/null, is turned away here.
    return ::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || ::isatty(fd) == 1);
#endif
}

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
    const fs::path& path, const std::vector<fs::path>& keepOff, EndHandler onEnd,
    std::uintmax_t limit) {
    if (std::ranges::any_of(keepOff, [&](const fs::path& kept) { return SamePath(path, kept); }))
        return RecordingEnd{RecordingProblem::SettingsFile};
    std::error_code error;
    // When the status cannot be had, exists() says no and the open below reports the reason in
    // errno.
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status)) {
        // Looked at before the open, which would empty it, or wait on a FIFO for a reader.
        const bool terminalLike = fs::is_character_file(status);
#ifdef _WIN32
        if (!fs::is_regular_file(status)) return RecordingEnd{RecordingProblem::NotAFile};
#else
        if (!fs::is_regular_file(status) && !terminalLike)
            return RecordingEnd{RecordingProblem::NotAFile};
#endif
        if (!terminalLike && !HoldsARecordingOrNothing(path))
            return RecordingEnd{RecordingProblem::NotARecording};
    }
    const int fd = OpenFile(path);
    if (fd < 0) return RecordingEnd{RecordingProblem::SystemError, errno};
    if (!IsRecordable(fd)) {
        CloseFile(fd);
        return RecordingEnd{RecordingProblem::NotAFile};
    }
    // From here the recorder owns the descriptor, and its destructor closes it on the early return
    // below.
    std::unique_ptr<TrafficRecorder> recorder(new TrafficRecorder(fd, limit));
    recorder->Write(protocol::kRecordingHeader);
    if (recorder->ended_) return recorder->end_;
    // Set only after the header is written: a recording that fails at the start is told by the
    // return value and not through the handler as well.
    recorder->onEnd_ = std::move(onEnd);
    return recorder;
}

// origin_ copies allowanceAt_, which works because the class declares allowanceAt_ first and
// members are initialised in that order.
TrafficRecorder::TrafficRecorder(int fd, std::uintmax_t limit)
    : fd_(fd), limit_(limit), allowanceAt_(Clock::now()), origin_(allowanceAt_) {}

TrafficRecorder::~TrafficRecorder() {
    // What a stalled reader has not taken yet is given one more chance, without waiting.
    if (!ended_) Flush();
    CloseFile(fd_);
}

void TrafficRecorder::Opened(const std::string& port, Clock::time_point openedAt,
                             Clock::time_point now) {
    // Set before the line is recorded, so that its own time counts from the opening too: 40 when
    // `now` is 40 ms after it.
    origin_ = openedAt;
    Record(protocol::Traffic::Opened, port, now);
}

void TrafficRecorder::Record(protocol::Traffic direction, std::string_view text,
                             Clock::time_point now) {
    if (ended_) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - origin_);
    if (direction == protocol::Traffic::Received) {
        const std::chrono::duration<double> since = now - allowanceAt_;
        allowanceAt_ = now;
        // The allowance refills with time up to one second's worth. From 11520 a read of 4096
        // bytes leaves 7424; half a second later 5760 more would make 13184, which is cut to
        // 11520.
        allowance_ = std::min<double>(kRecordedBytesPerSecond,
                                      allowance_ + since.count() * kRecordedBytesPerSecond);
        // A text over the allowance is skipped whole and costs nothing. The notes below go out
        // ahead of the next text recorded, so they stand where the gap was.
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
