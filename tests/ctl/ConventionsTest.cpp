// kabinvox-ctl as a bench script uses it beside the usual command-line tools: JSON from every
// command and for every error, a port found without --port, quiet sets, and the port list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/ctl/CtlProcess.h"
#include "tests/ctl/TempFolder.h"
#include "tests/ctl/WireTap.h"
#include "tests/support/Environment.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using Json = nlohmann::json;

// The port option goes in front of whatever the caller passes: On(tap, {"-v", "set", "max-talk",
// "13"}) becomes -p, the tap's path, -v, set, max-talk, 13. The vector is taken by value, so a
// case's own arguments stay as they were.
std::vector<std::string> On(const WireTap& tap, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-p", tap.PortPath()});
    return arguments;
}

TEST(CtlJsonTest, EveryCommandPrintsOneObjectOfWhatItDidAndWhatTheUnitAnswered) {
    struct Case {
        std::vector<std::string> arguments;
        Json expected;  // the keys that must hold these values
    };
    // In the expected values, a braced list whose items are all pairs that start with a string
    // becomes a JSON object, so {{"command", "store"}, {"stored", true}} is an object with two
    // keys, not an array of arrays.
    const Case cases[] = {
        {{"set", "volume", "driver-speaker", "-12"},
         {{"command", "set volume"}, {"driver_speaker_db", -12}}},
        {{"set", "max-talk", "7"}, {{"command", "set max-talk"}, {"max_talk_time_min", 7}}},
        {{"set", "handsets", "passenger"},
         {{"command", "set handsets"}, {"handsets", "PASSENGER"}}},
        {{"mute", "on"}, {{"command", "mute"}, {"mute", true}}},
        {{"mute", "off"}, {{"command", "mute"}, {"mute", false}}},
        {{"store"}, {{"command", "store"}, {"stored", true}}},
        {{"reset-overload"}, {{"command", "reset-overload"}, {"overload", false}}},
        {{"reset-talk"}, {{"command", "reset-talk"}, {"talk_time", "0:00"}, {"talk_time_s", 0}}},
        {{"send", "rs 005F"},
         {{"command", "send"},
          {"line", "rs 005F"},
          {"answer", "rs> 005F: 0258"},
          {"refused", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // A new tap for every case keeps one command's change, such as mute on, from reaching the
        // next case.
        WireTap tap(StillUnit());
        std::vector<std::string> arguments = On(tap, c.arguments);
        // Here -j comes after the command and its arguments; the error cases below put it first.
        // Between them the tests hold the program to taking it in either place.
        arguments.push_back("-j");
        const CtlResult result = RunCtl(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // This has to stop the test, not just note a failure. On empty output, find gives npos and
        // size() - 1 wraps round to the same value, so the one-line check below would pass, and
        // the parse would then throw.
        ASSERT_TRUE(result.out.ends_with('\n'));
        EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line";
        const Json json = Json::parse(result.out);
        // The object may hold more keys than the case lists. A listed key that is absent makes
        // at() throw, which fails the test as well.
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(json.at(key), value) << key;
    }
}

// A script reads one stream: under --json an error is an object on standard output, with the
// exit code the program ends with.
TEST(CtlJsonTest, AnErrorIsAJsonObjectWithTheExitCode) {
    const TempFolder folder;
    sim::ServerOptions silent = StillUnit();
    silent.faults.silent = true;
    WireTap quiet(silent);
    WireTap refusing(StillUnit());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int code;
        const char* kind;
        const char* message;  // what the message holds
    };
    // Exit codes under test: 2 for bad usage, 3 for the port, 4 for no answer, 5 for a command not
    // taken. In the wrong-value case the port is just "x", yet the code must be 2 and not 3: the
    // range error is the one reported.
    const Case cases[] = {
        {"an unknown option",
         {"--json", "status", "--loud"},
         2,
         "usage",
         "unknown option \"--loud\""},
        {"a wrong value", {"-j", "-p", "x", "set", "max-talk", "99"}, 2, "usage", "from 1 to 30"},
        {"a ports file that is not there",
         {"-j", "--ports-from", folder.File("none"), "status"},
         2,
         "usage",
         "cannot read the ports file"},
        {"a port that is not there",
         {"-j", "-p", folder.File("ttyNone"), "status"},
         3,
         "port",
         "ttyNone"},
        {"a unit that does not answer",
         {"-j", "-t", "0.3", "-p", quiet.PortPath(), "store"},
         4,
         "no_answer",
         "no well-formed answer within 0.3 s"},
        {"a line the unit refuses",
         {"-j", "-p", refusing.PortPath(), "send", "ws 0000 0001"},
         5,
         "not_taken",
         "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlResult result = RunCtl(c.arguments);
        EXPECT_EQ(result.exitCode, c.code) << result.err;
        const Json json = Json::parse(result.out);
        // Code 5 may come in two shapes. An object with "command" is a result and is checked for
        // "refused" alone; without that key it must be an error object like the others. The
        // continue is needed because at("error") throws when there is no such key.
        if (c.code == 5 && json.contains("command")) {
            // send prints the unit's refusal as its result.
            EXPECT_EQ(json.at("refused"), true);
            continue;
        }
        const Json& error = json.at("error");
        EXPECT_EQ(error.at("code"), c.code);
        EXPECT_EQ(error.at("kind"), c.kind);
        EXPECT_NE(std::string(error.at("message")).find(c.message), std::string::npos)
            << error.at("message");
        EXPECT_FALSE(result.err.empty()) << "the text for people stays on standard error";
    }
}

// Without --port: KABINVOX_PORT, then the port the panel saved, then a message that says how
// to give one.
TEST(CtlDefaultPortTest, TheEnvironmentThenThePanelsSavedPortThenAnError) {
    const TempFolder folder;
    const std::string config = folder.File("config");
    // The folder has to be there before the settings are written further down, since an ofstream
    // makes the file but not its parent folders.
    std::filesystem::create_directories(config + "/kabinvox");
    WireTap fromEnvironment(StillUnit());
    WireTap saved(StillUnit());
    {
        // This step must run before the ini file is written: with neither source naming a port,
        // the command can only end in the usage error.
        const Environment none{{"KABINVOX_PORT", nullptr}, {"XDG_CONFIG_HOME", config.c_str()}};
        const CtlResult result = RunCtl({"status"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("--port PORT"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("KABINVOX_PORT"), std::string::npos) << result.err;
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the next command is run.
    std::ofstream(config + "/kabinvox/kabinvox.ini")
        << "[Connection]\nPortName=" << saved.PortPath() << "\nBaudRate=115200\n";
    {
        const Environment settings{{"KABINVOX_PORT", nullptr}, {"XDG_CONFIG_HOME", config.c_str()}};
        const CtlResult result = RunCtl({"reset-talk"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The connect query on the saved port's tap shows that the command went to the port named
        // in the ini file.
        EXPECT_EQ(saved.LinesEndingWith(kMeterStop).front(), kConnectQuery);
    }
    {
        const Environment both{{"KABINVOX_PORT", fromEnvironment.PortPath().c_str()},
                               {"XDG_CONFIG_HOME", config.c_str()}};
        // The step before has already left lines on the saved port's tap, so the test compares the
        // count before and after instead of expecting none.
        const std::size_t before = saved.Lines().size();
        const CtlResult result = RunCtl({"reset-talk"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(fromEnvironment.LinesEndingWith(kMeterStop).front(), kConnectQuery);
        EXPECT_EQ(saved.Lines().size(), before) << "the environment's port wins";
    }
    {
        // The ini file still names a port that worked two steps ago. Exit code 2 shows that a bad
        // value in the environment ends the run and does not fall through to the saved port.
        const Environment malformed{{"KABINVOX_PORT", "tcp://127.0.0.1"},
                                    {"XDG_CONFIG_HOME", config.c_str()}};
        const CtlResult result = RunCtl({"status"});
        EXPECT_EQ(result.exitCode, 2) << "a malformed address is bad usage wherever it came from";
        EXPECT_NE(result.err.find("KABINVOX_PORT wants tcp://HOST:PORT"), std::string::npos)
            << result.err;
    }
}

TEST(CtlChangeTest, ASetIsQuietUnlessAskedAndStoreSaysWhatItDid) {
    WireTap tap(StillUnit());
    const CtlResult quiet = RunCtl(On(tap, {"set", "max-talk", "12"}));
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    // The value differs from the 12 set just before on the same tap, so the printed 13 must come
    // from this command.
    const CtlResult told = RunCtl(On(tap, {"-v", "set", "max-talk", "13"}));
    EXPECT_EQ(told.out, "max-talk: 13 min\n");
    const CtlResult russian = RunCtl(On(tap, {"-v", "--lang", "ru", "set", "handsets", "both"}));
    EXPECT_EQ(russian.out, "трубки: обе\n");
    // No -v is given here: store reports on its own, while a set stays silent without it.
    const CtlResult store = RunCtl(On(tap, {"store"}));
    EXPECT_EQ(store.out, "stored\n");
    EXPECT_EQ(RunCtl(On(tap, {"--lang", "ru", "store"})).out, "сохранено\n");
}

TEST(CtlPortsTest, ThePortListIsPrintedAsTextAndAsJson) {
    const CtlResult text = RunCtl({"ports"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // Some text is wanted even on a machine that has no ports.
    EXPECT_FALSE(text.out.empty());
    const CtlResult json = RunCtl({"ports", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const Json list = Json::parse(json.out);
    EXPECT_EQ(list.at("command"), "ports");
    // The ports depend on the machine, so only the form of the entries is checked, and an empty
    // list passes. The stable_name key must be there even when its value is null, because at()
    // throws on an absent key.
    for (const Json& port : list.at("ports")) {
        EXPECT_TRUE(port.at("name").is_string());
        EXPECT_TRUE(port.at("description").is_string());
        EXPECT_TRUE(port.at("stable_name").is_string() || port.at("stable_name").is_null());
    }
    // The list is not about one port, so giving -p with it is bad usage.
    EXPECT_EQ(RunCtl({"ports", "-p", "x"}).exitCode, 2);
}

}  // namespace
}  // namespace kabinvox::testing
