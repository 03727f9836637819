// A panel's recording against the simulated unit, played back by the simulated unit to a second
// panel: the second sees what the first saw.

#include <QTest>
#include <functional>
#include <memory>

#include "protocol/CommandText.h"
#include "protocol/Protocol.h"
#include "protocol/Recording.h"
#include "serial/ResponseFramer.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/RecordingView.h"
#include "tests/support/StillUnit.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using p::Traffic;
using p::TrafficEvent;

// The view calls a panel made from what a recording says it received, in order.
std::vector<std::string> ViewCalls(const std::vector<TrafficEvent>& events) {
    RecordingView log;
    serial::ResponseFramer framer;
    p::ModeCache cache;
    p::Levels levels{};
    for (const TrafficEvent& event : events) {
        if (event.direction == Traffic::Opened) {
            framer = {};
            cache = {};
        }
        if (event.direction != Traffic::Received) continue;
        std::vector<serial::ReceiveResult> results;
        framer.FeedBatch(
            {reinterpret_cast<const std::uint8_t*>(event.text.data()), event.text.size()}, results);
        for (const serial::ReceiveResult& result : results)
            if (const auto* line = std::get_if<p::ResponseLine>(&result))
                p::InterpretResponse(*line, cache, levels, log);
    }
    return log.calls;
}

std::size_t SentCount(const std::vector<TrafficEvent>& events) {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(),
                      [](const TrafficEvent& e) { return e.direction == Traffic::Sent; }));
}

// What the window shows of the unit, read off its controls.
std::vector<QString> Shown(ui::TfmScale& w) {
    return {
        w.ComboBox6->Text(),      w.Label27->text(),        w.Edit1->text(),
        w.Edit4->text(),          w.Edit5->text(),          w.Panel33->Color().name(),
        w.Panel2->Color().name(), w.Panel7->Color().name(), QString::number(w.TrackBar3->value())};
}

using ReplayTest = PanelFixture;

TEST_F(ReplayTest, AReplayedRecordingGivesTheSameViewCallsAndTheSameWindow) {
    const std::string first = dir.filePath("first.txt").toStdString();
    const std::string second = dir.filePath("second.txt").toStdString();
    auto unit = std::make_unique<sim::Server>(pty.FarEnd(), StillUnit());
    unit->Start();
    // On the fake clock, ticked whenever the last line sent has its answer, so that the poll
    // can stop with nothing on its way.
    StartRecorded(pty.SlavePath(), first, true);
    ASSERT_TRUE(panel->ReceiverRunning());
    std::vector<QString> firstShown;
    {
        struct LastLine : serial::ConnectionListener {
            void Sent(const std::string& line, bool taken) override {
                if (!taken) return;
                sent = line;
                answered = false;
            }
            void Answer(const p::ResponseLine& answer, bool) override {
                if (p::Answers(answer, sent)) answered = true;
            }
            std::string sent;
            bool answered = true;  // nothing on its way yet that a tick would overtake
        } last;
        panel->Link().AddListener(last);
        // Off the connection however the test ends.
        const std::unique_ptr<LastLine, std::function<void(LastLine*)>> listening(
            &last, [&](LastLine* l) { panel->Link().RemoveListener(*l); });
        const auto polled = [&](const auto& condition) {
            return WaitFor([&] {
                if (last.answered) Tick();
                return condition();
            });
        };
        ui::TfmScale& w = window();
        const auto set = [&](p::Unit u, std::uint16_t address, std::uint16_t value) {
            unit->WithUnit([&](sim::Unit& s) { return s.Set(u, address, value); });
        };
        // A few changes of the unit, each waited for in the window.
        set(p::Unit::System, p::sysreg::kMode, 2);
        ASSERT_TRUE(polled([&] { return w.ComboBox6->ItemIndex() == 2 && w.Edit3->isEnabled(); }));
        set(p::Unit::System, p::sysreg::kTalkTime, 75);
        set(p::Unit::System, p::sysreg::kInputs, p::kInputDriverButton);
        ASSERT_TRUE(polled([&] { return w.Label27->text() == QStringLiteral("1:15"); }));
        set(p::Unit::Station2, p::stationreg::kSpeakerVolume, 0x0003);
        set(p::Unit::System, p::sysreg::kStatus, p::kStatusMute);
        set(p::Unit::System, p::sysreg::kOverload, p::kOverloadBit);
        set(p::Unit::System, p::sysreg::kMode, 4);
        ASSERT_TRUE(
            polled([&] { return w.TrackBar3->value() == 93 && w.Panel2->Color() == ui::kRed; }));
        // Answers still on their way at the Disconnect would be recorded after its lines, which the
        // replay gives only to a panel that sends them too: the ticks stop.
        ASSERT_TRUE(WaitFor([&] { return last.answered; }));
        firstShown = Shown(w);
    }
    panel->FormDestroy();
    panel.reset();
    unit->Stop();

    const std::vector<TrafficEvent> recorded = RecordedEvents(first);
    const std::vector<std::string> firstCalls = ViewCalls(recorded);
    ASSERT_FALSE(firstCalls.empty());

    PtyPair replayLine;
    sim::ServerOptions replay;
    replay.replay = sim::EventsOf(recorded);
    sim::Server player(replayLine.FarEnd(), replay);
    player.Start();
    StartRecorded(replayLine.SlavePath(), second);
    ASSERT_TRUE(panel->ReceiverRunning());
    // The first panel's last lines were its Disconnect's; the second polls on past them.
    ASSERT_TRUE(
        WaitFor([&] { return SentCount(RecordedEvents(second)) >= SentCount(recorded); }, 10000));
    // The answers to the last lines sent may still be on their way.
    WaitFor([&] { return ViewCalls(RecordedEvents(second)) == firstCalls; }, 5000);
    EXPECT_EQ(ViewCalls(RecordedEvents(second)), firstCalls);
    EXPECT_EQ(Shown(window()), firstShown);
    panel->FormDestroy();
    panel.reset();
    player.Stop();
}

}  // namespace
}  // namespace kabinvox::testing
