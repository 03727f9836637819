// The device group's profile entries against the simulated unit: what each one sends, leaves in
// the file and tells in its box, in both languages.

#include <algorithm>

#include "protocol/Recording.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
const std::string kKey = "ws 0012 A5C3";

class ProfileWindowTest : public PanelFixture {
  protected:
    ProfileWindowTest() : unit(pty.FarEnd(), Options()) {
        // A conversation, in which the volumes show.
        unit.WithUnit([](sim::Unit& u) { u.Set(p::Unit::System, p::sysreg::kMode, 1); });
        unit.Start();
    }
    static sim::ServerOptions Options() {
        sim::ServerOptions options = StillUnit();
        options.holdClock = true;
        options.keepLines = true;
        return options;
    }
    void Connect(std::optional<unit::Language> language = std::nullopt) {
        const std::string settings = "[Connection]\nPortName=" + pty.SlavePath() + "\n";
        Start(&settings, language);
        ASSERT_TRUE(WaitFor([&] { return session().ConnectionActive(); }));
    }
    // Runs the entry with the file as the operator's choice; the text of the box it shows.
    QString Run(QAction& entry, const std::string& file) {
        messages.fileToRead = messages.fileToWrite = QString::fromStdString(file);
        const std::size_t before = messages.texts.size();
        EXPECT_TRUE(entry.isEnabled());
        entry.trigger();
        if (!WaitFor([&] { return messages.texts.size() > before; })) return {};
        return messages.texts.back();
    }
    // The writes the unit has received since `before` of its lines.
    Lines WritesSince(std::size_t before) {
        const Lines all = unit.ReceivedLines();
        Lines writes;
        std::copy_if(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                     std::back_inserter(writes),
                     [](const std::string& line) { return line.starts_with('w'); });
        return writes;
    }
    std::string File(const char* name) const { return dir.filePath(name).toStdString(); }

    sim::Server unit;
};

TEST_F(ProfileWindowTest, ASavedProfileWritesAChangedUnitBackAndComparesEqualAfter) {
    Connect();
    ui::ProfileMenu& menu = window().Profiles();
    const std::string file = File("unit.ini");
    const QString name = QString::fromStdString(file);
    EXPECT_EQ(Run(menu.SaveAction(), file),
              "Профиль блока сохранён в файл " + name +
                  "\nТрубки в системе: обе\nГромкость динамика водителя: -20 дБ\n"
                  "Громкость трубки водителя: -10 дБ\nГромкость динамика пассажира: -20 дБ\n"
                  "Громкость трубки пассажира: -10 дБ\nМакс. время разговора: 10 мин");
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved.find("Handsets=BOTH\nDriverSpeakerDb=-20\nDriverHandsetDb=-10\n"
                         "PassengerSpeakerDb=-20\nPassengerHandsetDb=-10\nMaxTalkMinutes=10\n"
                         "UnitVersion=0205\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("Port=" + pty.SlavePath() + "\n"), std::string::npos) << saved;

    unit.WithUnit([](sim::Unit& u) {
        u.Set(p::Unit::System, p::sysreg::kHandsetPresence, p::kPresenceDriver);
        u.Set(p::Unit::Station1, p::stationreg::kSpeakerVolume, 0x00E2);
        u.Set(p::Unit::Station2, p::stationreg::kHandsetVolume, 0x0006);
        u.Set(p::Unit::System, p::sysreg::kMaxTalkTime, 1200);
    });
    std::size_t before = unit.ReceivedLines().size();
    EXPECT_EQ(Run(menu.CompareAction(), file),
              "Блок отличается от профиля " + name +
                  "\nТрубки в системе: в блоке водителя, в профиле обе"
                  "\nГромкость динамика водителя: в блоке -30 дБ, в профиле -20 дБ"
                  "\nГромкость трубки водителя: совпадает, -10 дБ"
                  "\nГромкость динамика пассажира: совпадает, -20 дБ"
                  "\nГромкость трубки пассажира: в блоке 6 дБ, в профиле -10 дБ"
                  "\nМакс. время разговора: в блоке 20 мин, в профиле 10 мин");
    EXPECT_EQ(WritesSince(before), Lines{}) << "a comparison writes nothing";

    const std::string recording = File("traffic.txt");
    panel->StartRecording(recording);
    before = unit.ReceivedLines().size();
    EXPECT_EQ(Run(menu.WriteAction(), file),
              "Профиль " + name +
                  " записан в блок\nТрубки в системе: записано обе"
                  "\nГромкость динамика водителя: записано -20 дБ"
                  "\nГромкость трубки водителя: уже -10 дБ"
                  "\nГромкость динамика пассажира: уже -20 дБ"
                  "\nГромкость трубки пассажира: записано -10 дБ"
                  "\nМакс. время разговора: записано 10 мин"
                  "\nЧтобы блок запомнил настройки, нажмите «Сохранить».");
    const Lines writes = {"ws 005E 0003", "w1 023A 00EC", "ws 0010 0006", kKey,
                          "w2 0238 00F6", "ws 0010 0006", kKey,           "ws 005F 0258"};
    EXPECT_EQ(WritesSince(before), writes);
    panel->StopRecording();
    Lines recorded;
    for (const p::TrafficEvent& event : RecordedEvents(recording)) {
        if (event.direction == p::Traffic::Sent && event.text.starts_with('w'))
            recorded.push_back(event.text);
    }
    EXPECT_EQ(recorded, writes) << "the recording shows the profile's lines like any other";
    EXPECT_EQ(window().BitBtn1->palette().color(QPalette::ButtonText), ui::kRed)
        << "written and not yet stored";

    EXPECT_TRUE(Run(menu.CompareAction(), file).startsWith("Блок совпадает с профилем " + name));
}

TEST_F(ProfileWindowTest, TheBoxSpeaksTheWindowsLanguageAndABadFileSendsNothing) {
    Connect(unit::Language::English);
    ui::ProfileMenu& menu = window().Profiles();
    EXPECT_EQ(menu.WriteAction().text(), QStringLiteral("Write profile to unit…"));
    const std::string file = File("fleet.ini");
    WriteFile(file,
              "[Profile]\nFormatVersion=1\nHandsets=NONE\nDriverHandsetDb=-40\n"
              "MaxTalkMinutes=31\n");
    const std::size_t before = unit.ReceivedLines().size();
    EXPECT_EQ(Run(menu.WriteAction(), file),
              "The profile could not be read or written: " + QString::fromStdString(file) +
                  ", line 5: MaxTalkMinutes: 31 is out of range, from 1 to 30");
    EXPECT_EQ(WritesSince(before), Lines{});

    WriteFile(file, "[Profile]\nFormatVersion=1\nHandsets=NONE\nDriverHandsetDb=-40\n");
    unit.WithUnit([](sim::Unit& u) { u.Set(p::Unit::System, p::sysreg::kMode, 0); });
    EXPECT_EQ(Run(menu.WriteAction(), file),
              "Profile " + QString::fromStdString(file) +
                  " written to the unit\nFitted handsets: set to none"
                  "\nDriver's handset volume: not applicable now, no volume shows while the unit "
                  "is idle\nPress \"Store\" for the unit to keep its settings.");
    EXPECT_EQ(WritesSince(before), (Lines{"ws 005E 0000"}));
}

TEST_F(ProfileWindowTest, AUnitThatFallsSilentIsToldAndNothingIsWritten) {
    Connect();
    const std::string file = File("fleet.ini");
    WriteFile(file, "[Profile]\nFormatVersion=1\nHandsets=NONE\n");
    unit.Stop();
    EXPECT_EQ(Run(window().Profiles().WriteAction(), file),
              "Блок не ответил: его настройки не прочитаны");
    EXPECT_EQ(WritesSince(0), Lines{});
}

TEST_F(ProfileWindowTest, TheEntriesWorkOnlyWhileConnected) {
    Connect();
    ui::ProfileMenu& menu = window().Profiles();
    EXPECT_TRUE(menu.SaveAction().isEnabled());
    window().btpOff->click();
    for (QAction* entry : {&menu.SaveAction(), &menu.CompareAction(), &menu.WriteAction()})
        EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
    EXPECT_EQ(window().GroupBox8->contextMenuPolicy(), Qt::ActionsContextMenu);
}

}  // namespace
}  // namespace kabinvox::testing
