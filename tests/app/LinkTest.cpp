// The link in the field: its health in the status bar's panel, the reconnect after a lost port
// and the recording of the traffic.

#include <unistd.h>

#include <QElapsedTimer>
#include <cstdio>
#include <iostream>

#include "protocol/Recording.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

using namespace std::chrono_literals;
using protocol::Traffic;
using protocol::TrafficEvent;

const QString kAnswering = QStringLiteral("Блок отвечает");
const QString kSilent = QStringLiteral("Нет ответа от блока");
const QString kLost = QStringLiteral("Порт потерян — ожидание");

std::string Wire(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\r';
    return text;
}

// A symbolic link that names a port, as /dev/serial/by-id/ does; re-pointed in one step.
void PointLink(const std::string& link, const std::string& target) {
    const std::string fresh = link + ".new";
    ::unlink(fresh.c_str());
    ASSERT_EQ(::symlink(target.c_str(), fresh.c_str()), 0);
    ASSERT_EQ(std::rename(fresh.c_str(), link.c_str()), 0);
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
    ASSERT_TRUE(WaitFor([&] { return PanelText() == kLost; })) << PanelText().toStdString();
    EXPECT_EQ(bar.Color(), ui::kRed);
    EXPECT_EQ(bar.SimpleText(), ui::kTextDisconnected);
    EXPECT_TRUE(panel->Reconnecting());
    // The tries at the vanished port go on quietly.
    EXPECT_FALSE(WaitFor([&] { return !messages.texts.empty() || !panel->Reconnecting(); },
                         static_cast<int>(app::kReconnectInterval.count()) * 3 / 2));
    EXPECT_EQ(PanelText(), kLost);

    // The operator's Connect ends the tries; its failure is told as ever, and the panel says
    // nothing about a link it does not have.
    window().btpOn->click();
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_EQ(messages.texts.size(), 1U);
    EXPECT_TRUE(PanelText().isEmpty());
}

TEST_F(LinkTest, AReplugBehindTheSamePortNameIsPolledWithinTwoSeconds) {
    const std::string link = dir.filePath("usb-adapter-port0").toStdString();
    const std::string recording = dir.filePath("traffic.txt").toStdString();
    PointLink(link, pty.SlavePath());
    StartRecorded(link, recording);
    ASSERT_TRUE(panel->ReceiverRunning());
    std::string before;
    ASSERT_TRUE(WaitForWire(pty, before, Wire(Join({kPollReads, kRefreshReads}))));

    pty.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return panel->Reconnecting(); }));
    PtyPair replugged;
    PointLink(link, replugged.SlavePath());
    QElapsedTimer sinceReplug;
    sinceReplug.start();
    const std::string connectAndFirstPoll =
        Wire(Join({{kConnectQuery}, kPollReads, kRefreshReads}));
    std::string after;
    const bool polled = WaitForWire(replugged, after, connectAndFirstPoll, 2000);
    const qint64 ms = sinceReplug.elapsed();
    std::cout << "replug to the first poll on the new port: " << ms << " ms\n";
    ASSERT_TRUE(polled) << "not polled within 2 s of the replug";
    EXPECT_TRUE(after.starts_with(connectAndFirstPoll)) << after;
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(window().StatusBar1->Color(), ui::kSkyBlue);

    // From the first write the lost port refused to the reconnect's first poll: the tick that
    // found the loss, a Disconnect's lines, then a Connect's on the new port.
    const std::vector<TrafficEvent> events = RecordedEvents(recording);
    auto first = std::find_if(events.begin(), events.end(), [](const TrafficEvent& e) {
        return e.direction == Traffic::Refused;
    });
    ASSERT_NE(first, events.end());
    std::vector<std::pair<Traffic, std::string>> lines;
    for (auto e = first; e != events.end(); ++e)
        if (e->direction != Traffic::Received) lines.emplace_back(e->direction, e->text);
    std::vector<std::pair<Traffic, std::string>> expected;
    for (const std::string& line : Join({kPollReads, {kMeterStop}}))
        expected.emplace_back(Traffic::Refused, line);
    expected.emplace_back(Traffic::Opened, link);
    for (const std::string& line : Join({{kConnectQuery}, kPollReads, kRefreshReads}))
        expected.emplace_back(Traffic::Sent, line);
    ASSERT_GE(lines.size(), expected.size());
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
}

TEST_F(LinkTest, TheOperatorsDisconnectNeverStartsTheTries) {
    StartConnected();
    window().btpOff->click();
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_TRUE(PanelText().isEmpty());
}

TEST_F(LinkTest, PickingAnotherPortEndsTheTries) {
    StartConnected();
    panel->Timer1().start();
    pty.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return panel->Reconnecting(); }));
    QTest::keyClicks(window().cbPortName, QStringLiteral("0"));
    EXPECT_FALSE(panel->Reconnecting());
    EXPECT_TRUE(PanelText().isEmpty());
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
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_TRUE(panel->Session().ConnectionActive());
        panel->FormDestroy();
        panel.reset();
    }
}

}  // namespace
}  // namespace kabinvox::testing
