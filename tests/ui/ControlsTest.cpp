// The operator's controls: the lines each one sends, the unsaved mark and the meter.

#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>
#include <functional>

#include "tests/support/PanelFixture.h"

namespace kabinvox::testing {
namespace {

using Lines = std::vector<std::string>;

class ControlsTest : public PanelFixture {
  protected:
    // Leaves each test a connected window with all four channels enabled and nothing sent that it
    // would have to skip. The level is a signed byte and the slider stands 90 above it: 00E2 is
    // -30, so 60, and 00D8 is -40, so 50.
    void SetUp() override {
        StartConnected();
        // Reports that enable every channel: the driver's speaker at 60, the others at 50.
        pty.Write("r1> 023A: 00E2\rr1> 0238: 00D8\rr2> 023A: 00D8\rr2> 0238: 00D8\r");
        // Edit4 belongs to the channel of the last report, r2 0238, so once it is enabled the
        // three reports before it have been handled too.
        ASSERT_TRUE(WaitFor([&] { return window().Edit4->isEnabled(); }));
        ASSERT_TRUE(SentLines().empty()) << "reports write nothing back";
    }
    QColor MarkColour() { return window().BitBtn1->palette().color(QPalette::ButtonText); }
    QColor WindowText() { return window().palette().color(QPalette::WindowText); }
};

// Expected after each ws 0010 line in these tests, whichever control caused it.
const std::string kKey = "ws 0012 A5C3";

TEST_F(ControlsTest, EachControlSendsItsLines) {
    ui::TfmScale& w = window();
    struct Case {
        const char* name;
        std::function<void()> act;
        Lines expected;
    };
    // The cases run in this order on one window and build on each other: the steppers at their
    // ends rely on slider 4 left at 96 and slider 3 left at 50, and the second handset case on the
    // first. Levels go out as the position less 90 in one byte: 61 gives -29 or E3, 89 gives FF,
    // 90 gives 00 and 96 gives 06.
    const Case cases[] = {
        {"stepper up from 60",
         [&] { w.UpDown1->Up()->click(); },
         {"w1 023A 00E3", "ws 0010 0006", kKey}},
        {"slider at 50",
         [&] {
             // The slider already stands at 50, and setting the value it has would signal no
             // change, so it goes to 51 and back.
             w.TrackBar3->setValue(51);
             w.TrackBar3->setValue(50);
         },
         {"w2 023A 00D9", "ws 0010 0006", kKey, "w2 023A 00D8", "ws 0010 0006", kKey}},
        {"slider at 89",
         [&] { w.TrackBar2->setValue(89); },
         {"w1 0238 00FF", "ws 0010 0006", kKey}},
        {"slider at 90",
         [&] { w.TrackBar2->setValue(90); },
         {"w1 0238 0000", "ws 0010 0006", kKey}},
        {"slider at 96",
         [&] { w.TrackBar4->setValue(96); },
         {"w2 0238 0006", "ws 0010 0006", kKey}},
        {"stepper up at its end", [&] { w.UpDown4->Up()->click(); }, {}},
        {"stepper down at its end", [&] { w.UpDown3->Down()->click(); }, {}},
        {"mute while the indicator is off",
         [&] { w.Button40->click(); },
         {"ws 0011 0000", "ws 0010 0008", kKey}},
        {"mute while the indicator is aqua",
         [&] {
             // The value sent depends on the indicator's colour at the moment of the click: 0000
             // while it is off, 0001 while it is aqua.
             w.Panel33->SetColor(ui::kAqua);
             w.Button40->click();
         },
         {"ws 0011 0001", "ws 0010 0008", kKey}},
        {"store", [&] { w.BitBtn1->click(); }, {"ws 0010 0001", kKey}},
        {"overload reset", [&] { w.Button2->click(); }, {"ws 001A 0000"}},
        {"passenger's handset unticked",
         [&] { w.CheckBox2->click(); },
         {"ws 005E 0001", "rs 005E"}},
        {"driver's handset unticked too",
         [&] { w.CheckBox1->click(); },
         {"ws 005E 0000", "rs 005E"}},
        {"passenger's indicator", [&] { w.Panel10->Clicked(); }, {}},
        {"talk time at 0:00, click", [&] { QTest::mouseClick(w.Label27, Qt::LeftButton); }, {}},
        {"talk time running, click",
         [&] {
             // A click sends the reset only when the label shows a running time; the case before,
             // at 0:00, sends nothing.
             w.Label27->setText(QStringLiteral("1:23"));
             QTest::mouseClick(w.Label27, Qt::LeftButton);
         },
         {"ws 000F 0000"}},
        {"talk time running, double click",
         [&] {
             // The first click of the pair resets the running time, then the double click sends
             // the preset: 10 minutes are 10 * 60 - 5 = 595, or 0253.
             w.Edit5->setText(QStringLiteral("10"));
             DoubleClick(w.Label27);
         },
         {"ws 000F 0000", "ws 000F 0253"}},
        {"talk time at 0:00, double click",
         [&] {
             // At 0:00 the first click has nothing to reset, so the preset goes out alone: 1 * 60
             // - 5 = 55, or 0037.
             w.Label27->setText(QStringLiteral("0:00"));
             w.Edit5->setText(QStringLiteral("1"));
             DoubleClick(w.Label27);
         },
         {"ws 000F 0037"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // Relies on SentLines giving just what went out since it was last asked, so each case sees
        // its own lines.
        EXPECT_EQ(SentLines(), c.expected);
    }
    // Slider, stepper and field of a channel follow each other whichever was moved: the stepper
    // took channel 1 to 61, shown as -29, and the slider took stepper 2 to 90.
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("-29"));
    EXPECT_EQ(w.TrackBar1->value(), 61);
    EXPECT_EQ(w.UpDown2->Position(), 90);
    EXPECT_EQ(w.Edit4->text(), QStringLiteral("6"));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ControlsTest, ApplyAcceptsOneToThirtyMinutes) {
    ui::TfmScale& w = window();
    struct Case {
        const char* text;
        Lines expected;
        bool marked;   // the unsaved mark afterwards
        bool refused;  // message box and an emptied field
    };
    // The field is sent in seconds: 10 gives 600 or 0258, and 30 gives 1800 or 0708. Leading
    // blanks and the hexadecimal forms $1E and 0x0A are read as numbers. A refused number still
    // sets the mark, while text that is no whole number leaves it alone.
    const Case cases[] = {
        {"10", {"ws 005F 0258"}, true, false},
        {" 7", {"ws 005F 01A4"}, true, false},
        {"$1E", {"ws 005F 0708"}, true, false},
        {"0x0A", {"ws 005F 0258"}, true, false},
        {"1", {"ws 005F 003C"}, true, false},
        {"0", {}, true, true},
        {"-3", {}, true, true},
        {"31", {}, true, true},
        {"abc", {}, false, true},
        {"2.5", {}, false, true},
        {"", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Storing clears the mark left by the case before; its own lines are then dropped so that
        // they do not count as Apply's.
        w.BitBtn1->click();
        SentLines();
        messages.texts.clear();
        w.Edit5->setText(QString::fromUtf8(c.text));
        w.Button1->click();
        EXPECT_EQ(SentLines(), c.expected);
        EXPECT_EQ(MarkColour(), c.marked ? ui::kRed : WindowText());
        if (c.refused) {
            ASSERT_EQ(messages.texts.size(), 1U);
            EXPECT_EQ(messages.texts[0], QStringLiteral("Введите целое число от 1 до 30"));
            EXPECT_TRUE(w.Edit5->text().isEmpty());
        } else {
            EXPECT_TRUE(messages.texts.empty());
        }
    }
}

// The preset is sent as 60 times the minutes less 5, so 0 would give -5 and -1 would give -65,
// which four hexadecimal digits without a sign cannot hold. The limit of 30 minutes is the same as
// for Apply.
TEST_F(ControlsTest, APresetThatWouldNotFitTheLineIsRefused) {
    ui::TfmScale& w = window();
    for (const char* text : {"0", "-1", "31", "69", "abc", ""}) {
        SCOPED_TRACE(text);
        messages.texts.clear();
        w.Edit5->setText(QString::fromUtf8(text));
        // The talk time still stands at 0:00, so the first click of the pair sends no reset and
        // the list of lines can be empty.
        DoubleClick(w.Label27);
        EXPECT_TRUE(SentLines().empty());
        ASSERT_EQ(messages.texts.size(), 1U);
        // Unlike Apply, which empties the field when it refuses.
        EXPECT_EQ(w.Edit5->text(), QString::fromUtf8(text)) << "the window stays as it was";
    }
}

// Each step starts from a known mark: a store in between clears it, since a mark that is already
// red would hide whether the next action sets it.
TEST_F(ControlsTest, TheUnsavedMarkFollowsWritesAndStore) {
    ui::TfmScale& w = window();
    EXPECT_EQ(MarkColour(), WindowText());
    w.UpDown1->Up()->click();
    EXPECT_EQ(MarkColour(), ui::kRed);
    w.BitBtn1->click();
    EXPECT_EQ(MarkColour(), WindowText());
    w.Edit5->setText(QStringLiteral("abc"));
    w.Button1->click();
    EXPECT_EQ(MarkColour(), WindowText()) << "no number keeps the mark";
    w.Edit5->setText(QStringLiteral("31"));
    w.Button1->click();
    EXPECT_EQ(MarkColour(), ui::kRed) << "a number out of range sets it";
    w.BitBtn1->click();
    w.CheckBox1->click();
    EXPECT_EQ(MarkColour(), ui::kRed);
    w.BitBtn1->click();
    // The last step needs a pty whose far end can be closed; where that is not possible the test
    // ends here with the rest already checked.
    if (!PtyPair::kCanHangUp) return;
    pty.CloseMaster();
    // The slider stands at 61 after the stepper's click, so 70 is a real change and leads to a
    // send.
    w.TrackBar1->setValue(70);
    EXPECT_EQ(MarkColour(), ui::kRed) << "also when the send failed";
}

TEST_F(ControlsTest, ReportsMoveTheSlidersWithoutWritingBack) {
    ui::TfmScale& w = window();
    pty.Write("r1> 023A: 00F6\r");  // -10 dB: the slider moves to 80
    ASSERT_TRUE(WaitFor([&] { return w.TrackBar1->value() == 80; }));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("-10"));
    EXPECT_EQ(w.UpDown1->Position(), 80);
    // The flag tells the slider's change handler that the move came from a report. It has to be
    // down again after the move, or the operator's next move would be taken for a report and not
    // sent.
    EXPECT_FALSE(w.Channel(protocol::Channel::DriverSpeaker).FromDevice);
    // The same level again: the slider stays, and the operator's next move still goes out.
    pty.Write("r1> 023A: 00F6\rrs> 000F: 0001\r");
    // The talk time report was written after the repeated level, so once the label shows 0:01 that
    // level has been handled. It moved no slider, and so no change could have cleared a flag set
    // for it.
    ASSERT_TRUE(WaitFor([&] { return w.Label27->text() == QStringLiteral("0:01"); }));
    EXPECT_FALSE(w.Channel(protocol::Channel::DriverSpeaker).FromDevice);
    EXPECT_TRUE(SentLines().empty());
    // 81 - 90 is -9, or F7.
    w.TrackBar1->setValue(81);
    EXPECT_EQ(SentLines(), (Lines{"w1 023A 00F7", "ws 0010 0006", kKey}));
}

TEST_F(ControlsTest, ADragSendsEachPositionAndTheLastOneAgain) {
    ui::TfmScale& w = window();
    ui::TrackBar* slider = w.TrackBar4;
    // The window is shown so that the slider has its real size before the handle is looked for.
    w.show();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    // The press must land on the handle to begin a drag, and its place depends on the style, so
    // the style is asked with the slider's own range, value and ticks.
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    const QPoint start = handle.center();
    QMouseEvent press(QEvent::MouseButtonPress, start, slider->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
    // Small steps let the slider pass through several positions, and going 20 pixels beyond its
    // right side makes sure it arrives at its maximum, 96.
    for (int x = start.x(); x <= slider->width() + 20; x += 3) {
        const QPoint at(x, start.y());
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    const QPoint end(slider->width() + 20, start.y());
    QMouseEvent release(QEvent::MouseButtonRelease, end, slider->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &release);

    const Lines lines = SentLines();
    ASSERT_GE(lines.size(), 6U);
    // Each write takes three lines: the level, the ws 0010 command and the key. The loop below
    // goes through them in threes and keeps the levels.
    ASSERT_EQ(lines.size() % 3, 0U);
    std::vector<std::string> writes;
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        EXPECT_EQ(lines[i].substr(0, 10), "w2 0238 00");
        EXPECT_EQ(lines[i + 1], "ws 0010 0006");
        EXPECT_EQ(lines[i + 2], kKey);
        writes.push_back(lines[i]);
    }
    // The maximum of 96 is level 6. It is there twice, once from the last move and once from the
    // release.
    EXPECT_EQ(writes.back(), "w2 0238 0006");
    EXPECT_EQ(writes[writes.size() - 2], "w2 0238 0006") << "the end of the move sends it again";
    EXPECT_EQ(w.Edit4->text(), QStringLiteral("6"));
    EXPECT_EQ(w.UpDown4->Position(), 96);
}

// The lines a volume change to each position sends.
Lines VolumeLines(const std::string& write, std::initializer_list<int> positions) {
    Lines lines;
    for (int position : positions) {
        // Two digits and the terminating zero.
        char byte[3];
        // The mask keeps a negative level to one byte: 51 - 90 is -39, or D9. Without it the
        // number would print as FFFFFFD9 and be cut to FF.
        std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(position - 90) & 0xFFU);
        lines.insert(lines.end(), {write + byte, "ws 0010 0006", kKey});
    }
    return lines;
}

TEST_F(ControlsTest, AWheelTurnSendsEachPositionItPassesAndTheLastOneAgain) {
    ui::TfmScale& w = window();
    // The expected positions count on three lines per notch; another setting would change every
    // list below.
    ASSERT_EQ(QApplication::wheelScrollLines(), 3) << "the toolkit's lines per notch";
    struct Case {
        const char* name;
        ui::TrackBar* slider;
        int from;
        int notches;
        Lines expected;
    };
    // The last position stands twice in each list because the end of the turn sends it again. At
    // the lower end one step is left, so 50 is sent and repeated; at 96 nothing moves and nothing
    // is sent.
    const Case cases[] = {
        {"a notch up", w.TrackBar4, 50, 1, VolumeLines("w2 0238 00", {51, 52, 53, 53})},
        {"a notch down", w.TrackBar1, 70, -1, VolumeLines("w1 023A 00", {69, 68, 67, 67})},
        // The toolkit moves a slider by at most its page of 5 for one event.
        {"two notches at once", w.TrackBar2, 60, 2,
         VolumeLines("w1 0238 00", {61, 62, 63, 64, 65, 65})},
        {"a notch down that meets the end", w.TrackBar3, 51, -1,
         VolumeLines("w2 023A 00", {50, 50})},
        {"a notch at the end", w.TrackBar3, 96, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the start without sending, so the lines read afterwards are the wheel's alone.
        c.slider->SetPositionSilently(c.from);
        const QPoint at = c.slider->rect().center();
        // Qt counts 120 units of angle to a notch.
        QWheelEvent wheel(at, c.slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * c.notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.slider, &wheel);
        EXPECT_EQ(SentLines(), c.expected);
    }
    // Slider 4 was left at 53 by the first case, and 53 - 90 is -37.
    EXPECT_EQ(w.Edit4->text(), QStringLiteral("-37"));
    EXPECT_EQ(w.UpDown4->Position(), 53);
}

TEST_F(ControlsTest, EitherButtonSwitchesTheMeterForBothStations) {
    ui::TfmScale& w = window();
    w.Button4->click();
    EXPECT_EQ(SentLines(), (Lines{"ws 0010 0004", kKey, "ws 0005 0000", "w1 0E00 0006",
                                  "w1 0E02 000B", "w2 0E00 0006", "w2 0E02 000B"}));
    EXPECT_TRUE(session().MeterActive());
    // Asks whether each part would show within the window, which does not depend on the window
    // itself being shown.
    for (QWidget* shown : {static_cast<QWidget*>(w.ProgressBar1), static_cast<QWidget*>(w.Label13),
                           static_cast<QWidget*>(w.Bevel3), static_cast<QWidget*>(w.ProgressBar2),
                           static_cast<QWidget*>(w.Label12), static_cast<QWidget*>(w.Bevel2)})
        EXPECT_TRUE(shown->isVisibleTo(&w));
    // Both buttons change together, whichever was clicked: same text, and a lower height of 14
    // while the meter is on.
    for (QPushButton* button : {w.Button3, w.Button4}) {
        EXPECT_EQ(button->text(), QStringLiteral("Выключить индикатор"));
        EXPECT_EQ(button->y(), 27);
        EXPECT_EQ(button->height(), 14);
    }
    EXPECT_EQ(w.focusWidget(), w.Button40);

    // Switched on with one button and off with the other, which shows that the two share one
    // state.
    w.Button3->click();
    EXPECT_EQ(SentLines(), Lines{"ws 0005 0001"});
    EXPECT_FALSE(session().MeterActive());
    EXPECT_FALSE(w.ProgressBar2->isVisibleTo(&w));
    EXPECT_EQ(w.Button4->text(), QStringLiteral("Включить индикатор"));
    EXPECT_EQ(w.Button4->geometry(), QRect(8, 17, 129, 24));
}

TEST_F(ControlsTest, TheMeterShowsEachStationsLevel) {
    ui::TfmScale& w = window();
    w.Button3->click();
    // The expected numbers fit two words read as one, high word first, on a scale of ten times the
    // decimal logarithm: 0F423FFF is 255999999, which gives 84, and 00000009 gives 9.5, shown as
    // 10.
    pty.Write("r1> 0E80: 0F42\rr1> 0E82: 3FFF\rr2> 0E80: 0000\rr2> 0E82: 0009\r");
    // Label12 shows the second station, whose words come last, so the first station's level is in
    // place by then.
    ASSERT_TRUE(WaitFor([&] { return w.Label12->text() == QStringLiteral("10"); }));
    EXPECT_EQ(w.Label13->text(), QStringLiteral("84"));
    // The bars do not repeat the labels' numbers: for 84 and 10 they stand at 80 and 30.
    EXPECT_EQ(w.ProgressBar1->value(), 80);
    EXPECT_EQ(w.ProgressBar2->value(), 30);
}

TEST_F(ControlsTest, DisconnectWithTheMeterOnStopsItFirstAndBlanksTheChannels) {
    ui::TfmScale& w = window();
    w.Button3->click();
    // Sets the mark and takes slider 3 off 50, so that the checks below can tell a blanked channel
    // and a kept mark from an untouched window.
    w.TrackBar3->setValue(70);
    SentLines();
    w.btpOff->click();
    // The stop has to go out while the connection is still open, and nothing may follow it.
    EXPECT_EQ(SentLines(), Lines{"ws 0005 0001"});
    EXPECT_FALSE(session().MeterActive());
    EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
    for (ui::TrackBar* slider : {w.TrackBar1, w.TrackBar2, w.TrackBar3, w.TrackBar4}) {
        EXPECT_EQ(slider->value(), 50);
        EXPECT_FALSE(slider->isEnabled());
    }
    EXPECT_TRUE(w.Edit3->text().isEmpty());
    EXPECT_EQ(MarkColour(), ui::kRed) << "the mark is kept";
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
}

TEST_F(ControlsTest, AClickLetGoOutsideTheControlIsNoClick) {
    ui::TfmScale& w = window();
    // With a running time a completed click would send the reset, so an empty list shows that the
    // click did not count.
    w.Label27->setText(QStringLiteral("1:23"));
    QTest::mousePress(w.Label27, Qt::LeftButton);
    QTest::mouseRelease(w.Label27, Qt::LeftButton, {}, QPoint(200, 200));
    const QColor before = w.Panel10->Color();
    QTest::mousePress(w.Panel10, Qt::LeftButton);
    QTest::mouseRelease(w.Panel10, Qt::LeftButton, {}, QPoint(-30, 40));
    EXPECT_TRUE(SentLines().empty()) << "the talk timer kept running";
    EXPECT_EQ(w.Panel10->Color(), before);
}

// A double click holds two presses. Were each of them to toggle, the second would undo the first
// and the colour would be as before, which the comparison catches.
TEST_F(ControlsTest, ADoubleClickOnThePassengersIndicatorTogglesItOnce) {
    ui::TfmScale& w = window();
    const QColor before = w.Panel10->Color();
    DoubleClick(w.Panel10);
    EXPECT_NE(w.Panel10->Color(), before);
}

TEST_F(ControlsTest, ThePassengersIndicatorTogglesUntilTheNextReport) {
    ui::TfmScale& w = window();
    const QColor first = w.Panel10->Color();
    QTest::mouseClick(w.Panel10, Qt::LeftButton);
    EXPECT_EQ(w.Panel10->Color(), ui::kLime);
    QTest::mouseClick(w.Panel10, Qt::LeftButton);
    EXPECT_EQ(w.Panel10->Color(), first);
    // The third click leaves the indicator lime, so the wait below can be met just by the report
    // and not by a colour that was there already.
    QTest::mouseClick(w.Panel10, Qt::LeftButton);
    pty.Write("rs> 000E: 0000\r");
    ASSERT_TRUE(WaitFor([&] { return w.Panel10->Color() == ui::BtnFace(); }));
    EXPECT_TRUE(SentLines().empty());
}

}  // namespace
}  // namespace kabinvox::testing
