#pragma once
// kabinvox-sim's command line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tools/sim/Server.h"

namespace kabinvox::sim {

// Where --listen serves: a host's address (loopback unless one is named) and a port, 0 for any
// free one.
struct ListenAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
};

// tcp://HOST:PORT, tcp://:PORT or tcp://[IPv6]:PORT; nothing for any other text.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// What the command line asks for; built once by main.
struct Invocation {
    std::string device;  // empty: serve on a pseudo-terminal pair of its own
    // Serve one network client at a time in place of a line; set by --listen.
    std::optional<ListenAddress> listen;
    std::string replayFile;  // empty: the unit answers; else the recording, loaded by main
    ServerOptions server;
    bool help = false;
    bool version = false;
};

// A command line that cannot be served, for main to print.
struct UsageError {
    std::string message;  // names the argument that was wrong
};

// The arguments after the program's name.
std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string_view> arguments);

extern const std::string_view kUsage;

}  // namespace kabinvox::sim
