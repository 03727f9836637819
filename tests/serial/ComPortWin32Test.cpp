// What the Win32 port does beyond what it promises everywhere (ComPortContractTest.cpp), against
// two COM ports linked to each other, as wine gives them when its COM devices map onto the two
// ends of a pseudo-terminal pair. The environment names them:
// KABINVOX_TEST_PORT (the panel's end), KABINVOX_TEST_FAR_PORT (the unit's end) and
// KABINVOX_TEST_HIGH_PORT (the panel's end again, numbered 10 or above); without them only
// the cases that need no port run.

#include <winerror.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "serial/ComPortUnit.h"
#include "serial/usart_RX.h"
#include "tests/serial/PortIo.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ReadFromPort;
using testing::ReadUntilQuiet;
using testing::Write;

std::optional<std::string> PortFromEnvironment(const char* variable) {
    const char* name = std::getenv(variable);
    if (name == nullptr || *name == '\0') return std::nullopt;
    return name;
}

struct CaseName {
    template <typename Info>
    std::string operator()(const Info& entry) const {
        return entry.param.name;
    }
};

// The panel's port and the unit's, open and drained, each case starting from a quiet link.
class LinkedPorts : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto panelPort = PortFromEnvironment("KABINVOX_TEST_PORT");
        const auto unitPort = PortFromEnvironment("KABINVOX_TEST_FAR_PORT");
        const auto highPort = PortFromEnvironment("KABINVOX_TEST_HIGH_PORT");
        if (!panelPort || !unitPort || !highPort)
            GTEST_SKIP() << "no linked COM ports in the environment";
        panelName_ = *panelPort;
        highName_ = *highPort;
        ASSERT_TRUE(unit_.OpenPort(*unitPort, kBaudRate)) << unit_.LastError();
        ASSERT_TRUE(panel_.OpenPort(panelName_, kBaudRate)) << panel_.LastError();
        // A failed case before may have left bytes in the link beyond what the opens flushed.
        ReadUntilQuiet(unit_);
        ReadUntilQuiet(panel_);
    }

    std::string panelName_;
    std::string highName_;
    ComPort panel_;
    ComPort unit_;
};

// How the panel's end is named when it is opened.
struct NameCase {
    const char* name;
    std::string (*portName)(const std::string& high);
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class DeviceNames : public LinkedPorts, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DeviceNames, PortOpensAndCarriesALine) {
    panel_.Close();
    ComPort port;
    const std::string name = GetParam().portName(highName_);
    ASSERT_TRUE(port.OpenPort(name, kBaudRate)) << name << ": " << port.LastError();
    EXPECT_TRUE(Write(port, "rs 0000\r"));
    EXPECT_EQ(ReadFromPort(unit_, 8), "rs 0000\r");
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNames,
                         ::testing::Values(
                             // Without the device prefix the system knows COM1 to COM9 only.
                             NameCase{"NumberTenAndAboveGetsTheDevicePrefix",
                                      [](const std::string& high) { return high; }},
                             NameCase{"NameWithTheDevicePrefixIsKept",
                                      [](const std::string& high) { return R"(\\.\)" + high; }}),
                         CaseName{});

// The unit's end never reads: lines go out until the link's queues are full and a write runs
// into its time-out. The count of lines that went out whole.
int SendUntilTheLinkIsFull(ComPort& port, std::string_view line) {
    constexpr int kFarMoreThanTheQueuesHold = 100000;
    // A write that misses its time-out without failing would take far longer than this.
    const auto deadline = Clock::now() + 30s;
    int sent = 0;
    while (sent < kFarMoreThanTheQueuesHold && Clock::now() < deadline && Write(port, line)) ++sent;
    EXPECT_LT(sent, kFarMoreThanTheQueuesHold);
    EXPECT_EQ(port.LastError(), ERROR_TIMEOUT);
    return sent;
}

// A quick reconnect must not drop what the last connection wrote and the unit has not taken
// yet, also while the system's own output queue still holds it.
TEST_F(LinkedPorts, ReopenDoesNotDropWhatAFullLinkStillHolds) {
    // A full link keeps the last lines in the panel's own output queue.
    constexpr std::string_view kLine = "ws 0005 0001\r";
    const int sent = SendUntilTheLinkIsFull(panel_, kLine);
    ASSERT_TRUE(panel_.OpenPort(panelName_, kBaudRate)) << panel_.LastError();
    const std::size_t whole = kLine.size() * static_cast<std::size_t>(sent);
    const std::size_t arrived =
        ReadFromPort(unit_, whole, 30s).size() + ReadUntilQuiet(unit_).size();
    EXPECT_GE(arrived, whole);
}

TEST_F(LinkedPorts, FailedOpenLeavesTheObjectReadyForTheNext) {
    panel_.Close();
    ComPort port;
    EXPECT_FALSE(port.OpenPort("NUL", kBaudRate));
    EXPECT_FALSE(port.IsOpen());
    ASSERT_TRUE(port.OpenPort(panelName_, kBaudRate)) << port.LastError();
    EXPECT_EQ(port.LastError(), 0);
    EXPECT_TRUE(Write(port, "rs 0000\r"));
    EXPECT_EQ(ReadFromPort(unit_, 8), "rs 0000\r");
}

TEST_F(LinkedPorts, ReceiveThreadFramesWhatTheUnitSends) {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    TUSART rx(panel_, [&] {
        {
            const std::lock_guard lock(mutex);
            ++wakes;
        }
        woken.notify_all();
    });
    const std::string stream = "rs> 000E: 0011\rw1> 0238: 0050\r";
    ASSERT_TRUE(Write(unit_, stream));

    std::vector<protocol::ResponseLine> lines;
    std::string batches;
    const auto deadline = Clock::now() + 10s;
    while (batches.size() < stream.size()) {
        int seen = 0;
        {
            const std::lock_guard lock(mutex);
            seen = wakes;
        }
        for (ReceiveResult& result : rx.TakeResults()) {
            if (const auto* line = std::get_if<protocol::ResponseLine>(&result))
                lines.push_back(*line);
            if (const auto* batch = std::get_if<BatchReport>(&result)) batches += batch->text;
        }
        if (batches.size() >= stream.size()) break;
        std::unique_lock lock(mutex);
        if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) break;
    }
    rx.Stop();

    EXPECT_EQ(batches, stream);
    const std::vector<protocol::ResponseLine> expected = {
        {protocol::ResponsePrefix::Rs, 0x000E, 0x0011},
        {protocol::ResponsePrefix::W1, 0x0238, 0x0050},
    };
    EXPECT_EQ(lines, expected);
}

// What an open that must fail leaves behind; these need no linked ports.
struct OpenFailureCase {
    const char* name;
    std::string port;
    int rate;
    std::optional<int> error;  // when the system's error is the same on every Windows
};
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailure, LeavesNoPortOpen) {
    const OpenFailureCase& c = GetParam();
    ComPort port;
    EXPECT_FALSE(port.OpenPort(c.port, c.rate));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(port.LastError(), 0);
    if (c.error) {
        EXPECT_EQ(port.LastError(), *c.error);
    }
    EXPECT_FALSE(Write(port, "rs 0000\r"));
    EXPECT_EQ(port.LastError(), ERROR_INVALID_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, OpenFailure,
    ::testing::Values(OpenFailureCase{"MissingPort", "COM199", kBaudRate, ERROR_FILE_NOT_FOUND},
                      // Opens as a device but refuses every comm call: the settings step fails.
                      OpenFailureCase{"NulIsNoCommDevice", "NUL", kBaudRate, std::nullopt},
                      OpenFailureCase{"ZeroRate", "NUL", 0, ERROR_INVALID_PARAMETER},
                      OpenFailureCase{"NegativeRate", "NUL", -115200, ERROR_INVALID_PARAMETER}),
    CaseName{});

}  // namespace
}  // namespace kabinvox::serial
