/*
 * Turns the outcome of a profile run, and the errors of profile files, into sentences for the
 * user. Each message is a Russian source text with numbered places: `say` translates it first and
 * Fill then puts the values in, so a translation is free to reorder them. ValueText, ReasonText
 * and ReadingText word a single setting's value or the lack of one, and SettingText fits these
 * into a sentence chosen by the kind of run and its result. StoreText, HeadlineText and
 * CutReportText speak for the run as a whole. An empty optional or an empty string tells the
 * caller that there is nothing to show. No state is kept between calls.
 */
#include "unit/ProfileText.h"

#include <array>
#include <cstddef>

#include "protocol/Protocol.h"
#include "unit/SettingsFile.h"

namespace kabinvox::unit {

namespace p = protocol;

namespace {

std::string Number(int value) { return std::to_string(value); }

// The separator goes in front of each line once there is text, so two lines A and B give "A, B"
// and no lines give an empty string.
std::string Joined(const p::Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : ", ") + line;
    return text;
}

}  // namespace

// Replaces %1 to %9 in one pass and does not scan what it has put in, so a file name containing
// "%2" comes out unchanged. A place without an argument stays as written: "%1 / %2" with the
// single argument 3 gives "3 / %2". Just one digit is read, so "%10" is the first argument
// followed by a 0. The arguments are views; strings made inside the call live until its full
// expression ends, which is long enough because the result is a copy.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> arguments) {
    std::string filled;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The '\0' stands in for the character after the last one, so a '%' at the end is copied
        // as it is.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // The index means something only if next is a digit from 1 to 9, which the test below
        // checks before it is used.
        const auto index = static_cast<std::size_t>(next - '1');
        if (text[i] == '%' && next >= '1' && next <= '9' && index < arguments.size()) {
            filled += *(arguments.begin() + index);
            // Skips the digit as well as the '%'.
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

std::string ValueText(Setting setting, int value, HandsetStyle style, const Translate& say) {
    switch (setting) {
        case Setting::Handsets: {
            // The file's word is not passed through `say`, so it reads the same in every language.
            if (style == HandsetStyle::FileWord) return SettingValueText(setting, value);
            // The order is the encoding: 0 is none, 1 the driver's, 2 the passenger's and 3 both,
            // the two bits together. The words are stored untranslated and translated at each
            // call.
            static constexpr std::array<const char*, 4> kWords = {
                KABINVOX_SHOWN_TEXT("ProfileRun", "нет"),
                KABINVOX_SHOWN_TEXT("ProfileRun", "водителя"),
                KABINVOX_SHOWN_TEXT("ProfileRun", "пассажира"),
                KABINVOX_SHOWN_TEXT("ProfileRun", "обе")};
            // The mask keeps the index inside the table for whatever number comes in; 5, for
            // instance, gives entry 1.
            return say(kWords[static_cast<std::size_t>(value) & 3U]);
        }
        case Setting::MaxTalkTime:
            return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "%1 мин")), {Number(value)});
        // Every setting without a case of its own is shown in decibels, so a new setting with
        // another unit needs its own case.
        default:
            return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "%1 дБ")), {Number(value)});
    }
}

std::string ReasonText(Setting setting, const Reading& reading, const Translate& say) {
    switch (reading.state) {
        // A value that was read has no reason to give and would end in the "no answer" text below,
        // so callers should test for Read first, as ReadingText does.
        case ReadState::Read:
        case ReadState::NoAnswer:
            break;
        case ReadState::Refused:
            return say(KABINVOX_SHOWN_TEXT("ProfileRun", "блок отказал в чтении"));
        case ReadState::Unavailable:
            return say(KABINVOX_SHOWN_TEXT("ProfileRun", "канал недоступен"));
        case ReadState::NoVolumesInMode:
            return say(KABINVOX_SHOWN_TEXT("ProfileRun", "в ожидании громкость не показывается"));
        case ReadState::OutOfRange: {
            const SettingRange range = RangeOf(setting);
            // An out-of-range talk time is shown in seconds, while the limits are in minutes, as
            // is a value that was read properly. A reading of 90 therefore comes out as 90 s, not
            // a whole number of minutes between the two limits.
            if (setting == Setting::MaxTalkTime)
                return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun",
                                                    "%1 с, не целое число минут от %2 до %3")),
                            {Number(reading.value), Number(range.lowest), Number(range.highest)});
            return Fill(
                say(KABINVOX_SHOWN_TEXT("ProfileRun", "%1 дБ, вне диапазона от %2 до %3 дБ")),
                {Number(reading.value), Number(range.lowest), Number(range.highest)});
        }
    }
    return say(KABINVOX_SHOWN_TEXT("ProfileRun", "нет ответа"));
}

std::string ReadingText(Setting setting, const Reading& reading, HandsetStyle style,
                        const Translate& say) {
    // For a reading without a value the reason takes the value's place, so the result fits into
    // the same sentence either way.
    return reading.state == ReadState::Read ? ValueText(setting, reading.value, style, say)
                                            : ReasonText(setting, reading, say);
}

// Gives an empty string for a run that was not cut; the callers here check for a cut before
// putting the text in brackets or after a colon.
std::string CutText(RunCut cut, const Translate& say) {
    switch (cut) {
        case RunCut::None:
            break;
        case RunCut::Silent:
            return say(KABINVOX_SHOWN_TEXT("ProfileRun", "блок перестал отвечать"));
        case RunCut::Disconnected:
            return say(KABINVOX_SHOWN_TEXT("ProfileRun", "соединение закрыто"));
        case RunCut::Interrupted:
            return say(KABINVOX_SHOWN_TEXT("ProfileRun", "прервано, блок тут ни при чём"));
    }
    return {};
}

std::optional<std::string> SettingText(const RunOutcome& outcome, Setting setting,
                                       HandsetStyle style, const Translate& say) {
    // The per-setting arrays of the outcome are indexed by the enumerator's number.
    const auto i = static_cast<std::size_t>(setting);
    const auto value = [&](int v) { return ValueText(setting, v, style, say); };
    // Why a setting has no outcome of its own: the run's end, or the unit's answer.
    const auto why = [&](const Reading& reading) {
        // If the run was cut before the read came whole, the reading explains nothing and the cut
        // is the reason. After a whole read the reading's own state is the better reason, even if
        // the run was cut later.
        return outcome.cut != RunCut::None && !outcome.read ? CutText(outcome.cut, say)
                                                            : ReasonText(setting, reading, say);
    };
    switch (outcome.kind) {
        case RunKind::Save: {
            const Reading& reading = outcome.unit.settings[i];
            if (reading.state == ReadState::Read) return value(reading.value);
            return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "не сохранено: %1")), {why(reading)});
        }
        case RunKind::Compare: {
            const SettingComparison& c = outcome.comparisons[i];
            // Besides hiding settings the profile does not name, this guards every use of
            // *c.wanted below.
            if (!c.wanted) return std::nullopt;
            switch (c.result) {
                case Comparison::NotInProfile:
                    return std::nullopt;
                case Comparison::Equal:
                    return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "совпадает, %1")),
                                {value(*c.wanted)});
                case Comparison::Differs:
                    // The unit's side goes through ReadingText rather than ValueText, so a reading
                    // without a value would still give a sensible phrase.
                    return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "в блоке %1, в профиле %2")),
                                {ReadingText(setting, c.unit, style, say), value(*c.wanted)});
                // Leaves the inner switch for the shared sentence after it, which gives both the
                // reason and the value the profile asks for.
                case Comparison::NotComparable:
                    break;
            }
            return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "не сравнено: %1; в профиле %2")),
                        {why(c.unit), value(*c.wanted)});
        }
        // The apply's sentences follow the switch, as they need the result and the last seen
        // reading together.
        case RunKind::Apply:
            break;
    }
    const SettingResult& r = outcome.applied[i];
    // The last reading seen can be newer than the first read, because a write's echo or a
    // read-back replaces it.
    const Reading& seen = outcome.seen[i];
    switch (r.outcome) {
        // Past this case r.wanted must hold a value, as the sentences below dereference it.
        case ApplyOutcome::NotInProfile:
            return std::nullopt;
        case ApplyOutcome::AlreadyEqual:
            return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "уже %1")), {value(*r.wanted)});
        case ApplyOutcome::Set:
            return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "записано %1")), {value(*r.wanted)});
        case ApplyOutcome::Refused:
            // "Refused -20 dB; the unit reports -20 dB" read as a contradiction: the unit
            // answered the line with "Err" and holds the value all the same.
            if (r.kept.state == ReadState::Read && r.kept.value == *r.wanted)
                return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun",
                                                    "блок ответил Err на %1, хотя в блоке %2")),
                            {value(*r.wanted), ReadingText(setting, r.kept, style, say)});
            // Reached when the unit kept another value or the read-back gave none. With -20 asked
            // for and -18 kept, both numbers are shown; with no value kept, the reason stands in
            // for the second.
            return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "не принято %1; в блоке %2")),
                        {value(*r.wanted), ReadingText(setting, r.kept, style, say)});
        case ApplyOutcome::NotApplicable:
            // The reason comes from the reading before the apply, since that is what kept the
            // setting from being tried.
            return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "сейчас неприменимо: %1")),
                        {ReasonText(setting, r.before, say)});
        // A setting that was not done is worded after the switch, where it matters whether the run
        // was cut.
        case ApplyOutcome::NotDone:
            break;
    }
    if (outcome.cut == RunCut::None)
        return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "не записано: %1")),
                    {ReasonText(setting, r.kept, say)});
    // If no value was seen and the read did not come whole, the text says "not read". ReadingText
    // would blame the unit for not answering, although the run may have ended for another reason.
    const std::string held = seen.state == ReadState::Read || outcome.read
                                 ? ReadingText(setting, seen, style, say)
                                 : say(KABINVOX_SHOWN_TEXT("ProfileRun", "не прочитано"));
    // An empty cutDuring equals no setting, so this sentence is for the one setting whose lines
    // were already out. For it the run can't tell whether the write took effect, hence "not
    // confirmed" instead of "not written".
    if (outcome.cutDuring == setting)
        return Fill(say(KABINVOX_SHOWN_TEXT(
                        "ProfileRun",
                        "не подтверждено (%1): строки отправлены, в блоке в последний раз %2")),
                    {CutText(outcome.cut, say), held});
    return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "не записано (%1); в блоке %2")),
                {CutText(outcome.cut, say), held});
}

std::optional<std::string> StoreText(const RunOutcome& outcome, const Translate& say) {
    switch (outcome.store) {
        case StoreOutcome::NotAsked:
            return std::nullopt;
        case StoreOutcome::Stored:
            return say(KABINVOX_SHOWN_TEXT("ProfileRun", "сохранено"));
        case StoreOutcome::Refused:
            return say(KABINVOX_SHOWN_TEXT("ProfileRun", "отвергнуто"));
        // A store is skipped for one of two reasons, and the cut is looked at first: a run that
        // ended early says so, and otherwise the text says that not everything was set as asked.
        case StoreOutcome::Skipped:
            if (outcome.cut != RunCut::None)
                return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "не отправлено (%1)")),
                            {CutText(outcome.cut, say)});
            return say(
                KABINVOX_SHOWN_TEXT("ProfileRun", "не отправлено: не всё записано как задано"));
        // The lines went out without a full set of answers; whether a cut or plain silence was the
        // cause is sorted out below.
        case StoreOutcome::NotDone:
            break;
    }
    if (outcome.cut != RunCut::None)
        return Fill(
            say(KABINVOX_SHOWN_TEXT("ProfileRun", "не подтверждено (%1): строки отправлены")),
            {CutText(outcome.cut, say)});
    // Without a cut the missing answer is the reason, so the text is fixed and no reading is
    // consulted.
    return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "не выполнено: %1")),
                {say(KABINVOX_SHOWN_TEXT("ProfileRun", "нет ответа"))});
}

std::string HeadlineText(const RunOutcome& outcome, std::string_view file, const Translate& say) {
    const bool whole = outcome.Whole();
    switch (outcome.kind) {
        case RunKind::Save:
            // `say` runs before Fill, so the file name is not part of the text that is looked up
            // for translation.
            return Fill(
                whole ? say(KABINVOX_SHOWN_TEXT("ProfileRun", "Профиль блока сохранён в файл %1"))
                      : say(KABINVOX_SHOWN_TEXT("ProfileRun",
                                                "Профиль не сохранён в файл %1: прочитаны не "
                                                "все значения")),
                {file});
        case RunKind::Compare:
            if (whole)
                return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "Блок совпадает с профилем %1")),
                            {file});
            // The order of the tests matters: one value that differs settles the headline even if
            // others could not be compared, and the incomplete wording is left for a compare that
            // found no difference.
            if (outcome.Refused())
                return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "Блок отличается от профиля %1")),
                            {file});
            return Fill(
                say(KABINVOX_SHOWN_TEXT("ProfileRun", "Блок сравнён с профилем %1 не полностью")),
                {file});
        case RunKind::Apply:
            break;
    }
    // The second wording covers every apply that is not whole, including one that was cut before
    // it sent a line; SentText makes that last case clear.
    return Fill(
        whole ? say(KABINVOX_SHOWN_TEXT("ProfileRun", "Профиль %1 записан в блок"))
              : say(KABINVOX_SHOWN_TEXT("ProfileRun", "Профиль %1 записан в блок не полностью")),
        {file});
}

std::string SentText(const RunOutcome& outcome, const Translate& say) {
    // An apply that ran to its end is told by its settings and store, and the other kinds send no
    // lines of their own, so there is nothing to list.
    if (outcome.cut == RunCut::None || outcome.kind != RunKind::Apply) return {};
    if (outcome.sent.empty())
        return say(KABINVOX_SHOWN_TEXT("ProfileRun", "В блок ничего не отправлено"));
    return Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "Отправлено в блок: %1")),
                {Joined(outcome.sent)});
}

std::string CutReportText(const RunOutcome& outcome, const Translate& say) {
    if (outcome.cut == RunCut::None) return {};
    std::string text = Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "Не доведено до конца: %1")),
                            {CutText(outcome.cut, say)});
    // The line break is added together with the text, so a cut save or compare gives one line and
    // a cut apply gives two.
    if (const std::string sent = SentText(outcome, say); !sent.empty()) text += '\n' + sent;
    return text;
}

std::string ProfileErrorText(const ProfileError& error, const Translate& say) {
    std::string text = error.file;
    if (error.line != 0) text += ":" + std::to_string(error.line);
    text += ": ";
    if (!error.key.empty()) text += error.key + ": ";
    const std::string section = std::string("[") + profilekeys::kSection + "]";
    // What detail holds depends on the problem: the offending text, a byte, a format number, the
    // line of an earlier entry or a cause of failure. A new problem has to be given the detail its
    // sentence expects.
    const std::string& detail = error.detail;
    switch (error.problem) {
        case ProfileProblem::Missing:
            return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "нет такого файла"));
        case ProfileProblem::Unreadable:
            // The cause may be missing, and the shorter sentence then avoids a colon with nothing
            // after it.
            if (detail.empty())
                return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "файл не читается"));
            return text +
                   Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "файл не читается: %1")), {detail});
        case ProfileProblem::NotAFile:
            return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "не обычный файл"));
        case ProfileProblem::TooLarge:
            // The division rounds down, so a limit that is not a multiple of 1024 bytes would be
            // shown slightly too low.
            return text + Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "больше %1 КБ, а не профиль")),
                               {Number(static_cast<int>(kMostFileBytes / 1024))});
        case ProfileProblem::Empty:
            return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "файл пуст"));
        case ProfileProblem::Binary:
            return text + Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun",
                                                       "двоичные данные (байт %1), а не профиль")),
                               {detail});
        case ProfileProblem::NoSection:
            return text + Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "нет раздела %1")), {section});
        case ProfileProblem::SecondSection:
            return text +
                   Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "второй раздел %1")), {section});
        case ProfileProblem::TextAfterSection:
            return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "текст после «]» строки раздела"));
        case ProfileProblem::NoKey:
            return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "значение без ключа"));
        case ProfileProblem::NotAnEntry:
            return text + say(KABINVOX_SHOWN_TEXT("ProfileRun",
                                                  "строка не вида КЛЮЧ=ЗНАЧЕНИЕ; файл обрезан?"));
        // This sentence has no subject of its own: it reads properly only if error.key names the
        // absent key, which the prefix then shows.
        case ProfileProblem::NoFormatVersion:
            return text +
                   Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "нет в разделе %1")), {section});
        // Shows the file's format from detail next to the newest one this program reads.
        case ProfileProblem::FutureFormat:
            return text + Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun",
                                                       "%1 новее, чем читает эта программа (%2)")),
                               {detail, Number(kProfileFormat)});
        // Here too the key in the prefix is the subject, and detail is the line where it first
        // appeared.
        case ProfileProblem::DuplicateKey:
            return text +
                   Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "повторён (впервые в строке %1)")),
                        {detail});
        case ProfileProblem::NotANumber:
            return text +
                   Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "«%1» не целое число")), {detail});
        case ProfileProblem::NotAWord:
            return text + Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun",
                                                       "«%1» не NONE, DRIVER, PASSENGER или BOTH")),
                               {detail});
        case ProfileProblem::OutOfRange: {
            // The range is looked up by key rather than by setting, because a key need not belong
            // to a setting.
            const SettingRange range = RangeOfKey(error.key);
            const auto setting = SettingOfKey(error.key);
            // The unit of measure comes with the upper limit alone, so limits of 1 and 10 minutes
            // read "от 1 до 10 мин". A key without a setting gets a bare number.
            const std::string highest =
                setting ? ValueText(*setting, range.highest, HandsetStyle::FileWord, say)
                        : Number(range.highest);
            return text +
                   Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "%1 вне диапазона: от %2 до %3")),
                        {detail, Number(range.lowest), highest});
        }
        case ProfileProblem::CannotWrite:
            if (detail.empty())
                return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "не записывается"));
            return text +
                   Fill(say(KABINVOX_SHOWN_TEXT("ProfileRun", "не записывается: %1")), {detail});
        case ProfileProblem::DanglingLink:
            return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "ссылка на файл, которого нет"));
        case ProfileProblem::HardLinked:
            return text +
                   say(KABINVOX_SHOWN_TEXT(
                       "ProfileRun",
                       "у файла есть другие имена (жёсткие ссылки), сохранение разорвало бы их"));
        case ProfileProblem::ReadOnly:
            return text + say(KABINVOX_SHOWN_TEXT("ProfileRun", "файл только для чтения"));
    }
    // Each problem above returns its own text, so this gives the bare prefix for a value outside
    // the enumeration.
    return text;
}

}  // namespace kabinvox::unit
