// The connection on a fake clock against pseudo-terminals: its phases, the reconnect with its
// trial and back-off, and what its listeners are told and in which order. The test plays the
// unit at the master end, or the simulated unit does.

#include "serial/Connection.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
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
        case ConnectionPhase::Opening:
            return "opening";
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
    void OpenFailed(const std::string&, const OpenFailure&) override {
        events.push_back("open failed");
    }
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
    const std::vector<std::string> told = {"open failed"};
    EXPECT_EQ(log.events, told);
    clock.Advance(1min);
    EXPECT_EQ(log.events, told) << "nothing is tried after the operator's failed connect";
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

// Ports on the network whose opens wait until the test lets them end, as a host that does not
// answer holds them; it counts the opens under way and the ports closed.
class OpenGate {
  public:
    // The opens from now on wait.
    void Hold() {
        const std::lock_guard lock(mutex_);
        released_ = false;
    }
    // Every open waiting, and every later one, ends: opened, or failed.
    void Release(bool opens) {
        const std::lock_guard lock(mutex_);
        released_ = true;
        opens_ = opens;
        changed_.notify_all();
    }
    bool Pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        --waiting_;
        ++ended_;
        changed_.notify_all();
        return opens_;
    }
    std::atomic<bool> writesFail{false};
    void Closed() {
        const std::lock_guard lock(mutex_);
        ++closed_;
        changed_.notify_all();
    }
    // Waits until this many opens wait, or have ended and this many ports were closed; false
    // when that does not come within a few seconds.
    bool WaitUntilWaiting(std::size_t opens) {
        return WaitFor([&] { return waiting_ == opens; });
    }
    bool WaitUntilClosed(std::size_t ended, std::size_t closed) {
        return WaitFor([&] { return waiting_ == 0 && ended_ == ended && closed_ == closed; });
    }

  private:
    template <class Condition>
    bool WaitFor(Condition condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), condition);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool opens_ = false;
    std::size_t waiting_ = 0;
    std::size_t ended_ = 0;
    std::size_t closed_ = 0;
};

class GatedPort : public Port {
  public:
    explicit GatedPort(OpenGate& gate) : gate_(gate) {}
    bool OpenPort(const std::string&, int) override {
        open_ = gate_.Pass();
        return open_;
    }
    bool WritePort(const std::uint8_t*, std::size_t) override { return open_ && !gate_.writesFail; }
    InputState WaitInput(std::chrono::milliseconds) const override {
        return open_ ? InputState::Quiet : InputState::HungUp;
    }
    InputState WaitInput(const WakeUp& wake,
                         std::optional<std::chrono::milliseconds> timeout) const override {
        if (!open_) return InputState::HungUp;
        if (!timeout) {
            wake.Wait();
            return InputState::Woken;
        }
        return wake.WaitFor(*timeout) ? InputState::Woken : InputState::Quiet;
    }
    long ReadAvailable(std::uint8_t*, std::size_t) const override { return open_ ? 0 : -1; }
    void Close() override {
        if (open_.exchange(false)) gate_.Closed();
    }
    bool IsOpen() const override { return open_; }
    int LastError() const override { return 0; }
    OpenFailure Failure() const override {
        return open_ ? OpenFailure{} : OpenFailure{PortFailure::NoAnswer, 0, {}};
    }

  private:
    OpenGate& gate_;
    std::atomic<bool> open_{false};
};

// A port on the network whose host does not answer held the owner's thread, and with it the
// window, for the open's seconds: the open runs on a thread of its own, and what the operator
// does meanwhile drops it, its port closed once it opens and nothing told of it.
TEST(ConnectionOpenTest, AnOpenThatWaitsLeavesTheOwnersThreadFreeAndIsDroppedCleanly) {
    enum class Meanwhile {
        Nothing,
        OpenFails,
        Disconnect,
        PortChanged,
        ConnectElsewhere,
        Destroyed
    };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool opens;
        std::vector<std::string> told;
        std::size_t closed;  // ports, once every open has ended
    };
    const Case cases[] = {
        {"the open ends",
         Meanwhile::Nothing,
         true,
         {"phase opening", "opened", "phase open", "sent rs 0004"},
         0},
        {"the open fails",
         Meanwhile::OpenFails,
         false,
         {"phase opening", "phase closed", "open failed"},
         0},
        {"a disconnect", Meanwhile::Disconnect, true, {"phase opening", "phase closed"}, 1},
        {"a change of port", Meanwhile::PortChanged, true, {"phase opening", "phase closed"}, 1},
        {"a connect elsewhere",
         Meanwhile::ConnectElsewhere,
         true,
         {"phase opening", "phase closed", "phase opening", "opened", "phase open", "sent rs 0004"},
         1},
        {"the connection's end", Meanwhile::Destroyed, true, {"phase opening"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        QuietView view;
        OpenGate gate;
        ConnectionOptions options;
        options.identify = [](const std::string&) { return std::optional<PortIdentity>(); };
        options.makePort = [&](std::string_view) { return std::make_unique<GatedPort>(gate); };
        auto connection = std::make_unique<Connection>(clock, view, protocol::kDefaultCommandKey,
                                                       std::move(options));
        EventLog log(*connection);
        connection->AddListener(log);
        ASSERT_TRUE(connection->Connect("tcp://127.0.0.1:4001"));
        EXPECT_EQ(connection->Phase(), ConnectionPhase::Opening);
        ASSERT_TRUE(gate.WaitUntilWaiting(1));
        connection->ApplyReceived();
        EXPECT_EQ(connection->Phase(), ConnectionPhase::Opening) << "nothing came yet";
        std::size_t opens = 1;
        switch (c.meanwhile) {
            case Meanwhile::Nothing:
            case Meanwhile::OpenFails:
                break;
            case Meanwhile::Disconnect:
                connection->Disconnect();
                EXPECT_EQ(connection->Phase(), ConnectionPhase::Closed);
                break;
            case Meanwhile::PortChanged:
                connection->StopReconnecting();
                EXPECT_EQ(connection->Phase(), ConnectionPhase::Closed);
                break;
            case Meanwhile::ConnectElsewhere:
                ASSERT_TRUE(connection->Connect("tcp://127.0.0.1:4002"));
                ASSERT_TRUE(gate.WaitUntilWaiting(2));
                opens = 2;
                break;
            case Meanwhile::Destroyed:
                connection->RemoveListener(log);
                connection.reset();
                break;
        }
        gate.Release(c.opens);
        // A dropped open tells nobody, not even the clock.
        if (connection && connection->Phase() == ConnectionPhase::Opening) {
            ASSERT_TRUE(clock.WaitReceived());
            connection->ApplyReceived();
        }
        ASSERT_TRUE(gate.WaitUntilClosed(opens, c.closed));
        if (connection) connection->ApplyReceived();
        EXPECT_EQ(log.events, c.told);
        if (c.meanwhile == Meanwhile::OpenFails) {
            EXPECT_EQ(connection->Failure().kind, PortFailure::NoAnswer);
        }
        if (!connection) continue;
        const bool connected = connection->Phase() == ConnectionPhase::Open;
        connection->Disconnect();
        connection->RemoveListener(log);
        connection.reset();
        EXPECT_TRUE(gate.WaitUntilClosed(opens, c.closed + (connected ? 1 : 0)));
    }
}

// A try at a lost port on the network opens off the owner's thread as well; the lost phase
// lasts while it opens, its reading says so where the wait stood at 0 s, and the operator's
// change of port drops it.
TEST(ConnectionOpenTest, ATryAtALostPortOnTheNetworkOpensOffTheOwnersThread) {
    struct LastReading : ConnectionListener {
        void Health(const LinkReading& reading) override { last = reading; }
        LinkReading last;
    };
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "the tries stopped" : "the try opens");
        FakeClock clock;
        QuietView view;
        OpenGate gate;
        ConnectionOptions options;
        options.identify = [](const std::string&) { return std::optional<PortIdentity>(); };
        options.makePort = [&](std::string_view) { return std::make_unique<GatedPort>(gate); };
        Connection connection(clock, view, protocol::kDefaultCommandKey, std::move(options));
        EventLog log(connection);
        connection.AddListener(log);
        LastReading told;
        connection.AddListener(told);
        ASSERT_TRUE(connection.Connect("tcp://127.0.0.1:4001"));
        gate.Release(true);
        ASSERT_TRUE(clock.WaitReceived());
        connection.ApplyReceived();
        ASSERT_EQ(connection.Phase(), ConnectionPhase::Open);

        gate.Hold();
        gate.writesFail = true;
        clock.Advance(protocol::kPollInterval * 2);
        ASSERT_EQ(connection.Phase(), ConnectionPhase::Lost);
        gate.writesFail = false;
        clock.Advance(1s);
        ASSERT_TRUE(gate.WaitUntilWaiting(1));
        EXPECT_EQ(connection.Phase(), ConnectionPhase::Lost);
        EXPECT_EQ(told.last, connection.Reading());
        EXPECT_EQ(told.last.state, LinkState::Lost);
        EXPECT_TRUE(told.last.opening);
        log.events.clear();
        if (stopped) connection.StopReconnecting();
        gate.Release(true);
        if (stopped) {
            ASSERT_TRUE(gate.WaitUntilClosed(2, 2));
            connection.ApplyReceived();
            EXPECT_EQ(log.events, std::vector<std::string>{"phase closed"});
            EXPECT_EQ(told.last.state, LinkState::Idle);
        } else {
            ASSERT_TRUE(clock.WaitReceived());
            connection.ApplyReceived();
            const std::vector<std::string> trial = {"opened", "phase trying", "sent rs 0004"};
            EXPECT_EQ(log.events, trial);
            EXPECT_EQ(told.last.state, LinkState::Trying);
        }
        EXPECT_FALSE(told.last.opening);
        connection.Disconnect();
        connection.RemoveListener(told);
        connection.RemoveListener(log);
        EXPECT_TRUE(gate.WaitUntilClosed(2, 2));
    }
}

}  // namespace
}  // namespace kabinvox::serial
