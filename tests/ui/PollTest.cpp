// The poll tick: its lines on the wire, the refresh and the disconnect after a failed send.

#include "tests/support/PanelFixture.h"
#include "tests/support/WireLines.h"

namespace kabinvox::testing {
namespace {

class PollTest : public PanelFixture {
  protected:
    void SetUp() override { StartConnected(); }
};

TEST_F(PollTest, ATickSendsItsLinesInOrderForEachCombination) {
    struct Case {
        const char* name;
        bool meter;
        bool refresh;
        Lines expected;
    };
    // The optional groups have a fixed order: the meter's reads follow the status reads, and the
    // refresh comes last, whether or not the meter is on.
    const Case cases[] = {
        {"status only", false, false, kPollReads},
        {"meter", true, false, Join({kPollReads, kMeterReads})},
        {"refresh", false, true, Join({kPollReads, kRefreshReads})},
        {"meter and refresh", true, true, Join({kPollReads, kMeterReads, kRefreshReads})},
    };
    ui::TfmScale& w = window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.MeterActive = c.meter;
        w.RefreshRequested = c.refresh;
        // The tick is called directly, so each case gets exactly one and need not wait for the
        // timer. It also has to use up the refresh request, or every later tick would repeat those
        // reads.
        w.Timer1Timer();
        EXPECT_EQ(SentLines(), c.expected);
        EXPECT_FALSE(w.RefreshRequested);
    }
}

TEST_F(PollTest, TheFirstTickAfterConnectRefreshes) {
    // The test never sets RefreshRequested, so the refresh lines seen here come from connecting.
    // Here the real timer runs the tick.
    window().Timer1->start();
    EXPECT_EQ(SentLines("rs 005E"), Join({kPollReads, kRefreshReads}));
    window().Timer1->stop();
}

TEST_F(PollTest, AChangedModeRequestsARefreshAndTheSameModeDoesNot) {
    ui::TfmScale& w = window();
    // Uses up the refresh that follows connecting and drops its lines, so that the request below
    // can only come from the changed mode.
    w.Timer1Timer();
    SentLines();
    pty.Write("rs> 0000: 0003\r");
    ASSERT_TRUE(WaitFor([&] { return w.ComboBox6->ItemIndex() == 3; }));
    EXPECT_TRUE(w.RefreshRequested);
    w.Timer1Timer();
    EXPECT_EQ(SentLines(), Join({kPollReads, kRefreshReads}));

    // An unchanged mode shows nothing to wait for. The talk time sent after it does: 0009 is nine
    // seconds, and once 0:09 shows, the mode line before it has been handled.
    pty.Write("rs> 0000: 0003\rrs> 000F: 0009\r");
    ASSERT_TRUE(WaitFor([&] { return w.Label27->text() == QStringLiteral("0:09"); }));
    EXPECT_FALSE(w.RefreshRequested);
    w.Timer1Timer();
    EXPECT_EQ(SentLines(), kPollReads);
}

TEST_F(PollTest, AFailedLastSendMakesTheNextTickDisconnect) {
    if (!PtyPair::kCanHangUp) GTEST_SKIP() << "the far end of a COM port pair cannot hang up";
    ui::TfmScale& w = window();
    w.Send("rs 0000");
    SentLines();
    w.RefreshRequested = false;
    // The far end goes away: every send of the tick fails.
    pty.CloseMaster();
    // The first tick finds no earlier failure, so it still tries to send and leaves only the
    // failure text. The connection ends on the second tick, which finds that text.
    w.Timer1Timer();
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextTransmitFailed);
    EXPECT_TRUE(w.ConnectionActive);
    w.Timer1Timer();
    EXPECT_FALSE(w.ConnectionActive);
    EXPECT_FALSE(panel->ReceiverRunning());
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
    EXPECT_TRUE(w.btpOn->isVisibleTo(&w));
}

TEST_F(PollTest, TheFailureTextReplacedBeforeTheTickKeepsTheConnection) {
    ui::TfmScale& w = window();
    struct Case {
        const char* name;
        std::function<void()> between;
    };
    // The status bar's text is what the tick goes by, so anything that overwrites it cancels the
    // disconnect. The second case has a dash where an answer has its colon.
    const Case cases[] = {
        {"a later successful send", [&] { w.Send("rs 0000"); }},
        {"a malformed incoming line",
         [&] {
             pty.Write("rs> 0000-0001\r");
             ASSERT_TRUE(
                 WaitFor([&] { return w.StatusBar1->SimpleText() != ui::kTextTransmitFailed; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.StatusBar1->SetSimpleText(ui::kTextTransmitFailed);
        c.between();
        w.Timer1Timer();
        EXPECT_TRUE(w.ConnectionActive);
        EXPECT_EQ(SentLines().front(), "rs 0000") << "the tick polled";
    }
}

TEST_F(PollTest, TheMeterReadsStartAndStopWithTheMeter) {
    ui::TfmScale& w = window();
    // Without a pending refresh the ticks below send only the status reads and, while it is on,
    // the meter's.
    w.RefreshRequested = false;
    w.Button3->click();
    // Drops whatever the click itself sent, so that the next comparison holds the tick's lines
    // alone.
    SentLines();
    w.Timer1Timer();
    EXPECT_EQ(SentLines(), Join({kPollReads, kMeterReads}));
    w.Button4->click();
    EXPECT_EQ(SentLines(), Lines{"ws 0005 0001"});
    w.Timer1Timer();
    EXPECT_EQ(SentLines(), kPollReads);
}

}  // namespace
}  // namespace kabinvox::testing
