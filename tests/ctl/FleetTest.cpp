// kabinvox-ctl over a bench of units in one command: each port on its own connection at the
// same time, the results per port, the exit status the worst of them, and a unit that fails
// ending its own port's work alone.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ctl/CtlProcess.h"
#include "tests/ctl/TempFolder.h"
#include "tests/ctl/WireTap.h"
#include "tests/support/StillUnit.h"
#include "tests/support/WireLines.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// When a unit's answers went back: the first and the last.
struct AnswerTimes {
    // Guards both times: the recorder writes them as answers pass through the tap, and the test
    // reads them under the same lock.
    std::mutex mutex;
    // Empty until an answer has gone back, so a unit that never answered can be told from one that
    // did.
    std::optional<Clock::time_point> first;
    Clock::time_point last;
    // The returned callback keeps a pointer to this object, so the object must stay at its address
    // and outlive the tap that holds the callback. It only notes the time and leaves the answer's
    // text as it is.
    WireTap::Spoil Recorder() {
        return [this](std::string&) {
            const std::lock_guard lock(mutex);
            const auto now = Clock::now();
            if (!first) first = now;
            last = now;
        };
    }
};

// A still unit with its clock held, in a conversation so that its volumes show.
sim::ServerOptions Bench(bool silent = false, int lateMs = 0) {
    sim::ServerOptions options = StillUnit();
    options.holdClock = true;
    options.faults.silent = silent;
    options.faults.late = std::chrono::milliseconds(lateMs);
    return options;
}
void Conversation(sim::Unit& unit) { unit.Set(p::Unit::System, p::sysreg::kMode, 1); }

// Parsing throws on a line that isn't whole JSON, so output of a program still running must first
// be cut after its last newline. Empty output gives an empty list.
std::vector<Json> JsonLines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
}

// A row of simulated units, each behind its own tap and already in a conversation. The default
// silentAt matches no index, so every unit answers unless a test picks one.
struct Bench8 {
    explicit Bench8(std::size_t count, std::size_t silentAt = SIZE_MAX, int lateMs = 0) {
        for (std::size_t i = 0; i < count; ++i) {
            // Held by pointer because the recorder keeps the address: growing the vector moves the
            // pointers, not the objects.
            times.push_back(std::make_unique<AnswerTimes>());
            taps.push_back(
                std::make_unique<WireTap>(Bench(i == silentAt, lateMs), times.back()->Recorder()));
            taps.back()->Unit().WithUnit(Conversation);
        }
    }
    std::vector<std::string> Ports() const {
        std::vector<std::string> arguments;
        for (const auto& tap : taps) arguments.insert(arguments.end(), {"-p", tap->PortPath()});
        return arguments;
    }
    // Declared before the taps so that it is destroyed after them; their recorders write into
    // these objects.
    std::vector<std::unique_ptr<AnswerTimes>> times;
    std::vector<std::unique_ptr<WireTap>> taps;
};

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CtlFleetTest, EightUnitsTakeAProfileAtOnceWithAJsonLineEach) {
    const TempFolder folder;
    const std::string file = folder.File(
        "bench.ini", "[Profile]\nFormatVersion=1\nDriverSpeakerDb=-30\nMaxTalkMinutes=3\n");
    // Late answers, as over a real line: one unit after another would let each finish before
    // the next began.
    Bench8 bench(8, SIZE_MAX, 60);
    const CtlResult result = RunCtl(Plus(bench.Ports(), {"profile", "apply", file, "--json"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> lines = JsonLines(result.out);
    // A fatal check, since the loop below indexes the taps by line number.
    ASSERT_EQ(lines.size(), 8U) << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].at("port"), bench.taps[i]->PortPath()) << "in the order given";
        EXPECT_EQ(lines[i].at("exit"), 0);
        EXPECT_EQ(lines[i].at("result").at("done"), true);
        EXPECT_EQ(lines[i].at("result").at("settings").at("driver_speaker_db").at("unit"), -30);
        EXPECT_FALSE(lines[i].contains("error"));
        bench.taps[i]->Unit().WithUnit([](sim::Unit& unit) {
            EXPECT_EQ(unit.EffectiveVolume(p::Channel::DriverSpeaker), -30);
        });
    }
    // At once: every unit had its first answer before any had its last.
    Clock::time_point lastFirst{};
    // Starts at the largest value so that the first minimum replaces it. Were two units served in
    // turn, with answers at 60 and 120 ms and then at 180 and 240 ms, lastFirst would be 180 and
    // firstLast 120, and the comparison below would fail.
    Clock::time_point firstLast = Clock::time_point::max();
    for (const auto& times : bench.times) {
        const std::lock_guard lock(times->mutex);
        ASSERT_TRUE(times->first);
        lastFirst = std::max(lastFirst, *times->first);
        firstLast = std::min(firstLast, times->last);
    }
    EXPECT_LT(lastFirst, firstLast);
}

TEST(CtlFleetTest, ASilentUnitGivesFourForItselfAloneAndTheWorstCodeIsTheExitStatus) {
    const TempFolder folder;
    const std::string file =
        folder.File("bench.ini", "[Profile]\nFormatVersion=1\nMaxTalkMinutes=4\n");
    // The silent unit sits in the middle, so the unit after it shows that its failure doesn't stop
    // the later ports.
    Bench8 bench(3, 1);
    const CtlResult result =
        RunCtl(Plus(bench.Ports(), {"-j", "-t", "0.5", "profile", "apply", file}));
    EXPECT_EQ(result.exitCode, 4) << result.err;
    const std::vector<Json> lines = JsonLines(result.out);
    ASSERT_EQ(lines.size(), 3U) << result.out;
    EXPECT_EQ(lines[0].at("exit"), 0);
    EXPECT_EQ(lines[1].at("exit"), 4);
    EXPECT_EQ(lines[1].at("result").at("done"), false);
    EXPECT_EQ(lines[1].at("error").at("kind"), "no_answer");
    EXPECT_EQ(lines[1].at("error").at("code"), 4);
    EXPECT_EQ(lines[2].at("exit"), 0);
    for (const std::size_t i : {0U, 2U}) {
        bench.taps[i]->Unit().WithUnit([](sim::Unit& unit) {
            // The profile gives minutes and the register holds seconds: 4 * 60 = 240.
            EXPECT_EQ(unit.Read(p::Unit::System, p::sysreg::kMaxTalkTime), 240);
        });
    }

    // A port that cannot be opened (3) beside the silent unit (4): the highest.
    const std::string missing = folder.File("ttyNone");
    // The missing port is named last, so an exit status taken from the last port would be 3, not
    // 4.
    const CtlResult text = RunCtl(Plus(bench.Ports(), {"-p", missing, "-t", "0.5", "status"}));
    EXPECT_EQ(text.exitCode, 4);
    // A block per port, headed by its name, in the order given.
    std::size_t at = 0;
    for (const std::string& port : {bench.taps[0]->PortPath(), bench.taps[1]->PortPath(),
                                    bench.taps[2]->PortPath(), missing}) {
        // Each search starts behind the previous header, so a block out of order is not found. The
        // newline after the colon tells a header from an error line, where the port's name is
        // followed by a colon and a space.
        const std::size_t header = text.out.find(port + ":\n", at);
        ASSERT_NE(header, std::string::npos) << port << "\n" << text.out;
        at = header + port.size();
    }
    EXPECT_NE(text.out.find("  mode"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  no well-formed answer within 0.5 s"), std::string::npos);
    EXPECT_NE(text.out.find(missing + ": "), std::string::npos);
}

TEST(CtlFleetTest, PortsFromAFileOneALine) {
    const TempFolder folder;
    Bench8 bench(2);
    // A comment, an empty line, leading and trailing blanks and a carriage return surround the
    // names; two result lines mean that none of them became a port or part of a name.
    const std::string list =
        folder.File("ports", "# the bench\n\n" + bench.taps[0]->PortPath() + "\n  " +
                                 bench.taps[1]->PortPath() + "  \r\n");
    const CtlResult result = RunCtl({"--ports-from", list, "--json", "status"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Json> lines = JsonLines(result.out);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1].at("port"), bench.taps[1]->PortPath());
    EXPECT_EQ(lines[1].at("result").at("mode"), 1);
    EXPECT_EQ(RunCtl({"-p", bench.taps[0]->PortPath(), "-p", bench.taps[0]->PortPath(), "status"})
                  .exitCode,
              2)
        << "one port twice";
}

// Each change comes with its port; a unit that hangs up ends its own watch, the other goes on.
TEST(CtlFleetTest, AWatchOverTwoPortsPrintsEachChangeWithItsPortAndAHangUpEndsOnlyItsOwn) {
    Bench8 bench(2);
    const std::string first = bench.taps[0]->PortPath();
    const std::string second = bench.taps[1]->PortPath();
    CtlProcess watch(Plus(bench.Ports(), {"watch", "--json"}));
    const auto lineFor = [](const std::string& port, const std::string& holding) {
        // Captures copies of both strings, as the temporaries passed in are gone by the time the
        // predicate runs.
        return [=](const std::string& out) {
            // Keeps only whole lines, as the program may be halfway through writing one. With no
            // newline yet, npos + 1 wraps to 0 and nothing is parsed.
            for (const Json& line : JsonLines(out.substr(0, out.rfind('\n') + 1)))
                if (line.at("port") == port && line.dump().find(holding) != std::string::npos)
                    return true;
            return false;
        };
    };
    // Both watches must be running before one is cut off, or the hang-up could come before its
    // port had shown anything.
    ASSERT_TRUE(watch.WaitForOutput(lineFor(first, "mode")));
    ASSERT_TRUE(watch.WaitForOutput(lineFor(second, "mode")));
    bench.taps[0]->HangUp();
    ASSERT_TRUE(watch.WaitForOutput(lineFor(first, "no_answer")));
    // Changed only after the first port's failure was seen, so the line awaited next proves that
    // the second watch outlived it. 420 seconds print as 7 minutes.
    bench.taps[1]->Unit().WithUnit(
        [](sim::Unit& unit) { unit.Set(p::Unit::System, p::sysreg::kMaxTalkTime, 420); });
    ASSERT_TRUE(watch.WaitForOutput(lineFor(second, "\"max_talk_time_min\":7")));
    // The second watch would go on otherwise. The exit status is still 4, from the port that hung
    // up earlier.
    watch.Signal(SIGINT);
    const CtlResult result = watch.Wait();
    EXPECT_EQ(result.exitCode, 4) << result.err;
    for (const Json& line : JsonLines(result.out)) EXPECT_TRUE(line.contains("port")) << line;
}

}  // namespace
}  // namespace kabinvox::testing
