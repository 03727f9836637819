// What the serial port does on POSIX systems beyond what it promises everywhere
// (ComPortContractTest.cpp): its errors, its hold on the line and the line's settings, against
// pseudo-terminals.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "serial/ComPortUnit.h"
#include "tests/serial/PortIo.h"
#include "tests/support/PtyPair.h"

namespace kabinvox::serial {
namespace {

using testing::PtyPair;
using testing::Write;

// A descriptor of the slave of our own, closed at the end of the scope.
struct SlaveFd {
    explicit SlaveFd(const std::string& path)
        : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~SlaveFd() {
        if (fd >= 0) ::close(fd);
    }
    SlaveFd(const SlaveFd&) = delete;
    SlaveFd& operator=(const SlaveFd&) = delete;
    int fd;
};

// Names a parameterised case after its table entry, in test names and in failure messages.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& entry) const {
        return entry.param.name;
    }
};

// A failed open, then a later open with the same object, of the same port where there is one.
struct OpenFailureCase {
    const char* name;
    std::function<std::string(const PtyPair&)> path;
    int rate;
    int error;
    bool samePortOpensLater;
    bool removeAfter = false;  // the path is a temporary file of the case's own
};
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailure, LeavesNoPortOpenAndALaterOpenWorks) {
    const OpenFailureCase& c = GetParam();
    PtyPair pty;
    const std::string path = c.path(pty);
    ComPort port;
    EXPECT_FALSE(port.OpenPort(path, c.rate));
    EXPECT_EQ(port.LastError(), c.error) << std::strerror(port.LastError());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(Write(port, "rs 0000\r"));

    EXPECT_TRUE(port.OpenPort(c.samePortOpensLater ? path : pty.SlavePath(), kBaudRate))
        << std::strerror(port.LastError());
    EXPECT_TRUE(port.IsOpen());
    if (c.removeAfter) ::unlink(path.c_str());
}

std::string TempFile(const PtyPair&) {
    std::string path = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    path += "/kabinvox-port-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) ::close(fd);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Ports, OpenFailure,
    ::testing::Values(
        OpenFailureCase{"MissingDevice",
                        [](const PtyPair&) { return std::string("/dev/kabinvox-no-such-port"); },
                        kBaudRate, ENOENT, false},
        OpenFailureCase{"RateTheDeviceRefuses", [](const PtyPair& p) { return p.SlavePath(); },
                        12345, EINVAL, true},
        OpenFailureCase{"DevNullIsNoTerminal",
                        [](const PtyPair&) { return std::string("/dev/null"); }, kBaudRate, ENOTTY,
                        false},
        OpenFailureCase{"RegularFileIsNoTerminal", TempFile, kBaudRate, ENOTTY, false, true}),
    CaseName{});

TEST(OpenPort, PortHeldByAnotherComPortOpensOnceTheHolderCloses) {
    PtyPair pty;
    ComPort holder;
    ASSERT_TRUE(holder.OpenPort(pty.SlavePath(), kBaudRate));

    ComPort second;
    EXPECT_FALSE(second.OpenPort(pty.SlavePath(), kBaudRate));
    EXPECT_EQ(second.LastError(), EBUSY) << std::strerror(second.LastError());
    EXPECT_FALSE(second.IsOpen());
    // The failed attempt left the holder's port alone.
    EXPECT_TRUE(Write(holder, "rs 0000\r"));
    EXPECT_EQ(pty.ReadUntilQuiet(), "rs 0000\r");

    holder.Close();
    EXPECT_TRUE(second.OpenPort(pty.SlavePath(), kBaudRate)) << std::strerror(second.LastError());
}

// Whether a process that is not root can open the line now: the errno of its open, 0 when it
// opened. Root is let past a tty's exclusive mark, so root tries as nobody.
int OpenAsUser(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(EPERM);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A panel killed while it held the port (SIGKILL, a crash) left the tty's exclusive mark on a
// line that stays open elsewhere, here the pseudo-terminal's other end: every later open but
// root's got EBUSY until someone cleared it.
TEST(OpenPort, AHolderThatIsKilledLeavesThePortFreeForEveryone) {
    PtyPair pty;
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0666), 0) << std::strerror(errno);
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ComPort port;
        const char opened = port.OpenPort(pty.SlavePath(), kBaudRate) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &opened, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    pollfd told{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&told, 1, 30000), 1) << "the holder did not open the port";
    char opened = 0;
    ASSERT_EQ(::read(ready[0], &opened, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(opened, 'y');
    ComPort second;
    EXPECT_FALSE(second.OpenPort(pty.SlavePath(), kBaudRate)) << "held by the other process";
    EXPECT_EQ(second.LastError(), EBUSY) << std::strerror(second.LastError());

    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(OpenAsUser(pty.SlavePath()), 0) << std::strerror(OpenAsUser(pty.SlavePath()));
    EXPECT_TRUE(second.OpenPort(pty.SlavePath(), kBaudRate)) << std::strerror(second.LastError());
}

TEST(OpenPort, OpeningAnotherPortReleasesTheFirst) {
    PtyPair first;
    PtyPair other;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(first.SlavePath(), kBaudRate));
    ASSERT_TRUE(port.OpenPort(other.SlavePath(), kBaudRate));

    ComPort next;
    EXPECT_TRUE(next.OpenPort(first.SlavePath(), kBaudRate)) << std::strerror(next.LastError());
    EXPECT_TRUE(Write(port, "rs 0000\r"));
    EXPECT_EQ(other.ReadUntilQuiet(), "rs 0000\r");
}

TEST(OpenPort, LineIsRawEightNoneOneWithoutFlowControlAt115200) {
    PtyPair pty;
    SlaveFd slave(pty.SlavePath());
    ASSERT_GE(slave.fd, 0);
    // Start from a cooked line with every setting the port must undo.
    termios cooked{};
    ASSERT_EQ(::tcgetattr(slave.fd, &cooked), 0);
    cooked.c_iflag |= ICRNL | INLCR | IXON | IXOFF | IXANY | ISTRIP | INPCK | BRKINT;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ECHONL | ISIG | IEXTEN;
    cooked.c_cflag =
        (cooked.c_cflag & ~static_cast<tcflag_t>(CSIZE | CLOCAL)) | CS7 | PARENB | CSTOPB | CRTSCTS;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 5;
    ASSERT_EQ(::cfsetispeed(&cooked, B9600), 0);
    ASSERT_EQ(::cfsetospeed(&cooked, B9600), 0);
    ASSERT_EQ(::tcsetattr(slave.fd, TCSANOW, &cooked), 0);

    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate)) << std::strerror(port.LastError());
    termios t{};
    ASSERT_EQ(::tcgetattr(slave.fd, &t), 0);

    EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK |
                           IXON | IXOFF | IXANY),
              0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
}

// A device that was not the unit, such as a terminal that took the port's name, gets its line
// back as it was: echo, lines and the rate.
TEST(OpenPort, CloseGivesTheLineBackAsItWasFound) {
    PtyPair pty;
    SlaveFd slave(pty.SlavePath());
    ASSERT_GE(slave.fd, 0);
    termios cooked{};
    ASSERT_EQ(::tcgetattr(slave.fd, &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    ASSERT_EQ(::cfsetispeed(&cooked, B9600), 0);
    ASSERT_EQ(::cfsetospeed(&cooked, B9600), 0);
    ASSERT_EQ(::tcsetattr(slave.fd, TCSANOW, &cooked), 0);
    ASSERT_EQ(::tcgetattr(slave.fd, &cooked), 0);

    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate)) << std::strerror(port.LastError());
    ASSERT_TRUE(Write(port, "rs 0004\r"));
    port.Close();
    termios t{};
    ASSERT_EQ(::tcgetattr(slave.fd, &t), 0);
    EXPECT_EQ(t.c_iflag, cooked.c_iflag);
    EXPECT_EQ(t.c_oflag, cooked.c_oflag);
    EXPECT_EQ(t.c_lflag, cooked.c_lflag);
    EXPECT_EQ(t.c_cflag, cooked.c_cflag);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    // What was written went out first, in the raw line's bytes.
    EXPECT_EQ(pty.ReadUntilQuiet(), "rs 0004\r");
}

}  // namespace
}  // namespace kabinvox::serial
