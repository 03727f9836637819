#pragma once
// A panel connected to a pseudo-terminal, with its settings in a temporary folder and its
// message boxes recorded instead of shown; on Qt's timers, or on a fake clock that moves only
// when the test moves it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/PanelApp.h"
#include "protocol/Recording.h"
#include "protocol/Sequences.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PtyPair.h"
#include "ui/MessageBoxes.h"

namespace kabinvox::testing {

class RecordingMessageBoxes : public ui::MessageBoxes {
  public:
    void Show(const QString& text, const QString& detail) override {
        texts.push_back(text);
        details.push_back(detail);
    }
    // Answers with the file a test chose; empty, as a cancelled dialog, when none. The filter
    // each dialog offered is kept.
    QString AskFileToWrite(const QString&, const QString&, const QString& filter) override {
        filters.push_back(filter);
        return fileToWrite;
    }
    QString AskFileToRead(const QString&, const QString& filter) override {
        filters.push_back(filter);
        return fileToRead;
    }
    // Answers with `confirm`, the question kept with the boxes' texts.
    bool Confirm(const QString& text, const QString& accept, const QString& reject) override {
        questions.push_back(text + "\n[" + accept + "] [" + reject + "]");
        if (whileAsked) whileAsked();
        return confirm;
    }
    // What happens while the question is open, before the operator answers it.
    std::function<void()> whileAsked;
    std::vector<QString> texts;
    std::vector<QString> questions;
    bool confirm = true;
    std::vector<QString> details;
    QString fileToWrite;
    QString fileToRead;
    std::vector<QString> filters;
};

// Runs the event loop until the condition holds or the time is up; true when it held.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The events of a recording file, as far as it has been written.
inline std::vector<protocol::TrafficEvent> RecordedEvents(const std::string& path) {
    std::vector<protocol::TrafficEvent> events;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        if (auto event = protocol::ParseTrafficLine(line)) events.push_back(std::move(*event));
    return events;
}

// A double click as the system delivers it: press, release, double click, release.
inline void DoubleClick(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
}

// The window shown and its debug view opened, as an operator opens it: the panes lay out only
// what can be seen.
inline void OpenDebugView(ui::TfmScale& w) {
    w.show();
    if (!w.CheckBox5->isChecked()) w.CheckBox5->click();
}

class PanelFixture : public ::testing::Test {
  protected:
    std::string SettingsPath() const { return dir.filePath("kabinvox.ini").toStdString(); }

    // Builds the panel on the given settings text (none: no file), in the language the command
    // line gives if any, and runs start-up; on the fake clock when asked.
    void Start(const std::string* settingsText,
               std::optional<unit::Language> language = std::nullopt, bool onFakeClock = false) {
        if (settingsText != nullptr) WriteFile(SettingsPath(), *settingsText);
        panel = std::make_unique<app::PanelApp>(SettingsPath(), messages, language,
                                                unit::Language::Russian,
                                                onFakeClock ? &clock : nullptr, connection);
        panel->FormCreate();
    }
    // Start-up on the port, recording the traffic into the file from the start.
    void StartRecorded(const std::string& port, const std::string& recording,
                       bool onFakeClock = false) {
        WriteFile(SettingsPath(), "[Connection]\nPortName=" + port + "\n");
        panel = std::make_unique<app::PanelApp>(SettingsPath(), messages, std::nullopt,
                                                unit::Language::Russian,
                                                onFakeClock ? &clock : nullptr, connection);
        panel->StartRecording(recording);
        panel->FormCreate();
    }
    // Start-up connected to the pseudo-terminal on the fake clock, so that only the test's
    // actions send and the poll ticks only when the test moves the time on (Tick); the connect
    // query is read off the line. More settings, such as a [Data] section, may be given.
    void StartConnected(const std::string& moreSettings = {}) {
        StartConnectedTo(pty, moreSettings);
    }
    // The same on the line given, in the language given, or on Qt's timers with the poll running.
    enum class Timers : std::uint8_t { Fake, Qt };
    void StartConnectedTo(PtyPair& line, const std::string& moreSettings = {},
                          std::optional<unit::Language> language = std::nullopt,
                          Timers timers = Timers::Fake) {
        const std::string settings =
            "[Connection]\nPortName=" + line.SlavePath() + "\n" + moreSettings;
        Start(&settings, language, timers == Timers::Fake);
        ASSERT_TRUE(panel->ReceiverRunning()) << "no connection to " << line.SlavePath();
        ASSERT_EQ(line.ReadBytes(8), "rs 0004\r");
    }
    // One poll interval on the fake clock: the poll's tick, and whatever else falls due.
    void Tick() { clock.Advance(protocol::kPollInterval); }
    ui::TfmScale& window() { return panel->Window(); }
    serial::LinkSession& session() { return panel->Session(); }
    // The lines the panel sent since the last call, without their carriage returns; with a
    // last line given, waits for it.
    std::vector<std::string> SentLines(const std::string& last = {}) {
        std::vector<std::string> lines;
        std::string text;
        if (last.empty()) {
            text = pty.ReadUntilQuiet(std::chrono::milliseconds(60));
        } else {
            // The timers need the event loop while the lines come.
            WaitFor([&] {
                text +=
                    pty.ReadUntilQuiet(std::chrono::milliseconds(5), std::chrono::milliseconds(20));
                return text.ends_with(last + "\r");
            });
        }
        std::size_t start = 0;
        for (std::size_t cr = text.find('\r'); cr != std::string::npos;
             cr = text.find('\r', start)) {
            lines.push_back(text.substr(start, cr - start));
            start = cr + 1;
        }
        EXPECT_EQ(start, text.size()) << "a line without its carriage return";
        return lines;
    }
    void TearDown() override {
        if (panel) panel->FormDestroy();
    }

    PanelFixture() {
        // What the receive thread hands over is applied on the UI thread's next turn.
        clock.onReceive = [this] {
            QMetaObject::invokeMethod(
                &receiver_,
                [this] {
                    if (panel) panel->Link().ApplyReceived();
                },
                Qt::QueuedConnection);
        };
    }

    QTemporaryDir dir;
    PtyPair pty;
    RecordingMessageBoxes messages;
    QObject receiver_;  // its posted applies go with it
    FakeClock clock;
    // The panel's connection as a test sets it up: who a port is, from a sysfs of its own.
    serial::ConnectionOptions connection;
    std::unique_ptr<app::PanelApp> panel;
};

}  // namespace kabinvox::testing
