/*
 * Tests the two ways the simulator gets a line: a PseudoTerminal, which it creates, and a
 * SerialPort, which it opens. Bytes are sent from one end and read at the other with a time limit,
 * so a lost byte fails the test instead of hanging it. The port tests also read the terminal
 * settings and the exclusive mark back from the system.
 */
#include "tools/sim/SerialLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "protocol/Protocol.h"
#include "tests/sim/PanelEnd.h"
#include "tests/support/PtyPair.h"

namespace kabinvox::sim {
namespace {

using namespace std::chrono_literals;

// The command ends in a bare carriage return and the answer in CR LF, the very bytes a terminal
// with default settings would translate or wait for.
const std::string kCommand =
    protocol::ReadCommand(protocol::Unit::System, protocol::sysreg::kMode) + '\r';
const std::string kAnswer =
    std::string(protocol::PrefixText(protocol::ResponsePrefix::Rs)) + " 1234: 5678\r\n";

TEST(PseudoTerminal, PassesBytesUnchangedBothWaysEvenToAPanelThatSetsNothing) {
    PseudoTerminal pty;
    test::PanelEnd panel(pty.SlavePath());

    test::WriteAll(panel.Fd(), kCommand);
    EXPECT_EQ(test::ReadBytes(pty.MasterFd(), kCommand.size()), kCommand);

    test::WriteAll(pty.MasterFd(), kAnswer);
    EXPECT_EQ(test::ReadBytes(panel.Fd(), kAnswer.size()), kAnswer);
    // A terminal that echoes sends what reaches the panel's side straight back to the master,
    // where the simulator would take its own answer for a command.
    EXPECT_TRUE(test::StaysQuiet(pty.MasterFd(), 100ms)) << "the answer was echoed back";
}

TEST(PseudoTerminal, PanelReopeningItsPortFindsTheLineStillThere) {
    PseudoTerminal pty;
    { test::PanelEnd first(pty.SlavePath()); }
    // On Linux, reading a master fails with EIO once the last descriptor on the other side is
    // closed. The line has to get over the gap between the two panels.
    test::PanelEnd second(pty.SlavePath());
    test::WriteAll(second.Fd(), kCommand);
    EXPECT_EQ(test::ReadBytes(pty.MasterFd(), kCommand.size()), kCommand);
}

TEST(SerialPort, OpensRawAt115200Baud) {
    testing::PtyPair line;
    SerialPort port(line.SlavePath());
    termios t{};
    ASSERT_EQ(tcgetattr(port.Fd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_EQ(cfgetispeed(&t), B115200);
    // Eight data bits here, and on the next line no parity and one stop bit.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & static_cast<tcflag_t>(PARENB | CSTOPB), 0U);
    // Each of these flags would change or swallow a byte on its way in: CR and LF by translation,
    // XON and XOFF by flow control.
    EXPECT_EQ(t.c_iflag & static_cast<tcflag_t>(ICRNL | IGNCR | INLCR | IXON | IXOFF), 0U);
    EXPECT_EQ(t.c_oflag & static_cast<tcflag_t>(OPOST), 0U);
    EXPECT_EQ(t.c_lflag & static_cast<tcflag_t>(ICANON | ECHO | ISIG), 0U);

    line.Write(kAnswer);
    EXPECT_EQ(test::ReadBytes(port.Fd(), kAnswer.size()), kAnswer);
}

// A simulator that had served a port left the tty's exclusive mark on it, ended or killed,
// while another program still had the line open: every later open but root's was refused.
TEST(SerialPort, IsHeldWhileOpenAndLeavesNoExclusiveMarkAfter) {
    testing::PtyPair line;
    // Opened before the port, since a tty marked exclusive refuses later opens, and kept open to
    // the end: the mark belongs to the tty and would vanish with its last descriptor, leaving
    // nothing to check.
    const int other = open(line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    {
        SerialPort port(line.SlavePath());
        try {
            SerialPort second(line.SlavePath());
            ADD_FAILURE() << "a second simulator took the port that one serves";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EBUSY) << e.what();
        }
    }
    // Starts at -1, so a 0 afterwards is known to come from the system.
    int exclusive = -1;
    EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(other);
    // The constructor throws when it cannot take the port, so opening it again without an
    // exception is the check.
    SerialPort again(line.SlavePath());
}

TEST(SerialPort, MissingDeviceThrowsWithTheSystemsError) {
    try {
        SerialPort port("/dev/kabinvox-no-such-port");
        FAIL() << "opened a device that does not exist";
    } catch (const std::system_error& e) {
        // The code tells a missing device from a busy one, and the message has to carry the path
        // so that the user sees which port was meant.
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("/dev/kabinvox-no-such-port"), std::string::npos);
    }
}

}  // namespace
}  // namespace kabinvox::sim
