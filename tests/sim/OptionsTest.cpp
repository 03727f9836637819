/*
 * Checks ParseArguments with tables of command lines, which come back as either an Invocation or a
 * UsageError. For an accepted line, a lambda makes the expected changes to a default Invocation,
 * and the two are compared field by field, so an option that also disturbs another compared field
 * fails as well. For a refused line, the error message must quote the text that was at fault. The
 * last test looks up the option and scenario names in kUsage, which keeps the help text in step
 * with what can be typed.
 */
#include "tools/sim/Options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kabinvox::sim {
namespace {

using namespace std::chrono_literals;

std::variant<Invocation, UsageError> Parse(const std::vector<std::string_view>& arguments) {
    return ParseArguments(arguments);
}

struct Accepted {
    const char* name;
    std::vector<std::string_view> arguments;
    std::function<void(Invocation&)> expect;  // the default invocation, changed as expected
};

// Compares field by field, so a field added to Invocation or to the unit's options has to be added
// here too; until then a wrong value in it passes unnoticed.
bool Same(const Invocation& a, const Invocation& b) {
    const auto& u = a.server.unit;
    const auto& v = b.server.unit;
    return a.device == b.device && a.replayFile == b.replayFile && a.help == b.help &&
           a.version == b.version && u.scenario == v.scenario && u.commandKey == v.commandKey &&
           u.stateFile == v.stateFile && u.seed == v.seed && a.server.faults == b.server.faults &&
           a.server.faultSeed == b.server.faultSeed && a.server.hangUpAfter == b.server.hangUpAfter;
}

TEST(Options, EachOptionSetsItsPartOfTheInvocation) {
    const Accepted cases[] = {
        {"nothing", {}, [](Invocation&) {}},
        {"device", {"/dev/ttyUSB1"}, [](Invocation& i) { i.device = "/dev/ttyUSB1"; }},
        {"still", {"--still"}, [](Invocation& i) { i.server.unit.scenario = ScenarioName::Still; }},
        {"scenario calls",
         {"--scenario", "calls"},
         [](Invocation& i) { i.server.unit.scenario = ScenarioName::Calls; }},
        {"key", {"--key", "beef"}, [](Invocation& i) { i.server.unit.commandKey = 0xBEEF; }},
        {"short key", {"--key", "7"}, [](Invocation& i) { i.server.unit.commandKey = 7; }},
        {"state", {"--state", "/tmp/s"}, [](Invocation& i) { i.server.unit.stateFile = "/tmp/s"; }},
        {"seed",
         {"--seed", "4294967295"},
         [](Invocation& i) {
             // One --seed feeds both the unit and the faults, so a run with faults can be repeated
             // from a single number. 4294967295 is the largest 32-bit value; the next one,
             // 4294967296, stands among the refused arguments below.
             i.server.unit.seed = 4294967295U;
             i.server.faultSeed = 4294967295U;
         }},
        {"late", {"--late", "250"}, [](Invocation& i) { i.server.faults.late = 250ms; }},
        {"hang-up", {"--hangup-after", "90"}, [](Invocation& i) { i.server.hangUpAfter = 90s; }},
        {"replay", {"--replay", "trace.txt"}, [](Invocation& i) { i.replayFile = "trace.txt"; }},
        {"every fault flag",
         {"--split", "--noise", "--lowercase", "--malformed", "--lost-cr", "--silent"},
         [](Invocation& i) {
             // The six flags are given on one command line, so this also shows that they add up
             // and that a later one does not reset an earlier one.
             i.server.faults.split = i.server.faults.noise = i.server.faults.lowercase = true;
             i.server.faults.malformed = i.server.faults.lostCr = i.server.faults.silent = true;
         }},
        {"options around the device",
         {"--noise", "/dev/ttyS0", "--scenario", "still"},
         [](Invocation& i) {
             i.device = "/dev/ttyS0";
             i.server.faults.noise = true;
             i.server.unit.scenario = ScenarioName::Still;
         }},
        {"help wins",
         {"--noise", "--help", "--bogus"},
         [](Invocation& i) {
             // Parsing stops at --help: the unknown --bogus after it raises no error, while
             // --noise before it has already taken effect.
             i.help = true;
             i.server.faults.noise = true;
         }},
        {"version wins", {"--version", "--bogus"}, [](Invocation& i) { i.version = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Invocation expected;
        c.expect(expected);
        const auto parsed = Parse(c.arguments);
        // The message is evaluated only when the check fails. The variant then holds the
        // UsageError, so std::get cannot throw here.
        ASSERT_TRUE(std::holds_alternative<Invocation>(parsed))
            << std::get<UsageError>(parsed).message;
        EXPECT_TRUE(Same(std::get<Invocation>(parsed), expected));
    }
}

TEST(Options, WrongArgumentsAreNamedInTheError) {
    struct Refused {
        std::vector<std::string_view> arguments;
        // The text the message must contain: the value where a value is wrong, the option where
        // its value is missing or empty. For a hang-up time of 0 it is the option too.
        std::string_view named;
    };
    // Several entries sit next to an accepted one: 12345 has one digit more than a four-digit key
    // such as beef, and 4294967296 is one more than the largest seed.
    const Refused cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--scenario", "party"}, "party"},
        {{"--scenario"}, "--scenario"},
        {{"--key", "12345"}, "12345"},
        {{"--key", "xyz"}, "xyz"},
        {{"--key", "-1"}, "-1"},
        {{"--late", "60001"}, "60001"},
        {{"--late", "1.5"}, "1.5"},
        {{"--hangup-after", "0"}, "--hangup-after"},
        {{"--seed", "4294967296"}, "4294967296"},
        {{"--state", ""}, "--state"},
        {{"--replay", ""}, "--replay"},
        {{"--replay"}, "--replay"},
        {{"/dev/ttyS0", "/dev/ttyS1"}, "/dev/ttyS1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.named));
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_NE(std::get<UsageError>(parsed).message.find(c.named), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}

TEST(Options, HelpListsEveryOption) {
    // This list is kept by hand, so a new option needs an entry here to be checked. Scenario names
    // come from kScenarioNames below and need none.
    for (const std::string_view option :
         {"--still", "--scenario", "--split", "--noise", "--lowercase", "--malformed", "--lost-cr",
          "--late", "--silent", "--hangup-after", "--key", "--state", "--seed", "--replay",
          "--help", "--version"}) {
        EXPECT_NE(kUsage.find(option), std::string_view::npos) << option;
    }
    for (const std::string_view name : kScenarioNames) {
        EXPECT_NE(kUsage.find(name), std::string_view::npos) << name;
    }
}

}  // namespace
}  // namespace kabinvox::sim
