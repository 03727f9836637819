/*
 * Runs the profile commands in two stages. PrepareProfile settles the file before the unit is
 * asked anything: it loads the profile for a diff or an apply, or checks that a save may write
 * there. RunProfile then takes that profile and drives a loop in which unit::ProfileRun names the
 * next request, the session carries it out, and the answer log goes back to the run until it
 * finishes or is cut short. What came of it is printed as aligned text or as one JSON object, and
 * the exit code is chosen last.
 */
#include "tools/ctl/Profile.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "os/Options.h"
#include "os/ProcessText.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/JsonText.h"
#include "tools/ctl/Language.h"
#include "tools/ctl/Session.h"
#include "tools/ctl/UnitState.h"
#include "unit/ProfilePlan.h"
#include "unit/ProfileRun.h"
#include "unit/ProfileText.h"

namespace kabinvox::ctl {

namespace {

namespace p = protocol;
using unit::ReadState;
using unit::Setting;

constexpr std::string_view kName = "kabinvox-ctl: ";

// The JSON keys of the settings, as status names the same values.
constexpr std::array<std::string_view, unit::kSettingCount> kJsonKeys = {"handsets",
                                                                         "driver_speaker_db",
                                                                         "driver_handset_db",
                                                                         "passenger_speaker_db",
                                                                         "passenger_handset_db",
                                                                         "max_talk_time_min"};

// The enum's value is the index, so kJsonKeys has to keep the order of unit::Setting; a setting
// moved in one and not the other would be printed under another's key.
std::string_view JsonKey(Setting setting) { return kJsonKeys[static_cast<std::size_t>(setting)]; }

// Say, as a string to join.
std::string Said(const Text& text) { return std::string(Say(text)); }

// A setting with a channel takes the volume label that status uses. What is left is told apart by
// one test, so a further setting without a channel would be labelled as the maximum talk time
// until it gets a case here.
std::string Label(Setting setting) {
    if (const auto channel = unit::ChannelOf(setting)) return VolumeLabel(*channel);
    return Said(setting == Setting::Handsets ? Text{"handsets", "трубки"} : kMaxTalkTime);
}

// The store step is no Setting, so the loop over kSettings does not meet this label and Table has
// to count its width separately.
const Text kStoreLabel{"store", "сохранение"};

// One item a line, the values in a column as status prints them; every setting's label counts,
// so that the column stands where it does whatever lines show.
std::string Table(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::size_t widest = Columns(Said(kStoreLabel));
    for (const Setting setting : unit::kSettings)
        widest = std::max(widest, Columns(Label(setting)));
    return Aligned(lines, widest);
}

// A missing value becomes null, the handsets a quoted word, and the rest bare numbers: a volume of
// -6 is written as -6, without a unit, since the key ends in _db.
std::string ValueJson(Setting setting, const std::optional<int>& value) {
    if (!value) return "null";
    if (setting == Setting::Handsets) return JsonQuoted(unit::SettingValueText(setting, *value));
    return std::to_string(*value);
}

// Why a reading gives no value, for JSON, by ReadState.
constexpr std::array<std::string_view, 6> kReasonWords = {
    "", "no_answer", "refused", "unavailable", "no_volumes_while_waiting", "out_of_range"};
// The state is used as an index without a check, so a state added after the sixth needs its word
// in the array first.
std::string_view ReasonWord(ReadState state) {
    return kReasonWords[static_cast<std::size_t>(state)];
}

// A reading's value counts only in the state Read. Whatever the field holds otherwise is dropped
// here, so that ValueJson writes null for it.
std::optional<int> ReadValue(const unit::Reading& reading) {
    if (reading.state != ReadState::Read) return std::nullopt;
    return reading.value;
}

// The texts of the profile layer, in the language in use.
std::string Tr(std::string_view source) { return std::string(Shown(source)); }

std::string ProfileErrorSaid(const unit::ProfileError& error) {
    return os::ShownArgument(unit::ProfileErrorText(error, Tr));
}

// "2026-12-25T14:55:00Z"
std::string UtcNow() {
    // The closing Z declares UTC, hence gmtime and not localtime. With a four-digit year the text
    // takes 20 characters and its terminator, which fits the 32 bytes.
    const std::time_t now = std::time(nullptr);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    return text;
}

constexpr std::array<std::string_view, 4> kCutWords = {"", "silent", "disconnected", "interrupted"};

// How a run cut short ends the program: a signal as a shell counts Ctrl+C, the unit's silence
// or a lost line as no answer.
unit::RunCut CutOf(ExitCode end, const Session& session) {
    // The stop is tested first: a run the operator ended counts as interrupted even if the line
    // has hung up as well. HungUp then parts a lost line from a unit that merely stayed silent.
    if (end == ExitCode::Stopped) return unit::RunCut::Interrupted;
    return session.HungUp() ? unit::RunCut::Disconnected : unit::RunCut::Silent;
}

// One profile run from the unit's read to its outcome, each wait the command's timeout.
class RunLoop {
  public:
    // The session, the invocation, both streams and the stop function are kept as references and
    // must outlive the loop.
    RunLoop(Session& session, const Invocation& invocation, const unit::UnitProfile& profile,
            std::uint16_t key, std::ostream& out, std::ostream& err,
            const std::function<bool()>& stop)
        : s_(session),
          in_(invocation),
          run_(KindOf(invocation.command), profile, key, invocation.store),
          out_(out),
          err_(err),
          stop_(stop) {}

    // Meant for one call per object, as it starts run_ and takes it to its end.
    ExitCode Run();

  private:
    // Whatever is neither a save nor a diff counts as an apply, which sets the unit, so no other
    // command may be passed in. Static, because the constructor calls it while run_ is still being
    // built.
    static unit::RunKind KindOf(Command command) {
        if (command == Command::ProfileSave) return unit::RunKind::Save;
        return command == Command::ProfileDiff ? unit::RunKind::Compare : unit::RunKind::Apply;
    }
    // Sends the request's lines and waits for their answers.
    std::optional<ExitCode> Send(const unit::RunRequest& request);
    // Writes a whole read into the file; the end when it cannot be written.
    std::optional<ExitCode> Save(const unit::RunOutcome& outcome);
    void PrintSettings(const unit::RunOutcome& outcome);
    void PrintJson(const unit::RunOutcome& outcome);

    Session& s_;
    const Invocation& in_;
    unit::ProfileRun run_;
    std::ostream& out_;
    std::ostream& err_;
    const std::function<bool()>& stop_;
};

// Gives nothing when the request was answered and the run can go on, else the exit code that cuts
// it short.
std::optional<ExitCode> RunLoop::Send(const unit::RunRequest& request) {
    // Taken before the lines go out, so that it is the number of this request's first line. Taken
    // after, it would already lie past them, and NoAnswer would be told to look from the wrong
    // place.
    const std::size_t since = s_.NextSend();
    s_.Send(request.lines);
    // A late unit gets its whole timeout from the last line sent.
    const auto until = Clock::now() + in_.timeout;
    const auto answered = [&] { return run_.Answered(s_.Log()); };
    // Pump is false just for a lost line. It is true both when its condition holds and when the
    // time is up, so the checks below have to find out which of the answer, the stop or the
    // timeout ended the wait.
    if (!s_.Pump(until, [&] { return stop_() || answered(); })) return LineLost(s_, err_);
    // Asked before the stop, so that a request whose answers are in counts as carried out even if
    // a stop arrived in the same wait.
    if (answered()) return std::nullopt;
    if (stop_()) return Stopped(err_);
    return NoAnswer(s_, request.lines, since, in_.timeout, err_);
}

ExitCode RunLoop::Run() {
    // Points at a request that run_ hands out, so it is set anew from Next after each step and not
    // used once the loop has ended.
    const unit::RunRequest* request = &run_.Start(s_.Log());
    std::optional<ExitCode> end;
    while (run_.Running()) {
        // A read goes through the session's poll, as no lines of its own are sent for it; other
        // requests bring their lines for Send. Both leave `end` empty on success.
        end = request->kind == unit::RunRequest::Kind::Read
                  ? PollUntilAnswered(s_, false, in_.timeout, stop_, err_)
                  : Send(*request);
        // A server that turned the client away leaves nothing to tell of the profile.
        if (end == ExitCode::PortFailed) return *end;
        // The run is told of the cut before its outcome is taken, so that the outcome carries the
        // kind of cut and the lines already sent, which the output below reports.
        if (end) {
            run_.Cut(CutOf(*end, s_), s_.Log());
            break;
        }
        request = &run_.Next(s_.Log());
    }
    const unit::RunOutcome& outcome = run_.Outcome();
    if (const std::string sent = unit::SentText(outcome, Tr); !sent.empty())
        err_ << kName << sent << '\n';
    // A run that was cut leaves the file alone. If the write itself fails, the return comes before
    // the printing, so no result on `out` speaks of a file that was not written.
    if (outcome.kind == unit::RunKind::Save && !end) {
        if (const auto failed = Save(outcome)) return *failed;
    }
    if (in_.json)
        PrintJson(outcome);
    else
        PrintSettings(outcome);
    // The order ranks the reasons: a cut run returns its own code, then a refusal gives NotTaken,
    // and any other shortfall Partial. A diff that found differences is not whole either, so it
    // too ends in one of these and not in Done.
    if (end) return *end;
    if (outcome.Refused()) return ExitCode::NotTaken;
    if (!outcome.Whole()) {
        err_ << kName << unit::HeadlineText(outcome, os::ShownArgument(in_.profileFile), Tr)
             << '\n';
        return ExitCode::Partial;
    }
    return ExitCode::Done;
}

// A save writes its file only when every value was read: one with gaps would stand for the
// unit's settings, or replace a fleet's profile with less.
std::optional<ExitCode> RunLoop::Save(const unit::RunOutcome& outcome) {
    // No error is returned here: Run still prints the values that were read and then ends with a
    // code other than Done.
    if (!outcome.Whole()) return std::nullopt;
    // The settings come from the unit's readings; the time and the port are added here, as the run
    // knows neither.
    unit::UnitProfile saved = unit::ProfileOf(outcome.unit);
    saved.savedAt = UtcNow();
    saved.port = in_.port;
    if (const auto error = unit::SaveProfile(os::PathFromArgument(in_.profileFile), saved)) {
        err_ << kName << Said({"cannot save the profile: ", "профиль не сохранён: "})
             << ProfileErrorSaid(*error) << '\n';
        return ExitCode::OutputFailed;
    }
    return std::nullopt;
}

void RunLoop::PrintSettings(const unit::RunOutcome& outcome) {
    // A diff that finds nothing says so, as a person asking wants to read.
    if (outcome.kind == unit::RunKind::Compare && outcome.Whole()) {
        out_ << Said({"the unit matches the profile\n", "блок совпадает с профилем\n"});
        return;
    }
    // The handsets in words in Russian; in English the file's own word says it.
    const auto style = UsedLanguage() == Language::Russian ? unit::HandsetStyle::Words
                                                           : unit::HandsetStyle::FileWord;
    std::vector<std::pair<std::string, std::string>> lines;
    for (const Setting setting : unit::kSettings) {
        // A diff names only what is not equal.
        if (outcome.kind == unit::RunKind::Compare &&
            outcome.comparisons[static_cast<std::size_t>(setting)].result ==
                unit::Comparison::Equal)
            continue;
        // A setting for which SettingText has nothing to say gets no line, and the same goes for
        // the store below. The column keeps its place because Table measures the labels of all
        // settings, printed or not.
        if (const auto text = unit::SettingText(outcome, setting, style, Tr))
            lines.emplace_back(Label(setting), *text);
    }
    if (const auto store = unit::StoreText(outcome, Tr))
        lines.emplace_back(Said(kStoreLabel), *store);
    out_ << Table(lines);
}

void RunLoop::PrintJson(const unit::RunOutcome& outcome) {
    // Indexed by ApplyOutcome, and the list below by the store's outcome. Both must follow their
    // enum's order, since the words are looked up without a check.
    static constexpr std::array<std::string_view, 6> kOutcomeWords = {
        "not_in_profile", "already_equal", "set", "refused", "not_applicable", "not_done"};
    static constexpr std::array<std::string_view, 5> kStoreWords = {
        "not_asked", "stored", "refused", "skipped", "not_done"};
    // When the run was cut before the unit was read, the cut explains the gap better than the
    // single reading does: after a lost line the reason is "disconnected", whatever state the
    // reading was left in.
    const auto reason = [&](const unit::Reading& reading) {
        return JsonQuoted(outcome.cut != unit::RunCut::None && !outcome.read
                              ? kCutWords[static_cast<std::size_t>(outcome.cut)]
                              : ReasonWord(reading.state));
    };
    JsonObject json;
    json.Add("done", outcome.Whole());
    switch (outcome.kind) {
        // A setting that was not read appears twice: a refused volume is null under "saved" and
        // "refused" under "not_saved". With "done" false no file was written, whatever values
        // stand under "saved".
        case unit::RunKind::Save: {
            JsonObject values;
            JsonObject missing;
            for (const Setting setting : unit::kSettings) {
                const unit::Reading& reading = outcome.unit[setting];
                values.Add(JsonKey(setting), ValueJson(setting, ReadValue(reading)));
                if (reading.state != ReadState::Read)
                    missing.Add(JsonKey(setting), reason(reading));
            }
            json.Add("file", JsonQuoted(in_.profileFile));
            json.Add("saved", std::move(values).Close());
            json.Add("not_saved", std::move(missing).Close());
            break;
        }
        case unit::RunKind::Compare: {
            JsonObject differences;
            for (const Setting setting : unit::kSettings) {
                const unit::SettingComparison& c =
                    outcome.comparisons[static_cast<std::size_t>(setting)];
                // Keeps what differs or cannot be compared. If the unit has -10 and the profile
                // -6, the entry holds "unit":-10 and "profile":-6; one that cannot be compared
                // adds the reason.
                if (c.result != unit::Comparison::Differs &&
                    c.result != unit::Comparison::NotComparable)
                    continue;
                JsonObject difference;
                difference.Add("unit", ValueJson(setting, ReadValue(c.unit)));
                difference.Add("profile", ValueJson(setting, c.wanted));
                if (c.result == unit::Comparison::NotComparable)
                    difference.Add("reason", reason(c.unit));
                differences.Add(JsonKey(setting), std::move(difference).Close());
            }
            json.Add("equal", outcome.Whole());
            json.Add("differences", std::move(differences).Close());
            break;
        }
        case unit::RunKind::Apply: {
            JsonObject settings;
            for (const Setting setting : unit::kSettings) {
                const auto i = static_cast<std::size_t>(setting);
                const unit::SettingResult& r = outcome.applied[i];
                // Settings the profile does not name are left out altogether, so a missing key
                // here means that nothing was asked for.
                if (r.outcome == unit::ApplyOutcome::NotInProfile) continue;
                const unit::Reading& now = outcome.seen[i];
                JsonObject result;
                result.Add("result",
                           JsonQuoted(kOutcomeWords[static_cast<std::size_t>(r.outcome)]));
                result.Add("profile", ValueJson(setting, r.wanted));
                result.Add("unit", ValueJson(setting, ReadValue(now)));
                // A setting left undone by a cut gives the cut as its reason. Otherwise a reason
                // is added when the unit's value was not read, which explains the null under
                // "unit".
                if (r.outcome == unit::ApplyOutcome::NotDone && outcome.cut != unit::RunCut::None)
                    result.Add("reason",
                               JsonQuoted(kCutWords[static_cast<std::size_t>(outcome.cut)]));
                else if (now.state != ReadState::Read)
                    result.Add("reason", JsonQuoted(ReasonWord(now.state)));
                // Marks the setting whose lines were already out when the run was cut: the unit
                // may have taken them, so its value is in doubt. The key is left out for the
                // others.
                if (outcome.cutDuring == setting) result.Add("lines_sent", true);
                settings.Add(JsonKey(setting), std::move(result).Close());
            }
            json.Add("settings", std::move(settings).Close());
            json.Add("store", JsonQuoted(kStoreWords[static_cast<std::size_t>(outcome.store)]));
            break;
        }
    }
    // Both keys are present only after a cut. The list starts as "[", so a size above 1 means that
    // an item is already in it and a comma is due; with no lines sent it closes as "[]".
    if (outcome.cut != unit::RunCut::None) {
        json.Add("cut", JsonQuoted(kCutWords[static_cast<std::size_t>(outcome.cut)]));
        std::string sent = "[";
        for (const std::string& line : outcome.sent)
            sent += (sent.size() > 1 ? "," : "") + JsonQuoted(line);
        json.Add("sent", sent + "]");
    }
    out_ << std::move(json).Close() << '\n';
}

}  // namespace

// Changes `profile` only when a file was loaded. For a save it stays as the caller passed it,
// since the file is then the output and is merely checked.
std::optional<ExitCode> PrepareProfile(const Invocation& invocation, unit::UnitProfile& profile,
                                       std::ostream& err) {
    if (invocation.command == Command::ProfileSave) {
        if (const auto refusal = unit::SaveRefusal(os::PathFromArgument(invocation.profileFile))) {
            err << kName << Said({"will not write the profile: ", "профиль не будет записан: "})
                << ProfileErrorSaid(*refusal) << '\n';
            return ExitCode::Usage;
        }
        return std::nullopt;
    }
    auto loaded = unit::LoadProfile(os::PathFromArgument(invocation.profileFile));
    if (const auto* error = std::get_if<unit::ProfileError>(&loaded)) {
        err << kName << ProfileErrorSaid(*error) << '\n';
        return ExitCode::Usage;
    }
    profile = std::get<unit::UnitProfile>(std::move(loaded));
    return std::nullopt;
}

// The loop is a temporary that lives until Run returns, so the references it holds to these
// arguments stay valid throughout.
ExitCode RunProfile(Session& session, const Invocation& invocation,
                    const unit::UnitProfile& profile, std::uint16_t commandKey, std::ostream& out,
                    std::ostream& err, const std::function<bool()>& stop) {
    return RunLoop(session, invocation, profile, commandKey, out, err, stop).Run();
}

}  // namespace kabinvox::ctl
