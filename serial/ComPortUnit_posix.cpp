#include "serial/ComPortUnit.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include "serial/FdWait.h"
#include "serial/RawTerminal.h"

namespace kabinvox::serial {

namespace {

using namespace std::chrono_literals;

constexpr auto kWritePerByte = 10ms;
constexpr auto kWriteConstant = 10ms;

// The termios constant of a bit rate; nothing for a rate the platform has no constant for.
std::optional<speed_t> SpeedConstant(int rate) {
    struct Entry {
        int rate;
        speed_t speed;
    };
    static constexpr Entry kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B921600
        {921600, B921600},
#endif
    };
    for (const Entry& entry : kSpeeds) {
        if (entry.rate == rate) return entry.speed;
    }
    return std::nullopt;
}

// Whether the tty has hung up, without waiting.
bool HungUpNow(int fd) {
    pollfd line{fd, POLLIN, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Waits for input at the port, or for the wake-up unless it is -1, until the deadline or
// without one.
InputState WaitForInput(int port, int wake, std::optional<Clock::time_point> deadline) {
    pollfd fds[] = {{port, POLLIN, 0}, {wake, POLLIN, 0}};  // poll skips a negative fd
    const int ready = PollUntil(fds, 2, deadline);
    if (ready < 0) return InputState::HungUp;
    // Before the input, so that a line that never falls quiet cannot hold up a stop.
    if (fds[1].revents != 0) return InputState::Woken;
    if (ready == 0) return InputState::Quiet;
    const short events = fds[0].revents;
    const bool trouble = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((events & POLLIN) == 0) return trouble ? InputState::HungUp : InputState::Quiet;
    if (!trouble) return InputState::Readable;
    // A hung-up tty polls as readable too, but has nothing to read (FIONREAD fails); bytes
    // still queued from a far end that has closed are worth reading first.
    int queued = 0;
    if (::ioctl(port, FIONREAD, &queued) == 0 && queued > 0) return InputState::Readable;
    return InputState::HungUp;
}

}  // namespace

WakeUp::WakeUp() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (handle_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeUp::~WakeUp() { ::close(handle_); }

void WakeUp::Signal() {
    const std::uint64_t one = 1;
    while (::write(handle_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeUp::Wait() const {
    pollfd wake{handle_, POLLIN, 0};
    while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
}

bool WakeUp::WaitFor(std::chrono::milliseconds timeout) const {
    pollfd wake{handle_, POLLIN, 0};
    return PollUntil(&wake, 1, Clock::now() + timeout) > 0;
}

ComPort::~ComPort() { Close(); }

bool ComPort::OpenPort(const std::string& name, int rate) {
    Close();
    const std::optional<speed_t> speed = SpeedConstant(rate);
    if (!speed) {
        lastError_ = EINVAL;
        return false;
    }

    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    const auto fail = [&](int error) {
        ::close(fd);  // also drops the flock
        lastError_ = error;
        return false;
    };

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail(ENOTTY);  // not a terminal
    const termios found = tio;
    // Nothing is changed before the lock is ours: a failed open must leave another holder's
    // port as it was. A lock and not the tty's exclusive mark: the kernel drops the lock with
    // the process that held it, killed or not, whereas the mark stays on the line while anyone
    // else has it open (a pseudo-terminal's other end), and keeps every later open but root's
    // out.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);

    MakeRaw(tio);
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0) return fail(errno);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail(errno);
    // tcsetattr succeeds when any part of the change took: read back what the driver kept.
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0) return fail(errno);
    if (::cfgetispeed(&applied) != *speed || ::cfgetospeed(&applied) != *speed ||
        (applied.c_cflag & (CSIZE | PARENB | CSTOPB)) != CS8)
        return fail(EINVAL);

    // After the rate is set: a driver raises DTR and RTS when the rate leaves B0.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return fail(errno);
    // Input only: on a pseudo-terminal an output flush drops what the last connection wrote
    // and the far end has not read yet.
    if (::tcflush(fd, TCIFLUSH) != 0) return fail(errno);

    fd_ = fd;
    found_ = found;
    lastError_ = 0;
    return true;
}

bool ComPort::WritePort(const std::uint8_t* data, std::size_t count) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    const auto deadline = Clock::now() +
                          kWritePerByte * static_cast<std::chrono::milliseconds::rep>(count) +
                          kWriteConstant;
    lastError_ = WriteUntil(fd_, data, count, deadline, ::write);
    return lastError_ == 0;
}

InputState ComPort::WaitInput(std::chrono::milliseconds timeout) const {
    if (fd_ < 0) return InputState::HungUp;
    return WaitForInput(fd_, -1, Clock::now() + timeout);
}

InputState ComPort::WaitInput(const WakeUp& wake,
                              std::optional<std::chrono::milliseconds> timeout) const {
    if (fd_ < 0) return InputState::HungUp;
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = Clock::now() + *timeout;
    return WaitForInput(fd_, wake.Handle(), deadline);
}

long ComPort::ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const {
    if (fd_ < 0) return -1;
    if (capacity == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, capacity);
        if (got > 0) return static_cast<long>(got);
        // With VMIN and VTIME at 0 an empty tty reads 0 as well as a hung-up one: only a
        // hang-up is end of file.
        if (got == 0) return HungUpNow(fd_) ? -1 : 0;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

void ComPort::Close() {
    if (fd_ < 0) return;
    // A line that has gone away refuses; nothing is left to give back then.
    ::tcsetattr(fd_, TCSADRAIN, &found_);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace kabinvox::serial
