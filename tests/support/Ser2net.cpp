#include "tests/support/Ser2net.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kabinvox::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kStartTime = 10s;

// Where ser2net is, looked up before the fork: the child of a process with threads may only
// make calls that take no lock until it has started the program.
std::string Ser2netProgram() {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path != nullptr ? path : "") + ":/usr/sbin:/usr/bin";
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const std::string candidate = folders.substr(at, end - at) + "/ser2net";
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    throw std::runtime_error("ser2net cannot start: is it installed?");
}

}  // namespace

std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Listening(std::uint16_t port) {
    // The listening sockets the system lists: state 0A, the port in hexadecimal.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = local.rfind(':');
        if (state == "0A" && colon != std::string::npos &&
            std::stoul(local.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

Ser2net::Ser2net(std::string device) : device_(std::move(device)) {
    char folder[] = "/tmp/kabinvox-ser2net-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("no folder for ser2net");
    folder_ = folder;
    // Another program may take a port between the look and ser2net's bind: new ports then.
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        rawPort_ = FreeLoopbackPort();
        telnetPort_ = FreeLoopbackPort();
        if (rawPort_ == telnetPort_) continue;
        try {
            Start();
        } catch (const std::runtime_error&) {
            Stop();
        }
    }
    if (pid_ < 0) throw std::runtime_error("ser2net did not start");
}

Ser2net::~Ser2net() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void Ser2net::WriteConfig() const {
    std::ofstream config(folder_ / "ser2net.yaml");
    config << "connection: &raw\n"
           << "    accepter: tcp,127.0.0.1," << rawPort_ << "\n"
           << "    connector: serialdev," << device_ << ",115200n81,local\n"
           << "connection: &rfc2217\n"
           << "    accepter: telnet(rfc2217),tcp,127.0.0.1," << telnetPort_ << "\n"
           << "    connector: serialdev," << device_ << ",115200n81,local\n";
}

void Ser2net::Start() {
    if (pid_ > 0) return;
    WriteConfig();
    const std::string config = (folder_ / "ser2net.yaml").string();
    const std::string pidFile = (folder_ / "ser2net.pid").string();
    // In the foreground, without UUCP locks (the device is the test's own), its own pid file.
    std::vector<std::string> args = {"ser2net", "-n", "-u", "-c", config, "-P", pidFile};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log = (folder_ / "log").string();
    const std::string program = Ser2netProgram();
    // Forked by hand, so that it ends with the test that started it, however that ends.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("ser2net cannot start");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        // Its notes go to a file of its own, not into the test's output.
        const int notes = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (notes >= 0) {
            ::dup2(notes, STDOUT_FILENO);
            ::dup2(notes, STDERR_FILENO);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    pid_ = pid;
    const auto deadline = Clock::now() + kStartTime;
    while (!(Listening(rawPort_) && Listening(telnetPort_))) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("ser2net ended at its start");
        }
        if (Clock::now() > deadline) throw std::runtime_error("ser2net does not listen");
        std::this_thread::sleep_for(10ms);
    }
}

void Ser2net::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kStartTime;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) ::kill(pid_, SIGKILL);
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
}

}  // namespace kabinvox::testing
