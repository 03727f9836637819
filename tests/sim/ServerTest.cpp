/*
 * Drives a Server over a real terminal line, the way a panel would: the fixture holds a
 * pseudo-terminal, gives its master end to the Server and writes commands into the slave end.
 * Answers come back as records of fixed length, which are cut, parsed and compared. WithUnit
 * reaches the simulated unit behind the line, to set registers or to see what a command changed.
 * Because serving goes on beside the test, a test waits for the answers, or for a quiet spell,
 * before it looks at the unit.
 */
#include "tools/sim/Server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Protocol.h"
#include "protocol/Sequences.h"
#include "tests/sim/AnswerText.h"
#include "tests/sim/PanelEnd.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StillUnit.h"
#include "tools/sim/SerialLine.h"

namespace kabinvox::sim {
namespace {

using namespace std::chrono_literals;
using protocol::ResponseLine;
using protocol::ResponsePrefix;
namespace sysreg = protocol::sysreg;
namespace stationreg = protocol::stationreg;
constexpr auto kSystem = protocol::Unit::System;
// Counts the closing \r: "rs> 0000: 0004\r" is 3 + 1 + 4 + 1 + 1 + 4 + 1 = 15 bytes.
constexpr std::size_t kAnswerLength = 15;

using testing::StillUnit;

// A Server at the master end of a pseudo-terminal, and the panel's end at its slave.
class ServerOnPty : public ::testing::Test {
  protected:
    // A second call builds the new Server before the old one is released, so a test that serves
    // twice stops the first, or both could read the same line.
    void Serve(ServerOptions options) {
        server_ = std::make_unique<Server>(pty_.FarEnd(), std::move(options));
        server_->Start();
    }
    void Send(std::string_view bytes) { test::WriteAll(panel_.Fd(), bytes); }
    std::string Line(const std::string& command) { return command + '\r'; }
    // The next `count` answers, checked to be in the response layout.
    std::vector<ResponseLine> Answers(std::size_t count) {
        const std::string text = test::ReadBytes(panel_.Fd(), count * kAnswerLength);
        std::vector<ResponseLine> answers;
        // Takes whole answers only: 37 bytes would give two and leave 7 unused. A short read, like
        // an answer that does not parse, makes the list shorter, so the caller's comparison fails
        // too.
        for (std::size_t at = 0; at + kAnswerLength <= text.size(); at += kAnswerLength) {
            const auto answer = test::ParseAnswer(text.substr(at, kAnswerLength));
            EXPECT_TRUE(answer) << '"' << text << '"';
            if (answer) answers.push_back(*answer);
        }
        return answers;
    }

    // The order matters: panel_ opens the path that pty_ provides, and members are destroyed in
    // reverse, so server_ goes before the line it serves.
    testing::PtyPair pty_;
    SerialPort panel_{pty_.SlavePath()};  // opened raw, as the panel opens its port
    std::unique_ptr<Server> server_;
};

TEST_F(ServerOnPty, AnswersAReadFromTheUnitsRegisters) {
    Serve(StillUnit());
    server_->WithUnit([](Unit& unit) { unit.Set(kSystem, sysreg::kMode, 3); });
    Send(Line(protocol::ReadCommand(kSystem, sysreg::kMode)));
    EXPECT_EQ(Answers(1), (std::vector<ResponseLine>{{ResponsePrefix::Rs, sysreg::kMode, 3}}));
}

TEST_F(ServerOnPty, LinesSplitAnyhowAreAnsweredInOrderAndLineFeedsIgnored) {
    Serve(StillUnit());
    const std::string bytes = Line(protocol::ReadCommand(kSystem, sysreg::kIdentity)) + "\n" +
                              Line(protocol::MaxTalkTimeWrite(2)) + "\r" +
                              Line(protocol::ReadCommand(kSystem, sysreg::kMaxTalkTime));
    // The 31 bytes go out in seven pieces that take no notice of line ends. The extra \r makes an
    // empty line, which gets no answer, so three answers are due.
    for (std::size_t at = 0; at < bytes.size(); at += 5) Send(bytes.substr(at, 5));
    EXPECT_EQ(Answers(3), (std::vector<ResponseLine>{
                              {ResponsePrefix::Rs, sysreg::kIdentity, kIdentityValue},
                              {ResponsePrefix::Ws, sysreg::kMaxTalkTime, 120},
                              {ResponsePrefix::Rs, sysreg::kMaxTalkTime, 120},
                          }));
}

TEST_F(ServerOnPty, PanelsCommandsReachTheUnitSeenThroughWithUnit) {
    Serve(StillUnit());
    for (const auto& line : protocol::MuteLines(false, protocol::kDefaultCommandKey))
        Send(Line(line));
    // Three answers mean that the three lines have been carried out, so the status read next is
    // settled.
    ASSERT_EQ(Answers(3).size(), 3U);
    const auto status = server_->WithUnit(
        [](const Unit& unit) { return unit.Read(kSystem, sysreg::kStatus).value_or(0); });
    EXPECT_EQ(status, protocol::kStatusMute);
}

TEST_F(ServerOnPty, SplitAnswersArriveWhole) {
    ServerOptions options = StillUnit();
    options.faults.split = true;
    Serve(options);
    for (const auto station : {protocol::Unit::Station1, protocol::Unit::Station2}) {
        Send(Line(protocol::ReadCommand(station, stationreg::kHandsetVolume)));
    }
    EXPECT_EQ(Answers(2), (std::vector<ResponseLine>{
                              {ResponsePrefix::R1, stationreg::kHandsetVolume, 0x00F6},
                              {ResponsePrefix::R2, stationreg::kHandsetVolume, 0x00F6},
                          }));
}

TEST_F(ServerOnPty, SilentUnitAnswersNothingButTakesTheWrites) {
    ServerOptions options = StillUnit();
    options.faults.silent = true;
    Serve(options);
    Send(Line(protocol::MaxTalkTimeWrite(7)));
    // With no answer to wait for, the quiet 200 ms also give the write time to reach the unit.
    // Seven minutes are then held as 7 * 60 = 420 seconds.
    EXPECT_TRUE(test::StaysQuiet(panel_.Fd(), 200ms));
    EXPECT_EQ(server_->WithUnit([](const Unit& unit) {
        return unit.Read(kSystem, sysreg::kMaxTalkTime).value_or(0);
    }),
              420);
}

TEST_F(ServerOnPty, AReplayAnswersFromTheRecordingNotFromTheUnit) {
    ServerOptions options = StillUnit();
    options.replay = EventsOf({
        {0, protocol::Traffic::Sent, "rs 0000"},
        {3, protocol::Traffic::Received, "rs> 0000: 0004\r"},
        {300, protocol::Traffic::Sent, "rs 0000"},
        {302, protocol::Traffic::Received, "rs> 0000: 0002\r"},
    });
    Serve(options);
    // The same question twice in one go: the answers must follow the recording, 4 and then 2, not
    // repeat the first match.
    Send(Line("rs 0000") + Line("rs 0000"));
    EXPECT_EQ(Answers(2), (std::vector<ResponseLine>{{ResponsePrefix::Rs, sysreg::kMode, 4},
                                                     {ResponsePrefix::Rs, sysreg::kMode, 2}}));
    // The recording is played out: the unit behind it does not answer in its place.
    Send(Line("rs 0000"));
    EXPECT_TRUE(test::StaysQuiet(panel_.Fd(), 200ms));
}

TEST_F(ServerOnPty, KeepsTheLinesItReceivedOnlyWhenAsked) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        ServerOptions options = StillUnit();
        options.keepLines = keep;
        Serve(options);
        Send("rs 00");
        Send("00\r\nws 0005 0001\r");
        ASSERT_EQ(Answers(2).size(), 2U);
        EXPECT_EQ(server_->ReceivedLines(),
                  keep ? (std::vector<std::string>{"rs 0000", "ws 0005 0001"})
                       : std::vector<std::string>{});
        server_->Stop();
    }
}

// In a conversation the unit counts the talk time by the second, unless its clock is held.
TEST_F(ServerOnPty, AHeldClockLeavesTheUnitAsItWasSet) {
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold);
        ServerOptions options = StillUnit();
        options.holdClock = hold;
        Serve(options);
        server_->WithUnit([](Unit& unit) {
            unit.Set(kSystem, sysreg::kMode, 3);
            // Set after the mode, because entering a conversation restarts the count and would
            // wipe the 83.
            unit.Set(kSystem, sysreg::kTalkTime, 83);
        });
        // Longer than one second, so a running clock adds at least one count; a slow machine may
        // add more, hence a lower bound of 84 and not an exact value.
        std::this_thread::sleep_for(1200ms);
        const auto talkTime = server_->WithUnit(
            [](const Unit& unit) { return unit.Read(kSystem, sysreg::kTalkTime).value_or(0); });
        if (hold) {
            EXPECT_EQ(talkTime, 83);
        } else {
            EXPECT_GE(talkTime, 84);
        }
        server_->Stop();
    }
}

TEST_F(ServerOnPty, StopEndsServing) {
    Serve(StillUnit());
    server_->Stop();
    EXPECT_EQ(server_->WaitForEnd(0ms), Ending::Stopped);
    Send(Line(protocol::ReadCommand(kSystem, sysreg::kMode)));
    EXPECT_TRUE(test::StaysQuiet(panel_.Fd(), 200ms));
}

TEST_F(ServerOnPty, HangUpEndsServingByItself) {
    ServerOptions options = StillUnit();
    options.hangUpAfter = 50ms;
    Serve(options);
    EXPECT_EQ(server_->WaitForEnd(5s), Ending::HungUp);
    Send(Line(protocol::ReadCommand(kSystem, sysreg::kMode)));
    EXPECT_TRUE(test::StaysQuiet(panel_.Fd(), 200ms));
}

TEST(Server, PeerClosingTheLineEndsServing) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    Server server(ends[0], StillUnit());
    server.Start();
    // An empty result means still serving, which shows that the LineLost below comes from closing
    // the peer.
    ASSERT_EQ(server.WaitForEnd(0ms), std::nullopt);
    close(ends[1]);
    EXPECT_EQ(server.WaitForEnd(5s), Ending::LineLost);
    // The test closes ends[0] itself, and only after Stop, so the descriptor stays valid for as
    // long as the server may use it.
    server.Stop();
    close(ends[0]);
}

}  // namespace
}  // namespace kabinvox::sim
