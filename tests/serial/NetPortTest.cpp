// What the network ports do beyond the contract: the names they take, and how an open fails
// against what a network can bring: nothing listening, no such host, a listener that never
// speaks, a server that talks garbage or closes halfway. POSIX: the far ends are the test's.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "serial/ComPortUnit.h"
#include "serial/NetPort.h"
#include "serial/TelnetClient.h"
#include "tests/serial/PortIo.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"
#include "tests/support/TcpFarEnd.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TcpFarEnd;
namespace t = telnet;

struct NameCase {
    const char* name;
    // Empty where the name must be turned down.
    std::optional<NetAddress> address;
};

// The scheme is matched in either case, the port must be plain digits from 1 to 65535, and an IPv6
// host loses its brackets but keeps its zone, as in fe80::1%eth0.
TEST(NetPortTest, ANetworkPortsNameGivesItsKindHostAndPort) {
    const NameCase cases[] = {
        {"tcp://bench-3.workshop:4001", NetAddress{NetKind::Tcp, "bench-3.workshop", 4001}},
        {"rfc2217://192.168.7.20:2217", NetAddress{NetKind::Rfc2217, "192.168.7.20", 2217}},
        {"TCP://[::1]:65535", NetAddress{NetKind::Tcp, "::1", 65535}},
        {"rfc2217://[fe80::1%eth0]:1", NetAddress{NetKind::Rfc2217, "fe80::1%eth0", 1}},
        {"tcp://127.0.0.1", std::nullopt},
        {"tcp://127.0.0.1:", std::nullopt},
        {"tcp://:4001", std::nullopt},
        {"tcp://127.0.0.1:0", std::nullopt},
        {"tcp://127.0.0.1:65536", std::nullopt},
        {"tcp://127.0.0.1:+4001", std::nullopt},
        {"tcp://127.0.0.1:4001/", std::nullopt},
        {"tcp://::1:4001", std::nullopt},  // an IPv6 address without brackets
        {"tcp://[::1:4001", std::nullopt},
        {"tcp://[::1]4001", std::nullopt},
        {"tcp://[]:4001", std::nullopt},
        {"/dev/ttyUSB0", std::nullopt},
        {"COM3", std::nullopt},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NetAddress> address = ParseNetAddress(c.name);
        // An ASSERT, since the lines below read both addresses and a mismatch would leave one of
        // them empty.
        ASSERT_EQ(address.has_value(), c.address.has_value());
        if (!address) continue;
        EXPECT_EQ(address->kind, c.address->kind);
        EXPECT_EQ(address->host, c.address->host);
        EXPECT_EQ(address->port, c.address->port);
    }
}

// The port that MakePort gives lives to the end of its statement, so the cast's result is compared
// there and not kept.
TEST(NetPortTest, TheNamePicksTheKindAndAPlainNameIsASerialPort) {
    EXPECT_NE(dynamic_cast<NetPort*>(MakePort("tcp://127.0.0.1:4001").get()), nullptr);
    EXPECT_NE(dynamic_cast<NetPort*>(MakePort("rfc2217://127.0.0.1:4001").get()), nullptr);
    EXPECT_NE(dynamic_cast<ComPort*>(MakePort("/dev/ttyUSB0").get()), nullptr);
    // A name that only looks like an address is still a device's.
    EXPECT_NE(dynamic_cast<ComPort*>(MakePort("tcp:/127.0.0.1:4001").get()), nullptr);
}

// Takes ints because telnet codes go above 127, and builds the string byte by byte so that a zero
// inside does not end it.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int b : bytes) text += static_cast<char>(b);
    return text;
}

// A server on the test's listener: takes the connection and plays its part.
class Server {
  public:
    // The play runs on a thread of its own, because OpenPort holds up the test's while the two
    // sides talk.
    template <typename Play>
    explicit Server(Play play)
        : thread_([this, play] {
              // If nobody connects within 10 s the play is skipped, so the join below does not
              // wait for a connection that never comes.
              if (far_.Accept(10s)) play(far_);
          }) {}
    // Runs before the members are destroyed, so the play has finished with far_ by the time far_
    // goes.
    ~Server() { thread_.join(); }
    std::uint16_t Port() const { return far_.Port(); }

  private:
    // Must stay ahead of thread_, which uses it as soon as it starts.
    TcpFarEnd far_;
    std::thread thread_;
};

struct FailureCase {
    const char* name;
    std::string scheme;
    std::function<void(TcpFarEnd&)> play;
    PortFailure failure;
};

class OpenFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailures, AFailedOpenSaysWhyWithinAFewSecondsAndLeavesNothingOpen) {
    const FailureCase& c = GetParam();
    Server server(c.play);
    NetPort port;
    const auto start = Clock::now();
    EXPECT_FALSE(
        port.OpenPort(c.scheme + "://127.0.0.1:" + std::to_string(server.Port()), kBaudRate));
    // Connecting and agreeing each have a limit of their own; the 2 s on top are slack for a busy
    // machine.
    EXPECT_LT(Clock::now() - start, NetPort::kConnectTime + NetPort::kAgreeTime + 2s);
    EXPECT_EQ(port.Failure().kind, c.failure) << port.Failure().systemText;
    EXPECT_FALSE(port.IsOpen());
}

// What ser2net says to binary mode and the COM port option, and its settings' answers.
const std::string kAgreement = Bytes(
    {t::kIac, t::kDo, t::kBinary, t::kIac, t::kWill, t::kBinary, t::kIac, t::kDo, t::kComPort});

// The last argument names each test after its case, and gtest takes just letters, digits and
// underscores there: hence names without spaces, unlike the other tables.
INSTANTIATE_TEST_SUITE_P(
    Servers, OpenFailures,
    ::testing::Values(
        FailureCase{"AListenerThatNeverSpeaks", "rfc2217",
                    [](TcpFarEnd& far) { far.ReadBytes(1000, NetPort::kAgreeTime + 1s); },
                    PortFailure::NoAnswer},
        FailureCase{"ARawServerTalkingGarbage", "rfc2217",
                    [](TcpFarEnd& far) {
                        // None of these bytes is 0xFF, the one that starts a telnet command, so
                        // the client gets plain data and no reply to its options.
                        far.Write("login: \r\n" + Bytes({0, 1, 2, 0xF0, 0xFA, 0xFB}));
                        // Outlasts the client's wait with the line still up, so the open has to
                        // end by its own limit and not by a hang-up, which would read as Busy.
                        far.ReadBytes(1000, NetPort::kAgreeTime + 1s);
                    },
                    PortFailure::NoAnswer},
        FailureCase{"ATelnetServerWithoutTheComPortOption", "rfc2217",
                    [](TcpFarEnd& far) {
                        // Binary mode is agreed both ways, but the COM port option gets a "don't".
                        // That is an answer, so the failure is LineSettingsRefused and not
                        // NoAnswer.
                        far.Write(Bytes({t::kIac, t::kDo, t::kBinary, t::kIac, t::kWill, t::kBinary,
                                         t::kIac, t::kDont, t::kComPort}));
                        far.ReadUntilQuiet();
                    },
                    PortFailure::LineSettingsRefused},
        FailureCase{"AServerThatKeepsItsOwnRate", "rfc2217",
                    [](TcpFarEnd& far) {
                        // The option is agreed, but the reply gives the server's rate in four
                        // bytes, high byte first: 0x00002580 is 9600, not the rate asked for.
                        far.Write(kAgreement + Bytes({t::kIac, t::kSb, t::kComPort, 101, 0x00, 0x00,
                                                      0x25, 0x80, t::kIac, t::kSe}));
                        far.ReadUntilQuiet();
                    },
                    PortFailure::LineSettingsRefused},
        FailureCase{"AServerThatClosesHalfwayThroughTheAgreement", "rfc2217",
                    [](TcpFarEnd& far) {
                        // The subnegotiation is begun but not closed with kIac and kSe, so the
                        // client is in the middle of a command when the line goes.
                        far.Write(kAgreement + Bytes({t::kIac, t::kSb, t::kComPort}));
                        far.HangUp();
                    },
                    PortFailure::Busy}),
    [](const auto& entry) { return std::string(entry.param.name); });

TEST(NetPortTest, NothingListeningIsARefusalAndAHostThatDoesNotResolveIsNoSuchHost) {
    std::uint16_t closed = 0;
    {
        // Takes a free port and gives it up at the end of the block, which leaves a number with
        // nobody listening on it.
        const TcpFarEnd gone;
        closed = gone.Port();
    }
    struct Case {
        std::string name;
        PortFailure failure;
    };
    // Names under .invalid are reserved so that they do not resolve. The last name has no port and
    // fails as an address.
    const Case cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(closed), PortFailure::Refused},
        {"rfc2217://127.0.0.1:" + std::to_string(closed), PortFailure::Refused},
        {"tcp://no-such-bench.invalid:4001", PortFailure::NoSuchHost},
        {"rfc2217://no-such-bench.invalid:4001", PortFailure::NoSuchHost},
        {"tcp://127.0.0.1", PortFailure::BadAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Port> port = MakePort(c.name);
        EXPECT_FALSE(port->OpenPort(c.name, kBaudRate));
        EXPECT_EQ(port->Failure().kind, c.failure) << port->Failure().systemText;
        // A bad address shows in the name itself, so no text from the system is asked for; the
        // other failures must bring one along.
        if (c.failure != PortFailure::BadAddress) {
            EXPECT_FALSE(port->Failure().systemText.empty());
        }
        EXPECT_FALSE(port->IsOpen());
    }
}

TEST(NetPortTest, ARawPortOpensOnAListenerThatNeverSpeaksAndWaitsQuietly) {
    TcpFarEnd far;
    NetPort port;
    // No Accept is called here: the system completes a connection to a listening socket by itself.
    // A raw port has no agreement to wait for, so silence is no failure.
    ASSERT_TRUE(port.OpenPort("tcp://127.0.0.1:" + std::to_string(far.Port()), kBaudRate));
    EXPECT_EQ(port.WaitInput(100ms), InputState::Quiet);
    EXPECT_TRUE(testing::Write(port, "rs 0000\r"));
}

TEST(NetPortTest, AServerThatClosesHalfwayThroughALineGivesThatMuchThenTheHangUp) {
    TcpFarEnd far;
    NetPort port;
    ASSERT_TRUE(port.OpenPort("tcp://127.0.0.1:" + std::to_string(far.Port()), kBaudRate));
    far.Write("rs> 000E: 00");
    far.HangUp();
    // What came before the close is still handed over, all 12 bytes, though no carriage return
    // ends the line.
    EXPECT_EQ(testing::ReadFromPort(port, 12), "rs> 000E: 00");
    EXPECT_EQ(port.WaitInput(5s), InputState::HungUp);
    EXPECT_FALSE(testing::Write(port, "rs 0000\r"));
}

TEST(NetPortTest, TelnetCommandsAfterTheAgreementNeverReachTheReader) {
    // Built before the server, which is given its slave side, and so destroyed after it.
    testing::PtyPair pty;
    testing::Ser2net server(pty.SlavePath());
    NetPort port;
    ASSERT_TRUE(port.OpenPort(server.Rfc2217Name(), kBaudRate)) << port.Failure().systemText;
    // The unit's bytes, an 0xFF among them, as ser2net doubles it.
    pty.Write(Bytes({'r', 's', 0xFF, '>', '\r'}));
    // On the network 0xFF goes doubled, to tell it from the start of a command: six bytes cross
    // for these five, and the port folds the pair back into one.
    EXPECT_EQ(testing::ReadFromPort(port, 5), Bytes({'r', 's', 0xFF, '>', '\r'}));
    // The other way round the port does the doubling; ser2net would take a lone 0xFF for the start
    // of a command, and the unit would not get these three bytes.
    EXPECT_TRUE(testing::Write(port, Bytes({'w', 0xFF, '\r'})));
    EXPECT_EQ(pty.ReadBytes(3), Bytes({'w', 0xFF, '\r'}));
}

}  // namespace
}  // namespace kabinvox::serial
