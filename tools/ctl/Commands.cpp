/*
 * Carries out one command on the unit and turns its outcome into an exit code. Run prepares a
 * profile if the command needs one, opens the session and hands over to Runner or RunProfile.
 * Runner sends lines through Session and waits in its Pump; the position from NextSend is noted
 * before sending, so that answers to earlier lines do not count. A change is a Change record:
 * ChangeAsked builds it, and Apply sends its lines, checks the answers and reads the register back
 * until it shows the new value. Results go to out, failures and refusals to err.
 */
#include "tools/ctl/Commands.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "os/Options.h"
#include "protocol/ResponseText.h"
#include "serial/PortError.h"
#include "tools/ctl/JsonText.h"
#include "tools/ctl/Language.h"
#include "tools/ctl/Profile.h"
#include "tools/ctl/Session.h"
#include "tools/ctl/UnitState.h"
#include "unit/ProfilePlan.h"

namespace kabinvox::ctl {

namespace p = protocol;
using namespace std::chrono_literals;

namespace {

// A change's read-back is repeated at the poll's pace.
using p::kPollInterval;

constexpr std::string_view kName = "kabinvox-ctl: ";

// What a change sends, which line shows whether the unit took it, and how its value reads.
struct Change {
    p::Lines lines;
    std::string readBack;  // empty: the answers to the lines are all there is to confirm
    // Judges the value read back. It is not called when readBack is empty and may be left empty
    // then; describe and json still serve, and get 0.
    std::function<bool(std::uint16_t)> taken;
    std::function<std::string(std::uint16_t)> describe;
    // The same as the key and value of a JSON object, status's key where it has one.
    std::function<std::string(std::uint16_t)> json;
};

// One JSON object of what a command did and what the unit answered.
std::string DoneJson(const Invocation& invocation, const std::string& fields) {
    // fields is finished JSON with at least one key and value, for a comma always goes before it.
    return "{\"command\":" + JsonQuoted(CommandName(invocation.command)) + "," + fields + "}";
}

// Whole seconds come out without a fraction, others without trailing zeros: 2000 ms gives 2, 1500
// gives 1.5 and 1050 gives 1.05.
std::string Seconds(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros: 50 becomes "1050" and, without its first digit,
        // "050". The loop that cuts zeros ends because the remainder is not 0 and so has another
        // digit.
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += '.' + fraction;
    }
    return text + std::string(Say(kSecondsUnit));
}

// Whether one of the refresh's reads has had no answer yet: the next poll asks again.
bool RefreshMissing(const Session& session, bool meter, std::size_t since) {
    // Lines that every poll sends are left out: the next tick repeats them anyhow, so only a line
    // that a refresh alone sends is a reason to ask for one.
    const p::Lines everyTick = p::PollLines(meter, false);
    return std::ranges::any_of(p::PollLines(meter, true), [&](const std::string& line) {
        return !session.Confirmed(line, since) &&
               std::ranges::find(everyTick, line) == everyTick.end();
    });
}

ExitCode OpenFailed(const std::string& port, const serial::OpenFailure& failure,
                    std::ostream& err) {
    err << kName << Shown(serial::kOpenFailedText) << os::ShownArgument(port) << ": ";
    // A failure of a known kind gets this program's wording with the system's text in brackets;
    // any other has only the system's text to show.
    if (const auto text = serial::PortFailureText(failure.kind)) {
        err << Shown(*text);
        if (!failure.systemText.empty())
            err << " (" << os::ShownArgument(failure.systemText) << ')';
        err << '\n';
    } else
        err << os::ShownArgument(failure.systemText) << '\n';
    return ExitCode::PortFailed;
}

}  // namespace

ExitCode Stopped(std::ostream& err) {
    err << kName << Say({"stopped before it was done\n", "остановлено до завершения\n"});
    return ExitCode::Stopped;
}

ExitCode LineLost(const Session& session, std::ostream& err) {
    // A session that was turned away is reported as a port that failed to open, not as a line that
    // hung up, and the two give different exit codes.
    if (const auto turnedAway = session.TurnedAway())
        return OpenFailed(session.Port(), *turnedAway, err);
    err << kName << Say({"the line hung up\n", "линия оборвалась\n"});
    return ExitCode::NoAnswer;
}

ExitCode Refused(std::string_view line, const p::ResponseLine& answer, std::ostream& err) {
    err << kName << Say({"the unit refused \"", "блок отверг \""}) << line
        << "\": " << p::ResponseText(answer) << '\n';
    return ExitCode::NotTaken;
}

// Names the lines that went unanswered within the timeout, or were refused; the status is the
// refusal's when every one of them was.
ExitCode NoAnswer(const Session& session, const p::Lines& lines, std::size_t since,
                  std::chrono::milliseconds timeout, std::ostream& err) {
    // Sorts the lines three ways: confirmed ones are passed over, refused ones are reported at
    // once, and silent ones are gathered for a single message. If one line of three is refused and
    // one is silent, both messages appear and the result is NoAnswer.
    std::string missing;
    for (const std::string& line : lines) {
        if (session.Confirmed(line, since)) continue;
        if (const auto answer = session.AnswerSince(line, since))
            Refused(line, *answer, err);
        else
            missing += (missing.empty() ? "" : ", ") + line;
    }
    if (!missing.empty()) {
        err << kName << Say({"no well-formed answer within ", "нет правильного ответа за "})
            << Seconds(timeout) << Say({" to ", " на "}) << missing;
        // The count is asked for without since, so malformed lines from before this wait may be in
        // it.
        if (session.MalformedLines() > 0)
            err << (UsedLanguage() == Language::Russian
                        ? " (искажённых строк: " + std::to_string(session.MalformedLines()) + ")"
                        : " (" + std::to_string(session.MalformedLines()) +
                              " malformed lines came)");
        err << '\n';
    }
    // Lines the unit answered, each with "Err", are its refusal, not a silence.
    return missing.empty() ? ExitCode::NotTaken : ExitCode::NoAnswer;
}

// Stricter than AllAnswered below: a line answered with "Err" is answered but not confirmed. Both
// hold for an empty list.
bool AllConfirmed(const Session& session, const p::Lines& lines, std::size_t since) {
    return std::ranges::all_of(
        lines, [&](const std::string& line) { return session.Confirmed(line, since); });
}

bool AllAnswered(const Session& session, const p::Lines& lines, std::size_t since) {
    return std::ranges::all_of(lines, [&](const std::string& line) {
        return session.AnswerSince(line, since).has_value();
    });
}

// Gives std::nullopt once every line has an answer, and a refusal is one, so the caller has to
// check AllConfirmed for itself. until ends the wait; timeout is only for the message.
std::optional<ExitCode> WaitForAnswers(Session& session, const p::Lines& lines, std::size_t since,
                                       Clock::time_point until, std::chrono::milliseconds timeout,
                                       const std::function<bool()>& stop, std::ostream& err) {
    const auto answered = [&] { return AllAnswered(session, lines, since); };
    if (!session.Pump(until, [&] { return stop() || answered(); })) return LineLost(session, err);
    // Checked before the answers, so a stop wins even if the last answer came with it.
    if (stop()) return Stopped(err);
    if (!answered()) return NoAnswer(session, lines, since, timeout, err);
    return std::nullopt;
}

std::optional<ExitCode> PollUntilAnswered(Session& session, bool meter,
                                          std::chrono::milliseconds timeout,
                                          const std::function<bool()>& stop, std::ostream& err) {
    const p::Lines wanted = p::PollLines(meter, true);
    // Taken once, before the first poll, so answers from different ticks add up: one line may be
    // confirmed in the first tick and another in the third.
    const std::size_t since = session.NextSend();
    const auto complete = [&] { return AllConfirmed(session, wanted, since); };
    const auto ended = [&] { return stop() || complete(); };
    const auto deadline = Clock::now() + timeout;
    // The first poll goes out at once; while answers are missing, the poll goes on at the
    // panel's pace, its refresh too while one of those answers is missing.
    for (auto tick = Clock::now();; tick += kPollInterval) {
        if (!session.Poll(RefreshMissing(session, meter, since))) return LineLost(session, err);
        // The last wait is cut at the deadline: with a timeout of 2.5 intervals the third one
        // lasts half an interval.
        if (!session.Pump(std::min(tick + kPollInterval, deadline), ended))
            return LineLost(session, err);
        // Completeness comes before the stop here: a state that is all there is given even when a
        // stop arrived with its last answer.
        if (complete()) return std::nullopt;
        if (stop()) return Stopped(err);
        if (Clock::now() >= deadline) return NoAnswer(session, wanted, since, timeout, err);
    }
}

namespace {

// Carries one command through an open session. It keeps references to all it is given but the key,
// so the session, the invocation, the streams and the functions must outlive it, as they do in
// Run.
class Runner {
  public:
    Runner(Session& session, const Invocation& invocation, std::uint16_t key, std::ostream& out,
           std::ostream& err, const std::function<bool()>& stop,
           const std::function<bool()>& outputGone)
        : s_(session),
          in_(invocation),
          key_(key),
          out_(out),
          err_(err),
          stop_(stop),
          outputGone_(outputGone),
          start_(Clock::now()) {}

    ExitCode Status();
    ExitCode Watch();
    ExitCode Apply(const Change& change);
    ExitCode Mute();
    ExitCode Send();
    Change ChangeAsked() const;

  private:
    // What a change did: JSON always, text but for a set that went as asked, unless asked.
    void Print(const Change& change, std::uint16_t value) {
        if (in_.json)
            out_ << DoneJson(in_, change.json(value)) << '\n';
        else if (!IsSetCommand(in_.command) || in_.verbose)
            out_ << change.describe(value) << '\n';
    }
    // Sends one line and waits the timeout for its answer; the end to return when none came.
    std::variant<p::ResponseLine, ExitCode> Ask(const std::string& line);
    // Pumps until done() holds, a stop comes or the time is up; the end to return when the
    // line was lost or a stop came.
    std::optional<ExitCode> PumpUntil(Clock::time_point until, const std::function<bool()>& done);

    Session& s_;
    const Invocation& in_;
    const std::uint16_t key_;
    std::ostream& out_;
    std::ostream& err_;
    const std::function<bool()>& stop_;
    const std::function<bool()>& outputGone_;
    // Set when the Runner is made, which Run does after the port was opened; Watch counts its
    // elapsed time from here.
    const Clock::time_point start_;
};

// Time running out gives std::nullopt as well, so a caller that waits for something must look
// whether it came.
std::optional<ExitCode> Runner::PumpUntil(Clock::time_point until,
                                          const std::function<bool()>& done) {
    if (!s_.Pump(until, [&] { return stop_() || done(); })) return LineLost(s_, err_);
    if (stop_()) return Stopped(err_);
    return std::nullopt;
}

ExitCode Runner::Status() {
    if (in_.meter) {
        // The panel's first level reads come with the tick after the switch-on; waiting one
        // interval lets the levels cover one, not the moment of the start.
        s_.StartMeter();
        // The condition is never true, so this waits the whole interval unless the line is lost or
        // a stop comes.
        if (const auto end = PumpUntil(Clock::now() + kPollInterval, [] { return false; }))
            return *end;
    }
    if (const auto end = PollUntilAnswered(s_, in_.meter, in_.timeout, stop_, err_)) return *end;
    out_ << (in_.json ? StateJson(s_.View().State(), in_.meter) + '\n'
                      : StateText(s_.View().State(), in_.meter));
    return ExitCode::Done;
}

ExitCode Runner::Watch() {
    if (in_.meter) s_.StartMeter();
    const std::size_t since = s_.NextSend();
    // Lets the texts tell a register that the unit has confirmed during this watch from one that
    // it has not.
    const RegisterRead read = [&](p::Unit unit, std::uint16_t address) {
        return s_.Confirmed(p::ReadCommand(unit, address), since);
    };
    std::string shown;
    auto lastAnswer = Clock::now();
    std::size_t answers = s_.AnswersTaken();
    for (auto tick = Clock::now(); !stop_();) {
        // A reader gone (watch | head) ends the watch now, not at a change that may never come.
        if (outputGone_ && outputGone_()) {
            out_.setstate(std::ios::badbit);
            return ExitCode::OutputFailed;
        }
        const std::size_t tickSent = s_.NextSend();
        // A change of mode asks for a refresh, as in the panel; so does a refresh read that
        // has had no answer yet.
        const std::optional<p::Lines> polled = s_.Poll(RefreshMissing(s_, in_.meter, since));
        if (!polled) return LineLost(s_, err_);
        const p::Lines& lines = *polled;
        // Ticks never overlap: one that ran late delays the next.
        tick = std::max(tick + kPollInterval, Clock::now());
        // A change shows once the tick's answers are in, or at its end with those that came: a
        // line the unit never answers holds back nothing.
        const auto tickAnswered = [&] { return stop_() || AllAnswered(s_, lines, tickSent); };
        // Ends early once all the tick's lines are answered, so a change is shown without waiting
        // for the end of the tick. The second Pump below fills up the rest of it.
        if (!s_.Pump(tick, tickAnswered)) return LineLost(s_, err_);
        if (stop_()) break;
        const UnitState& state = s_.View().State();
        // The state is compared as JSON without the elapsed time, which would make every tick a
        // change; this is so for text output too. shown starts empty, so the first state is
        // printed.
        if (std::string text = StateJson(state, in_.meter, {}, read); text != shown) {
            shown = std::move(text);
            const auto elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
            out_ << (in_.json ? StateJson(state, in_.meter, elapsed, read) + '\n'
                              : StateText(state, in_.meter, elapsed, read) + '\n');
            // Flushed each time so that a reader at the other end of a pipe gets the change now,
            // and so that a failed write ends the watch.
            if (!out_.flush()) return ExitCode::OutputFailed;
        }
        if (!s_.Pump(tick, stop_)) return LineLost(s_, err_);
        // Any new answer restarts the silence, even if other lines of the tick stay unanswered; it
        // takes a whole timeout without one to end the watch.
        if (s_.AnswersTaken() != answers) {
            answers = s_.AnswersTaken();
            lastAnswer = Clock::now();
        } else if (Clock::now() - lastAnswer >= in_.timeout) {
            return NoAnswer(s_, lines, tickSent, in_.timeout, err_);
        }
    }
    // A stop is the normal way to end a watch, so it is Done here, where the waits of the other
    // commands give Stopped.
    return ExitCode::Done;
}

// Works in stages: all lines must be answered, none with "Err", and then the register must show
// the new value. Answers to the lines are not enough on their own unless the change has no
// read-back.
ExitCode Runner::Apply(const Change& change) {
    const std::size_t since = s_.NextSend();
    s_.Send(change.lines);
    // A late unit gets its whole timeout from the last line sent, as for every wait here.
    const auto until = Clock::now() + in_.timeout;
    if (const auto end = WaitForAnswers(s_, change.lines, since, until, in_.timeout, stop_, err_))
        return *end;
    // Every line has an answer by now, so what is not confirmed was refused; NoAnswer is called
    // for its messages.
    if (!AllConfirmed(s_, change.lines, since)) {
        NoAnswer(s_, change.lines, since, in_.timeout, err_);
        return ExitCode::NotTaken;
    }
    if (change.readBack.empty()) {
        Print(change, 0);
        return ExitCode::Done;
    }
    // The handler's own lines may end with the read-back.
    std::optional<p::ResponseLine> read;
    // NextSend() - 1 is the position of the last line sent, so only the answer to that final read
    // counts, not one to the same line sent earlier. It spares a second read.
    if (!change.lines.empty() && change.lines.back() == change.readBack)
        read = s_.AnswerSince(change.readBack, s_.NextSend() - 1);
    for (;;) {
        const auto due = Clock::now() + kPollInterval;
        if (!read) {
            auto asked = Ask(change.readBack);
            if (const auto* end = std::get_if<ExitCode>(&asked)) return *end;
            read = std::get<p::ResponseLine>(asked);
        }
        if (read->prefix == p::ResponsePrefix::Err) return Refused(change.readBack, *read, err_);
        if (change.taken(read->value)) {
            Print(change, read->value);
            return ExitCode::Done;
        }
        // Tested only after a value was judged, so there is at least one read-back. The wait below
        // is cut at until and one more read follows it: with a timeout of 2.5 intervals and quick
        // answers, reads come at about 0, 1, 2 and 2.5.
        if (Clock::now() >= until) break;
        if (const auto end = PumpUntil(std::min(due, until), [] { return false; })) return *end;
        read.reset();
    }
    err_ << kName
         << Say({"the unit did not take the change: it reports ",
                 "блок не принял изменение: он сообщает "})
         << change.describe(read->value) << '\n';
    return ExitCode::NotTaken;
}

std::variant<p::ResponseLine, ExitCode> Runner::Ask(const std::string& line) {
    const std::size_t since = s_.NextSend();
    s_.Send({line});
    const auto answer = [&] { return s_.AnswerSince(line, since); };
    if (const auto end =
            PumpUntil(Clock::now() + in_.timeout, [&] { return answer().has_value(); }))
        return *end;
    // Any answer is returned, one with "Err" too; the caller has to look at its prefix.
    if (const auto answered = answer()) return *answered;
    return NoAnswer(s_, {line}, since, in_.timeout, err_);
}

ExitCode Runner::Send() {
    auto asked = Ask(in_.line);
    if (const auto* end = std::get_if<ExitCode>(&asked)) return *end;
    const auto& answer = std::get<p::ResponseLine>(asked);
    // A refusal is still the answer that was asked for, so it goes to out like any other; the
    // refused field and the exit code mark it.
    if (in_.json)
        out_ << DoneJson(in_, "\"line\":" + JsonQuoted(in_.line) + ",\"answer\":" +
                                  JsonQuoted(p::ResponseText(answer)) + ",\"refused\":" +
                                  (answer.prefix == p::ResponsePrefix::Err ? "true" : "false"))
             << '\n';
    else
        out_ << p::ResponseText(answer) << '\n';
    return answer.prefix == p::ResponsePrefix::Err ? ExitCode::NotTaken : ExitCode::Done;
}

// The profile's setting a volume channel is.
unit::Setting SettingOf(p::Channel channel) {
    for (const unit::Setting setting : unit::kSettings)
        if (unit::ChannelOf(setting) == channel) return setting;
    return unit::Setting::DriverSpeaker;
}

std::string OnOff(bool on) { return std::string(Say(on ? kOn : kOff)); }

const std::string kStatusRead = p::ReadCommand(p::Unit::System, p::sysreg::kStatus);
bool MuteOn(std::uint16_t status) { return (status & p::kStatusMute) != 0; }
std::string MuteText(std::uint16_t status) {
    return std::string(Say({"mute", "цепь MUTE"})) + ": " + OnOff(MuteOn(status));
}

ExitCode Runner::Mute() {
    // The switch turns the line over, so it goes out only when the line is not as asked.
    auto asked = Ask(kStatusRead);
    if (const auto* end = std::get_if<ExitCode>(&asked)) return *end;
    const auto& status = std::get<p::ResponseLine>(asked);
    if (status.prefix == p::ResponsePrefix::Err) return Refused(kStatusRead, status, err_);
    const Change change = ChangeAsked();
    if (MuteOn(status.value) != in_.muteOn) return Apply(change);
    // Nothing was sent to switch the line, yet the result is printed from the status just read, so
    // asking for the same state twice leaves the line as it is.
    Print(change, status.value);
    return ExitCode::Done;
}

// Gives the lines, the read-back and the ways to judge and word its value. The functions capture
// copies, since they are called after the locals here are gone.
Change Runner::ChangeAsked() const {
    switch (in_.command) {
        case Command::SetVolume: {
            // The volume as the register's low byte holds it, in two's complement: -20 becomes 256
            // - 20 = 236, or 0xEC. The high byte is masked off before comparing, so 0x01EC would
            // match as well.
            const auto wanted = static_cast<std::uint8_t>(in_.volumeDb);
            const std::string name = ChannelSaid(in_.channel);
            const std::string key = VolumeKey(in_.channel);
            unit::ApplyStep step = unit::StepFor(SettingOf(in_.channel), in_.volumeDb, key_);
            return {std::move(step.lines), std::move(step.readBack),
                    [wanted](std::uint16_t value) { return (value & 0xFFU) == wanted; },
                    [name](std::uint16_t value) {
                        const auto b = static_cast<std::uint8_t>(value & 0xFFU);
                        return name + ": " +
                               (b == p::kVolumeUnavailable
                                    ? std::string(Say(kUnavailable))
                                    : p::VolumeByteText(b) + std::string(Say(kDbUnit)));
                    },
                    [key](std::uint16_t value) {
                        const auto b = static_cast<std::uint8_t>(value & 0xFFU);
                        return JsonQuoted(key) + ":" +
                               (b == p::kVolumeUnavailable ? std::string("null")
                                                           : p::VolumeByteText(b));
                    }};
        }
        case Command::SetMaxTalk: {
            // The register is compared in seconds while StepFor takes minutes: 10 asks for 600.
            // Only the exact value counts as taken, though the texts below round down to whole
            // minutes.
            const auto seconds = static_cast<std::uint16_t>(in_.minutes * 60);
            unit::ApplyStep step = unit::StepFor(unit::Setting::MaxTalkTime, in_.minutes, key_);
            return {std::move(step.lines), std::move(step.readBack),
                    [seconds](std::uint16_t value) { return value == seconds; },
                    [](std::uint16_t value) {
                        return std::string(Say({"max-talk", "макс. время разговора"})) + ": " +
                               std::to_string(value / 60) + std::string(Say(kMinutesUnit));
                    },
                    [](std::uint16_t value) {
                        return "\"max_talk_time_min\":" + std::to_string(value / 60);
                    }};
        }
        case Command::SetHandsets: {
            const auto wanted =
                static_cast<std::uint16_t>((in_.driverFitted ? p::kPresenceDriver : 0) |
                                           (in_.passengerFitted ? p::kPresencePassenger : 0));
            unit::ApplyStep step = unit::StepFor(unit::Setting::Handsets, wanted, key_);
            return {
                std::move(step.lines), std::move(step.readBack),
                [wanted](std::uint16_t value) { return value == wanted; },
                [](std::uint16_t value) {
                    return std::string(Say({"handsets", "трубки"})) + ": " + HandsetsSaid(value);
                },
                [](std::uint16_t value) {
                    // The mask leaves just the two handset bits in the index, so another bit set
                    // in the register cannot reach past the words.
                    return "\"handsets\":" +
                           JsonQuoted(
                               kHandsetWords[value & (p::kPresenceDriver | p::kPresencePassenger)]);
                }};
        }
        case Command::Mute: {
            // The unit switches the line away from the state written: the opposite of the one
            // asked for.
            const bool on = in_.muteOn;
            return {p::MuteLines(!on, key_), kStatusRead,
                    [on](std::uint16_t value) { return MuteOn(value) == on; }, MuteText,
                    [](std::uint16_t value) {
                        return std::string("\"mute\":") + (MuteOn(value) ? "true" : "false");
                    }};
        }
        case Command::Store:
            return {p::StoreLines(key_),
                    {},
                    {},
                    [](std::uint16_t) {
                        return std::string(Say({"stored", "сохранено"}));
                    },
                    [](std::uint16_t) { return std::string("\"stored\":true"); }};
        case Command::ResetOverload:
            // Taken once the overload bit is clear; if it stays set until the time is up, Apply
            // reports the change as not taken.
            return {p::OverloadResetLines(), p::ReadCommand(p::Unit::System, p::sysreg::kOverload),
                    [](std::uint16_t value) { return (value & p::kOverloadBit) == 0; },
                    [](std::uint16_t value) {
                        return std::string(Say(kOverload)) + ": " +
                               OnOff((value & p::kOverloadBit) != 0);
                    },
                    [](std::uint16_t value) {
                        return std::string("\"overload\":") +
                               ((value & p::kOverloadBit) != 0 ? "true" : "false");
                    }};
        case Command::ResetTalk: {
            // A conversation goes on counting: what has passed since the reset may show.
            const auto sent = Clock::now();
            return {p::TalkTimerResetLines(), p::ReadCommand(p::Unit::System, p::sysreg::kTalkTime),
                    [sent](std::uint16_t value) {
                        // One second of grace on top of the time passed: 0.4 s after the reset a
                        // count of 1 is accepted and 2 is not, and an old count of 300 shows that
                        // the timer was not reset.
                        return std::chrono::seconds(value) <= Clock::now() - sent + 1s;
                    },
                    [](std::uint16_t value) {
                        return std::string(Say(kTalkTime)) + ": " + p::TalkTimeText(value);
                    },
                    [](std::uint16_t value) {
                        return "\"talk_time\":" + JsonQuoted(p::TalkTimeText(value)) +
                               ",\"talk_time_s\":" + std::to_string(value);
                    }};
        }
        // Listed one by one without a default, so a compiler that warns of unhandled enumerators
        // points here when a command is added.
        case Command::Status:
        case Command::Watch:
        case Command::Send:
        case Command::Ports:
        case Command::ProfileSave:
        case Command::ProfileDiff:
        case Command::ProfileApply:
            break;
    }
    return {};
}

}  // namespace

ExitCode Run(const Invocation& invocation, std::uint16_t commandKey, std::ostream& out,
             std::ostream& err, const std::function<bool()>& stopRequested,
             const std::function<bool()>& outputGone) {
    unit::UnitProfile profile;
    // Done before the port is opened, so a profile that cannot be used ends the command with
    // nothing sent to the unit.
    if (IsProfileCommand(invocation.command)) {
        if (const auto end = PrepareProfile(invocation, profile, err)) return *end;
    }
    Session session(commandKey, invocation.timeout);
    if (!session.Open(invocation.port))
        return OpenFailed(invocation.port, session.OpenError(), err);
    Runner runner(session, invocation, commandKey, out, err, stopRequested, outputGone);
    ExitCode code = ExitCode::Done;
    switch (invocation.command) {
        case Command::Status:
            code = runner.Status();
            break;
        case Command::Watch:
            code = runner.Watch();
            break;
        case Command::Send:
            code = runner.Send();
            break;
        case Command::Mute:
            code = runner.Mute();
            break;
        case Command::ProfileSave:
        case Command::ProfileDiff:
        case Command::ProfileApply:
            code = RunProfile(session, invocation, profile, commandKey, out, err, stopRequested);
            break;
        default:
            // The sets, the store and the resets come this way. A new command falls here too, so
            // it needs a case in ChangeAsked or one of its own above.
            code = runner.Apply(runner.ChangeAsked());
            break;
    }
    session.Close();
    return code;
}

}  // namespace kabinvox::ctl
