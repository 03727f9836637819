// The traffic recording: what it refuses to write onto, how it keeps a stalled reader, a flood
// and its size from holding up the panel or filling the disk, and where a failed start is told.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QMenu>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "app/TrafficRecorder.h"
#include "tests/support/FastFlood.h"
#include "tests/support/PanelFixture.h"

namespace kabinvox::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::RecordingEnd;
using app::RecordingProblem;
using app::TrafficRecorder;
using Recorder = std::unique_ptr<TrafficRecorder>;

// Works on the recorder without a panel. Each test gets a fresh temporary folder, which is removed
// with its files when the fixture goes.
class RecorderTest : public ::testing::Test {
  protected:
    std::string File(const std::string& name) {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir dir;
};

TEST_F(RecorderTest, StartRefusesWhatItMustNotWriteOntoAndLeavesItAsItIs) {
    const std::string settings = File("kabinvox.ini");
    WriteFile(settings, "[Connection]\nPortName=COM3\n");
    const std::string notYetSettings = File("later.ini");
    const std::string notes = File("notes.txt");
    WriteFile(notes, "the technician's notes\n");
    const std::string fifo = File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = File("dangling.txt");
    ASSERT_EQ(::symlink(File("nowhere.txt").c_str(), dangling.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        RecordingProblem problem;
        int systemError;
    };
    const Case cases[] = {
        {"the settings file", settings, RecordingProblem::SettingsFile, 0},
        {"the settings file by another name", dir.path().toStdString() + "/./kabinvox.ini",
         RecordingProblem::SettingsFile, 0},
        {"a settings file not written yet", notYetSettings, RecordingProblem::SettingsFile, 0},
        {"a file that is no recording", notes, RecordingProblem::NotARecording, 0},
        {"a FIFO nobody reads", fifo, RecordingProblem::NotAFile, 0},
        {"a device that is no terminal", "/dev/null", RecordingProblem::NotAFile, 0},
        {"a folder", dir.path().toStdString(), RecordingProblem::NotAFile, 0},
        {"a missing folder", File("no-such-folder/traffic.txt"), RecordingProblem::SystemError,
         ENOENT},
        {"a link to a file that is not there, whose target was created", dangling,
         RecordingProblem::DanglingLink, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool told = false;
        auto started = TrafficRecorder::Start(c.path, {{settings, notYetSettings}, {}},
                                              [&](const RecordingEnd&) { told = true; });
        ASSERT_TRUE(std::holds_alternative<RecordingEnd>(started));
        EXPECT_EQ(std::get<RecordingEnd>(started).problem, c.problem);
        EXPECT_EQ(std::get<RecordingEnd>(started).systemError, c.systemError);
        EXPECT_FALSE(told) << "a refusal is the start's answer, not an end";
    }
    EXPECT_EQ(ReadFile(settings), "[Connection]\nPortName=COM3\n");
    EXPECT_FALSE(fs::exists(notYetSettings));
    EXPECT_EQ(ReadFile(notes), "the technician's notes\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(File("nowhere.txt"))));

    // An earlier recording, and an empty file, are replaced.
    const std::string earlier = File("earlier.txt");
    WriteFile(earlier, std::string(protocol::kRecordingHeader) + "0 > rs 0004\n");
    const std::string empty = File("empty.txt");
    WriteFile(empty, "");
    for (const std::string& path : {earlier, empty}) {
        SCOPED_TRACE(path);
        auto started = TrafficRecorder::Start(path, {{settings}, {}}, {});
        ASSERT_TRUE(std::holds_alternative<Recorder>(started));
        std::get<Recorder>(started).reset();
        EXPECT_EQ(ReadFile(path), protocol::kRecordingHeader);
    }
}

// A device whose open acts (a watchdog, a tape; here a node of /dev/zero's of the test's own,
// which nobody else opens) was opened for writing, and emptied, before it was refused; the
// system reports every open of the node. The panel's port, by any name, was recorded onto, and
// the unit got the recording's text between its lines.
TEST_F(RecorderTest, WhatIsNoFileIsLookedAtAndRefusedBeforeAnyOpen) {
    const std::string node = File("zero");
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    const std::string link = File("link.txt");
    const std::string linkToLink = File("link-to-link.txt");
    ASSERT_EQ(::symlink(node.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink(link.c_str(), linkToLink.c_str()), 0);
    PtyPair port;
    const std::string portLink = File("port");
    ASSERT_EQ(::symlink(port.SlavePath().c_str(), portLink.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        std::string panelPort;
        RecordingProblem problem;
    };
    const Case cases[] = {
        {"a device that acts on its open", node, {}, RecordingProblem::NotAFile},
        {"a link to it", link, {}, RecordingProblem::NotAFile},
        {"a link to a link to it", linkToLink, {}, RecordingProblem::NotAFile},
        {"the panel's port", port.SlavePath(), port.SlavePath(), RecordingProblem::PanelPort},
        {"the panel's port through a link", portLink, port.SlavePath(),
         RecordingProblem::PanelPort},
        {"the panel's port, named by a link", port.SlavePath(), portLink,
         RecordingProblem::PanelPort},
    };
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, node.c_str(), IN_OPEN), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto started = TrafficRecorder::Start(c.path, {{}, c.panelPort}, {});
        ASSERT_TRUE(std::holds_alternative<RecordingEnd>(started));
        EXPECT_EQ(std::get<RecordingEnd>(started).problem, c.problem);
    }
    alignas(inotify_event) char events[4096];
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the device was opened";
    ::close(watch);
    EXPECT_EQ(port.ReadUntilQuiet(50ms), "") << "the port got the recording's text";
}

// The recorder runs in the caller's thread of work, so a terminal that takes nothing must cost
// lines and not time.
TEST_F(RecorderTest, AStalledTerminalNeverHoldsTheRecorderUpAndTheDroppedLinesAreCounted) {
    // Declared before the recorder, so the terminal outlives it when the test ends.
    PtyPair terminal;  // its far end reads nothing until the end
    auto started = TrafficRecorder::Start(terminal.SlavePath(), {}, {});
    ASSERT_TRUE(std::holds_alternative<Recorder>(started));
    TrafficRecorder& recorder = *std::get<Recorder>(started);
    const auto now = TrafficRecorder::Clock::now();
    // Far more than the terminal and the buffer hold: each call returns at once.
    const std::string line(200, 'r');
    // That is 20000 lines of 200 characters, 4 million in all. The same moment is given for each,
    // as the test concerns the reader and not the clock.
    for (int i = 0; i < 20000; ++i) recorder.Record(protocol::Traffic::Sent, line, now);
    // A stalled reader is no reason to end the recording; it goes on and counts what it leaves
    // out.
    EXPECT_FALSE(recorder.Ended());
    // The reader comes back: what waited reaches it as the lines go on, then the count of what
    // it missed.
    const std::string note = " lines dropped: the reader of the recording did not keep up";
    std::string seen;
    // The limit of 1000 rounds turns a note that never comes into a failure and not an endless
    // loop. Each round reads first to make room and then records a line, which gives the recorder
    // the occasion to pass on what waits.
    for (int round = 0; round < 1000 && seen.find(note) == std::string::npos; ++round) {
        seen += terminal.ReadUntilQuiet(5ms, 50ms);
        recorder.Record(protocol::Traffic::Sent, "rs 0000", now);
    }
    EXPECT_NE(seen.find(note), std::string::npos);
    // At most a quarter of the 4 million characters may arrive. Were more to come, the recorder
    // would have been holding the backlog in memory instead of dropping it.
    EXPECT_LT(seen.size(), 20000 * line.size() / 4);
}

// The times are handed to the recorder, so ten seconds of traffic pass without waiting for them,
// and the result does not depend on how fast the machine is.
TEST_F(RecorderTest, ReceivedTextIsRecordedNoFasterThanTheLineCarriesIt) {
    const std::string path = File("flood.txt");
    auto started = TrafficRecorder::Start(path, {}, {});
    ASSERT_TRUE(std::holds_alternative<Recorder>(started));
    TrafficRecorder& recorder = *std::get<Recorder>(started);
    // Ten seconds of a far end a hundred times faster than the line, 255 bytes a read.
    const std::string batch(255, 'x');
    auto now = TrafficRecorder::Clock::now();
    recorder.Opened("/dev/ttyUSB0", now, now);
    for (int read = 0; read < 45'000; ++read) {
        // 45000 reads, 222 microseconds apart, make 9.99 seconds, and at 255 bytes a read they
        // bring about 11.5 million bytes.
        now += 222us;
        recorder.Record(protocol::Traffic::Received, batch, now);
    }
    // One second later the allowance for received text is there again, so the answer below is
    // recorded whole although the flood used up what came before.
    recorder.Record(protocol::Traffic::Sent, "rs 0000", now + 1s);
    // Reads the panel dropped before the recorder saw them are noted too.
    recorder.ReadsDropped(7);
    recorder.Record(protocol::Traffic::Received, "rs> 0000: 0001\r", now + 1s);
    // Closes the file before it is read back.
    std::get<Recorder>(started).reset();

    std::size_t recorded = 0;
    for (const protocol::TrafficEvent& event : RecordedEvents(path))
        if (event.direction == protocol::Traffic::Received) recorded += event.text.size();
    // Ten seconds at the line's rate, the first second's allowance and the answer.
    EXPECT_LE(recorded, 11 * app::kRecordedBytesPerSecond + 15);
    // The lower bound matters as much: a recorder that fell silent during the flood would pass the
    // upper one.
    EXPECT_GE(recorded, 9 * app::kRecordedBytesPerSecond);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find(" bytes received and not recorded: faster than the line carries\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n# 7 reads not recorded: the panel was too busy to take them\n"),
              std::string::npos);
    // The carriage return stands in the file as a backslash and an r, which keeps each event on
    // one line.
    EXPECT_TRUE(text.ends_with(" < rs> 0000: 0001\\r\n")) << "the answer after the flood";
}

// On a clock of the owner's that is not this process's steady clock (the tests' fake clock
// starts at its epoch), every received text was taken for faster than the line: the allowance
// counted from the recorder's own start, in the other clock's future.
TEST_F(RecorderTest, ReceivedTextIsRecordedOnAClockOfTheOwnersOwn) {
    const std::string path = File("fake-clock.txt");
    auto started = TrafficRecorder::Start(path, {}, {});
    ASSERT_TRUE(std::holds_alternative<Recorder>(started));
    TrafficRecorder& recorder = *std::get<Recorder>(started);
    const TrafficRecorder::Clock::time_point epoch{};
    recorder.Opened("/dev/pts/3", epoch, epoch);
    recorder.Record(protocol::Traffic::Sent, "rs 0004", epoch + 2ms);
    recorder.Record(protocol::Traffic::Received, "rs> 0004: 0205\r", epoch + 5ms);
    std::get<Recorder>(started).reset();
    EXPECT_EQ(ReadFile(path), std::string(protocol::kRecordingHeader) +
                                  "0 = /dev/pts/3\n2 > rs 0004\n5 < rs> 0004: 0205\\r\n");
}

// Gives Start a limit as its fourth argument and records past it, to see how the file ends and how
// often the callback runs.
TEST_F(RecorderTest, AtItsSizeLimitTheRecordingStopsWithALastLineAndSaysSoOnce) {
    const std::string path = File("limited.txt");
    // Both variables are captured by reference and declared before the recorder, so they are still
    // there if it calls back while being destroyed.
    int ends = 0;
    RecordingEnd told;
    auto started = TrafficRecorder::Start(
        path, {},
        [&](const RecordingEnd& end) {
            ++ends;
            told = end;
        },
        4096);
    ASSERT_TRUE(std::holds_alternative<Recorder>(started));
    TrafficRecorder& recorder = *std::get<Recorder>(started);
    const auto now = TrafficRecorder::Clock::now();
    // A thousand lines of at least 7 characters come to over 7000 bytes, well past 4096. The calls
    // after the end must be harmless and must not tell it again.
    for (int i = 0; i < 1000; ++i) recorder.Record(protocol::Traffic::Sent, "rs 0000", now);
    EXPECT_TRUE(recorder.Ended());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(told.problem, RecordingProblem::SizeLimit);
    const std::string text = ReadFile(path);
    // The closing line counts towards the limit, so room for it has to be kept back. The lower
    // bound shows that the recorder does not give up much too early for its sake.
    EXPECT_LE(text.size(), 4096U);
    EXPECT_GT(text.size(), 3900U);
    EXPECT_TRUE(text.ends_with("\n# recording stopped: it reached its size limit of 4096 bytes\n"))
        << text.substr(text.size() - 100);
}

using PanelRecordingTest = PanelFixture;

// The same limit seen through the whole panel: a pseudo-terminal floods it while the event loop
// runs, and the file is measured against the time that really passed.
TEST_F(PanelRecordingTest, UnderAFloodTheRecordingGrowsNoFasterThanTheLineCarries) {
    const std::string recording = dir.filePath(QStringLiteral("flood.txt")).toStdString();
    StartRecorded(pty.SlavePath(), recording);
    // Without a recording the file size below would have no file to ask for.
    ASSERT_TRUE(panel->Recording());
    FloodSettings settings;
    settings.kind = FloodKind::Answers;
    settings.length = 2s;
    FastFlood flood(pty, settings);
    // The real time is measured because a busy machine may need longer than the flood's 2 seconds,
    // and the bound has to grow with it.
    const auto start = std::chrono::steady_clock::now();
    while (!flood.Ended()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const FloodReport report = flood.Stop();
    const auto size = fs::file_size(recording);
    std::printf("flood of %zu bytes in %.1f s: recording of %ju bytes\n", report.bytes,
                took.count(), static_cast<std::uintmax_t>(size));
    // The line's rate escaped (each answer byte at most two characters here), the polls, a
    // generous margin: far below the flood's megabytes.
    EXPECT_LT(static_cast<double>(size),
              (took.count() + 1) * 4 * app::kRecordedBytesPerSecond + 64e3);
    // Guards the bound above: it would mean little if the flood itself had been small.
    EXPECT_GT(report.bytes, 10 * size);
    EXPECT_NE(ReadFile(recording).find("not recorded: faster than the line carries"),
              std::string::npos);
}

// The folder in the path does not exist, so opening the file fails. A start from the command line
// has no operator at a dialog and must not stop at a box; a start from the menu has one.
TEST_F(PanelRecordingTest, ARecordingThatCannotStartIsToldWhereTheOperatorLooks) {
    const std::string impossible = dir.filePath(QStringLiteral("gone/traffic.txt")).toStdString();
    // Only the beginning is compared, as the reason after the last colon is the system's own text.
    const QString told = QStringLiteral("Запись обмена не начата: ") +
                         QString::fromStdString(impossible) + QStringLiteral(": ");
    {
        SCOPED_TRACE("from the command line: the status bar's panel and standard error");
        std::ostringstream err;
        std::streambuf* const before = std::cerr.rdbuf(err.rdbuf());
        StartRecorded(pty.SlavePath(), impossible);
        // Put back before err goes out of scope; std::cerr would otherwise keep a pointer to a
        // buffer that is gone.
        std::cerr.rdbuf(before);
        EXPECT_FALSE(panel->Recording());
        EXPECT_TRUE(window().StatusBar1->PanelText().startsWith(told))
            << window().StatusBar1->PanelText().toStdString();
        EXPECT_TRUE(err.str().starts_with("kabinvox: " + told.toStdString())) << err.str();
        EXPECT_TRUE(messages.texts.empty());
    }
    {
        // Goes on with the panel of the first part, which started in spite of the failed
        // recording.
        SCOPED_TRACE("from the menu: a box");
        messages.fileToWrite = QString::fromStdString(impossible);
        // Held to the end of the block, because the list below has bare pointers to its actions.
        const auto menu = window().Memo1->ContextMenu();
        const QList<QAction*> entries = menu->actions();
        const auto entry = std::ranges::find_if(entries, [](const QAction* action) {
            return action->text() == QStringLiteral("Записывать обмен в файл…");
        });
        ASSERT_NE(entry, entries.end());
        (*entry)->trigger();
        // The first part left no box, so exactly one means that this failure was told once.
        ASSERT_EQ(messages.texts.size(), 1U);
        EXPECT_TRUE(messages.texts.front().startsWith(told))
            << messages.texts.front().toStdString();
        EXPECT_FALSE(panel->Recording());
        // Triggering a checkable entry ticks it, so after the failure the tick has to be taken
        // back; it would claim a recording that is not running.
        EXPECT_FALSE((*entry)->isChecked());
    }
}

// kabinvox --record PORT PORT: every line the unit got had recording text mixed in.
TEST_F(PanelRecordingTest, ACommandLineRecordingOntoThePanelsOwnPortIsRefused) {
    std::ostringstream err;
    std::streambuf* const before = std::cerr.rdbuf(err.rdbuf());
    StartRecorded(pty.SlavePath(), pty.SlavePath());
    std::cerr.rdbuf(before);
    EXPECT_FALSE(panel->Recording());
    EXPECT_EQ(window().StatusBar1->PanelText(),
              QStringLiteral("Запись обмена не начата: ") +
                  QString::fromStdString(pty.SlavePath()) +
                  QStringLiteral(": это порт, на котором панель говорит с блоком"));
    EXPECT_EQ(pty.ReadBytes(8), "rs 0004\r") << "the unit's line starts with its first line";
}

// A recording onto a terminal that the operator then connects to ends there, told once, and
// the line gets nothing more of it.
TEST_F(RecorderTest, AConnectionToTheRecordingsOwnTerminalEndsTheRecording) {
    PtyPair terminal;
    int ends = 0;
    RecordingEnd told;
    auto started = TrafficRecorder::Start(terminal.SlavePath(), {}, [&](const RecordingEnd& end) {
        ++ends;
        told = end;
    });
    ASSERT_TRUE(std::holds_alternative<Recorder>(started));
    TrafficRecorder& recorder = *std::get<Recorder>(started);
    EXPECT_EQ(terminal.ReadUntilQuiet(50ms), protocol::kRecordingHeader);
    const auto now = TrafficRecorder::Clock::now();
    recorder.Opened(terminal.SlavePath(), now, now);
    recorder.Record(protocol::Traffic::Sent, "rs 0004", now);
    EXPECT_TRUE(recorder.Ended());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(told.problem, RecordingProblem::PanelPort);
    EXPECT_EQ(terminal.ReadUntilQuiet(50ms), "");
}

// Tries both paths from the command line, with a panel of its own for each. The recording is
// refused, the reason goes to standard error, and the panel still runs.
TEST_F(PanelRecordingTest, ACommandLineRecordingOntoAFifoOrTheSettingsIsRefusedAtOnce) {
    const std::string fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, SettingsPath()}) {
        SCOPED_TRACE(path);
        std::ostringstream err;
        std::streambuf* const before = std::cerr.rdbuf(err.rdbuf());
        // A FIFO's open would wait here for a reader.
        StartRecorded(pty.SlavePath(), path);
        std::cerr.rdbuf(before);
        EXPECT_FALSE(panel->Recording());
        EXPECT_TRUE(panel->ReceiverRunning()) << "the start went on";
        EXPECT_FALSE(err.str().empty());
        // The panel is closed and destroyed before the next round starts another one on the same
        // pty and settings.
        panel->FormDestroy();
        panel.reset();
    }
    // Read after the last panel is gone, so the check covers what a start and a close leave in the
    // file. The port's line would be missing if the recording had replaced the settings.
    EXPECT_NE(ReadFile(SettingsPath()).find("PortName=" + pty.SlavePath()), std::string::npos)
        << "the settings are whole";
}

}  // namespace
}  // namespace kabinvox::testing
