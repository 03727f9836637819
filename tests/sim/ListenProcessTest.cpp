// kabinvox-sim --listen run as a program: where it listens, one client at a time with a second
// refused and named in the log, and one unit for every client in turn.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "serial/NetPort.h"
#include "tests/serial/PortIo.h"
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
