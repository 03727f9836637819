// The window itself: its fixed layout, the debug view, the sender and the three debug panes.

#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/PanelFixture.h"
#include "ui/FormLayout.h"

namespace kabinvox::testing {
namespace {

using WindowTest = PanelFixture;
using serial::BatchReport;
using serial::MalformedLine;
using serial::ReceiveResult;
using serial::SkippedReports;

// One report at a time, each a slice of its own.
void ApplyBatch(ui::TfmScale& w, const std::string& text) {
    w.ShowDiagnostics({BatchReport{text}});
}
void ApplyMalformedLine(ui::TfmScale& w, const std::string& text) {
    w.ShowDiagnostics({MalformedLine{text}});
}

TEST_F(WindowTest, LayoutKeepsTheFormsPlacesAndTexts) {
    Start(nullptr);
    ui::TfmScale& w = window();
    // The version is joined to the title by literal concatenation, so KABINVOX_VERSION must be a
    // string literal.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kabinvox v" KABINVOX_VERSION));
    EXPECT_EQ(w.size(), QSize(544, 415));
    // Equal minimum and maximum sizes are what keep the operator from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    struct Place {
        QWidget* widget;
        QRect rect;
    };
    // Each place is in the coordinates of the control's own parent, so equal numbers need not mean
    // an overlap. btpOn and btpOff do share one place. The panes start at x 584, past the window's
    // width of 544, which is why they take scrolling or the wide window to see.
    const Place places[] = {
        {w.Panel1, {8, 8, 89, 73}},        {w.cbPortName, {8, 12, 73, 21}},
        {w.btpOn, {8, 40, 73, 25}},        {w.btpOff, {8, 40, 73, 25}},
        {w.GroupBox28, {8, 88, 89, 57}},   {w.Panel33, {8, 12, 73, 7}},
        {w.Panel2, {8, 152, 89, 81}},      {w.GroupBox2, {8, 240, 89, 89}},
        {w.Edit5, {8, 28, 41, 21}},        {w.GroupBox8, {8, 336, 89, 49}},
        {w.Panel5, {112, 8, 425, 33}},     {w.ComboBox6, {56, 5, 257, 22}},
        {w.Label27, {380, 8, 29, 16}},     {w.Panel3, {112, 46, 209, 339}},
        {w.Panel4, {328, 46, 209, 339}},   {w.Label2, {72, 8, 71, 13}},
        {w.UpDown1, {128, 24, 53, 25}},    {w.TrackBar4, {1, 56, 190, 25}},
        {w.Bevel2, {134, 8, 9, 25}},       {w.Bevel3, {136, 8, 9, 25}},
        {w.Button4, {8, 17, 129, 24}},     {w.Button3, {8, 17, 121, 24}},
        {w.StatusBar1, {0, 390, 544, 25}}, {w.Memo1, {584, 16, 137, 521}},
        {w.Memo3, {720, 16, 153, 521}},    {w.Memo2, {872, 16, 153, 521}},
        {w.CheckBox5, {192, 432, 81, 17}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.widget->metaObject()->className());
        EXPECT_EQ(p.widget->geometry(), p.rect);
    }
    EXPECT_EQ(w.ComboBox6->Items().size(), 11);
    EXPECT_EQ(w.ComboBox6->Items()[1], QStringLiteral("Разговор:  грмк. св. - грмк. св."));
    // The last of the 11 items is blank but not empty: 32 spaces.
    EXPECT_EQ(w.ComboBox6->Items()[10], QString(32, QChar(' ')));
    EXPECT_EQ(w.GroupBox6->title(), QStringLiteral(" Громкость динамика"));
    EXPECT_EQ(w.GroupBox3->title(), QStringLiteral(" Громкость трубки"));
    EXPECT_EQ(w.UpDown1->Position(), 50) << "reset at start-up";
    // The window is not shown here, so isVisible() would be false for every control. isVisibleTo
    // asks whether the control would show if the window did.
    EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
    EXPECT_FALSE(w.Label12->isVisibleTo(&w));
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_EQ(w.Edit5->text(), QStringLiteral("10"));
}

// A failing test or a screenshot tool names a control by its form name.
TEST_F(WindowTest, EachControlCarriesItsFormName) {
    Start(nullptr);
    ui::TfmScale& w = window();
    EXPECT_EQ(w.objectName(), QStringLiteral("fmScale"));
    struct Named {
        QWidget* widget;
        const char* name;
    };
    const Named controls[] = {
        {w.Panel1, "Panel1"},         {w.cbPortName, "cbPortName"},
        {w.btpOn, "btpOn"},           {w.btpOff, "btpOff"},
        {w.GroupBox28, "GroupBox28"}, {w.Panel33, "Panel33"},
        {w.Button40, "Button40"},     {w.Panel2, "Panel2"},
        {w.Label9, "Label9"},         {w.Button2, "Button2"},
        {w.GroupBox2, "GroupBox2"},   {w.Label10, "Label10"},
        {w.Edit5, "Edit5"},           {w.Button1, "Button1"},
        {w.GroupBox8, "GroupBox8"},   {w.BitBtn1, "BitBtn1"},
        {w.Panel5, "Panel5"},         {w.Label3, "Label3"},
        {w.ComboBox6, "ComboBox6"},   {w.Label11, "Label11"},
        {w.Label27, "Label27"},       {w.Panel3, "Panel3"},
        {w.Label1, "Label1"},         {w.CheckBox1, "CheckBox1"},
        {w.GroupBox4, "GroupBox4"},   {w.Panel7, "Panel7"},
        {w.Label5, "Label5"},         {w.Panel8, "Panel8"},
        {w.Label6, "Label6"},         {w.GroupBox1, "GroupBox1"},
        {w.Edit1, "Edit1"},           {w.UpDown1, "UpDown1"},
        {w.TrackBar1, "TrackBar1"},   {w.GroupBox3, "GroupBox3"},
        {w.Label106, "Label106"},     {w.Edit2, "Edit2"},
        {w.UpDown2, "UpDown2"},       {w.TrackBar2, "TrackBar2"},
        {w.GroupBox10, "GroupBox10"}, {w.ProgressBar1, "ProgressBar1"},
        {w.Bevel3, "Bevel3"},         {w.Label13, "Label13"},
        {w.Button3, "Button3"},       {w.Panel4, "Panel4"},
        {w.Label2, "Label2"},         {w.CheckBox2, "CheckBox2"},
        {w.GroupBox5, "GroupBox5"},   {w.Panel9, "Panel9"},
        {w.Label7, "Label7"},         {w.Panel10, "Panel10"},
        {w.Label8, "Label8"},         {w.GroupBox6, "GroupBox6"},
        {w.Edit3, "Edit3"},           {w.UpDown3, "UpDown3"},
        {w.TrackBar3, "TrackBar3"},   {w.GroupBox7, "GroupBox7"},
        {w.Label107, "Label107"},     {w.Edit4, "Edit4"},
        {w.UpDown4, "UpDown4"},       {w.TrackBar4, "TrackBar4"},
        {w.GroupBox11, "GroupBox11"}, {w.ProgressBar2, "ProgressBar2"},
        {w.Bevel2, "Bevel2"},         {w.Label12, "Label12"},
        {w.Button4, "Button4"},       {w.StatusBar1, "StatusBar1"},
        {w.Label101, "Label101"},     {w.Memo1, "Memo1"},
        {w.Label14, "Label14"},       {w.Memo3, "Memo3"},
        {w.Label103, "Label103"},     {w.Memo2, "Memo2"},
        {w.CheckBox5, "CheckBox5"},
    };
    for (const Named& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), QLatin1String(c.name));
        // findChild searches the whole tree of children, so another control with the same name
        // found earlier would come back instead and fail here.
        EXPECT_EQ(w.findChild<QWidget*>(QLatin1String(c.name)), c.widget) << "one control a name";
    }
}

TEST_F(WindowTest, TheDebugAreaIsReachedByScrollingSideways) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    QScrollBar* bar = w.scrollArea->horizontalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(w.scrollArea->verticalScrollBar()->maximum(), 0);
    // At the far end of the scroll the right edge of Memo2 must lie within the window. The two
    // checks take that edge from opposite sides: the first from the pane's place on the form, the
    // second from the pane's own coordinates, where x equal to the width is one past its last
    // pixel and may therefore equal the window's width.
    bar->setValue(bar->maximum());
    EXPECT_GE(w.form->mapTo(&w, w.Memo2->geometry().topRight()).x(), 0);
    EXPECT_LE(w.Memo2->mapTo(&w, QPoint(w.Memo2->width(), 0)).x(), w.width());
}

TEST_F(WindowTest, DebugViewWidensTheWindowAndClearsOnlyTheReceivePane) {
    Start(nullptr);
    ui::TfmScale& w = window();
    const int left = w.x();
    // Lines put in these two panes before the view opens must still be there after it closes; only
    // Memo3 is emptied.
    w.Memo1->AddLine(QStringLiteral("rs 0000"));
    w.Memo2->AddLine(QStringLiteral("bad"));
    w.CheckBox5->click();
    EXPECT_EQ(w.frameGeometry().width(), 1047);
    // Short enough for one line of the narrow pane.
    ApplyBatch(w, "rs> 0000\r");
    EXPECT_EQ(w.Memo3->LineCount(), 1);
    w.CheckBox5->click();
    // Closing does not return to the 544 of the fresh window: the width is now 575, and it is the
    // frame that is measured, not the client area.
    EXPECT_EQ(w.frameGeometry().width(), 575);
    EXPECT_EQ(w.x(), left);
    EXPECT_EQ(w.Memo3->LineCount(), 0);
    EXPECT_EQ(w.Memo1->LineCount(), 1);
    EXPECT_EQ(w.Memo2->LineCount(), 1);
}

// A regression: from the first start's place on a 1280-pixel screen the panes ran off its right
// edge.
TEST_F(WindowTest, TheWideWindowKeepsItsLeftEdgeWhereItFitsAndMovesLeftJustEnoughWhereNot) {
    struct Case {
        const char* name;
        int left;
        QRect area;
        int wideLeft;
    };
    // The wide window takes 1047 pixels. On an area ending at 1280 it fits up to a left edge of
    // 1280 - 1047 = 233, so 662 moves to 233 while 232 and 233 stay. On 1024 pixels the sum gives
    // -23, and the area's own left edge, 0, wins. A left edge of -50 is kept, since the right edge
    // still fits; the window is moved left only, never right.
    const Case cases[] = {
        {"the first start's place on 1280 pixels", 662, {0, 0, 1280, 1024}, 233},
        {"fits with a pixel to spare", 232, {0, 0, 1280, 1024}, 232},
        {"fits exactly", 233, {0, 0, 1280, 1024}, 233},
        {"a second screen to the right", 1280 + 900, {1280, 0, 1920, 1080}, 1280 + 1920 - 1047},
        {"a screen narrower than the wide window", 300, {0, 0, 1024, 768}, 0},
        {"a task bar on the left", 700, {48, 0, 1232, 1024}, 233},
        {"a left edge past the area's", -50, {0, 0, 1280, 1024}, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::DebugViewLeft(c.left, c.area), c.wideLeft);
    }
}

// The same on the window, and back to the operator's place when the view closes, unless he has
// moved the window meanwhile.
TEST_F(WindowTest, TheDebugViewStaysOnTheScreenAndPutsTheWindowBackWhenItCloses) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.show();
    // QRect::right() is the last pixel inside the area, so the sums below add 1 to get the edge.
    // On a 1280-pixel screen the narrow window of 575 then starts at 705 and the wide one of 1047
    // at 233.
    const QRect area = w.screen()->availableGeometry();
    // At the right edge, or a little in from the left on a screen narrower than the window (Qt's
    // minimal platform under wine has one of 240 pixels).
    const QPoint atTheRight(std::max(area.left() + 100, area.right() + 1 - ui::kDebugOffWidth),
                            area.top() + 40);
    const int wideLeft = std::max(area.left(), area.right() + 1 - ui::kDebugOnWidth);
    // Without this the wide window would fit where it stands, nothing would move, and the checks
    // on moving and putting back would prove nothing.
    ASSERT_LT(wideLeft, atTheRight.x()) << "a screen on which the wide window must move";

    w.move(atTheRight);
    w.CheckBox5->click();
    EXPECT_EQ(w.frameGeometry().width(), ui::kDebugOnWidth);
    EXPECT_EQ(w.pos(), QPoint(wideLeft, atTheRight.y()));
    w.CheckBox5->click();
    EXPECT_EQ(w.frameGeometry().width(), ui::kDebugOffWidth);
    // The window still stands where opening the view had put it, so closing returns it to its
    // place before that.
    EXPECT_EQ(w.pos(), atTheRight) << "put back";

    w.CheckBox5->click();
    // Ten pixels left of the wide place and 20 down differs from both the place the view chose and
    // the one before it, so either a restore or a stay can be told apart. At that left edge the
    // window also needs no further move.
    const QPoint dragged(wideLeft - 10, atTheRight.y() + 20);
    w.move(dragged);
    w.CheckBox5->click();
    EXPECT_EQ(w.pos(), dragged) << "where the operator put it";

    // Where the wide window fits, nothing moves.
    const QPoint atTheLeft(area.left(), area.top() + 40);
    w.move(atTheLeft);
    w.CheckBox5->click();
    // The view opens at the area's left edge, which is the leftmost place it would ever be moved
    // to, so there is nothing to undo on closing either.
    EXPECT_EQ(w.pos(), atTheLeft);
    w.CheckBox5->click();
    EXPECT_EQ(w.pos(), atTheLeft);
}

TEST_F(WindowTest, TheSpaceBarSwitchesTheDebugViewFromTheKeyboard) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.show();
    w.CheckBox5->setFocus();
    QTest::keyClick(w.CheckBox5, Qt::Key_Space);
    EXPECT_TRUE(w.CheckBox5->isChecked());
    EXPECT_EQ(w.frameGeometry().width(), 1047);
}

TEST_F(WindowTest, ADoubleClickEmptiesAPane) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.Memo1->AddLine(QStringLiteral("a"));
    w.Memo2->AddLine(QStringLiteral("b"));
    // The receive pane takes text only while the debug box is checked, so this comes before the
    // batch; the other two panes were filled without it.
    w.CheckBox5->setChecked(true);
    ApplyBatch(w, "c");
    // The casts to the shared base give the braced list a single element type.
    for (ui::DebugPane* pane :
         {static_cast<ui::DebugPane*>(w.Memo1), static_cast<ui::DebugPane*>(w.Memo2),
          static_cast<ui::DebugPane*>(w.Memo3)}) {
        // Mouse events of a scrolling text widget arrive at its viewport, so the double click is
        // sent there and not to the pane.
        QTest::mouseDClick(pane->viewport(), Qt::LeftButton);
        EXPECT_TRUE(pane->toPlainText().isEmpty());
    }
    // A pane keeps its own record of lines or text beside the document it shows. Both must be
    // emptied, or old lines would still count towards the pane's limit.
    EXPECT_EQ(w.Memo1->LineCount(), 0);
    EXPECT_EQ(w.Memo2->LineCount(), 0);
    EXPECT_TRUE(w.Memo3->Text().isEmpty());
}

TEST_F(WindowTest, ACommandGoesOutWithOneCarriageReturn) {
    StartConnected();
    ui::TfmScale& w = window();
    // The command is given without its ending and the sender adds it: 12 characters and one CR
    // make the 13 bytes read. Any further byte, such as an LF, would turn up at the head of the
    // next read and break that comparison.
    session().Send("ws 001A 0000");
    EXPECT_EQ(pty.ReadBytes(13), "ws 001A 0000\r");
    session().Send("rs 0000");
    EXPECT_EQ(pty.ReadBytes(8), std::string("\x72\x73\x20\x30\x30\x30\x30\x0D"));
    EXPECT_EQ(w.StatusBar1->Color(), ui::kSkyBlue);
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextConnected);
}

TEST_F(WindowTest, EmptyOrOverlongCommandsSendNothing) {
    StartConnected();
    ui::TfmScale& w = window();
    // With the box checked each accepted command is echoed, so the pane's line count at the end
    // also shows that the refused ones left no echo.
    w.CheckBox5->setChecked(true);
    // The longest command allowed is 255 characters, 256 bytes on the line with its CR. One
    // character more is refused whole, not cut short.
    session().Send(std::string(255, 'r'));
    EXPECT_EQ(pty.ReadBytes(256), std::string(255, 'r') + "\r");
    session().Send(std::string());
    session().Send(std::string(256, 'r'));
    EXPECT_TRUE(SentLines().empty());
    EXPECT_EQ(w.Memo1->LineCount(), 1);
}

TEST_F(WindowTest, TheTransmitPaneHoldsAtMostFortyLines) {
    StartConnected();
    ui::TfmScale& w = window();
    session().Send("rs 0000");
    EXPECT_EQ(w.Memo1->LineCount(), 0) << "no echo while the debug box is clear";
    w.CheckBox5->setChecked(true);
    // The send above left no echo, so these 39 are the first lines. The next one makes 40, which
    // is still allowed; the one after finds 40 lines, empties the pane and becomes its only line.
    for (int i = 0; i < 39; ++i) session().Send("rs 0000");
    EXPECT_EQ(w.Memo1->LineCount(), 39);
    session().Send("rs 000E");
    EXPECT_EQ(w.Memo1->LineCount(), 40);
    session().Send("rs 000F");
    ASSERT_EQ(w.Memo1->LineCount(), 1);
    EXPECT_EQ(w.Memo1->Lines().front(), QStringLiteral("rs 000F"));
}

TEST_F(WindowTest, AFailedWriteIsEchoedThenTurnsTheBarRed) {
    if (!PtyPair::kCanHangUp) GTEST_SKIP() << "under wine a COM port's writes never fail";
    StartConnected();
    ui::TfmScale& w = window();
    w.CheckBox5->setChecked(true);
    // With the other end closed the next write fails, which is the only way this test brings the
    // error about.
    pty.CloseMaster();
    session().Send("rs 0000");
    // The echo is made before the outcome of the write is known, so a command that failed still
    // has its line.
    EXPECT_EQ(w.Memo1->LineCount(), 1);
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextTransmitFailed);
}

TEST_F(WindowTest, TheReceivePaneIsClearedPastFortyLinesAndKeepsTheRawText) {
    Start(nullptr);
    ui::TfmScale& w = window();
    ApplyBatch(w, "ignored");
    EXPECT_TRUE(w.Memo3->Text().isEmpty()) << "nothing while the debug box is clear";
    w.CheckBox5->setChecked(true);
    ApplyBatch(w, "rs> 0000\r");
    // Each batch is stored with LF CR put before it and its own bytes unchanged.
    EXPECT_EQ(w.Memo3->Text(), QStringLiteral("\n\rrs> 0000\r"));
    // A line break is a CR followed by an LF, so the CR ending one batch and the LF put before the
    // next make one together. Forty batches have 39 such joins and hence 40 lines.
    for (int i = 0; i < 39; ++i) ApplyBatch(w, "x\r");
    EXPECT_EQ(w.Memo3->LineCount(), 40);
    // The limit is tested before the batch is added and only a count above 40 clears. At 40 lines
    // this batch is appended and makes 41; the next finds 41, clears the pane and stands alone.
    ApplyBatch(w, "y\r");
    EXPECT_EQ(w.Memo3->LineCount(), 41) << "exactly 40 lines are not cleared";
    ApplyBatch(w, "z");
    EXPECT_EQ(w.Memo3->Text(), QStringLiteral("\n\rz"));
}

TEST_F(WindowTest, TheReceivePaneStaysBoundedWhenNoLineEverEnds) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.CheckBox5->setChecked(true);
    // Noise without a CR LF: the pane's lines are its wrapped lines.
    for (int i = 0; i < 500; ++i) ApplyBatch(w, std::string(255, 'x'));
    // Clearing happens only before an append, so one batch may still run over the limit. With at
    // least 10 characters to a wrapped line, 255 add some 25 lines, for a bound of 66.
    EXPECT_LE(w.Memo3->LineCount(), 41 + 255 / 10);
    // The bound is 41 lines of 40 characters and two batches of 257, each 255 with its LF CR: 2154
    // characters, against 128500 if nothing were ever cleared.
    EXPECT_LT(w.Memo3->Text().size(), 41 * 40 + 2 * 257);
}

TEST_F(WindowTest, TabVisitsTheFormsStopsInItsOrder) {
    StartConnected();
    ui::TfmScale& w = window();
    w.show();
    // Tab moves the focus only in an active window, and focusWidget() is null while the
    // application has none with the focus.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Reports enable the four volume channels; connected, the port list is disabled and no stop.
    pty.Write("r1> 023A: 00E2\rr1> 0238: 00D8\rr2> 023A: 00D8\rr2> 0238: 00D8\r");
    // The reports arrive through the event loop, and Tab passes over disabled controls. Starting
    // before the channels are enabled would miss their stops.
    ASSERT_TRUE(WaitFor([&] { return w.TrackBar4->isEnabled() && w.UpDown4->isEnabled(); }));
    // The list ends where it began, so its 19 Tabs also prove that the round closes. The order has
    // no simple pattern to rely on: UpDown2 comes before TrackBar2, but TrackBar1 before UpDown1.
    const std::vector<QWidget*> expected = {
        w.BitBtn1, w.CheckBox5, w.Memo1,     w.Button40, w.UpDown2,   w.TrackBar2, w.TrackBar1,
        w.UpDown1, w.Button3,   w.CheckBox1, w.UpDown3,  w.TrackBar3, w.UpDown4,   w.TrackBar4,
        w.Button4, w.CheckBox2, w.Button2,   w.Button1,  w.Edit5,     w.BitBtn1};
    w.BitBtn1->setFocus();
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // The key goes to whichever control has the focus now, so one wrong stop shifts those
        // after it; the first failure is the one to read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == expected[i])
            << "stop " << i << " is " << (focus ? focus->metaObject()->className() : "none");
    }
}

TEST_F(WindowTest, MalformedLinesReachTheStatusTextAndTheErrorPaneAlways) {
    Start(nullptr);
    ui::TfmScale& w = window();
    // The debug box stays clear here: unlike the receive pane, the error pane takes its lines
    // regardless, and the status text shows the latest.
    ApplyMalformedLine(w, "rs> 0000 0001");
    ApplyMalformedLine(w, "r1> 0E80-0000");
    EXPECT_EQ(w.StatusBar1->SimpleText(), QStringLiteral("r1> 0E80-0000"));
    EXPECT_EQ(w.StatusBar1->Color(), ui::BtnFace()) << "the colour stays";
    ASSERT_EQ(w.Memo2->LineCount(), 2);
    EXPECT_EQ(w.Memo2->Lines()[0], QStringLiteral("rs> 0000 0001"));
}

TEST_F(WindowTest, TheErrorPaneKeepsOnlyTheNewestLines) {
    Start(nullptr);
    ui::TfmScale& w = window();
    // The document is compared below as well as the kept lines, so the view is opened before the
    // pane is filled.
    OpenDebugView(w);
    // One by one, in slices smaller than the pane and in one slice larger than it.
    for (const std::size_t sliceSize : {std::size_t{1}, std::size_t{700}, std::size_t{2100}}) {
        SCOPED_TRACE(sliceSize);
        w.Memo2->Clear();
        std::vector<ReceiveResult> slice;
        for (int i = 0; i < 2100; ++i) {
            slice.emplace_back(MalformedLine{std::to_string(i)});
            // The second condition hands over what is left at the last report, so a slice size
            // that does not divide 2100 would lose nothing.
            if (slice.size() == sliceSize || i == 2099) {
                w.ShowDiagnostics(slice);
                slice.clear();
            }
        }
        ASSERT_EQ(w.Memo2->LineCount(), 2000);
        EXPECT_EQ(w.Memo2->Lines().front(), QStringLiteral("100"));
        // The kept lines are up to date as soon as ShowDiagnostics returns, but the document is
        // laid out later. Only after this wait can its blocks be compared, one block to a line.
        ASSERT_TRUE(WaitFor([&] { return w.Memo2->AllShown(); }));
        EXPECT_EQ(w.Memo2->blockCount(), 2000);
        EXPECT_EQ(w.Memo2->document()->firstBlock().text(), QStringLiteral("100"));
        EXPECT_EQ(w.Memo2->document()->lastBlock().text(), QStringLiteral("2099"));
    }
}

TEST_F(WindowTest, AStreamOfReportsIsLaidOutInAFewAppendsAndAllOfItShowsSoon) {
    Start(nullptr);
    ui::TfmScale& w = window();
    OpenDebugView(w);
    constexpr int kReports = 200;
    for (ui::DebugPane* pane :
         {static_cast<ui::DebugPane*>(w.Memo2), static_cast<ui::DebugPane*>(w.Memo3)}) {
        SCOPED_TRACE(pane == w.Memo2 ? "error pane" : "receive pane");
        // contentsChange comes once for each edit of the document, so this counts layouts rather
        // than reports: 200 reports must take fewer than 100.
        int appends = 0;
        const QMetaObject::Connection counting = QObject::connect(
            pane->document(), &QTextDocument::contentsChange, [&appends] { ++appends; });
        for (int i = 0; i < kReports; ++i) {
            if (pane == w.Memo2)
                ApplyMalformedLine(w, "bad " + std::to_string(i));
            else
                ApplyBatch(w, std::to_string(i) + "\r");
        }
        ASSERT_TRUE(WaitFor([&] { return pane->AllShown(); }));
        // The lambda holds a reference to appends, which ends with this pass of the loop, so the
        // connection must be gone before then.
        QObject::disconnect(counting);
        EXPECT_LT(appends, kReports / 2) << "not one layout per report";
        // The last batch ends in a CR with no LF after it yet, and the receive pane shows such a
        // CR as U+2219.
        EXPECT_TRUE(pane->toPlainText().endsWith(pane == w.Memo2 ? QStringLiteral("bad 199")
                                                                 : QStringLiteral("199\u2219")))
            << pane->toPlainText().right(20).toStdString();
    }
}

// What the window shows of its diagnostics: the two panes as text and as laid out, and the
// status text.
struct PaneLook {
    std::deque<QString> errorLines;
    QString errorShown;
    QString received;
    QString receivedShown;
    QString status;
    // Compares all the fields, so one added to the struct joins the comparison by itself.
    friend bool operator==(const PaneLook&, const PaneLook&) = default;
};

// Once the panes have laid out all they were given.
PaneLook LookOf(const ui::TfmScale& w) {
    // EXPECT and not ASSERT, because a fatal assertion can be used only in a function returning
    // void.
    EXPECT_TRUE(WaitFor([&] { return w.Memo2->AllShown() && w.Memo3->AllShown(); }));
    // The values fill the fields by position. Four of them are QString, so swapping two would
    // compile without a word.
    return {w.Memo2->Lines(), w.Memo2->toPlainText(), w.Memo3->Text(), w.Memo3->toPlainText(),
            w.StatusBar1->SimpleText()};
}

TEST_F(WindowTest, ASliceShowsWhatItsReportsShowOneByOne) {
    Start(nullptr);
    ui::TfmScale& w = window();
    OpenDebugView(w);
    std::vector<ReceiveResult> stream;
    // Batches ending in CR, so that the next one's LF makes a line break, past the 40 lines at
    // which the receive pane is cleared, with malformed lines and dropped reports among them.
    for (int i = 0; i < 130; ++i) {
        stream.emplace_back(BatchReport{"rs> 000F: " + std::to_string(i) + "\r"});
        if (i % 7 == 0) stream.emplace_back(MalformedLine{"rs> " + std::to_string(i)});
        if (i % 50 == 0) stream.emplace_back(SkippedReports{2, 3});
        if (i % 9 == 0) stream.emplace_back(BatchReport{"split\r"});
        if (i % 9 == 0) stream.emplace_back(BatchReport{"\nline"});
    }
    // One call for each report, to give the look that the single call below must match.
    for (const ReceiveResult& report : stream) w.ShowDiagnostics({report});
    const PaneLook oneByOne = LookOf(w);
    // Both runs must start from the same empty state. Text left in the receive pane would move the
    // point at which it is cleared, and an old status text could hide one that was never set.
    w.Memo2->Clear();
    w.Memo3->Clear();
    w.StatusBar1->SetSimpleText({});
    w.ShowDiagnostics(stream);
    EXPECT_EQ(LookOf(w), oneByOne);
    // The first pass of the loop puts the malformed line at index 0 and the note for
    // SkippedReports{2, 3} after it; with the receive pane open both numbers count, 2 + 3 = 5.
    EXPECT_EQ(w.Memo2->Lines()[1], QStringLiteral("… 5 строк пропущено"));
}

TEST_F(WindowTest, DroppedReportsAreCountedOnceInTheErrorPane) {
    Start(nullptr);
    ui::TfmScale& w = window();
    struct Case {
        bool receivePaneShown;
        SkippedReports skipped;
        std::vector<QString> expected;  // the error pane afterwards
    };
    // The first number always counts and the second only while the receive pane is shown: {3, 5}
    // gives 3 with the box clear and 8 with it checked. A sum of 0, as for {0, 5} with the box
    // clear, leaves no note at all. The wording follows the number, with different endings for 1,
    // 3 and 8.
    const Case cases[] = {
        {false, {3, 5}, {QStringLiteral("… 3 строки пропущены"), QStringLiteral("next")}},
        {true, {3, 5}, {QStringLiteral("… 8 строк пропущено"), QStringLiteral("next")}},
        // Batches that would not have shown are no lines the operator missed.
        {false, {0, 5}, {QStringLiteral("next")}},
        {true, {0, 1}, {QStringLiteral("… 1 строка пропущена"), QStringLiteral("next")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front().toStdString());
        w.Memo2->Clear();
        w.CheckBox5->setChecked(c.receivePaneShown);
        // The malformed line comes after the drop in the slice, so the note must stand above it,
        // where the gap was.
        w.ShowDiagnostics({c.skipped, MalformedLine{"next"}});
        EXPECT_EQ(std::vector<QString>(w.Memo2->Lines().begin(), w.Memo2->Lines().end()),
                  c.expected);
        EXPECT_EQ(w.StatusBar1->SimpleText(), QStringLiteral("next")) << "a note is no status";
    }
}

TEST_F(WindowTest, TheUnitsBytesShowAsWindows1251InBothPanes) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.CheckBox5->setChecked(true);
    ApplyMalformedLine(w, "rs> \xCE\xF8\xE8\xE1\xEA\xE0 \xA8\xB8\xB9");
    // The byte 0x98 has no character in Windows-1251 and shows as U+FFFD instead of being dropped.
    // The space after it also ends the hex escape, which would otherwise go on for as long as hex
    // digits follow.
    ApplyBatch(w, "\xC0\xFF\x98 ok");
    EXPECT_EQ(w.Memo2->Lines().back(), QStringLiteral("rs> Ошибка Ёё№"));
    EXPECT_EQ(w.StatusBar1->SimpleText(), QStringLiteral("rs> Ошибка Ёё№"));
    EXPECT_EQ(w.Memo3->Text(), QStringLiteral("\n\rАя\uFFFD ok"));
}

}  // namespace
}  // namespace kabinvox::testing
