/*
 * Turns the argument list into a CommandLine value and builds the help and version texts, in
 * English or Russian. One table, kOptions, serves both ways: ParseCommandLine makes the forms for
 * os::ReadOptions from it and gets positions in it back, and HelpText lists it. Nothing is printed
 * and nothing exits here: what cannot be used becomes lines of one error text beside the values
 * that could be, and the caller acts on the result.
 */
#include "app/CommandLine.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "os/Options.h"

namespace kabinvox::app {

namespace {

using unit::Language;

// A text in both languages, as the window's language chooses: the help and the command line's
// errors come before the window's translation is there.
struct Text {
    const char* english;
    const char* russian;
    QString In(Language language) const {
        return QString::fromUtf8(language == Language::English ? english : russian);
    }
};

struct Option {
    // The one-letter name, if there is one, comes first and the long name last: ParseCommandLine
    // takes them by front() and back().
    QStringList names;
    Text value;  // none for a switch
    Text description;
};

// One list for the parser and the help text.
const std::array<Option, 5> kOptions = {{
    {{QStringLiteral("port")},
     {"PORT", "ПОРТ"},
     {"Start on PORT instead of the saved port; it is saved at exit like a chosen one.",
      "Начать с порта ПОРТ вместо сохранённого; при выходе он сохраняется, как выбранный."}},
    {{QStringLiteral("record")},
     {"FILE", "ФАЙЛ"},
     {"Record the traffic with the unit into FILE.", "Записывать обмен с блоком в ФАЙЛ."}},
    {{QStringLiteral("lang")},
     {"LANGUAGE", "ЯЗЫК"},
     {"The window's language: en or ru (default: the settings file's Language=, else the "
      "system's).",
      "Язык окна: en или ru (по умолчанию — Language= из файла настроек, иначе язык "
      "системы)."}},
    {{QStringLiteral("h"), QStringLiteral("help")},
     {nullptr, nullptr},
     {"Show this help and exit.", "Показать эту справку и выйти."}},
    {{QStringLiteral("version")},
     {nullptr, nullptr},
     {"Show the version and exit.", "Показать версию и выйти."}},
}};
// Positions in kOptions, which ParseCommandLine compares with found.index: an option added or
// moved there has to be added or moved here at the same place.
enum : std::size_t { kPort, kRecord, kLang, kHelp, kVersion };

constexpr Text kUsage{"Usage: kabinvox [options] [PORT]",
                      "Использование: kabinvox [параметры] [ПОРТ]"};
constexpr Text kSummary{"Kabinvox 205: the control and diagnostics panel of the unit.",
                        "Kabinvox 205: панель управления и диагностики блока."};
constexpr Text kOptionsHeading{"Options:", "Параметры:"};
constexpr Text kArgumentsHeading{"Arguments:", "Аргументы:"};
constexpr Text kPortArgument{"PORT", "ПОРТ"};
constexpr Text kPortArgumentDescription{"The same as --port PORT.", "То же, что --port ПОРТ."};

// "-h, --help" and "--port <PORT>", as the help names an option.
QString Named(const Option& option, Language language) {
    QStringList names;
    for (const QString& name : option.names)
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString named = names.join(QStringLiteral(", "));
    if (option.value.english) named += QStringLiteral(" <%1>").arg(option.value.In(language));
    return named;
}

// The words of the text in lines of at most the width, but for a word longer than that.
QStringList Wrapped(const QString& text, qsizetype width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word: at a width of 10, a line of 8 takes a word of 1 (8 +
        // 1 + 1 = 10) but not one of 2. Without the test for an empty line, a first word longer
        // than the width would put an empty line before itself.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

// A port is never a regular file: a file handed over by "Open with" is no port name.
bool NamesAFile(const QString& argument) { return QFileInfo(argument).isFile(); }

}  // namespace

// Passes over read.found twice: once for the language of the messages, once for the values. The
// errors come in a fixed order: the problems of ReadOptions, the unusable values, then the ports.
CommandLine ParseCommandLine(const QStringList& arguments, Language shown) {
    // Read as kabinvox-ctl and kabinvox-sim read theirs; the help stays the panel's own.
    std::vector<std::string> names;
    std::vector<os::OptionForm> forms;
    // The room is taken beforehand so that the strings stay put while the loop adds more: any view
    // of a name that a form keeps would dangle after a reallocation.
    names.reserve(kOptions.size());
    for (const Option& option : kOptions) {
        names.push_back(option.names.back().toStdString());
        // The help option gives 'h' and "help"; "port" is both first and last and four letters
        // long, so its form has '\0' for the short name.
        const QString& first = option.names.front();
        forms.push_back({names.back(), first.size() == 1 ? first.front().toLatin1() : '\0',
                         option.value.english != nullptr});
    }
    std::vector<std::string> given;
    for (qsizetype i = 1; i < arguments.size(); ++i) given.push_back(arguments[i].toStdString());
    const std::vector<std::string_view> words(given.begin(), given.end());
    const os::OptionsRead read = os::ReadOptions(words, forms);

    CommandLine line;
    QStringList errors;
    // The errors are told in the language asked for, so --lang is read first.
    for (const os::OptionFound& found : read.found) {
        if (found.index != kLang) continue;
        // A later --lang replaces an earlier one, but the first bad name ends the search with no
        // language: after "--lang en --lang xx" the errors come in the shown language and
        // line.language stays empty.
        line.language = unit::LanguageByName(found.value);
        if (!line.language) break;
    }
    const Language language = line.language.value_or(shown);
    const auto say = [&](const Text& text) { return text.In(language); };
    for (const os::OptionProblem& problem : read.problems)
        errors << QString::fromStdString(language == Language::English
                                             ? os::ProblemText(problem)
                                             : os::ProblemTextRussian(problem));
    QStringList ports;
    for (const os::OptionFound& found : read.found) {
        const QString value = QString::fromStdString(found.value);
        switch (found.index) {
            case kHelp:
                line.request = CommandLine::Request::Help;
                break;
            case kVersion:
                // Help wins over the version in either order: --help overwrites any request,
                // --version only the default one.
                if (line.request == CommandLine::Request::Run)
                    line.request = CommandLine::Request::Version;
                break;
            case kLang:
                if (!unit::LanguageByName(found.value))
                    errors << say({"--lang wants en or ru, not \"%1\"",
                                   "--lang: нужно en или ru, а не \"%1\""})
                                  .arg(value);
                break;
            case kRecord:
                // The last --record with a name wins. QFileInfo makes the platform's own path from
                // the text, so a name outside ASCII does not depend on how a path would read UTF-8
                // bytes.
                if (value.isEmpty())
                    errors << say({"--record wants a file name", "--record: нужно имя файла"});
                else
                    line.recordPath = QFileInfo(value).filesystemFilePath();
                break;
            case kPort:
                // Not tested for being a file, unlike a bare word below; even an empty name is
                // kept, for the count and the complaint after the loop.
                ports << value;
                break;
            default:
                if (NamesAFile(value))
                    errors << say({"\"%1\" is a file, not a port", "\"%1\" — файл, а не порт"})
                                  .arg(value);
                else
                    ports << value;
                break;
        }
    }
    // Bare words and --port count together, and equal names are not merged: "--port COM3 COM3" is
    // told as two ports. After any of these errors portName stays empty, which means the saved
    // port.
    if (ports.size() > 1)
        errors << say({"One port, not %1", "Один порт, а не %1"})
                      .arg(ports.join(QStringLiteral(", ")));
    else if (ports.size() == 1 && ports.front().isEmpty())
        errors << say({"--port wants a port name", "--port: нужно имя порта"});
    else if (ports.size() == 1)
        line.portName = ports.front().toStdString();
    // The line after the errors that kabinvox-ctl and kabinvox-sim print too.
    if (!errors.isEmpty())
        errors << (language == Language::English
                       ? QString::fromStdString(os::TryHelpText("kabinvox"))
                       : QString::fromStdString(os::TryHelpTextRussian("kabinvox")));
    line.error = errors.join(QLatin1Char('\n'));
    return line;
}

QString HelpText(Language language, HelpLayout layout) {
    struct Entry {
        QString named;
        QString description;
    };
    std::vector<Entry> options;
    for (const Option& option : kOptions)
        options.push_back({Named(option, language), option.description.In(language)});
    const Entry port{kPortArgument.In(language), kPortArgumentDescription.In(language)};

    QString help = kUsage.In(language) + QLatin1Char('\n') + kSummary.In(language) +
                   QStringLiteral("\n\n") + kOptionsHeading.In(language) + QLatin1Char('\n');
    if (layout == HelpLayout::Lines) {
        // No columns, which a proportional face would not keep: each option on a line of its own.
        for (const Entry& entry : options)
            help += entry.named + QStringLiteral(": ") + entry.description + QLatin1Char('\n');
        return help + QLatin1Char('\n') + kArgumentsHeading.In(language) + QLatin1Char('\n') +
               port.named + QStringLiteral(": ") + port.description + QLatin1Char('\n');
    }
    // Two columns within 79 characters, as a terminal of 80 shows them.
    qsizetype left = port.named.size();
    for (const Entry& entry : options) left = std::max(left, entry.named.size());
    // With the English texts the widest name is "--lang <LANGUAGE>", 17 characters: descriptions
    // start after 21 (2 + 17 + 2) and are wrapped to 58 (79 - 21).
    const qsizetype column = 2 + left + 2;
    const auto add = [&](const Entry& entry) {
        const QStringList lines = Wrapped(entry.description, 79 - column);
        // A description must hold at least one word, or there is no front line to take.
        help += QStringLiteral("  ") + entry.named.leftJustified(left + 2) + lines.front() +
                QLatin1Char('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            help += QString(column, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
    };
    for (const Entry& entry : options) add(entry);
    help += QLatin1Char('\n') + kArgumentsHeading.In(language) + QLatin1Char('\n');
    add(port);
    return help;
}

// KABINVOX_VERSION has to be a string literal, since the compiler joins it with its neighbours.
QString VersionText() { return QStringLiteral("kabinvox " KABINVOX_VERSION "\n"); }

Language LanguageForLocale(const QString& localeName) {
    // The part before the first separator is the language: "de_DE.UTF-8" gives "de" and so
    // English, "C.UTF-8" gives "C" and so Russian, as does an empty name.
    const QString language = localeName.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0);
    const bool english = !language.isEmpty() &&
                         language.compare(QLatin1String("ru"), Qt::CaseInsensitive) != 0 &&
                         language != QLatin1String("C") && language != QLatin1String("POSIX");
    return english ? Language::English : Language::Russian;
}

}  // namespace kabinvox::app
