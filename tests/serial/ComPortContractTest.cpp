// What a port of every kind promises on every system, against a test line of its kind: for the
// serial port a pseudo-terminal pair, or on Windows two COM ports linked to its two ends; for
// tcp:// a loopback listener of the test's; for rfc2217:// Debian's ser2net serving a
// pseudo-terminal pair. The test plays the unit at the far end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "serial/Port.h"
#include "tests/serial/PortIo.h"
#include "tests/serial/TestLine.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TcpFarEnd.h"
#ifndef _WIN32
#include "tests/support/Ser2net.h"
#endif

#ifdef _WIN32
#include <winerror.h>
#else
#include <cerrno>
#endif

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::LineKind;
using testing::PtyPair;
using testing::ReadFromPort;
using testing::ReadUntilQuiet;
using testing::TestLine;
using testing::Write;

#ifdef _WIN32
constexpr int kNotOpen = ERROR_INVALID_HANDLE;
constexpr int kTimedOut = ERROR_TIMEOUT;
#else
constexpr int kNotOpen = EBADF;
constexpr int kTimedOut = ETIMEDOUT;
#endif

// The serial port's line.
class PtyLine final : public TestLine {
  public:
    std::string PortName() const override { return pty_.SlavePath(); }
    void Write(std::string_view bytes) override { pty_.Write(bytes); }
    std::string ReadBytes(std::size_t count, std::chrono::milliseconds timeout) override {
        return pty_.ReadBytes(count, timeout);
    }
    std::string ReadUntilQuiet() override { return pty_.ReadUntilQuiet(); }
    bool CanHangUp() const override { return PtyPair::kCanHangUp; }
    void HangUp() override { pty_.CloseMaster(); }

  private:
    PtyPair pty_;
};

// A raw network line.
class TcpLine final : public TestLine {
  public:
    std::string PortName() const override {
        return "tcp://127.0.0.1:" + std::to_string(far_.Port());
    }
    void Write(std::string_view bytes) override { far_.Write(bytes); }
    std::string ReadBytes(std::size_t count, std::chrono::milliseconds timeout) override {
        return far_.ReadBytes(count, timeout);
    }
    std::string ReadUntilQuiet() override { return far_.ReadUntilQuiet(); }
    bool CanHangUp() const override { return true; }
    void HangUp() override { far_.HangUp(); }

  private:
    testing::TcpFarEnd far_;
};

#ifndef _WIN32
// A serial line behind a Telnet server with the COM port option.
class Rfc2217Line final : public TestLine {
  public:
    std::string PortName() const override { return server_.Rfc2217Name(); }
    void Write(std::string_view bytes) override { pty_.Write(bytes); }
    std::string ReadBytes(std::size_t count, std::chrono::milliseconds timeout) override {
        return pty_.ReadBytes(count, timeout);
    }
    std::string ReadUntilQuiet() override { return pty_.ReadUntilQuiet(); }
    bool CanHangUp() const override { return true; }
    void HangUp() override { server_.Stop(); }

  private:
    PtyPair pty_;
    testing::Ser2net server_{pty_.SlavePath()};
};
#endif

const LineKind kKinds[] = {
    {"Serial", [] { return std::make_unique<PtyLine>(); }},
    {"Tcp", [] { return std::make_unique<TcpLine>(); }},
#ifndef _WIN32
    {"Rfc2217", [] { return std::make_unique<Rfc2217Line>(); }},
#endif
};

// The panel's end of a test line, open.
class LinePort : public ::testing::TestWithParam<LineKind> {
  protected:
    void SetUp() override {
        line_ = GetParam().make();
        port_ = MakePort(line_->PortName());
        ASSERT_TRUE(port_->OpenPort(line_->PortName(), kBaudRate)) << port_->LastError();
#ifdef _WIN32
        // The COM ports outlive a case: one before may have left bytes in the line beyond what
        // the opens dropped.
        line_->ReadUntilQuiet();
        ReadUntilQuiet(*port_);
#endif
    }

    std::unique_ptr<TestLine> line_;
    std::unique_ptr<Port> port_;
};

struct WireCase {
    const char* name;
    std::string bytes;
};

std::string EveryByteValue() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

const WireCase kWireCases[] = {
    {"PollQueryIsEightBytes", "\x72\x73\x20\x30\x30\x30\x30\x0D"},
    {"TwelveCharacterCommandIsThirteenBytes",
     "\x77\x73\x20\x30\x30\x30\x35\x20\x30\x30\x30\x31\x0D"},
    // Binary and without flow control: no XON or XOFF taken, no NUL stripped, no carriage
    // return translated, no byte taken for a command of the line's own.
    {"EveryByteValuePassesUnchanged", EveryByteValue()},
};

TEST_P(LinePort, BlocksReachTheFarEndUnchanged) {
    for (const WireCase& c : kWireCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Write(*port_, c.bytes)) << port_->LastError();
        EXPECT_EQ(line_->ReadBytes(c.bytes.size()), c.bytes);
        EXPECT_EQ(line_->ReadUntilQuiet(), "");
    }
}

TEST_P(LinePort, EveryByteValueArrivesUnchanged) {
    const std::string bytes = EveryByteValue();
    line_->Write(bytes);
    EXPECT_EQ(ReadFromPort(*port_, bytes.size()), bytes);
}

TEST_P(LinePort, ResponseArrivesUnchanged) {
    const std::string response = "rs> 000E: 0011\r";
    line_->Write(response);
    EXPECT_EQ(port_->WaitInput(5s), InputState::Readable);
    EXPECT_EQ(ReadFromPort(*port_, response.size()), response);
}

TEST_P(LinePort, ReadTakesNoMoreThanItsCapacity) {
    const std::string response = "rs> 000E: 0011\rrs> 000F: 0000\rrs> 0000: 0002\r";
    line_->Write(response);
    EXPECT_EQ(ReadFromPort(*port_, response.size(), 5s, 7), response);
}

TEST_P(LinePort, QuietWhenNothingComes) {
    const auto start = Clock::now();
    EXPECT_EQ(port_->WaitInput(50ms), InputState::Quiet);
    EXPECT_GE(Clock::now() - start, 50ms);
    std::uint8_t buffer[16];
    EXPECT_EQ(port_->ReadAvailable(buffer, sizeof buffer), 0);
}

TEST_P(LinePort, InputQueuedBeforeTheOpenIsDropped) {
    line_->Write("rs> 0000: 0001\r");
    ASSERT_EQ(port_->WaitInput(5s), InputState::Readable);
    // Opening again closes the port first; the line's queued input stays until the open.
    ASSERT_TRUE(port_->OpenPort(line_->PortName(), kBaudRate)) << port_->LastError();
    EXPECT_EQ(port_->WaitInput(100ms), InputState::Quiet);
}

// The receive thread's wait: no time limit, ended by input or by the wake-up, which once
// signalled ends every wait at once, input or not.
TEST_P(LinePort, WaitWithoutATimeLimitEndsAtInputOrAtTheWakeUp) {
    WakeUp wake;
    std::thread unit([this] {
        std::this_thread::sleep_for(50ms);
        line_->Write("rs> 0000: 0001\r");
    });
    EXPECT_EQ(port_->WaitInput(wake), InputState::Readable);
    unit.join();
    EXPECT_EQ(ReadFromPort(*port_, 15), "rs> 0000: 0001\r");

    std::thread stopper([&wake] {
        std::this_thread::sleep_for(50ms);
        wake.Signal();
    });
    EXPECT_EQ(port_->WaitInput(wake), InputState::Woken);
    stopper.join();
    line_->Write("rs> 0000: 0002\r");
    ASSERT_EQ(port_->WaitInput(5s), InputState::Readable);
    EXPECT_EQ(port_->WaitInput(wake), InputState::Woken);
}

// The same wait with a time limit: quiet at the limit, and ended by the wake-up long before it.
TEST_P(LinePort, WaitOnTheWakeUpWithATimeLimitEndsAtTheLimitOrAtTheWakeUp) {
    WakeUp wake;
    EXPECT_EQ(port_->WaitInput(wake, 50ms), InputState::Quiet);
    std::thread stopper([&wake] {
        std::this_thread::sleep_for(50ms);
        wake.Signal();
    });
    const auto start = Clock::now();
    EXPECT_EQ(port_->WaitInput(wake, 60s), InputState::Woken);
    EXPECT_LT(Clock::now() - start, 30s);
    stopper.join();
}

TEST_P(LinePort, WriteGivesUpWhenTheFarEndStopsReading) {
    // The far end never reads: lines go out until the line's queues are full and a write runs
    // into its time-out.
    constexpr std::string_view kLine = "rs 0000\r";
    constexpr int kFarMoreThanTheQueuesHold = 100000;
    // A write that misses its time-out without failing would take far longer than this.
    const auto deadline = Clock::now() + 30s;
    int sent = 0;
    while (sent < kFarMoreThanTheQueuesHold && Clock::now() < deadline && Write(*port_, kLine))
        ++sent;
    EXPECT_LT(sent, kFarMoreThanTheQueuesHold);
    EXPECT_EQ(port_->LastError(), kTimedOut) << port_->LastError();
    // Every line reported as sent went out whole; the failed one at most in part.
    const std::size_t whole = kLine.size() * static_cast<std::size_t>(sent);
    const std::size_t arrived =
        line_->ReadBytes(whole, 30s).size() + line_->ReadUntilQuiet().size();
    EXPECT_GE(arrived, whole);
    EXPECT_LT(arrived, whole + kLine.size());
}

// A quick reconnect must not drop what the last connection wrote and the unit has not taken
// yet, such as its meter's last line: the open drops stale input only.
TEST_P(LinePort, ReopenDoesNotDropWhatTheLastConnectionWroteForTheFarEnd) {
    ASSERT_TRUE(Write(*port_, "ws 0005 0001\r"));
    port_->Close();
    ASSERT_TRUE(port_->OpenPort(line_->PortName(), kBaudRate)) << port_->LastError();
    ASSERT_TRUE(Write(*port_, "rs 0004\r"));
    EXPECT_EQ(line_->ReadBytes(21), "ws 0005 0001\rrs 0004\r");
}

TEST_P(LinePort, AHangUpOfTheFarEndFailsWritesAndEndsReading) {
    if (!line_->CanHangUp()) GTEST_SKIP() << "under wine a COM port's writes never fail";
    line_->HangUp();
    EXPECT_EQ(port_->WaitInput(5s), InputState::HungUp);
    EXPECT_FALSE(Write(*port_, "rs 0000\r"));
    EXPECT_NE(port_->LastError(), 0);
    std::uint8_t buffer[16];
    EXPECT_EQ(port_->ReadAvailable(buffer, sizeof buffer), -1);
}

class NoPort : public ::testing::TestWithParam<LineKind> {};

TEST_P(NoPort, EveryCallFailsAndCloseIsHarmless) {
    const std::unique_ptr<Port> made = MakePort(GetParam().make()->PortName());
    Port& port = *made;
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(Write(port, "rs 0000\r"));
    EXPECT_EQ(port.LastError(), kNotOpen);
    EXPECT_EQ(port.WaitInput(10ms), InputState::HungUp);
    const WakeUp wake;
    EXPECT_EQ(port.WaitInput(wake), InputState::HungUp);
    std::uint8_t buffer[16];
    EXPECT_EQ(port.ReadAvailable(buffer, sizeof buffer), -1);
}

TEST_P(LinePort, ClosedPortFailsEveryWriteAsNotOpen) {
    port_->Close();
    port_->Close();
    EXPECT_FALSE(port_->IsOpen());
    EXPECT_FALSE(Write(*port_, "rs 0000\r"));
    EXPECT_EQ(port_->LastError(), kNotOpen);
}

const auto kKindName = [](const auto& entry) { return std::string(entry.param.name); };
INSTANTIATE_TEST_SUITE_P(Kinds, LinePort, ::testing::ValuesIn(kKinds), kKindName);
INSTANTIATE_TEST_SUITE_P(Kinds, NoPort, ::testing::ValuesIn(kKinds), kKindName);

}  // namespace
}  // namespace kabinvox::serial
