// kabinvox-sim run as a program: --replay on files no recorder wrote whole (its exit, its
// message and its peak memory), and --version.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Recording.h"
#include "tests/support/ResidentSize.h"

// POSIX leaves it to the program to declare this variable. RunSim hands it to posix_spawn, so the
// simulator runs with the test's own environment.
extern char** environ;

namespace kabinvox::sim {
namespace {

using namespace std::chrono_literals;

// Gives an empty string when the file cannot be opened. RunSim relies on that while it polls,
// since it may look before the output is there.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What one run left behind. The default value doubles as the result of a run that could not be
// started.
struct SimRun {
    int exitCode = -1;  // -1: ended by a signal other than the test's, or did not end
    std::string out;
    std::string err;
    // Taken from ru_maxrss, which Linux counts in kilobytes.
    long peakKb = 0;
};

// Runs the simulator with the arguments; once it serves (its port on standard output), ends it
// as Ctrl+C would, unless it ends by itself.
SimRun RunSim(std::vector<std::string> arguments, const std::string& folder,
              bool endsByItself = false) {
    // Output goes to files and not to pipes, so the child cannot block on a full pipe, and the
    // loop below can read the text from its start as often as it likes.
    const std::string outPath = folder + "/sim.out";
    const std::string errPath = folder + "/sim.err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // O_TRUNC matters because several runs share one folder: a line left by the previous run would
    // look like a port already being served, and the signal would go out too early.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arguments.insert(arguments.begin(), KABINVOX_SIM_EXE);
    // The pointers lead into the strings' own buffers, so they are collected only after the insert
    // above, and the arguments must not change until posix_spawn has returned. The list ends with
    // a null pointer, as exec requires.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, KABINVOX_SIM_EXE, &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number instead of setting errno. The caller sees exit code -1
    // and empty output.
    if (spawned != 0) return {};

    SimRun run;
    int status = 0;
    rusage usage{};
    bool signalled = false;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (true) {
        // With WNOHANG the call returns 0 while the child still runs. wait4 also fills in the
        // resource usage of this one child, from which the peak memory comes.
        const pid_t ended = wait4(child, &status, WNOHANG, &usage);
        if (ended == child) break;
        // A simulator that hangs is killed after 60 s. The second wait4 blocks until it is reaped,
        // so no zombie stays behind, and since it ended by a signal the exit code remains -1.
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        // The closing newline shows that the port's line was written whole. The signal is sent
        // once. A run that prints and then ends, such as --version, must set endsByItself, or the
        // signal would race with its normal exit.
        if (!endsByItself && !signalled && FileText(outPath).ends_with('\n')) {
            kill(child, SIGINT);
            signalled = true;
        }
        std::this_thread::sleep_for(10ms);
    }
    // An exit code of 0 after the SIGINT therefore means that the simulator caught the signal and
    // returned; dying of it would leave -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = FileText(outPath);
    run.err = FileText(errPath);
    run.peakKb = usage.ru_maxrss;
    return run;
}

class SimProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the string holds the real folder's
        // name afterwards. Each test gets a folder of its own, removed with its contents in
        // TearDown.
        std::string pattern = std::filesystem::temp_directory_path() / "kabinvox-replay-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
};

// A poll's worth of a long session, over and over, until the file holds `bytes`.
void WriteLongRecording(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << protocol::kRecordingHeader << "0 = /dev/ttyUSB0\n";
    std::string tick;
    // Times advance by 300 ms a tick: the first tick has lines at 0, 4, 5 and 9, the next at 300,
    // 304, 305 and 309. Only whole ticks are written and the header is not counted, so the file
    // ends a little above the requested size.
    for (std::size_t written = 0, ms = 0; written < bytes; written += tick.size(), ms += 300) {
        tick = std::to_string(ms) + " > rs 0000\n" + std::to_string(ms + 4) +
               " < rs> 0000: 0001\\r\n" + std::to_string(ms + 5) + " > rs 0001\n" +
               std::to_string(ms + 9) + " < rs> 0001: 0000\\r\n";
        out << tick;
    }
}

TEST_F(SimProcessTest, ARecordingIsReadAsAStreamAndWhatIsNoneIsRefusedByName) {
    const std::string large = folder_ + "/large.txt";
    WriteLongRecording(large, 64 << 20);
    const std::string cut = folder_ + "/cut-short.txt";
    WriteLongRecording(cut, 1 << 10);
    // Ends in the middle of an answer and without a newline, as a recorder stopped while writing
    // would leave it.
    std::ofstream(cut, std::ios::app | std::ios::binary) << "123 < rs> 00";
    const std::string endless = folder_ + "/one-endless-line.txt";
    {
        // The inner scope closes the stream, so the 64 chunks of 1 MiB are on disk before the
        // simulator opens the file.
        std::ofstream out(endless, std::ios::binary);
        out << protocol::kRecordingHeader;
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) out << chunk;
    }
    // A plain open of a FIFO for reading waits for a writer. A simulator that tried it would hang
    // here until RunSim's time limit.
    const std::string fifo = folder_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string path;
        int exitCode;
        std::string err;  // what standard error starts with
    };
    const Case cases[] = {
        {"a large recording", large, 0, ""},
        {"a recording cut short", cut, 0, "kabinvox-sim: warning: " + cut + ":"},
        {"a line without an end", endless, 1,
         "kabinvox-sim: " + endless + ":2: a line longer than any line of a recording\n"},
        {"an endless device", "/dev/zero", 1, "kabinvox-sim: /dev/zero is not a regular file\n"},
        {"a FIFO nobody writes", fifo, 1, "kabinvox-sim: " + fifo + " is not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SimRun run = RunSim({"--replay", c.path}, folder_);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.err.empty())
            EXPECT_EQ(run.err, "");
        else
            EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
        // A serving simulator names its port; a refused recording leaves nothing to serve.
        EXPECT_EQ(run.out.starts_with("/dev/pts/"), c.exitCode == 0) << run.out;
        // The program and its look-ahead, nothing of the file's 64 MB: a few MB.
        if (kabinvox::testing::kResidentSizeMeans) {
            // The limit of 40 MB lies below the size of the 64 MB files, so a program that loaded
            // one whole would exceed it.
            EXPECT_LT(run.peakKb, 40 * 1024);
        }
    }
}

TEST_F(SimProcessTest, TheVersionIsPrintedAndTheProgramEndsWithZero) {
    const SimRun run = RunSim({"--version"}, folder_, true);
    EXPECT_EQ(run.exitCode, 0);
    // The literals are joined by the compiler, so KABINVOX_VERSION has to be defined as a quoted
    // string.
    EXPECT_EQ(run.out, "kabinvox-sim " KABINVOX_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace kabinvox::sim
