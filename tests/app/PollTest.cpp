// The panel's poll over a line: its timer's first tick, answers that ask for the refresh, and the
// disconnect after a failed send. The rules tick by tick are the session's own tests.

#include "tests/support/PanelFixture.h"
#include "tests/support/WireLines.h"

namespace kabinvox::testing {
namespace {

class PollTest : public PanelFixture {
  protected:
    void SetUp() override { StartConnected(); }
};

TEST_F(PollTest, TheFirstTickAfterConnectRefreshes) {
    clock.Advance(std::chrono::milliseconds(299));
    EXPECT_TRUE(SentLines().empty()) << "the first tick comes one poll interval after connect";
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(SentLines("rs 005E"), Join({kPollReads, kRefreshReads}));
    Tick();
    EXPECT_EQ(SentLines(), kPollReads);
}

TEST_F(PollTest, AChangedModeOnTheLineRequestsARefreshAndTheSameModeDoesNot) {
    ui::TfmScale& w = window();
    session().Tick();
    SentLines();
    pty.Write("rs> 0000: 0003\r");
    ASSERT_TRUE(WaitFor([&] { return w.ComboBox6->ItemIndex() == 3; }));
    session().Tick();
    EXPECT_EQ(SentLines(), Join({kPollReads, kRefreshReads}));

    pty.Write("rs> 0000: 0003\rrs> 000F: 0009\r");
    ASSERT_TRUE(WaitFor([&] { return w.Label27->text() == QStringLiteral("0:09"); }));
    session().Tick();
    EXPECT_EQ(SentLines(), kPollReads);
}

TEST_F(PollTest, AFailedLastSendMakesTheNextTickDisconnect) {
    if (!PtyPair::kCanHangUp) GTEST_SKIP() << "under wine a COM port's writes never fail";
    ui::TfmScale& w = window();
    session().Tick();
    SentLines();
    // The far end goes away: every send of the tick fails.
    pty.CloseMaster();
    Tick();
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextTransmitFailed);
    EXPECT_TRUE(session().ConnectionActive());
    Tick();
    EXPECT_FALSE(session().ConnectionActive());
    EXPECT_FALSE(panel->ReceiverRunning());
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
    EXPECT_TRUE(w.btpOn->isVisibleTo(&w));
}

// The status text shows the malformed line, as it always did, but no longer hides the failure.
TEST_F(PollTest, AMalformedLineAfterAFailedSendNoLongerKeepsTheConnection) {
    if (!PtyPair::kCanHangUp) GTEST_SKIP() << "under wine a COM port's writes never fail";
    ui::TfmScale& w = window();
    pty.CloseMaster();
    session().Send("rs 0000");
    w.ShowDiagnostics({serial::MalformedLine{"rs> 0000-0001"}});
    EXPECT_EQ(w.StatusBar1->SimpleText(), QStringLiteral("rs> 0000-0001"));
    Tick();
    EXPECT_FALSE(session().ConnectionActive());
    EXPECT_FALSE(panel->ReceiverRunning());
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
}

TEST_F(PollTest, TheMeterReadsStartAndStopWithTheMeterButtons) {
    ui::TfmScale& w = window();
    session().Tick();
    w.Button3->click();
    SentLines();
    session().Tick();
    EXPECT_EQ(SentLines(), Join({kPollReads, kMeterReads}));
    w.Button4->click();
    EXPECT_EQ(SentLines(), Lines{"ws 0005 0001"});
    session().Tick();
    EXPECT_EQ(SentLines(), kPollReads);
}

}  // namespace
}  // namespace kabinvox::testing
