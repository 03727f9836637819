// The simulated unit answers the panel's own polls: the window shows the unit's state.

#include "protocol/Protocol.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/StillUnit.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

namespace reg = protocol::sysreg;
namespace st = protocol::stationreg;
using protocol::Unit;

using LiveStateTest = PanelFixture;

TEST_F(LiveStateTest, TheWindowShowsWhatTheUnitReports) {
    sim::ServerOptions options = StillUnit();
    options.holdClock = true;  // the talk time stays what it is set to
    options.keepLines = true;
    sim::Server unit(pty.FarEnd(), options);
    unit.WithUnit([](sim::Unit& u) {
        u.Set(Unit::System, reg::kMode, 3);
        u.Set(Unit::System, reg::kInputs, 0x1001);  // driver's button, passenger's handset
        u.Set(Unit::System, reg::kTalkTime, 83);
        u.Set(Unit::System, reg::kStatus, 0x0002);  // mute on
        u.Set(Unit::System, reg::kOverload, 0x0001);
        u.Set(Unit::System, reg::kMaxTalkTime, 1200);
        u.Set(Unit::System, reg::kHandsetPresence, 0x0001);
        u.Set(Unit::Station1, st::kSpeakerVolume, 0x00F6);  // -10 dB
        u.Set(Unit::Station1, st::kHandsetVolume, 0x00E2);  // -30 dB
        u.Set(Unit::Station2, st::kSpeakerVolume, 0x0000);
        u.Set(Unit::Station2, st::kHandsetVolume, 0x00A6);  // no such channel
    });
    unit.Start();
    const std::string settings = "[Connection]\nPortName=" + pty.SlavePath() + "\n";
    Start(&settings);
    ui::TfmScale& w = window();
    ASSERT_TRUE(WaitFor([&] { return w.Edit5->text() == QStringLiteral("20"); }))
        << "no refresh answered";
    ASSERT_TRUE(WaitFor([&] { return w.Edit2->text() == QStringLiteral("-30"); }));
    // The handset presence is the refresh's last answer: on a loaded machine it may come well
    // after the volumes.
    ASSERT_TRUE(WaitFor([&] { return w.CheckBox1->isChecked() && !w.GroupBox7->isVisibleTo(&w); }))
        << "the handset presence never showed";

    EXPECT_EQ(w.ComboBox6->Text(), QStringLiteral("Разговор: трубка - громк. св."));
    EXPECT_EQ(w.Panel7->Color(), ui::kLime);
    EXPECT_EQ(w.Panel10->Color(), ui::kLime);
    EXPECT_EQ(w.Panel8->Color(), ui::BtnFace());
    EXPECT_EQ(w.Label27->text(), QStringLiteral("1:23"));
    EXPECT_EQ(w.Panel33->Color(), ui::kAqua);
    EXPECT_EQ(w.Panel2->Color(), ui::kRed);
    EXPECT_EQ(w.TrackBar1->value(), 80);
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("-10"));
    EXPECT_EQ(w.Edit3->text(), QStringLiteral("0"));
    EXPECT_FALSE(w.TrackBar4->isEnabled());
    EXPECT_TRUE(w.Edit4->text().isEmpty());
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_FALSE(w.CheckBox2->isChecked());
    EXPECT_FALSE(w.GroupBox7->isVisibleTo(&w));
    EXPECT_TRUE(w.GroupBox3->isVisibleTo(&w));

    // The unit changes its mode: the next tick refreshes the volumes.
    unit.WithUnit([](sim::Unit& u) { u.Set(Unit::System, reg::kMode, 0); });
    ASSERT_TRUE(WaitFor([&] { return !w.TrackBar1->isEnabled(); }))
        << "waiting disables the channels";
    EXPECT_EQ(w.ComboBox6->Text(), QStringLiteral("Ожидание"));

    for (const std::string& line : unit.ReceivedLines())
        EXPECT_TRUE(line.rfind("w", 0) != 0 || line == "ws 0005 0001") << "wrote back " << line;
}

}  // namespace
}  // namespace kabinvox::testing
