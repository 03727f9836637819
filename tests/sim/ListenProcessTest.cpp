// kabinvox-sim --listen run as a program: where it listens, one client at a time with a second
// refused and named in the log, one unit for every client in turn, and a client it has no
// descriptor for; and the outlet that drops whole answers for a client that stops reading.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "serial/NetPort.h"
#include "tests/serial/PortIo.h"
#include "tools/sim/ClientOutlet.h"
#include "tools/sim/Options.h"

extern char** environ;

namespace kabinvox::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The simulator listening on a free loopback port, ended as Ctrl+C ends it.
class ListeningSim {
  public:
    ListeningSim() {
        char folder[] = "/tmp/kabinvox-listen-XXXXXX";
        if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp");
        folder_ = folder;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (folder_ + "/out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (folder_ + "/err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> arguments = {KABINVOX_SIM_EXE, "--still", "--listen", "tcp://:0"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn(&pid_, KABINVOX_SIM_EXE, &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        const auto until = Clock::now() + 30s;
        while (!FileText(folder_ + "/out").ends_with('\n') && Clock::now() < until)
            std::this_thread::sleep_for(10ms);
        address_ = FileText(folder_ + "/out");
        if (!address_.empty()) address_.pop_back();
    }
    ~ListeningSim() {
        ::kill(pid_, SIGINT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::filesystem::remove_all(folder_);
    }
    const std::string& Address() const { return address_; }
    std::string Log() const { return FileText(folder_ + "/err"); }
    pid_t Pid() const { return pid_; }

  private:
    std::string folder_;
    pid_t pid_ = -1;
    std::string address_;
};

std::string Ask(serial::NetPort& port, const std::string& line, std::size_t answerSize) {
    EXPECT_TRUE(testing::Write(port, line + "\r"));
    return testing::ReadFromPort(port, answerSize);
}

TEST(ListenProcessTest, ServesOneClientAtATimeOnLoopbackAndKeepsOneUnitForAll) {
    ListeningSim sim;
    ASSERT_TRUE(sim.Address().starts_with("tcp://127.0.0.1:")) << sim.Address() << sim.Log();
    serial::NetPort first;
    ASSERT_TRUE(first.OpenPort(sim.Address(), serial::kBaudRate)) << first.Failure().systemText;
    EXPECT_EQ(Ask(first, "ws 005F 03FC", 15), "ws> 005F: 03FC\r");

    serial::NetPort second;
    ASSERT_TRUE(second.OpenPort(sim.Address(), serial::kBaudRate));
    EXPECT_EQ(second.WaitInput(10s), serial::InputState::HungUp) << "refused";
    const auto until = Clock::now() + 10s;
    while (sim.Log().find("refused") == std::string::npos && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(sim.Log().find("one client at a time"), std::string::npos) << sim.Log();
    EXPECT_EQ(Ask(first, "rs 005F", 15), "rs> 005F: 03FC\r") << "the first goes on";

    first.Close();
    serial::NetPort third;
    ASSERT_TRUE(third.OpenPort(sim.Address(), serial::kBaudRate));
    EXPECT_EQ(Ask(third, "rs 005F", 15), "rs> 005F: 03FC\r") << "the same unit";
}

// Waits until the log holds the text; false when it does not within a few seconds.
bool LogShows(const ListeningSim& sim, const std::string& text) {
    const auto until = Clock::now() + 10s;
    while (sim.Log().find(text) == std::string::npos) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The process's time on the processor so far, in clock ticks.
long ProcessorTicks(pid_t pid) {
    std::istringstream stat(FileText("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    // The name in parentheses has no spaces here; user and system time are fields 14 and 15.
    for (int i = 1; i < 14; ++i) stat >> field;
    long user = 0;
    long system = 0;
    stat >> user >> system;
    return user + system;
}

TEST(ListenProcessTest, AClientItHasNoDescriptorForIsToldOnceAndWaitedForWithoutABusyLoop) {
    ListeningSim sim;
    ASSERT_TRUE(sim.Address().starts_with("tcp://127.0.0.1:")) << sim.Log();
    const std::string pid = std::to_string(sim.Pid());
    // A new descriptor takes the lowest free number, which the limit then forbids.
    std::vector<int> taken;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd"))
        taken.push_back(std::stoi(entry.path().filename().string()));
    int lowestFree = 0;
    while (std::find(taken.begin(), taken.end(), lowestFree) != taken.end()) ++lowestFree;
    ASSERT_EQ(
        std::system(
            ("prlimit --pid " + pid + " --nofile=" + std::to_string(lowestFree) + ":").c_str()),
        0);
    serial::NetPort client;
    ASSERT_TRUE(client.OpenPort(sim.Address(), serial::kBaudRate)) << "the backlog takes it";
    ASSERT_TRUE(LogShows(sim, "cannot take a client for now")) << sim.Log();

    // A busy loop burns a tenth of a second on the processor well within the wait; a paused
    // listener hardly any of it.
    const long ticksBefore = ProcessorTicks(sim.Pid());
    const long busyTicks = ::sysconf(_SC_CLK_TCK) / 10;
    const auto until = Clock::now() + 1500ms;
    while (ProcessorTicks(sim.Pid()) - ticksBefore < busyTicks && Clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_LT(ProcessorTicks(sim.Pid()) - ticksBefore, busyTicks)
        << "the listener was polled again at once";
    ASSERT_EQ(std::system(("prlimit --pid " + pid + " --nofile=1024:").c_str()), 0);
    ASSERT_TRUE(LogShows(sim, "connected")) << sim.Log();
    EXPECT_EQ(Count(sim.Log(), "cannot take a client"), 1U) << sim.Log();
    EXPECT_EQ(Ask(client, "ws 005F 03FC", 15), "ws> 005F: 03FC\r") << "then served";
}

// A client that stops reading loses whole answers only: what it then reads are lines, whatever
// pieces the unit's bytes came in, and an answer it took in part is finished when it reads again.
TEST(ClientOutletTest, AClientThatStopsReadingLosesWholeAnswersNotHalves) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    const int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string answer = "rs> 005F: 03FC\r";
    std::string unit;
    for (int i = 0; i < 2000; ++i) unit += answer;
    ClientOutlet outlet;
    // Pieces that cut answers in their middles, as reads from the unit's line do.
    for (std::size_t at = 0; at < unit.size(); at += 7)
        ASSERT_TRUE(
            outlet.Send(pair[0], unit.data() + at, std::min<std::size_t>(7, unit.size() - at)));

    std::string read;
    char buffer[4096];
    const auto until = Clock::now() + 10s;
    for (;;) {
        const ssize_t n = ::recv(pair[1], buffer, sizeof buffer, 0);
        if (n > 0) {
            read.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (!outlet.Owing() || Clock::now() > until) break;
        ASSERT_TRUE(outlet.Resume(pair[0]));
    }
    EXPECT_FALSE(outlet.Owing());
    EXPECT_LT(read.size(), unit.size()) << "the client's buffers took everything: nothing shown";
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.size() % answer.size(), 0U);
    for (std::size_t at = 0; at < read.size(); at += answer.size())
        ASSERT_EQ(read.substr(at, answer.size()), answer) << "at byte " << at;
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(ListenOptionsTest, AnAddressToListenOnIsLoopbackUnlessAHostIsNamed) {
    struct Case {
        const char* text;
        std::optional<std::string> host;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"tcp://:4001", "127.0.0.1", 4001},
        {"tcp://:0", "127.0.0.1", 0},
        {"tcp://0.0.0.0:4001", "0.0.0.0", 4001},
        {"tcp://[::1]:4001", "::1", 4001},
        {"tcp://bench:0", "bench", 0},
        {"rfc2217://:4001", std::nullopt, 0},
        {"tcp://:", std::nullopt, 0},
        {"4001", std::nullopt, 0},
        {"tcp://:65536", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ListenAddress> address = ParseListenAddress(c.text);
        ASSERT_EQ(address.has_value(), c.host.has_value());
        if (!address) continue;
        EXPECT_EQ(address->host, *c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

}  // namespace
}  // namespace kabinvox::sim
