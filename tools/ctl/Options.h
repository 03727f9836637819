#pragma once
// kabinvox-ctl's command line and its exit codes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/Protocol.h"
#include "tools/ctl/Language.h"

namespace kabinvox::ctl {

// What the program's exit status says; scripts rely on these numbers.
enum class ExitCode : int {
    Done = 0,
    OutputFailed = 1,  // what was to be printed could not be written
    Usage = 2,         // a command line that cannot run
    PortFailed = 3,    // the port cannot be opened
    NoAnswer = 4,      // no well-formed answer within the timeout, or the line hung up
    NotTaken = 5,      // the unit answered but did not take the change
    Partial = 6,       // a profile's value could not be read, compared or set now; none saved
    Stopped = 130,     // a signal came before a one-shot command was done, as a shell counts Ctrl+C
};

using protocol::kHandsetWords;

enum class Command : std::uint8_t {
    Status,
    Watch,
    SetVolume,
    SetMaxTalk,
    SetHandsets,
    Mute,
    Store,
    ResetOverload,
    ResetTalk,
    Send,
    ProfileSave,
    ProfileDiff,
    ProfileApply,
    Ports,
};

constexpr bool IsSetCommand(Command command) {
    return command == Command::SetVolume || command == Command::SetMaxTalk ||
           command == Command::SetHandsets;
}

constexpr bool IsProfileCommand(Command command) {
    return command == Command::ProfileSave || command == Command::ProfileDiff ||
           command == Command::ProfileApply;
}

// What the command line asks for; built once by main.
struct Invocation {
    bool help = false;
    bool version = false;
    std::vector<std::string> ports;  // each --port, in order
    std::string portsFrom;           // --ports-from: a file of more, one a line
    std::string port;                // the one port a run works; set for each by the fleet
    bool verbose = false;
    Command command = Command::Status;
    bool json = false;
    bool meter = false;
    std::chrono::milliseconds timeout{2000};
    std::optional<std::uint16_t> key;  // --key; wins over the settings file
    std::string settingsPath;          // --settings
    std::optional<Language> language;  // --lang; else the system's
    // The command's arguments, for the commands that take them.
    protocol::Channel channel = protocol::Channel::DriverSpeaker;
    int volumeDb = 0;
    std::int32_t minutes = 0;
    bool driverFitted = false;
    bool passengerFitted = false;
    bool muteOn = false;
    std::string line;
    std::string profileFile;
    bool store = false;  // --store, with profile apply
};

// A command line that cannot run, for main to print.
struct UsageError {
    std::string message;  // names the argument that was wrong
};

// The language --lang asks for, before the rest is read, so that its messages are in it.
std::optional<Language> LanguageAsked(std::span<const std::string_view> arguments);
// The arguments after the program's name, in the language in use. Options may stand before or
// after the command.
std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string_view> arguments);
// A network port's name that holds no address (no port, a port above 65535), as bad usage in
// the wording of a wrong value, `what` saying where the name came from; nothing for any other
// name, which only its open can judge.
std::optional<UsageError> BadPortName(std::string_view what, std::string_view name);

// The command as it is typed ("set volume", "profile apply").
std::string CommandName(Command command);

// The channel's name on the command line ("driver-speaker").
std::string_view ChannelName(protocol::Channel channel);

extern const Text kUsage;

}  // namespace kabinvox::ctl
