#pragma once
// One run of a profile over a connection, save, compare or apply, as a driver that keeps no
// clock and sends nothing: it asks its owner for the unit's read, for lines to send or for
// nothing more, and reads the answers from the owner's answer log. The owner waits and tells
// the run when its wait ended some other way. The outcome says what was read, compared or set,
// what was skipped and why, and what was cut short. Owned by whoever drives the line (the
// window's profiles, kabinvox-ctl's profile commands) on its one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/AnswerLog.h"
#include "protocol/Sequences.h"
#include "unit/ProfilePlan.h"
#include "unit/UnitProfile.h"

namespace kabinvox::unit {

enum class RunKind : std::uint8_t { Save, Compare, Apply };

// Why a run ended before it was through.
enum class RunCut : std::uint8_t {
    None,
    Silent,        // the unit left a line unanswered for the whole answer time
    Disconnected,  // the connection ended under the run: the operator, a lost port, a hang-up
    Interrupted,   // a signal or the window's close, not the unit's doing
};

// What the owner is to do next.
struct RunRequest {
    enum class Kind : std::uint8_t {
        Read,  // ask for the poll's refresh and wait for the answers to `lines`, its reads
        Send,  // send `lines`, then wait for their answers
        Done,  // the run is over: see the outcome
    };
    Kind kind = Kind::Done;
    protocol::Lines lines;
    // A setting's own lines, which an owner with the operator's controls may send with the
    // setting's control: the setting and the value asked for.
    std::optional<Setting> setting;
    int wanted = 0;
};

struct RunOutcome {
    RunKind kind = RunKind::Save;
    RunCut cut = RunCut::None;
    bool read = false;  // the unit's read came whole
    UnitReading unit;   // as the read gave it
    Comparisons comparisons{};
    std::array<SettingResult, kSettingCount> applied{};
    StoreOutcome store = StoreOutcome::NotAsked;
    // The lines the run itself sent, in order; the poll's own are not among them.
    protocol::Lines sent;
    // By setting: what the unit was last seen to hold, from the read, a write's echo or a
    // read-back.
    std::array<Reading, kSettingCount> seen{};
    // Apply: the setting whose lines had gone out when the run was cut short.
    std::optional<Setting> cutDuring;

    // Every value of the unit (save) or of the profile (compare, apply) read, compared or set:
    // nothing skipped, refused or cut short, and the store taken when asked.
    bool Whole() const;
    // The settings that were skipped or cut short, in kSettings' order.
    std::vector<Setting> Left() const;
    // A compare that found another value, an apply that the unit refused in part.
    bool Refused() const;
};

class ProfileRun {
  public:
    // `profile` is none for a save; the key is the connection's, `store` the apply's ask.
    ProfileRun(RunKind kind, UnitProfile profile, std::uint16_t commandKey, bool store);

    // The first request; the lines sent for each request count from the log's next send at the
    // time it was given.
    const RunRequest& Start(const protocol::AnswerLog& log);
    const RunRequest& Request() const { return request_; }
    bool Running() const { return request_.kind != RunRequest::Kind::Done; }
    // Whether every line of the request has its answer, or was given up for a newer line's.
    bool Answered(const protocol::AnswerLog& log) const;
    // Once answered: takes the answers and gives the next request.
    const RunRequest& Next(const protocol::AnswerLog& log);
    // The owner's wait ended otherwise: the run is over; the answers that came still count.
    void Cut(RunCut cut, const protocol::AnswerLog& log);

    const RunOutcome& Outcome() const { return outcome_; }

  private:
    enum class Stage : std::uint8_t { Idle, Read, Lines, ReadBack, Store, Done };

    const RunRequest& Ask(Stage stage, RunRequest request, const protocol::AnswerLog& log);
    const RunRequest& Finish();
    const RunRequest& NextStep(const protocol::AnswerLog& log);
    const RunRequest& StoreOrFinish(const protocol::AnswerLog& log);
    void TakeRead(const protocol::AnswerLog& log);
    // What the step's answers since its lines went out show of the unit.
    void SeeStep(const protocol::AnswerLog& log);
    void RecordStep(const protocol::AnswerLog& log);
    void RecordStore(const protocol::AnswerLog& log);

    RunKind kind_;
    UnitProfile profile_;
    std::uint16_t commandKey_;
    bool store_;
    Stage stage_ = Stage::Idle;
    RunRequest request_;
    std::size_t since_ = 0;      // the request's first send
    std::size_t stepSince_ = 0;  // the step's first line
    std::optional<ApplyPlan> plan_;
    std::size_t step_ = 0;
    bool taken_ = false;  // no line of the step was answered "Err"
    RunOutcome outcome_;
};

// The lines of the unit's read: its mode, which tells whether volumes show, and each
// setting's register, as the poll's refresh sends them.
protocol::Lines ProfileReadLines();

}  // namespace kabinvox::unit
