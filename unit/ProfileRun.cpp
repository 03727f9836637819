/*
 * Runs a save, compare or apply of a unit profile as a state machine that hands out requests and
 * takes the answers from the caller's log. Start asks for the read; each Next uses up the answers
 * of the current stage and gives the next request, so the caller waits for Answered before calling
 * it. A save or compare ends after the read, while an apply walks the steps of an ApplyPlan built
 * from that read and then sends the store lines if the plan gives them. Cut ends a run early from
 * whichever stage it has reached. Both ways out pass through Finish, which copies the plan's
 * results into the outcome.
 */
#include "unit/ProfileRun.h"

#include <algorithm>

namespace kabinvox::unit {

namespace p = protocol;

namespace {

// The enumerator's number is the array index, so the values of Setting have to stay below
// kSettingCount.
Reading& SeenOf(RunOutcome& outcome, Setting setting) {
    return outcome.seen[static_cast<std::size_t>(setting)];
}

// A refused setting is not left over: it was tried, and Refused() reports it.
bool ApplyLeft(ApplyOutcome outcome) {
    return outcome == ApplyOutcome::NotApplicable || outcome == ApplyOutcome::NotDone;
}

}  // namespace

p::Lines ProfileReadLines() {
    p::Lines lines = {p::ReadCommand(p::Unit::System, p::sysreg::kMode)};
    for (const Setting setting : kSettings) lines.push_back(ReadLineOf(setting));
    return lines;
}

bool RunOutcome::Whole() const {
    // A cut makes the run incomplete even if every setting was done before it, for example when it
    // came during the store.
    if (cut != RunCut::None || !read) return false;
    switch (kind) {
        case RunKind::Save:
            return std::ranges::all_of(unit.settings,
                                       [](const Reading& r) { return r.state == ReadState::Read; });
        case RunKind::Compare:
            return AllEqual(comparisons);
        case RunKind::Apply:
            break;
    }
    // A store that was asked for but skipped, refused or unanswered keeps the apply from being
    // whole even with every setting in place.
    return std::ranges::all_of(applied,
                               [](const SettingResult& r) {
                                   return r.outcome == ApplyOutcome::NotInProfile ||
                                          r.outcome == ApplyOutcome::AlreadyEqual ||
                                          r.outcome == ApplyOutcome::Set;
                               }) &&
           (store == StoreOutcome::NotAsked || store == StoreOutcome::Stored);
}

std::vector<Setting> RunOutcome::Left() const {
    std::vector<Setting> left;
    for (const Setting setting : kSettings) {
        const auto i = static_cast<std::size_t>(setting);
        bool isLeft = false;
        switch (kind) {
            case RunKind::Save:
                isLeft = unit.settings[i].state != ReadState::Read;
                break;
            case RunKind::Compare:
                // A setting that differs is not left, since it was compared; before the read,
                // every wanted one is.
                isLeft = comparisons[i].wanted &&
                         (!read || comparisons[i].result == Comparison::NotComparable);
                break;
            case RunKind::Apply:
                isLeft = ApplyLeft(applied[i].outcome);
                break;
        }
        if (isLeft) left.push_back(setting);
    }
    return left;
}

bool RunOutcome::Refused() const {
    // For a compare, one differing setting is enough, even if others could not be compared.
    if (kind == RunKind::Compare)
        return std::ranges::any_of(comparisons, [](const SettingComparison& c) {
            return c.result == Comparison::Differs;
        });
    if (kind == RunKind::Save) return false;
    return store == StoreOutcome::Refused ||
           std::ranges::any_of(
               applied, [](const SettingResult& r) { return r.outcome == ApplyOutcome::Refused; });
}

ProfileRun::ProfileRun(RunKind kind, UnitProfile profile, std::uint16_t commandKey, bool store)
    : kind_(kind), profile_(std::move(profile)), commandKey_(commandKey), store_(store) {
    outcome_.kind = kind;
    // Until the unit is read, every value of the profile is still to do.
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        // Both arrays are filled whatever the kind; the outcome's methods look at the one that
        // belongs to it.
        outcome_.comparisons[i].wanted = profile_.values[i];
        outcome_.applied[i].wanted = profile_.values[i];
        if (profile_.values[i]) {
            outcome_.comparisons[i].result = Comparison::NotComparable;
            outcome_.applied[i].outcome = ApplyOutcome::NotDone;
        }
    }
    // Finish replaces this with the plan's answer; it stands if the run is cut before there is a
    // plan.
    if (kind == RunKind::Apply && store) outcome_.store = StoreOutcome::Skipped;
}

const RunRequest& ProfileRun::Start(const p::AnswerLog& log) {
    return Ask(Stage::Read, {RunRequest::Kind::Read, ProfileReadLines(), {}, 0}, log);
}

const RunRequest& ProfileRun::Ask(Stage stage, RunRequest request, const p::AnswerLog& log) {
    stage_ = stage;
    request_ = std::move(request);
    // Answers are matched by line text, so the mark keeps an older answer to the same line from
    // counting. It has to be taken before the caller sends anything.
    since_ = log.NextSend();
    // Reads are left out because the poll sends them, not the run.
    if (request_.kind == RunRequest::Kind::Send)
        outcome_.sent.insert(outcome_.sent.end(), request_.lines.begin(), request_.lines.end());
    return request_;
}

bool ProfileRun::Answered(const p::AnswerLog& log) const {
    if (!Running()) return false;
    // A line that has not gone out yet fails both tests, so the run goes on waiting for it.
    return std::ranges::all_of(request_.lines, [&](const std::string& line) {
        return log.AnswerSince(line, since_) ||
               (log.SentSince(line, since_) && !log.Awaiting(line, since_));
    });
}

const RunRequest& ProfileRun::Next(const p::AnswerLog& log) {
    switch (stage_) {
        case Stage::Idle:
        case Stage::Done:
            break;
        case Stage::Read:
            TakeRead(log);
            if (kind_ != RunKind::Apply) return Finish();
            // The plan needs the unit's present values, so it can't be built before TakeRead.
            plan_.emplace(outcome_.unit, profile_, commandKey_, store_);
            step_ = 0;
            return NextStep(log);
        case Stage::Lines: {
            // SeeStep has to come first: in this stage it also sets taken_, which RecordStep
            // passes to the plan.
            SeeStep(log);
            const ApplyStep& step = plan_->Steps()[step_];
            // The handsets' own lines end with their read-back, as the check boxes send them.
            if (step.lines.back() != step.readBack)
                return Ask(Stage::ReadBack, {RunRequest::Kind::Send, {step.readBack}, {}, 0}, log);
            RecordStep(log);
            ++step_;
            return NextStep(log);
        }
        case Stage::ReadBack:
            // Here SeeStep leaves taken_ as the step's own lines set it.
            SeeStep(log);
            RecordStep(log);
            ++step_;
            return NextStep(log);
        case Stage::Store:
            RecordStore(log);
            return Finish();
    }
    return request_;
}

void ProfileRun::Cut(RunCut cut, const p::AnswerLog& log) {
    if (!Running()) return;
    // What did come is kept: a read that came whole, a step the unit confirmed.
    const bool answered = Answered(log);
    switch (stage_) {
        case Stage::Idle:
        case Stage::Done:
            break;
        case Stage::Read:
            if (answered) {
                TakeRead(log);
                // The plan is built although no step will run, because Finish takes the results
                // from it.
                if (kind_ == RunKind::Apply)
                    plan_.emplace(outcome_.unit, profile_, commandKey_, store_);
            }
            break;
        case Stage::Lines:
        case Stage::ReadBack: {
            SeeStep(log);
            const ApplyStep& step = plan_->Steps()[step_];
            // While the step's lines are out, an answer to the read-back line counts only if that
            // line ends the step; otherwise it may belong to another read of the register. It is
            // checked besides Answered, which also accepts a line that was given up.
            const bool readBackCame =
                log.AnswerSince(step.readBack, stepSince_).has_value() &&
                (stage_ == Stage::ReadBack || step.lines.back() == step.readBack);
            if (answered && readBackCame)
                RecordStep(log);
            else
                outcome_.cutDuring = step.setting;
            break;
        }
        case Stage::Store:
            if (answered)
                RecordStore(log);
            else
                plan_->RecordStore(std::nullopt);
            break;
    }
    outcome_.cut = cut;
    Finish();
}

const RunRequest& ProfileRun::NextStep(const p::AnswerLog& log) {
    if (step_ == plan_->Steps().size()) return StoreOrFinish(log);
    const ApplyStep& step = plan_->Steps()[step_];
    // stepSince_ spans both requests of a step, whereas since_ moves on with the read-back
    // request.
    stepSince_ = log.NextSend();
    taken_ = false;
    return Ask(Stage::Lines, {RunRequest::Kind::Send, step.lines, step.setting, step.wanted}, log);
}

const RunRequest& ProfileRun::StoreOrFinish(const p::AnswerLog& log) {
    // The plan decides whether a store is due; without lines the run ends here.
    if (const auto lines = plan_->StoreLines())
        return Ask(Stage::Store, {RunRequest::Kind::Send, *lines, {}, 0}, log);
    return Finish();
}

const RunRequest& ProfileRun::Finish() {
    // Without a plan, as in a save, a compare or an apply cut before its read, the constructor's
    // values stand.
    if (plan_) {
        outcome_.applied = plan_->Results();
        outcome_.store = plan_->Store();
    }
    stage_ = Stage::Done;
    // A default request has kind Done, which is what turns Running() false.
    request_ = {};
    return request_;
}

void ProfileRun::TakeRead(const p::AnswerLog& log) {
    outcome_.unit = UnitReadingFrom(log, since_);
    // The read counts as done even if some registers were refused; each setting's state tells
    // that.
    outcome_.read = true;
    outcome_.seen = outcome_.unit.settings;
    if (kind_ == RunKind::Compare) outcome_.comparisons = Compare(outcome_.unit, profile_);
}

void ProfileRun::SeeStep(const p::AnswerLog& log) {
    const ApplyStep& step = plan_->Steps()[step_];
    // A write's echo shows the register holding what was written.
    if (log.Confirmed(step.lines.front(), stepSince_))
        SeenOf(outcome_, step.setting) = {ReadState::Read, step.wanted, 0};
    // The read-back overrides the echo: if -20 was written and echoed but -18 is read back, seen
    // ends at -18.
    if (const auto readBack = log.AnswerSince(step.readBack, stepSince_))
        SeenOf(outcome_, step.setting) = ReadingOf(step.setting, readBack, outcome_.unit.mode);
    // Only an "Err" refuses: an echo lost on the line leaves the read-back to tell.
    if (stage_ == Stage::Lines)
        taken_ = std::ranges::none_of(step.lines, [&](const std::string& line) {
            const auto answer = log.AnswerSince(line, stepSince_);
            return answer && answer->prefix == p::ResponsePrefix::Err;
        });
}

void ProfileRun::RecordStore(const p::AnswerLog& log) {
    const auto all = [&](auto answered) { return std::ranges::all_of(request_.lines, answered); };
    // Answered lets a given-up line through, so a missing answer is looked for again and recorded
    // as nullopt, apart from true for all confirmed and false for a line answered otherwise.
    if (!all([&](const std::string& line) { return log.AnswerSince(line, since_).has_value(); }))
        return plan_->RecordStore(std::nullopt);
    plan_->RecordStore(all([&](const std::string& line) { return log.Confirmed(line, since_); }));
}

void ProfileRun::RecordStep(const p::AnswerLog& log) {
    const ApplyStep& step = plan_->Steps()[step_];
    // The read-back may be missing here, and the plan is then given an empty optional.
    plan_->Record(step_, taken_, log.AnswerSince(step.readBack, stepSince_));
}

}  // namespace kabinvox::unit
