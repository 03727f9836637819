// The device group's profile entries against the simulated unit: what each one sends, leaves in
// the file and tells in its box, in both languages.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "protocol/Recording.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
// Follows "ws 0010 0006" in the expected lines of each volume write, so a volume takes three
// lines: the station's register, ws 0010 0006 and this one.
const std::string kKey = "ws 0012 A5C3";

// Hands each answer the connection applies to a test's function, while it lives.
class AnswerTap : public serial::ConnectionListener {
  public:
    AnswerTap(serial::Connection& connection, std::function<void(const p::ResponseLine&)> tell)
        : connection_(&connection), tell_(std::move(tell)) {
        // From here the connection holds a reference to this object, so the tap must not outlive
        // its registration. The destructor ends it through Detach.
        connection.AddListener(*this);
    }
    ~AnswerTap() override { Detach(); }
    // The connection knows the tap by its address. A copy would not be registered, yet its
    // destructor would still ask for a removal.
    AnswerTap(const AnswerTap&) = delete;
    AnswerTap& operator=(const AnswerTap&) = delete;
    // May be called more than once: the pointer is cleared after the removal, so the destructor
    // does nothing after an earlier call. A test that destroys the panel itself calls this first.
    void Detach() {
        if (connection_ != nullptr) connection_->RemoveListener(*this);
        connection_ = nullptr;
    }
    void Answer(const p::ResponseLine& answer, bool) override { tell_(answer); }

  private:
    serial::Connection* connection_;
    std::function<void(const p::ResponseLine&)> tell_;
};

// Puts a simulated unit on the far end of the base fixture's pty and drives the profile entries as
// an operator would. The unit runs from the constructor on, while the panel starts only in
// Connect, so a test can still prepare files or settings before connecting. Run gives the box an
// entry ends with; WritesSince gives what reached the unit.
class ProfileWindowTest : public PanelFixture {
  protected:
    // Options is static because it is called here, before the unit exists. The pty belongs to the
    // base class and is therefore already built.
    ProfileWindowTest() : unit(pty.FarEnd(), Options()) {
        // A conversation, in which the volumes show.
        unit.WithUnit([](sim::Unit& u) { u.Set(p::Unit::System, p::sysreg::kMode, 1); });
        // Started only after the mode is set, so the panel never meets the unit in its waiting
        // state unless a test puts it there.
        unit.Start();
    }
    static sim::ServerOptions Options() {
        sim::ServerOptions options = StillUnit();
        options.holdClock = true;
        // WritesSince and the waits on the poll count the unit's received lines.
        options.keepLines = true;
        return options;
    }
    // Returns void because gtest's ASSERT macros need it. With no language given, the boxes are
    // the Russian ones the tests expect.
    void Connect(std::optional<unit::Language> language = std::nullopt) {
        const std::string settings = "[Connection]\nPortName=" + pty.SlavePath() + "\n";
        Start(&settings, language);
        ASSERT_TRUE(WaitFor([&] { return session().ConnectionActive(); }));
    }
    // Runs the entry with the file as the operator's choice; the text of the box it shows.
    QString Run(QAction& entry, const std::string& file) {
        // Both choices are set because a save asks for a file to write and the other entries for
        // one to read; the caller need not know which.
        messages.fileToRead = messages.fileToWrite = QString::fromStdString(file);
        // Taken before the trigger: the run goes on over the line and its box comes on a later
        // turn, so a new box is told by the count having grown.
        const std::size_t before = messages.texts.size();
        EXPECT_TRUE(entry.isEnabled());
        entry.trigger();
        // Profiles first in its dialog, where it offered every file only.
        EXPECT_EQ(messages.filters.empty() ? QString() : messages.filters.back(),
                  ui::ProfileMenu::FileFilter());
        // With no box in time the result is empty, so the caller's comparison with the expected
        // text fails. An entry that is meant to show no box can't go through here.
        if (!WaitFor([&] { return messages.texts.size() > before; })) return {};
        return messages.texts.back();
    }
    // The writes the unit has received since `before` of its lines.
    Lines WritesSince(std::size_t before) {
        // Takes the whole list at once, so the unit may go on receiving while it is filtered.
        // `before` must be a size read earlier from the same list; 0 takes in everything since the
        // unit started.
        const Lines all = unit.ReceivedLines();
        Lines writes;
        // Write lines start with w (ws, w1, w2) and the poll's reads with r, so the poll that runs
        // all the while drops out and whole lists can be compared.
        std::copy_if(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                     std::back_inserter(writes),
                     [](const std::string& line) { return line.starts_with('w'); });
        return writes;
    }
    std::string File(const char* name) const { return dir.filePath(name).toStdString(); }

    sim::Server unit;
};

// One file goes the whole way round: saved from the unit, compared with the changed unit, written
// back and compared again. The last comparison shows that what the save wrote is what the write
// restores.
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
    // Searched for as one piece, which pins the order of the keys as well as their values.
    EXPECT_NE(saved.find("Handsets=BOTH\nDriverSpeakerDb=-20\nDriverHandsetDb=-10\n"
                         "PassengerSpeakerDb=-20\nPassengerHandsetDb=-10\nMaxTalkMinutes=10\n"
                         "UnitVersion=0205\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("Port=" + pty.SlavePath() + "\n"), std::string::npos) << saved;

    // Changes four of the six settings and leaves the driver's handset and the passenger's
    // speaker, so that both the differing and the matching wording appear. A volume's low byte is
    // signed: E2 is 226, and 226 - 256 = -30 dB, while 06 is 6 dB. The talk time is in seconds:
    // 1200 / 60 = 20 min.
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
    // Started after the comparison, so the recording holds the write's traffic and the poll's, and
    // its write lines can be matched one for one with those the unit received.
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
    // Only the four settings that differ are sent, in the profile's order. -20 dB goes out as 256
    // - 20 = 236 = EC, -10 dB as 246 = F6, and 10 min as 600 s = 0258. The prefix picks the
    // station: w1 is the driver's, w2 the passenger's.
    const Lines writes = {"ws 005E 0003", "w1 023A 00EC", "ws 0010 0006", kKey,
                          "w2 0238 00F6", "ws 0010 0006", kKey,           "ws 005F 0258"};
    EXPECT_EQ(WritesSince(before), writes);
    // Stopped before the file is read back, so the recording is no longer being added to.
    panel->StopRecording();
    Lines recorded;
    for (const p::TrafficEvent& event : RecordedEvents(recording)) {
        // The same choice as in WritesSince, with answers left out by the direction, so that both
        // lists can be held against one expectation.
        if (event.direction == p::Traffic::Sent && event.text.starts_with('w'))
            recorded.push_back(event.text);
    }
    EXPECT_EQ(recorded, writes) << "the recording shows the profile's lines like any other";
    EXPECT_EQ(window().BitBtn1->palette().color(QPalette::ButtonText), ui::kRed)
        << "written and not yet stored";

    // Only the heading is compared; the line for each setting follows it.
    EXPECT_TRUE(Run(menu.CompareAction(), file).startsWith("Блок совпадает с профилем " + name));
}

TEST_F(ProfileWindowTest, TheBoxSpeaksTheWindowsLanguageAndABadFileSendsNothing) {
    Connect(unit::Language::English);
    ui::ProfileMenu& menu = window().Profiles();
    EXPECT_EQ(menu.WriteAction().text(), QStringLiteral("Write profile to unit…"));
    const std::string file = File("fleet.ini");
    // The bad value stands on the file's fifth line, which the box names. Handsets=NONE before it
    // is valid and differs from the unit, so it would be sent if the file were taken setting by
    // setting instead of refused whole.
    WriteFile(file,
              "[Profile]\nFormatVersion=1\nHandsets=NONE\nDriverHandsetDb=-40\n"
              "MaxTalkMinutes=31\n");
    const std::size_t before = unit.ReceivedLines().size();
    EXPECT_EQ(Run(menu.WriteAction(), file).toStdString(),
              "The profile could not be read or written: " + file +
                  ":5: MaxTalkMinutes: 31 is out of range: from 1 to 30 min");
    EXPECT_EQ(WritesSince(before), Lines{});
    // The file is refused before any comparison, so there is nothing to ask the operator.
    EXPECT_TRUE(messages.questions.empty());

    // The same profile without its bad line. `before` is not taken again, so the last check covers
    // both attempts.
    WriteFile(file, "[Profile]\nFormatVersion=1\nHandsets=NONE\nDriverHandsetDb=-40\n");
    // The unit now waits and shows no volume: of the two settings only the handsets can be
    // written, which gives the box for a write done in part.
    unit.WithUnit([](sim::Unit& u) { u.Set(p::Unit::System, p::sysreg::kMode, 0); });
    EXPECT_EQ(Run(menu.WriteAction(), file).toStdString(),
              "Profile " + file +
                  " was written to the unit only in part\nFitted handsets: set to none"
                  "\nDriver's handset volume: not applicable now: no volume shows while the "
                  "unit waits\nPress \"Store\" for the unit to keep its settings.");
    // The question comes from this second write alone. It is asked although one setting could not
    // be compared, and names the profile's value for it.
    ASSERT_EQ(messages.questions.size(), 1U);
    EXPECT_EQ(messages.questions.back().toStdString(),
              "The unit differs from the profile " + file +
                  "\nFitted handsets: unit both, profile none"
                  "\nDriver's handset volume: not compared: no volume shows while the unit "
                  "waits; profile -40 dB\n\nWrite profile " +
                  file + " to the unit?\n[Write] [Cancel]");
    // NONE is written as 0000, and no line goes out for the volume that could not be read.
    EXPECT_EQ(WritesSince(before), (Lines{"ws 005E 0000"}));
}

// What will change is shown first, and nothing is written until the operator agrees.
TEST_F(ProfileWindowTest, AWriteShowsWhatWillChangeAndSendsNothingUnlessTheOperatorAgrees) {
    Connect();
    const std::string file = File("fleet.ini");
    WriteFile(file, "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-30\nMaxTalkMinutes=10\n");
    const QString name = QString::fromStdString(file);
    // Answers the question with Cancel.
    messages.confirm = false;
    messages.fileToRead = name;
    const std::size_t before = unit.ReceivedLines().size();
    // Triggered directly, since Run waits for a box and a cancelled write shows none.
    window().Profiles().WriteAction().trigger();
    ASSERT_TRUE(WaitFor([&] { return !messages.questions.empty(); }));
    EXPECT_EQ(messages.questions.back(),
              "Блок отличается от профиля " + name +
                  "\nГромкость динамика водителя: в блоке -20 дБ, в профиле -30 дБ"
                  "\nМакс. время разговора: совпадает, 10 мин\n\nЗаписать профиль " +
                  name + " в блок?\n[Записать] [Отмена]");
    // The poll goes on meanwhile; no run is left over to answer it.
    const std::size_t polled = unit.ReceivedLines().size();
    // More than ten further lines must arrive, so the check after it looks at a unit that was
    // heard from for a while after the cancel, not at the moment of it.
    ASSERT_TRUE(WaitFor([&] { return unit.ReceivedLines().size() > polled + 10; }));
    EXPECT_EQ(WritesSince(before), Lines{});
    EXPECT_TRUE(messages.texts.empty()) << "a cancelled write tells nothing more";

    messages.confirm = true;
    EXPECT_TRUE(Run(window().Profiles().WriteAction(), file)
                    .startsWith("Профиль " + name + " записан в блок\n"));
    // Counted from before the cancelled attempt, so these three lines are all that both attempts
    // wrote. The talk time already matches and adds none; -30 dB goes out as E2.
    EXPECT_EQ(WritesSince(before), (Lines{"w1 023A 00E2", "ws 0010 0006", kKey}));
}

// The operator agrees to a write after something else happened while the question was open:
// nothing is written, and the box says so and why, where the agreement came to nothing unsaid.
TEST_F(ProfileWindowTest, AWriteAgreedToAfterTheConnectionWentOrARunStartedIsToldNotWritten) {
    // `meanwhile` runs while the question is open, `why` is the reason the box must give, and
    // `boxes` is how many boxes the case shows in all: the refusal, and for the started save its
    // own as well.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        const char* why;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"the connection closed", [this] { window().btpOff->click(); }, "блок не подключён", 1},
        {"a save started", [this] { window().Profiles().SaveAction().trigger(); },
         "идёт другая операция с профилем", 2},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the panel disconnected, so the next one connects again the way the
        // operator would.
        if (!session().ConnectionActive()) window().btpOn->click();
        ASSERT_TRUE(WaitFor([&] { return session().ConnectionActive(); }));
        const std::string file = File("fleet.ini");
        WriteFile(file, "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-30\n");
        const QString name = QString::fromStdString(file);
        messages.fileToRead = name;
        // The started save gets a file of its own, so it doesn't touch the profile being written.
        messages.fileToWrite = QString::fromStdString(File("saved.ini"));
        messages.whileAsked = c.meanwhile;
        const std::size_t before = unit.ReceivedLines().size();
        const std::size_t asked = messages.questions.size();
        const std::size_t boxes = messages.texts.size();
        const QString told = "Профиль " + name + " не записан в блок: " + c.why + ".";
        window().Profiles().WriteAction().trigger();
        // Looked for among all boxes rather than as the last one, because the save's box may come
        // before or after it. The reason differs from case to case, so an earlier case's box is
        // not counted.
        ASSERT_TRUE(WaitFor([&] { return std::ranges::count(messages.texts, told) == 1; }));
        // Cleared so that no later question runs it again.
        messages.whileAsked = nullptr;
        EXPECT_EQ(messages.questions.size(), asked + 1);
        // Only the profile's own line is looked for, not an empty list: a disconnect sends a write
        // too, the meter's stop.
        EXPECT_EQ(std::ranges::count(WritesSince(before), "w1 023A 00E2"), 0);
        // The save that started goes on to its own box.
        ASSERT_TRUE(WaitFor([&] { return messages.texts.size() == boxes + c.boxes; }));
    }
}

// While the unit waits no volume shows: a save that could not read them says so and leaves the
// file that is there as it was.
TEST_F(ProfileWindowTest, ASaveThatCouldNotReadEveryValueLeavesTheFileAlone) {
    Connect();
    // Set after connecting, so the panel is already polling when the volumes stop showing.
    unit.WithUnit([](sim::Unit& u) { u.Set(p::Unit::System, p::sysreg::kMode, 0); });
    const std::string file = File("fleet.ini");
    const std::string fleet = "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-30\n";
    WriteFile(file, fleet);
    // The handsets and the talk time are read even so, and the box gives their values; only the
    // four volumes are missing, and that is enough for nothing to be saved.
    EXPECT_EQ(Run(window().Profiles().SaveAction(), file).toStdString(),
              "Профиль не сохранён в файл " + file +
                  ": прочитаны не все значения\nТрубки в системе: обе"
                  "\nГромкость динамика водителя: не сохранено: в ожидании громкость не "
                  "показывается\nГромкость трубки водителя: не сохранено: в ожидании громкость не "
                  "показывается\nГромкость динамика пассажира: не сохранено: в ожидании "
                  "громкость не показывается\nГромкость трубки пассажира: не сохранено: в "
                  "ожидании громкость не показывается\nМакс. время разговора: 10 мин");
    EXPECT_EQ(ReadFile(file), fleet);
}

TEST_F(ProfileWindowTest, AUnitThatFallsSilentIsToldAndNothingIsWritten) {
    Connect();
    const std::string file = File("fleet.ini");
    WriteFile(file, "[Profile]\nFormatVersion=1\nHandsets=NONE\n");
    // Stopped after connecting: the entry is still enabled, and the silence first shows in the
    // comparison that precedes the question.
    unit.Stop();
    // The profile's value after the semicolon is the setting "none", not a missing entry. The run
    // ends in the comparison, so the box speaks of comparing, not of writing.
    EXPECT_EQ(Run(window().Profiles().WriteAction(), file).toStdString(),
              "Блок сравнён с профилем " + file +
                  " не полностью\nТрубки в системе: не сравнено: блок перестал отвечать; в "
                  "профиле нет\nНе доведено до конца: блок перестал отвечать");
    EXPECT_TRUE(messages.questions.empty());
    EXPECT_EQ(WritesSince(0), Lines{});
}

// The operator disconnects while the unit's answers to a step are coming: the run ends first,
// so that the meter's stop stays the last line whatever the receive side's stop still applies,
// and its box says the disconnect cut it short and what was set.
TEST_F(ProfileWindowTest, ADisconnectDuringAWriteLeavesTheMetersStopTheLastLine) {
    Connect();
    const std::string file = File("fleet.ini");
    WriteFile(file,
              "[Profile]\nFormatVersion=1\nHandsets=DRIVER\nDriverSpeakerDb=-30\n"
              "MaxTalkMinutes=5\n");
    Lines sent;
    // Listens on the panel's side, where the order of sending is known even for lines the unit may
    // not have taken in yet.
    session().OnSent([&sent](const std::string& line, bool) { sent.push_back(line); });
    bool disconnected = false;
    // Counts only the driver's speaker answers: the tap's condition stops at the first part that
    // holds, so other answers never reach the increment. Being compared with exactly 3, it fires
    // once.
    int speakerReads = 0;
    const AnswerTap tap(panel->Link(), [&](const p::ResponseLine& answer) {
        // The volume's read-back, after the comparison's read and the write's own: the maximum
        // talk time's lines go out on it, and their answers are still to come.
        if (answer.prefix != p::ResponsePrefix::R1 ||
            answer.address != p::stationreg::kSpeakerVolume || ++speakerReads != 3)
            return;
        // Set so that the test can tell a run that was cut short here from one that ended by
        // itself without the tap firing.
        disconnected = true;
        window().btpOff->click();
    });
    const QString text = Run(window().Profiles().WriteAction(), file);
    ASSERT_TRUE(disconnected);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "ws 0005 0001");
    const std::string box = text.toStdString();
    // The handsets and the speaker were read back before the disconnect and count as written. The
    // talk time was only sent, so the box gives the value last seen in the unit, the 10 min from
    // before, and not the profile's 5.
    EXPECT_EQ(box.find("Профиль " + file +
                       " записан в блок не полностью\nТрубки в системе: записано водителя"
                       "\nГромкость динамика водителя: записано -30 дБ"
                       "\nМакс. время разговора: не подтверждено (соединение закрыто): строки "
                       "отправлены, в блоке в последний раз 10 мин\n"),
              0U)
        << box;
    // The list holds reads as well as writes, in the order sent. The handsets and the speaker each
    // have a read-back after their write; the list ends on the talk time's write, 5 min = 300 s =
    // 012C, which is why that one is unconfirmed.
    EXPECT_NE(box.find("\nНе доведено до конца: соединение закрыто\nОтправлено в блок: ws 005E "
                       "0001, rs 005E, w1 023A 00E2, ws 0010 0006, " +
                       kKey + ", r1 023A, ws 005F 012C\n"),
              std::string::npos)
        << box;
}

// The panel's end during a write: nobody reads a box then, so the report goes to standard
// error (and the system log), naming the interruption and what the unit was seen to hold, and
// without the box's advice to press a button of a window that is gone.
TEST_F(ProfileWindowTest,
       ClosingThePanelDuringAWriteReportsTheRunOnStandardErrorWithoutTheBoxsAdvice) {
    Connect();
    const std::string file = File("fleet.ini");
    WriteFile(file, "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-30\nMaxTalkMinutes=5\n");
    bool ended = false;
    std::string report;
    // Ends the panel with file descriptor 2 pointed at a file, so that the report is caught
    // however it is written to standard error.
    const auto end = [&] {
        const std::string errFile = File("stderr.txt");
        // Anything buffered so far goes to the real standard error, not into the report.
        std::fflush(stderr);
        // Keeps the real standard error open under another number, to be put back afterwards.
        const int saved = dup(2);
        const int into = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(into, 2);
        // Descriptor 2 now refers to the file as well, so this one is no longer needed.
        close(into);
        panel->FormDestroy(app::PanelApp::Ending::Operator);
        // Must come before the descriptor is put back, or buffered text would miss the file.
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        report = ReadFile(errFile);
        // Set last, so that the wait below ends only once the report has been read.
        ended = true;
    };
    int speakerReads = 0;
    AnswerTap tap(panel->Link(), [&](const p::ResponseLine& answer) {
        // As in the disconnect: on the volume's read-back, with the next setting's lines out.
        if (answer.prefix != p::ResponsePrefix::R1 ||
            answer.address != p::stationreg::kSpeakerVolume || ++speakerReads != 3)
            return;
        end();
    });
    messages.fileToRead = QString::fromStdString(file);
    // Not through Run: the report takes the place of the box that Run would wait for.
    window().Profiles().WriteAction().trigger();
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    // The report must open the output, after the program's name. The reason differs from a
    // disconnect's: the run was interrupted through no fault of the unit.
    EXPECT_EQ(report.find("kabinvox: Профиль " + file +
                          " записан в блок не полностью\nГромкость динамика водителя: записано "
                          "-30 дБ\nМакс. время разговора: не подтверждено (прервано, блок тут ни "
                          "при чём): строки отправлены, в блоке в последний раз 10 мин\n"),
              0U)
        << report;
    EXPECT_NE(report.find("\nНе доведено до конца: прервано, блок тут ни при чём\nОтправлено в "
                          "блок: w1 023A 00E2, ws 0010 0006, " +
                          kKey + ", r1 023A, ws 005F 012C\n"),
              std::string::npos)
        << report;
    // The name of the button in the advice that a finished write's box ends with.
    EXPECT_EQ(report.find("Сохранить"), std::string::npos) << report;
    // The tap lets go of the connection while the panel is still there; its destructor runs only
    // after the panel is gone.
    tap.Detach();
    panel.reset();
}

// Answers that come late are still their lines' answers, however many polls went out
// meanwhile; each one that comes gives the run its answer time again.
class ProfileWindowLateTest : public PanelFixture, public ::testing::WithParamInterface<int> {
  protected:
    // The test's parameter is how late the unit answers, in milliseconds. gtest sets it before it
    // builds the fixture, so it can be read here.
    ProfileWindowLateTest() : unit(pty.FarEnd(), Options(GetParam())) {
        unit.WithUnit([](sim::Unit& u) { u.Set(p::Unit::System, p::sysreg::kMode, 1); });
        unit.Start();
    }
    // Leaves keepLines as it is, since these tests judge by the boxes alone.
    static sim::ServerOptions Options(int late) {
        sim::ServerOptions options = StillUnit();
        options.holdClock = true;
        options.faults.late = std::chrono::milliseconds(late);
        return options;
    }
    // Like the other fixture's Run, but waits up to 60 s: a run is a chain of questions and
    // answers, and the delay falls on each of them.
    std::string Run(QAction& entry, const std::string& file) {
        messages.fileToRead = messages.fileToWrite = QString::fromStdString(file);
        const std::size_t before = messages.texts.size();
        entry.trigger();
        if (!WaitFor([&] { return messages.texts.size() > before; }, 60000)) return {};
        return messages.texts.back().toStdString();
    }

    sim::Server unit;
};

TEST_P(ProfileWindowLateTest, ALateUnitIsSavedComparedAndWrittenWhole) {
    const std::string settings = "[Connection]\nPortName=" + pty.SlavePath() + "\n";
    Start(&settings);
    ui::ProfileMenu& menu = window().Profiles();
    const std::string file = dir.filePath("late.ini").toStdString();
    // A find of 0 means the box starts with this text. A run that timed out gives an empty string,
    // for which find returns npos and the check fails.
    EXPECT_EQ(Run(menu.SaveAction(), file).find("Профиль блока сохранён в файл " + file), 0U);
    // One setting is moved from the saved -20 dB to -30 dB, so that the comparison finds a
    // difference and the write has something to do.
    unit.WithUnit(
        [](sim::Unit& u) { u.Set(p::Unit::Station1, p::stationreg::kSpeakerVolume, 0x00E2); });
    EXPECT_EQ(Run(menu.CompareAction(), file).find("Блок отличается от профиля"), 0U);
    EXPECT_EQ(Run(menu.WriteAction(), file).find("Профиль " + file + " записан в блок\n"), 0U);
    EXPECT_EQ(Run(menu.CompareAction(), file).find("Блок совпадает с профилем"), 0U);
}

// Both are longer than the panel's 300 ms poll interval: 600 ms spans two polls and 1500 ms five,
// so answers arrive with later polls already sent.
INSTANTIATE_TEST_SUITE_P(Late, ProfileWindowLateTest, ::testing::Values(600, 1500));

TEST_F(ProfileWindowTest, TheEntriesWorkOnlyWhileConnected) {
    Connect();
    ui::ProfileMenu& menu = window().Profiles();
    EXPECT_TRUE(menu.SaveAction().isEnabled());
    // Disconnects as the operator would; the entries must follow the connection without the window
    // being opened anew.
    window().btpOff->click();
    for (QAction* entry : {&menu.SaveAction(), &menu.CompareAction(), &menu.WriteAction()})
        EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
    // With this policy Qt builds the group's context menu from the actions added to it. It holds
    // while disconnected too, so the menu still opens and shows its entries greyed out.
    EXPECT_EQ(window().GroupBox8->contextMenuPolicy(), Qt::ActionsContextMenu);
}

}  // namespace
}  // namespace kabinvox::testing
