// The option reader the three programs share: the usual parser's rules, and one wording for a
// wrong option.

#include "os/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ctl/Options.h"
#include "tools/sim/Options.h"

namespace kabinvox::os {
namespace {

// An option's number is its place in kForms, and a found option's index is checked against it:
// Timeout is 4, the fifth form. A form added or moved there needs the same change here, or the
// cases expect the wrong option.
enum : std::size_t { Port, PortsFrom, Json, Verbose, Timeout };
// --port is also the start of --ports-from, which tests shortening from both sides: the full name
// --port is taken as itself, --ports-f fits one form, and --po fits two and is refused.
constexpr OptionForm kForms[] = {{"port", 'p', true},
                                 {"ports-from", 0, true},
                                 {"json", 'j'},
                                 {"verbose", 'v'},
                                 {"timeout", 't', true}};
// Expected where an argument is read as a plain word, which has no place in kForms.
constexpr std::size_t W = OptionFound::kWord;

struct Found {
    std::size_t index;
    std::string value;
    // Index and text must both match; a flag is expected with empty text.
    bool operator==(const OptionFound& found) const {
        return found.index == index && found.value == value;
    }
};

TEST(OptionsTest, TheUsualRulesOfACommandLine) {
    struct Case {
        const char* name;
        std::vector<std::string_view> arguments;
        std::vector<Found> found;
    };
    // The group -jvp shows the order of reading: j and v take no value and are found with empty
    // text, then p ends the group and takes the next argument, COM3. -40 stays a word although it
    // starts with a dash.
    const Case cases[] = {
        {"a value after the option", {"--port", "COM3"}, {{Port, "COM3"}}},
        {"a value joined by =", {"--port=COM3"}, {{Port, "COM3"}}},
        {"an empty value joined by =", {"--port="}, {{Port, ""}}},
        {"a short form and its value", {"-p", "/dev/ttyUSB0"}, {{Port, "/dev/ttyUSB0"}}},
        {"a short form with its value joined", {"-pCOM3"}, {{Port, "COM3"}}},
        {"short flags grouped, the last with its value",
         {"-jvp", "COM3"},
         {{Json, ""}, {Verbose, ""}, {Port, "COM3"}}},
        {"options before and after the words",
         {"-j", "status", "-t", "0.5", "now"},
         {{Json, ""}, {W, "status"}, {Timeout, "0.5"}, {W, "now"}}},
        {"a long name shortened while it stays unique",
         {"--verb", "--ports-f", "f"},
         {{Verbose, ""}, {PortsFrom, "f"}}},
        {"an option given twice, both kept",
         {"-p", "a", "--port", "b"},
         {{Port, "a"}, {Port, "b"}}},
        {"a negative number is a word",
         {"volume", "-40", "-j"},
         {{W, "volume"}, {W, "-40"}, {Json, ""}}},
        {"a value that looks like an option is the value", {"--port", "-j"}, {{Port, "-j"}}},
        {"-- ends the options",
         {"-j", "--", "-v", "--port"},
         {{Json, ""}, {W, "-v"}, {W, "--port"}}},
        {"a lone dash is a word", {"-"}, {{W, "-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OptionsRead read = ReadOptions(c.arguments, kForms);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(read.problems.empty()) << ProblemText(read.problems.front());
        // A different count ends the test here, since the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(read.found.size(), c.found.size());
        for (std::size_t i = 0; i < c.found.size(); ++i)
            EXPECT_TRUE(c.found[i] == read.found[i]) << i;
    }
}

TEST(OptionsTest, WhatCannotBeReadIsNamedAndTheRestIsRead) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string problem;
        std::vector<Found> found;  // read all the same
    };
    // Each line has one mistake, and reading goes on after it. --json=yes is not found as json at
    // all, yet the -v after it is; the ambiguous --po takes no value, so x comes out as a word.
    const Case cases[] = {
        {{"--loud", "-j"}, "unknown option \"--loud\"", {{Json, ""}}},
        {{"--loud=yes"}, "unknown option \"--loud\"", {}},
        {{"-x", "status"}, "unknown option \"-x\"", {{W, "status"}}},
        // The rest of a group after a wrong letter is left out, not read as more letters.
        {{"-jxv", "-t", "1"}, "unknown option \"-x\"", {{Json, ""}, {Timeout, "1"}}},
        {{"-j", "--port"}, "--port needs a value", {{Json, ""}}},
        {{"-p"}, "-p needs a value", {}},
        {{"--json=yes", "-v"}, "--json takes no value", {{Verbose, ""}}},
        {{"--po", "x"}, "ambiguous option \"--po\"", {{W, "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const OptionsRead read = ReadOptions(c.arguments, kForms);
        ASSERT_EQ(read.problems.size(), 1U);
        EXPECT_EQ(ProblemText(read.problems.front()), c.problem);
        ASSERT_EQ(read.found.size(), c.found.size());
        for (std::size_t i = 0; i < c.found.size(); ++i)
            EXPECT_TRUE(c.found[i] == read.found[i]) << i;
    }
}

// A reading stopped inside a group of short options must not leave the next reading there.
TEST(OptionsTest, AReadingStoppedInsideAGroupLeavesNoTraceInTheNext) {
    const std::vector<std::string_view> broken = {"-jxv"};
    // x is refused while v is still unread in the group.
    EXPECT_FALSE(ReadOptions(broken, kForms).problems.empty());
    const std::vector<std::string_view> clean = {"-v", "status"};
    const OptionsRead read = ReadOptions(clean, kForms);
    EXPECT_TRUE(read.problems.empty());
    ASSERT_EQ(read.found.size(), 2U);
    EXPECT_TRUE((Found{Verbose, ""}) == read.found[0]);
}

// kabinvox-ctl and kabinvox-sim say a wrong option in the words the reader has for it, as the
// panel does.
TEST(OptionsTest, AWrongOptionReadsAlikeInTheControlAndTheSimulator) {
    // An unknown long name, a missing value, an unknown letter and a value given to a flag.
    const std::vector<std::vector<std::string_view>> lines = {
        {"--bogus"}, {"--key"}, {"-x"}, {"--help=no"}};
    // ParseArguments is not told the language, so it is set beforehand; the expected texts are
    // English.
    ctl::UseLanguage(ctl::Language::English);
    for (const auto& line : lines) {
        SCOPED_TRACE(::testing::PrintToString(line));
        std::vector<std::string_view> withCommand = {"status"};
        withCommand.insert(withCommand.end(), line.begin(), line.end());
        const auto fromCtl = ctl::ParseArguments(withCommand);
        const auto fromSim = sim::ParseArguments(line);
        // std::get throws when the variant holds something else, so both results are checked
        // before their messages are read.
        ASSERT_TRUE(std::holds_alternative<ctl::UsageError>(fromCtl));
        ASSERT_TRUE(std::holds_alternative<sim::UsageError>(fromSim));
        EXPECT_EQ(std::get<ctl::UsageError>(fromCtl).message,
                  std::get<sim::UsageError>(fromSim).message);
        // The same line read straight through ReadOptions gives the expected wording. Its small
        // table needs only key, which takes a value, and help, a flag, for the four lines to fail
        // in the same words.
        EXPECT_EQ(
            std::get<ctl::UsageError>(fromCtl).message,
            ProblemText(ReadOptions(line, std::vector<OptionForm>{{"key", 0, true}, {"help", 'h'}})
                            .problems.front()));
    }
}

TEST(OptionsTest, AnArgumentShownBackEscapesControlCharactersAndKeepsTheRest) {
    // Carriage return, newline and tab get their short escapes, other control bytes \x and two
    // capital hex digits: byte 1B is shown as \x1B. Backslashes are not doubled, and Cyrillic
    // letters pass as they are.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"rs 0004\rws 005F 0001", "rs 0004\\rws 005F 0001"},
        {"a\nb\tc", "a\\nb\\tc"},
        {"\x1b[2J\x7f\x01", "\\x1B[2J\\x7F\\x01"},
        {"C:\\Users\\Иван\\профиль.ini", "C:\\Users\\Иван\\профиль.ini"},
    };
    for (const auto& [argument, shown] : cases) EXPECT_EQ(ShownArgument(argument), shown);
}

TEST(OptionsTest, AMalformedNetworkAddressIsBadUsageInTheSameWordsInTheControlAndTheSimulator) {
    ctl::UseLanguage(ctl::Language::English);
    // No port, a port above 65535, and a host name without a port.
    for (const std::string_view name :
         {"tcp://127.0.0.1", "tcp://127.0.0.1:99999", "tcp://bench-3"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string_view> ctlLine = {"--port", name, "status"};
        const std::vector<std::string_view> simLine = {"--listen", name};
        const auto fromCtl = ctl::ParseArguments(ctlLine);
        const auto fromSim = sim::ParseArguments(simLine);
        ASSERT_TRUE(std::holds_alternative<ctl::UsageError>(fromCtl));
        ASSERT_TRUE(std::holds_alternative<sim::UsageError>(fromSim));
        // The end both messages share; before it, the control names two forms of address and the
        // simulator one.
        const std::string value = ", not \"" + std::string(name) + "\"";
        EXPECT_EQ(std::get<ctl::UsageError>(fromCtl).message,
                  "--port wants tcp://HOST:PORT or rfc2217://HOST:PORT" + value);
        EXPECT_EQ(std::get<sim::UsageError>(fromSim).message,
                  "--listen wants tcp://HOST:PORT" + value);
    }
}

}  // namespace
}  // namespace kabinvox::os
