// kabinvox-ctl's profile commands against the simulated unit: what each one writes on the wire,
// prints, leaves in the file and in the unit, and how it exits.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/ctl/CtlProcess.h"
#include "tests/ctl/TempFolder.h"
#include "tests/ctl/WireTap.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using Json = nlohmann::json;
// Runs kabinvox-ctl as a process against a simulated unit behind a WireTap, and compares exit
// code, output, wire lines, file and unit state with what is expected. RunOn carries most tests:
// it notes how many lines the tap has, lets the program finish, then cuts out that run's lines, so
// several runs can share one tap. Those runs depend on their order, because the unit and the file
// keep what earlier ones left. ByLine lets a test alter or drop chosen answers, and the tests that
// break a run off halfway hold a CtlProcess themselves.
const std::string kKey = "ws 0012 A5C3";
// Expected after each volume write and before its read-back. The key line comes second, so a wait
// for kKey ends when the whole pair is out.
const Lines kApplyVolume = {"ws 0010 0006", kKey};
// The same register as for applying a volume, with 0001 in place of 0006. In a run with --store it
// follows the last read-back, so nothing is stored before the values were checked.
const Lines kStore = {"ws 0010 0001", kKey};
// What save, diff and apply alike send before anything else. A run whose lines are this and the
// meter stop has written no setting.
const Lines kRead = Join({{kConnectQuery}, kPollReads, kRefreshReads});

// A still unit whose clock stands still too, so that no conversation ends by its timer.
sim::ServerOptions HeldUnit() {
    sim::ServerOptions options = StillUnit();
    options.holdClock = true;
    return options;
}

// A conversation, in which the volumes show; the factory's settings: both handsets, 10 min,
// -20 dB at the loudspeakers and -10 dB at the handsets.
void Conversation(sim::Unit& unit) { unit.Set(p::Unit::System, p::sysreg::kMode, 1); }

// Takes the words by value and puts the port in front: {"profile", "diff", f} becomes {"--port",
// path, "profile", "diff", f}. The caller's list stays as it was and can be used for another tap.
std::vector<std::string> On(const WireTap& tap, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--port", tap.PortPath()});
    return arguments;
}

// The lines of the run that began when the tap had `before` lines, once its last has come.
Lines RunLines(WireTap& tap, std::size_t before) {
    // The program may have ended before the tap has its last lines, hence the wait, 500 times 10
    // ms or about 5 s at most. The count is tested as well as the last line, since an earlier run
    // on the same tap also ended with kMeterStop and would end the wait at once. It also keeps
    // back() from being called on an empty list.
    Lines lines = tap.Lines();
    for (int wait = 0; wait < 500 && (lines.size() <= before || lines.back() != kMeterStop);
         ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = tap.Lines();
    }
    // Gives an empty list if nothing new came; without the min the start would lie past the end if
    // the tap held fewer lines than before. Running out of time is no failure here: the lines so
    // far are returned and the caller's comparison shows what is absent.
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())),
            lines.end()};
}

// Keeps the process's result together with the lines of that one run, so that both can be checked
// after later runs have added to the tap.
struct CtlRun {
    CtlResult result;
    Lines wire;
};
CtlRun RunOn(WireTap& tap, const std::vector<std::string>& arguments) {
    // Must be read before the program starts, or the run's first lines would be counted as an
    // earlier run's.
    const std::size_t before = tap.Lines().size();
    CtlRun run{RunCtl(On(tap, arguments)), {}};
    run.wire = RunLines(tap, before);
    return run;
}

// Binary mode keeps the bytes as they are on disk, which the comparisons with the original text
// need. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An answer spoilt line by line, whatever pieces the line comes in.
WireTap::Spoil ByLine(std::function<void(std::string& line)> spoil) {
    // The unfinished line lives in the closure from one call to the next, which is why the lambda
    // is mutable. If "rs> 005F: 02" comes first and "58\r" later, the first call passes on nothing
    // and the second the whole line.
    return [spoil = std::move(spoil), pending = std::string()](std::string& bytes) mutable {
        pending += bytes;
        bytes.clear();
        for (std::size_t end = 0; (end = pending.find('\r')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            // Takes the line's '\r' out along with it; it is put back below if the line is kept.
            pending.erase(0, end + 1);
            // Called once for each line and in the order of arrival, so a test's function can
            // count lines or remember what it has seen.
            spoil(line);
            // A line the function has emptied vanishes with its '\r', so the program sees no
            // answer at all instead of an empty line.
            if (!line.empty()) bytes += line + '\r';
        }
    };
}

// The steps build on one another: save, change four of the six values in the unit, compare, apply,
// compare again. The two values left alone must appear as "already" and get no line on the wire.
TEST(CtlProfileTest, ASavedProfileSetsAChangedUnitBackWithOnlyTheLinesOfWhatChanged) {
    const TempFolder folder;
    const std::string file = folder.File("unit.ini");
    WireTap tap(HeldUnit());
    // Must come before the save: without a conversation the volumes would not show and the save
    // would be incomplete.
    tap.Unit().WithUnit(Conversation);

    const CtlRun save = RunOn(tap, {"profile", "save", file});
    EXPECT_EQ(save.result.exitCode, 0) << save.result.err;
    EXPECT_EQ(save.result.err, "");
    EXPECT_EQ(save.result.out,
              "handsets                  BOTH\n"
              "volume driver-speaker     -20 dB\n"
              "volume driver-handset     -10 dB\n"
              "volume passenger-speaker  -20 dB\n"
              "volume passenger-handset  -10 dB\n"
              "max talk time             10 min\n");
    EXPECT_EQ(save.wire, Join({kRead, {kMeterStop}}));
    const std::string text = ReadFile(file);
    // The time of saving differs from run to run, so the match stops after the "20" that begins
    // the year. The next check picks up at the Z that ends the time.
    EXPECT_NE(text.find("[Profile]\nFormatVersion=1\nHandsets=BOTH\nDriverSpeakerDb=-20\n"
                        "DriverHandsetDb=-10\nPassengerSpeakerDb=-20\nPassengerHandsetDb=-10\n"
                        "MaxTalkMinutes=10\nUnitVersion=0205\nSavedAt=20"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Z\nPort=" + tap.PortPath() + "\n"), std::string::npos) << text;

    // Changes the unit directly, not through the program. A volume is a signed byte: 0x00E2 is
    // 226, and 226 - 256 = -30 dB, while 0x0006 is 6 dB. The talk time is in seconds, so 1200
    // reads as 20 min.
    tap.Unit().WithUnit([](sim::Unit& unit) {
        unit.Set(p::Unit::System, p::sysreg::kHandsetPresence, p::kPresenceDriver);
        unit.Set(p::Unit::Station1, p::stationreg::kSpeakerVolume, 0x00E2);
        unit.Set(p::Unit::Station2, p::stationreg::kHandsetVolume, 0x0006);
        unit.Set(p::Unit::System, p::sysreg::kMaxTalkTime, 1200);
    });
    const CtlRun diff = RunOn(tap, {"profile", "diff", file});
    // Status 5 says that values differ; the comparison itself worked.
    EXPECT_EQ(diff.result.exitCode, 5) << diff.result.err;
    // Values that agree are left out: driver-handset and passenger-speaker have no line here and
    // no entry in the JSON below.
    EXPECT_EQ(diff.result.out,
              "handsets                  unit DRIVER, profile BOTH\n"
              "volume driver-speaker     unit -30 dB, profile -20 dB\n"
              "volume passenger-handset  unit 6 dB, profile -10 dB\n"
              "max talk time             unit 20 min, profile 10 min\n");
    EXPECT_EQ(diff.wire, Join({kRead, {kMeterStop}})) << "a diff writes nothing";
    const CtlRun diffJson = RunOn(tap, {"profile", "diff", file, "--json"});
    EXPECT_EQ(diffJson.result.exitCode, 5);
    // Compared as parsed JSON, so the order of the keys and the spacing do not count. "done" is
    // false because the unit does not match, although the run went through.
    EXPECT_EQ(Json::parse(diffJson.result.out),
              Json::parse(R"({"done":false,"equal":false,"differences":{
                  "handsets":{"unit":"DRIVER","profile":"BOTH"},
                  "driver_speaker_db":{"unit":-30,"profile":-20},
                  "passenger_handset_db":{"unit":6,"profile":-10},
                  "max_talk_time_min":{"unit":20,"profile":10}}})"));

    const CtlRun apply = RunOn(tap, {"profile", "apply", file, "--store"});
    EXPECT_EQ(apply.result.exitCode, 0) << apply.result.err;
    EXPECT_EQ(apply.result.err, "");
    EXPECT_EQ(apply.result.out,
              "handsets                  set to BOTH\n"
              "volume driver-speaker     set to -20 dB\n"
              "volume driver-handset     already -10 dB\n"
              "volume passenger-speaker  already -20 dB\n"
              "volume passenger-handset  set to -10 dB\n"
              "max talk time             set to 10 min\n"
              "store                     stored\n");
    // Each changed value is written and then read back before the next is written: handsets,
    // volumes, talk time. A volume needs kApplyVolume between the write and the read. The values
    // are 0003 for both handsets, 00EC for 236 - 256 = -20 dB, 00F6 for 246 - 256 = -10 dB and
    // 0258 for 600 s, or 10 min.
    EXPECT_EQ(apply.wire, Join({kRead,
                                {"ws 005E 0003", "rs 005E"},
                                {"w1 023A 00EC"},
                                kApplyVolume,
                                {"r1 023A", "w2 0238 00F6"},
                                kApplyVolume,
                                {"r2 0238", "ws 005F 0258", "rs 005F"},
                                kStore,
                                {kMeterStop}}));
    // Asks the simulated unit itself, so that the test does not rest on the program's own report.
    tap.Unit().WithUnit([](sim::Unit& unit) {
        EXPECT_EQ(unit.EffectiveVolume(p::Channel::DriverSpeaker), -20);
        EXPECT_EQ(unit.EffectiveVolume(p::Channel::PassengerHandset), -10);
    });

    const CtlRun equal = RunOn(tap, {"profile", "diff", file});
    // With no difference left the status turns from 5 to 0, and one sentence takes the place of
    // the list.
    EXPECT_EQ(equal.result.exitCode, 0) << equal.result.out;
    EXPECT_EQ(equal.result.out, "the unit matches the profile\n");
    const CtlRun equalJson = RunOn(tap, {"--json", "profile", "diff", file});
    EXPECT_EQ(equalJson.result.exitCode, 0);
    EXPECT_EQ(Json::parse(equalJson.result.out),
              Json::parse(R"({"done":true,"equal":true,"differences":{}})"));
}

TEST(CtlProfileTest, AProfileSavedFromOneUnitSetsUpAnother) {
    const TempFolder folder;
    const std::string file = folder.File("fleet.ini");
    WireTap first(HeldUnit());
    // Moves two values off the factory's, so that the file carries something the second unit
    // lacks: 0x00FB is 251 - 256 = -5 dB, and 300 s is 5 min.
    first.Unit().WithUnit([](sim::Unit& unit) {
        Conversation(unit);
        unit.Set(p::Unit::Station1, p::stationreg::kHandsetVolume, 0x00FB);
        unit.Set(p::Unit::System, p::sysreg::kMaxTalkTime, 300);
    });
    // Nothing below means anything without the file, so a failed save ends the test.
    ASSERT_EQ(RunOn(first, {"profile", "save", file}).result.exitCode, 0);
    WireTap second(HeldUnit());
    // This unit starts without handsets and in another mode than Conversation sets, one in which
    // the volumes show too: the apply below reads and sets them.
    second.Unit().WithUnit([](sim::Unit& unit) {
        unit.Set(p::Unit::System, p::sysreg::kMode, 4);
        unit.Set(p::Unit::System, p::sysreg::kHandsetPresence, 0);
    });
    // Proves that the units differ, so the empty comparison at the end is the work of the apply.
    EXPECT_EQ(RunOn(second, {"profile", "diff", file}).result.exitCode, 5);
    const CtlRun apply = RunOn(second, {"--json", "profile", "apply", file});
    EXPECT_EQ(apply.result.exitCode, 0) << apply.result.err;
    // Three values are set and three were equal already. "unit" is the value after the run, so it
    // matches "profile" in both cases. A store that was not asked for does not keep "done" from
    // being true.
    EXPECT_EQ(Json::parse(apply.result.out), Json::parse(R"({"done":true,"settings":{
                  "handsets":{"result":"set","profile":"BOTH","unit":"BOTH"},
                  "driver_speaker_db":{"result":"already_equal","profile":-20,"unit":-20},
                  "driver_handset_db":{"result":"set","profile":-5,"unit":-5},
                  "passenger_speaker_db":{"result":"already_equal","profile":-20,"unit":-20},
                  "passenger_handset_db":{"result":"already_equal","profile":-10,"unit":-10},
                  "max_talk_time_min":{"result":"set","profile":5,"unit":5}},
                  "store":"not_asked"})"));
    const CtlRun diff = RunOn(second, {"profile", "diff", file});
    EXPECT_EQ(diff.result.exitCode, 0) << diff.result.out;
}

// Answers that come late, in order, are still the answers to their own lines however many
// polls went out meanwhile: nothing is taken for silence, and the unit ends as the profile says.
TEST(CtlProfileTest, ALateUnitsAnswersAreNotTakenForTheProfilesOwnNorDropped) {
    const TempFolder folder;
    const std::string file = folder.File("late.ini");
    // Names one setting only, so the apply below prints one line and leaves the other values
    // alone.
    const std::string handsets =
        folder.File("driver.ini", "[Profile]\nFormatVersion=1\nHandsets=DRIVER\n");
    // Each delay is shorter than the 4 s timeout used below, so a run that gives up here has lost
    // an answer or matched it to the wrong line.
    for (const int late : {300, 600, 1500}) {
        SCOPED_TRACE(late);
        sim::ServerOptions options = StillUnit();
        // The scenario supplies the conversation that the volumes need, so Conversation is not
        // called.
        options.unit.scenario = sim::ScenarioName::Talk;
        options.faults.late = std::chrono::milliseconds(late);
        WireTap tap(options);
        const std::vector<std::string> timeout = {"--timeout", "4"};
        // Returns the process's result without its wire lines, because the number of polls sent
        // depends on how late the answers are.
        const auto run = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), timeout.begin(), timeout.end());
            return RunCtl(On(tap, arguments));
        };
        const CtlResult apply = run({"profile", "apply", handsets});
        EXPECT_EQ(apply.exitCode, 0) << apply.err;
        EXPECT_EQ(apply.out, "handsets                  set to DRIVER\n");
        const CtlResult save = run({"--json", "profile", "save", file});
        EXPECT_EQ(save.exitCode, 0) << save.err;
        // The handsets must read DRIVER although the unit began with both: a save that took an
        // answer from before the apply would show BOTH.
        EXPECT_EQ(Json::parse(save.out)["saved"],
                  Json::parse(R"({"handsets":"DRIVER","driver_speaker_db":-20,
                      "driver_handset_db":-10,"passenger_speaker_db":-20,
                      "passenger_handset_db":-10,"max_talk_time_min":10})"));
        // Compares the unit with the file just saved from it, so any difference would come from a
        // wrongly matched answer in one of the two runs.
        const CtlResult diff = run({"profile", "diff", file});
        EXPECT_EQ(diff.exitCode, 0) << diff.out << diff.err;
    }
}

// A run that ends with its poll's lines still with a late unit: their answers come when the
// next run has opened, and were taken for its own, so that an apply read the handsets from the
// earlier run's answer, took its own read's answer for the read-back and reported the change
// the unit took as refused (exit 5), and a save right after it saved what the apply changed.
// A run that gave up before its first answer left that answer too, which came first and stood
// for the next run's own.
TEST(CtlProfileTest, AnEarlierRunsLateAnswersAreNotTakenForTheNextRunsOwn) {
    // How the run before the apply ends is decided by its timeout, and exitCode states what that
    // ending must be.
    struct Earlier {
        const char* name;
        const char* timeout;
        int exitCode;
    };
    // 4 s is longer than both delays below, so that run gets its answers and ends with 0. 0.2 s is
    // shorter than both, 600 and 1000 ms, so that run ends with 4 while its first answer is still
    // to come.
    const Earlier earlier[] = {
        {"an earlier run that had its answers", "4", 0},
        {"an earlier run that gave up before its first answer", "0.2", 4},
    };
    const TempFolder folder;
    const std::string file = folder.File("after.ini");
    const std::string handsets =
        folder.File("driver.ini", "[Profile]\nFormatVersion=1\nHandsets=DRIVER\n");
    for (const Earlier& before : earlier) {
        for (const int late : {600, 1000}) {
            SCOPED_TRACE(std::string(before.name) + ", " + std::to_string(late) + " ms late");
            sim::ServerOptions options = StillUnit();
            options.unit.scenario = sim::ScenarioName::Talk;
            options.faults.late = std::chrono::milliseconds(late);
            WireTap tap(options);
            const auto run = [&](std::vector<std::string> arguments) {
                // The later runs wait 4 s in either case; only the earlier status run takes its
                // timeout from the table.
                arguments.insert(arguments.begin(), {"--timeout", "4"});
                return RunCtl(On(tap, arguments));
            };
            // Fixes the starting point: the handsets are BOTH, so the apply has a change to make
            // and an old answer can be told from a new one.
            ASSERT_EQ(run({"set", "handsets", "both"}).exitCode, 0);
            const CtlResult status = RunCtl(On(tap, {"--timeout", before.timeout, "status"}));
            // If the earlier run does not end as planned, the late answers this test is about are
            // not there, so the test stops.
            ASSERT_EQ(status.exitCode, before.exitCode) << status.err;
            const CtlResult apply = run({"profile", "apply", handsets});
            EXPECT_EQ(apply.exitCode, 0) << apply.err;
            // "set to" needs two answers matched rightly: the first read must show BOTH, or the
            // line would say "already", and the read-back must show DRIVER, or the change would
            // count as refused.
            EXPECT_EQ(apply.out, "handsets                  set to DRIVER\n");
            const CtlResult save = run({"--json", "profile", "save", file});
            EXPECT_EQ(save.exitCode, 0) << save.err;
            // The handsets are the one value changed here, and so the one that gives away an
            // answer from before the apply.
            EXPECT_EQ(Json::parse(save.out)["saved"]["handsets"], "DRIVER");
        }
    }
}

// A unit that holds its conversation gives every value of a profile, and takes every one.
TEST(CtlProfileTest, AWholeProfileMovesBetweenUnitsThatHoldAConversation) {
    const TempFolder folder;
    const std::string file = folder.File("talk.ini");
    sim::ServerOptions options = StillUnit();
    options.unit.scenario = sim::ScenarioName::Talk;
    WireTap first(options);
    first.Unit().WithUnit([](sim::Unit& unit) {
        // Two values differ from the factory's: 0x00E2 is -30 dB, and 120 s is 2 min. Both appear
        // in the saved JSON below.
        unit.Set(p::Unit::Station2, p::stationreg::kSpeakerVolume, 0x00E2);
        unit.Set(p::Unit::System, p::sysreg::kMaxTalkTime, 120);
    });
    const CtlRun save = RunOn(first, {"--json", "profile", "save", file});
    EXPECT_EQ(save.result.exitCode, 0) << save.result.err;
    EXPECT_EQ(Json::parse(save.result.out)["saved"],
              Json::parse(R"({"handsets":"BOTH","driver_speaker_db":-20,"driver_handset_db":-10,
                  "passenger_speaker_db":-30,"passenger_handset_db":-10,"max_talk_time_min":2})"));
    // Built from the same options but without the two changes, so the first comparison must find a
    // difference and the apply has work to do.
    WireTap second(options);
    EXPECT_EQ(RunOn(second, {"profile", "diff", file}).result.exitCode, 5);
    const CtlRun apply = RunOn(second, {"profile", "apply", file, "--store"});
    EXPECT_EQ(apply.result.exitCode, 0) << apply.result.err;
    // A fresh run reads the unit again, which checks the apply by more than its own read-backs.
    const CtlRun diff = RunOn(second, {"profile", "diff", file});
    EXPECT_EQ(diff.result.exitCode, 0) << diff.result.out;
}

// While the unit waits no volume shows, as in the window: none is saved, compared or set, and
// no run that left them says it is done, nor exits as a whole one does.
TEST(CtlProfileTest, AWaitingUnitsSkippedVolumesAreNeverReportedDone) {
    const TempFolder folder;
    // Every value here differs from the factory's. A volume that was skipped therefore cannot pass
    // for one that was equal already.
    const std::string fleetText =
        "[Profile]\nFormatVersion=1\nHandsets=PASSENGER\nDriverSpeakerDb=-30\n"
        "DriverHandsetDb=-30\nPassengerSpeakerDb=-30\nPassengerHandsetDb=-30\nMaxTalkMinutes=3\n";
    const std::string fleet = folder.File("fleet.ini", fleetText);
    const std::string fresh = folder.File("waiting.ini");
    // Conversation is not called on this tap, so the unit waits through all the runs below.
    WireTap tap(HeldUnit());

    const CtlRun save = RunOn(tap, {"profile", "save", fresh, "--json"});
    // Status 6 stands for a run that did part of its work; here the handsets and the talk time
    // were read and the four volumes were not.
    EXPECT_EQ(save.result.exitCode, 6) << save.result.err;
    // A value that was not read is null under "saved" and has its reason under "not_saved". The
    // path is put into the expected JSON as it is, so a folder name with a quote or a backslash in
    // it would spoil this text.
    EXPECT_EQ(Json::parse(save.result.out),
              Json::parse(R"({"done":false,"file":")" + fresh + R"(","saved":{"handsets":"BOTH",
                  "driver_speaker_db":null,"driver_handset_db":null,
                  "passenger_speaker_db":null,"passenger_handset_db":null,
                  "max_talk_time_min":10},"not_saved":{
                  "driver_speaker_db":"no_volumes_while_waiting",
                  "driver_handset_db":"no_volumes_while_waiting",
                  "passenger_speaker_db":"no_volumes_while_waiting",
                  "passenger_handset_db":"no_volumes_while_waiting"}})"));
    EXPECT_FALSE(std::filesystem::exists(fresh)) << "a profile with gaps is no profile of it";
    // The same incomplete save, now over a file that holds a whole profile: it must leave that
    // file byte for byte as it was.
    const CtlRun overFleet = RunOn(tap, {"profile", "save", fleet});
    EXPECT_EQ(overFleet.result.exitCode, 6);
    EXPECT_EQ(overFleet.result.out,
              "handsets                  BOTH\n"
              "volume driver-speaker     not saved: no volume shows while the unit waits\n"
              "volume driver-handset     not saved: no volume shows while the unit waits\n"
              "volume passenger-speaker  not saved: no volume shows while the unit waits\n"
              "volume passenger-handset  not saved: no volume shows while the unit waits\n"
              "max talk time             10 min\n");
    EXPECT_EQ(overFleet.result.err, "kabinvox-ctl: The profile was not saved to " + fleet +
                                        ": not every value was read\n");
    EXPECT_EQ(ReadFile(fleet), fleetText) << "the fleet's volumes are kept";

    const CtlRun diff = RunOn(tap, {"profile", "diff", fleet});
    // Two statuses would fit, 5 for the values that differ and 6 for the volumes not compared. The
    // difference wins.
    EXPECT_EQ(diff.result.exitCode, 5) << "the handsets differ";
    EXPECT_EQ(diff.result.out,
              "handsets                  unit BOTH, profile PASSENGER\n"
              "volume driver-speaker     not compared: no volume shows while the unit waits; "
              "profile -30 dB\n"
              "volume driver-handset     not compared: no volume shows while the unit waits; "
              "profile -30 dB\n"
              "volume passenger-speaker  not compared: no volume shows while the unit waits; "
              "profile -30 dB\n"
              "volume passenger-handset  not compared: no volume shows while the unit waits; "
              "profile -30 dB\n"
              "max talk time             unit 10 min, profile 3 min\n");

    const CtlRun apply = RunOn(tap, {"profile", "apply", fleet, "--store"});
    // Part of the profile could not be applied, but no value was refused, so the store still goes
    // out. After a refusal it is held back, as a later test shows.
    EXPECT_EQ(apply.result.exitCode, 6);
    EXPECT_EQ(apply.result.out,
              "handsets                  set to PASSENGER\n"
              "volume driver-speaker     not applicable now: no volume shows while the unit waits\n"
              "volume driver-handset     not applicable now: no volume shows while the unit waits\n"
              "volume passenger-speaker  not applicable now: no volume shows while the unit "
              "waits\n"
              "volume passenger-handset  not applicable now: no volume shows while the unit "
              "waits\n"
              "max talk time             set to 3 min\n"
              "store                     stored\n");
    EXPECT_EQ(apply.result.err,
              "kabinvox-ctl: Profile " + fleet + " was written to the unit only in part\n");
    // No w1 or w2 line is sent for the skipped volumes, and no kApplyVolume. 0002 stands for the
    // passenger's handset alone, and 00B4 is 180 s, or 3 min.
    EXPECT_EQ(
        apply.wire,
        Join(
            {kRead, {"ws 005E 0002", "rs 005E", "ws 005F 00B4", "rs 005F"}, kStore, {kMeterStop}}));
    // Applies the same file again: the handsets are equal by now, but the volumes still cannot be
    // set, so the status stays 6.
    const CtlRun json = RunOn(tap, {"profile", "apply", fleet, "--json"});
    EXPECT_EQ(json.result.exitCode, 6);
    const Json result = Json::parse(json.result.out);
    EXPECT_EQ(result["done"], false);
    EXPECT_EQ(result["settings"]["driver_handset_db"],
              Json::parse(R"({"result":"not_applicable","profile":-30,"unit":null,
                  "reason":"no_volumes_while_waiting"})"));
    EXPECT_EQ(result["settings"]["handsets"]["result"], "already_equal");
    const CtlRun after = RunOn(tap, {"--json", "profile", "diff", fleet});
    // The apply has removed the differences that gave 5 above, which leaves the status for an
    // incomplete comparison.
    EXPECT_EQ(after.result.exitCode, 6) << "no value differs, four are not compared";
    EXPECT_EQ(Json::parse(after.result.out)["done"], false);
}

// The passenger's handset channel is missing, but the first read of it was spoilt to show
// -20 dB: the write is the unit's to refuse, and it does.
TEST(CtlProfileTest, AValueTheUnitRefusesIsNamedAndNothingIsStored) {
    const TempFolder folder;
    const std::string file = folder.File(
        "unit.ini", "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-30\nPassengerHandsetDb=-10\n");
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        // Declared ahead of the tap, whose function keeps a reference to it, so that it outlives
        // the tap. Each pass starts with a fresh flag.
        bool spoilt = false;
        WireTap tap(HeldUnit(), ByLine([&spoilt](std::string& line) {
                        // Changes the first such answer only: 00A6 becomes 00EC, which is 236 -
                        // 256 = -20 dB. The program then believes the channel is there and writes
                        // to it. Later answers pass unchanged, so the read-back shows the channel
                        // as it really is.
                        if (!spoilt && line == "r2> 0238: 00A6") line = "r2> 0238: 00EC";
                        spoilt = spoilt || line == "r2> 0238: 00EC";
                    }));
        tap.Unit().WithUnit([](sim::Unit& unit) {
            Conversation(unit);
            // Makes the unit itself answer for the missing channel; its reading is the 00A6 that
            // the function above looks for.
            unit.Set(p::Unit::Station2, p::stationreg::kHandsetVolume, p::kVolumeUnavailable);
        });
        std::vector<std::string> arguments = {"profile", "apply", file, "--store"};
        if (json) arguments.push_back("--json");
        const CtlRun apply = RunOn(tap, arguments);
        EXPECT_EQ(apply.result.exitCode, 5) << apply.result.err;
        if (json) {
            // The refused value has null for the unit, since a missing channel has no volume to
            // show. The speaker set before it keeps its "set": nothing is rolled back.
            EXPECT_EQ(Json::parse(apply.result.out), Json::parse(R"({"done":false,"settings":{
                          "driver_speaker_db":{"result":"set","profile":-30,"unit":-30},
                          "passenger_handset_db":{"result":"refused","profile":-10,
                              "unit":null,"reason":"unavailable"}},
                          "store":"skipped"})"));
        } else {
            EXPECT_EQ(apply.result.out,
                      "volume driver-speaker     set to -30 dB\n"
                      "volume passenger-handset  refused -10 dB; the unit reports the channel is "
                      "unavailable\n"
                      "store                     not sent: a value was not set as asked\n");
        }
        // The refusal is found by the read-back, so the refused volume's lines are the same as a
        // good one's. After it comes the meter stop at once, without kStore, although --store was
        // given.
        EXPECT_EQ(apply.wire, Join({kRead,
                                    {"w1 023A 00E2"},
                                    kApplyVolume,
                                    {"r1 023A", "w2 0238 00F6"},
                                    kApplyVolume,
                                    {"r2 0238", kMeterStop}}));
    }
}

// The unit answers the handsets' lines, then nothing, then the line is cut: what was set is
// reported set, the rest cut short by the hang-up, with the lines that went out and what the
// unit was last seen to hold.
TEST(CtlProfileTest, AUnitThatHangsUpHalfwayLeavesTheRestNotDone) {
    const TempFolder folder;
    const std::string file =
        folder.File("unit.ini",
                    "[Profile]\nFormatVersion=1\nHandsets=DRIVER\nDriverSpeakerDb=-30\n"
                    "MaxTalkMinutes=5\n");
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        // Outlives the tap, which refers to it, and starts anew for each output format.
        bool silent = false;
        WireTap tap(HeldUnit(), ByLine([&silent](std::string& line) {
                        // The order of these two lines matters. The handsets' read-back sets the
                        // flag after it was tested, so that answer still gets through and
                        // everything after it is dropped. The other way round the handsets would
                        // go unconfirmed too.
                        if (silent) line.clear();
                        silent = silent || line == "rs> 005E: 0001";
                    }));
        tap.Unit().WithUnit(Conversation);
        // 60 s is longer than the two 20 s waits below together, so the run ends by the hang-up
        // and not by its own timeout.
        std::vector<std::string> arguments =
            On(tap, {"--timeout", "60", "profile", "apply", file, "--store"});
        if (json) arguments.push_back("--json");
        // Runs beside the test instead of to its end, so that the line can be cut while the
        // program waits for an answer.
        CtlProcess ctl(arguments);
        // The wait for the key line makes sure the volume's three lines are out before the
        // hang-up. The program goes no further, as no answer to them arrives.
        const Lines sent = tap.LinesEndingWith(kKey, std::chrono::seconds(20));
        EXPECT_EQ(sent, Join({kRead, {"ws 005E 0001", "rs 005E", "w1 023A 00E2"}, kApplyVolume}));
        tap.HangUp();
        const CtlResult result = ctl.Wait(std::chrono::seconds(20));
        EXPECT_EQ(result.exitCode, 4);
        // The list has the lines of the apply itself; those of the first read are not in it.
        EXPECT_EQ(result.err,
                  "kabinvox-ctl: the line hung up\n"
                  "kabinvox-ctl: Sent to the unit: ws 005E 0001, rs 005E, w1 023A 00E2, "
                  "ws 0010 0006, ws 0012 A5C3\n");
        if (json) {
            // Shows three stages side by side. The handsets were confirmed. The speaker's lines
            // went out without an answer, so it has "lines_sent" and the -20 dB from the first
            // read. The talk time was never begun, so it has no "lines_sent".
            EXPECT_EQ(Json::parse(result.out), Json::parse(R"({"done":false,"settings":{
                          "handsets":{"result":"set","profile":"DRIVER","unit":"DRIVER"},
                          "driver_speaker_db":{"result":"not_done","profile":-30,"unit":-20,
                              "reason":"disconnected","lines_sent":true},
                          "max_talk_time_min":{"result":"not_done","profile":5,"unit":10,
                              "reason":"disconnected"}},
                          "store":"skipped","cut":"disconnected",
                          "sent":["ws 005E 0001","rs 005E","w1 023A 00E2","ws 0010 0006",
                              "ws 0012 A5C3"]})"));
        } else {
            EXPECT_EQ(result.out,
                      "handsets                  set to DRIVER\n"
                      "volume driver-speaker     not confirmed (the connection ended): its lines "
                      "were sent, the unit last seen at -20 dB\n"
                      "max talk time             not done (the connection ended); the unit holds "
                      "10 min\n"
                      "store                     not sent (the connection ended)\n");
        }
    }
}

// A signal while the unit's answers are due ends the run as interrupted, not as the unit's
// silence: the lines that went out and the value the unit echoed are named.
TEST(CtlProfileTest, AnInterruptedApplyNamesTheInterruptionAndWhatTheUnitTook) {
    const TempFolder folder;
    const std::string file = folder.File(
        "unit.ini", "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-5\nMaxTalkMinutes=5\n");
    struct Case {
        int signal;
        bool json;
    };
    // Pairs each signal with one output format, so two runs cover both signals and both formats.
    for (const Case c : {Case{SIGTERM, false}, Case{SIGHUP, true}}) {
        SCOPED_TRACE(c.signal);
        // The read-back after the write goes unanswered: the write's echo is all there is.
        int reads = 0;
        WireTap tap(HeldUnit(), ByLine([&reads](std::string& line) {
                        // The counter moves on answers for this address only. The first is the
                        // refresh's and passes; the second is the read-back and is dropped.
                        if (line.starts_with("r1> 023A") && ++reads > 1) line.clear();
                    }));
        tap.Unit().WithUnit(Conversation);
        // The long timeout keeps silence from ending the run before the signal does.
        std::vector<std::string> arguments =
            On(tap, {"--timeout", "60", "profile", "apply", file, "--store"});
        if (c.json) arguments.push_back("--json");
        CtlProcess ctl(arguments);
        // The refresh reads the same address a moment before: the read-back is the one after the
        // write.
        const Lines readBack = Join({{"w1 023A 00FB"}, kApplyVolume, {"r1 023A"}});
        const Lines sent = tap.LinesEndingWith(readBack, std::chrono::seconds(20));
        EXPECT_EQ(sent, Join({kRead, readBack}));
        // Sent only after the read-back is on the wire, so the list of sent lines is the same in
        // each run.
        ctl.Signal(c.signal);
        const CtlResult result = ctl.Wait(std::chrono::seconds(20));
        // One status for both signals; it does not depend on which of them came.
        EXPECT_EQ(result.exitCode, 130);
        EXPECT_EQ(result.err,
                  "kabinvox-ctl: stopped before it was done\n"
                  "kabinvox-ctl: Sent to the unit: w1 023A 00FB, ws 0010 0006, ws 0012 A5C3, "
                  "r1 023A\n");
        if (c.json) {
            // The unit's value is -5, not the -20 of the first read: the echo of the write has
            // updated it. The result is still "not_done", because a value counts as set only once
            // its read-back has come.
            EXPECT_EQ(Json::parse(result.out), Json::parse(R"({"done":false,"settings":{
                          "driver_speaker_db":{"result":"not_done","profile":-5,"unit":-5,
                              "reason":"interrupted","lines_sent":true},
                          "max_talk_time_min":{"result":"not_done","profile":5,"unit":10,
                              "reason":"interrupted"}},
                          "store":"skipped","cut":"interrupted",
                          "sent":["w1 023A 00FB","ws 0010 0006","ws 0012 A5C3","r1 023A"]})"));
        } else {
            EXPECT_EQ(result.out,
                      "volume driver-speaker     not confirmed (interrupted, not by the unit): "
                      "its lines were sent, the unit last seen at -5 dB\n"
                      "max talk time             not done (interrupted, not by the unit); the "
                      "unit holds 10 min\n"
                      "store                     not sent (interrupted, not by the unit)\n");
        }
    }
}

// A read the unit answered with "Err" made a save and an apply end with 4, "no answer": the
// unit answered, and refused, which is 5.
TEST(CtlProfileTest, AReadTheUnitRefusesEndsWithTheRefusalsStatus) {
    const TempFolder folder;
    const std::string profile =
        folder.File("unit.ini", "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-30\n");
    // Both commands read the whole unit first, so the same spoilt answer reaches each of them.
    for (const char* command : {"save", "apply"}) {
        SCOPED_TRACE(command);
        WireTap tap(HeldUnit(), ByLine([](std::string& line) {
                        // Register 005F holds the talk time, which the applied profile does not
                        // name. The refusal still decides the status, since the read comes before
                        // anything is applied.
                        if (line.starts_with("rs> 005F: ")) line = "Err 005F: 0003";
                    }));
        tap.Unit().WithUnit(Conversation);
        // The save gets a name not yet in use and the apply the profile written above. The
        // std::string makes this a comparison of text; two char pointers would be compared by
        // address.
        const std::string file =
            command == std::string("save") ? folder.File("saved.ini") : profile;
        const CtlRun run = RunOn(tap, {"--json", "profile", command, file});
        EXPECT_EQ(run.result.exitCode, 5) << run.result.err;
    }
}

// A write the unit answered with "Err" while it took the value read "refused -30 dB; the unit
// reports -30 dB", which says two things at once.
TEST(CtlProfileTest, AWriteAnsweredWithErrThatTookTheValueSaysSo) {
    const TempFolder folder;
    const std::string file =
        folder.File("unit.ini", "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-30\n");
    WireTap tap(HeldUnit(), ByLine([](std::string& line) {
                    // Only the answer to the write is changed. The unit has taken the value, and
                    // the read-back, which begins with "r1>", passes as it is and shows -30 dB.
                    if (line.starts_with("w1> 023A")) line = "Err 023A: 0004";
                }));
    tap.Unit().WithUnit(Conversation);
    const CtlRun apply = RunOn(tap, {"profile", "apply", file});
    // An Err answer counts as a refusal for the status even though the value read back is the one
    // asked for.
    EXPECT_EQ(apply.result.exitCode, 5) << apply.result.err;
    EXPECT_EQ(apply.result.out,
              "volume driver-speaker     the unit answered Err to -30 dB, though it reports "
              "-30 dB\n");
}

// Nothing is sent for a file that cannot be used, and the message names the file, the line and
// the key.
TEST(CtlProfileTest, ABadFileIsRefusedBeforeAnythingIsSent) {
    const TempFolder folder;
    const std::string settings = "[Connection]\nPortName=COM3\n";
    // Each case gives the command, the name and content of the file, and the end of the message.
    // In the messages that have one, the number after the path is the line in the file, counted
    // from 1.
    struct Case {
        const char* name;
        std::string command;
        std::string file;
        std::string text;  // empty: the file is not written
        std::string err;   // after the file's path
    };
    // The binary text needs its length spelled out, because a plain literal would end at the first
    // zero byte: 10 bytes for "[Profile]" and its line end, 16 for the version's line and 3 zeros
    // make 29. The names of 300 letters exceed the 255 bytes common Linux file systems allow.
    // System errors are worded through strerror, so the test follows the C library's text.
    const Case cases[] = {
        {"missing", "apply", "none.ini", "", ": no such file"},
        {"a newer format", "apply", "new.ini", "[Profile]\nFormatVersion=3\n",
         ":2: FormatVersion: 3 is newer than this program reads (1)"},
        {"out of range", "diff", "range.ini", "[Profile]\nFormatVersion=1\nMaxTalkMinutes=45\n",
         ":3: MaxTalkMinutes: 45 is out of range: from 1 to 30 min"},
        {"binary", "apply", "binary.ini", std::string("[Profile]\nFormatVersion=1\n\0\0\0", 29),
         ":3: binary data (a byte 0x00), not a profile"},
        {"a save over the panel's settings", "save", "kabinvox.ini", settings,
         ": no [Profile] section"},
        {"a missing folder, found only after the unit was read", "save", "no folder/unit.ini", "",
         ": cannot be written: " + std::string(std::strerror(ENOENT))},
        {"a name longer than the file system takes, said to be unreadable", "apply",
         std::string(300, 'a') + ".ini", "",
         ": cannot be read: " + std::string(std::strerror(ENAMETOOLONG))},
        {"a name too long to save", "save", std::string(300, 'a') + ".ini", "",
         ": cannot be written: " + std::string(std::strerror(ENAMETOOLONG))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a name alone this yields a path and creates nothing; the "missing" case depends on
        // that.
        const std::string path = folder.File(c.file);
        if (!c.text.empty()) std::ofstream(path, std::ios::binary) << c.text;
        WireTap tap(HeldUnit());
        // Uses RunCtl and not RunOn, which would wait its full 5 s for a meter stop that never
        // comes, as nothing is sent.
        const CtlResult result = RunCtl(On(tap, {"profile", c.command, path}));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        const std::string prefix =
            c.command == "save" ? "kabinvox-ctl: will not write the profile: " : "kabinvox-ctl: ";
        EXPECT_EQ(result.err, prefix + path + c.err + "\n");
        // Covers the saves as well: a target that cannot be written is found before the unit is
        // read, so no reading is done in vain.
        EXPECT_EQ(tap.Lines(), Lines{});
        if (!c.text.empty()) {
            // A refused save must leave the file it was pointed at unchanged, here the settings
            // file without a [Profile] section.
            EXPECT_EQ(ReadFile(path), c.text);
        }
    }
}

// A file name that is no UTF-8, as Linux allows, went into --json output as its raw bytes,
// which no JSON reader takes; each such byte is the replacement character there.
TEST(CtlProfileTest, ANameThatIsNoUtf8StaysJsonInTheOutput) {
    const TempFolder folder;
    // The bytes FF and FE occur nowhere in UTF-8, so neither can be part of a character. The dot
    // after them also ends the last hexadecimal escape.
    const std::string file = folder.File("unit-\xff\xfe.ini");
    WireTap tap(HeldUnit());
    tap.Unit().WithUnit(Conversation);
    const CtlRun save = RunOn(tap, {"--json", "profile", "save", file});
    EXPECT_EQ(save.result.exitCode, 0) << save.result.err;
    Json json;
    // The parser throws on bytes that are no UTF-8. The test stops here in that case, as there
    // would be no "file" to look at.
    ASSERT_NO_THROW(json = Json::parse(save.result.out)) << save.result.out;
    // Two bad bytes give two replacement characters, each EF BF BD in UTF-8. The JSON name is
    // therefore for display and does not open the file.
    EXPECT_EQ(json["file"], folder.File("unit-\xEF\xBF\xBD\xEF\xBF\xBD.ini"));
    // Read by the original bytes; had the file gone to the replaced name, this would read as
    // empty.
    EXPECT_NE(ReadFile(file).find("[Profile]"), std::string::npos) << "saved under its own name";
}

TEST(CtlProfileTest, TheMessagesAreInTheLanguageAskedForAndTheJsonIsNot) {
    const TempFolder folder;
    const std::string file =
        folder.File("unit.ini",
                    "[Profile]\nFormatVersion=1\nHandsets=BOTH\nDriverSpeakerDb=-30\n"
                    "MaxTalkMinutes=3\n");
    const std::string missing = folder.File("none.ini");
    // Holds the whole output for one language. The expected JSON is not in it, since it must be
    // the same for both.
    struct Case {
        const char* language;
        std::string diff;
        std::string apply;
        std::string missingErr;
    };
    // The Russian names are padded to 30 columns and the English ones to 26. The padding counts
    // letters, not bytes: a Cyrillic letter takes two bytes in UTF-8, and padding by bytes would
    // put the values out of line. The word for both handsets is translated too, where the English
    // text and the JSON have BOTH.
    const Case cases[] = {
        {"en",
         "volume driver-speaker     unit -20 dB, profile -30 dB\n"
         "max talk time             unit 10 min, profile 3 min\n",
         "handsets                  already BOTH\n"
         "volume driver-speaker     set to -30 dB\n"
         "max talk time             set to 3 min\n"
         "store                     stored\n",
         "kabinvox-ctl: " + missing + ": no such file\n"},
        {"ru",
         "громкость динамика водителя   в блоке -20 дБ, в профиле -30 дБ\n"
         "макс. время разговора         в блоке 10 мин, в профиле 3 мин\n",
         "трубки                        уже обе\n"
         "громкость динамика водителя   записано -30 дБ\n"
         "макс. время разговора         записано 3 мин\n"
         "сохранение                    сохранено\n",
         "kabinvox-ctl: " + missing + ": нет такого файла\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Each language gets a new unit, because the apply changes it and the next comparison
        // expects the factory's -20 dB and 10 min again.
        WireTap tap(HeldUnit());
        tap.Unit().WithUnit(Conversation);
        const CtlRun diff = RunOn(tap, {"--lang", c.language, "profile", "diff", file});
        EXPECT_EQ(diff.result.exitCode, 5) << diff.result.err;
        EXPECT_EQ(diff.result.out, c.diff);
        // Has to run before the apply, while the unit still differs from the file.
        const CtlRun json = RunOn(tap, {"--lang", c.language, "--json", "profile", "diff", file});
        EXPECT_EQ(Json::parse(json.result.out),
                  Json::parse(R"({"done":false,"equal":false,"differences":{
                      "driver_speaker_db":{"unit":-20,"profile":-30},
                      "max_talk_time_min":{"unit":10,"profile":3}}})"));
        // The handsets agree with the file, so they are missing from the comparison but listed
        // here as "already".
        const CtlRun apply =
            RunOn(tap, {"--lang", c.language, "profile", "apply", file, "--store"});
        EXPECT_EQ(apply.result.exitCode, 0) << apply.result.err;
        EXPECT_EQ(apply.result.out, c.apply);
        // Nothing goes out for a missing file, so this calls RunCtl directly; RunOn would wait in
        // vain for new lines.
        const CtlResult none = RunCtl(On(tap, {"--lang", c.language, "profile", "diff", missing}));
        EXPECT_EQ(none.exitCode, 2);
        EXPECT_EQ(none.err, c.missingErr);
    }
}

}  // namespace
}  // namespace kabinvox::testing
