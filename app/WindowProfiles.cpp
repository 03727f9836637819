#include "app/WindowProfiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "protocol/Sequences.h"

namespace kabinvox::app {

namespace {

namespace p = protocol;

// What the unit's read for a profile asks: its mode, which tells whether volumes show, and
// each setting's register, all as the refresh sends them.
p::Lines ReadLines() {
    p::Lines lines = {p::ReadCommand(p::Unit::System, p::sysreg::kMode)};
    for (const unit::Setting setting : unit::kSettings) lines.push_back(unit::ReadLineOf(setting));
    return lines;
}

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

WindowProfiles::~WindowProfiles() { connection_.RemoveListener(*this); }

void WindowProfiles::Start(Kind kind, const QString& file) {
    if (Running() || !session_.ConnectionActive()) return;
    kind_ = kind;
    file_ = file;
    plan_.reset();
    const std::filesystem::path path = QFileInfo(file).filesystemFilePath();
    // Nothing is sent for a file that cannot be used.
    if (kind == Kind::Save) {
        if (const auto refusal = unit::SaveRefusal(path)) return Finish(ErrorText(*refusal));
    } else {
        auto loaded = unit::LoadProfile(path);
        if (const auto* error = std::get_if<unit::ProfileError>(&loaded))
            return Finish(ErrorText(*error));
        profile_ = std::get<unit::UnitProfile>(std::move(loaded));
    }
    const std::size_t since = log_.NextSend();
    session_.RequestRefresh();
    Await(ReadLines(), since, [this, since] { UnitRead(since); });
}

void WindowProfiles::Answer(const p::ResponseLine&, bool) {
    if (!next_) return;
    const bool answered = std::ranges::all_of(awaited_, [&](const std::string& line) {
        return log_.AnswerSince(line, awaitedSince_).has_value();
    });
    if (!answered) return;
    silence_.stop();
    std::exchange(next_, {})();
}

void WindowProfiles::Await(p::Lines lines, std::size_t since, std::function<void()> next) {
    awaited_ = std::move(lines);
    awaitedSince_ = since;
    next_ = std::move(next);
    silence_.start();
}

void WindowProfiles::Silent() {
    next_ = {};
    Finish(plan_ ? WriteText() : tr("Блок не ответил: его настройки не прочитаны"));
}

void WindowProfiles::UnitRead(std::size_t since) {
    const unit::UnitReading unit = unit::UnitReadingFrom(log_, since);
    switch (kind_) {
        case Kind::Save:
            return Save(unit);
        case Kind::Compare:
            return Compare(unit);
        case Kind::Write:
            // The operator stores with the group's own button, as after any change.
            plan_.emplace(unit, profile_, commandKey_, false);
            return Step(0);
    }
}

void WindowProfiles::Save(const unit::UnitReading& unit) {
    unit::UnitProfile saved = unit::ProfileOf(unit);
    saved.savedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    saved.port = portName_();
    if (const auto error = unit::SaveProfile(QFileInfo(file_).filesystemFilePath(), saved))
        return Finish(ErrorText(*error));
    QStringList lines = {tr("Профиль блока сохранён в файл %1").arg(file_)};
    for (const unit::Setting setting : unit::kSettings) {
        const unit::Reading& reading = unit[setting];
        lines << Label(setting) + ": " +
                     (reading.state == unit::ReadState::Read
                          ? Value(setting, reading.value)
                          : tr("не сохранено, %1").arg(Reason(setting, reading)));
    }
    Finish(lines.join('\n'));
}

void WindowProfiles::Compare(const unit::UnitReading& unit) {
    const unit::Comparisons comparisons = unit::Compare(unit, profile_);
    QStringList lines = {unit::AllEqual(comparisons)
                             ? tr("Блок совпадает с профилем %1").arg(file_)
                             : tr("Блок отличается от профиля %1").arg(file_)};
    for (const unit::Setting setting : unit::kSettings) {
        const unit::SettingComparison& c = comparisons[static_cast<std::size_t>(setting)];
        if (c.result == unit::Comparison::NotInProfile) continue;
        const QString wanted = Value(setting, *c.wanted);
        QString outcome = tr("совпадает, %1").arg(wanted);
        if (c.result == unit::Comparison::Differs)
            outcome = tr("в блоке %1, в профиле %2").arg(Reading(setting, c.unit), wanted);
        if (c.result == unit::Comparison::NotComparable)
            outcome = tr("не сравнить, %1; в профиле %2").arg(Reason(setting, c.unit), wanted);
        lines << Label(setting) + ": " + outcome;
    }
    Finish(lines.join('\n'));
}

void WindowProfiles::Step(std::size_t index) {
    if (index == plan_->Steps().size()) return WriteDone();
    const unit::ApplyStep& step = plan_->Steps()[index];
    const std::size_t since = log_.NextSend();
    if (const auto channel = unit::ChannelOf(step.setting)) {
        session_.SetVolume(*channel, step.wanted + p::kVolumeOffset);
    } else if (step.setting == unit::Setting::MaxTalkTime) {
        session_.ApplyMaxTalkTime(std::to_string(step.wanted));
    } else {
        session_.SetHandsets((step.wanted & p::kPresenceDriver) != 0,
                             (step.wanted & p::kPresencePassenger) != 0);
    }
    Await(step.lines, since, [this, index, since] {
        const unit::ApplyStep& s = plan_->Steps()[index];
        const bool taken = std::ranges::all_of(
            s.lines, [&](const std::string& line) { return log_.Confirmed(line, since); });
        const auto record = [this, index, taken](std::size_t readSince) {
            plan_->Record(index, taken,
                          log_.AnswerSince(plan_->Steps()[index].readBack, readSince));
            Step(index + 1);
        };
        // The handsets' own lines end with their read-back, as the check boxes send them.
        if (s.lines.back() == s.readBack) return record(since + s.lines.size() - 1);
        const std::size_t readSince = log_.NextSend();
        session_.Send(s.readBack);
        Await({s.readBack}, readSince, [record, readSince] { record(readSince); });
    });
}

void WindowProfiles::WriteDone() { Finish(WriteText()); }

QString WindowProfiles::WriteText() const {
    QStringList lines = {plan_->AllAsAsked()
                             ? tr("Профиль %1 записан в блок").arg(file_)
                             : tr("Профиль %1 записан в блок не полностью").arg(file_)};
    for (const unit::Setting setting : unit::kSettings) {
        const unit::SettingResult& r = plan_->Results()[static_cast<std::size_t>(setting)];
        QString outcome;
        switch (r.outcome) {
            case unit::ApplyOutcome::NotInProfile:
                continue;
            case unit::ApplyOutcome::AlreadyEqual:
                outcome = tr("уже %1").arg(Value(setting, *r.wanted));
                break;
            case unit::ApplyOutcome::Set:
                outcome = tr("записано %1").arg(Value(setting, *r.wanted));
                break;
            case unit::ApplyOutcome::Refused:
                outcome = tr("не принято, в блоке %1").arg(Reading(setting, r.kept));
                break;
            case unit::ApplyOutcome::NotApplicable:
                outcome = tr("сейчас неприменимо, %1").arg(Reason(setting, r.before));
                break;
            case unit::ApplyOutcome::NotDone:
                outcome = tr("не записано: блок перестал отвечать");
                break;
        }
        lines << Label(setting) + ": " + outcome;
    }
    lines << tr("Чтобы блок запомнил настройки, нажмите «Сохранить».");
    return lines.join('\n');
}

void WindowProfiles::Finish(const QString& text) {
    next_ = {};
    silence_.stop();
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
        case unit::Setting::MaxTalkTime:
            break;
    }
    return tr("Макс. время разговора");
}

QString WindowProfiles::Value(unit::Setting setting, int value) {
    if (setting == unit::Setting::MaxTalkTime) return tr("%1 мин").arg(value);
    if (setting != unit::Setting::Handsets) return tr("%1 дБ").arg(value);
    const QString words[] = {tr("нет"), tr("водителя"), tr("пассажира"), tr("обе")};
    return words[value & (p::kPresenceDriver | p::kPresencePassenger)];
}

QString WindowProfiles::Reading(unit::Setting setting, const unit::Reading& reading) {
    return reading.state == unit::ReadState::Read ? Value(setting, reading.value)
                                                  : Reason(setting, reading);
}

QString WindowProfiles::Reason(unit::Setting setting, const unit::Reading& reading) {
    switch (reading.state) {
        case unit::ReadState::Read:
        case unit::ReadState::NoAnswer:
            break;
        case unit::ReadState::Refused:
            return tr("блок отказал в чтении");
        case unit::ReadState::Unavailable:
            return tr("канал недоступен");
        case unit::ReadState::NoVolumesInMode:
            return tr("в ожидании громкость не показывается");
        case unit::ReadState::OutOfRange:
            if (setting == unit::Setting::MaxTalkTime)
                return tr("%1 с, не целое число минут от 1 до 30").arg(reading.value);
            return tr("%1 дБ, вне диапазона от %2 до %3 дБ")
                .arg(reading.value)
                .arg(unit::RangeOf(setting).lowest)
                .arg(unit::RangeOf(setting).highest);
    }
    return tr("нет ответа");
}

QString WindowProfiles::ErrorText(const unit::ProfileError& error) {
    const QString file = QString::fromStdString(error.file);
    const QString where = error.line == 0 ? file : tr("%1, строка %2").arg(file).arg(error.line);
    const QString key = Text(error.key);
    const QString value = Text(error.detail);
    QString what;
    switch (error.problem) {
        case unit::ProfileProblem::Missing:
            what = tr("нет такого файла");
            break;
        case unit::ProfileProblem::Unreadable:
            what = value.isEmpty() ? tr("файл не читается") : tr("файл не читается: %1").arg(value);
            break;
        case unit::ProfileProblem::TooLarge:
            what = tr("больше %1 КБ, а не профиль").arg(unit::kMostFileBytes / 1024);
            break;
        case unit::ProfileProblem::Empty:
            what = tr("файл пуст");
            break;
        case unit::ProfileProblem::Binary:
            what = tr("двоичные данные (байт %1), а не профиль").arg(value);
            break;
        case unit::ProfileProblem::NoSection:
            what = tr("нет раздела [Profile]");
            break;
        case unit::ProfileProblem::SecondSection:
            what = tr("второй раздел [Profile]");
            break;
        case unit::ProfileProblem::TextAfterSection:
            what = tr("текст после «]» строки раздела");
            break;
        case unit::ProfileProblem::NotAnEntry:
            what = tr("строка не вида КЛЮЧ=ЗНАЧЕНИЕ; файл обрезан?");
            break;
        case unit::ProfileProblem::NoKey:
            what = tr("значение без ключа");
            break;
        case unit::ProfileProblem::NoFormatVersion:
            what = tr("нет ключа %1").arg(key);
            break;
        case unit::ProfileProblem::FutureFormat:
            what = tr("%1 %2 новее, чем читает эта программа (%3)")
                       .arg(key, value)
                       .arg(unit::kProfileFormat);
            break;
        case unit::ProfileProblem::DuplicateKey:
            what = tr("ключ %1 повторён (впервые в строке %2)").arg(key, value);
            break;
        case unit::ProfileProblem::NotANumber:
            what = tr("%1: «%2» не целое число").arg(key, value);
            break;
        case unit::ProfileProblem::NotAWord:
            what = tr("%1: «%2» не NONE, DRIVER, PASSENGER или BOTH").arg(key, value);
            break;
        case unit::ProfileProblem::OutOfRange: {
            const unit::SettingRange range = unit::RangeOfKey(error.key);
            what = tr("%1: %2 вне диапазона от %3 до %4")
                       .arg(key, value)
                       .arg(range.lowest)
                       .arg(range.highest);
            break;
        }
        case unit::ProfileProblem::CannotWrite:
            what = value.isEmpty() ? tr("файл не записывается")
                                   : tr("файл не записывается: %1").arg(value);
            break;
        case unit::ProfileProblem::DanglingLink:
            what = tr("ссылка на файл, которого нет");
            break;
        case unit::ProfileProblem::HardLinked:
            what = tr("у файла есть другие имена (жёсткие ссылки), сохранение разорвало бы их");
            break;
        case unit::ProfileProblem::ReadOnly:
            what = tr("файл только для чтения");
            break;
    }
    return tr("Профиль не прочитан или не записан: %1: %2").arg(where, what);
}

}  // namespace kabinvox::app
