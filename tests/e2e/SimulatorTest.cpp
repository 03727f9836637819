// The panel and the simulated unit on one pseudo-terminal, headless, both in this process.

#include <QTest>
#include <memory>

#include "protocol/Protocol.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/StillUnit.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using sim::Server;
using sim::ServerOptions;
using sim::Unit;

// Each test starts a simulated unit on the far end of a pseudo-terminal, connects the panel to the
// near end and checks one from the other's side. A change made in the unit's registers must come
// up in the window through the poll, and a click or slider move must come back as a register value
// or a state file. WaitFor bridges the two, since neither side answers at once. The panel is
// always taken down before its server is stopped, and a test that starts several pairs does this
// itself between rounds.
class SimulatorTest : public PanelFixture {
  protected:
    // The unit starts serving before the panel connects; the panel's poll runs for real.
    void StartBoth(ServerOptions options = StillUnit(), const std::string& extraSettings = {}) {
        server = std::make_unique<Server>(pty.FarEnd(), options);
        server->Start();
        // extraSettings follows the port's line, so it may add keys to this section or open one of
        // its own, as the Device section does below.
        const std::string settings =
            "[Connection]\nPortName=" + pty.SlavePath() + "\n" + extraSettings;
        Start(&settings);
        ASSERT_TRUE(panel->ReceiverRunning());
    }
    std::uint16_t Register(p::Unit unit, std::uint16_t address) {
        // A failed read comes back as 0xFFFF, which has every bit set: a mask test on it reads as
        // true.
        return server->WithUnit([&](Unit& u) { return u.Read(unit, address).value_or(0xFFFF); });
    }
    void SetRegister(p::Unit unit, std::uint16_t address, std::uint16_t value) {
        server->WithUnit([&](Unit& u) { return u.Set(unit, address, value); });
    }
    // This also runs after tests that have already closed the panel and stopped the server
    // themselves, so each step here has to bear being repeated. The server is null if StartBoth
    // was never called.
    void TearDown() override {
        PanelFixture::TearDown();
        panel.reset();
        if (server) server->Stop();
    }

    std::unique_ptr<Server> server;
};

TEST_F(SimulatorTest, WithinASecondOfConnectTheWindowShowsTheUnit) {
    ServerOptions options = StillUnit();
    StartBoth(options);
    SetRegister(p::Unit::System, p::sysreg::kMode, 1);
    ui::TfmScale& w = window();
    // The limit of 1000 ms is the promise under test; it counts from the mode change, after the
    // connection is up.
    ASSERT_TRUE(WaitFor([&] { return !w.Edit5->text().isEmpty() && w.Edit4->isEnabled(); }, 1000));
    EXPECT_EQ(w.ComboBox6->ItemIndex(), 1);
    const std::uint16_t speaker = Register(p::Unit::Station1, p::stationreg::kSpeakerVolume);
    // The volume is the register's low byte read as signed: 0xFD shows as -3, not 253.
    EXPECT_EQ(w.Edit1->text().toInt(), static_cast<std::int8_t>(speaker & 0xFF));
    // The window shows whole minutes, so 150 in the register would show as 2.
    EXPECT_EQ(w.Edit5->text().toInt(), Register(p::Unit::System, p::sysreg::kMaxTalkTime) / 60);
    const std::uint16_t presence = Register(p::Unit::System, p::sysreg::kHandsetPresence);
    EXPECT_EQ(w.CheckBox1->isChecked(), (presence & p::kPresenceDriver) != 0);
    EXPECT_EQ(w.CheckBox2->isChecked(), (presence & p::kPresencePassenger) != 0);
}

TEST_F(SimulatorTest, AModeChangeInTheUnitRefreshesTheVolumes) {
    StartBoth();
    ui::TfmScale& w = window();
    SetRegister(p::Unit::System, p::sysreg::kMode, 2);
    // The refresh for mode 2 has to be over before the volume changes, or it could already bring
    // the 3 and the second mode change would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return w.ComboBox6->ItemIndex() == 2 && w.Edit3->isEnabled(); }));
    // The unit's own change of a volume shows only after the next change of mode.
    SetRegister(p::Unit::Station2, p::stationreg::kSpeakerVolume, 0x0003);
    SetRegister(p::Unit::System, p::sysreg::kMode, 4);
    ASSERT_TRUE(WaitFor([&] { return w.Edit3->text() == QStringLiteral("3"); }));
    EXPECT_EQ(w.TrackBar3->value(), 93);
}

TEST_F(SimulatorTest, AnOperatorsVolumeReachesTheUnit) {
    StartBoth();
    ui::TfmScale& w = window();
    SetRegister(p::Unit::System, p::sysreg::kMode, 1);
    ASSERT_TRUE(WaitFor([&] { return w.TrackBar4->isEnabled(); }));
    w.TrackBar4->setValue(93);
    ASSERT_TRUE(WaitFor([&] {
        return server->WithUnit(
                   [](Unit& u) { return u.EffectiveVolume(p::Channel::PassengerHandset); }) == 3;
    }));
    // Only the low byte is compared, as the volume does not fill the register.
    EXPECT_EQ(Register(p::Unit::Station2, p::stationreg::kHandsetVolume) & 0xFF, 0x03);
}

TEST_F(SimulatorTest, EachClickOnMuteSwitchesTheUnitsLineAndTheIndicatorFollows) {
    StartBoth();
    ui::TfmScale& w = window();
    const auto muted = [&] {
        return (Register(p::Unit::System, p::sysreg::kStatus) & p::kStatusMute) != 0;
    };
    ASSERT_TRUE(WaitFor([&] { return w.GroupBox28->isEnabled(); }));
    // The button toggles, so each round builds on the last. Waiting for both the register and the
    // colour lets the next click start from a settled state.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        w.Button40->click();
        EXPECT_TRUE(WaitFor([&] { return muted() == on; }));
        EXPECT_TRUE(WaitFor([&] { return (w.Panel33->Color() == ui::kAqua) == on; }));
    }
}

TEST_F(SimulatorTest, StoreReachesTheStateFileOnlyWithTheRightKey) {
    for (const char* panelKey : {"1234", "A5C3"}) {
        SCOPED_TRACE(panelKey);
        // Each key has its own file, so one round cannot find what the other stored.
        const std::string state =
            dir.filePath(QStringLiteral("unit-%1.state").arg(QLatin1String(panelKey)))
                .toStdString();
        ServerOptions options = StillUnit();
        options.unit.stateFile = state;
        StartBoth(options, std::string("[Device]\nCommandKey=") + panelKey + "\n");
        window().BitBtn1->click();
        const bool rightKey = std::string(panelKey) == "A5C3";
        if (rightKey) {
            EXPECT_TRUE(WaitFor([&] { return QFile::exists(QString::fromStdString(state)); }));
        } else {
            // That a file stays away cannot be waited for; the pause gives a wrongly accepted
            // store time to show.
            QTest::qWait(300);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(state)));
        }
        PanelFixture::TearDown();
        panel.reset();
        server->Stop();
    }
}

TEST_F(SimulatorTest, TheMeterShowsTheUnitsLevelInDecibels) {
    StartBoth();
    ui::TfmScale& w = window();
    w.Button3->click();
    // The passenger's words come after the driver's, maybe in a later read.
    ASSERT_TRUE(WaitFor(
        [&] { return w.Label13->text().toInt() >= 30 && w.Label12->text().toInt() >= 30; }));
    EXPECT_TRUE(server->WithUnit([](Unit& u) { return u.MeterRunning(); }));
    EXPECT_GE(w.Label12->text().toInt(), 30);
    EXPECT_LE(w.Label13->text().toInt(), 93);
    // The bar stops at 30 and 80 while the label does not: a level of 93 leaves the bar at 80.
    EXPECT_EQ(w.ProgressBar1->value(), std::clamp(w.Label13->text().toInt(), 30, 80));
}

TEST_F(SimulatorTest, AfterEachFaultThePanelPollsOnAndShowsTheUnit) {
    struct Case {
        const char* name;
        sim::Faults faults;
    };
    const Case cases[] = {
        {"split writes", {.split = true}},
        {"noise", {.noise = true}},
        {"lower-case digits", {.lowercase = true}},
        {"malformed lines", {.malformed = true}},
        {"lost carriage returns", {.lostCr = true}},
        {"late answers", {.late = std::chrono::milliseconds(700)}},
        {"no answers", {.silent = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions faulty = StillUnit();
        faulty.faults = c.faults;
        StartBoth(faulty);
        SetRegister(p::Unit::System, p::sysreg::kTalkTime, 61);
        // Longer than the 700 ms of the late answers, so these too arrive while the fault lasts.
        QTest::qWait(1200);
        // The fault stops: the same line now carries a well-behaved unit.
        server->Stop();
        server = std::make_unique<Server>(pty.FarEnd(), StillUnit());
        server->Start();
        SetRegister(p::Unit::System, p::sysreg::kMode, 3);
        // Differs from the 61 set during the fault, so 1:15 can only come from the new unit; 61
        // would read 1:01.
        SetRegister(p::Unit::System, p::sysreg::kTalkTime, 75);
        ui::TfmScale& w = window();
        // An EXPECT, so that a failed case still reaches the teardown below and the next case
        // starts afresh.
        EXPECT_TRUE(WaitFor([&] {
            return w.ComboBox6->ItemIndex() == 3 && w.Label27->text() == QStringLiteral("1:15");
        })) << w.ComboBox6->Text().toStdString()
            << " " << w.Label27->text().toStdString();
        EXPECT_TRUE(panel->Session().ConnectionActive());
        EXPECT_TRUE(panel->Link().Polling());
        PanelFixture::TearDown();
        panel.reset();
        server->Stop();
    }
}

TEST_F(SimulatorTest, AHangUpEndsInTheDisconnectedStateAtTheNextTick) {
    ServerOptions options = StillUnit();
    options.hangUpAfter = std::chrono::milliseconds(700);
    StartBoth(options);
    // The server must be done with the line before the test closes the master end under it.
    ASSERT_EQ(server->WaitForEnd(std::chrono::seconds(5)), sim::Ending::HungUp);
    pty.CloseMaster();
    ui::TfmScale& w = window();
    ASSERT_TRUE(WaitFor([&] { return !panel->Session().ConnectionActive(); }, 3000));
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
    // Asks whether the button would show if the window did, which holds even when the window
    // itself is not on screen.
    EXPECT_TRUE(w.btpOn->isVisibleTo(&w));
    EXPECT_FALSE(panel->ReceiverRunning());

    // A new unit on a new line: Connect works again.
    PtyPair second;
    Server another(second.FarEnd(), StillUnit());
    another.Start();
    another.WithUnit([](Unit& u) { return u.Set(p::Unit::System, p::sysreg::kMode, 1); });
    w.cbPortName->setCurrentText(QString::fromStdString(second.SlavePath()));
    w.btpOn->click();
    EXPECT_TRUE(panel->ReceiverRunning());
    EXPECT_TRUE(WaitFor([&] { return !w.Edit5->text().isEmpty() && w.Edit1->isEnabled(); }));
    // The second line and its unit are locals, gone before the fixture's TearDown runs, so the
    // panel has to leave them here.
    PanelFixture::TearDown();
    panel.reset();
    another.Stop();
}

}  // namespace
}  // namespace kabinvox::testing
