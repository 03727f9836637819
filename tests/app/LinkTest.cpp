// The link in the field: its health in the status bar's panel, the reconnect after a lost port
// and the recording of the traffic.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "protocol/Recording.h"
#include "protocol/ResponseText.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/PortLink.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using protocol::Traffic;
using protocol::TrafficEvent;

const QString kAnswering = QStringLiteral("Блок отвечает");
const QString kSilent = QStringLiteral("Нет ответа от блока");
const QString kLost = QStringLiteral("Порт потерян — ожидание");
const QString kTrying = QStringLiteral("Порт потерян — проверка");
const QString kNotConnected = QStringLiteral("Нет соединения — ");

std::string Wire(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\r';
    return text;
}

class LinkTest : public PanelFixture {
  protected:
    // Waits until the peer has read `expected`; all it read is kept in `text`.
    static bool WaitForWire(PtyPair& peer, std::string& text, const std::string& expected,
                            int timeoutMs = 5000) {
        return WaitFor(
            [&] {
                text += peer.ReadUntilQuiet(5ms, 20ms);
                return text.find(expected) != std::string::npos;
            },
            timeoutMs);
    }
    QString PanelText() { return window().StatusBar1->PanelText(); }
};

TEST_F(LinkTest, TheBarsPanelTellsAPeerThatAnswersGoesSilentAndHangsUp) {
    sim::Server unit(pty.FarEnd(), StillUnit());
    unit.Start();
    const std::string settings = "[Connection]\nPortName=" + pty.SlavePath() + "\n";
    Start(&settings);
    ui::StatusBar& bar = *window().StatusBar1;
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kAnswering; }));
    EXPECT_EQ(bar.Color(), ui::kSkyBlue);
    EXPECT_EQ(bar.SimpleText(), ui::kTextConnected);

    unit.Stop();
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kSilent; })) << PanelText().toStdString();
    // The writes still go through: the form's colour and status text stay.
    EXPECT_EQ(bar.Color(), ui::kSkyBlue);
    EXPECT_EQ(bar.SimpleText(), ui::kTextConnected);

    pty.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return PanelText().startsWith(kLost); }))
        << PanelText().toStdString();
    EXPECT_EQ(PanelText(), kLost + QStringLiteral(" (1 с)"));
    EXPECT_EQ(bar.Color(), ui::kRed);
    EXPECT_EQ(bar.SimpleText(), ui::kTextDisconnected);
    EXPECT_TRUE(panel->Reconnecting());
    // The tries at the vanished port go on quietly.
    EXPECT_FALSE(WaitFor([&] { return !messages.texts.empty() || !panel->Reconnecting(); },
                         static_cast<int>(serial::LinkHealth::kFirstRetryWait.count()) * 3));
    EXPECT_TRUE(PanelText().startsWith(kLost));

    // The operator's Connect ends the tries; its failure is told as ever, and the panel says
    // only that there is no link.
    window().btpOn->click();
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_EQ(messages.texts.size(), 1U);
    EXPECT_EQ(PanelText(), kNotConnected + QString::fromStdString(pty.SlavePath()));
}

// A regression: a unit that stopped answering kept its last lamps and read-outs as if live,
// its silence told in the same look as its answers.
TEST_F(LinkTest, ASilentUnitLooksSilentAndEachReadoutLooksLiveAgainOnlyOnceAnAnswerRefreshesIt) {
    sim::Server unit(pty.FarEnd(), StillUnit());
    unit.Start();
    ASSERT_TRUE(unit.WithUnit([](sim::Unit& u) {
        return u.Set(protocol::Unit::System, protocol::sysreg::kOverload, protocol::kOverloadBit);
    }));
    const std::string settings = "[Connection]\nPortName=" + pty.SlavePath() + "\n";
    Start(&settings);
    ui::TfmScale& w = window();
    w.show();
    ui::StatusBar& bar = *w.StatusBar1;
    const std::vector<QWidget*> shown = {w.Panel2,    w.Panel33, w.Panel7, w.Label27,
                                         w.ComboBox6, w.Edit1,   w.Edit3,  w.Edit4};
    const auto count = [&](bool stale) {
        return std::ranges::count_if(shown,
                                     [&](QWidget* s) { return ui::TfmScale::Stale(*s) == stale; });
    };
    // Refreshed, volumes included.
    ASSERT_TRUE(WaitFor([&] {
        return PanelText() == kAnswering && count(true) == 0 && w.Panel2->Color() == ui::kRed;
    }));
    EXPECT_EQ(bar.Look(), ui::PanelLook::Plain);
    // Inside the lamp's frame, beside its caption.
    const QPoint inside(3, 3);
    EXPECT_EQ(w.Panel2->grab().toImage().pixelColor(inside), ui::kRed);
    const QColor liveText = w.Label27->palette().color(QPalette::WindowText);

    unit.Stop();
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kSilent; })) << PanelText().toStdString();
    EXPECT_EQ(bar.Look(), ui::PanelLook::Warning);
    EXPECT_EQ(count(false), 0) << "every lamp and read-out marked old";
    EXPECT_EQ(w.Panel2->Color(), ui::kRed) << "the last answer's colour, shown washed out";
    EXPECT_NE(w.Panel2->grab().toImage().pixelColor(inside), ui::kRed);
    EXPECT_NE(w.Label27->palette().color(QPalette::WindowText), liveText) << "greyed";
    // The warning's mark, and the form's sky blue behind it.
    const QImage strip = bar.grab().toImage();
    const QRect mark = bar.WarningMarkRect();
    ASSERT_FALSE(mark.isEmpty());
    // Yellow near the triangle's foot, beside the exclamation mark.
    const QColor markColour = strip.pixelColor(mark.left() + mark.width() / 4, mark.bottom() - 2);
    EXPECT_GT(markColour.red(), 200);
    EXPECT_GT(markColour.green(), 150);
    EXPECT_LT(markColour.blue(), 80);
    EXPECT_EQ(strip.pixelColor(bar.width() - 8, bar.height() / 2), ui::kSkyBlue);
    EXPECT_EQ(bar.Color(), ui::kSkyBlue);

    // The unit answers again: the polled ones at once, the volumes from the refresh that follows.
    unit.Start();
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kAnswering; })) << PanelText().toStdString();
    EXPECT_EQ(bar.Look(), ui::PanelLook::Plain);
    ASSERT_TRUE(WaitFor([&] { return count(true) == 0; }));
    EXPECT_EQ(w.Panel2->grab().toImage().pixelColor(inside), ui::kRed);
    EXPECT_EQ(w.Label27->palette().color(QPalette::WindowText), liveText);
}

// The same look for a lost port and its tries, and for a connection the operator ended; the
// form's colours stay.
TEST_F(LinkTest, ALostPortAndADisconnectMarkWhatTheWindowShowsAsOld) {
    sim::Server unit(pty.FarEnd(), StillUnit());
    unit.Start();
    const std::string settings = "[Connection]\nPortName=" + pty.SlavePath() + "\n";
    Start(&settings);
    ui::TfmScale& w = window();
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kAnswering; }));
    EXPECT_FALSE(ui::TfmScale::Stale(*w.Panel7));
    unit.Stop();
    pty.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return PanelText().startsWith(kLost); }))
        << PanelText().toStdString();
    EXPECT_EQ(w.StatusBar1->Look(), ui::PanelLook::Warning);
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_NE(w.StatusBar1->TextColor(), w.StatusBar1->Color()) << "readable on the red bar";
    EXPECT_TRUE(ui::TfmScale::Stale(*w.Panel7));
    EXPECT_TRUE(ui::TfmScale::Stale(*w.Label27));

    w.btpOff->click();
    EXPECT_EQ(w.StatusBar1->Look(), ui::PanelLook::Plain);
    EXPECT_EQ(PanelText(), kNotConnected + QString::fromStdString(pty.SlavePath()));
    EXPECT_TRUE(ui::TfmScale::Stale(*w.Panel7));
}

// An adapter pulled and not plugged in again: each open that fails waits twice as long as the
// one before, up to 30 s, counted down in the bar's panel. It was tried every second for ever.
TEST_F(LinkTest, AnAdapterThatStaysAwayIsTriedEverMoreRarelyWithTheCountdownShown) {
    const std::string link = dir.filePath("usb-adapter-port0").toStdString();
    PointLink(link, pty.SlavePath());
    PtyPair& line = pty;
    const std::string settings = "[Connection]\nPortName=" + link + "\n";
    Start(&settings, std::nullopt, true);
    ASSERT_EQ(line.ReadBytes(8), "rs 0004\r");
    PointLink(link, dir.filePath("nothing-there").toStdString());
    line.CloseMaster();
    Tick();
    Tick();
    ASSERT_TRUE(panel->Reconnecting());
    std::vector<QString> shown = {PanelText()};
    for (const int wait : {1, 2, 4, 8, 16, 30}) {
        // The countdown, a second at a time, then the try that fails.
        for (int left = wait; left > 1; --left) {
            clock.Advance(1s);
            EXPECT_EQ(PanelText(), kLost + QStringLiteral(" (%1 с)").arg(left - 1));
        }
        clock.Advance(1s);
        shown.push_back(PanelText());
    }
    const std::vector<QString> expected = {kLost + " (1 с)", kLost + " (2 с)",  kLost + " (4 с)",
                                           kLost + " (8 с)", kLost + " (16 с)", kLost + " (30 с)",
                                           kLost + " (30 с)"};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(messages.texts.empty()) << "the tries go on quietly";

    // The operator's Connect ends the tries and their back-off.
    window().btpOn->click();
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_TRUE(PanelText().startsWith(kNotConnected)) << PanelText().toStdString();
}

// What the recording holds from the first line the lost port refused on: the opens and the
// lines sent and refused.
std::vector<std::pair<Traffic, std::string>> SinceTheLoss(const std::vector<TrafficEvent>& events) {
    std::vector<std::pair<Traffic, std::string>> lines;
    auto first = std::find_if(events.begin(), events.end(), [](const TrafficEvent& e) {
        return e.direction == Traffic::Refused;
    });
    for (auto e = first; e != events.end(); ++e)
        if (e->direction != Traffic::Received) lines.emplace_back(e->direction, e->text);
    return lines;
}

// A device that took the lost adapter's name got the connect query at every try, and a shell
// reading it lost its input: it is never opened; the adapter itself, plugged in again under a
// node of its own, is tried with one line and polled once it answers. The window only counted
// down while the stranger stood behind the name: it says so, and that the connect takes it.
TEST_F(LinkTest, AVanishedPortTellsAStrangerBehindItsNameAndIsPolledOnlyOnceTheUnitAnswers) {
    const std::string link = dir.filePath("usb-adapter-port0").toStdString();
    const std::string recording = dir.filePath("traffic.txt").toStdString();
    FakeSysfs sysfs(dir.filePath("sysfs").toStdString());
    sysfs.RecordUsb(pty.SlavePath(), "0403", "6001", "A50285BI");
    connection = sysfs.Options();
    PointLink(link, pty.SlavePath());
    StartRecorded(link, recording);
    ASSERT_TRUE(panel->ReceiverRunning());
    std::string before;
    ASSERT_TRUE(WaitForWire(pty, before, Wire(Join({kPollReads, kRefreshReads}))));

    // The adapter goes; a device that never answers takes its name, as a terminal would.
    pty.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return panel->Reconnecting(); }));
    PtyPair stranger;
    PointLink(link, stranger.SlavePath());
    ui::TfmScale& w = window();
    // The try finds another device behind the name and waits twice as long before the next.
    ASSERT_TRUE(WaitFor([&] {
        return PanelText() == QStringLiteral("Порт ведёт к другому устройству (2 с)");
    })) << PanelText().toStdString();
    EXPECT_TRUE(w.StatusBar1->toolTip().contains(QStringLiteral("«Соединить»")))
        << w.StatusBar1->toolTip().toStdString();
    EXPECT_TRUE(w.btpOn->isVisibleTo(&w));
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_EQ(stranger.ReadUntilQuiet(50ms, 1s), "") << "not opened";
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_FALSE(panel->Session().ConnectionActive());

    // The unit comes back behind the name, on the same adapter.
    PtyPair replugged;
    sysfs.RecordUsb(replugged.SlavePath(), "0403", "6001", "A50285BI");
    sim::ServerOptions options = StillUnit();
    options.keepLines = true;
    sim::Server unit(replugged.FarEnd(), options);
    unit.Start();
    PointLink(link, replugged.SlavePath());
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kAnswering; }, 10000))
        << PanelText().toStdString();
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(w.StatusBar1->Color(), ui::kSkyBlue);
    EXPECT_TRUE(w.StatusBar1->toolTip().isEmpty());
    const std::string connectAndFirstPoll =
        Wire(Join({{kConnectQuery}, kPollReads, kRefreshReads}));
    ASSERT_TRUE(WaitFor([&] {
        return Wire(unit.ReceivedLines()).starts_with(connectAndFirstPoll);
    })) << Wire(unit.ReceivedLines());

    // From the first write the lost port refused, which ended its tick: a disconnect's line,
    // then the connect query and the poll for the unit. Neither the vanished port's tries nor
    // the stranger's opened anything.
    std::vector<std::pair<Traffic, std::string>> lines = SinceTheLoss(RecordedEvents(recording));
    std::vector<std::pair<Traffic, std::string>> expected;
    for (const std::string& line : {kPollReads.front(), kMeterStop})
        expected.emplace_back(Traffic::Refused, line);
    expected.emplace_back(Traffic::Opened, link);
    expected.emplace_back(Traffic::Sent, kConnectQuery);
    for (const std::string& line : Join({kPollReads, kRefreshReads}))
        expected.emplace_back(Traffic::Sent, line);
    ASSERT_GE(lines.size(), expected.size());
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
}

// A port that opens but takes no data: the far end stopped reading, and its queue is full.
TEST_F(LinkTest, APortThatWillNotTakeDataIsTriedEverMoreRarelyWithOneLineEach) {
    {
        const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(slave, 0);
        // Full once no room comes for a while: the system moves what was written on to the far
        // end's queue in the background.
        const std::string block(4096, 'x');
        pollfd room{slave, POLLOUT, 0};
        do {
            while (::write(slave, block.data(), block.size()) > 0) {
            }
        } while (::poll(&room, 1, 200) > 0);
        ::close(slave);
    }
    const std::string recording = dir.filePath("traffic.txt").toStdString();
    StartRecorded(pty.SlavePath(), recording);
    ui::TfmScale& w = window();
    const auto opens = [&] {
        const std::vector<TrafficEvent> events = RecordedEvents(recording);
        return std::count_if(events.begin(), events.end(),
                             [](const TrafficEvent& e) { return e.direction == Traffic::Opened; });
    };
    // The wait each try chose, read as the try ends (it ends at once, its one line refused),
    // until the third try; meanwhile the window never shows a connection.
    std::vector<QString> waits;
    std::ptrdiff_t seen = 1;
    bool flipped = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            flipped = flipped || (panel->Reconnecting() &&
                                  (w.StatusBar1->Color() != ui::kRed || !w.btpOn->isVisibleTo(&w)));
            if (waits.empty() && PanelText().startsWith(kLost)) waits.push_back(PanelText());
            if (const std::ptrdiff_t now = opens(); now > seen) {
                seen = now;
                waits.push_back(PanelText());
            }
            return seen == 4;
        },
        20000))
        << seen << " opens";
    EXPECT_FALSE(flipped) << "the bar or the connect button flipped during the tries";
    const std::vector<QString> expectedWaits = {kLost + " (1 с)", kLost + " (2 с)",
                                                kLost + " (4 с)", kLost + " (8 с)"};
    EXPECT_EQ(waits, expectedWaits);
    EXPECT_FALSE(WaitFor([&] { return opens() > 4; }, 2000)) << "tried again within 2 s";

    std::vector<std::pair<Traffic, std::string>> expected;
    // The first tick ends at its first line, which the port does not take either.
    for (const std::string& line : {kConnectQuery, kPollReads.front(), kMeterStop})
        expected.emplace_back(Traffic::Refused, line);
    for (int open = 0; open < 3; ++open) {
        expected.emplace_back(Traffic::Opened, pty.SlavePath());
        expected.emplace_back(Traffic::Refused, kConnectQuery);
    }
    EXPECT_EQ(SinceTheLoss(RecordedEvents(recording)), expected);
}

// The bar's panel counts only answers to the lines sent: a unit that answers registers it was
// not asked about is silent, and one that answers only "Err" is told apart.
TEST_F(LinkTest, OnlyAnswersToTheLinesSentCountAndAnErrOnlyUnitIsToldApart) {
    using protocol::ResponseLine;
    using protocol::ResponsePrefix;
    struct Case {
        const char* name;
        ResponseLine answer;  // to every line
        QString shown;
    };
    const Case cases[] = {
        {"registers never asked about",
         {ResponsePrefix::Rs, protocol::sysreg::kCommandKey, 0},
         kSilent},
        {"Err to every line",
         {ResponsePrefix::Err, 0, 0},
         QStringLiteral("Блок отвечает только Err")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair line;
        const std::string settings = "[Connection]\nPortName=" + line.SlavePath() + "\n";
        Start(&settings);
        const std::string answer = protocol::ResponseWire(c.answer);
        std::string unanswered;
        std::size_t answered = 0;
        // Every line gets the case's answer; the panel is read once a second's worth came.
        ASSERT_TRUE(WaitFor([&] {
            unanswered += line.ReadUntilQuiet(1ms, 5ms);
            for (std::size_t cr = unanswered.find('\r'); cr != std::string::npos;
                 cr = unanswered.find('\r')) {
                unanswered.erase(0, cr + 1);
                line.Write(answer);
                ++answered;
            }
            return answered > 20 && PanelText() == c.shown;
        })) << PanelText().toStdString();
        panel->FormDestroy();
        panel.reset();
    }
}

TEST_F(LinkTest, TheOperatorsDisconnectNeverStartsTheTries) {
    StartConnected();
    EXPECT_TRUE(PanelText().isEmpty()) << "connected, within its first second";
    window().btpOff->click();
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_EQ(PanelText(), kNotConnected + QString::fromStdString(pty.SlavePath()));
    EXPECT_EQ(window().StatusBar1->Look(), ui::PanelLook::Plain);
}

TEST_F(LinkTest, PickingAnotherPortEndsTheTries) {
    StartConnected();
    pty.CloseMaster();
    Tick();
    Tick();
    ASSERT_TRUE(panel->Reconnecting());
    QTest::keyClicks(window().cbPortName, QStringLiteral("0"));
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_EQ(PanelText(), kNotConnected + QString::fromStdString(pty.SlavePath()));
}

TEST_F(LinkTest, TheRecordingHoldsEachLineAsSoonAsItIsSeen) {
    sim::Server unit(pty.FarEnd(), StillUnit());
    unit.Start();
    const std::string recording = dir.filePath("traffic.txt").toStdString();
    StartRecorded(pty.SlavePath(), recording);
    std::vector<TrafficEvent> events;
    // Read while the panel runs: nothing is closed or flushed at exit yet.
    ASSERT_TRUE(WaitFor([&] {
        events = RecordedEvents(recording);
        return std::any_of(events.begin(), events.end(), [](const TrafficEvent& e) {
            return e.direction == Traffic::Received && e.text.find("rs> 0004") != std::string::npos;
        });
    }));
    EXPECT_TRUE(ReadFile(recording).starts_with(protocol::kRecordingHeader));
    ASSERT_GE(events.size(), 2U);
    EXPECT_EQ(events[0], (TrafficEvent{0, Traffic::Opened, pty.SlavePath()}));
    EXPECT_EQ(events[1].direction, Traffic::Sent);
    EXPECT_EQ(events[1].text, "rs 0004");
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].ms, events[i].ms);
    EXPECT_TRUE(window().Memo2->Lines().empty());
}

// A full disk, played by the file size limit: the recording stops, and the status bar's mark
// says so with the reason in its hint until the next recording.
TEST_F(LinkTest, ARecordingTheDiskStopsLeavesTheStoppedMarkWithItsReason) {
    StartConnected();
    ui::TfmScale& w = window();
    const std::string path = dir.filePath("traffic.txt").toStdString();
    panel->StartRecording(path);
    ASSERT_TRUE(panel->Recording());
    const ui::RecordingMark& mark = w.StatusBar1->Recording();
    EXPECT_EQ(mark.Shown(), ui::RecordingMark::State::Running);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit before = limit;
    limit.rlim_cur = fs::file_size(path) + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (int i = 0; i < 100 && panel->Recording(); ++i) session().Send("rs 0000");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ASSERT_FALSE(panel->Recording());
    EXPECT_EQ(mark.Shown(), ui::RecordingMark::State::Stopped);
    EXPECT_TRUE(mark.toolTip().startsWith(QStringLiteral("Запись обмена остановлена: ") +
                                          QString::fromStdString(path) + QStringLiteral(": ")))
        << mark.toolTip().toStdString();
    EXPECT_TRUE(mark.toolTip().endsWith(QString::fromUtf8(std::strerror(EFBIG))))
        << mark.toolTip().toStdString();
    ASSERT_FALSE(w.Memo2->Lines().empty());
    EXPECT_EQ(w.Memo2->Lines().back(), mark.toolTip());
    panel->StartRecording(dir.filePath("next.txt").toStdString());
    EXPECT_EQ(mark.Shown(), ui::RecordingMark::State::Running);
}

TEST_F(LinkTest, ARecordingThatCannotBeWrittenIsToldOnceAndThePanelGoesOn) {
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"folder missing", dir.filePath("no-such-folder/traffic.txt").toStdString()},
        {"disk full", "/dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair peer;
        StartRecorded(peer.SlavePath(), c.path);
        std::string sent;
        // Two ticks, each of which records again.
        ASSERT_TRUE(WaitForWire(peer, sent, Wire(Join({kPollReads, kRefreshReads, kPollReads}))));
        ui::TfmScale& w = window();
        ASSERT_EQ(w.Memo2->Lines().size(), 1U);
        EXPECT_TRUE(w.Memo2->Lines().front().contains(QString::fromStdString(c.path)));
        EXPECT_EQ(w.StatusBar1->Recording().Shown(), ui::RecordingMark::State::Hidden)
            << "no mark for a recording that never began";
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_TRUE(panel->Session().ConnectionActive());
        panel->FormDestroy();
        panel.reset();
    }
}

}  // namespace
}  // namespace kabinvox::testing
