/*
 * Turns the command line into an Invocation, or into a UsageError naming what was wrong.
 * ParseArguments lets os::ReadOptions split the arguments, then goes through what it found by
 * index into kOptions: plain flags are set directly and options with a value go to ApplyValue,
 * which checks the value and stores it. The order of kOptions, kFaultFlags and the index constants
 * must therefore agree. ParseListenAddress reads the address for --listen and leans on the network
 * address parser in serial.
 */
#include "tools/sim/Options.h"

#include "os/Options.h"
#include "serial/NetPort.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace kabinvox::sim {

// The limits and defaults in this text are written by hand, so a change to a limit below, to a
// default or to the scenario names has to be repeated here.
const std::string_view kUsage =
    "Usage: kabinvox-sim [OPTION]... [DEVICE]\n"
    "Plays the two-station voice unit for the Kabinvox panel.\n"
    "Without DEVICE it opens a pseudo-terminal pair and prints the path the panel should open\n"
    "as its first line; with DEVICE (such as /dev/ttyUSB1) it serves that serial port at\n"
    "115200 baud. It runs until interrupted.\n"
    "\n"
    "  --scenario NAME          what the unit does by itself: demo (the default), a driver's\n"
    "                           call, a loudspeaker talk, a passenger's call, a handset talk\n"
    "                           and power saving, over and over; calls, every kind of call and\n"
    "                           conversation in turn, each followed by waiting; still, nothing\n"
    "                           unless the panel changes something; talk, one loudspeaker\n"
    "                           conversation for as long as it runs, its talk time held, so\n"
    "                           that the volumes show and profiles save and apply whole\n"
    "  --still                  the same as --scenario still\n"
    "  --key HEX                the command key the unit expects (default A5C3)\n"
    "  --state FILE             where the store command keeps the settings; read at start\n"
    "  --seed N                 the seed of the random faults and microphone levels\n"
    "                           (default 1)\n"
    "  --replay FILE            answer as the unit did in a recording the panel made\n"
    "                           (kabinvox --record)\n"
    "  --listen ADDRESS         serve the unit over raw TCP in place of a line, to one client\n"
    "                           at a time; ADDRESS is tcp://HOST:PORT, or tcp://:PORT for\n"
    "                           127.0.0.1, where it listens unless a host is named; port 0\n"
    "                           takes a free one; the address is the first line printed\n"
    "\n"
    "Faults in what the unit writes back:\n"
    "  --split                  answers in small writes, split at random points\n"
    "  --noise                  random bytes between some answers\n"
    "  --lowercase              lower-case hexadecimal digits\n"
    "  --malformed              a broken layout in some answers\n"
    "  --lost-cr                no carriage return after some answers\n"
    "  --late MS                every answer held back MS milliseconds (up to 60000)\n"
    "  --silent                 no answers at all\n"
    "  --hangup-after SECONDS   close the line after SECONDS seconds and exit\n"
    "\n"
    "  --help                   this text\n"
    "  --version                the version\n";

namespace {

// The same limit is spelled out in the usage text and in the message for a wrong --late.
constexpr std::int64_t kMaxLateMs = 60'000;
// One day, 86400 seconds, the figure that the message for --hangup-after gives.
constexpr std::int64_t kMaxHangUpSeconds = 24 * 60 * 60;

// Takes the text only if all of it is a number within the range, both bounds included. "12x" stops
// from_chars at the x, so the end check refuses it, and a number too large for 64 bits comes back
// as an error. The minus sign has its own check because "-0" would read as 0 and pass a lowest
// value of 0.
std::optional<std::int64_t> Number(std::string_view text, int base, std::int64_t lowest,
                                   std::int64_t highest) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || text.front() == '-' || error != std::errc{} ||
        end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// By the order of the flags among kOptions.
constexpr bool Faults::*kFaultFlags[] = {&Faults::split,     &Faults::noise,  &Faults::lowercase,
                                         &Faults::malformed, &Faults::lostCr, &Faults::silent};

// Options that take a value; false with `error` set when the value was wrong.
bool ApplyValue(std::string_view option, std::string_view value, Invocation& invocation,
                std::string& error) {
    ServerOptions& server = invocation.server;
    // Fills in `error` and returns false, so a branch can refuse a value in one return statement.
    const auto wrong = [&](std::string_view expected) {
        error = std::string(option) + " wants " + std::string(expected) + ", not " +
                os::QuotedArgument(value);
        return false;
    };
    // Options are told apart by their long name with its dashes. The last branch takes whatever is
    // left, so a new option with a value needs a branch of its own here, or it would be read as
    // --hangup-after.
    if (option == "--scenario") {
        const auto name = ScenarioByName(value);
        if (!name) return wrong("demo, calls, still or talk");
        server.unit.scenario = *name;
    } else if (option == "--key") {
        // The length is checked as well as the range: 0A5C3 has a value that fits in 16 bits but
        // is five digits long, so it is refused. A 0x prefix is refused too, as from_chars stops
        // at the x.
        const auto key = value.size() <= 4 ? Number(value, 16, 0, 0xFFFF) : std::nullopt;
        if (!key) return wrong("one to four hexadecimal digits");
        server.unit.commandKey = static_cast<std::uint16_t>(*key);
    } else if (option == "--state") {
        if (value.empty()) return wrong("a file name");
        server.unit.stateFile = value;
    } else if (option == "--listen") {
        const auto address = ParseListenAddress(value);
        if (!address) return wrong("tcp://HOST:PORT");
        invocation.listen = *address;
    } else if (option == "--replay") {
        if (value.empty()) return wrong("a file name");
        invocation.replayFile = value;
    } else if (option == "--seed") {
        const auto seed = Number(value, 10, 0, UINT32_MAX);
        if (!seed) return wrong("a whole number from 0 to 4294967295");
        // One seed feeds both the unit and the fault injector, so a single number repeats the
        // random choices of both.
        server.unit.seed = static_cast<std::uint32_t>(*seed);
        server.faultSeed = static_cast<std::uint32_t>(*seed);
    } else if (option == "--late") {
        const auto ms = Number(value, 10, 0, kMaxLateMs);
        if (!ms) return wrong("milliseconds from 0 to 60000");
        server.faults.late = std::chrono::milliseconds(*ms);
    } else {  // --hangup-after
        // Starts at 1, so 0 is refused rather than taken as hanging up at once.
        const auto seconds = Number(value, 10, 1, kMaxHangUpSeconds);
        if (!seconds) return wrong("seconds from 1 to 86400");
        server.hangUpAfter = std::chrono::seconds(*seconds);
    }
    return true;
}

// The fault flags first, in kFaultFlags' order, then the others.
constexpr std::size_t kFlagCount = std::size(kFaultFlags);
// A found option is known by its position here, so moving an entry changes its meaning unless the
// constants below move with it. The six fault flags hold 0 to 5, help is 6, still is 7, the
// options with a value run from 8 to 15 and version is 16.
constexpr os::OptionForm kOptions[] = {
    {"split"},           {"noise"},           {"lowercase"},
    {"malformed"},       {"lost-cr"},         {"silent"},
    {"help", 'h'},       {"still"},           {"scenario", 0, true},
    {"key", 0, true},    {"state", 0, true},  {"seed", 0, true},
    {"late", 0, true},   {"replay", 0, true}, {"hangup-after", 0, true},
    {"listen", 0, true}, {"version"},
};
constexpr std::size_t kHelp = kFlagCount;
constexpr std::size_t kStill = kFlagCount + 1;
// Counted from the end, so version must stay the last entry; new options with a value go before
// it.
constexpr std::size_t kVersion = std::size(kOptions) - 1;

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    constexpr std::string_view kScheme = "tcp://";
    if (!text.starts_with(kScheme)) return std::nullopt;
    std::string name(text);
    // No host is loopback's, and port 0 any free one: the rest is a port's name as the panel
    // takes it.
    if (name.size() > kScheme.size() && name[kScheme.size()] == ':')
        name.insert(kScheme.size(), "127.0.0.1");
    // The colon is part of the test, so port 10 is not mistaken for port 0. The final digit
    // becomes 1 for the parser, and the flag remembers to put the 0 back in the result.
    const bool anyPort = name.ends_with(":0");
    if (anyPort) name.back() = '1';
    const auto address = serial::ParseNetAddress(name);
    if (!address || address->kind != serial::NetKind::Tcp) return std::nullopt;
    return ListenAddress{address->host, anyPort ? std::uint16_t{0} : address->port};
}

// Stops at the first problem and reports that one alone. Arguments are applied in the order found,
// so the later of two settings wins: --still followed by --scenario demo runs demo.
std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string_view> arguments) {
    Invocation invocation;
    const os::OptionsRead read = os::ReadOptions(arguments, kOptions);
    // Help and the version win, as with the usual tools, over whatever else the line holds.
    if (!read.problems.empty() && !read.Has(kHelp) && !read.Has(kVersion))
        return UsageError{os::ProblemText(read.problems.front())};
    // Help outranks the version: with both given, this is passed over and the loop below deals
    // with help.
    if (!read.Has(kHelp) && read.Has(kVersion)) {
        invocation.version = true;
        return invocation;
    }
    for (const os::OptionFound& found : read.found) {
        // A word that is no option is the device, and a second one is an error rather than a
        // replacement.
        if (found.index == os::OptionFound::kWord) {
            if (!invocation.device.empty())
                return UsageError{"one device only, not also " + os::QuotedArgument(found.value)};
            invocation.device = found.value;
        } else if (found.index == kHelp) {
            invocation.help = true;
            return invocation;
        } else if (found.index == kStill) {
            invocation.server.unit.scenario = ScenarioName::Still;
        } else if (found.index < kFlagCount) {
            // The index picks a member of Faults through kFaultFlags: --malformed is entry 3 in
            // both tables and sets faults.malformed.
            invocation.server.faults.*kFaultFlags[found.index] = true;
        } else {
            std::string error;
            // Rebuilt from the table with its dashes, the form that ApplyValue compares with and
            // shows in its messages.
            const std::string option = "--" + std::string(kOptions[found.index].name);
            if (!ApplyValue(option, found.value, invocation, error)) return UsageError{error};
        }
    }
    // Checked after the loop because the device and --listen may come in either order.
    if (invocation.listen && !invocation.device.empty())
        return UsageError{"--listen serves in place of a device, not beside " +
                          os::QuotedArgument(invocation.device)};
    return invocation;
}

}  // namespace kabinvox::sim
