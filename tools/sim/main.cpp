// kabinvox-sim: the simulated voice unit on a pseudo-terminal, a serial port or a TCP port.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "os/Options.h"
#include "tools/sim/Listener.h"
#include "tools/sim/Options.h"
#include "tools/sim/Replay.h"
#include "tools/sim/SerialLine.h"
#include "tools/sim/Server.h"

namespace {

using namespace std::chrono_literals;

// How often the main thread looks whether the Server ended by itself.
constexpr timespec kSignalWait = {0, 200'000'000};

// Returns the process's exit code: 1 when the line was lost, 0 after a stop signal or a hang-up.
// The caller must have blocked stopSignals already, as sigtimedwait needs. Both optionals are
// declared before the Server, so whichever is filled outlives it: locals are destroyed in reverse
// order.
int Serve(const kabinvox::sim::Invocation& invocation, const sigset_t& stopSignals) {
    if (invocation.listen) return kabinvox::sim::ServeListening(invocation, stopSignals);
    std::optional<kabinvox::sim::PseudoTerminal> pty;
    std::optional<kabinvox::sim::SerialPort> port;
    int fd = -1;
    if (invocation.device.empty()) {
        fd = pty.emplace().MasterFd();
        // The flush lets a program that reads this output through a pipe get the path while the
        // simulator goes on serving.
        std::cout << pty->SlavePath() << std::endl;
    } else {
        fd = port.emplace(invocation.device).Fd();
        std::cerr << "kabinvox-sim: serving " << invocation.device << '\n';
    }
    kabinvox::sim::Server server(fd, invocation.server);
    server.Start();
    std::optional<kabinvox::sim::Ending> ending;
    // A wait of 0 ms only polls; the loop's pause is sigtimedwait below. A signal ends it at once,
    // an ending of the Server's own is seen about 200 ms later at most.
    while (!(ending = server.WaitForEnd(0ms))) {
        if (sigtimedwait(&stopSignals, nullptr, &kSignalWait) > 0) break;
    }
    // After a signal `ending` is still empty and equals neither value below, so the result is 0.
    server.Stop();
    if (ending == kabinvox::sim::Ending::HungUp) std::cerr << "kabinvox-sim: line closed\n";
    if (ending == kabinvox::sim::Ending::LineLost) {
        std::cerr << "kabinvox-sim: the line was lost\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto parsed = kabinvox::sim::ParseArguments(arguments);
    if (const auto* error = std::get_if<kabinvox::sim::UsageError>(&parsed)) {
        std::cerr << "kabinvox-sim: " << error->message << '\n'
                  << kabinvox::os::TryHelpText("kabinvox-sim") << '\n';
        return 2;
    }
    // A copy that is not const, since the replay's events are moved into it below.
    auto invocation = std::get<kabinvox::sim::Invocation>(parsed);
    if (invocation.help) {
        std::cout << kabinvox::sim::kUsage;
        return 0;
    }
    if (invocation.version) {
        std::cout << "kabinvox-sim " KABINVOX_VERSION "\n";
        return 0;
    }
    // Read before any line is opened, so an unusable recording ends the program with 1 first;
    // warnings alone do not stop it.
    if (!invocation.replayFile.empty()) {
        auto recording =
            kabinvox::sim::OpenRecording(invocation.replayFile, [](const std::string& warning) {
                std::cerr << "kabinvox-sim: warning: " << warning << std::endl;
            });
        if (const auto* error = std::get_if<std::string>(&recording)) {
            std::cerr << "kabinvox-sim: " << *error << '\n';
            return 1;
        }
        invocation.server.replay =
            std::move(std::get<kabinvox::sim::RecordingFile>(recording).events);
    }

    // Blocked before the Server's thread starts, so that only sigtimedwait takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits this mask. A signal that arrives between two sigtimedwait calls stays
    // pending for the next one instead of killing the process before Stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        return Serve(invocation, stopSignals);
    } catch (const std::runtime_error& e) {
        std::cerr << "kabinvox-sim: " << e.what() << '\n';
        return 1;
    }
}
