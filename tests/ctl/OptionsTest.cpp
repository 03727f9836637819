// kabinvox-ctl's command line: what each form asks for, and what it refuses.

#include "tools/ctl/Options.h"

#include <gtest/gtest.h>

#include <vector>

namespace kabinvox::ctl {
namespace {

using namespace std::chrono_literals;

// Hands word lists straight to ParseArguments and checks the variant that comes back, an
// Invocation or a UsageError. The lists hold what follows the program's name. Two tables drive the
// tests: one pairs accepted command lines with a function that checks the fields their form
// decides, the other pairs refused lines with a piece of the message. Limits are tested from both
// sides, so a value accepted in the first table often has its refused neighbour in the second.
std::variant<Invocation, UsageError> Parse(std::vector<std::string_view> arguments) {
    return ParseArguments(arguments);
}

TEST(CtlOptionsTest, TheCommandsAndTheirArguments) {
    struct Case {
        std::vector<std::string_view> arguments;
        // Uses EXPECT checks on the chosen fields, so one wrong field does not hide the next. A
        // field a case leaves out is not tested there.
        std::function<void(const Invocation&)> check;
    };
    const Case cases[] = {
        {{"--port", "/dev/ttyUSB0", "status"},
         [](const Invocation& i) {
             EXPECT_EQ(i.ports, std::vector<std::string>{"/dev/ttyUSB0"});
             EXPECT_EQ(i.command, Command::Status);
             EXPECT_FALSE(i.json);
             // No --timeout was given, so this pins the default of two seconds.
             EXPECT_EQ(i.timeout, 2000ms);
             // Without --key the field must test false, so that no key given can be told from a
             // key given.
             EXPECT_FALSE(i.key);
         }},
        {{"watch", "--meter", "--port", "COM3", "--json", "--timeout", "0.25"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::Watch);
             EXPECT_TRUE(i.json);
             EXPECT_TRUE(i.meter);
             EXPECT_EQ(i.ports, std::vector<std::string>{"COM3"});
             // The option takes seconds with a fraction and the field holds milliseconds: 0.25 s
             // becomes 250 ms. This case also puts every option after the command word.
             EXPECT_EQ(i.timeout, 250ms);
         }},
        {{"--port", "p", "set", "volume", "passenger-speaker", "-40"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::SetVolume);
             EXPECT_EQ(i.channel, protocol::Channel::PassengerSpeaker);
             // The word begins with a dash and must still be read as the volume, not as an unknown
             // option. It is also the lowest volume taken; -41 is refused below.
             EXPECT_EQ(i.volumeDb, -40);
         }},
        {{"--port", "p", "set", "volume", "driver-handset", "6"},
         [](const Invocation& i) {
             EXPECT_EQ(i.channel, protocol::Channel::DriverHandset);
             // The highest volume taken; 7 is refused below.
             EXPECT_EQ(i.volumeDb, 6);
         }},
        {{"--port", "p", "set", "max-talk", "30"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::SetMaxTalk);
             // The upper end of the range; 31 is refused below, and so is 0 under the lower end of
             // 1.
             EXPECT_EQ(i.minutes, 30);
         }},
        {{"--port", "p", "set", "handsets", "BOTH"},
         [](const Invocation& i) {
             // One word sets two flags: BOTH sets the pair, None clears it, and DRIVER or
             // passenger sets one and clears the other. The cases below check both flags each
             // time.
             EXPECT_TRUE(i.driverFitted);
             EXPECT_TRUE(i.passengerFitted);
         }},
        {{"--port", "p", "profile", "save", "unit 12.ini"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::ProfileSave);
             EXPECT_EQ(i.profileFile, "unit 12.ini");
             // Stays false for a save; the option is accepted with profile apply alone, as the
             // refusals below show.
             EXPECT_FALSE(i.store);
         }},
        {{"--json", "--port", "p", "profile", "diff", "fleet.ini"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::ProfileDiff);
             EXPECT_TRUE(i.json);
         }},
        {{"--port", "p", "profile", "apply", "fleet.ini", "--store"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::ProfileApply);
             EXPECT_EQ(i.profileFile, "fleet.ini");
             EXPECT_TRUE(i.store);
         }},
        {{"--port", "p", "set", "handsets", "DRIVER"},
         [](const Invocation& i) {
             EXPECT_TRUE(i.driverFitted);
             EXPECT_FALSE(i.passengerFitted);
         }},
        // Words in any case, as a channel's name is taken.
        {{"--port", "p", "set", "handsets", "passenger"},
         [](const Invocation& i) {
             EXPECT_FALSE(i.driverFitted);
             EXPECT_TRUE(i.passengerFitted);
         }},
        {{"--port", "p", "set", "handsets", "None"},
         [](const Invocation& i) {
             EXPECT_FALSE(i.driverFitted);
             EXPECT_FALSE(i.passengerFitted);
         }},
        {{"--port", "p", "set", "volume", "Driver-Speaker", "0"},
         [](const Invocation& i) { EXPECT_EQ(i.channel, protocol::Channel::DriverSpeaker); }},
        {{"--port", "p", "mute", "ON", "--lang", "ru"},
         [](const Invocation& i) {
             EXPECT_TRUE(i.muteOn);
             EXPECT_EQ(i.language, Language::Russian);
         }},
        {{"--port", "p", "mute", "off", "--key", "beef"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::Mute);
             EXPECT_FALSE(i.muteOn);
             // The digits are hexadecimal without a prefix and in either case, so "beef" gives
             // 0xBEEF.
             EXPECT_EQ(i.key, 0xBEEF);
         }},
        {{"--port", "p", "--settings", "kabinvox.ini", "store"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::Store);
             EXPECT_EQ(i.settingsPath, "kabinvox.ini");
         }},
        {{"--port", "p", "send", "ws 0011 0001"},
         [](const Invocation& i) {
             EXPECT_EQ(i.command, Command::Send);
             // The line to send is a single argument, spaces included, and arrives unchanged; the
             // parser does not split it into words.
             EXPECT_EQ(i.line, "ws 0011 0001");
         }},
        {{"status", "--help"}, [](const Invocation& i) { EXPECT_TRUE(i.help); }},
        // Asked with no port and no command, or after a command line that could not run.
        {{"--version"}, [](const Invocation& i) { EXPECT_TRUE(i.version); }},
        {{"--port", "p", "--version", "reboot"},
         [](const Invocation& i) {
             // "reboot" alone is refused as an unknown command in the table below, but with
             // --version on the line the parse succeeds and the version is asked for.
             EXPECT_TRUE(i.version);
             EXPECT_FALSE(i.help);
         }},
    };
    for (const Case& c : cases) {
        // Adds the words of the command line to a failure, as the cases have no names.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = Parse(c.arguments);
        // Has to come before std::get, which throws when the variant holds the other alternative.
        // The streamed message is evaluated on failure only, when a UsageError is what is held.
        ASSERT_TRUE(std::holds_alternative<Invocation>(parsed))
            << std::get<UsageError>(parsed).message;
        c.check(std::get<Invocation>(parsed));
    }
}

TEST(CtlOptionsTest, WhatIsRefusedAndWhy) {
    struct Case {
        std::vector<std::string_view> arguments;
        // A part of the message, not the whole. "from -40 to 6" serves for -41, 7 and -1.5 alike,
        // the last being within the range but no whole number.
        std::string_view message;
    };
    // The four bad keys fail for different reasons: three digits, five digits, four characters
    // with a sign among them, and four with a letter that is no hexadecimal digit. An empty value
    // is refused both as a word of its own and after "--settings=".
    const Case cases[] = {
        {{"--port", "p"}, "no command given"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "p", "reboot"}, "unknown command \"reboot\""},
        {{"--port", "p", "--loud", "status"}, "unknown option \"--loud\""},
        {{"--port", "p", "set"}, "set needs volume, max-talk or handsets"},
        {{"--port", "p", "set", "volume", "driver-speaker"}, "volume takes 2 arguments"},
        {{"--port", "p", "status", "now"}, "status takes no arguments"},
        {{"--port", "p", "set", "volume", "rear-speaker", "0"},
         "the channel wants driver-speaker, driver-handset, passenger-speaker or "
         "passenger-handset, not \"rear-speaker\""},
        {{"--port", "p", "send"}, "send takes 1 argument"},
        {{"--port", "p", "set", "volume", "driver-speaker", "-41"}, "from -40 to 6"},
        {{"--port", "p", "set", "volume", "driver-speaker", "7"}, "from -40 to 6"},
        {{"--port", "p", "set", "volume", "driver-speaker", "-1.5"}, "from -40 to 6"},
        {{"--port", "p", "set", "max-talk", "0"}, "from 1 to 30"},
        {{"--port", "p", "set", "max-talk", "31"}, "from 1 to 30"},
        {{"--port", "p", "set", "max-talk", "ten"}, "from 1 to 30"},
        {{"--port", "p", "set", "handsets", "all"}, "NONE, DRIVER, PASSENGER or BOTH, not \"all\""},
        {{"--port", "p", "mute", "toggle"}, "mute wants on or off, not \"toggle\""},
        {{"--port", "p", "--lang", "de", "status"}, "--lang wants en or ru, not \"de\""},
        {{"--port", "p", "send", ""}, "printable ASCII"},
        {{"--port", "p", "send", "rs 0000\r"}, "printable ASCII"},
        {{"--port", "p", "--key", "A5C", "store"}, "four hexadecimal digits"},
        {{"--port", "p", "--key", "A5C3F", "store"}, "four hexadecimal digits"},
        {{"--port", "p", "--key", "-A5C", "store"}, "four hexadecimal digits"},
        {{"--port", "p", "--key", "G5C3", "store"}, "four hexadecimal digits"},
        {{"--port", "p", "--settings", "", "store"}, "--settings wants a settings file's name"},
        {{"--port", "p", "--settings=", "store"}, "--settings wants a settings file's name"},
        {{"--port", "p", "--timeout", "0", "status"}, "--timeout wants seconds"},
        {{"--port", "p", "--timeout", "-1", "status"}, "--timeout wants seconds"},
        {{"--port", "p", "--timeout", "2s", "status"}, "--timeout wants seconds"},
        {{"--port", "p", "--timeout", "nan", "status"}, "--timeout wants seconds"},
        {{"--port", "p", "--meter", "mute", "on"}, "--meter goes with status and watch only"},
        {{"--port", "p", "--meter", "profile", "diff", "f"}, "with status and watch only"},
        {{"--port", "p", "profile"}, "profile needs save, diff or apply"},
        {{"--port", "p", "profile", "load", "f"}, "unknown command \"load\""},
        {{"--port", "p", "profile", "save"}, "save takes 1 argument"},
        {{"--port", "p", "profile", "apply", ""}, "profile needs a file name"},
        {{"--port", "p", "--store", "profile", "diff", "f"},
         "--store goes with profile apply only"},
        {{"--port", "p", "store", "--store"}, "--store goes with profile apply only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = Parse(c.arguments);
        // A line accepted by mistake stops the test here, before std::get<UsageError> could throw
        // on an Invocation.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_NE(std::get<UsageError>(parsed).message.find(c.message), std::string::npos)
            << std::get<UsageError>(parsed).message;
    }
}

}  // namespace
}  // namespace kabinvox::ctl
