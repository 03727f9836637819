#include "tools/sim/SerialLine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "serial/RawTerminal.h"

namespace kabinvox::sim {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void SetRaw(int fd, const std::string& what) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) Fail(what);
    serial::MakeRaw(t);
    if (tcsetattr(fd, TCSANOW, &t) != 0) Fail(what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) Fail("cannot open a pseudo-terminal");
    // Set separately because posix_openpt is only specified to take O_RDWR and O_NOCTTY.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    const char* name = nullptr;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || (name = ptsname(master_)) == nullptr) {
        // close may change errno, which Fail reads.
        const int error = errno;
        close(master_);
        errno = error;
        Fail("cannot unlock the pseudo-terminal");
    }
    // Copied at once, as ptsname returns a static buffer that a later call may overwrite.
    slavePath_ = name;
    slaveKeeper_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    try {
        if (slaveKeeper_ < 0) Fail("cannot open " + slavePath_);
        SetRaw(slaveKeeper_, "cannot make " + slavePath_ + " raw");
    } catch (...) {
        if (slaveKeeper_ >= 0) close(slaveKeeper_);
        close(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    close(slaveKeeper_);
    CloseMaster();
}

// Resetting to -1 lets the destructor call this again after an early close without closing a
// descriptor number since reused.
void PseudoTerminal::CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

SerialPort::SerialPort(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) Fail("cannot open " + path);
    try {
        // A lock, as the panel takes its port, and not the tty's exclusive mark: the kernel drops
        // the lock with the process, killed or not, where the mark stays on a line that another
        // program still has open and keeps every later open but root's out.
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) errno = EBUSY;
            Fail("cannot take " + path + " for exclusive use");
        }
        termios t{};
        if (tcgetattr(fd_, &t) != 0) Fail(path + " is no serial port");
        serial::MakeRaw(t);
        if (cfsetispeed(&t, B115200) != 0 || cfsetospeed(&t, B115200) != 0 ||
            tcsetattr(fd_, TCSANOW, &t) != 0)
            Fail("cannot set " + path + " to 115200 baud raw");
    } catch (...) {
        close(fd_);
        throw;
    }
}

SerialPort::~SerialPort() { close(fd_); }

}  // namespace kabinvox::sim
