// Start-up, Connect, Disconnect and Exit against a pseudo-terminal.

#include <cstdlib>
#include <filesystem>

#include "protocol/ResponseText.h"
#include "serial/PortError.h"
#include "tests/support/PanelFixture.h"
#include "unit/Settings.h"

#ifdef _WIN32
#include <windows.h>

#include "app/SessionEnd.h"
#endif

namespace kabinvox::testing {
namespace {

using ConnectionTest = PanelFixture;

// What the window shows of the link, for ExpectLook. The tests use two sets: {false, false, true}
// while connected and {true, true, false} while not.
struct LinkLook {
    // btpOff is expected to be the opposite, so that exactly one of the two buttons can be seen.
    bool btpOnVisible;
    bool portListEnabled;
    bool groupsEnabled;
};

void ExpectLook(ui::TfmScale& w, const LinkLook& look) {
    // isVisibleTo asks whether the button would show if the window did, so the check holds even
    // when the window itself is not on the screen.
    EXPECT_EQ(w.btpOn->isVisibleTo(&w), look.btpOnVisible);
    EXPECT_EQ(w.btpOff->isVisibleTo(&w), !look.btpOnVisible);
    // The buttons change places by visibility alone; neither is ever disabled.
    EXPECT_TRUE(w.btpOn->isEnabled());
    EXPECT_TRUE(w.btpOff->isEnabled());
    EXPECT_EQ(w.cbPortName->isEnabled(), look.portListEnabled);
    // The casts give the braces one element type, which the loop needs to deduce its list.
    for (QWidget* group : {static_cast<QWidget*>(w.Panel2), static_cast<QWidget*>(w.Panel3),
                           static_cast<QWidget*>(w.Panel4), static_cast<QWidget*>(w.Panel5),
                           static_cast<QWidget*>(w.GroupBox2), static_cast<QWidget*>(w.GroupBox8),
                           static_cast<QWidget*>(w.GroupBox28)})
        EXPECT_EQ(group->isEnabled(), look.groupsEnabled) << group->metaObject()->className();
    // Kept apart from the groups above: it stays usable with no connection.
    EXPECT_TRUE(w.CheckBox5->isEnabled());
}

// Expected after a failed connect and after Disconnect, but also right after a successful connect:
// opening the port alone does not enable the sliders.
void ExpectChannelsBlank(ui::TfmScale& w) {
    for (ui::TrackBar* slider : {w.TrackBar1, w.TrackBar2, w.TrackBar3, w.TrackBar4}) {
        EXPECT_EQ(slider->value(), 50);
        EXPECT_FALSE(slider->isEnabled());
    }
    for (QLineEdit* readout : {w.Edit1, w.Edit2, w.Edit3, w.Edit4}) {
        EXPECT_TRUE(readout->text().isEmpty());
        EXPECT_FALSE(readout->isEnabled());
    }
}

TEST_F(ConnectionTest, StartUpConnectsToTheSavedPortAndQueriesTheUnit) {
    StartConnected();
    ui::TfmScale& w = window();
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(w.StatusBar1->Color(), ui::kSkyBlue);
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextConnected);
    ExpectLook(w, {false, false, true});
    EXPECT_TRUE(panel->Session().ConnectionActive());
    // Connecting also leaves a refresh requested; the reconnect test expects the same of a second
    // connection.
    EXPECT_TRUE(panel->Session().RefreshRequested());
    EXPECT_EQ(w.cbPortName->currentText().toStdString(), pty.SlavePath());
    ExpectChannelsBlank(w);
}

TEST_F(ConnectionTest, FailedStartUpConnectLeavesTheNotYetConnectedState) {
    const std::string settings = "[Connection]\nPortName=/dev/kabinvox-no-such-port\n";
    Start(&settings);
    ui::TfmScale& w = window();
    // An assertion that ends the test, since the next line reads the first element.
    ASSERT_EQ(messages.texts.size(), 1U);
    EXPECT_EQ(messages.texts[0],
              QStringLiteral("Ошибка открытия порта /dev/kabinvox-no-such-port"));
    // A failed start-up leaves the bar plain and without text; the red bar with kTextDisconnected
    // belongs to a connection that was ended.
    EXPECT_EQ(w.StatusBar1->Color(), ui::BtnFace());
    EXPECT_TRUE(w.StatusBar1->SimpleText().isEmpty());
    ExpectLook(w, {true, true, false});
    EXPECT_FALSE(panel->Session().ConnectionActive());
    EXPECT_FALSE(panel->Link().Polling());
    EXPECT_FALSE(panel->ReceiverRunning());
    // The settings above name no baud rate, so this is the default.
    EXPECT_EQ(panel->BaudRate(), "115200");
    ExpectChannelsBlank(w);
}

TEST_F(ConnectionTest, TheOpenFailureBoxTellsTheSystemsReason) {
    // Holds the pseudo-terminal open for the whole test, which is what makes its path the busy
    // port below. It must stay in scope until the loop is done.
    serial::ComPort holder;
    ASSERT_TRUE(holder.OpenPort(pty.SlavePath(), serial::kBaudRate));
    const std::string regularFile =
        QDir::toNativeSeparators(dir.filePath("not-a-port")).toStdString();
    WriteFile(regularFile, "x");
    struct Case {
        std::string port;
        QString detail;
    };
    const QString noSuchDevice = QStringLiteral("Нет такого устройства.");
    const QString busy = QStringLiteral("Порт занят другой программой.");
    const QString notASerialPort =
        QStringLiteral("Устройство не является последовательным портом.");
    // Keep a port that cannot be opened first: its name also goes into the settings file that
    // Start reads, and the loop presses Connect from the disconnected state.
    std::vector<Case> cases = {
        {"", noSuchDevice},
#ifdef _WIN32
        {"COM201", noSuchDevice},
        {"COM0", noSuchDevice},
        {std::string(300, 'C'), noSuchDevice},
#else
        {"/dev/kabinvox-no-such-port", noSuchDevice},
        {"/dev/" + std::string(300, 'C'), noSuchDevice},
        {"/dev/null", notASerialPort},
#endif
    };
#ifdef _WIN32
    // wine opens a second handle to a port, and a plain file as a port.
    if (!UnderWine()) {
        cases.push_back({pty.SlavePath(), busy});
        cases.push_back({regularFile, notASerialPort});
    }
#else
    cases.push_back({pty.SlavePath(), busy});
    // A plain file opens without an error, so the reason expected here has to come from finding
    // that it is no serial port.
    cases.push_back({regularFile, notASerialPort});
#endif
    const std::string missing = "[Connection]\nPortName=" + cases.front().port + "\n";
    Start(&missing);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        // The failed connect at start-up, or the pass before, has left its own message; without
        // clearing, the count of one below would not hold.
        messages.texts.clear();
        messages.details.clear();
        window().cbPortName->setCurrentText(QString::fromStdString(c.port));
        window().btpOn->click();
        ASSERT_EQ(messages.texts.size(), 1U);
        EXPECT_EQ(messages.texts[0],
                  QStringLiteral("Ошибка открытия порта ") + QString::fromStdString(c.port));
        EXPECT_EQ(messages.details[0], c.detail);
        EXPECT_FALSE(panel->ReceiverRunning());
        EXPECT_TRUE(window().btpOn->isVisibleTo(&window()));
        // Matters most for the busy case, where the refused port is the pseudo-terminal itself and
        // anything written would arrive here.
        EXPECT_TRUE(pty.ReadUntilQuiet(std::chrono::milliseconds(20)).empty()) << "nothing sent";
    }
#ifdef _WIN32
    // What Windows says for a port another program holds.
    EXPECT_EQ(app::OpenFailureDetail(serial::SystemFailure(ERROR_ACCESS_DENIED)), busy);
    EXPECT_FALSE(app::OpenFailureDetail(serial::SystemFailure(ERROR_GEN_FAILURE)).isEmpty());
#else
    // Root passes every permission check, so the denied open is told from its error number.
    EXPECT_TRUE(
        app::OpenFailureDetail(serial::SystemFailure(EACCES)).contains(QStringLiteral("dialout")));
    // Only that an error without a special wording still gives some reason; the text itself is not
    // fixed.
    EXPECT_FALSE(app::OpenFailureDetail(serial::SystemFailure(EIO)).isEmpty());
#endif
}

TEST_F(ConnectionTest, DisconnectStopsTheMeterLastAndNothingIsWrittenAfterwards) {
    StartConnected();
    ui::TfmScale& w = window();
    w.btpOff->click();
    // The whole list is compared, so this is the only line Disconnect sends. It has to go out
    // before the port is closed.
    EXPECT_EQ(SentLines(), std::vector<std::string>{"ws 0005 0001"});
    ExpectLook(w, {true, true, false});
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
    EXPECT_EQ(w.ComboBox6->ItemIndex(), 10);
    // The text is 32 spaces, not an empty string.
    EXPECT_EQ(w.ComboBox6->Text(), QString(32, QChar(' ')));
    EXPECT_FALSE(panel->Link().Polling());
    EXPECT_FALSE(panel->ReceiverRunning());
    ExpectChannelsBlank(w);

    // Nothing reaches the line once the port is closed.
    panel->Session().Send("rs 0000");
    // A send without a connection does not throw; it shows in the status bar, replacing the text
    // Disconnect left there.
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextTransmitFailed);
    EXPECT_TRUE(SentLines().empty());
}

TEST_F(ConnectionTest, NothingReceivedChangesTheWindowAfterDisconnect) {
    StartConnected();
    ui::TfmScale& w = window();
    w.CheckBox5->setChecked(true);
    std::string stream;
    // 400 answers with differing values make a backlog, so that any result shown late would change
    // the label. Counting from 1 keeps the first one apart from the "0:00" that the wait below
    // looks for.
    for (std::uint16_t seconds = 1; seconds <= 400; ++seconds)
        stream += protocol::ResponseWire(
            {protocol::ResponsePrefix::Rs, protocol::sysreg::kTalkTime, seconds});
    pty.Write(stream);
    // Waits for the first change only, so that Disconnect can come while answers are still under
    // way.
    ASSERT_TRUE(WaitFor([&] { return w.Label27->text() != QStringLiteral("0:00"); }));
    w.btpOff->click();
    // Read after the click: what the window takes in during Disconnect itself is allowed, and only
    // a later change fails.
    const QString talkTime = w.Label27->text();
    const QString received = w.Memo3->Text();
    // qWait runs the event loop, so a wake-up already posted by the receive thread is delivered
    // within this time.
    QTest::qWait(200);
    EXPECT_EQ(w.Label27->text(), talkTime);
    EXPECT_EQ(w.Memo3->Text(), received);
}

TEST_F(ConnectionTest, ReconnectStartsAFreshConnection) {
    StartConnected();
    ui::TfmScale& w = window();
    w.btpOff->click();
    // Takes the line sent by Disconnect off the list, so that the comparison below sees only what
    // the new connection sends.
    SentLines();
    w.btpOn->click();
    EXPECT_EQ(SentLines(), std::vector<std::string>{"rs 0004"});
    EXPECT_TRUE(panel->ReceiverRunning());
    EXPECT_TRUE(panel->Session().RefreshRequested());
    ExpectLook(w, {false, false, true});
}

TEST_F(ConnectionTest, ThePortIsHeldExclusivelyWhileConnected) {
#ifdef _WIN32
    if (UnderWine()) GTEST_SKIP() << "wine lets a second handle open a COM port";
#endif
    StartConnected();
    serial::ComPort second;
    // The same object fails here and succeeds after Disconnect, so the difference can only be the
    // panel's hold on the port.
    EXPECT_FALSE(second.OpenPort(pty.SlavePath(), serial::kBaudRate));
    window().btpOff->click();
    EXPECT_TRUE(second.OpenPort(pty.SlavePath(), serial::kBaudRate));
}

TEST_F(ConnectionTest, ExitWhileConnectedWritesTheSettingsThenDisconnects) {
    StartConnected();
    // A position set by the test, to be found again in the saved file.
    window().move(100, 120);
    panel->FormDestroy();
    EXPECT_EQ(SentLines(), std::vector<std::string>{"ws 0005 0001"});
    const unit::Settings saved = unit::LoadSettings(SettingsPath());
    EXPECT_EQ(saved.left, 100);
    EXPECT_EQ(saved.top, 120);
    EXPECT_EQ(saved.portName, pty.SlavePath());
    EXPECT_EQ(saved.baudRate, "115200");
    panel.reset();
}

TEST_F(ConnectionTest, ExitWhileDisconnectedSendsNothing) {
    StartConnected();
    window().btpOff->click();
    // Empties the list of Disconnect's own line; what is left to see is what Exit sends.
    SentLines();
    panel->FormDestroy();
    EXPECT_TRUE(SentLines().empty());
    panel.reset();
}

// An ending nobody watches (a signal, the session's end) must not wait for a box to be
// answered: the reason goes to standard error and the system log.
TEST_F(ConnectionTest, AnUnwritableSettingsFileIsReportedAndExitStillDisconnects) {
    using Ending = app::PanelApp::Ending;
    for (const Ending ending : {Ending::Operator, Ending::Unattended}) {
        const bool unattended = ending == Ending::Unattended;
        SCOPED_TRACE(unattended ? "unattended" : "the operator's");
        messages.texts.clear();
        StartConnected();
        // The settings path is taken by a folder, so the file cannot be written.
        std::filesystem::remove_all(SettingsPath());
        // The old file is removed first because mkdir fails on a name that is taken.
        ASSERT_TRUE(QDir().mkdir(QString::fromStdString(SettingsPath())));
        ::testing::internal::CaptureStderr();
        // The capture spans this call alone, so that output from connecting cannot be taken for
        // the report.
        panel->FormDestroy(ending);
        const std::string told = ::testing::internal::GetCapturedStderr();
        // Named as the system writes it.
        const QString path = QDir::toNativeSeparators(QString::fromStdString(SettingsPath()));
        // The reason must appear in exactly one of the two places: the box for the operator,
        // standard error for an unattended ending.
        if (unattended) {
            EXPECT_TRUE(messages.texts.empty());
            EXPECT_TRUE(QString::fromLocal8Bit(told).contains(path)) << told;
        } else {
            ASSERT_EQ(messages.texts.size(), 1U);
            EXPECT_TRUE(messages.texts[0].contains(path));
            EXPECT_FALSE(QString::fromLocal8Bit(told).contains(path)) << told;
        }
        // The failed write must not cut the ending short: the unit still gets its last line and
        // the receiver is stopped.
        EXPECT_EQ(SentLines(), std::vector<std::string>{"ws 0005 0001"});
        EXPECT_FALSE(panel->ReceiverRunning());
        panel.reset();
        // Clears the folder away so that the next pass can start with a settings file again.
        std::filesystem::remove_all(SettingsPath());
    }
}

#ifdef _WIN32
// The simulated unit at KABINVOX_TEST_HANGUP_PORT closes its line a few seconds after it
// started: the test command starts it just before it runs this case alone.
TEST_F(ConnectionTest, TheFarEndClosingTurnsTheBarRedAndTheNextTickDisconnects) {
    const char* port = std::getenv("KABINVOX_TEST_HANGUP_PORT");
    if (port == nullptr) GTEST_SKIP() << "no unit that hangs up (KABINVOX_TEST_HANGUP_PORT)";
    const std::string settings = std::string("[Connection]\nPortName=") + port + "\n";
    Start(&settings);
    ui::TfmScale& w = window();
    ASSERT_TRUE(panel->ReceiverRunning());
    ASSERT_TRUE(WaitFor([&] { return w.StatusBar1->Color() == ui::kRed; }, 60000));
    // The bar turns red in one of two ways. If a send fails first, the receiver still runs and the
    // text tells of the transmission, with the disconnect to follow within two seconds. If the
    // receive side notices the hang-up first, the panel may already be disconnected, and only the
    // final state is checked.
    if (panel->ReceiverRunning()) {
        EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextTransmitFailed) << "red at the send";
        ASSERT_TRUE(WaitFor([&] { return !panel->ReceiverRunning(); }, 2000));
    }
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
    ExpectLook(w, {true, true, false});
}

TEST_F(ConnectionTest, TheSessionsEndWritesTheSettingsThenDisconnectsOnce) {
    StartConnected();
    window().move(100, 120);
    int ends = 0;
    // Counts the calls and ends the panel as Exit does, so a second call would show in the count.
    app::SessionEndWatch watch([&] {
        ++ends;
        panel->FormDestroy();
    });
    ASSERT_NE(watch.Window(), nullptr);
    // SendMessageW returns only after the window has handled the message, so the count can be read
    // right after it without running an event loop. TRUE lets the session end.
    EXPECT_EQ(SendMessageW(watch.Window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    // FALSE as the first parameter says that the session goes on after all.
    SendMessageW(watch.Window(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_EQ(ends, 0) << "asking, or a session end another program refused, ends nothing";
    EXPECT_TRUE(panel->ReceiverRunning());

    SendMessageW(watch.Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(SentLines(), std::vector<std::string>{"ws 0005 0001"});
    const unit::Settings saved = unit::LoadSettings(SettingsPath());
    EXPECT_EQ(saved.left, 100);
    EXPECT_EQ(saved.top, 120);
    EXPECT_EQ(saved.portName, pty.SlavePath());
    // The message sent again must not run the ending a second time.
    SendMessageW(watch.Window(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(ends, 1);
    panel.reset();
}
#endif

}  // namespace
}  // namespace kabinvox::testing
