// The panel and its receive thread against a peer that misbehaves: hang-ups, floods of noise,
// broken lines, held ports, many reconnects.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <thread>
#include <variant>

#include "protocol/Protocol.h"
#include "protocol/ResponseText.h"
#include "serial/usart_RX.h"
#include "tests/support/FastFlood.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/PanelProcess.h"
#include "tests/support/ResidentSize.h"
#include "tests/support/StillUnit.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using protocol::ResponseLine;
using serial::MalformedLine;
using serial::ReceiveResult;

// Gives 0 when the folder cannot be opened. For /proc/self/fd the descriptor that opendir itself
// holds is counted too; it is there in both counts a test compares, so it cancels out.
int CountEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// The talk time travels as a 16-bit value, so the mask would wrap 65536 to 0. FloodLine numbers
// its rounds with it: at more than 34 bytes a round, 30 s of its rate give about ten thousand
// rounds at most, well below the wrap.
std::string TalkTimeLine(int seconds) {
    return protocol::ResponseWire({protocol::ResponsePrefix::Rs, protocol::sysreg::kTalkTime,
                                   static_cast<std::uint16_t>(seconds & 0xFFFF)});
}

// What the flood sends: per round, noise without a prefix in it, a malformed line and a
// well-formed one, at the line's full rate for the given time.
struct Flood {
    int wellFormed = 0;
    int malformed = 0;
};

Flood FloodLine(PtyPair& pty, std::chrono::seconds length) {
    constexpr double kBytesPerSecond = 11520.0;
    static constexpr char kNoise[] = "\x01\x7f noise #~ 12 34 \xff\xfe";  // no '>', no "Err"
    Flood sent;
    std::size_t bytes = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < length) {
        // The size is given because the noise is raw bytes; minus 1 leaves out the literal's
        // closing null.
        std::string round(kNoise, sizeof kNoise - 1);
        round += "r1> 0E80-0000\r";  // no colon: malformed
        // Numbered from 1, the value Tally expects first, so the last number sent is also the
        // count of well-formed lines.
        round += TalkTimeLine(sent.wellFormed + 1);
        pty.Write(round);
        bytes += round.size();
        ++sent.malformed;
        ++sent.wellFormed;
        // Hold the rate: no faster than the line itself could carry it.
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(bytes) / kBytesPerSecond));
        // The due time comes from the total sent since the start, not from the last round, so a
        // late wake-up is made up for by the next rounds. After 11520 bytes it is start plus one
        // second.
        std::this_thread::sleep_until(due);
    }
    return sent;
}

// Floods the line from a thread of its own while the test watches the panel.
class FloodingPeer {
  public:
    FloodingPeer(PtyPair& pty, std::chrono::seconds length)
        : thread_([this, &pty, length] {
              sent_ = FloodLine(pty, length);
              // Set after sent_ is complete, so a loop that waits on Done() finds the thread at
              // its end.
              done_ = true;
          }) {}
    ~FloodingPeer() { Finish(); }
    bool Done() const { return done_; }
    // The join is what makes sent_ ready to read from the test's thread. A second call, such as
    // the destructor's after the test's own, skips the join and gives the same figures.
    Flood Finish() {
        if (thread_.joinable()) thread_.join();
        return sent_;
    }

  private:
    Flood sent_;
    std::atomic<bool> done_{false};
    // Declared last: members are built in this order, so sent_ and done_ exist before the thread
    // that writes them starts.
    std::thread thread_;
};

// Counts what the receive thread handed over: the talk-time lines must come 1, 2, 3, ...
struct Tally {
    int responses = 0;
    int malformed = 0;
    bool inOrder = true;
    void Add(const std::vector<ReceiveResult>& results) {
        for (const ReceiveResult& result : results) {
            // The value is compared with the count just raised: 1, 2, 3 pass, while a 4 straight
            // after a 2 meets 3 and clears inOrder for good. Results of other kinds than these two
            // are passed over.
            if (const auto* line = std::get_if<ResponseLine>(&result))
                inOrder = inOrder && line->value == ++responses;
            else if (std::holds_alternative<MalformedLine>(result))
                ++malformed;
        }
    }
};

TEST(ReceiverFaultTest, AFloodAtLineRateLosesNoWellFormedLine) {
    PtyPair pty;
    serial::ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), serial::kBaudRate));
    serial::TUSART receiver(port, [] {});
    FloodingPeer peer(pty, 30s);
    Tally tally;
    // Takes the results while the flood runs, so that they do not pile up for its full 30 s.
    while (!peer.Done()) {
        tally.Add(receiver.TakeResults());
        std::this_thread::sleep_for(10ms);
    }
    const Flood sent = peer.Finish();
    // The last bytes may still be on their way when the peer has finished, so the receiver gets up
    // to 5 s more to deliver them.
    const auto deadline = Clock::now() + 5s;
    while (tally.responses < sent.wellFormed && Clock::now() < deadline) {
        tally.Add(receiver.TakeResults());
        std::this_thread::sleep_for(10ms);
    }
    receiver.Stop();
    // A last look after the stop, for results handed over since the loop's last turn, such as a
    // malformed line the loop does not wait for.
    tally.Add(receiver.TakeResults());
    // Without a lower bound, a flood that sent next to nothing would pass the comparisons below.
    EXPECT_GT(sent.wellFormed, 1000);
    EXPECT_EQ(tally.responses, sent.wellFormed);
    EXPECT_EQ(tally.malformed, sent.malformed);
    EXPECT_TRUE(tally.inOrder);
}

using PanelFaultTest = PanelFixture;

TEST_F(PanelFaultTest, UnderAFloodThePanelKeepsItsPollAndItsMemory) {
    StartConnectedTo(pty, {}, std::nullopt, Timers::Qt);
    ui::TfmScale& w = window();
    // The peer floods the line while this thread reads the polls off it and runs the window.
    FloodingPeer peer(pty, 30s);
    std::string wire;
    std::vector<Clock::time_point> polls;
    const long residentBefore = ResidentKb();
    long residentPeak = residentBefore;
    while (!peer.Done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        wire += pty.ReadUntilQuiet(1ms, 5ms);
        // Erasing up to the end of the 8-byte poll leaves the search to start at what follows it,
        // so one read with two polls gives two entries. The time noted is when this loop saw the
        // poll, so the gaps include the loop's own delays.
        for (std::size_t at = wire.find("rs 0000\r"); at != std::string::npos;
             at = wire.find("rs 0000\r")) {
            polls.push_back(Clock::now());
            wire.erase(0, at + 8);
        }
        // Other text must not grow without end either. The 64 bytes kept are more than enough for
        // a poll cut in two by the reads, of which 7 bytes at most can be waiting here.
        if (wire.size() > 4096) wire.erase(0, wire.size() - 64);
        residentPeak = std::max(residentPeak, ResidentKb());
    }
    const Flood sent = peer.Finish();
    // The last talk time sent, as minutes and two-digit seconds.
    const auto last = static_cast<std::uint16_t>(sent.wellFormed);
    // With 125 as the last number this is "2:05": 125 / 60 is 2, and the remainder 5 is padded to
    // two digits with a zero.
    const QString lastShown =
        QStringLiteral("%1:%2").arg(last / 60).arg(last % 60, 2, 10, QChar('0'));
    // Each round sends its malformed line before its answer, so once the last answer is shown the
    // reports counted below have had their turn as well.
    ASSERT_TRUE(WaitFor([&] { return w.Label27->text() == lastShown; }));
    const auto worstMs = WorstGap(polls).count();
    std::printf(
        "flood: %d well-formed and %d malformed lines in 30 s, %zu polls, worst gap %lld ms, "
        "resident %ld -> %ld kB\n",
        sent.wellFormed, sent.malformed, polls.size(), static_cast<long long>(worstMs),
        residentBefore, residentPeak);
    RecordProperty("worst_poll_gap_ms", static_cast<int>(worstMs));
    // 80 polls in 30 s is one every 375 ms on average.
    EXPECT_GE(polls.size(), 80U) << "the poll went on";
    EXPECT_LT(worstMs, 1500) << "the poll kept roughly its rhythm";
    EXPECT_EQ(w.Memo2->LineCount(), std::min(sent.malformed, 2000))
        << "every malformed line reported, the pane keeping the newest";
    if (kResidentSizeMeans) {
        EXPECT_LT(residentPeak - residentBefore, 30 * 1024) << "memory stays bounded";
    }
    EXPECT_TRUE(panel->Session().ConnectionActive());
}

TEST_F(PanelFaultTest, AHangUpTurnsTheBarRedAtTheNextSendAndTheTickAfterDisconnects) {
    StartConnected();
    ui::TfmScale& w = window();
    pty.CloseMaster();
    // The first tick meets the dead line in its send: the failure is shown, but the connection
    // still counts as active. It takes the second tick to stop the receiver and disconnect.
    Tick();
    EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextTransmitFailed);
    EXPECT_TRUE(panel->Session().ConnectionActive());
    Tick();
    EXPECT_FALSE(panel->Session().ConnectionActive());
    EXPECT_FALSE(panel->ReceiverRunning());
    EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);

    // The old pair's master is closed, so the reconnect needs a new pair. It shows that the forced
    // disconnect left the panel able to open a port and send its first line again.
    PtyPair next;
    w.cbPortName->setCurrentText(QString::fromStdString(next.SlavePath()));
    w.btpOn->click();
    EXPECT_TRUE(panel->ReceiverRunning());
    EXPECT_EQ(next.ReadBytes(8), "rs 0004\r");
}

TEST(ReceiverFaultTest, BrokenLinesGiveTheFramersResultsWhereverTheReadsAreCut) {
    // A well-formed line, one without its CR (its prefix swallows the next line), lower-case
    // digits, an overlong line with a good layout, then a well-formed line again.
    const std::string stream =
        "rs> 0001: 0002\r"
        "r1> 0238: 00E2"
        "rs> 000E: 1111\r"
        "r2> 023a: 00e2\r"
        "rs> 000F: 005A and more bytes than the line can hold......\r"
        "rs> 001A: 0001\r";
    // Six lines go in and four answers come out: the 000E line is lost to the one before it that
    // lacks a CR, and the lower-case one is not an answer. The overlong line still counts with the
    // value at its front.
    const std::vector<ResponseLine> expected = {
        {protocol::ResponsePrefix::Rs, 0x0001, 0x0002},
        {protocol::ResponsePrefix::R1, 0x0238, 0x00E2},
        {protocol::ResponsePrefix::Rs, 0x000F, 0x005A},
        {protocol::ResponsePrefix::Rs, 0x001A, 0x0001},
    };
    PtyPair pty;
    serial::ComPort port;
    ASSERT_TRUE(port.OpenPort(pty.SlavePath(), serial::kBaudRate));
    // Cuts at 1, 4, 7 and so on, so both parts always hold at least one byte. The port stays open
    // throughout, while each cut gets a new receiver that starts with no half-read line.
    for (std::size_t cut = 1; cut < stream.size(); cut += 3) {
        SCOPED_TRACE(cut);
        serial::TUSART receiver(port, [] {});
        std::vector<ResponseLine> got;
        std::size_t batchBytes = 0;
        const auto collect = [&] {
            for (ReceiveResult& result : receiver.TakeResults()) {
                if (const auto* line = std::get_if<ResponseLine>(&result)) got.push_back(*line);
                // The batch reports carry the text as it was read, so their total length tells how
                // far into the stream the receiver has come, even where a piece completes no line.
                if (const auto* batch = std::get_if<serial::BatchReport>(&result))
                    batchBytes += batch->text.size();
            }
        };
        // The second part goes out only once the first has been read on its own.
        pty.Write(stream.substr(0, cut));
        // Gives up after 5 s; a receiver that fell short then shows in the byte count below
        // instead of hanging the test.
        for (auto until = Clock::now() + 5s; batchBytes < cut && Clock::now() < until;)
            collect(), std::this_thread::sleep_for(1ms);
        pty.Write(stream.substr(cut));
        for (auto until = Clock::now() + 5s; batchBytes < stream.size() && Clock::now() < until;)
            collect(), std::this_thread::sleep_for(1ms);
        receiver.Stop();
        collect();
        EXPECT_EQ(batchBytes, stream.size());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(PanelFaultTest, FiveHundredConnectionsLeaveNoThreadDescriptorOrMemory) {
    StartConnected();
    ui::TfmScale& w = window();
    sim::ServerOptions options = StillUnit();
    options.keepLines = true;
    sim::Server unit(pty.FarEnd(), options);
    unit.Start();
    // Off comes first because the panel is already connected, so a cycle both starts and ends
    // connected. Running the events lets work posted by the clicks finish instead of piling up
    // over the cycles.
    const auto cycle = [&] {
        w.btpOff->click();
        w.btpOn->click();
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 20; ++i) cycle();  // warm-up: allocators and caches settle
    // Counted while connected, as at the end, so the receive thread and the open port are in both
    // figures and any difference is a leftover of the cycles.
    const int threads = CountEntries("/proc/self/task");
    const int descriptors = CountEntries("/proc/self/fd");
    const long resident = ResidentKb();
    for (int i = 0; i < 500; ++i) cycle();
    EXPECT_TRUE(panel->ReceiverRunning());
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> lines = unit.ReceivedLines();
        // One "rs 0004" for each cycle, 20 for the warm-up and 500 measured. The test waits
        // because the unit reads the line at its own pace.
        return std::count(lines.begin(), lines.end(), "rs 0004") == 520;
    })) << "every cycle connected";
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    if (kResidentSizeMeans) {
        EXPECT_LT(ResidentKb() - resident, 8 * 1024);
    }
}

TEST_F(PanelFaultTest, APortHeldByAnotherProgramOrNoTerminalLeavesACleanState) {
    // Another program holds the port: flock(1) locks it the way our port does, then says so.
    const std::string held = pty.SlavePath();
    std::string flock = "flock", noWait = "-n", shell = "sh", command = "-c",
                script = "echo held; exec sleep 30";
    // Spells out flock -n PORT sh -c "echo held; exec sleep 30". The word is printed only once the
    // lock is taken, and the sleep keeps it held. The strings are variables because argv wants
    // pointers to non-const characters.
    char* argv[] = {flock.data(), noWait.data(),  const_cast<char*>(held.c_str()),
                    shell.data(), command.data(), script.data(),
                    nullptr};
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Run in the child in this order: the pipe's write end becomes its standard output, then the
    // read end it has no use for is closed.
    posix_spawn_file_actions_adddup2(&files, said[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&files, said[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group with the child's own pid as its number, so that the kill at the
    // end reaches flock and the command it started together.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t holder = 0;
    ASSERT_EQ(posix_spawnp(&holder, "flock", &files, &attributes, argv, environ), 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    // With the parent's copy closed, the read below ends with 0 if the child dies without a word;
    // otherwise it would wait for ever.
    close(said[1]);
    char word[8] = {};
    ASSERT_GT(read(said[0], word, sizeof word - 1), 0) << "flock(1) did not take the port";
    close(said[0]);
    // The first port is refused because of the lock, the second because it opens but is no
    // terminal. Both must end in the same message and the same disconnected window.
    for (const std::string& port : {held, std::string("/dev/null")}) {
        SCOPED_TRACE(port);
        messages.texts.clear();
        const std::string settings = "[Connection]\nPortName=" + port + "\n";
        Start(&settings);
        ASSERT_EQ(messages.texts.size(), 1U);
        EXPECT_EQ(messages.texts[0],
                  QStringLiteral("Ошибка открытия порта ") + QString::fromStdString(port));
        EXPECT_FALSE(panel->ReceiverRunning());
        EXPECT_TRUE(window().btpOn->isVisibleTo(&window()));
        EXPECT_FALSE(window().Panel3->isEnabled());
        // Taken down inside the loop, so the second port is tried by a new panel and not by one
        // that has already failed.
        panel->FormDestroy();
        panel.reset();
    }
    // The minus sign addresses the whole group. The wait then collects flock itself, so that it
    // does not stay behind as a zombie.
    kill(-holder, SIGTERM);
    waitpid(holder, nullptr, 0);
}

// Far above the line's rate, long enough for a backlog that never ends to show; the bounds are
// generous, so that a loaded machine cannot fail them, and far from what an unbounded hand-over
// does (polls stopped for good, memory growing by hundreds of megabytes a second). The gap
// bound is three poll intervals: wake-ups posted back to back held the poll off for 1-7 s.
constexpr auto kFastFloodLength = 3s;
constexpr double kFastFloodRate = 20e6;
constexpr auto kPollGapBound = 1s;
// Bounds two times: from the request until the event loop serves it, and for the close itself.
constexpr auto kServedBound = 3s;
constexpr long kResidentGrowthBoundKb = 60 * 1024;

struct FastFloodCase {
    FloodKind kind;
    bool debugView;
    // GoogleTest finds this by the argument's type and prints a failing case in words instead of
    // as raw bytes.
    friend void PrintTo(const FastFloodCase& c, std::ostream* out) {
        *out << FloodName(c.kind) << (c.debugView ? ", debug view on" : "");
    }
};

class FastFloodTest : public PanelFixture, public ::testing::WithParamInterface<FastFloodCase> {};

TEST_P(FastFloodTest, ThePollGoesOnMemoryStaysBoundedAndACloseIsServed) {
    StartConnectedTo(pty, {}, std::nullopt, Timers::Qt);
    ui::TfmScale& w = window();
    if (GetParam().debugView) w.CheckBox5->click();
    // The way a SIGTERM reaches the event loop: a byte on a pipe that a notifier watches.
    int ask[2];
    // Non-blocking, so the write that asks for the close cannot hold up its caller.
    ASSERT_EQ(pipe2(ask, O_CLOEXEC | O_NONBLOCK), 0);
    QSocketNotifier notifier(ask[0], QSocketNotifier::Read);
    std::optional<Clock::time_point> served;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        served = Clock::now();
        QCoreApplication::exit(0);
    });
    // Should the close never be served, the test ends anyway, failing.
    QTimer watchdog;
    // If it fires first, exec returns with served still empty. The exit code is not looked at; the
    // assertion on served is what fails the test.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(60s);
    const long residentBefore = ResidentKb();
    FastFlood flood(pty, {GetParam().kind, kFastFloodRate,
                          std::chrono::duration_cast<std::chrono::milliseconds>(kFastFloodLength),
                          [&] { [[maybe_unused]] const auto n = write(ask[1], "x", 1); }});
    QCoreApplication::exec();
    EXPECT_TRUE(panel->Session().ConnectionActive());
    // The close as the program runs it, the flood still going: settings, then the disconnect.
    const auto closing = Clock::now();
    panel->FormDestroy();
    const auto closed = Clock::now();
    // Stopped only after the close has been timed, so FormDestroy has to cope with bytes still
    // pouring in.
    const FloodReport report = flood.Stop();
    panel.reset();
    // Closed after the flood has stopped, since its callback writes to the pipe, and before the
    // assertion, which would leave the test and skip this.
    close(ask[0]);
    close(ask[1]);
    ASSERT_TRUE(served) << "the close was not served";

    const auto ms = [](Clock::duration d) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    std::printf(
        "%s at %.1f MB/s: %zu polls, worst gap %lld ms, close served after %lld ms and "
        "done in %lld ms, resident %ld -> %ld kB\n",
        FloodName(GetParam().kind),
        static_cast<double>(report.bytesAtEnd) / 1e6 /
            std::chrono::duration<double>(kFastFloodLength).count(),
        report.polls.size(), static_cast<long long>(report.WorstPollGap().count()),
        ms(*served - report.ended), ms(closed - closing), residentBefore, report.peakResidentKb);
    // With three poll intervals to the second, 3 s have room for about nine polls, so 4 leaves a
    // wide margin for a slow machine.
    EXPECT_GE(report.polls.size(), 4U) << "the poll went on";
    EXPECT_LT(report.WorstPollGap(), kPollGapBound);
    EXPECT_LT(*served - report.ended, kServedBound);
    EXPECT_LT(closed - closing, kServedBound);
    EXPECT_NE(ReadFile(SettingsPath()).find("Left="), std::string::npos) << "settings written";
    if (kResidentSizeMeans) {
        EXPECT_LT(report.peakResidentKb - residentBefore, kResidentGrowthBoundKb);
    }
}

INSTANTIATE_TEST_SUITE_P(Floods, FastFloodTest,
                         ::testing::Values(FastFloodCase{FloodKind::MalformedLines, false},
                                           FastFloodCase{FloodKind::Answers, false},
                                           FastFloodCase{FloodKind::RandomBytes, true}),
                         [](const ::testing::TestParamInfo<FastFloodCase>& tested) {
                             // These become part of the test names, which may not contain spaces
                             // and must differ from one another.
                             switch (tested.param.kind) {
                                 case FloodKind::MalformedLines:
                                     return "MalformedLines";
                                 case FloodKind::Answers:
                                     return "WellFormedAnswers";
                                 case FloodKind::RandomBytes:
                                     return "RandomBytesWithTheDebugView";
                             }
                             return "";
                         });

// The same flood against the real program in a process of its own, where the signal goes through
// the program's own handling instead of the pipe used above.
TEST(PanelProcessFloodTest, ASigtermDuringAFloodEndsThePanelWithItsSettingsWritten) {
    PanelProcess panel(KABINVOX_EXE);
    const pid_t pid = panel.pid;
    FastFlood flood(panel.pty,
                    {FloodKind::MalformedLines, kFastFloodRate,
                     std::chrono::duration_cast<std::chrono::milliseconds>(kFastFloodLength),
                     [pid] { kill(pid, SIGTERM); }, pid});
    while (!flood.Ended()) std::this_thread::sleep_for(10ms);
    bool exitedNormally = false;
    // Empty if the process has not ended within 30 s. The flood goes on until then, so the panel
    // has to shut down under load.
    const std::optional<Clock::time_point> ended = panel.WaitEnd(30s, &exitedNormally);
    const FloodReport report = flood.Stop();
    ASSERT_TRUE(ended) << "the panel did not end";
    std::printf(
        "SIGTERM during a flood of %s: exit after %lld ms, %zu polls, worst gap %lld ms, "
        "peak resident %ld kB\n",
        FloodName(FloodKind::MalformedLines),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(*ended - report.ended).count()),
        report.polls.size(), static_cast<long long>(report.WorstPollGap().count()),
        report.peakResidentKb);
    // False would mean that the signal killed the process before it could close in order.
    EXPECT_TRUE(exitedNormally) << "ended by the signal itself";
    EXPECT_LT(*ended - report.ended, kServedBound);
    // The panel's last line has to be on the wire before it exits; a search is enough, as polls
    // may come before it.
    EXPECT_NE(report.sentAfterEnd.find("ws 0005 0001\r"), std::string::npos)
        << "the connection ended with its last line";
    EXPECT_NE(panel.SettingsText().find("Left=662"), std::string::npos) << panel.SettingsText();
    EXPECT_GE(report.polls.size(), 4U);
    EXPECT_LT(report.WorstPollGap(), kPollGapBound);
    if (kResidentSizeMeans) {
        // A bound on the whole size, not on its growth, as no reading was taken before the flood.
        EXPECT_LT(report.peakResidentKb, 100 * 1024);
    }
}

}  // namespace
}  // namespace kabinvox::testing
