#include "tools/ctl/Profile.h"

#include <array>
#include <ctime>
#include <string>

#include "os/ProcessText.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/JsonText.h"
#include "tools/ctl/Language.h"
#include "tools/ctl/Session.h"
#include "tools/ctl/UnitState.h"
#include "unit/ProfilePlan.h"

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

std::string_view JsonKey(Setting setting) { return kJsonKeys[static_cast<std::size_t>(setting)]; }

// Say, as a string to join.
std::string Said(const Text& text) { return std::string(Say(text)); }

std::string Label(Setting setting) {
    if (const auto channel = unit::ChannelOf(setting))
        return Said(kVolume) + std::string(ChannelName(*channel));
    return Said(setting == Setting::Handsets ? Text{"handsets", "трубки"} : kMaxTalkTime);
}

// One item a line, its label in a column as status prints them.
void Line(std::ostream& out, const std::string& label, const std::string& text) {
    const std::size_t columns = Columns(label);
    out << label << std::string(columns < 26 ? 26 - columns : 1, ' ') << text << '\n';
}
void Line(std::ostream& out, Setting setting, const std::string& text) {
    Line(out, Label(setting), text);
}

std::string ValueText(Setting setting, int value) {
    const std::string text = unit::SettingValueText(setting, value);
    if (setting == Setting::Handsets) return text;
    return text + Said(setting == Setting::MaxTalkTime ? kMinutesUnit : kDbUnit);
}

std::string ValueJson(Setting setting, const std::optional<int>& value) {
    if (!value) return "null";
    if (setting == Setting::Handsets) return JsonQuoted(unit::SettingValueText(setting, *value));
    return std::to_string(*value);
}

// Why a reading gives no value a profile holds, for people and for JSON.
std::string ReasonText(Setting setting, const unit::Reading& reading) {
    switch (reading.state) {
        case ReadState::Read:
            break;
        case ReadState::NoAnswer:
            return Said({"no answer", "нет ответа"});
        case ReadState::Refused:
            return Said({"the unit refused the read", "блок отказал в чтении"});
        case ReadState::Unavailable:
            return Said({"the channel is unavailable", "канал недоступен"});
        case ReadState::NoVolumesInMode:
            return Said(
                {"no volume shows while the unit waits", "в ожидании громкость не показывается"});
        case ReadState::OutOfRange: {
            const bool minutes = setting == Setting::MaxTalkTime;
            const unit::SettingRange range = unit::RangeOf(setting);
            return std::to_string(reading.value) +
                   Said(minutes ? Text{" s, no whole number of minutes from ",
                                       " с, не целое число минут от "}
                                : Text{" dB, outside the sliders' ", " дБ, вне диапазона от "}) +
                   std::to_string(range.lowest) + Said({" to ", " до "}) +
                   std::to_string(range.highest) + (minutes ? "" : Said(kDbUnit));
        }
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
std::string ReadingText(Setting setting, const unit::Reading& reading) {
    return reading.state == ReadState::Read ? ValueText(setting, reading.value)
                                            : ReasonText(setting, reading);
}

std::optional<int> ReadValue(const unit::Reading& reading) {
    if (reading.state != ReadState::Read) return std::nullopt;
    return reading.value;
}

// A refused file in the language in use: "FILE:LINE: KEY: what is wrong", as the profile layer
// words it in English.
std::string ProfileErrorSaid(const unit::ProfileError& error) {
    if (UsedLanguage() == Language::English) return unit::ProfileErrorText(error);
    std::string text = error.file;
    if (error.line != 0) text += ":" + std::to_string(error.line);
    text += ": ";
    if (!error.key.empty()) text += error.key + ": ";
    const std::string section = std::string("[") + unit::profilekeys::kSection + "]";
    const std::string quoted = "«" + error.detail + "»";
    switch (error.problem) {
        case unit::ProfileProblem::Missing:
            return text + "нет такого файла";
        case unit::ProfileProblem::Unreadable:
            return text + "файл не читается";
        case unit::ProfileProblem::TooLarge:
            return text + "больше " + std::to_string(unit::kMostFileBytes / 1024 / 1024) +
                   " МБ, а не профиль";
        case unit::ProfileProblem::Empty:
            return text + "файл пуст";
        case unit::ProfileProblem::Binary:
            return text + "двоичные данные (байт " + error.detail + "), а не профиль";
        case unit::ProfileProblem::NoSection:
            return text + "нет раздела " + section;
        case unit::ProfileProblem::SecondSection:
            return text + "второй раздел " + section;
        case unit::ProfileProblem::TextAfterSection:
            return text + "текст после «]» строки раздела";
        case unit::ProfileProblem::NotAnEntry:
            return text + "строка не вида КЛЮЧ=ЗНАЧЕНИЕ; файл обрезан?";
        case unit::ProfileProblem::NoKey:
            return text + "значение без ключа";
        case unit::ProfileProblem::NoFormatVersion:
            return text + "нет в разделе " + section;
        case unit::ProfileProblem::FutureFormat:
            return text + error.detail + " новее, чем читает эта программа (" +
                   std::to_string(unit::kProfileFormat) + ")";
        case unit::ProfileProblem::DuplicateKey:
            return text + "повторён (впервые в строке " + error.detail + ")";
        case unit::ProfileProblem::NotANumber:
            return text + quoted + " не целое число";
        case unit::ProfileProblem::NotAWord:
            return text + quoted + " не NONE, DRIVER, PASSENGER или BOTH";
        case unit::ProfileProblem::OutOfRange: {
            const auto setting = unit::SettingOfKey(error.key);
            const unit::SettingRange range = unit::RangeOfKey(error.key);
            std::string unit;
            if (setting && *setting != Setting::Handsets)
                unit = Said(*setting == Setting::MaxTalkTime ? kMinutesUnit : kDbUnit);
            return text + error.detail + " вне диапазона: от " + std::to_string(range.lowest) +
                   " до " + std::to_string(range.highest) + unit;
        }
        case unit::ProfileProblem::CannotWrite:
            return text + "не записывается" + (error.detail.empty() ? "" : ": " + error.detail);
        case unit::ProfileProblem::DanglingLink:
            return text + "ссылка на файл, которого нет";
        case unit::ProfileProblem::HardLinked:
            return text + "у файла есть другие имена (жёсткие ссылки), сохранение разорвало бы их";
        case unit::ProfileProblem::ReadOnly:
            return text + "файл только для чтения";
    }
    return text;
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
    ProfileRun(Session& session, const Invocation& invocation, const unit::UnitProfile& profile,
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
    std::optional<ExitCode> ReadUnit(unit::UnitReading& unit);
    // Waits until every line sent since `since` has an answer.
    std::optional<ExitCode> WaitForAnswers(const p::Lines& lines, std::size_t since);
    void PrintApply(const unit::ApplyPlan& plan);

    Session& s_;
    const Invocation& in_;
    const unit::UnitProfile& profile_;
    const std::uint16_t key_;
    std::ostream& out_;
    std::ostream& err_;
    const std::function<bool()>& stop_;
};

std::optional<ExitCode> ProfileRun::ReadUnit(unit::UnitReading& unit) {
    const std::size_t since = s_.NextSend();
    if (const auto end = PollUntilAnswered(s_, false, in_.timeout, stop_, err_)) return end;
    unit = unit::UnitReadingFrom(s_.Log(), since);
    return std::nullopt;
}

std::optional<ExitCode> ProfileRun::WaitForAnswers(const p::Lines& lines, std::size_t since) {
    return ctl::WaitForAnswers(s_, lines, since, Clock::now() + in_.timeout, in_.timeout, stop_,
                               err_);
}

ExitCode ProfileRun::Save() {
    unit::UnitReading unit;
    if (const auto end = ReadUnit(unit)) return *end;
    unit::UnitProfile saved = unit::ProfileOf(unit);
    saved.savedAt = UtcNow();
    saved.port = in_.port;
    if (const auto error = unit::SaveProfile(os::PathFromArgument(in_.profileFile), saved)) {
        err_ << kName << Said({"cannot save the profile: ", "профиль не сохранён: "})
             << ProfileErrorSaid(*error) << '\n';
        return ExitCode::OutputFailed;
    }
    JsonObject values;
    JsonObject missing;
    for (const Setting setting : unit::kSettings) {
        const unit::Reading& reading = unit[setting];
        values.Add(JsonKey(setting), ValueJson(setting, ReadValue(reading)));
        if (reading.state != ReadState::Read)
            missing.Add(JsonKey(setting), JsonQuoted(ReasonWord(reading.state)));
        if (!in_.json)
            Line(out_, setting,
                 reading.state == ReadState::Read
                     ? ValueText(setting, reading.value)
                     : Said({"not saved: ", "не сохранено: "}) + ReasonText(setting, reading));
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
    unit::UnitReading unit;
    if (const auto end = ReadUnit(unit)) return *end;
    const unit::Comparisons comparisons = unit::Compare(unit, profile_);
    JsonObject differences;
    for (const Setting setting : unit::kSettings) {
        const unit::SettingComparison& c = comparisons[static_cast<std::size_t>(setting)];
        if (c.result != unit::Comparison::Differs && c.result != unit::Comparison::NotComparable)
            continue;
        JsonObject difference;
        difference.Add("unit", ValueJson(setting, ReadValue(c.unit)));
        difference.Add("profile", ValueJson(setting, c.wanted));
        if (c.unit.state != ReadState::Read)
            difference.Add("reason", JsonQuoted(ReasonWord(c.unit.state)));
        differences.Add(JsonKey(setting), std::move(difference).Close());
        if (in_.json) continue;
        const std::string wanted = Said({"profile ", "в профиле "}) + ValueText(setting, *c.wanted);
        Line(out_, setting,
             c.result == unit::Comparison::Differs
                 ? Said({"unit ", "в блоке "}) + ReadingText(setting, c.unit) + ", " + wanted
                 : Said({"not compared: ", "не сравнено: "}) + ReasonText(setting, c.unit) + "; " +
                       wanted);
    }
    const bool equal = unit::AllEqual(comparisons);
    if (in_.json) {
        JsonObject json;
        json.Add("equal", equal);
        json.Add("differences", std::move(differences).Close());
        out_ << std::move(json).Close() << '\n';
    }
    return equal ? ExitCode::Done : ExitCode::NotTaken;
}

ExitCode ProfileRun::Apply() {
    unit::UnitReading unit;
    if (const auto end = ReadUnit(unit)) return *end;
    unit::ApplyPlan plan(unit, profile_, key_, in_.store);
    std::optional<ExitCode> end;
    for (std::size_t i = 0; i < plan.Steps().size() && !end; ++i) {
        const unit::ApplyStep& step = plan.Steps()[i];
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

void ProfileRun::PrintApply(const unit::ApplyPlan& plan) {
    static constexpr std::array<std::string_view, 6> kOutcomeWords = {
        "not_in_profile", "already_equal", "set", "refused", "not_applicable", "not_done"};
    static constexpr std::array<std::string_view, 5> kStoreWords = {
        "not_asked", "stored", "refused", "skipped", "not_done"};
    JsonObject settings;
    for (const Setting setting : unit::kSettings) {
        const unit::SettingResult& r = plan.Results()[static_cast<std::size_t>(setting)];
        if (r.outcome == unit::ApplyOutcome::NotInProfile) continue;
        const unit::Reading& now =
            r.outcome == unit::ApplyOutcome::Set || r.outcome == unit::ApplyOutcome::Refused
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
            case unit::ApplyOutcome::AlreadyEqual:
                Line(out_, setting, Said({"already ", "уже "}) + ValueText(setting, *r.wanted));
                break;
            case unit::ApplyOutcome::Set:
                Line(out_, setting, Said({"set to ", "записано "}) + ValueText(setting, *r.wanted));
                break;
            case unit::ApplyOutcome::Refused:
                Line(out_, setting,
                     Said({"refused ", "не принято "}) + ValueText(setting, *r.wanted) +
                         Said({"; the unit reports ", "; в блоке "}) + ReadingText(setting, now));
                break;
            case unit::ApplyOutcome::NotApplicable:
                Line(out_, setting,
                     Said({"not applicable now: ", "сейчас неприменимо: "}) +
                         ReasonText(setting, now));
                break;
            case unit::ApplyOutcome::NotDone:
                Line(out_, setting,
                     Said({"not done: the unit stopped answering",
                           "не записано: блок перестал отвечать"}));
                break;
            case unit::ApplyOutcome::NotInProfile:
                break;
        }
    }
    const unit::StoreOutcome store = plan.Store();
    if (in_.json) {
        JsonObject json;
        json.Add("done", plan.AllAsAsked());
        json.Add("settings", std::move(settings).Close());
        json.Add("store", JsonQuoted(kStoreWords[static_cast<std::size_t>(store)]));
        out_ << std::move(json).Close() << '\n';
        return;
    }
    static constexpr std::array<Text, 5> kStoreTexts = {{
        {"", ""},
        {"stored", "сохранено"},
        {"refused", "отвергнуто"},
        {"not sent: a value was not set as asked", "не отправлено: не всё записано как задано"},
        {"not done: the unit stopped answering", "не выполнено: блок перестал отвечать"},
    }};
    if (store != unit::StoreOutcome::NotAsked)
        Line(out_, Said({"store", "сохранение"}),
             Said(kStoreTexts[static_cast<std::size_t>(store)]));
}

}  // namespace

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

ExitCode RunProfile(Session& session, const Invocation& invocation,
                    const unit::UnitProfile& profile, std::uint16_t commandKey, std::ostream& out,
                    std::ostream& err, const std::function<bool()>& stop) {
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
