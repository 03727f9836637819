// A profile run without a window, a process or a clock: the test is the owner, sending what the
// run asks to a simulated unit and handing its answers to the log, or holding them back.

#include "unit/ProfileRun.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "protocol/Sequences.h"
#include "tests/sim/AnswerText.h"
#include "tools/sim/Unit.h"
#include "unit/ProfileText.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using unit::ApplyOutcome;
using unit::ReadState;
using unit::RunCut;
using unit::RunKind;
using unit::RunRequest;
using unit::Setting;

// The owner's side: every line sent goes to the unit, whose answers wait until delivered.
struct Owner {
    // The mode is set before the connect lines go out, so whatever they read already reflects it.
    // Delivering the answers at once leaves nothing due when a test starts its run.
    explicit Owner(std::uint16_t mode) {
        sim::UnitOptions options;
        options.scenario = sim::ScenarioName::Still;
        unit.emplace(options);
        unit->Set(p::Unit::System, p::sysreg::kMode, mode);
        for (const std::string& line : p::ConnectLines()) Send(line);
        Deliver();
    }
    // The unit acts on the line at once and only its answer is held in the queue. A test can thus
    // withhold or lose an answer while the register has already changed. A line without a parsable
    // answer still counts as sent in the log.
    void Send(const std::string& line) {
        log.Sent(line);
        sent.push_back(line);
        if (const auto answer = sim::test::ParseAnswer(unit->Answer(line))) due.push_back(*answer);
    }
    // The run's request done as an owner does it: a read as the poll's refresh sends it.
    void Carry(const RunRequest& request) {
        // The lines of a read request are not used, so the run has to find its values among the
        // answers to a whole refresh.
        const p::Lines lines =
            request.kind == RunRequest::Kind::Read ? p::PollLines(false, true) : request.lines;
        for (const std::string& line : lines) Send(line);
    }
    // Answers reach the log in the order the unit gave them, at most the given number; the rest
    // stay due. An empty queue ends the loop early.
    void Deliver(std::size_t most = SIZE_MAX) {
        for (; most > 0 && !due.empty(); --most) {
            log.Take(due.front());
            due.pop_front();
        }
    }
    // Runs to the end with every answer delivered.
    void RunThrough(unit::ProfileRun& run) {
        // The pointer follows the request that Start and then Next hand out. Each round sends it,
        // delivers the answers, checks that the run has what it waits for, and only then moves on.
        for (const RunRequest* request = &run.Start(log); run.Running();) {
            Carry(*request);
            Deliver();
            // A failure here leaves this function, not the test that called it, so the caller's
            // own checks still run on the unfinished run.
            ASSERT_TRUE(run.Answered(log));
            request = &run.Next(log);
        }
    }

    // Optional because the options must be filled in before the unit can be built in the
    // constructor's body.
    std::optional<sim::Unit> unit;
    p::AnswerLog log;
    // Holds the connect and refresh lines too, unlike the outcome's own list of sent lines.
    p::Lines sent;
    // Tests change or remove entries here to play an answer that was refused or lost on the way.
    std::deque<p::ResponseLine> due;
};

constexpr std::uint16_t kTalk = 1;
constexpr std::uint16_t kKey = p::kDefaultCommandKey;

// Settings that are not listed stay without a value, so a run does not ask for them.
unit::UnitProfile Profile(std::initializer_list<std::pair<Setting, int>> values) {
    unit::UnitProfile profile;
    for (const auto& [setting, value] : values) profile[setting] = value;
    return profile;
}

// A waiting unit hides its volumes without refusing anything, so the run ends uncut and without a
// refusal, yet not whole.
TEST(ProfileRunTest, AWaitingUnitsVolumesAreLeftAndTheRunIsNotWhole) {
    for (const RunKind kind : {RunKind::Save, RunKind::Compare, RunKind::Apply}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Owner owner(p::kModeWaiting);
        unit::ProfileRun run(kind,
                             Profile({{Setting::Handsets, 3},
                                      {Setting::DriverSpeaker, -20},
                                      {Setting::PassengerHandset, -10},
                                      {Setting::MaxTalkTime, 10}}),
                             kKey, false);
        owner.RunThrough(run);
        const unit::RunOutcome& outcome = run.Outcome();
        EXPECT_FALSE(outcome.Whole());
        EXPECT_FALSE(outcome.Refused());
        EXPECT_EQ(outcome.cut, RunCut::None);
        // A save wants all four volumes whatever the profile says. Compare and apply look only at
        // the two volumes the profile names.
        const std::vector<Setting> volumes =
            kind == RunKind::Save
                ? std::vector<Setting>{Setting::DriverSpeaker, Setting::DriverHandset,
                                       Setting::PassengerSpeaker, Setting::PassengerHandset}
                : std::vector<Setting>{Setting::DriverSpeaker, Setting::PassengerHandset};
        EXPECT_EQ(outcome.Left(), volumes);
    }
}

TEST(ProfileRunTest, ATalkingUnitIsSetSettingBySettingAndTheHandsetsNeedNoSecondRead) {
    Owner owner(kTalk);
    unit::ProfileRun run(
        RunKind::Apply,
        Profile(
            {{Setting::Handsets, 1}, {Setting::DriverSpeaker, -30}, {Setting::MaxTalkTime, 10}}),
        kKey, true);
    // Taken after the connect lines, so the difference at the end counts this run's lines alone.
    const std::size_t before = owner.sent.size();
    owner.RunThrough(run);
    const unit::RunOutcome& outcome = run.Outcome();
    EXPECT_TRUE(outcome.Whole());
    EXPECT_EQ(outcome.applied[0].outcome, ApplyOutcome::Set);
    EXPECT_EQ(outcome.applied[1].outcome, ApplyOutcome::Set);
    EXPECT_EQ(outcome.applied[5].outcome, ApplyOutcome::AlreadyEqual);
    EXPECT_EQ(outcome.store, unit::StoreOutcome::Stored);
    // Handsets are written and read within one step, so no second rs 005E follows. The speaker's
    // -30 dB goes out as 256 - 30 = 226, or 0x00E2, and is read back by a line of its own. Talk
    // time already is 10 minutes and sends nothing; the store comes last.
    const p::Lines expected = {"ws 005E 0001", "rs 005E", "w1 023A 00E2", "ws 0010 0006",
                               "ws 0012 A5C3", "r1 023A", "ws 0010 0001", "ws 0012 A5C3"};
    EXPECT_EQ(outcome.sent, expected);
    // The outcome lists the eight lines of the steps and the store but not the opening refresh,
    // which is why the refresh is added here.
    EXPECT_EQ(owner.sent.size() - before, p::PollLines(false, true).size() + expected.size());
}

// Answers held back, then the owner's wait ends: what came counts, the rest is cut short.
TEST(ProfileRunTest, ARunCutShortKeepsWhatTheUnitWasSeenToTake) {
    struct Case {
        const char* name;
        RunCut cut;
        std::size_t delivered;  // of the volume step's three answers
        // The last driver's speaker volume the log saw: the write's echo already shows -5, and
        // without it the -20 from the opening refresh stands.
        std::optional<int> seen;
    };
    const Case cases[] = {
        {"interrupted after the write's echo", RunCut::Interrupted, 1, -5},
        {"disconnected before any answer", RunCut::Disconnected, 0, -20},
        {"silent after every line but the read-back", RunCut::Silent, 3, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner(kTalk);
        // Sets the speaker to -20 dB (236 - 256), so that the old value is known and differs from
        // the wanted -5.
        owner.unit->Set(p::Unit::Station1, p::stationreg::kSpeakerVolume, 0x00EC);
        unit::ProfileRun run(RunKind::Apply,
                             Profile({{Setting::DriverSpeaker, -5}, {Setting::MaxTalkTime, 5}}),
                             kKey, true);
        owner.Carry(run.Start(owner.log));
        owner.Deliver();
        // Kept as a copy, because its lines are needed below after the run may have moved on to
        // the read-back.
        const RunRequest step = run.Next(owner.log);
        ASSERT_EQ(step.setting, Setting::DriverSpeaker);
        owner.Carry(step);
        owner.Deliver(c.delivered);
        p::Lines sent = step.lines;
        // True only when all three answers came. The run then asks for the read-back, which goes
        // out but is never delivered.
        if (run.Answered(owner.log)) {
            const RunRequest& readBack = run.Next(owner.log);
            owner.Carry(readBack);
            sent.push_back(readBack.lines.front());
        }
        EXPECT_FALSE(run.Answered(owner.log));
        run.Cut(c.cut, owner.log);
        EXPECT_FALSE(run.Running());
        const unit::RunOutcome& outcome = run.Outcome();
        EXPECT_EQ(outcome.cut, c.cut);
        EXPECT_FALSE(outcome.Whole());
        EXPECT_EQ(outcome.cutDuring, Setting::DriverSpeaker);
        // The echo shows the new value as seen, but only a read-back settles a step, so the
        // setting counts as not done.
        EXPECT_EQ(outcome.applied[1].outcome, ApplyOutcome::NotDone);
        EXPECT_EQ(outcome.seen[1].state, ReadState::Read);
        EXPECT_EQ(outcome.seen[1].value, c.seen);
        EXPECT_EQ(outcome.store, unit::StoreOutcome::Skipped);
        EXPECT_EQ(outcome.sent, sent);
        // The cut step is left, and so is the talk time, whose step was never reached.
        EXPECT_EQ(outcome.Left(),
                  (std::vector<Setting>{Setting::DriverSpeaker, Setting::MaxTalkTime}));
    }
}

TEST(ProfileRunTest, AStoreWhoseAnswersCameBeforeTheCutIsStored) {
    Owner owner(kTalk);
    unit::ProfileRun run(RunKind::Apply, Profile({{Setting::MaxTalkTime, 5}}), kKey, true);
    for (const RunRequest* request = &run.Start(owner.log);;) {
        owner.Carry(*request);
        owner.Deliver();
        // Stops once the store's answers are in the log but before the run is told to look at
        // them. The cut itself must therefore take them in, or a store that was done would be
        // reported as missing.
        if (request->lines == p::StoreLines(kKey)) break;
        request = &run.Next(owner.log);
    }
    run.Cut(RunCut::Interrupted, owner.log);
    EXPECT_EQ(run.Outcome().store, unit::StoreOutcome::Stored);
    EXPECT_EQ(run.Outcome().applied[5].outcome, ApplyOutcome::Set);
}

// The unit dropped one answer and answered the next line: the run need not wait for it.
TEST(ProfileRunTest, ALineWhoseAnswerWasGivenUpEndsTheWaitAsUnanswered) {
    Owner owner(kTalk);
    unit::ProfileRun run(RunKind::Save, {}, kKey, false);
    owner.Carry(run.Start(owner.log));
    // The answer to the passenger's handset read is lost on the line.
    std::erase_if(owner.due, [](const p::ResponseLine& answer) {
        // The prefix has to be checked as well, since the driver's handset is read at the same
        // address.
        return answer.prefix == p::ResponsePrefix::R2 &&
               answer.address == p::stationreg::kHandsetVolume;
    });
    // Nothing has been delivered yet, so the run still waits.
    EXPECT_FALSE(run.Answered(owner.log));
    owner.Deliver();
    // The answers to later lines show that the missing one will not come, so the wait ends with
    // that setting unanswered.
    ASSERT_TRUE(run.Answered(owner.log));
    run.Next(owner.log);
    EXPECT_EQ(run.Outcome().Left(), std::vector<Setting>{Setting::PassengerHandset});
    // Passes each text through unchanged, so the words expected below are the very ones the
    // settings text is built from; they say that the value was not saved because no answer came.
    const auto say = [](std::string_view text) { return std::string(text); };
    EXPECT_EQ(
        unit::SettingText(run.Outcome(), Setting::PassengerHandset, unit::HandsetStyle::Words, say),
        "не сохранено: нет ответа");
}

// The write's echo is lost or refused; the poll's next answer gives it up, and the read-back
// alone tells what the unit holds.
TEST(ProfileRunTest, AWriteWhoseEchoWasLostIsJudgedByItsReadBackNotCalledRefused) {
    struct Case {
        const char* name;
        bool errEcho;       // the unit answered "Err" in place of the echo
        bool unitKeepsOld;  // the unit still holds its old value at the read-back
        ApplyOutcome expected;
        int kept;
    };
    const Case cases[] = {
        {"echo lost, read back as asked: set", false, false, ApplyOutcome::Set, -12},
        {"echo lost, read back the old value: refused", false, true, ApplyOutcome::Refused, -20},
        {"Err for the write, read back as asked: refused", true, false, ApplyOutcome::Refused, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner(kTalk);
        owner.unit->Set(p::Unit::Station1, p::stationreg::kSpeakerVolume, 0x00EC);
        unit::ProfileRun run(RunKind::Apply, Profile({{Setting::DriverSpeaker, -12}}), kKey, false);
        owner.Carry(run.Start(owner.log));
        owner.Deliver();
        const RunRequest step = run.Next(owner.log);
        ASSERT_EQ(step.setting, Setting::DriverSpeaker);
        // The unit takes -12 as soon as the line is sent. What follows changes only the answers
        // still due, or puts the old value back.
        owner.Carry(step);
        for (p::ResponseLine& answer : owner.due)
            if (answer.prefix == p::ResponsePrefix::W1) answer.prefix = p::ResponsePrefix::Err;
        // Unless the row wants the Err, all the step's answers are lost, not just the echo. With
        // the Err, the other two arrive as usual.
        if (!c.errEcho) owner.due.clear();
        // Done after the write and before the read-back, so the read-back finds 0x00EC, which is
        // -20, as if the write had not taken effect.
        if (c.unitKeepsOld)
            owner.unit->Set(p::Unit::Station1, p::stationreg::kSpeakerVolume, 0x00EC);
        // Its answer comes after the lost ones and lets the log give them up. Without it the run
        // would go on waiting for the step.
        owner.Send(p::ReadCommand(p::Unit::System, p::sysreg::kMode));  // the poll's own
        owner.Deliver();
        ASSERT_TRUE(run.Answered(owner.log));
        const RunRequest& readBack = run.Next(owner.log);
        ASSERT_EQ(readBack.lines, p::Lines{"r1 023A"});
        owner.Carry(readBack);
        owner.Deliver();
        ASSERT_TRUE(run.Answered(owner.log));
        // Judges the read-back. With one step and no store asked for, this also ends the run.
        run.Next(owner.log);
        ASSERT_FALSE(run.Running());
        const unit::RunOutcome& outcome = run.Outcome();
        // A lost echo leaves the decision to the read-back: -12 is Set and -20 is Refused. An Err
        // outweighs the read-back, so that row is refused although the unit holds -12.
        EXPECT_EQ(outcome.applied[1].outcome, c.expected);
        EXPECT_EQ(outcome.applied[1].kept.value, c.kept);
        EXPECT_EQ(outcome.Refused(), c.expected == ApplyOutcome::Refused);
        EXPECT_EQ(outcome.Whole(), c.expected == ApplyOutcome::Set);
    }
}

}  // namespace
}  // namespace kabinvox::testing
