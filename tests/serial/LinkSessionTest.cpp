// The link's session alone, on a stand-in port: the poll plan, the refresh, the meter and the
// failed-write rule as ticks, and what each send tells its listeners and its view.

#include "serial/LinkSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/Sequences.h"
#include "tests/support/WireLines.h"

namespace kabinvox::serial {
namespace {

using protocol::ResponseLine;
using protocol::ResponsePrefix;
using testing::Join;
using testing::kConnectQuery;
using testing::kMeterReads;
using testing::kMeterStop;
using testing::kPollReads;
using testing::kRefreshReads;
using testing::Lines;

// The view's last status and meter look, and the modes it was told.
class StatusView : public QuietView {
  public:
    void ShowLinkStatus(LinkStatus s) override { status = s; }
    void ShowMeter(bool on) override { meterShown = on; }
    void ShowUnsaved(bool on) override { unsaved = on; }
    void SelectMode(std::int32_t item) override { modes.push_back(item); }

    // Empty until the session tells the view something. A case resets the one it looks at, so that
    // "not told" and "told false" stay apart.
    std::optional<LinkStatus> status;
    std::optional<bool> meterShown;
    std::optional<bool> unsaved;
    std::vector<std::int32_t> modes;
};

// Comes back in the lines that start the meter, as "ws 0012 1234".
constexpr std::uint16_t kKey = 0x1234;

// A session on a port that takes every write unless told to refuse them, keeping the bytes.
// The cases' steps take the fixture, so its members are public.
class LinkSessionTest : public ::testing::Test {
  public:
    LinkSessionTest() {
        // The listener hears of a line after its write, with the outcome, so a line lands in one
        // list or the other. A line the session drops unsent lands in neither.
        session.OnSent([this](const std::string& line, bool taken) {
            (taken ? sent : refused).push_back(line);
        });
    }
    // The lines sent since the last call.
    Lines Sent() { return std::exchange(sent, {}); }
    // Hands the session an answer as if the unit had given it, with no bytes and no port involved.
    void Answer(std::uint16_t address, std::uint16_t value) {
        session.Apply(ResponseLine{ResponsePrefix::Rs, address, value});
    }

    StatusView view;
    bool refuse = false;
    std::string wire;
    Lines sent;
    Lines refused;
    // Declared last because its writer reads refuse and wire, and it tells view: members are built
    // in order and destroyed in reverse, so all three outlive it.
    LinkSession session{view,
                        [this](std::span<const std::uint8_t> bytes) {
                            // A refused write leaves wire as it was, so wire holds just the bytes
                            // that were taken.
                            if (refuse) return false;
                            wire.append(bytes.begin(), bytes.end());
                            return true;
                        },
                        kKey};
};

// The expected lines show what a tick adds to the poll reads: the meter's while it is on, then the
// refresh when one is due. One is due after a connect, after a mode that differs from the last one
// heard, or when the owner asks.
TEST_F(LinkSessionTest, EachTickSendsWhatTheFlagsAndTheAnswersAsk) {
    using Step = std::function<void(LinkSessionTest&)>;
    const Step tick = [](LinkSessionTest& t) { t.session.Tick(); };
    const Step meterOn = [](LinkSessionTest& t) { t.session.ToggleMeter(); };
    // With the steps tick, mode 3, tick, mode 3, the second tick takes the refresh that the first
    // 3 raised, and the repeated 3 raises none. Mode 0 is a change too on a new connection, so "no
    // mode yet" must not be kept as 0.
    const auto mode = [](std::uint16_t value) {
        return [value](LinkSessionTest& t) { t.Answer(protocol::sysreg::kMode, value); };
    };
    struct Case {
        const char* name;
        std::vector<Step> before;  // after the connect, before the tick looked at
        Lines tick;
    };
    const Case cases[] = {
        {"the first tick after connect refreshes", {}, Join({kPollReads, kRefreshReads})},
        {"the next one does not", {tick}, kPollReads},
        {"a changed mode refreshes", {tick, mode(3)}, Join({kPollReads, kRefreshReads})},
        {"the first mode of a connection counts as a change",
         {tick, mode(0)},
         Join({kPollReads, kRefreshReads})},
        {"the same mode again does not", {tick, mode(3), tick, mode(3)}, kPollReads},
        {"the meter's reads with the meter", {tick, meterOn}, Join({kPollReads, kMeterReads})},
        {"meter and refresh in table order",
         {meterOn},
         Join({kPollReads, kMeterReads, kRefreshReads})},
        {"no meter reads once it is off", {tick, meterOn, tick, meterOn}, kPollReads},
        {"a refresh asked by the owner",
         {tick, [](LinkSessionTest& t) { t.session.RequestRefresh(); }},
         Join({kPollReads, kRefreshReads})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.Connected();
        for (const Step& step : c.before) step(*this);
        // Drops the connect query, the lines of earlier ticks and those that start or stop the
        // meter, so that the tick looked at is compared alone.
        Sent();
        EXPECT_TRUE(session.Tick());
        EXPECT_EQ(Sent(), c.tick);
        // The tick uses the request up; were it left set, the next tick would refresh again.
        EXPECT_FALSE(session.RefreshRequested());
        // Also turns the meter off. If a case left it on, the next case's toggle would switch it
        // off instead of on.
        session.StopPolling();
    }
}

TEST_F(LinkSessionTest, ATickAfterAFailedWriteEndsTheConnectionWhateverCameBetween) {
    using Step = std::function<void(LinkSessionTest&)>;
    // Refuses one write and then opens the port again, so the tick has to act on the failure it
    // remembers, not on the state the port is in now.
    const Step fail = [](LinkSessionTest& t) {
        t.refuse = true;
        t.session.Send("rs 0000");
        t.refuse = false;
    };
    const Step send = [](LinkSessionTest& t) { t.session.Send("rs 0000"); };
    struct Case {
        const char* name;
        std::vector<Step> before;
        bool polls;
        // The steps in before run after the connect, so a failure ahead of it needs a flag of its
        // own.
        bool failedBeforeConnect = false;
    };
    const Case cases[] = {
        {"nothing failed", {send}, true},
        {"the last write failed", {send, fail}, false},
        {"a later write was taken", {fail, send}, true},
        {"an answer came after the failure",
         {fail,
          [](LinkSessionTest& t) {
              t.session.Apply(ResponseLine{ResponsePrefix::Rs, protocol::sysreg::kMode, 1});
          }},
         false},
        {"the failure came before the connect, whose own look replaces it", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The port takes writes again after this, so the connect query goes out and the old
        // failure no longer counts at the tick.
        if (c.failedBeforeConnect) fail(*this);
        session.Connected();
        for (const Step& step : c.before) step(*this);
        Sent();
        EXPECT_EQ(session.Tick(), c.polls);
        EXPECT_EQ(session.ConnectionActive(), c.polls);
        EXPECT_EQ(Sent().empty(), !c.polls) << "a tick that ends the connection sends nothing";
        session.StopPolling();
    }
}

// The failed connect query does not end the connection: the first tick still runs and fails at its
// own first line, and that is the failure the second tick finds.
TEST_F(LinkSessionTest, APortThatFailsFromTheStartEndsAtTheSecondTick) {
    refuse = true;
    session.Connected();
    EXPECT_EQ(refused, Lines{kConnectQuery});
    EXPECT_EQ(view.status, LinkStatus::Connected) << "the connect's own look wins over its send";
    EXPECT_TRUE(session.Tick());
    EXPECT_EQ(view.status, LinkStatus::TransmitFailed);
    EXPECT_FALSE(session.Tick());
    EXPECT_FALSE(session.ConnectionActive());
}

// A stalled port held up the window once for about 1.1 s: each line of a tick waited out its
// write's deadline in turn. A tick sends nothing after its first write that failed, and the
// next tick ends the connection.
TEST_F(LinkSessionTest, ATickSendsNothingAfterItsFirstFailedWrite) {
    // The lines of the first tick after a connect: no meter, but the refresh. The loop takes its
    // expected lines from this list by position.
    const Lines tick = protocol::PollLines(false, true);
    std::size_t takenBeforeStall = 0;
    // Added beside the fixture's listener, which goes on filling sent and refused. It counts down
    // as lines are taken: with 5, the fifth line sets refuse and the sixth, tick[5], is the one
    // refused. At zero it does nothing.
    session.OnSent([&](const std::string&, bool) {
        if (takenBeforeStall > 0 && --takenBeforeStall == 0) refuse = true;
    });
    for (const std::size_t taken : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(taken);
        refuse = false;
        session.Connected();
        Sent();
        // Clears the stop line that StopPolling sent into the stalled port at the end of the round
        // before.
        refused.clear();
        // Set after the connect, so that its query is not counted. With 0 the countdown never
        // starts, so the next line sets refuse directly.
        takenBeforeStall = taken;
        refuse = taken == 0;
        EXPECT_TRUE(session.Tick());
        EXPECT_EQ(Sent(), Lines(tick.begin(), tick.begin() + static_cast<std::ptrdiff_t>(taken)));
        EXPECT_EQ(refused, Lines{tick[taken]});
        EXPECT_FALSE(session.Tick());
        EXPECT_EQ(refused, Lines{tick[taken]}) << "the ending tick sends nothing";
        session.StopPolling();
    }
}

// A line of 255 characters goes out as 256 bytes with its carriage return. One of 256 has no room
// for it and is dropped whole, not cut short. No connect comes first, as Send works without one.
TEST_F(LinkSessionTest, TheSenderWritesTheLineAndACarriageReturnAndTellsTheOutcome) {
    struct Case {
        const char* name;
        std::string line;
        bool refuse;
        std::string wire;  // what reached the port
        // Empty where the line is dropped unsent: then neither the view nor the listeners hear of
        // it.
        std::optional<LinkStatus> status;
    };
    const Case cases[] = {
        {"taken", "rs 0000", false, "rs 0000\r", LinkStatus::Connected},
        {"refused", "rs 0000", true, "", LinkStatus::TransmitFailed},
        {"the longest the buffer holds", std::string(255, 'r'), false, std::string(255, 'r') + "\r",
         LinkStatus::Connected},
        {"too long for the buffer: nothing", std::string(256, 'r'), false, "", std::nullopt},
        {"empty: nothing", "", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.status.reset();
        wire.clear();
        sent.clear();
        refused.clear();
        refuse = c.refuse;
        session.Send(c.line);
        EXPECT_EQ(wire, c.wire);
        EXPECT_EQ(view.status, c.status);
        const bool told = c.status.has_value();
        EXPECT_EQ(sent, told && !c.refuse ? Lines{c.line} : Lines{});
        EXPECT_EQ(refused, told && c.refuse ? Lines{c.line} : Lines{});
        // The two dropped lines follow one that was taken, so the flag is expected clear: dropping
        // a line is no failed write.
        EXPECT_EQ(session.WriteFailed(), c.refuse);
    }
}

// The outcome goes back to the caller and to the listeners. A refused trial must not set the
// failure flag, since a tick takes that flag as the end of a connection.
TEST_F(LinkSessionTest, ATrialQueryIsToldToTheListenersButLeavesTheStatusAndTheFlags) {
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "refused");
        view.status.reset();
        refuse = !taken;
        EXPECT_EQ(session.SendTrialQuery(), taken);
        EXPECT_EQ(taken ? Sent() : std::exchange(refused, {}), Lines{kConnectQuery});
        EXPECT_FALSE(view.status.has_value());
        EXPECT_FALSE(session.WriteFailed());
        EXPECT_FALSE(session.ConnectionActive());
    }
}

TEST_F(LinkSessionTest, TheMeterNeedsAConnectionAndEveryStopSendsItsLine) {
    session.ToggleMeter();
    EXPECT_TRUE(Sent().empty()) << "no meter without a connection";
    EXPECT_FALSE(session.MeterActive());
    session.Connected();
    Sent();
    session.ToggleMeter();
    // Starting the meter sends its seven lines at once, without waiting for a tick; the second
    // carries the session's key.
    EXPECT_EQ(Sent(), (Lines{"ws 0010 0004", "ws 0012 1234", "ws 0005 0000", "w1 0E00 0006",
                             "w1 0E02 000B", "w2 0E00 0006", "w2 0E02 000B"}));
    EXPECT_TRUE(session.MeterActive());
    EXPECT_EQ(view.meterShown, true);
    session.StopPolling();
    EXPECT_EQ(Sent(), Lines{kMeterStop});
    EXPECT_FALSE(session.MeterActive());
    EXPECT_EQ(view.meterShown, false);
    EXPECT_FALSE(session.ConnectionActive());
    session.StopPolling();
    EXPECT_EQ(Sent(), Lines{kMeterStop}) << "also with the meter already off";
}

TEST_F(LinkSessionTest, WritesToTheUnitMarkTheSettingsUnsavedUntilTheyAreStored) {
    struct Case {
        const char* name;
        std::function<void(LinkSession&)> intent;
        // Empty means the view is not told, so its mark stays as it was; false means it is told
        // that nothing is left to store.
        std::optional<bool> unsaved;
    };
    const Case cases[] = {
        {"a volume", [](LinkSession& s) { s.SetVolume(protocol::Channel::DriverSpeaker, 90); },
         true},
        {"the handsets", [](LinkSession& s) { s.SetHandsets(true, false); }, true},
        {"a maximum talk time", [](LinkSession& s) { s.ApplyMaxTalkTime("5"); }, true},
        {"an integer out of range, though nothing went out",
         [](LinkSession& s) { s.ApplyMaxTalkTime("31"); }, true},
        {"no integer", [](LinkSession& s) { s.ApplyMaxTalkTime("five"); }, std::nullopt},
        {"the mute line", [](LinkSession& s) { s.SwitchMute(false); }, std::nullopt},
        {"a talk-timer preset", [](LinkSession& s) { s.PresetTalkTimer("5"); }, std::nullopt},
        {"the store", [](LinkSession& s) { s.Store(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.unsaved.reset();
        // Runs without a connection: the mark follows the intent, not an answer from the unit. So
        // "31" sets it though nothing is sent, while "five" gives no number and leaves it alone.
        c.intent(session);
        EXPECT_EQ(view.unsaved, c.unsaved);
    }
}

TEST_F(LinkSessionTest, TextIntentsSendOnlyAnIntegerInRange) {
    // The range is 1 to 30 for both intents. "$1E" is read as hexadecimal, 0x1E = 30, and is just
    // in range.
    struct Case {
        std::string text;
        TextIntent outcome;
    };
    const Case cases[] = {
        {"1", TextIntent::Sent},        {"30", TextIntent::Sent},
        {"0", TextIntent::OutOfRange},  {"31", TextIntent::OutOfRange},
        {"", TextIntent::NotAnInteger}, {"1.5", TextIntent::NotAnInteger},
        {"$1E", TextIntent::Sent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Sent();
        EXPECT_EQ(session.ApplyMaxTalkTime(c.text), c.outcome);
        // Sent() empties the list, so the count further down is the second intent's alone.
        EXPECT_EQ(Sent().size(), c.outcome == TextIntent::Sent ? 1U : 0U);
        EXPECT_EQ(session.PresetTalkTimer(c.text), c.outcome);
        EXPECT_EQ(Sent().size(), c.outcome == TextIntent::Sent ? 1U : 0U);
    }
}

TEST_F(LinkSessionTest, EveryConnectStartsTheModeCacheAfresh) {
    session.Connected();
    Answer(protocol::sysreg::kMode, 3);
    // The same mode again, so the view is not told: three answers in this test make two entries in
    // modes, one for each connection.
    Answer(protocol::sysreg::kMode, 3);
    session.StopPolling();
    session.Disconnected();
    EXPECT_EQ(view.status, LinkStatus::Disconnected);
    session.Connected();
    Answer(protocol::sysreg::kMode, 3);
    EXPECT_EQ(view.modes, (std::vector<std::int32_t>{3, 3}));
}

// The panel's window is built after the session and dies before it: what the session tells goes
// to the view it was last shown in, never to one it left.
TEST_F(LinkSessionTest, AViewTheSessionLeftIsToldNothingMore) {
    // Dies before the session, which belongs to the fixture, so the session must be shown in
    // another view before this one goes out of scope.
    StatusView window;
    session.ShowIn(window);
    session.Connected();
    Answer(protocol::sysreg::kMode, 2);
    EXPECT_EQ(window.status, LinkStatus::Connected);
    EXPECT_EQ(window.modes, (std::vector<std::int32_t>{2}));
    EXPECT_FALSE(view.status.has_value());
    EXPECT_TRUE(view.modes.empty());

    // Comes before the disconnect, so view hears of it and window keeps Connected, the last status
    // it was told.
    session.ShowIn(view);
    session.Disconnected();
    EXPECT_EQ(view.status, LinkStatus::Disconnected);
    EXPECT_EQ(window.status, LinkStatus::Connected);
}

}  // namespace
}  // namespace kabinvox::serial
