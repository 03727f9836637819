// The debug view in the field: the panes' context menus (copy, select all, save to a file,
// clear, record) and the Ctrl+D shortcut of "Отладка".

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>

#include "protocol/Recording.h"
#include "tests/support/PanelFixture.h"

namespace kabinvox::testing {
namespace {

using DebugViewTest = PanelFixture;

// Finds the first entry whose text matches exactly. Null means that the menu has no such entry,
// which some tests expect: the recording and hex entries belong to one pane each.
QAction* Entry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

// A pane's text has two forms, because what it displays and what it saves can differ: the error
// pane draws a carriage return as a dot, and its file holds the real character.
struct Pane {
    const char* name;
    ui::DebugPane* pane;
    QString shown;   // the pane's text as it shows it
    QString stored;  // what a saved file holds
};

// Gives all three panes content through the ways the program uses: lines added directly to the
// transmit and error panes, and a batch report that ends up in the receive pane. The panes are
// filled together, before a test clears the first of them.
std::vector<Pane> FilledPanes(ui::TfmScale& w) {
    OpenDebugView(w);
    w.Memo1->AddLine(QStringLiteral("rs 0000"));
    w.Memo1->AddLine(QStringLiteral("rs 0001"));
    w.Memo2->AddLine(QStringLiteral("rs> 00\r"));
    // A batch is stored with a line feed and a carriage return in front of it, hence the start of
    // the receive pane's stored text below.
    w.ShowDiagnostics({serial::BatchReport{"rs> 0000: 0001\r"}});
    // Each pane lays out what it was given a little later.
    EXPECT_TRUE(
        WaitFor([&] { return w.Memo1->AllShown() && w.Memo2->AllShown() && w.Memo3->AllShown(); }));
    return {
        {"transmit pane", w.Memo1, QStringLiteral("rs 0000\nrs 0001"),
         QStringLiteral("rs 0000\nrs 0001\n")},
        {"error pane", w.Memo2, QStringLiteral("rs> 00\u2219"), QStringLiteral("rs> 00\r\n")},
        {"receive pane", w.Memo3, w.Memo3->toPlainText(), QStringLiteral("\n\rrs> 0000: 0001\r")},
    };
}

TEST_F(DebugViewTest, EachPaneCopiesSelectsAllSavesAndClears) {
    Start(nullptr);
    for (const Pane& p : FilledPanes(window())) {
        SCOPED_TRACE(p.name);
        ASSERT_FALSE(p.pane->toPlainText().isEmpty());
        std::unique_ptr<QMenu> menu = p.pane->ContextMenu();
        QStringList entries;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) entries << action->text();
        EXPECT_EQ(entries.mid(0, 4),
                  (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё"),
                               QStringLiteral("Сохранить в файл…"), QStringLiteral("Очистить")}));
        EXPECT_FALSE(Entry(*menu, QStringLiteral("Копировать"))->isEnabled())
            << "nothing selected yet";

        Entry(*menu, QStringLiteral("Выделить всё"))->trigger();
        // The menu is made again after the selection, since the enabled state checked next has to
        // be the one that a menu opened now would show.
        menu = p.pane->ContextMenu();
        QAction* copy = Entry(*menu, QStringLiteral("Копировать"));
        ASSERT_TRUE(copy->isEnabled());
        copy->trigger();
        // Copying gives the displayed form, so the error pane's carriage return reaches the
        // clipboard as the dot, unlike in the saved file below.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), p.shown);

        // Saving has two halves, checked apart here: the menu entry emits a signal, and SaveTo
        // writes the file. The next test runs them together through the dialog.
        QSignalSpy saveAsked(p.pane, &ui::DebugPane::SaveRequested);
        Entry(*menu, QStringLiteral("Сохранить в файл…"))->trigger();
        EXPECT_EQ(saveAsked.count(), 1);
        const QString file = dir.filePath(QStringLiteral("%1.txt").arg(QLatin1String(p.name)));
        ASSERT_TRUE(p.pane->SaveTo(file));
        EXPECT_EQ(QString::fromUtf8(ReadFile(file.toStdString())), p.stored);
        EXPECT_FALSE(p.pane->SaveTo(dir.filePath(QStringLiteral("no-such-folder/pane.txt"))));

        // Clear does what the double click does.
        Entry(*menu, QStringLiteral("Очистить"))->trigger();
        // Both the laid-out text and the text the pane holds must be gone at once; there is no
        // wait for a later layout here.
        EXPECT_TRUE(p.pane->toPlainText().isEmpty());
        EXPECT_TRUE(p.pane->Content().isEmpty());
    }
    EXPECT_EQ(window().Memo1->LineCount(), 0);
    EXPECT_EQ(window().Memo2->LineCount(), 0);
    EXPECT_EQ(window().Memo3->LineCount(), 0);
}

TEST_F(DebugViewTest, SavingAsksForTheFileAndTellsAFailure) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.Memo2->AddLine(QStringLiteral("rs> 00"));
    struct Case {
        const char* name;
        QString chosen;  // empty: the dialog was cancelled
        bool written;
        std::size_t boxes;
    };
    // The case that writes comes first, so that the check after the loop also shows that a
    // cancelled dialog and a failed save left its file alone.
    const Case cases[] = {
        {"chosen", dir.filePath(QStringLiteral("errors.txt")), true, 0},
        {"cancelled", {}, false, 0},
        {"folder missing", dir.filePath(QStringLiteral("no-such-folder/errors.txt")), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message list belongs to the fixture and would otherwise carry a box over from the
        // case before.
        messages.texts.clear();
        messages.fileToWrite = c.chosen;
        Entry(*w.Memo2->ContextMenu(), QStringLiteral("Сохранить в файл…"))->trigger();
        // For the cancelled case the path is empty, and no file exists under an empty name, so the
        // same check serves all three cases.
        EXPECT_EQ(QFile::exists(c.chosen), c.written);
        ASSERT_EQ(messages.texts.size(), c.boxes);
        if (c.boxes > 0) {
            EXPECT_TRUE(messages.texts[0].contains(c.chosen));
        }
    }
    // The line was added without an end; the save puts a line feed after it.
    EXPECT_EQ(ReadFile(cases[0].chosen.toStdString()), "rs> 00\n");
}

TEST_F(DebugViewTest, TheTransmitPaneStartsAndEndsARecording) {
    StartConnected();
    ui::TfmScale& w = window();
    const QString file = dir.filePath(QStringLiteral("traffic.txt"));
    // The casts give both pointers the one element type that a braced list needs.
    for (ui::DebugPane* other :
         {static_cast<ui::DebugPane*>(w.Memo2), static_cast<ui::DebugPane*>(w.Memo3)})
        EXPECT_EQ(Entry(*other->ContextMenu(), QStringLiteral("Записывать обмен в файл…")),
                  nullptr);

    // An empty path plays the cancelled dialog. The entry is checkable, so its tick has to follow
    // whether a recording runs and not the click alone; this is read from a newly made menu.
    messages.fileToWrite.clear();
    Entry(*w.Memo1->ContextMenu(), QStringLiteral("Записывать обмен в файл…"))->trigger();
    EXPECT_FALSE(panel->Recording()) << "the dialog was cancelled";
    EXPECT_FALSE(
        Entry(*w.Memo1->ContextMenu(), QStringLiteral("Записывать обмен в файл…"))->isChecked());

    const ui::RecordingMark& mark = w.StatusBar1->Recording();
    EXPECT_EQ(mark.Shown(), ui::RecordingMark::State::Hidden);
    messages.fileToWrite = file;
    Entry(*w.Memo1->ContextMenu(), QStringLiteral("Записывать обмен в файл…"))->trigger();
    ASSERT_TRUE(panel->Recording());
    EXPECT_TRUE(
        Entry(*w.Memo1->ContextMenu(), QStringLiteral("Записывать обмен в файл…"))->isChecked());
    // The status bar's mark while it runs: a red dot and a word, the file in its hint.
    w.show();
    EXPECT_EQ(mark.Shown(), ui::RecordingMark::State::Running);
    EXPECT_TRUE(mark.isVisible());
    EXPECT_EQ(mark.toolTip(),
              QStringLiteral("Запись обмена в файл ") + QDir::toNativeSeparators(file));
    EXPECT_EQ(mark.Text(), QStringLiteral("Запись"));
    const QImage bar = w.StatusBar1->grab().toImage();
    // The mark's geometry is in the bar's coordinates and MarkRect in the mark's own, so the two
    // are added to find the dot's centre in the grabbed image.
    const QPoint dot = mark.geometry().topLeft() + mark.MarkRect().center();
    // The bounds leave room for drawing differences yet keep the red dot apart from the yellow of
    // a stopped recording, whose green the next test wants above 150.
    EXPECT_GT(bar.pixelColor(dot).red(), 200);
    EXPECT_LT(bar.pixelColor(dot).green(), 40);
    EXPECT_LE(mark.geometry().right(), w.StatusBar1->width()) << "inside the bar";
    // One line is sent while the recording runs and another after it ended; the file must hold the
    // first and lack the second. The same menu entry that started the recording ends it.
    session().Send("rs 0000");
    Entry(*w.Memo1->ContextMenu(), QStringLiteral("Записывать обмен в файл…"))->trigger();
    EXPECT_FALSE(panel->Recording());
    EXPECT_EQ(mark.Shown(), ui::RecordingMark::State::Hidden) << "ended as asked";
    EXPECT_FALSE(mark.isVisible());
    session().Send("rs 0001");
    // Started on an open connection: its times count from the connection's opening.
    const std::string text = ReadFile(file.toStdString());
    EXPECT_TRUE(text.starts_with(protocol::kRecordingHeader)) << text;
    EXPECT_NE(text.find(" = " + pty.SlavePath() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" > rs 0000\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("rs 0001"), std::string::npos) << "nothing after the end" << text;
}

// The size limit or a full disk: the mark stays with the warning and the reason in its hint
// until the next recording.
TEST_F(DebugViewTest, ARecordingThatStoppedByItselfLeavesItsMarkWithTheReason) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.show();
    const QString reason =
        QStringLiteral("Запись обмена остановлена: traffic.txt: запись достигла предела в 100 МБ");
    // The two calls play a recording that starts and then stops with a reason, so the test needs
    // neither a full disk nor a file of that size. An ending with a reason leaves the mark in its
    // stopped state, where one that was asked for hides it.
    w.Debug().ShowRecording(QStringLiteral("traffic.txt"));
    w.Debug().ShowRecordingEnded(reason);
    const ui::RecordingMark& mark = w.StatusBar1->Recording();
    EXPECT_EQ(mark.Shown(), ui::RecordingMark::State::Stopped);
    EXPECT_TRUE(mark.isVisible());
    EXPECT_EQ(mark.toolTip(), reason);
    EXPECT_EQ(mark.Text(), QStringLiteral("Запись остановлена"));
    EXPECT_FALSE(
        Entry(*w.Memo1->ContextMenu(), QStringLiteral("Записывать обмен в файл…"))->isChecked());
    const QImage bar = w.StatusBar1->grab().toImage();
    const QRect box = mark.MarkRect().translated(mark.pos());
    // A point low in the mark and a quarter of its width from the left, for instance 3 pixels in
    // when it is 12 wide. Yellow shows as high red and green with low blue.
    const QColor yellow = bar.pixelColor(box.left() + box.width() / 4, box.bottom() - 2);
    EXPECT_GT(yellow.red(), 200);
    EXPECT_GT(yellow.green(), 150);
    EXPECT_LT(yellow.blue(), 80);
    EXPECT_LE(mark.geometry().right(), w.StatusBar1->width());

    // A new recording replaces the stopped mark directly, with no step to dismiss it first.
    w.Debug().ShowRecording(QStringLiteral("next.txt"));
    EXPECT_EQ(mark.Shown(), ui::RecordingMark::State::Running);
}

// The captions by which the tests find the receive pane's entries. Entry compares whole texts, so
// a caption reworded in the menu has to be changed here as well.
const QString kTimeStamps = QStringLiteral("Время приёма, мс");
const QString kHex = QStringLiteral("Байты в шестнадцатеричном виде");
const QString kWrapAtSpaces = QStringLiteral("Переносить строки только по пробелам");

// What the receive pane shows, and what its save writes, in each of its views.
TEST_F(DebugViewTest, TheReceivePanesMenuShowsTimesAndHexAndItsSaveWritesWhatIsShown) {
    StartConnected();
    ui::TfmScale& w = window();
    OpenDebugView(w);
    // The second batch starts with the byte C0, which is no valid UTF-8. The text views show it as
    // the Cyrillic letter that Windows-1251 has there, and the hex views as C0. The space after
    // the escape ends it; a hex digit there would be read as part of it.
    w.ShowDiagnostics({serial::BatchReport{"rs> 0000: 0001\r"}, serial::BatchReport{"\xC0 ok"}});
    struct Case {
        const char* name;
        QStringList entries;  // switched on from the menu, the others off
        QString pattern;      // the pane's text
        int blocks;           // its lines as laid out
    };
    // The batches are handed over once, before the loop, so each case also shows that a change of
    // view redraws what the pane already holds. The patterns are regular expressions: the doubled
    // backslashes make the brackets literal and capture the times.
    const Case cases[] = {
        {"as the form", {}, QStringLiteral("\n\rrs> 0000: 0001\r\n\rА ok"), 2},
        {"time stamps",
         {kTimeStamps},
         QStringLiteral("\n\r\\[(\\d+)\\] rs> 0000: 0001\r\n\r\\[(\\d+)\\] А ok"),
         2},
        {"hex",
         {kHex},
         QStringLiteral("72 73 3E 20 30 30 30 30 3A 20 30 30 30 31 0D\r\nC0 20 6F 6B"),
         2},
        {"hex with time stamps",
         {kHex, kTimeStamps},
         QStringLiteral("\\[(\\d+)\\] 72 73 3E 20 30 30 30 30 3A 20 30 30 30 31 0D\r\n"
                        "\\[(\\d+)\\] C0 20 6F 6B"),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& entry : {kTimeStamps, kHex}) {
            QAction* action = Entry(*w.Memo3->ContextMenu(), entry);
            ASSERT_NE(action, nullptr);
            // Triggering toggles, so an entry is triggered only when its state differs from the
            // wanted one. Going from "time stamps" to "hex" triggers both entries, and going on to
            // "hex with time stamps" triggers the first alone.
            if (action->isChecked() != c.entries.contains(entry)) action->trigger();
        }
        ASSERT_TRUE(WaitFor([&] { return w.Memo3->AllShown(); }));
        const QRegularExpressionMatch match =
            QRegularExpression(QRegularExpression::anchoredPattern(c.pattern))
                .match(w.Memo3->Text());
        ASSERT_TRUE(match.hasMatch()) << w.Memo3->Text().toStdString();
        // Only the two patterns with time stamps have captures; for the others the last captured
        // index is 0.
        if (match.lastCapturedIndex() == 2) {
            // Milliseconds since the connection opened, in the order the batches came.
            EXPECT_LE(match.captured(1).toLongLong(), match.captured(2).toLongLong());
            // A minute is far more than the test needs and far less than a clock time in
            // milliseconds, so this tells a count from the connection's opening from a time of day
            // or a date.
            EXPECT_LT(match.captured(2).toLongLong(), 60000);
        }
        EXPECT_EQ(w.Memo3->blockCount(), c.blocks);
        const QString file = dir.filePath(QStringLiteral("received.txt"));
        // Every case saves to the same file, so the comparison also requires a save to replace the
        // earlier content and not to append to it.
        ASSERT_TRUE(w.Memo3->SaveTo(file));
        EXPECT_EQ(QString::fromUtf8(ReadFile(file.toStdString())), w.Memo3->Text())
            << "the file holds what is shown";
    }
    for (const ui::DebugPane* other :
         {static_cast<ui::DebugPane*>(w.Memo1), static_cast<ui::DebugPane*>(w.Memo2)})
        EXPECT_EQ(Entry(*const_cast<ui::DebugPane*>(other)->ContextMenu(), kHex), nullptr);
}

// A regression: the receive pane wrapped in the middle of a token ("0001: 0 / 001").
TEST_F(DebugViewTest, WrappedAtSpacesTheReceivePaneNeverBreaksAToken) {
    Start(nullptr);
    ui::TfmScale& w = window();
    OpenDebugView(w);
    Entry(*w.Memo3->ContextMenu(), kWrapAtSpaces)->trigger();
    w.ShowDiagnostics({serial::BatchReport{"rs> 0001: 0000 rs> 0002: 0001 rs> 0003: 0002"}});
    ASSERT_TRUE(WaitFor([&] { return w.Memo3->AllShown(); }));
    const QTextBlock block = w.Memo3->document()->lastBlock();
    const QTextLayout* layout = block.layout();
    ASSERT_NE(layout, nullptr);
    // Without a second line the loop below would check nothing and the test would pass for no
    // reason.
    ASSERT_GT(layout->lineCount(), 1) << "a line longer than the pane";
    for (int i = 1; i < layout->lineCount(); ++i) {
        // The index, within the block, of the first character on this laid-out line. If it is 15,
        // the character at 14 has to be a space, or the break fell inside a token.
        const int start = layout->lineAt(i).textStart();
        EXPECT_EQ(block.text().at(start - 1), QChar(' '))
            << "line " << i << " of " << block.text().toStdString();
    }
    EXPECT_EQ(w.Memo3->LineCount(), layout->lineCount()) << "the bound counts the lines shown";
}

// Each view is remembered in the settings file, whose other keys stay as they are; a file that
// never had them gets none.
TEST_F(DebugViewTest, TheReceivePanesViewIsRememberedInTheSettingsFile) {
    // One of the three view keys is present; the two that are missing count as off. Judging by the
    // expected values, ReceiveView lists the time stamps first and hex second.
    const std::string settings = "[Data]\nLeft=10\n[ReceivePane]\nTimeStamps=1\n";
    Start(&settings);
    ui::TfmScale& w = window();
    EXPECT_EQ(w.Memo3->View(), (ui::ReceiveView{true, false, false}));
    EXPECT_TRUE(Entry(*w.Memo3->ContextMenu(), kTimeStamps)->isChecked());
    Entry(*w.Memo3->ContextMenu(), kHex)->trigger();
    Entry(*w.Memo3->ContextMenu(), kTimeStamps)->trigger();
    // The panel is shut down and deleted before the file is read, so that the check sees what a
    // finished run leaves behind.
    panel->FormDestroy();
    panel.reset();
    const std::string text = ReadFile(SettingsPath());
    // A view that is switched off again is written as 0, not removed. Hex is new in the file
    // because it was changed, and the key for wrapping stays out because nobody touched it.
    EXPECT_NE(text.find("TimeStamps=0"), std::string::npos) << text;
    EXPECT_NE(text.find("Hex=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("WrapAtSpaces"), std::string::npos) << "never set" << text;
    // A null argument leaves the settings file as the last run wrote it, so this start reads back
    // the saved view.
    Start(nullptr);
    EXPECT_EQ(window().Memo3->View(), (ui::ReceiveView{false, true, false}));
    panel->FormDestroy();
    panel.reset();

    // The second half starts from a file without the section and changes no view: closing the
    // panel must not add one.
    const std::string plain = "[Data]\nLeft=10\n";
    Start(&plain);
    panel->FormDestroy();
    panel.reset();
    EXPECT_EQ(ReadFile(SettingsPath()).find("ReceivePane"), std::string::npos);
}

TEST_F(DebugViewTest, APaneOutOfViewLaysOutNothingAndAllItHoldsTheMomentItComesIntoView) {
    Start(nullptr);
    ui::TfmScale& w = window();
    QScrollBar* sideways = w.scrollArea->horizontalScrollBar();
    struct Case {
        const char* name;
        std::function<void()> outOfView;
        std::function<void()> intoView;
    };
    // Each case gives a way for the pane to be out of view and the one action that brings it back:
    // the debug view closed, the pane beyond the scrolled area's edge, and the whole window
    // hidden.
    const Case cases[] = {
        {"the debug view opened", [&] { w.show(); }, [&] { w.CheckBox5->click(); }},
        {"the window scrolled sideways", [&] { w.show(); },
         [&] { sideways->setValue(sideways->maximum()); }},
        {"the window shown",
         [&] {
             OpenDebugView(w);
             w.hide();
         },
         [&] { w.show(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to a common start, with the debug view closed and scrolled to the left, since the
        // case before leaves it open or scrolled.
        if (w.CheckBox5->isChecked()) w.CheckBox5->click();
        sideways->setValue(0);
        c.outOfView();
        w.Memo2->Clear();
        int layouts = 0;
        // Connected after the clearing, so that emptying the pane of the previous case's lines
        // does not count as a layout.
        const QMetaObject::Connection counting = QObject::connect(
            w.Memo2->document(), &QTextDocument::contentsChange, [&layouts] { ++layouts; });
        // Past the pane's bound, in slices as the receive thread hands them over.
        std::vector<serial::ReceiveResult> slice;
        for (int i = 0; i < 2100; ++i) {
            slice.emplace_back(serial::MalformedLine{std::to_string(i)});
            if (slice.size() == 300) {
                w.ShowDiagnostics(slice);
                slice.clear();
            }
        }
        // Longer than a pane in view waits before it lays out.
        QTest::qWait(static_cast<int>(3 * ui::DebugPane::kShowInterval.count()));
        EXPECT_EQ(layouts, 0);
        EXPECT_FALSE(w.Memo2->AllShown());
        // The bound is applied to what the pane holds even though nothing has been laid out yet,
        // so lines do not pile up while it is out of view.
        ASSERT_EQ(w.Memo2->LineCount(), 2000);
        EXPECT_EQ(w.Memo2->Lines().front(), QStringLiteral("100"));

        c.intoView();
        // The lambda refers to this round's counter, which ends with the loop body; a connection
        // left in place would write to it in the next round.
        QObject::disconnect(counting);
        EXPECT_TRUE(w.Memo2->AllShown()) << "at once, before anything is painted";
        EXPECT_EQ(w.Memo2->blockCount(), 2000);
        EXPECT_EQ(w.Memo2->document()->firstBlock().text(), QStringLiteral("100"));
        EXPECT_EQ(w.Memo2->document()->lastBlock().text(), QStringLiteral("2099"));
    }
}

// Lines that come out of view within the gap after a layout: no timer holds them past the
// moment the pane is seen again.
TEST_F(DebugViewTest, APaneThatLaidOutAMomentAgoShowsWhatCameOutOfViewTheMomentItIsSeen) {
    Start(nullptr);
    ui::TfmScale& w = window();
    OpenDebugView(w);
    w.Memo2->AddLine(QStringLiteral("shown"));
    // Waiting for this layout puts the next line inside the gap that follows it, which is the
    // situation the test is about. A wait after the second line would let the gap pass and prove
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return w.Memo2->AllShown(); }));
    w.hide();
    w.Memo2->AddLine(QStringLiteral("held"));
    w.show();
    EXPECT_TRUE(w.Memo2->AllShown());
    EXPECT_EQ(w.Memo2->document()->lastBlock().text(), QStringLiteral("held"));
}

TEST_F(DebugViewTest, CtrlDSwitchesTheDebugViewAsTheCheckBoxDoes) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.show();
    w.activateWindow();
    // Qt delivers a shortcut only in an active window, so the key presses have to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(w.CheckBox5->toolTip().contains(QStringLiteral("Ctrl+D")));
    QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(w.CheckBox5->isChecked());
    // The window's width shows that the view itself opened, beyond the tick in the box: 1047 with
    // the debug view, and back to 575 without it.
    EXPECT_EQ(w.frameGeometry().width(), 1047);
    QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(w.CheckBox5->isChecked());
    EXPECT_EQ(w.frameGeometry().width(), 575);
    // The check box keeps its place in the Tab chain.
    EXPECT_EQ(w.BitBtn1->nextInFocusChain(), w.CheckBox5);
}

}  // namespace
}  // namespace kabinvox::testing
