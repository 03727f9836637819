// kabinvox-ctl through Debian's ser2net, raw and with RFC 2217, serving the pseudo-terminal of
// a simulated unit: every command sends the lines it sends on the serial port and prints and
// exits as it does there; the server sets the line as the unit needs it.

#include <gtest/gtest.h>
#include <termios.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "serial/NetPort.h"
#include "tests/ctl/CtlProcess.h"
#include "tests/ctl/TempFolder.h"
#include "tests/ctl/WireTap.h"
#include "tests/support/Ser2net.h"
#include "tests/support/StillUnit.h"
#include "tests/support/TcpFarEnd.h"
#include "tests/support/WireLines.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using Json = nlohmann::json;

struct Kind {
    const char* name;
    std::string (Ser2net::*port)() const;
};

class CtlNetworkTest : public ::testing::TestWithParam<Kind> {
  protected:
    // The unit's state after a run, and the run's lines, output and exit.
    struct Run {
        CtlResult result;
        Lines wire;
    };

    // The same command on the unit's serial line and through the server, each on a unit of its
    // own set up alike.
    std::pair<Run, Run> Both(const std::vector<std::string>& command) {
        return {RunOn(false, command), RunOn(true, command)};
    }

    Run RunOn(bool network, const std::vector<std::string>& command) {
        WireTap tap(StillUnit());
        tap.Unit().WithUnit([](sim::Unit& unit) {
            unit.Set(p::Unit::System, p::sysreg::kMode, 1);  // a conversation: volumes show
        });
        std::optional<Ser2net> server;
        std::string port = tap.PortPath();
        if (network) port = (server.emplace(tap.PortPath()).*GetParam().port)();
        std::vector<std::string> arguments = {"--port", port};
        arguments.insert(arguments.end(), command.begin(), command.end());
        Run run{RunCtl(arguments), {}};
        run.wire = tap.LinesEndingWith(kMeterStop);
        return run;
    }
};

TEST_P(CtlNetworkTest, EveryCommandSendsAndPrintsWhatItDoesOnTheSerialLine) {
    const std::vector<std::vector<std::string>> commands = {
        {"status"},
        {"status", "--json"},
        {"status", "--meter"},
        {"set", "volume", "driver-speaker", "-6"},
        {"set", "volume", "passenger-handset", "3"},
        {"set", "max-talk", "17"},
        {"set", "handsets", "DRIVER"},
        {"mute", "on"},
        {"store"},
        {"reset-overload"},
        {"reset-talk"},
        {"send", "rs 005F"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
        const auto [serial, network] = Both(command);
        EXPECT_EQ(network.result.exitCode, 0) << network.result.err;
        EXPECT_EQ(network.result.err, serial.result.err);
        EXPECT_EQ(network.result.out, serial.result.out);
        EXPECT_EQ(network.wire, serial.wire);
        EXPECT_EQ(network.wire.front(), kConnectQuery);
    }
}

TEST_P(CtlNetworkTest, StatusJsonReadsTheUnit) {
    const Run run = RunOn(true, {"status", "--json"});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    const Json state = Json::parse(run.result.out);
    EXPECT_EQ(state["mode"], 1);
    EXPECT_EQ(state["driver_speaker_db"], -20);
    EXPECT_EQ(run.wire, Join({{kConnectQuery}, kPollReads, kRefreshReads, {kMeterStop}}));
}

TEST_P(CtlNetworkTest, AProfileAppliesAsOnTheSerialLine) {
    TempFolder folder;
    const std::string file = folder.File(
        "bench.ini",
        "[Profile]\nFormatVersion=1\nHandsets=DRIVER\nDriverSpeakerDb=-8\nDriverHandsetDb=-10\n"
        "PassengerSpeakerDb=-20\nPassengerHandsetDb=-4\nMaxTalkMinutes=12\n");
    const auto [serial, network] = Both({"profile", "apply", file, "--store"});
    EXPECT_EQ(network.result.exitCode, serial.result.exitCode) << network.result.err;
    EXPECT_EQ(network.result.out, serial.result.out);
    EXPECT_EQ(network.wire, serial.wire);
}

TEST(Rfc2217LineTest, TheServerSetsTheLineAsTheUnitNeedsIt) {
    WireTap tap(StillUnit());
    // The line as another program left it: 9600 baud, 7 data bits, even parity, two stop bits,
    // hardware flow control.
    const int line = ::open(tap.PortPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    termios tio{};
    ::tcgetattr(line, &tio);
    ::cfsetspeed(&tio, B9600);
    tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CSTOPB | CRTSCTS;
    ::tcsetattr(line, TCSANOW, &tio);
    Ser2net server(tap.PortPath());
    // While connected: the server gives the line back as it found it when the client leaves.
    serial::NetPort port;
    ASSERT_TRUE(port.OpenPort(server.Rfc2217Name(), serial::kBaudRate))
        << port.Failure().systemText;
    ::tcgetattr(line, &tio);
    port.Close();
    ::close(line);
    EXPECT_EQ(::cfgetospeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
}

TEST_P(CtlNetworkTest, AStoppedServerIsARefusedPortAndAServerGoneMidRunAHangUp) {
    WireTap tap(StillUnit());
    Ser2net server(tap.PortPath());
    const std::string port = (server.*GetParam().port)();
    server.Stop();
    const CtlResult refused = RunCtl({"--port", port, "status"});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.err.find("refused the connection"), std::string::npos) << refused.err;
    server.Start();
    EXPECT_EQ(RunCtl({"--port", port, "status"}).exitCode, 0);
}

// ser2net takes the connection of a client that comes while its line serves another and ends it
// at once with its reason, which read as a line that hung up.
TEST_P(CtlNetworkTest, AServerWhoseLineServesAnotherClientIsABusyPortNotAHangUp) {
    WireTap tap(StillUnit());
    Ser2net server(tap.PortPath());
    CtlProcess holder({"--port", (server.*GetParam().port)(), "watch"});
    ASSERT_TRUE(holder.WaitForOutput([](const std::string& out) { return !out.empty(); }));
    TempFolder folder;
    const std::string profile = folder.File(
        "bench.ini", "[Profile]\nFormatVersion=1\nHandsets=DRIVER\nDriverSpeakerDb=-8\n");
    // The same kind's port, and the other kind's on the same line.
    for (const std::string& port : {server.TcpName(), server.Rfc2217Name()}) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"status"}, {"profile", "apply", profile}, {"watch"}}) {
            SCOPED_TRACE(port + " " + command.front());
            std::vector<std::string> arguments = {"--port", port};
            arguments.insert(arguments.end(), command.begin(), command.end());
            const CtlResult run = RunCtl(arguments);
            EXPECT_EQ(run.exitCode, 3) << run.err;
            EXPECT_NE(run.err.find("Cannot open port " + port + ": The port is in use"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
        }
        const CtlResult json = RunCtl({"--port", port, "status", "--json"});
        EXPECT_EQ(json.exitCode, 3);
        EXPECT_EQ(Json::parse(json.out)["error"]["kind"], "port") << json.out;
    }
}

// A server that ends the connection before the unit answered turned the client away, as a busy
// line's server does; one that ends it later lost the line. Its words, if it said any, are why.
TEST(CtlTurnedAwayTest, AServerThatClosesSoonIsABusyPortOrWhatItSaysAndLaterAHangUp) {
    struct Case {
        const char* name;
        std::chrono::milliseconds after;  // from the program's first line
        const char* words;
        int exitCode;
        const char* err;
    };
    const Case cases[] = {
        {"at once, saying nothing",
         {},
         "",
         3,
         "The port is in use by another program. (the server closed the connection)"},
        {"at once, with its reason", {}, "Access denied\r\n", 3, "Access denied"},
        {"after the first moments, saying nothing", std::chrono::milliseconds(1500), "", 4,
         "the line hung up"},
        {"after the first moments, saying the line is in use", std::chrono::milliseconds(1500),
         "Port already in use\r\n", 3, "The port is in use by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFarEnd server;
        CtlProcess status(
            {"--port", "tcp://127.0.0.1:" + std::to_string(server.Port()), "status", "-t", "10"});
        ASSERT_TRUE(server.Accept());
        ASSERT_FALSE(server.ReadUntil("\r").empty());
        if (c.after.count() > 0) std::this_thread::sleep_for(c.after);
        server.Write(c.words);
        server.HangUp();
        const CtlResult run = status.Wait();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

// A line lost after the unit has answered is no server turning the client away.
TEST_P(CtlNetworkTest, AServerThatEndsAfterTheUnitAnsweredIsAHangUp) {
    WireTap tap(StillUnit());
    Ser2net server(tap.PortPath());
    CtlProcess watch({"--port", (server.*GetParam().port)(), "watch"});
    ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) { return !out.empty(); }));
    server.Stop();
    const CtlResult run = watch.Wait();
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("the line hung up"), std::string::npos) << run.err;
}

TEST(CtlNetworkNamesTest, AHostThatDoesNotResolveIsAPortThatCannotBeOpened) {
    const CtlResult host = RunCtl({"--port", "rfc2217://no-such-bench.invalid:2217", "status"});
    EXPECT_EQ(host.exitCode, 3);
    EXPECT_NE(host.err.find("No such host"), std::string::npos) << host.err;
}

TEST(CtlNetworkNamesTest, AMalformedAddressIsBadUsageNotAPortThatCannotBeOpened) {
    TempFolder folder;
    const std::string list = folder.File("bench.txt", "/dev/null\ntcp://127.0.0.1:99999\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port", "tcp://bench-3", "status"}, "--port wants"},
        {{"--port", "tcp://127.0.0.1", "status"}, "--port wants"},
        {{"-p", "rfc2217://127.0.0.1:99999", "status"}, "--port wants"},
        {{"--port=tcp://[::1]", "status"}, "--port wants"},
        {{"--ports-from", list, "status"}, "--ports-from " + list + " wants"},
    };
    for (const auto& [arguments, source] : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const CtlResult run = RunCtl(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(source + " tcp://HOST:PORT or rfc2217://HOST:PORT, not \""),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("Cannot open port"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Ser2net, CtlNetworkTest,
                         ::testing::Values(Kind{"Tcp", &Ser2net::TcpName},
                                           Kind{"Rfc2217", &Ser2net::Rfc2217Name}),
                         [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace kabinvox::testing
