// Who a port's name points at, as the reconnect compares it: a USB adapter by its record in a
// sysfs of the test's own, any other device by its node, a pseudo-terminal also by whether
// another process has it open.

#include "serial/PortIdentity.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/FakeSysfs.h"
#include "tests/support/PtyPair.h"

namespace kabinvox::serial {
namespace {

using testing::FakeSysfs;
using testing::PtyPair;

class PortIdentityTest : public ::testing::Test {
  protected:
    PortIdentityTest()
        : root_(std::filesystem::path(::testing::TempDir()) /
                ("kabinvox-sysfs-" + std::to_string(::getpid()))),
          sysfs_(root_) {}
    ~PortIdentityTest() override { std::filesystem::remove_all(root_); }
    std::optional<PortIdentity> Identity(const std::string& name) const {
        return IdentityOf(name, root_);
    }

    std::filesystem::path root_;
    FakeSysfs sysfs_;
};

TEST_F(PortIdentityTest, AUsbAdapterIsKnownByItsRecordAndAnyOtherDeviceByItsNode) {
    PtyPair adapter;
    PtyPair terminal;
    sysfs_.RecordUsb(adapter.SlavePath(), "0403", "6001", "A50285BI");
    const std::optional<PortIdentity> usb = Identity(adapter.SlavePath());
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->record, "0403:6001:A50285BI");
    const std::optional<PortIdentity> node = Identity(terminal.SlavePath());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->record, "");
    EXPECT_TRUE(node->pseudoTerminal);
    EXPECT_FALSE(node->heldElsewhere) << "only this process has it open";
    struct stat status {};
    ASSERT_EQ(::stat(terminal.SlavePath().c_str(), &status), 0);
    EXPECT_EQ(node->device, status.st_rdev);
    for (const char* none : {"/dev/kabinvox-no-such-port", "/dev/null/x", "tcp://127.0.0.1:1"})
        EXPECT_FALSE(Identity(none)) << none;
    EXPECT_FALSE(Identity(root_.string())) << "a folder is no device";
}

// A terminal's pseudo-terminal in use: a child process holds its node open, as a shell does;
// the program that made the pair, which holds its master too (this one), does not count.
TEST_F(PortIdentityTest, APseudoTerminalAnotherProcessHoldsIsToldSo) {
    PtyPair terminal;
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        // A shell has the terminal's node, and the terminal program its master.
        ::close(terminal.MasterFd());
        const int fd = ::open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        const char opened = fd >= 0 ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &opened, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    pollfd told{ready[0], POLLIN, 0};
    char opened = 0;
    ASSERT_EQ(::poll(&told, 1, 30000), 1);
    ASSERT_EQ(::read(ready[0], &opened, 1), 1);
    ::close(ready[0]);
    const std::optional<PortIdentity> held = Identity(terminal.SlavePath());
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    EXPECT_EQ(opened, 'y');
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->heldElsewhere);
    const std::optional<PortIdentity> free = Identity(terminal.SlavePath());
    ASSERT_TRUE(free);
    EXPECT_FALSE(free->heldElsewhere);
}

TEST(PortIdentity, ATryOpensOnlyTheDeviceTheConnectionWasMadeWith) {
    const PortIdentity adapter{"0403:6001:A50285BI", 0xBC00, false, false};
    const PortIdentity pty{"", 0x8805, true, false};
    struct Case {
        const char* name;
        PortIdentity was;
        std::optional<PortIdentity> now;
        bool same;
    };
    const Case cases[] = {
        {"the same adapter under another node", adapter, PortIdentity{adapter.record, 0xBC01},
         true},
        {"another adapter of the same kind", adapter, PortIdentity{"0403:6001:FT9XYZ", 0xBC00},
         false},
        {"a device that is no adapter under the adapter's node", adapter, PortIdentity{"", 0xBC00},
         false},
        {"nothing behind the name", adapter, std::nullopt, false},
        {"the same pseudo-terminal, free", pty, pty, true},
        {"the same pseudo-terminal, a terminal's now", pty, PortIdentity{"", 0x8805, true, true},
         false},
        {"another pseudo-terminal", pty, PortIdentity{"", 0x8806, true, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SameDevice(c.was, c.now), c.same);
    }
}

}  // namespace
}  // namespace kabinvox::serial
