// The serial port against pseudo-terminals: the test plays the unit at the master end.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "serial/ComPortUnit.h"
#include "tests/support/PtyPair.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::PtyPair;

bool Write(ComPort& port, std::string_view text) {
    return port.WritePort(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Everything the port reads within the timeout, until `count` bytes or a hang-up.
std::string ReadFromPort(const ComPort& port, std::size_t count,
                         std::chrono::milliseconds timeout = 5s) {
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (text.size() < count && Clock::now() < deadline) {
        if (port.WaitInput(100ms) != InputState::Readable) continue;
        std::uint8_t buffer[256];
        const long got = port.ReadAvailable(buffer, sizeof buffer);
        if (got < 0) break;
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    return text;
}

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

struct WireCase {
    const char* name;
    std::string command;
    std::string bytes;
};
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class BytesOnTheWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(BytesOnTheWire, CommandAndCarriageReturnReachTheFarEndUnchanged) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate)) << std::strerror(port.LastError());
    const std::string line = GetParam().command + '\r';
    EXPECT_TRUE(Write(port, line));
    EXPECT_EQ(pty.ReadUntilQuiet(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BytesOnTheWire,
    ::testing::Values(WireCase{"PollQueryIsEightBytes", "rs 0000",
                               "\x72\x73\x20\x30\x30\x30\x30\x0D"},
                      WireCase{"TwelveCharacterCommandIsThirteenBytes", "ws 0005 0001",
                               "\x77\x73\x20\x30\x30\x30\x35\x20\x30\x30\x30\x31\x0D"}),
    CaseName{});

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

// The tty's exclusive mark, read through a descriptor opened before the port took the line.
bool ExclusiveMark(const SlaveFd& slave) {
    int exclusive = 0;
    EXPECT_EQ(::ioctl(slave.fd, TIOCGEXCL, &exclusive), 0) << std::strerror(errno);
    return exclusive != 0;
}

TEST(OpenPort, PortHeldByAnotherComPortOpensOnceTheHolderCloses) {
    PtyPair pty;
    SlaveFd observer(pty.SlavePath());
    ASSERT_GE(observer.fd, 0);
    ComPort holder;
    ASSERT_TRUE(holder.OpenPort(pty.SlavePath(), kBaudRate));
    EXPECT_TRUE(ExclusiveMark(observer));

    ComPort second;
    EXPECT_FALSE(second.OpenPort(pty.SlavePath(), kBaudRate));
    EXPECT_EQ(second.LastError(), EBUSY) << std::strerror(second.LastError());
    EXPECT_FALSE(second.IsOpen());
    // The failed attempt left the holder's port alone.
    EXPECT_TRUE(Write(holder, "rs 0000\r"));
    EXPECT_EQ(pty.ReadUntilQuiet(), "rs 0000\r");

    holder.Close();
    // Left set, the mark would keep everyone but root out while the line stays open elsewhere.
    EXPECT_FALSE(ExclusiveMark(observer));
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

TEST(OpenPort, ReopenDoesNotDropWhatTheLastConnectionWroteForTheFarEnd) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    ASSERT_TRUE(Write(port, "ws 0005 0001\r"));
    port.Close();
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    ASSERT_TRUE(Write(port, "rs 0004\r"));
    EXPECT_EQ(pty.ReadUntilQuiet(), "ws 0005 0001\rrs 0004\r");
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

TEST(WritePort, FailsWhenNoPortIsOpen) {
    PtyPair pty;
    ComPort port;
    EXPECT_FALSE(Write(port, "rs 0000\r"));
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    port.Close();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(Write(port, "rs 0000\r"));
    EXPECT_EQ(port.LastError(), EBADF);
}

TEST(WritePort, FailsWhenTheFarEndIsGone) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    pty.CloseMaster();
    EXPECT_FALSE(Write(port, "rs 0000\r"));
    EXPECT_NE(port.LastError(), 0);
}

TEST(WritePort, GivesUpWhenTheFarEndStopsReading) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    // The master never reads: lines go out until the pseudo-terminal's queues are full and a
    // write runs into its deadline.
    constexpr std::string_view kLine = "rs 0000\r";
    constexpr int kFarMoreThanTheQueuesHold = 100000;
    int sent = 0;
    while (sent < kFarMoreThanTheQueuesHold && Write(port, kLine)) ++sent;
    EXPECT_LT(sent, kFarMoreThanTheQueuesHold);
    EXPECT_EQ(port.LastError(), ETIMEDOUT) << std::strerror(port.LastError());
    // Every line reported as sent went out whole; the failed one at most in part.
    const std::size_t whole = kLine.size() * static_cast<std::size_t>(sent);
    const std::size_t arrived = pty.ReadBytes(whole).size() + pty.ReadUntilQuiet().size();
    EXPECT_GE(arrived, whole);
    EXPECT_LT(arrived, whole + kLine.size());
}

TEST(Reads, ResponseArrivesUnchanged) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    const std::string response = "rs> 000E: 0011\r";
    pty.Write(response);
    EXPECT_EQ(port.WaitInput(5s), InputState::Readable);
    EXPECT_EQ(ReadFromPort(port, response.size()), response);
}

TEST(Reads, InputQueuedBeforeTheOpenIsDropped) {
    PtyPair pty;
    pty.Write("rs> 0000: 0001\r");
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    EXPECT_EQ(port.WaitInput(50ms), InputState::Quiet);
}

// The receive thread's wait: no time limit, ended by input or by the wake-up, which once
// signalled ends every wait at once, input or not.
TEST(Reads, WaitWithoutATimeLimitEndsAtInputOrAtTheWakeUp) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    WakeUp wake;
    std::thread unit([&pty] {
        std::this_thread::sleep_for(50ms);
        pty.Write("rs> 0000: 0001\r");
    });
    EXPECT_EQ(port.WaitInput(wake), InputState::Readable);
    unit.join();
    EXPECT_EQ(ReadFromPort(port, 15), "rs> 0000: 0001\r");

    std::thread stopper([&wake] {
        std::this_thread::sleep_for(50ms);
        wake.Signal();
    });
    EXPECT_EQ(port.WaitInput(wake), InputState::Woken);
    stopper.join();
    pty.Write("rs> 0000: 0002\r");
    ASSERT_EQ(port.WaitInput(5s), InputState::Readable);
    EXPECT_EQ(port.WaitInput(wake), InputState::Woken);
}

// The same wait with a time limit: quiet at the limit, and ended by the wake-up long before it.
TEST(Reads, WaitOnTheWakeUpWithATimeLimitEndsAtTheLimitOrAtTheWakeUp) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    WakeUp wake;
    EXPECT_EQ(port.WaitInput(wake, 50ms), InputState::Quiet);
    std::thread stopper([&wake] {
        std::this_thread::sleep_for(50ms);
        wake.Signal();
    });
    const auto start = Clock::now();
    EXPECT_EQ(port.WaitInput(wake, 60s), InputState::Woken);
    EXPECT_LT(Clock::now() - start, 30s);
    stopper.join();
}

TEST(Reads, QuietWhenNothingComes) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    EXPECT_EQ(port.WaitInput(50ms), InputState::Quiet);
    std::uint8_t buffer[16];
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), 0);
}

TEST(Reads, HangUpOfTheFarEndEndsReading) {
    PtyPair pty;
    ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), kBaudRate));
    pty.CloseMaster();
    EXPECT_EQ(port.WaitInput(5s), InputState::HungUp);
    std::uint8_t buffer[16];
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), -1);
}

TEST(Reads, NoPortOpenCountsAsHungUp) {
    const ComPort port;
    EXPECT_EQ(port.WaitInput(10ms), InputState::HungUp);
    const WakeUp wake;
    EXPECT_EQ(port.WaitInput(wake), InputState::HungUp);
    std::uint8_t buffer[16];
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), -1);
}

}  // namespace
}  // namespace kabinvox::serial
