/*
 * Turns a menu request into a profile run and the run's outcome into a box or a file. Start checks
 * the file and begins the run; Carry turns each of the run's requests into session calls, and
 * Answer feeds the unit's replies back until the run is done. Silence or a lost connection cuts it
 * instead, and either way it ends in Finished. A write takes two runs over one loaded profile: a
 * compare, then an apply once the operator agrees. The ended run stays in its field, because the
 * report is read from its outcome.
 */
#include "app/WindowProfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include "protocol/Sequences.h"
#include "unit/ProfileText.h"

namespace kabinvox::app {

namespace {

namespace p = protocol;

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WindowProfiles::WindowProfiles(serial::Connection& connection, ui::ProfileMenu& menu,
                               std::uint16_t commandKey, std::function<std::string()> portName)
    : connection_(connection),
      session_(connection.Session()),
      log_(connection.Log()),
      menu_(menu),
      commandKey_(commandKey),
      portName_(std::move(portName)) {
    connection_.AddListener(*this);
    silence_.setSingleShot(true);
    silence_.setInterval(kProfileAnswerTime);
    connect(&silence_, &QTimer::timeout, this, &WindowProfiles::Silent);
    connect(&menu, &ui::ProfileMenu::SaveRequested, this,
            [this](const QString& file) { Start(Kind::Save, file); });
    connect(&menu, &ui::ProfileMenu::CompareRequested, this,
            [this](const QString& file) { Start(Kind::Compare, file); });
    connect(&menu, &ui::ProfileMenu::WriteRequested, this,
            [this](const QString& file) { Start(Kind::Write, file); });
}

// The connection calls this object through the listener interface, so the registration must not
// outlive it.
WindowProfiles::~WindowProfiles() { connection_.RemoveListener(*this); }

// Handed to the unit's text functions as their translator. The copy into a string is needed
// because translate() wants a terminated text, which a view does not promise.
std::string WindowProfiles::Translated(std::string_view source) {
    return QCoreApplication::translate(unit::kProfileTextContext, std::string(source).c_str())
        .toStdString();
}

void WindowProfiles::Start(Kind kind, const QString& file) {
    if (Running() || !session_.ConnectionActive()) return;
    kind_ = kind;
    file_ = file;
    profile_ = {};
    const std::filesystem::path path = QFileInfo(file).filesystemFilePath();
    // Nothing is sent for a file that cannot be used.
    const auto refuse = [this](const unit::ProfileError& error) {
        Show(tr("Профиль не прочитан или не записан: %1")
                 .arg(Text(unit::ProfileErrorText(error, Translated))));
    };
    if (kind == Kind::Save) {
        // Asked before the unit is read, so a refused file costs no run. The saving in Finished
        // can still fail and reports that itself.
        if (const auto refusal = unit::SaveRefusal(path)) return refuse(*refusal);
    } else {
        auto loaded = unit::LoadProfile(path);
        if (const auto* error = std::get_if<unit::ProfileError>(&loaded)) return refuse(*error);
        profile_ = std::get<unit::UnitProfile>(std::move(loaded));
    }
    // A write first compares, so that the operator sees what will change before anything does.
    Begin(kind == Kind::Save ? unit::RunKind::Save : unit::RunKind::Compare);
}

// Replaces the previous run together with its outcome: a reference taken from Outcome() is dead
// after this.
void WindowProfiles::Begin(unit::RunKind kind) {
    // The operator stores with the group's own button, as after any change.
    run_.emplace(kind, profile_, commandKey_, false);
    Carry(run_->Start(log_));
}

// Each request but Done leaves through the silence timer's start; without it, a unit that never
// replied would leave the run on for good. Done returns early, since Finished stops the timer.
void WindowProfiles::Carry(const unit::RunRequest& request) {
    switch (request.kind) {
        case unit::RunRequest::Kind::Read:
            session_.RequestRefresh();
            break;
        case unit::RunRequest::Kind::Send:
            if (!request.setting) {
                session_.Send(request.lines);
            } else if (const auto channel = unit::ChannelOf(*request.setting)) {
                // The run's volumes and the session's differ by this constant offset, added only
                // here.
                session_.SetVolume(*channel, request.wanted + p::kVolumeOffset);
            } else if (*request.setting == unit::Setting::MaxTalkTime) {
                session_.ApplyMaxTalkTime(std::to_string(request.wanted));
            } else {
                // The wanted value is a bit mask: both bits set give (true, true), the driver's
                // bit alone gives (true, false).
                session_.SetHandsets((request.wanted & p::kPresenceDriver) != 0,
                                     (request.wanted & p::kPresencePassenger) != 0);
            }
            break;
        case unit::RunRequest::Kind::Done:
            return Finished();
    }
    silence_.start();
}

void WindowProfiles::Answer(const p::ResponseLine&, bool matched) {
    if (!Running()) return;
    // An unmatched line does not prolong the wait, yet the run below still gets its chance to move
    // on.
    if (matched) silence_.start();
    if (run_->Answered(log_)) Carry(run_->Next(log_));
}

void WindowProfiles::Silent() { Cut(unit::RunCut::Silent); }

void WindowProfiles::Cut(unit::RunCut cut) {
    // A connection can end with no run on it; without this check an outcome already told would be
    // told again, or a missing run dereferenced.
    if (!Running()) return;
    run_->Cut(cut, log_);
    Finished();
}

void WindowProfiles::Ending() { Cut(unit::RunCut::Disconnected); }

// Bypasses Finished on purpose: no box is queued and no file written, and the caller gets the
// text.
QString WindowProfiles::Interrupt() {
    if (!Running()) return {};
    silence_.stop();
    run_->Cut(unit::RunCut::Interrupted, log_);
    return Report();
}

void WindowProfiles::Finished() {
    silence_.stop();
    const unit::RunOutcome& outcome = run_->Outcome();
    // The requested kind stays Write through both runs, so the outcome's kind tells them apart: a
    // complete compare leads to the question, while the apply, or a compare cut short, goes on to
    // the report.
    if (kind_ == Kind::Write && outcome.kind == unit::RunKind::Compare &&
        outcome.cut == unit::RunCut::None)
        return AskToWrite();
    if (outcome.kind == unit::RunKind::Save && outcome.Whole()) {
        // Built from what the run read from the unit, not from the profile field, which Start left
        // empty for a save.
        unit::UnitProfile saved = unit::ProfileOf(outcome.unit);
        saved.savedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
        saved.port = portName_();
        if (const auto error = unit::SaveProfile(QFileInfo(file_).filesystemFilePath(), saved))
            return Show(tr("Профиль не прочитан или не записан: %1")
                            .arg(Text(unit::ProfileErrorText(*error, Translated))));
    }
    QString report = Report();
    // The button is the window's: only its box, read at the screen, points to it.
    if (outcome.kind == unit::RunKind::Apply)
        report += '\n' + tr("Чтобы блок запомнил настройки, нажмите «Сохранить».");
    Show(report);
}

void WindowProfiles::AskToWrite() {
    // The report is composed now, while the run still holds the compare's outcome, and not when
    // the queued call runs.
    const QString question = Report() + "\n\n" + tr("Записать профиль %1 в блок?").arg(file_);
    // Not from inside the session's apply of an answer: the box runs an event loop of its own.
    QTimer::singleShot(0, this, [this, question, file = file_] {
        if (!menu_.ConfirmWrite(question)) return;
        // The operator agreed: what came meanwhile and keeps the write back is told.
        if (Running())
            return Show(
                tr("Профиль %1 не записан в блок: идёт другая операция с профилем.").arg(file));
        if (!session_.ConnectionActive())
            return Show(tr("Профиль %1 не записан в блок: блок не подключён.").arg(file));
        Begin(unit::RunKind::Apply);
    });
}

// Needs a run to have been begun, ended or not, as it dereferences the optional unchecked.
QString WindowProfiles::Report() const {
    const unit::RunOutcome& outcome = run_->Outcome();
    QStringList lines = {Text(unit::HeadlineText(outcome, file_.toStdString(), Translated))};
    for (const unit::Setting setting : unit::kSettings) {
        // A setting for which the outcome yields no text gets no line.
        if (const auto text =
                unit::SettingText(outcome, setting, unit::HandsetStyle::Words, Translated))
            lines << Label(setting) + ": " + Text(*text);
    }
    if (const std::string cut = unit::CutReportText(outcome, Translated); !cut.empty())
        lines << Text(cut);
    return lines.join('\n');
}

void WindowProfiles::Show(const QString& text) {
    // Not from inside the session's apply of an answer: the box runs an event loop of its own.
    QTimer::singleShot(0, this, [this, text] { menu_.ShowResult(text); });
}

QString WindowProfiles::Label(unit::Setting setting) {
    switch (setting) {
        case unit::Setting::Handsets:
            return tr("Трубки в системе");
        case unit::Setting::DriverSpeaker:
            return tr("Громкость динамика водителя");
        case unit::Setting::DriverHandset:
            return tr("Громкость трубки водителя");
        case unit::Setting::PassengerSpeaker:
            return tr("Громкость динамика пассажира");
        case unit::Setting::PassengerHandset:
            return tr("Громкость трубки пассажира");
        // Leaves the switch for the return below, so that every path returns a label. A setting
        // added without its own case would get this label too.
        case unit::Setting::MaxTalkTime:
            break;
    }
    return tr("Макс. время разговора");
}

}  // namespace kabinvox::app
