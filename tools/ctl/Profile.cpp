#include "tools/ctl/Profile.h"

#include <array>
#include <ctime>
#include <string>

#include "app/ProcessText.h"
#include "app/ProfilePlan.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/JsonText.h"
#include "tools/ctl/Session.h"

namespace kabinvox::ctl {

namespace {

namespace p = protocol;
using app::ReadState;
using app::Setting;

constexpr std::string_view kName = "kabinvox-ctl: ";

// The JSON keys of the settings, as status names the same values.
constexpr std::array<std::string_view, app::kSettingCount> kJsonKeys = {"handsets",
                                                                        "driver_speaker_db",
                                                                        "driver_handset_db",
                                                                        "passenger_speaker_db",
                                                                        "passenger_handset_db",
                                                                        "max_talk_time_min"};

std::string_view JsonKey(Setting setting) { return kJsonKeys[static_cast<std::size_t>(setting)]; }

std::string Label(Setting setting) {
    if (const auto channel = app::ChannelOf(setting))
        return "volume " + std::string(ChannelName(*channel));
    return setting == Setting::Handsets ? "handsets" : "max talk time";
}

// One item a line, its label in a column as status prints them.
void Line(std::ostream& out, Setting setting, const std::string& text) {
    const std::string label = Label(setting);
    out << label << std::string(label.size() < 26 ? 26 - label.size() : 1, ' ') << text << '\n';
}

std::string ValueText(Setting setting, int value) {
    const std::string text = app::SettingValueText(setting, value);
    if (setting == Setting::Handsets) return text;
    return text + (setting == Setting::MaxTalkTime ? " min" : " dB");
}

std::string ValueJson(Setting setting, const std::optional<int>& value) {
    if (!value) return "null";
    if (setting == Setting::Handsets) return JsonQuoted(app::SettingValueText(setting, *value));
    return std::to_string(*value);
}

// Why a reading gives no value a profile holds, for people and for JSON.
std::string ReasonText(Setting setting, const app::Reading& reading) {
    switch (reading.state) {
        case ReadState::Read:
            break;
        case ReadState::NoAnswer:
            return "no answer";
        case ReadState::Refused:
            return "the unit refused the read";
        case ReadState::Unavailable:
            return "the channel is unavailable";
        case ReadState::NoVolumesInMode:
            return "no volume shows while the unit waits";
        case ReadState::OutOfRange:
            return setting == Setting::MaxTalkTime
                       ? std::to_string(reading.value) + " s, no whole number of minutes from " +
                             std::to_string(p::kMaxTalkTimeLowest) + " to " +
                             std::to_string(p::kMaxTalkTimeHighest)
                       : std::to_string(reading.value) + " dB, outside the sliders' " +
                             std::to_string(app::RangeOf(setting).lowest) + " to " +
                             std::to_string(app::RangeOf(setting).highest) + " dB";
    }
    return {};
}

// The same for JSON, by ReadState.
constexpr std::array<std::string_view, 6> kReasonWords = {
    "", "no_answer", "refused", "unavailable", "no_volumes_while_waiting", "out_of_range"};
std::string_view ReasonWord(ReadState state) {
    return kReasonWords[static_cast<std::size_t>(state)];
}

// A reading as a value, or why there is none.
std::string ReadingText(Setting setting, const app::Reading& reading) {
    return reading.state == ReadState::Read ? ValueText(setting, reading.value)
                                            : ReasonText(setting, reading);
}

std::optional<int> ReadValue(const app::Reading& reading) {
    if (reading.state != ReadState::Read) return std::nullopt;
    return reading.value;
}

// "2026-12-25T14:55:00Z"
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    return text;
}

class ProfileRun {
  public:
    ProfileRun(Session& session, const Invocation& invocation, const app::UnitProfile& profile,
               std::uint16_t key, std::ostream& out, std::ostream& err,
               const std::function<bool()>& stop)
        : s_(session),
          in_(invocation),
          profile_(profile),
          key_(key),
          out_(out),
          err_(err),
          stop_(stop) {}

    ExitCode Save();
    ExitCode Diff();
    ExitCode Apply();

  private:
    // The unit's settings from one poll with its refresh, as the panel reads them.
    std::optional<ExitCode> ReadUnit(app::UnitReading& unit);
    // Waits until every line sent since `since` has an answer.
    std::optional<ExitCode> WaitForAnswers(const p::Lines& lines, std::size_t since);
    void PrintApply(const app::ApplyPlan& plan);

    Session& s_;
    const Invocation& in_;
    const app::UnitProfile& profile_;
    const std::uint16_t key_;
    std::ostream& out_;
    std::ostream& err_;
    const std::function<bool()>& stop_;
};

std::optional<ExitCode> ProfileRun::ReadUnit(app::UnitReading& unit) {
    const std::size_t since = s_.NextSend();
    if (const auto end = PollUntilAnswered(s_, false, in_.timeout, stop_, err_)) return end;
    const auto mode = s_.AnswerSince(p::ReadCommand(p::Unit::System, p::sysreg::kMode), since);
    unit.mode = mode ? mode->value : p::kNoModeYet;
    for (const Setting setting : app::kSettings)
        unit[setting] =
            app::ReadingOf(setting, s_.AnswerSince(app::ReadLineOf(setting), since), unit.mode);
    // Sent at the connect, before everything else, so answered before the poll was.
    if (const auto identity = s_.AnswerSince(p::ConnectLines().front(), 0);
        identity && identity->prefix != p::ResponsePrefix::Err)
        unit.identity = identity->value;
    return std::nullopt;
}

std::optional<ExitCode> ProfileRun::WaitForAnswers(const p::Lines& lines, std::size_t since) {
    const auto answered = [&] { return AllAnswered(s_, lines, since); };
    if (!s_.Pump(Clock::now() + in_.timeout, [&] { return stop_() || answered(); }))
        return LineLost(err_);
    if (stop_()) return Stopped(err_);
    if (!answered()) return NoAnswer(s_, lines, since, in_.timeout, err_);
    return std::nullopt;
}

ExitCode ProfileRun::Save() {
    app::UnitReading unit;
    if (const auto end = ReadUnit(unit)) return *end;
    app::UnitProfile saved = app::ProfileOf(unit);
    saved.savedAt = UtcNow();
    saved.port = in_.port;
    if (const auto error = app::SaveProfile(app::PathFromArgument(in_.profileFile), saved)) {
        err_ << kName << "cannot save the profile: " << app::ProfileErrorText(*error) << '\n';
        return ExitCode::OutputFailed;
    }
    JsonObject values;
    JsonObject missing;
    for (const Setting setting : app::kSettings) {
        const app::Reading& reading = unit[setting];
        values.Add(JsonKey(setting), ValueJson(setting, ReadValue(reading)));
        if (reading.state != ReadState::Read)
            missing.Add(JsonKey(setting), JsonQuoted(ReasonWord(reading.state)));
        if (!in_.json)
            Line(out_, setting,
                 reading.state == ReadState::Read ? ValueText(setting, reading.value)
                                                  : "not saved: " + ReasonText(setting, reading));
    }
    if (in_.json) {
        JsonObject json;
        json.Add("file", JsonQuoted(in_.profileFile));
        json.Add("saved", std::move(values).Close());
        json.Add("not_saved", std::move(missing).Close());
        out_ << std::move(json).Close() << '\n';
    }
    return ExitCode::Done;
}

ExitCode ProfileRun::Diff() {
    app::UnitReading unit;
    if (const auto end = ReadUnit(unit)) return *end;
    const app::Comparisons comparisons = app::Compare(unit, profile_);
    JsonObject differences;
    for (const Setting setting : app::kSettings) {
        const app::SettingComparison& c = comparisons[static_cast<std::size_t>(setting)];
        if (c.result != app::Comparison::Differs && c.result != app::Comparison::NotComparable)
            continue;
        JsonObject difference;
        difference.Add("unit", ValueJson(setting, ReadValue(c.unit)));
        difference.Add("profile", ValueJson(setting, c.wanted));
        if (c.unit.state != ReadState::Read)
            difference.Add("reason", JsonQuoted(ReasonWord(c.unit.state)));
        differences.Add(JsonKey(setting), std::move(difference).Close());
        if (in_.json) continue;
        const std::string wanted = "profile " + ValueText(setting, *c.wanted);
        Line(out_, setting,
             c.result == app::Comparison::Differs
                 ? "unit " + ReadingText(setting, c.unit) + ", " + wanted
                 : "not compared: " + ReasonText(setting, c.unit) + "; " + wanted);
    }
    const bool equal = app::AllEqual(comparisons);
    if (in_.json) {
        JsonObject json;
        json.Add("equal", equal);
        json.Add("differences", std::move(differences).Close());
        out_ << std::move(json).Close() << '\n';
    }
    return equal ? ExitCode::Done : ExitCode::NotTaken;
}

ExitCode ProfileRun::Apply() {
    app::UnitReading unit;
    if (const auto end = ReadUnit(unit)) return *end;
    app::ApplyPlan plan(unit, profile_, key_, in_.store);
    std::optional<ExitCode> end;
    for (std::size_t i = 0; i < plan.Steps().size() && !end; ++i) {
        const app::ApplyStep& step = plan.Steps()[i];
        const std::size_t since = s_.NextSend();
        s_.Send(step.lines);
        end = WaitForAnswers(step.lines, since);
        if (end) break;
        const bool taken = AllConfirmed(s_, step.lines, since);
        // The handsets' own lines end with their read-back, as the panel's check boxes send.
        std::size_t readSince = since + step.lines.size() - 1;
        if (step.lines.back() != step.readBack) {
            readSince = s_.NextSend();
            s_.Send({step.readBack});
            end = WaitForAnswers({step.readBack}, readSince);
        }
        if (!end) plan.Record(i, taken, s_.AnswerSince(step.readBack, readSince));
    }
    if (const auto store = end ? std::nullopt : plan.StoreLines()) {
        const std::size_t since = s_.NextSend();
        s_.Send(*store);
        end = WaitForAnswers(*store, since);
        plan.RecordStore(end ? std::nullopt : std::optional(AllConfirmed(s_, *store, since)));
    } else if (end && in_.store) {
        plan.RecordStore(std::nullopt);
    }
    PrintApply(plan);
    if (end) return *end;
    return plan.AllAsAsked() ? ExitCode::Done : ExitCode::NotTaken;
}

void ProfileRun::PrintApply(const app::ApplyPlan& plan) {
    static constexpr std::array<std::string_view, 6> kOutcomeWords = {
        "not_in_profile", "already_equal", "set", "refused", "not_applicable", "not_done"};
    static constexpr std::array<std::string_view, 5> kStoreWords = {
        "not_asked", "stored", "refused", "skipped", "not_done"};
    JsonObject settings;
    for (const Setting setting : app::kSettings) {
        const app::SettingResult& r = plan.Results()[static_cast<std::size_t>(setting)];
        if (r.outcome == app::ApplyOutcome::NotInProfile) continue;
        const app::Reading& now =
            r.outcome == app::ApplyOutcome::Set || r.outcome == app::ApplyOutcome::Refused
                ? r.kept
                : r.before;
        JsonObject result;
        result.Add("result", JsonQuoted(kOutcomeWords[static_cast<std::size_t>(r.outcome)]));
        result.Add("profile", ValueJson(setting, r.wanted));
        result.Add("unit", ValueJson(setting, ReadValue(now)));
        if (now.state != ReadState::Read) result.Add("reason", JsonQuoted(ReasonWord(now.state)));
        settings.Add(JsonKey(setting), std::move(result).Close());
        if (in_.json) continue;
        switch (r.outcome) {
            case app::ApplyOutcome::AlreadyEqual:
                Line(out_, setting, "already " + ValueText(setting, *r.wanted));
                break;
            case app::ApplyOutcome::Set:
                Line(out_, setting, "set to " + ValueText(setting, *r.wanted));
                break;
            case app::ApplyOutcome::Refused:
                Line(out_, setting,
                     "refused " + ValueText(setting, *r.wanted) + "; the unit reports " +
                         ReadingText(setting, now));
                break;
            case app::ApplyOutcome::NotApplicable:
                Line(out_, setting, "not applicable now: " + ReasonText(setting, now));
                break;
            case app::ApplyOutcome::NotDone:
                Line(out_, setting, "not done: the unit stopped answering");
                break;
            case app::ApplyOutcome::NotInProfile:
                break;
        }
    }
    const app::StoreOutcome store = plan.Store();
    if (in_.json) {
        JsonObject json;
        json.Add("done", plan.AllAsAsked());
        json.Add("settings", std::move(settings).Close());
        json.Add("store", JsonQuoted(kStoreWords[static_cast<std::size_t>(store)]));
        out_ << std::move(json).Close() << '\n';
        return;
    }
    static constexpr std::array<std::string_view, 5> kStoreTexts = {
        "", "stored", "refused", "not sent: a value was not set as asked",
        "not done: the unit stopped answering"};
    if (store != app::StoreOutcome::NotAsked)
        out_ << "store" << std::string(21, ' ') << kStoreTexts[static_cast<std::size_t>(store)]
             << '\n';
}

}  // namespace

std::optional<ExitCode> PrepareProfile(const Invocation& invocation, app::UnitProfile& profile,
                                       std::ostream& err) {
    if (invocation.command == Command::ProfileSave) {
        if (const auto refusal = app::SaveRefusal(app::PathFromArgument(invocation.profileFile))) {
            err << kName << "will not write the profile: " << app::ProfileErrorText(*refusal)
                << '\n';
            return ExitCode::Usage;
        }
        return std::nullopt;
    }
    auto loaded = app::LoadProfile(app::PathFromArgument(invocation.profileFile));
    if (const auto* error = std::get_if<app::ProfileError>(&loaded)) {
        err << kName << app::ProfileErrorText(*error) << '\n';
        return ExitCode::Usage;
    }
    profile = std::get<app::UnitProfile>(std::move(loaded));
    return std::nullopt;
}

ExitCode RunProfile(Session& session, const Invocation& invocation, const app::UnitProfile& profile,
                    std::uint16_t commandKey, std::ostream& out, std::ostream& err,
                    const std::function<bool()>& stop) {
    ProfileRun run(session, invocation, profile, commandKey, out, err, stop);
    switch (invocation.command) {
        case Command::ProfileSave:
            return run.Save();
        case Command::ProfileDiff:
            return run.Diff();
        default:
            return run.Apply();
    }
}

}  // namespace kabinvox::ctl
