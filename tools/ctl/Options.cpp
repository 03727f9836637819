#include "tools/ctl/Options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "protocol/HexDigits.h"
#include "protocol/IntegerText.h"
#include "protocol/Sequences.h"

namespace kabinvox::ctl {

const std::string_view kUsage =
    "Usage: kabinvox-ctl --port PORT [OPTION]... COMMAND [ARGUMENT]...\n"
    "Reads and sets the Kabinvox 205 voice unit over its serial port, sending the lines the\n"
    "panel sends.\n"
    "\n"
    "Commands:\n"
    "  status                 the unit's state after one poll, then exit\n"
    "  watch                  poll every 300 ms and print the state at each change, until\n"
    "                         interrupted (Ctrl+C, SIGTERM or SIGHUP)\n"
    "  set volume CHANNEL DB  CHANNEL: driver-speaker, driver-handset, passenger-speaker or\n"
    "                         passenger-handset; DB: -40 to 6\n"
    "  set max-talk MINUTES   the maximum talk time, 1 to 30 minutes\n"
    "  set handsets WHICH     the fitted handsets: NONE, DRIVER, PASSENGER or BOTH\n"
    "  mute on|off            switch the mute line\n"
    "  store                  tell the unit to store its settings\n"
    "  reset-overload         reset the amplifier overload indication\n"
    "  reset-talk             set the talk timer to 0:00\n"
    "  send LINE              send one command line and print its answer\n"
    "  profile save FILE      save the unit's volumes, maximum talk time and fitted handsets\n"
    "                         to a profile file\n"
    "  profile diff FILE      compare the unit with a profile and list the differences\n"
    "  profile apply FILE     set the unit up from a profile, each value read back; with\n"
    "                         --store, then tell the unit to store its settings\n"
    "\n"
    "Options:\n"
    "  --port PORT            the serial port, such as /dev/ttyUSB0 or COM3 (required)\n"
    "  --json                 status, watch and profile: JSON objects instead of text\n"
    "  --meter                status and watch: switch the level meter on and show the\n"
    "                         microphone levels\n"
    "  --timeout SECONDS      how long to wait for answers (default 2)\n"
    "  --key HEX4             the command key of the unit's controller commands\n"
    "  --settings FILE        take the command key from the panel's settings file\n"
    "                         (without --key and --settings: A5C3)\n"
    "  --store                profile apply: store the settings in the unit at the end\n"
    "  --help                 this text\n"
    "\n"
    "Exit status:\n"
    "  0  done; a change was read back as asked; profile diff: the unit matches the file\n"
    "  1  the output could not be written (a full disk, a closed pipe)\n"
    "  2  bad usage, or a profile or settings file that cannot be used\n"
    "  3  the port cannot be opened (the reason on standard error)\n"
    "  4  no well-formed answer within the timeout, or the line hung up\n"
    "  5  the unit answered but did not take the change; profile diff: the unit differs\n"
    "  130  interrupted before a command other than watch was done\n";

namespace {

constexpr std::array<std::string_view, 4> kChannelNames = {
    "driver-speaker", "driver-handset", "passenger-speaker", "passenger-handset"};

constexpr double kLongestTimeoutSeconds = 3600;
constexpr std::size_t kLongestLine = 254;  // the panel's send buffer, less the CR

struct Words {
    std::string_view name;
    Command command;
    std::size_t arguments;
};
constexpr Words kCommands[] = {
    {"status", Command::Status, 0},
    {"watch", Command::Watch, 0},
    {"mute", Command::Mute, 1},
    {"store", Command::Store, 0},
    {"reset-overload", Command::ResetOverload, 0},
    {"reset-talk", Command::ResetTalk, 0},
    {"send", Command::Send, 1},
};
constexpr Words kProfileCommands[] = {
    {"save", Command::ProfileSave, 1},
    {"diff", Command::ProfileDiff, 1},
    {"apply", Command::ProfileApply, 1},
};
constexpr Words kSetCommands[] = {
    {"volume", Command::SetVolume, 2},
    {"max-talk", Command::SetMaxTalk, 1},
    {"handsets", Command::SetHandsets, 1},
};

std::optional<std::chrono::milliseconds> ParseTimeout(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !(seconds > 0) || seconds > kLongestTimeoutSeconds)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(std::ceil(seconds * 1000)));
}

UsageError Wrong(std::string_view what, std::string_view text) {
    return {std::string(what) + ": \"" + std::string(text) + "\""};
}

// The command's own arguments into the invocation; a message when one is wrong.
std::optional<UsageError> ApplyArguments(Invocation& invocation,
                                         std::span<const std::string_view> arguments) {
    switch (invocation.command) {
        case Command::SetVolume: {
            bool known = false;
            for (std::size_t i = 0; i < kChannelNames.size(); ++i) {
                if (arguments[0] == kChannelNames[i]) {
                    invocation.channel = static_cast<protocol::Channel>(i);
                    known = true;
                }
            }
            if (!known) return Wrong("no such volume channel", arguments[0]);
            const auto db = protocol::ParseInteger(arguments[1]);
            if (!db || *db < protocol::kVolumeMin - protocol::kVolumeOffset ||
                *db > protocol::kVolumeMax - protocol::kVolumeOffset)
                return Wrong("the volume must be a whole number of dB from -40 to 6", arguments[1]);
            invocation.volumeDb = *db;
            return std::nullopt;
        }
        case Command::SetMaxTalk: {
            const auto minutes = protocol::ParseInteger(arguments[0]);
            if (!minutes || !protocol::IsMaxTalkTimeMinutes(*minutes))
                return Wrong("the maximum talk time must be a whole number from 1 to 30",
                             arguments[0]);
            invocation.minutes = *minutes;
            return std::nullopt;
        }
        case Command::SetHandsets: {
            const auto word = std::ranges::find(kHandsetWords, arguments[0]);
            if (word == kHandsetWords.end())
                return Wrong("the handsets are NONE, DRIVER, PASSENGER or BOTH", arguments[0]);
            const auto presence = word - kHandsetWords.begin();
            invocation.driverFitted = (presence & protocol::kPresenceDriver) != 0;
            invocation.passengerFitted = (presence & protocol::kPresencePassenger) != 0;
            return std::nullopt;
        }
        case Command::Mute:
            if (arguments[0] != "on" && arguments[0] != "off")
                return Wrong("mute takes on or off", arguments[0]);
            invocation.muteOn = arguments[0] == "on";
            return std::nullopt;
        case Command::Send: {
            const std::string_view line = arguments[0];
            bool printable = !line.empty() && line.size() <= kLongestLine;
            for (const char c : line) printable = printable && c >= ' ' && c <= '~';
            if (!printable)
                return Wrong("the line must be 1 to 254 printable ASCII characters", line);
            invocation.line = line;
            return std::nullopt;
        }
        case Command::ProfileSave:
        case Command::ProfileDiff:
        case Command::ProfileApply:
            if (arguments[0].empty()) return UsageError{"profile needs a file name"};
            invocation.profileFile = arguments[0];
            return std::nullopt;
        case Command::Status:
        case Command::Watch:
        case Command::Store:
        case Command::ResetOverload:
        case Command::ResetTalk:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string_view ChannelName(protocol::Channel channel) {
    return kChannelNames[static_cast<std::size_t>(channel)];
}

std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string_view> arguments) {
    Invocation invocation;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help") {
            invocation.help = true;
            return invocation;
        }
        if (argument == "--json") {
            invocation.json = true;
            continue;
        }
        if (argument == "--meter") {
            invocation.meter = true;
            continue;
        }
        if (argument == "--store") {
            invocation.store = true;
            continue;
        }
        if (argument == "--port" || argument == "--timeout" || argument == "--key" ||
            argument == "--settings") {
            if (i + 1 == arguments.size())
                return UsageError{std::string(argument) + " needs a value"};
            const std::string_view value = arguments[++i];
            if (argument == "--port") {
                if (value.empty()) return UsageError{"--port needs a port name"};
                invocation.port = value;
            } else if (argument == "--timeout") {
                const auto timeout = ParseTimeout(value);
                if (!timeout) return Wrong("--timeout takes seconds above 0, up to 3600", value);
                invocation.timeout = *timeout;
            } else if (argument == "--key") {
                const auto key = protocol::ParseHex4(value, protocol::HexLetters::Either);
                if (!key) return Wrong("--key takes four hexadecimal digits", value);
                invocation.key = key;
            } else {
                invocation.settingsPath = value;
            }
            continue;
        }
        if (argument.starts_with("--")) return Wrong("unknown option", argument);
        words.push_back(argument);
    }

    if (words.empty()) return UsageError{"no command given"};
    std::span<const Words> table = kCommands;
    std::span<const std::string_view> rest(words);
    if (rest.front() == "set") {
        rest = rest.subspan(1);
        if (rest.empty()) return UsageError{"set needs volume, max-talk or handsets"};
        table = kSetCommands;
    } else if (rest.front() == "profile") {
        rest = rest.subspan(1);
        if (rest.empty()) return UsageError{"profile needs save, diff or apply"};
        table = kProfileCommands;
    }
    const Words* found = nullptr;
    for (const Words& entry : table) {
        if (entry.name == rest.front()) found = &entry;
    }
    if (found == nullptr) return Wrong("unknown command", rest.front());
    rest = rest.subspan(1);
    if (rest.size() != found->arguments)
        return UsageError{std::string(found->name) + " takes " + std::to_string(found->arguments) +
                          " argument" + (found->arguments == 1 ? "" : "s")};
    invocation.command = found->command;
    if (auto error = ApplyArguments(invocation, rest)) return *error;

    if (invocation.port.empty()) return UsageError{"--port is required"};
    const bool shows =
        invocation.command == Command::Status || invocation.command == Command::Watch;
    if (!shows && invocation.meter) return UsageError{"--meter goes with status and watch only"};
    if (!shows && !IsProfileCommand(invocation.command) && invocation.json)
        return UsageError{"--json goes with status, watch and profile only"};
    if (invocation.store && invocation.command != Command::ProfileApply)
        return UsageError{"--store goes with profile apply only"};
    return invocation;
}

}  // namespace kabinvox::ctl
