// The rfc2217 port with the receive thread on it: the reader answers the server's requests
// while the writer writes its lines, and neither cuts into the other's bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <variant>

#include "serial/NetPort.h"
#include "serial/TelnetClient.h"
#include "serial/usart_RX.h"
#include "tests/serial/PortIo.h"
#include "tests/support/TcpFarEnd.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace t = telnet;

std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int b : bytes) text += static_cast<char>(b);
    return text;
}

std::string Answer(int command, std::initializer_list<int> value) {
    return Bytes({t::kIac, t::kSb, t::kComPort, command + t::kServerOffset}) + Bytes(value) +
           Bytes({t::kIac, t::kSe});
}

// The line's bytes in what the client wrote, its Telnet commands taken out; false when a
// command was cut into.
bool LineBytes(const std::string& written, std::string& line, int& refusals) {
    for (std::size_t at = 0; at < written.size();) {
        const auto byte = static_cast<std::uint8_t>(written[at]);
        if (byte != t::kIac) {
            line += written[at++];
            continue;
        }
        if (at + 2 >= written.size()) return false;
        const auto verb = static_cast<std::uint8_t>(written[at + 1]);
        if (verb == t::kSb) {
            const std::size_t end = written.find(Bytes({t::kIac, t::kSe}), at);
            if (end == std::string::npos) return false;
            at = end + 2;
        } else if (verb >= t::kWill && verb <= t::kDont) {
            if (verb == t::kWont) ++refusals;
            at += 3;
        } else {
            return false;
        }
    }
    return true;
}

TEST(NetPortThreadTest, TheReadersTelnetAnswersNeverCutIntoTheWritersLines) {
    constexpr int kLines = 300;
    constexpr int kTerminalType = 24;
    testing::TcpFarEnd far;
    std::string written;
    std::thread server([&] {
        if (!far.Accept(10s)) return;
        far.Write(Bytes({t::kIac, t::kDo, t::kBinary, t::kIac, t::kWill, t::kBinary, t::kIac,
                         t::kDo, t::kComPort}) +
                  Answer(t::kSetBaudRate, {0x00, 0x01, 0xC2, 0x00}) + Answer(t::kSetDataSize, {8}) +
                  Answer(t::kSetParity, {1}) + Answer(t::kSetStopSize, {1}) +
                  Answer(t::kSetControl, {1}));
        // Once the line is agreed, what the line brings is the unit's: what comes with the
        // agreement belongs to no command of the connection.
        written += far.ReadUntil(Bytes({t::kSetModemStateMask, 0, t::kIac, t::kSe}));
        // Each answer with a request the client refuses from its receive thread.
        for (int i = 0; i < kLines; ++i)
            far.Write(Bytes({t::kIac, t::kDo, kTerminalType}) + "rs> 0000: 0001\r");
        const auto until = Clock::now() + 20s;
        while (Clock::now() < until) {
            written += far.ReadUntilQuiet(200ms, 1s);
            std::string line;
            int refusals = 0;
            if (LineBytes(written, line, refusals) && refusals == kLines &&
                line.size() == 8U * kLines)
                break;
        }
    });
    NetPort port;
    ASSERT_TRUE(port.OpenPort("rfc2217://127.0.0.1:" + std::to_string(far.Port()), kBaudRate))
        << port.Failure().systemText;
    TUSART receiver(port, [] {});
    for (int i = 0; i < kLines; ++i) ASSERT_TRUE(testing::Write(port, "rs 0000\r"));
    std::size_t answers = 0;
    const auto until = Clock::now() + 20s;
    while (answers < kLines && Clock::now() < until) {
        for (const ReceiveResult& result : receiver.TakeResults())
            if (std::holds_alternative<protocol::ResponseLine>(result)) ++answers;
        std::this_thread::sleep_for(5ms);
    }
    server.join();
    receiver.Stop();
    EXPECT_EQ(answers, static_cast<std::size_t>(kLines));
    std::string line;
    int refusals = 0;
    ASSERT_TRUE(LineBytes(written, line, refusals)) << "a Telnet command cut into";
    EXPECT_EQ(refusals, kLines);
    std::string expected;
    for (int i = 0; i < kLines; ++i) expected += "rs 0000\r";
    EXPECT_EQ(line, expected);
}

}  // namespace
}  // namespace kabinvox::serial
