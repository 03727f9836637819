// The connection on a fake clock against pseudo-terminals: its phases, the reconnect with its
// trial and back-off, and what its listeners are told and in which order. The test plays the
// unit at the master end, or the simulated unit does.

#include "serial/Connection.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "protocol/ResponseText.h"
#include "protocol/Sequences.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/PortLink.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"
#include "tools/sim/Server.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using protocol::ResponseLine;
using protocol::ResponsePrefix;
using testing::FakeClock;
using testing::PtyPair;

const char* PhaseName(ConnectionPhase phase) {
    switch (phase) {
        case ConnectionPhase::Closed:
            return "closed";
        case ConnectionPhase::Open:
            return "open";
        case ConnectionPhase::Lost:
            return "lost";
        case ConnectionPhase::Trying:
            return "trying";
    }
    return "?";
}

// Every event as a line of text, in the order told.
class EventLog : public ConnectionListener {
  public:
    explicit EventLog(const Connection& connection) : connection_(connection) {}
    void Opened(const std::string&, Clock::time_point) override { events.push_back("opened"); }
    void Sent(const std::string& line, bool taken) override {
        events.push_back((taken ? "sent " : "refused ") + line);
    }
    void Answer(const ResponseLine& answer, bool matched) override {
        events.push_back((matched ? "answer " : "stray ") + protocol::ResponseWire(answer));
        if (matched) ++matched_;
    }
    void PhaseChanged(ConnectionPhase phase) override {
        events.push_back(std::string("phase ") + PhaseName(phase));
    }
    void Diagnostics(const std::vector<ReceiveResult>& slice) override {
        for (const ReceiveResult& result : slice)
            if (const auto* malformed = std::get_if<MalformedLine>(&result))
                events.push_back("malformed " + malformed->text);
    }
    void Ending() override {
        events.push_back(connection_.ReceiverRunning() ? "ending, still receiving"
                                                       : "ending, receive side stopped");
    }
    std::size_t Matched() const { return matched_; }

    std::vector<std::string> events;

  private:
    const Connection& connection_;
    std::size_t matched_ = 0;
};

class ConnectionTest : public ::testing::Test {
  protected:
    ConnectionTest() { connection.AddListener(log); }
    ~ConnectionTest() override {
        connection.RemoveListener(log);
        std::filesystem::remove_all(sysfsRoot);
    }

    // Applies what the receive side hands over until the condition holds; false when it does
    // not within a few seconds.
    template <class Condition>
    bool ApplyUntil(Condition condition) {
        const auto until = Clock::now() + 5s;
        while (!condition()) {
            if (Clock::now() > until) return false;
            clock.WaitReceived(20ms);
            connection.ApplyReceived();
        }
        return true;
    }
    // Waits for the lines the connection sent, with their CRs.
    static bool Read(PtyPair& line, const testing::Lines& lines) {
        std::string wire;
        for (const std::string& l : lines) wire += l + '\r';
        return line.ReadBytes(wire.size()) == wire;
    }
    std::int64_t RetrySeconds() const { return connection.Reading().retrySeconds; }

    FakeClock clock;
    QuietView view;
    // Who a port is, from a sysfs of the test's own in which a pseudo-terminal may stand for a
    // USB adapter.
    const std::filesystem::path sysfsRoot =
        std::filesystem::path(::testing::TempDir()) /
        ("kabinvox-connection-sysfs-" + std::to_string(::getpid()));
    testing::FakeSysfs sysfs{sysfsRoot};
    Connection connection{clock, view, protocol::kDefaultCommandKey, sysfs.Options()};
    EventLog log{connection};
    PtyPair pty;
};

TEST_F(ConnectionTest, ConnectAndDisconnectTellTheirStepsInOrder) {
    ASSERT_TRUE(connection.Connect(pty.SlavePath()));
    EXPECT_EQ(connection.Phase(), ConnectionPhase::Open);
    EXPECT_TRUE(connection.Polling());
    ASSERT_TRUE(Read(pty, {testing::kConnectQuery}));
    pty.Write(protocol::ResponseWire({ResponsePrefix::Rs, protocol::sysreg::kIdentity, 3}));
    ASSERT_TRUE(ApplyUntil([&] { return log.Matched() == 1; }));
    EXPECT_EQ(connection.Reading().state, LinkState::Answering);

    connection.Disconnect();
    const std::vector<std::string> expected = {
        "opened",
        "phase open",
        "sent rs 0004",
        "answer rs> 0004: 0003\r",
        // Whatever runs on the connection ends while it can still see what comes in.
        "ending, still receiving",
        "sent ws 0005 0001",
        "phase closed",
    };
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(connection.Phase(), ConnectionPhase::Closed);
    EXPECT_FALSE(connection.ReceiverRunning());
    EXPECT_FALSE(connection.Polling());
    EXPECT_EQ(connection.Reading(), LinkReading{});
    EXPECT_TRUE(Read(pty, {testing::kMeterStop}));
}

TEST_F(ConnectionTest, APortThatWillNotOpenIsToldAndNothingElseChanges) {
    EXPECT_FALSE(connection.Connect("/dev/kabinvox-no-such-port"));
    EXPECT_EQ(connection.Failure().kind, PortFailure::NoSuchDevice);
    EXPECT_EQ(connection.Phase(), ConnectionPhase::Closed);
    EXPECT_FALSE(connection.Reconnecting());
    EXPECT_TRUE(log.events.empty());
    clock.Advance(1min);
    EXPECT_TRUE(log.events.empty()) << "nothing is tried after the operator's failed connect";
}

// A run that answers each answer with a line of its own, unless its connection has ended.
class EchoRun : public ConnectionListener {
  public:
    explicit EchoRun(Connection& connection) : connection_(connection) {}
    void Answer(const ResponseLine&, bool) override {
        if (!ended) connection_.Session().Send("r1 023A");
    }
    void Ending() override { ended = true; }
    bool ended = false;

  private:
    Connection& connection_;
};

// Answers the receive side handed over before the disconnect are applied during its stop: a
// run that went on from them sent its lines after the meter's last line.
TEST_F(ConnectionTest, EndingComesFirstSoThatNoLineFollowsTheMeterStop) {
    EchoRun run(connection);
    connection.AddListener(run);
    ASSERT_TRUE(connection.Connect(pty.SlavePath()));
    ASSERT_TRUE(Read(pty, {testing::kConnectQuery}));
    std::string answers;
    for (int i = 0; i < 5; ++i)
        answers += protocol::ResponseWire({ResponsePrefix::Rs, protocol::sysreg::kIdentity, 3});
    pty.Write(answers);
    // Handed over, and not applied until the disconnect.
    ASSERT_TRUE(clock.WaitReceived());
    connection.Disconnect();
    connection.RemoveListener(run);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(pty.ReadUntilQuiet(50ms), std::string(testing::kMeterStop) + '\r');
}

// Which answers answered a line sent is the log's to say; only they count for the link's
// health. The unit answers in order: an answer to a later line gives up the earlier ones.
TEST_F(ConnectionTest, OnlyAnswersToTheLinesSentCount) {
    const ResponseLine mode{ResponsePrefix::Rs, protocol::sysreg::kMode, 3};
    const ResponseLine status{ResponsePrefix::Rs, protocol::sysreg::kStatus, 0};
    const ResponseLine refused{ResponsePrefix::Err, protocol::sysreg::kMode, 0};
    const ResponseLine unreadable{ResponsePrefix::Err, 0, 0};
    struct Case {
        const char* name;
        testing::Lines sent;
        std::vector<ResponseLine> answers;
        std::size_t matched;
        LinkState state;
    };
    const Case cases[] = {
        {"the answer to the line sent", {"rs 0000"}, {mode}, 1, LinkState::Answering},
        {"answers to lines never sent", {"rs 0000"}, {status, status}, 0, LinkState::Idle},
        {"an answer with nothing sent", {}, {mode}, 0, LinkState::Idle},
        {"the same register of another unit", {"r1 0000"}, {mode}, 0, LinkState::Idle},
        {"one answer for one line", {"rs 0000"}, {mode, mode}, 1, LinkState::Answering},
        {"Err for the line sent", {"rs 0000"}, {refused}, 1, LinkState::Refusing},
        {"Err for a line the unit could not read",
         {"rs 0000"},
         {unreadable},
         1,
         LinkState::Refusing},
        {"an older line is given up",
         {"rs 0000", "rs 0001"},
         {status, mode},
         1,
         LinkState::Answering},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair line;
        EventLog told(connection);
        connection.AddListener(told);
        ASSERT_TRUE(connection.Connect(line.SlavePath()));
        // The connect query is given up by the first answer that matches a later line.
        connection.Session().Send(c.sent);
        std::string wire;
        for (const ResponseLine& answer : c.answers) wire += protocol::ResponseWire(answer);
        line.Write(wire);
        const auto answers = [&] {
            return std::ranges::count_if(told.events, [](const std::string& e) {
                return e.starts_with("answer") || e.starts_with("stray");
            });
        };
        ASSERT_TRUE(
            ApplyUntil([&] { return answers() == static_cast<std::ptrdiff_t>(c.answers.size()); }));
        EXPECT_EQ(told.Matched(), c.matched);
        EXPECT_EQ(connection.Reading().state, c.state);
        connection.RemoveListener(told);
        connection.Disconnect();
    }
}

// A late unit still held answers to lines an earlier process sent when this connection
// opened: they come first, and one to a line of the same name as this connection's was taken
// for its own, so that a profile run read an earlier asker's value and took the next answer for
// its read-back. Until the answer to the connection's first line they are held back from the
// log; a first answer that never comes holds them back only for its time.
TEST_F(ConnectionTest, AnEarlierProcesssLateAnswersAreNotTakenForTheConnectionsOwn) {
    const std::string handsetsRead = "rs 005E";
    const ResponseLine identity{ResponsePrefix::Rs, protocol::sysreg::kIdentity, 0x0205};
    const ResponseLine stale{ResponsePrefix::Rs, protocol::sysreg::kHandsetPresence, 3};
    const ResponseLine own{ResponsePrefix::Rs, protocol::sysreg::kHandsetPresence, 1};
    for (const bool firstAnswered : {true, false}) {
        SCOPED_TRACE(firstAnswered ? "the first line answered" : "the first answer lost");
        PtyPair line;
        const std::size_t since = connection.Log().NextSend();
        ASSERT_TRUE(connection.Connect(line.SlavePath()));
        connection.Session().Send({handsetsRead});
        ASSERT_TRUE(Read(line, {testing::kConnectQuery, handsetsRead}));
        const auto answered = [&] { return connection.Log().AnswerSince(handsetsRead, since); };
        const std::size_t before = log.Matched();
        line.Write(protocol::ResponseWire(stale));
        ASSERT_TRUE(ApplyUntil([&] { return log.Matched() == before + 1; }));
        EXPECT_FALSE(answered());
        EXPECT_TRUE(connection.Log().Awaiting(handsetsRead, since));
        if (firstAnswered) {
            line.Write(protocol::ResponseWire(identity) + protocol::ResponseWire(own));
            ASSERT_TRUE(ApplyUntil([&] { return answered().has_value(); }));
            EXPECT_EQ(answered(), own);
            EXPECT_EQ(connection.Log().AnswerSince(testing::kConnectQuery, since), identity);
        } else {
            clock.Advance(Connection::kFirstAnswerTime - 1ms);
            EXPECT_FALSE(answered());
            clock.Advance(1ms);
            EXPECT_EQ(answered(), stale) << "taken for the connection's own in the end";
        }
        connection.Disconnect();
    }
}

// The adapter is pulled and stays away: each open that fails waits twice as long as the one
// before, up to 30 s, as a try that goes unanswered does. It was tried every second for ever.
TEST_F(ConnectionTest, AVanishedPortIsTriedEverMoreRarelyUntilItAnswersAgain) {
    const std::string link = ::testing::TempDir() + "kabinvox-connection-port";
    sysfs.RecordUsb(pty.SlavePath(), "0403", "6001", "A50285BI");
    testing::PointLink(link, pty.SlavePath());
    ASSERT_TRUE(connection.Connect(link));
    ASSERT_TRUE(Read(pty, {testing::kConnectQuery}));
    testing::PointLink(link, "/dev/kabinvox-no-such-port");
    pty.CloseMaster();
    // The first tick's writes fail, and the next tick ends the connection.
    clock.Advance(protocol::kPollInterval * 2);
    ASSERT_EQ(connection.Phase(), ConnectionPhase::Lost);
    EXPECT_FALSE(connection.ReceiverRunning());

    std::vector<std::int64_t> waits = {RetrySeconds()};
    for (int tries = 0; tries < 6; ++tries) {
        clock.Advance(std::chrono::seconds(RetrySeconds()));
        ASSERT_EQ(connection.Phase(), ConnectionPhase::Lost);
        waits.push_back(RetrySeconds());
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{1, 2, 4, 8, 16, 30, 30}));
    // Not a second early.
    clock.Advance(29s);
    EXPECT_EQ(RetrySeconds(), 1);

    // The unit is plugged in again behind the name, the same adapter under a node of its own.
    PtyPair replugged;
    sysfs.RecordUsb(replugged.SlavePath(), "0403", "6001", "A50285BI");
    sim::Server unit(replugged.FarEnd(), testing::StillUnit());
    unit.Start();
    testing::PointLink(link, replugged.SlavePath());
    const std::size_t before = log.events.size();
    clock.Advance(1s);
    EXPECT_EQ(connection.Phase(), ConnectionPhase::Trying);
    EXPECT_FALSE(connection.Polling());
    ASSERT_TRUE(ApplyUntil([&] { return connection.Phase() == ConnectionPhase::Open; }));
    EXPECT_TRUE(connection.Polling());
    EXPECT_EQ(connection.Reading().state, LinkState::Answering);
    const std::vector<std::string> trial(log.events.begin() + static_cast<std::ptrdiff_t>(before),
                                         log.events.end());
    // The trial's answer reaches nobody: it only opens the connection.
    const std::vector<std::string> expected = {"opened", "phase trying", "sent rs 0004",
                                               "phase open"};
    EXPECT_EQ(trial, expected);

    // A connection that lasted half a minute brings the first wait back; a shorter one would
    // be a failed try.
    clock.Advance(LinkHealth::kSteadyConnection);
    ASSERT_EQ(connection.Phase(), ConnectionPhase::Open);
    unit.Stop();
    replugged.CloseMaster();
    testing::PointLink(link, "/dev/kabinvox-no-such-port");
    clock.Advance(protocol::kPollInterval * 2);
    ASSERT_EQ(connection.Phase(), ConnectionPhase::Lost);
    EXPECT_EQ(RetrySeconds(), 1);
    ::unlink(link.c_str());
}

// A device that took the lost port's name got the connect query and was held in raw mode for
// the trial's 1.5 s at every try, and a shell reading it lost its input: a try opens the name
// only for the device the connection was made with. Here the name points at another
// pseudo-terminal, and then at another adapter of the same make; each skipped try is a failed
// one.
TEST_F(ConnectionTest, AStrangerBehindTheNameIsNeverOpenedAndTheWaitDoubles) {
    const std::string link = ::testing::TempDir() + "kabinvox-connection-stranger";
    sysfs.RecordUsb(pty.SlavePath(), "0403", "6001", "A50285BI");
    testing::PointLink(link, pty.SlavePath());
    ASSERT_TRUE(connection.Connect(link));
    ASSERT_TRUE(Read(pty, {testing::kConnectQuery}));
    PtyPair stranger;
    PtyPair otherAdapter;
    sysfs.RecordUsb(otherAdapter.SlavePath(), "0403", "6001", "FT9XYZ12");
    testing::PointLink(link, stranger.SlavePath());
    pty.CloseMaster();
    clock.Advance(protocol::kPollInterval * 2);
    ASSERT_EQ(RetrySeconds(), 1);
    EXPECT_FALSE(connection.Reading().anotherDevice) << "not tried yet";
    const std::size_t before = log.events.size();
    clock.Advance(1s);
    EXPECT_EQ(connection.Phase(), ConnectionPhase::Lost);
    EXPECT_EQ(RetrySeconds(), 2);
    EXPECT_TRUE(connection.Reading().anotherDevice) << "the operator is told why it waits";
    testing::PointLink(link, otherAdapter.SlavePath());
    clock.Advance(2s);
    EXPECT_EQ(connection.Phase(), ConnectionPhase::Lost);
    EXPECT_EQ(RetrySeconds(), 4);
    EXPECT_TRUE(connection.Reading().anotherDevice);
    EXPECT_FALSE(connection.ReceiverRunning());
    EXPECT_EQ(std::vector<std::string>(log.events.begin() + static_cast<std::ptrdiff_t>(before),
                                       log.events.end()),
              std::vector<std::string>{})
        << "nothing opened, nothing sent";
    EXPECT_EQ(stranger.ReadUntilQuiet(50ms), "");
    EXPECT_EQ(otherAdapter.ReadUntilQuiet(50ms), "");
    ::unlink(link.c_str());
}

// What a try read before its trial's answer went to nobody, the debug view's bad lines among
// it: the trial's slice was cut up to its answer before its diagnostics were told. Whether the
// trial passes or not, what it read is shown.
TEST_F(ConnectionTest, WhatATrialReadBeforeItsAnswerReachesTheDiagnostics) {
    const std::string link = ::testing::TempDir() + "kabinvox-connection-trial-lines";
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the trial answered" : "the trial unanswered");
        PtyPair first;
        sysfs.RecordUsb(first.SlavePath(), "0403", "6001", "A50285BI");
        testing::PointLink(link, first.SlavePath());
        ASSERT_TRUE(connection.Connect(link));
        ASSERT_TRUE(Read(first, {testing::kConnectQuery}));
        testing::PointLink(link, "/dev/kabinvox-no-such-port");
        first.CloseMaster();
        clock.Advance(protocol::kPollInterval * 2);
        ASSERT_EQ(connection.Phase(), ConnectionPhase::Lost);

        PtyPair replugged;
        sysfs.RecordUsb(replugged.SlavePath(), "0403", "6001", "A50285BI");
        testing::PointLink(link, replugged.SlavePath());
        clock.Advance(std::chrono::seconds(RetrySeconds()));
        ASSERT_EQ(connection.Phase(), ConnectionPhase::Trying);
        ASSERT_TRUE(Read(replugged, {testing::kConnectQuery}));
        std::string wire = "rs> 0004. 0205\r";
        if (answered)
            wire += protocol::ResponseWire({ResponsePrefix::Rs, protocol::sysreg::kIdentity, 3});
        replugged.Write(wire);
        const auto shown = [&] {
            return std::ranges::count_if(log.events, [](const std::string& e) {
                return e.starts_with("malformed") && e.ends_with("0004. 0205");
            });
        };
        ASSERT_TRUE(ApplyUntil([&] { return shown() == 1; }));
        if (answered) {
            ASSERT_TRUE(ApplyUntil([&] { return connection.Phase() == ConnectionPhase::Open; }));
        } else {
            clock.Advance(Connection::kFirstAnswerTime);
            EXPECT_EQ(connection.Phase(), ConnectionPhase::Lost);
        }
        connection.Disconnect();
        log.events.clear();
    }
    ::unlink(link.c_str());
}

// The operator's choice ends the tries, and the next loss starts again from the first wait.
TEST_F(ConnectionTest, TheOperatorsConnectOrDisconnectEndsTheTriesAndTheBackOff) {
    const std::string link = ::testing::TempDir() + "kabinvox-connection-choice";
    enum class Choice { Disconnect, ConnectElsewhere, PortChanged };
    for (const Choice choice :
         {Choice::Disconnect, Choice::ConnectElsewhere, Choice::PortChanged}) {
        SCOPED_TRACE(static_cast<int>(choice));
        PtyPair first;
        testing::PointLink(link, first.SlavePath());
        ASSERT_TRUE(connection.Connect(link));
        testing::PointLink(link, "/dev/kabinvox-no-such-port");
        first.CloseMaster();
        clock.Advance(protocol::kPollInterval * 2);
        clock.Advance(1s);
        clock.Advance(2s);
        ASSERT_EQ(RetrySeconds(), 4);
        EXPECT_FALSE(connection.Reading().anotherDevice) << "a name that leads nowhere";
        PtyPair second;
        switch (choice) {
            case Choice::Disconnect:
                connection.Disconnect();
                break;
            case Choice::ConnectElsewhere:
                ASSERT_TRUE(connection.Connect(second.SlavePath()));
                break;
            case Choice::PortChanged:
                connection.StopReconnecting();
                break;
        }
        EXPECT_FALSE(connection.Reconnecting());
        if (choice != Choice::ConnectElsewhere) {
            EXPECT_EQ(connection.Reading(), LinkReading{});
            clock.Advance(1min);
            EXPECT_EQ(connection.Phase(), ConnectionPhase::Closed) << "nothing more is tried";
            testing::PointLink(link, second.SlavePath());
            ASSERT_TRUE(connection.Connect(link));
        }
        second.CloseMaster();
        clock.Advance(protocol::kPollInterval * 2);
        EXPECT_EQ(RetrySeconds(), 1);
        connection.Disconnect();
    }
    ::unlink(link.c_str());
}

}  // namespace
}  // namespace kabinvox::serial
