// kabinvox-ctl as a script runs it, against the simulated unit on a pseudo-terminal: what it
// writes on the wire, what it prints and how it exits.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "serial/ComPortUnit.h"
#include "tests/ctl/CtlProcess.h"
#include "tests/ctl/TempFolder.h"
#include "tests/ctl/WireTap.h"
#include "tests/support/Environment.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using Json = nlohmann::json;
// The line that carries the default command key. Cases that use another key spell out their own,
// such as "ws 0012 BEEF".
const std::string kKey = "ws 0012 A5C3";
// What a run with the meter sends between the connect query and its first poll. The order matters,
// since the tests compare it line by line.
const Lines kMeterStart = {"ws 0010 0004", kKey,           "ws 0005 0000", "w1 0E00 0006",
                           "w1 0E02 000B", "w2 0E00 0006", "w2 0E02 000B"};

// Takes the arguments by value and puts the port in front, so a case's own arguments keep their
// order and stay last.
std::vector<std::string> WithPort(const WireTap& tap, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--port", tap.PortPath()});
    return arguments;
}

// A call from the driver's button with the talk time standing still, mute and overload on,
// only the driver's handset fitted and the passenger's handset channel missing.
void CallState(sim::Unit& unit) {
    // Mode 5 is printed as "Call: driver's button".
    unit.Set(p::Unit::System, p::sysreg::kMode, 5);
    // One register holds buttons and handsets alike: the handset bit set here reads as lifted and
    // the button bit as pressed, while the bits left out read as down and released.
    unit.Set(p::Unit::System, p::sysreg::kInputs,
             p::kInputDriverHandset | p::kInputPassengerButton);
    // The register counts seconds: 75 is printed as 1:15.
    unit.Set(p::Unit::System, p::sysreg::kTalkTime, 75);
    unit.Set(p::Unit::System, p::sysreg::kStatus, p::kStatusMute);
    unit.Set(p::Unit::System, p::sysreg::kOverload, p::kOverloadBit);
    unit.Set(p::Unit::System, p::sysreg::kHandsetPresence, p::kPresenceDriver);
    // This value stands for a channel the unit does not have. It is printed as "unavailable",
    // becomes null in JSON, and makes the unit refuse a volume write.
    unit.Set(p::Unit::Station2, p::stationreg::kHandsetVolume, p::kVolumeUnavailable);
}

// Compares the whole text, so a label, its order or its padding cannot change unnoticed. The
// longest labels have 24 characters and two spaces follow them, which puts every value at the 27th
// column.
TEST(CtlStatusTest, TextShowsWhatTheWindowWouldAfterOnePoll) {
    WireTap tap(StillUnit());
    tap.Unit().WithUnit(CallState);
    const CtlResult result = RunCtl(WithPort(tap, {"status"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "mode                      5  Call: driver's button\n"
              "power saving              off\n"
              "driver call button        released\n"
              "driver handset            lifted\n"
              "driver handset fitted     yes\n"
              "passenger call button     pressed\n"
              "passenger handset         down\n"
              "passenger handset fitted  no\n"
              "talk time                 1:15\n"
              "max talk time             10 min\n"
              "mute                      on\n"
              "overload                  on\n"
              "volume driver-speaker     -20 dB\n"
              "volume driver-handset     -10 dB\n"
              "volume passenger-speaker  -20 dB\n"
              "volume passenger-handset  unavailable\n");
    // One round of reads is enough when all answers come. The meter's stop line closes the run
    // although this run never started the meter.
    EXPECT_EQ(tap.LinesEndingWith(kMeterStop),
              Join({{kConnectQuery}, kPollReads, kRefreshReads, {kMeterStop}}));
}

// The locale's variables for the programs this test starts; the old ones back at its end.
Environment LocaleVariables(const char* all, const char* lang) {
    // LC_MESSAGES ranks between LC_ALL and LANG. It is listed so that a value from the tester's
    // own shell does not outrank the LANG a case sets.
    return {{"LC_ALL", all}, {"LC_MESSAGES", nullptr}, {"LANG", lang}};
}

// Every case is a usage error, which ends the program with 2 before it would open a port. So the
// port name "p" needs no device behind it, and the message alone shows which language was chosen.
TEST(CtlLanguageTest, MessagesFollowTheSystemsLanguageUnlessLangSaysOtherwise) {
    struct Case {
        const char* name;
        const char* lcAll;
        const char* lang;
        std::vector<std::string> arguments;
        // Only the start of standard error, because a hint to the help may follow the first line.
        const char* err;
    };
    const Case cases[] = {
        {"a Russian system",
         nullptr,
         "ru_RU.UTF-8",
         {"--port", "p"},
         "kabinvox-ctl: не задана команда\nПодробнее: kabinvox-ctl --help\n"},
        {"any other system",
         nullptr,
         "de_DE.UTF-8",
         {"--port", "p"},
         "kabinvox-ctl: no command given\nTry 'kabinvox-ctl --help' for more information.\n"},
        {"no locale at all", nullptr, nullptr, {"--port", "p"}, "kabinvox-ctl: no command given\n"},
        {"LC_ALL before LANG",
         "ru_RU.UTF-8",
         "en_GB.UTF-8",
         {"--port", "p", "status", "now"},
         "kabinvox-ctl: status не принимает аргументов\n"},
        {"--lang en on a Russian system",
         nullptr,
         "ru_RU.UTF-8",
         {"--port", "p", "--lang", "en"},
         "kabinvox-ctl: no command given\n"},
        {"--lang ru, after the error it explains",
         nullptr,
         "C",
         {"--port", "p", "set", "volume", "left", "0", "--lang", "ru"},
         "kabinvox-ctl: канал: нужно driver-speaker, driver-handset, passenger-speaker или "
         "passenger-handset, а не \"left\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to live until RunCtl returns: the child gets its environment from this process when
        // it is started.
        const Environment locale = LocaleVariables(c.lcAll, c.lang);
        const CtlResult result = RunCtl(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    }
}

// The language changes the labels, the units and the text of the mode. The JSON keys, numbers and
// nulls stay as they are, so a script can read them under any language.
TEST(CtlLanguageTest, TheRussianTextFormLinesUpAndTheJsonKeepsItsKeys) {
    WireTap tap(StillUnit());
    tap.Unit().WithUnit(CallState);
    const CtlResult text = RunCtl(WithPort(tap, {"status", "--lang", "ru"}));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The Russian labels are longer, so the values start further right than in the English form,
    // but again all in one column counted in characters, not in UTF-8 bytes.
    EXPECT_EQ(text.out,
              "режим                         5  Вызов: кнопка водителя\n"
              "энергосбережение              выкл\n"
              "кнопка вызова водителя        отпущена\n"
              "трубка водителя               поднята\n"
              "трубка водителя в системе     да\n"
              "кнопка вызова пассажира       нажата\n"
              "трубка пассажира              лежит\n"
              "трубка пассажира в системе    нет\n"
              "время разговора               1:15\n"
              "макс. время разговора         10 мин\n"
              "цепь MUTE                     вкл\n"
              "перегрузка                    вкл\n"
              "громкость динамика водителя   -20 дБ\n"
              "громкость трубки водителя     -10 дБ\n"
              "громкость динамика пассажира  -20 дБ\n"
              "громкость трубки пассажира    недоступна\n");
    // Puts one option before the command and one after it; both places have to work.
    const CtlResult json = RunCtl(WithPort(tap, {"--json", "status", "--lang", "ru"}));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const Json state = Json::parse(json.out);
    EXPECT_EQ(state.at("mode_text"), "Вызов: кнопка водителя") << "in the language asked for";
    EXPECT_EQ(state.at("talk_time_s"), 75);
    EXPECT_EQ(state.at("passenger_handset_db"), nullptr);
}

// Each case names only the keys it is about, and other keys in the object are not compared. The
// keys are looked up with at(), which throws when one is missing, so a renamed key fails the test.
TEST(CtlStatusTest, JsonHoldsTheStateUnderStableKeys) {
    struct Case {
        const char* name;
        std::function<void(sim::Unit&)> state;
        sim::Faults faults;
        Json expected;  // the keys that must hold these values
    };
    const Case cases[] = {
        {"a call",
         CallState,
         {},
         {{"mode", 5},
          {"mode_text", "Call: driver's button"},
          {"power_saving", false},
          {"driver_call", false},
          {"driver_handset_lifted", true},
          {"driver_handset_fitted", true},
          {"passenger_call", true},
          {"passenger_handset_lifted", false},
          {"passenger_handset_fitted", false},
          {"talk_time", "1:15"},
          {"talk_time_s", 75},
          {"max_talk_time_min", 10},
          {"mute", true},
          {"overload", true},
          {"driver_speaker_db", -20},
          {"driver_handset_db", -10},
          {"passenger_speaker_db", -20},
          {"passenger_handset_db", nullptr}}},
        {"power saving shows as its mode item",
         [](sim::Unit& unit) {
             // Only the status bit is set and the mode register is left alone, yet mode 9 is
             // expected: the bit decides what is shown as the mode.
             unit.Set(p::Unit::System, p::sysreg::kStatus, p::kStatusPowerSaving);
         },
         {},
         {{"mode", 9}, {"mode_text", "Power saving"}, {"power_saving", true}, {"mute", false}}},
        {"waiting shows every volume unavailable, as the window does",
         [](sim::Unit& unit) { unit.Set(p::Unit::System, p::sysreg::kMode, 0); },
         {},
         {{"mode", 0},
          {"mode_text", "Idle"},
          {"driver_speaker_db", nullptr},
          {"passenger_handset_db", nullptr},
          {"max_talk_time_min", 10}}},
        {"a lossy line is polled again until every answer came",
         CallState,
         {.split = true, .noise = true, .lostCr = true},
         {{"mode", 5}, {"talk_time", "1:15"}, {"passenger_handset_db", nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set of options for each case, so the faults of the lossy line do not carry over
        // into another one.
        sim::ServerOptions options = StillUnit();
        options.faults = c.faults;
        WireTap tap(options);
        tap.Unit().WithUnit(c.state);
        // Time enough for a lossy line to be polled again and again.
        const CtlResult result = RunCtl(WithPort(tap, {"status", "--json", "--timeout", "5"}));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_TRUE(result.out.ends_with("}\n")) << result.out;
        // Scripts read the output line by line, so the object must not be spread over several
        // lines; the newline at its end is the only one allowed.
        ASSERT_EQ(std::ranges::count(result.out, '\n'), 1) << "one object on one line";
        const Json state = Json::parse(result.out);
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(state.at(key), value) << key;
        EXPECT_FALSE(state.contains("driver_level_db")) << "levels only with the meter";
    }
}

// With --meter the start lines go out before the first poll, and the meter reads stand between the
// poll and the refresh reads. The call state is needed for levels that can be checked against a
// range.
TEST(CtlStatusTest, MeterAddsTheMicrophoneLevelsFromAStartedMeter) {
    WireTap tap(StillUnit());
    tap.Unit().WithUnit(CallState);
    const CtlResult result = RunCtl(WithPort(tap, {"--json", "status", "--meter"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json state = Json::parse(result.out);
    // The simulated unit's speech during a call lies between 50 and 70 dB.
    for (const char* key : {"driver_level_db", "passenger_level_db"}) {
        // get<int> throws on null, so a level that was never read fails here too instead of
        // passing as a number.
        EXPECT_GE(state.at(key).get<int>(), 50) << key;
        EXPECT_LE(state.at(key).get<int>(), 70) << key;
    }
    EXPECT_EQ(
        tap.LinesEndingWith(kMeterStop),
        Join({{kConnectQuery}, kMeterStart, kPollReads, kMeterReads, kRefreshReads, {kMeterStop}}));
}

// Each case checks a change from three sides: the exact lines on the wire, the text printed, and
// the state of the simulated unit afterwards. The last one matters because a program could send
// and print the right things without the unit having taken them.
TEST(CtlChangeTest, EachChangeSendsThePanelsLinesAndReadsBack) {
    TempFolder folder;
    // Holds a key other than the default, so the two cases that use the file can tell whether the
    // key came from the file, from the option or from the default.
    const std::string beefSettings =
        folder.File("beef.ini", "[Connection]\nPortName=COM1\n[Device]\nCommandKey=BEEF\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // The key the simulated unit accepts. It has to match the key the program sends, or a
        // change that needs the key is not taken, as the fault cases below show.
        std::uint16_t unitKey;
        // Brings the unit into the state the change starts from; left empty where the unit's
        // starting state will do.
        std::function<void(sim::Unit&)> before;
        Lines wire;  // between the connect query and the meter's stop line
        std::string out;
        // Asks the unit itself, or its state file, whether the change arrived.
        std::function<bool(sim::Unit&, const std::string& stateFile)> taken;
    };
    // The helpers below return lambdas that capture by value, because they are called long after
    // the arguments of the helper are gone.
    const auto channelAt = [](p::Channel channel, int db) {
        return [=](sim::Unit& unit, const std::string&) {
            return unit.EffectiveVolume(channel) == db;
        };
    };
    // Compares the raw register, in the register's own unit: a maximum talk time of 7 minutes is
    // expected as 420.
    const auto registerIs = [](p::Unit u, std::uint16_t address, std::uint16_t value) {
        return [=](sim::Unit& unit, const std::string&) { return unit.Read(u, address) == value; };
    };
    // The mute command reads the status first. When the line is not yet as asked, it writes the
    // state it saw to 0011 and then sends the switch command and the key: 0000 when it saw off,
    // 0001 when it saw on. When the line is already as asked, the one read is all that goes out,
    // since a switch would turn it the wrong way.
    const auto muted = [](bool on) {
        return [=](sim::Unit& unit, const std::string&) {
            return ((*unit.Read(p::Unit::System, p::sysreg::kStatus) & p::kStatusMute) != 0) == on;
        };
    };
    // Existence is proof enough because every case has a state file of its own, and nothing in the
    // test creates it.
    const auto stored = [](sim::Unit&, const std::string& stateFile) {
        return std::filesystem::exists(stateFile);
    };
    // A volume travels as a signed byte in the low half of the word: -12 dB is 256 - 12 = 244,
    // sent as 00F4, and -40 dB is 216, sent as 00D8. The talk time is entered in minutes and sent
    // in seconds: 7 minutes are 420, sent as 01A4, and $1E is 30 minutes, or 1800 seconds, sent as
    // 0708. The prefixes w1 and w2 select the driver's and the passenger's station.
    const Case cases[] = {
        {"driver speaker down",
         {"set", "volume", "driver-speaker", "-12", "-v"},
         p::kDefaultCommandKey,
         {},
         {"w1 023A 00F4", "ws 0010 0006", kKey, "r1 023A"},
         "driver-speaker: -12 dB\n",
         channelAt(p::Channel::DriverSpeaker, -12)},
        {"passenger handset to the top",
         {"set", "volume", "passenger-handset", "6", "-v"},
         p::kDefaultCommandKey,
         {},
         {"w2 0238 0006", "ws 0010 0006", kKey, "r2 0238"},
         "passenger-handset: 6 dB\n",
         channelAt(p::Channel::PassengerHandset, 6)},
        {"driver handset to the bottom",
         {"set", "volume", "driver-handset", "-40", "-v"},
         p::kDefaultCommandKey,
         {},
         {"w1 0238 00D8", "ws 0010 0006", kKey, "r1 0238"},
         "driver-handset: -40 dB\n",
         channelAt(p::Channel::DriverHandset, -40)},
        {"passenger speaker to 0 dB",
         {"set", "volume", "passenger-speaker", "0", "-v"},
         p::kDefaultCommandKey,
         {},
         {"w2 023A 0000", "ws 0010 0006", kKey, "r2 023A"},
         "passenger-speaker: 0 dB\n",
         channelAt(p::Channel::PassengerSpeaker, 0)},
        {"maximum talk time",
         {"set", "max-talk", "7", "-v"},
         p::kDefaultCommandKey,
         {},
         {"ws 005F 01A4", "rs 005F"},
         "max-talk: 7 min\n",
         registerIs(p::Unit::System, p::sysreg::kMaxTalkTime, 420)},
        {"maximum talk time in the panel's hexadecimal",
         {"set", "max-talk", "$1E", "-v"},
         p::kDefaultCommandKey,
         {},
         {"ws 005F 0708", "rs 005F"},
         "max-talk: 30 min\n",
         registerIs(p::Unit::System, p::sysreg::kMaxTalkTime, 1800)},
        {"the passenger's handset only, read back by the handler's own line",
         {"set", "handsets", "PASSENGER", "-v"},
         p::kDefaultCommandKey,
         {},
         {"ws 005E 0002", "rs 005E"},
         "handsets: PASSENGER\n",
         registerIs(p::Unit::System, p::sysreg::kHandsetPresence, 2)},
        {"no handsets",
         {"set", "handsets", "NONE", "-v"},
         p::kDefaultCommandKey,
         {},
         {"ws 005E 0000", "rs 005E"},
         "handsets: NONE\n",
         registerIs(p::Unit::System, p::sysreg::kHandsetPresence, 0)},
        {"mute on: the line seen off is switched away from off",
         {"mute", "on"},
         p::kDefaultCommandKey,
         {},
         {"rs 0001", "ws 0011 0000", "ws 0010 0008", kKey, "rs 0001"},
         "mute: on\n",
         muted(true)},
        {"mute off: the line seen on is switched away from on",
         {"mute", "off"},
         p::kDefaultCommandKey,
         [](sim::Unit& unit) { unit.Set(p::Unit::System, p::sysreg::kStatus, p::kStatusMute); },
         {"rs 0001", "ws 0011 0001", "ws 0010 0008", kKey, "rs 0001"},
         "mute: off\n",
         muted(false)},
        {"mute on when it is on sends no switch",
         {"mute", "on"},
         p::kDefaultCommandKey,
         [](sim::Unit& unit) { unit.Set(p::Unit::System, p::sysreg::kStatus, p::kStatusMute); },
         {"rs 0001"},
         "mute: on\n",
         muted(true)},
        {"mute off when it is off sends no switch",
         {"mute", "off"},
         p::kDefaultCommandKey,
         {},
         {"rs 0001"},
         "mute: off\n",
         muted(false)},
        {"store", {"store"}, p::kDefaultCommandKey, {}, {"ws 0010 0001", kKey}, "stored\n", stored},
        {"overload reset",
         {"reset-overload"},
         p::kDefaultCommandKey,
         [](sim::Unit& unit) { unit.Set(p::Unit::System, p::sysreg::kOverload, p::kOverloadBit); },
         {"ws 001A 0000", "rs 001A"},
         "overload: off\n",
         registerIs(p::Unit::System, p::sysreg::kOverload, 0)},
        {"talk timer reset",
         {"reset-talk"},
         p::kDefaultCommandKey,
         [](sim::Unit& unit) {
             unit.Set(p::Unit::System, p::sysreg::kMode, 5);
             // Starts from a time other than zero, since a unit already at 0 would pass the check
             // without having taken the write.
             unit.Set(p::Unit::System, p::sysreg::kTalkTime, 75);
         },
         {"ws 000F 0000", "rs 000F"},
         "talk time: 0:00\n",
         registerIs(p::Unit::System, p::sysreg::kTalkTime, 0)},
        {"the key from the settings file",
         {"--settings", beefSettings, "store"},
         0xBEEF,
         {},
         {"ws 0010 0001", "ws 0012 BEEF"},
         "stored\n",
         stored},
        {"the key option wins over the settings file",
         {"--key", "12ab", "--settings", beefSettings, "mute", "on"},
         0x12AB,
         {},
         {"rs 0001", "ws 0011 0000", "ws 0010 0008", "ws 0012 12AB", "rs 0001"},
         "mute: on\n",
         muted(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ServerOptions options = StillUnit(c.unitKey);
        // File with one argument only names a path and creates nothing; mkfifo in the usage test
        // depends on the same.
        const std::string stateFile = folder.File(std::string(c.name) + ".state");
        options.unit.stateFile = stateFile;
        WireTap tap(options);
        // Calling an empty std::function throws, so a case without a preparation is skipped.
        if (c.before) tap.Unit().WithUnit(c.before);
        const CtlResult result = RunCtl(WithPort(tap, c.arguments));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        // Compares the whole exchange, so one line too many, such as a second switch of the mute,
        // fails as surely as a missing one.
        EXPECT_EQ(tap.LinesEndingWith(kMeterStop), Join({{kConnectQuery}, c.wire, {kMeterStop}}));
        // Runs after the program has ended, so it sees what stayed in the unit and not a passing
        // state.
        EXPECT_TRUE(tap.Unit().WithUnit([&](sim::Unit& unit) { return c.taken(unit, stateFile); }));
    }
}

// The status's mute line after each command, run one after another against one unit.
TEST(CtlChangeTest, MuteThenStatusShowsTheLineAsAsked) {
    WireTap tap(StillUnit());
    for (const char* asked : {"on", "on", "off", "off", "on"}) {
        SCOPED_TRACE(asked);
        const CtlResult mute = RunCtl(WithPort(tap, {"mute", asked}));
        EXPECT_EQ(mute.exitCode, 0) << mute.err;
        EXPECT_EQ(mute.out, std::string("mute: ") + asked + "\n");
        const CtlResult status = RunCtl(WithPort(tap, {"status"}));
        EXPECT_EQ(status.exitCode, 0) << status.err;
        // The newline in front ties the label to the start of a line, and the padding puts the
        // value in the same column as in the full text above.
        EXPECT_NE(status.out.find(std::string("\nmute                      ") + asked + "\n"),
                  std::string::npos)
            << status.out;
    }
}

// A unit whose every answer comes 1.3 s late, asked with the 2 s default: each wait runs from
// its own line, so the read-back that goes out after the answers still has its 2 s.
TEST(CtlChangeTest, ALateUnitsChangeIsReadBackWithinTheTimeoutFromTheLastLineSent) {
    sim::ServerOptions late = StillUnit();
    // The answer to the write comes after 1.3 s and the answer to the read-back after another 1.3
    // s. That makes 2.6 s at the least, so one deadline of 2 s for the whole command would fail
    // here.
    late.faults.late = std::chrono::milliseconds(1300);
    WireTap tap(late);
    const CtlResult result =
        RunCtl(WithPort(tap, {"set", "volume", "driver-speaker", "-12", "--verbose"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "driver-speaker: -12 dB\n");
    EXPECT_EQ(
        tap.LinesEndingWith(kMeterStop),
        Join({{kConnectQuery}, {"w1 023A 00F4", "ws 0010 0006", kKey, "r1 023A"}, {kMeterStop}}));
}

// An error answer from the unit is still the answer, so it goes to standard output like any other;
// only the exit code, 5 instead of 0, tells them apart.
TEST(CtlChangeTest, SendPrintsTheAnswerToOneRawLine) {
    struct Case {
        const char* line;
        std::string out;
        int exitCode;
    };
    // The values agree with the other commands: 0258 is 600 seconds, the 10 minutes that status
    // shows, and 00F6 is -10 dB.
    const Case cases[] = {
        {"rs 005F", "rs> 005F: 0258\n", 0},      {"w1 0238 00F6", "w1> 0238: 00F6\n", 0},
        {"rs 005f", "Err 0000: 0001\n", 5},  // the unit takes upper-case digits only
        {"ws 0000 0001", "Err 0000: 0004\n", 5}, {"r3 0000", "Err 0000: 0002\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WireTap tap(StillUnit());
        const CtlResult result = RunCtl(WithPort(tap, {"send", c.line}));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        // The raw line goes out exactly as given, with no key and no read-back added and no
        // correction of lower-case digits.
        EXPECT_EQ(tap.LinesEndingWith(kMeterStop), (Lines{kConnectQuery, c.line, kMeterStop}));
    }
}

// The exit code separates two kinds of failure: 5 when the unit answered but refused or did not
// take the change, and 4 when no well-formed answer came in time. In both, standard output must
// not claim that anything was done.
TEST(CtlFaultTest, NothingIsPrintedAsDoneThatNoAnswerConfirmed) {
    // Takes the colon out of every answer, so bytes keep arriving but none of them form a proper
    // answer. That differs from a silent unit, which sends nothing at all.
    const auto brokenLayout = [](std::string& bytes) { std::ranges::replace(bytes, ':', '-'); };
    struct Case {
        const char* name;
        sim::ServerOptions options;
        // Changes the bytes of the unit's answers on their way to the program; empty where they
        // pass as they are.
        WireTap::Spoil spoil;
        std::function<void(sim::Unit&)> before;
        std::vector<std::string> arguments;
        int exitCode;
        // Compared with the end of the output, so a case can leave out a part that varies, such as
        // the number of malformed lines.
        std::string err;  // what standard error must hold
        // Only a beginning, because how often a read is repeated before the timeout depends on
        // timing.
        Lines wireStart;  // the lines after the connect query
    };
    sim::ServerOptions silent = StillUnit();
    silent.faults.silent = true;
    // In the first case the unit accepts 1234 while the program sends its default key. The switch
    // is thus ignored without an error, and only the status read back reveals it. In the talk time
    // case, 5 minutes are 300 seconds, sent as 012C.
    const Case cases[] = {
        {"a unit with another command key does not take the mute",
         StillUnit(0x1234),
         {},
         {},
         {"--timeout", "1", "mute", "on"},
         5,
         "kabinvox-ctl: the unit did not take the change: it reports mute: off\n",
         {"rs 0001", "ws 0011 0000", "ws 0010 0008", kKey, "rs 0001", "rs 0001"}},
        {"a volume channel the unit does not have refuses the write",
         StillUnit(),
         {},
         [](sim::Unit& unit) {
             // Marks the channel as missing, which makes the unit answer the write with an error
             // instead of storing the value.
             unit.Set(p::Unit::Station2, p::stationreg::kHandsetVolume, p::kVolumeUnavailable);
         },
         {"set", "volume", "passenger-handset", "-10"},
         5,
         "kabinvox-ctl: the unit refused \"w2 0238 00F6\": Err 0238: 0004\n",
         {"w2 0238 00F6", "ws 0010 0006", kKey}},
        {"a silent unit gives no state",
         silent,
         {},
         {},
         {"--timeout", "0.5", "status"},
         4,
         "kabinvox-ctl: no well-formed answer within 0.5 s to rs 0000, rs 000E, rs 000F, "
         "rs 0001, rs 001A, r1 0238, r1 023A, r2 0238, r2 023A, rs 005F, rs 005E\n",
         Join({kPollReads, kRefreshReads, kPollReads, kRefreshReads})},
        {"a silent unit takes no change",
         silent,
         {},
         {},
         {"--timeout", "0.5", "set", "max-talk", "5"},
         4,
         "kabinvox-ctl: no well-formed answer within 0.5 s to ws 005F 012C\n",
         {"ws 005F 012C"}},
        {"only malformed answers give no state",
         StillUnit(),
         brokenLayout,
         {},
         {"--timeout", "0.5", "--json", "status"},
         4,
         "malformed lines came)\n",
         Join({kPollReads, kRefreshReads})},
        {"only malformed answers answer no raw line",
         StillUnit(),
         brokenLayout,
         {},
         {"--timeout", "0.5", "send", "rs 0000"},
         4,
         "kabinvox-ctl: no well-formed answer within 0.5 s to rs 0000 (2 malformed lines came)\n",
         {"rs 0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireTap tap(c.options, c.spoil);
        if (c.before) tap.Unit().WithUnit(c.before);
        const CtlResult result = RunCtl(WithPort(tap, c.arguments));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE(result.err.ends_with(c.err)) << result.err;
        // Under --json, nothing but the error, as JSON.
        if (std::ranges::find(c.arguments, "--json") == c.arguments.end()) {
            EXPECT_EQ(result.out, "");
        } else {
            const Json error = Json::parse(result.out).at("error");
            EXPECT_EQ(error.at("code"), c.exitCode);
            // The one case with --json ends with code 4, so this kind is the only one to expect
            // here.
            EXPECT_EQ(error.at("kind"), "no_answer");
            // The message in the object has no newline at its end, so the last character of the
            // expected text is cut off.
            EXPECT_TRUE(
                std::string(error.at("message")).ends_with(c.err.substr(0, c.err.size() - 1)));
        }
        const Lines wire = tap.LinesEndingWith(kMeterStop);
        // The two extra lines are the connect query and the stop line. This has to be an assertion
        // that ends the test: std::equal below takes only a start for the wire and would read past
        // the end of a shorter one.
        ASSERT_GE(wire.size(), c.wireStart.size() + 2) << ::testing::PrintToString(wire);
        EXPECT_EQ(wire.front(), kConnectQuery);
        EXPECT_TRUE(std::equal(c.wireStart.begin(), c.wireStart.end(), wire.begin() + 1))
            << ::testing::PrintToString(wire);
        EXPECT_EQ(wire.back(), kMeterStop);
    }
}

TEST(CtlFaultTest, APortThatCannotBeOpenedGivesTheSystemsReason) {
    PtyPair held;
    serial::ComPort holder;
    // Keeps the port open for the whole test, so the cases that use this path find it in use.
    ASSERT_TRUE(holder.OpenPort(held.SlavePath(), serial::kBaudRate));
    struct Case {
        std::string port;
        std::string language;
        std::string failed;
        std::string reason;
        int error;
    };
    // /dev/null can be opened but is no terminal, which gives ENOTTY; the missing path gives
    // ENOENT and the port held above EBUSY.
    const Case cases[] = {
        {"/dev/kabinvox-no-such-port", "en", "Cannot open port ", "The port does not exist.",
         ENOENT},
        {"/dev/null", "en", "Cannot open port ", "The device is not a serial port.", ENOTTY},
        {held.SlavePath(), "en", "Cannot open port ", "The port is in use by another program.",
         EBUSY},
        {"/dev/kabinvox-no-such-port", "ru", "Ошибка открытия порта ", "Нет такого устройства.",
         ENOENT},
        {held.SlavePath(), "ru", "Ошибка открытия порта ", "Порт занят другой программой.", EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port + " " + c.language);
        const CtlResult result = RunCtl({"--port", c.port, "--lang", c.language, "status"});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.out, "");
        // The reason follows --lang, but the text in parentheses is the system's own and is
        // expected unchanged in the Russian cases too.
        EXPECT_EQ(result.err, "kabinvox-ctl: " + c.failed + c.port + ": " + c.reason + " (" +
                                  std::strerror(c.error) + ")\n");
    }
}

// The lines of a watch's JSON output, each parsed.
std::vector<Json> JsonLines(const std::string& out) {
    std::vector<Json> lines;
    // Takes only lines that end in a newline, so half a line at the end of a read is left for
    // later and never reaches the parser. Output without a complete line gives an empty list, and
    // callers that use back() or front() need at least one line.
    for (std::size_t start = 0, end = 0; (end = out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(Json::parse(out.substr(start, end - start)));
    return lines;
}

// For watch a signal is the normal way to end, so the exit code is 0; a one-shot command stopped
// in the same way returns 130. All three signals must lead to the same orderly end with the
// meter's stop line.
TEST(CtlWatchTest, PrintsEachChangeAndEndsOnASignalWithTheMetersStopLine) {
    struct Case {
        const char* name;
        int signal;
        bool meter;
    };
    const Case cases[] = {
        {"interrupt", SIGINT, false},
        {"terminate, with the meter", SIGTERM, true},
        {"hang-up of the terminal", SIGHUP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireTap tap(StillUnit());
        std::vector<std::string> arguments = {"watch", "--json"};
        if (c.meter) arguments.push_back("--meter");
        CtlProcess watch(WithPort(tap, arguments));
        // The first state has to be out before the call begins, or the first line would no longer
        // show mode 0 as checked below.
        ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) { return !out.empty(); }));
        // The call makes the volumes available: the mode's change brings a refresh.
        tap.Unit().WithUnit([](sim::Unit& unit) { CallState(unit); });
        // Waits for the mode and the volume together. They come from different reads, so a line
        // can already show mode 5 while the volume is still null.
        ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) {
            const std::vector<Json> lines = JsonLines(out);
            return lines.back().at("mode") == 5 && lines.back().at("driver_speaker_db") == -20;
        })) << "no change shown";
        watch.Signal(c.signal);
        // Its result holds everything since the start, including the lines already seen by
        // WaitForOutput.
        const CtlResult result = watch.Wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");

        const std::vector<Json> lines = JsonLines(result.out);
        EXPECT_EQ(lines.front().at("mode"), 0);
        // While the unit is idle the volumes are null; the call turns them into numbers.
        EXPECT_EQ(lines.front().at("driver_speaker_db"), nullptr);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_GT(lines[i].at("time_s").get<double>(), lines[i - 1].at("time_s").get<double>());
            // Works on copies because the time is removed before comparing. It differs on every
            // line and would hide a line printed without a change.
            Json before = lines[i - 1];
            Json now = lines[i];
            before.erase("time_s");
            now.erase("time_s");
            EXPECT_NE(before, now) << "a line without a change at " << i;
        }
        EXPECT_EQ(lines.back().contains("driver_level_db"), c.meter);

        const Lines wire = tap.LinesEndingWith(kMeterStop);
        // The first round is fixed in its order, so it is compared line by line.
        const Lines opening =
            c.meter ? Join({{kConnectQuery}, kMeterStart, kPollReads, kMeterReads, kRefreshReads})
                    : Join({{kConnectQuery}, kPollReads, kRefreshReads});
        ASSERT_GT(wire.size(), opening.size());
        EXPECT_TRUE(std::equal(opening.begin(), opening.end(), wire.begin()));
        EXPECT_EQ(wire.back(), kMeterStop);
        // After the opening, the number and the order of the reads depend on when the call and the
        // signal came. So the test only asks that every line be one of the known reads.
        const Lines poll = Join({kPollReads, c.meter ? kMeterReads : Lines{}, kRefreshReads});
        const std::set<std::string> polled(poll.begin(), poll.end());
        // Stops one short of the end, where the stop line stands; that one is not among the reads.
        for (std::size_t i = opening.size(); i + 1 < wire.size(); ++i)
            EXPECT_TRUE(polled.contains(wire[i])) << wire[i];
    }
}

// The answers that come while the connect query waits for its own are held back until it comes
// or is given up, which was 1.5 s whatever the timeout: a timeout below it named lines "without
// answer" that the unit had answered at once.
TEST(CtlStatusTest, ALostConnectAnswerIsGivenUpWithinTheTimeout) {
    // Both values lie below 1.5 s, so waiting that long for the lost answer would use up the whole
    // timeout.
    for (const char* timeout : {"0.5", "1"}) {
        SCOPED_TRACE(timeout);
        // Declared before the tap, whose callback holds a reference to it, so that it outlives the
        // tap.
        bool dropped = false;
        WireTap tap(StillUnit(), [&dropped](std::string& bytes) {
            // Removes only the first answer to the connect query; the flag lets later ones
            // through. The literal in the erase serves only for its length, and its digits are not
            // compared.
            const std::size_t at = bytes.find("rs> 0004: ");
            if (at != std::string::npos && !dropped) {
                bytes.erase(at, std::string_view("rs> 0004: 0205\r").size());
                dropped = true;
            }
        });
        const CtlResult result = RunCtl(WithPort(tap, {"status", "--json", "--timeout", timeout}));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Makes sure the answer was really lost. Without it the test would also pass if the
        // searched text never appeared.
        EXPECT_TRUE(dropped);
        EXPECT_EQ(JsonLines(result.out).back().at("mode"), 0) << result.out;
    }
}

TEST(CtlWatchTest, ALostRefreshAnswerIsAskedForAgain) {
    // status has to keep asking before it prints, while watch prints early and fills the value in
    // later. Both are started in the same way here.
    for (const char* command : {"status", "watch"}) {
        SCOPED_TRACE(command);
        // The first two answers to the handset presence read never arrive: past the panel's
        // two refreshes at connect, only asking again brings the state.
        int dropped = 0;
        WireTap tap(StillUnit(), [&dropped](std::string& bytes) {
            const std::size_t at = bytes.find("rs> 005E: ");
            if (at != std::string::npos && dropped < 2) {
                bytes.erase(at, std::string_view("rs> 005E: 0003\r").size());
                ++dropped;
            }
        });
        CtlProcess ctl(WithPort(tap, {command, "--json"}));
        // watch shows the state before, with the fitted handsets unknown.
        ASSERT_TRUE(ctl.WaitForOutput([](const std::string& out) {
            // The newline is checked first, so the last line is complete and back() has something
            // to return. Comparing with true also passes over lines in which the value is still
            // null.
            return out.ends_with('\n') &&
                   JsonLines(out).back().at("passenger_handset_fitted") == true;
        }));
        // watch runs until it is told to stop. status may have ended by now, but its process id
        // stays valid until Wait reaps it, so the signal can do no harm.
        ctl.Signal(SIGTERM);
        const CtlResult result = ctl.Wait();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const Lines wire = tap.LinesEndingWith(kMeterStop);
        // Two reads lost and at least one answered make three.
        EXPECT_GE(std::ranges::count(wire, "rs 005E"), 3);
    }
}

TEST(CtlWatchTest, TextShowsTheTimeAboveEachState) {
    WireTap tap(StillUnit());
    CtlProcess watch(WithPort(tap, {"watch"}));
    // An empty line closes each state, so two newlines in a row mean that the first one is
    // complete.
    ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) { return out.ends_with("\n\n"); }));
    watch.Signal(SIGINT);
    const CtlResult result = watch.Wait();
    EXPECT_EQ(result.exitCode, 0);
    // The time counts from the start of the run, and the first state is expected within the first
    // second, hence the leading "0.".
    EXPECT_TRUE(result.out.starts_with("time                      0.")) << result.out;
    // Checks that the state follows directly below its time, with no line between them.
    EXPECT_NE(result.out.find(" s\nmode                      0  Idle\n"), std::string::npos)
        << result.out;
}

TEST(CtlWatchTest, AReaderThatGoesAwayEndsWatchWithItsFailureAfterTheLastLine) {
    // watch | head -1: the reader is gone whether or not a change comes to be written.
    for (const bool change : {true, false}) {
        SCOPED_TRACE(change ? "a change to write" : "a still unit");
        WireTap tap(StillUnit());
        CtlProcess watch(WithPort(tap, {"watch", "--json"}));
        ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) { return !out.empty(); }));
        // From here on the pipe has no reader. With a change the program notices when it writes;
        // with a still unit it has to notice without writing anything.
        watch.CloseOutput();
        if (change) tap.Unit().WithUnit([](sim::Unit& unit) { CallState(unit); });
        const CtlResult result = watch.Wait();
        // A program killed by SIGPIPE would show as -1, so 1 proves that it handled the failure
        // itself and had the chance to send the stop line.
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.err, "kabinvox-ctl: cannot write the output\n");
        EXPECT_EQ(tap.LinesEndingWith(kMeterStop).back(), kMeterStop);
    }
}

TEST(CtlWatchTest, ARegisterNeverAnsweredShowsAsUnknownAndTheChangesStillShow) {
    // Every answer to the handset presence read is lost.
    WireTap tap(StillUnit(), [](std::string& bytes) {
        // Several answers can arrive in one piece, so it searches again after every removal until
        // none is left.
        for (std::size_t at; (at = bytes.find("rs> 005E: ")) != std::string::npos;)
            bytes.erase(at, std::string_view("rs> 005E: 0003\r").size());
    });
    CtlProcess watch(WithPort(tap, {"watch", "--json"}));
    ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) { return !out.empty(); }));
    tap.Unit().WithUnit([](sim::Unit& unit) { CallState(unit); });
    // One value that never comes must not hold back the others: the change of mode has to show
    // although the fitted handsets stay unknown.
    ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) {
        return JsonLines(out).back().at("mode") == 5;
    })) << "the call never showed";
    watch.Signal(SIGTERM);
    const CtlResult result = watch.Wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> lines = JsonLines(result.out);
    EXPECT_EQ(lines.front().at("mode"), 0);
    // The unknown value is null on every line and never false, which would claim that no handset
    // is fitted.
    for (const Json& line : lines) {
        EXPECT_TRUE(line.at("driver_handset_fitted").is_null()) << line;
        EXPECT_TRUE(line.at("passenger_handset_fitted").is_null()) << line;
    }
    EXPECT_EQ(lines.back().at("talk_time"), "1:15");
}

TEST(CtlWatchTest, AnswersToLinesNeverSentDoNotHoldOffTheTimeout) {
    // The unit answers every line, but always for another register.
    WireTap tap(StillUnit(), [](std::string& bytes) {
        // Overwrites the four digits of the register behind each "> ", so "rs> 0000: 0005" becomes
        // "rs> 0077: 0005". The step of 6 skips the marker and the digits just written.
        for (std::size_t at = 0; (at = bytes.find("> ", at)) != std::string::npos; at += 6)
            bytes.replace(at + 2, 4, "0077");
    });
    CtlProcess watch(WithPort(tap, {"watch", "--json", "--timeout", "0.5"}));
    // If such answers restarted the timeout, watch would never end by itself. Wait would then kill
    // it after 20 s and report -1 instead of 4.
    const CtlResult result = watch.Wait(std::chrono::seconds(20));
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_TRUE(
        result.err.starts_with("kabinvox-ctl: no well-formed answer within 0.5 s to rs 0000"))
        << result.err;
    EXPECT_EQ(tap.LinesEndingWith(kMeterStop).back(), kMeterStop);
}

TEST(CtlWatchTest, AHangUpEndsWatchWithTheLinesLoss) {
    WireTap tap(StillUnit());
    CtlProcess watch(WithPort(tap, {"watch", "--json"}));
    ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) { return !out.empty(); }));
    // Done only after the first state is out, so the test covers the loss of a line that had been
    // working.
    tap.HangUp();
    const CtlResult result = watch.Wait();
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, "kabinvox-ctl: the line hung up\n");
    // What was printed before the loss stays valid and complete.
    EXPECT_EQ(JsonLines(result.out).front().at("mode"), 0);
}

// A command in the middle of its wait must react to the signal and not to the timeout. The cases
// cover a read, a start of the meter, a change and a raw line, each with no answer coming.
TEST(CtlFaultTest, ASignalWhileAOneShotCommandWaitsForASilentUnitEndsItAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string firstLine;  // on the wire once the command waits for its answer
        int signal;
    };
    const Case cases[] = {
        {"status, interrupted", {"status"}, "rs 0000", SIGINT},
        {"status with the meter, terminated", {"status", "--meter"}, "ws 0010 0004", SIGTERM},
        {"a change, its terminal closed", {"set", "max-talk", "5"}, "ws 005F 012C", SIGHUP},
        {"a raw line, interrupted", {"send", "rs 0001"}, "rs 0001", SIGINT},
    };
    sim::ServerOptions silent = StillUnit();
    silent.faults.silent = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireTap tap(silent);
        // An hour, so that the timeout cannot be what ends the command during the test.
        std::vector<std::string> arguments = {"--timeout", "3600"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CtlProcess ctl(WithPort(tap, arguments));
        const auto waitingSince = std::chrono::steady_clock::now();
        const auto waiting = [&] {
            const Lines wire = tap.Lines();
            return std::ranges::find(wire, c.firstLine) != wire.end();
        };
        // The signal is sent only once the line is on the wire. Sent earlier, it could hit the
        // program before it has begun to wait, and the test would prove nothing about the wait.
        while (!waiting()) {
            ASSERT_LT(std::chrono::steady_clock::now() - waitingSince, std::chrono::seconds(5))
                << "never sent " << c.firstLine;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ctl.Signal(c.signal);
        // Well before the hour's timeout.
        const CtlResult result = ctl.Wait(std::chrono::seconds(10));
        // Different from the 0 of watch, because a one-shot command that was stopped has not done
        // its work.
        EXPECT_EQ(result.exitCode, 130) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "kabinvox-ctl: stopped before it was done\n");
        // Even an interrupted command leaves the line with the stop line as its last.
        EXPECT_EQ(tap.LinesEndingWith(kMeterStop).back(), kMeterStop);
    }
}

TEST(CtlFaultTest, AClosedOrFullOutputFailsTheCommandAndNeverReachesTheLine) {
    struct Case {
        const char* name;
        std::string redirection;  // for the shell that starts the program
        std::string err;
    };
    // With standard output closed, descriptor 1 is free, and the next file opened takes the lowest
    // free number. That could be the serial port, and the state would then be written to the unit.
    // On /dev/full every write fails for lack of space.
    const Case cases[] = {
        {"standard output closed", ">&-", "kabinvox-ctl: cannot write the output\n"},
        {"standard output on a full disk", ">/dev/full", "kabinvox-ctl: cannot write the output\n"},
        {"standard error closed too", ">&- 2>&-", ""},
    };
    const TempFolder folder;
    // watch ends at its first state, which it cannot write.
    for (const char* ctlCommand : {"status", "watch"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ctlCommand) + ", " + c.name);
            WireTap tap(StillUnit());
            const std::string errFile = folder.File("err");
            // exec replaces the shell with the program, so the status below is the program's own.
            // Redirections apply from left to right: in the last case standard error is first sent
            // to the file and then closed, which leaves the file empty.
            const std::string command = std::string("exec '") + KABINVOX_CTL_EXE + "' --port '" +
                                        tap.PortPath() + "' --json " + ctlCommand + " 2>'" +
                                        errFile + "' " + c.redirection;
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            // The unit answered everything, so only the failed output can be the reason for the 1.
            EXPECT_EQ(WEXITSTATUS(status), 1);
            std::ifstream err(errFile);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), c.err);
            // The state, written on the port opened as the closed file, would spoil the last line.
            EXPECT_EQ(tap.LinesEndingWith(kMeterStop),
                      Join({{kConnectQuery}, kPollReads, kRefreshReads, {kMeterStop}}));
        }
}

TEST(CtlWatchTest, AUnitThatFallsSilentEndsWatchAfterTheTimeout) {
    sim::ServerOptions options = StillUnit();
    // The unit works long enough for watch to print its first state and then stops answering. The
    // end expected is the timeout's, with its message about rs 0000, and not the one for a line
    // that hung up.
    options.hangUpAfter = std::chrono::milliseconds(500);
    WireTap tap(options);
    CtlProcess watch(WithPort(tap, {"watch", "--json", "--timeout", "0.5"}));
    ASSERT_TRUE(watch.WaitForOutput([](const std::string& out) { return !out.empty(); }));
    const CtlResult result = watch.Wait();
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(
        result.err.starts_with("kabinvox-ctl: no well-formed answer within 0.5 s to rs 0000"))
        << result.err;
    EXPECT_EQ(tap.LinesEndingWith(kMeterStop).back(), kMeterStop);
}

TEST(CtlUsageTest, HelpListsTheExitCodesAndBadUsageExitsWithTwo) {
    const CtlResult help = RunCtl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("  --version "), std::string::npos);
    const CtlResult version = RunCtl({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "kabinvox-ctl " KABINVOX_VERSION "\n");
    EXPECT_EQ(version.err, "");
    // Each entry is searched on its own, with its two leading spaces, so the help may order the
    // codes freely but must keep the number and its meaning together.
    for (const char* code : {"  0  done", "  2  bad usage", "  3  the port cannot be opened",
                             "  4  no well-formed answer", "  5  the unit answered but did not",
                             "  6  a profile command left values undone", "  130  interrupted",
                             "  1  the output could not be written"})
        EXPECT_NE(help.out.find(code), std::string::npos) << code;

    // Settings "files" that would give the default key without a word, or hang the start.
    const TempFolder folder;
    const std::string fifo = folder.File("fifo.ini");
    // Opening a FIFO for reading blocks until somebody writes to it. A program that simply opened
    // it would hang, and RunCtl would kill it after its 10 s and report -1.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string notAFile = folder.File("folder.ini");
    // A directory can be opened for reading on Linux but gives no content, so it needs to be
    // turned down explicitly.
    ASSERT_TRUE(std::filesystem::create_directory(notAFile));

    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // The exit code is 2 although /dev/null is no serial port, which would give 3: arguments and
    // settings are checked before the port is opened. The volume 7 lies just above the highest
    // value allowed, 6.
    const Case cases[] = {
        {{}, "kabinvox-ctl: no command given\n"},
        {{"--port", "/dev/null", "set", "volume", "driver-speaker", "7"},
         "kabinvox-ctl: the volume wants a whole number of dB from -40 to 6, not \"7\"\n"},
        {{"--port", "/dev/null", "--settings", "/nonexistent/kabinvox.ini", "store"},
         "kabinvox-ctl: cannot read the settings file /nonexistent/kabinvox.ini\n"},
        {{"--port", "/dev/null", "--settings", fifo, "store"},
         "kabinvox-ctl: cannot read the settings file " + fifo + "\n"},
        {{"--port", "/dev/null", "--settings", notAFile, "store"},
         "kabinvox-ctl: cannot read the settings file " + notAFile + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CtlResult result = RunCtl(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    }
}

// A CR echoed raw carried the cursor back, and the rest of the message overwrote its start.
TEST(CtlUsageTest, AnArgumentPrintedBackShowsItsControlCharactersEscaped) {
    const TempFolder folder;
    // A carriage return is a legal character in a Linux file name, so it can reach the output
    // through a path as well as through a plain argument.
    const std::string portsName = "ben\rch.txt";
    const std::string ports = folder.File(portsName, "tcp://127.0.0.1:99999\n");
    // Only the name holds a control character. The folder's part of the path is kept as it is and
    // the name is replaced by its escaped form.
    const std::string portsShown =
        ports.substr(0, ports.size() - portsName.size()) + "ben\\rch.txt";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string text;
    };
    // Carriage return, newline and tab appear as \r, \n and \t, and other control characters as \x
    // with two upper-case hexadecimal digits, such as \x1B or \x7F. The cases send them through
    // each way an argument can come back: a raw line, a command, an option, a port and the paths
    // of files. The port number in the file is above 65535, which makes its entry invalid.
    const Case cases[] = {
        {{"--port", "/dev/null", "send", "rs 0004\rws 005F 0001"},
         2,
         "kabinvox-ctl: the line wants 1 to 254 printable ASCII characters, not \"rs "
         "0004\\rws 005F 0001\"\n"},
        {{"--port", "/dev/null", "st\x1b[2Jatus"}, 2, "unknown command \"st\\x1B[2Jatus\"\n"},
        {{"--port", "/dev/null", "--lo\tud", "status"}, 2, "unknown option \"--lo\\tud\"\n"},
        {{"--port", "/nonexistent/tty\r", "status"}, 3, "Cannot open port /nonexistent/tty\\r: "},
        {{"--port", "/dev/null", "--settings", "/nonexistent/a\nb.ini", "store"},
         2,
         "cannot read the settings file /nonexistent/a\\nb.ini\n"},
        {{"--port", "/nonexistent/tty", "--port", "/x\x7f", "status"}, 3, "\n/x\\x7F:\n"},
        {{"--port", "/x\x01", "--port", "/x\x01", "status"}, 2, "given twice: /x\\x01\n"},
        {{"--port", "/dev/null", "profile", "apply", "/nonexistent/b\rench.ini"},
         2,
         "/nonexistent/b\\rench.ini"},
        {{"--ports-from", ports, "status"}, 2, "--ports-from " + portsShown + " wants"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CtlResult result = RunCtl(c.arguments);
        // Several ports' blocks are on the output.
        const std::string shown = result.out + result.err;
        EXPECT_EQ(result.exitCode, c.exitCode) << shown;
        EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
        // Newlines are the only control characters the program may write itself. The parameter is
        // an unsigned char because bytes from 0x80 up would be negative as a signed char and count
        // as below 0x20.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](unsigned char b) { return b < 0x20 && b != '\n'; }),
                  0)
            << shown;
    }
}

}  // namespace
}  // namespace kabinvox::testing
