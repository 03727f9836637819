// The panel's command line.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <tuple>

#include "app/CommandLine.h"
#include "os/Options.h"

namespace kabinvox::app {
namespace {

using Request = CommandLine::Request;

// Each case is a full set of expected results, so a field the arguments do not touch is checked to
// keep its default. English is the language shown in all of them, and the errors are matched by a
// fragment only: their full wording is pinned in the tests below.
TEST(CommandLineTest, OptionsAndTheirErrors) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. The file has to exist for the last case: an existing file given where a port
    // may stand is refused by name and does not become the port.
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        QStringList arguments;  // after the program's name
        Request request;
        std::string recordPath;
        std::optional<unit::Language> language;
        std::string portName;
        // A fragment the error must contain, usually the argument that was refused.
        QString errorNames;  // empty: no error
    };
    // Two of the rules are easy to break. The language's name is taken in either case, so "RU"
    // gives Russian. Two ports leave portName empty rather than keep the first: "--port COM3 COM4"
    // connects to neither, and the error names COM4.
    const Case cases[] = {
        {"nothing", {}, Request::Run, "", std::nullopt, "", {}},
        {"record",
         {"--record", "/tmp/trace.txt"},
         Request::Run,
         "/tmp/trace.txt",
         std::nullopt,
         "",
         {}},
        {"record, one argument",
         {"--record=trace.txt"},
         Request::Run,
         "trace.txt",
         std::nullopt,
         "",
         {}},
        {"english", {"--lang", "en"}, Request::Run, "", unit::Language::English, "", {}},
        {"russian", {"--lang", "RU"}, Request::Run, "", unit::Language::Russian, "", {}},
        {"both",
         {"--lang", "en", "--record", "t"},
         Request::Run,
         "t",
         unit::Language::English,
         "",
         {}},
        {"a port", {"/dev/ttyUSB0"}, Request::Run, "", std::nullopt, "/dev/ttyUSB0", {}},
        {"a port by option", {"--port", "COM3"}, Request::Run, "", std::nullopt, "COM3", {}},
        {"a port among options",
         {"--lang", "en", "COM9"},
         Request::Run,
         "",
         unit::Language::English,
         "COM9",
         {}},
        {"help", {"--help"}, Request::Help, "", std::nullopt, "", {}},
        {"help, short", {"-h"}, Request::Help, "", std::nullopt, "", {}},
        {"version", {"--version"}, Request::Version, "", std::nullopt, "", {}},
        // What cannot be used is named; the rest is kept.
        {"unknown language",
         {"--lang", "de", "COM3"},
         Request::Run,
         "",
         std::nullopt,
         "COM3",
         "de"},
        {"record without a file", {"--record"}, Request::Run, "", std::nullopt, "", "record"},
        {"empty file name", {"--record", ""}, Request::Run, "", std::nullopt, "", "--record"},
        {"unknown option",
         {"--bogus", "--lang", "en"},
         Request::Run,
         "",
         unit::Language::English,
         "",
         "bogus"},
        {"two ports", {"--port", "COM3", "COM4"}, Request::Run, "", std::nullopt, "", "COM4"},
        {"empty port", {"--port", ""}, Request::Run, "", std::nullopt, "", "--port"},
        {"a file from Open with", {file}, Request::Run, "", std::nullopt, "", file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser expects the program's name as its first element, as in argv, so it is put
        // before the case's arguments.
        const CommandLine line =
            ParseCommandLine(QStringList{"kabinvox"} + c.arguments, unit::Language::English);
        // The request is compared in the error cases too: a wrong option leaves it at Run, with
        // the reason in line.error.
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.recordPath, c.recordPath);
        EXPECT_EQ(line.language, c.language);
        EXPECT_EQ(line.portName, c.portName);
        // Every string contains the empty one, so without this branch a case that expects no error
        // would pass with any error.
        if (c.errorNames.isEmpty())
            EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
        else
            EXPECT_TRUE(line.error.contains(c.errorNames)) << line.error.toStdString();
    }
}

// The panel reads its options as kabinvox-ctl and kabinvox-sim read theirs, and says a wrong one
// in their words.
TEST(CommandLineTest, TheOptionsFollowTheUsualRulesAndAWrongOneReadsAsInTheOtherPrograms) {
    using unit::Language;
    // Russian is passed as the language shown while --lang asks for English, so the English result
    // below can only come from the option.
    const CommandLine joined =
        ParseCommandLine({"kabinvox", "--port=COM3", "--lang=en"}, Language::Russian);
    EXPECT_EQ(joined.portName, "COM3");
    EXPECT_EQ(joined.language, unit::Language::English);
    EXPECT_TRUE(joined.error.isEmpty()) << joined.error.toStdString();
    // After a bare "--" nothing is read as an option, so "--lang" is here a port's name and not an
    // option short of its value.
    EXPECT_EQ(ParseCommandLine({"kabinvox", "--", "--lang"}, Language::English).portName, "--lang");
    // The expected text is built from the shared os functions and not spelled out, so the panel
    // fails here as soon as it words a problem in its own way. English is passed as the language
    // shown.
    for (const auto& [arguments, problem] : std::vector<std::pair<QStringList, os::OptionProblem>>{
             {{"--bogus"}, {os::OptionProblem::Kind::Unknown, "--bogus"}},
             {{"-x"}, {os::OptionProblem::Kind::Unknown, "-x"}},
             {{"--port"}, {os::OptionProblem::Kind::NeedsValue, "--port"}},
             {{"--help=yes"}, {os::OptionProblem::Kind::TakesNoValue, "--help"}}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(ParseCommandLine(QStringList{"kabinvox"} + arguments, Language::English)
                      .error.toStdString(),
                  os::ProblemText(problem) + '\n' + os::TryHelpText("kabinvox"));
    }
}

// The recording's name reaches the file system as the operator typed it, on Windows too.
TEST(CommandLineTest, TheRecordingsPathKeepsEveryLetter) {
    // The name mixes Cyrillic with Latin letters that no single-byte Windows code page holds
    // together with it, so a path narrowed on its way through the parser would lose letters. The
    // expected path is made from a UTF-16 literal and so depends on no code page either.
    EXPECT_EQ(ParseCommandLine({"kabinvox", "--record", QStringLiteral("C:/kbzip/запись ĀŞ.txt")},
                               unit::Language::Russian)
                  .recordPath,
              std::filesystem::path(u"C:/kbzip/запись ĀŞ.txt"));
}

// In the language the window would speak: --lang, else the one shown (the settings file's, else
// the system's).
TEST(CommandLineTest, WhatCannotBeUsedIsToldInTheWindowsLanguage) {
    struct Case {
        const char* name;
        QStringList arguments;
        unit::Language shown;
        QString error;
    };
    // The fourth case puts --lang after the ports it complains about and still expects Russian, so
    // the error can be worded only once all arguments are read. In the last, "de" is no usable
    // choice, and the message falls back to the language shown.
    const Case cases[] = {
        {"Russian shown",
         {"--bogus"},
         unit::Language::Russian,
         "неизвестный параметр \"--bogus\"\nПодробнее: kabinvox --help"},
        {"English shown",
         {"--bogus"},
         unit::Language::English,
         "unknown option \"--bogus\"\nTry 'kabinvox --help' for more information."},
        {"--lang en wins over Russian",
         {"--lang", "en", "--bogus"},
         unit::Language::Russian,
         "unknown option \"--bogus\"\nTry 'kabinvox --help' for more information."},
        {"--lang ru wins over English",
         {"COM3", "COM4", "--lang", "ru"},
         unit::Language::English,
         "Один порт, а не COM3, COM4\nПодробнее: kabinvox --help"},
        {"a value missing, in Russian",
         {"--record"},
         unit::Language::Russian,
         "--record: нужно значение\nПодробнее: kabinvox --help"},
        {"an unknown language, in the one shown",
         {"--lang", "de"},
         unit::Language::Russian,
         "--lang: нужно en или ru, а не \"de\"\nПодробнее: kabinvox --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared whole: the problem, a line break and the pointer to --help, with no line break
        // at the end.
        EXPECT_EQ(ParseCommandLine(QStringList{"kabinvox"} + c.arguments, c.shown).error, c.error);
    }
}

TEST(CommandLineTest, HelpNamesTheProgramAndEveryOptionInBothLanguagesAndLayouts) {
    using unit::Language;
    // The usage line and the port's placeholder are both translated, while the options' names are
    // the same in either language. The literals are UTF-8 bytes, hence fromUtf8 below.
    for (const auto& [language, usage, port] :
         {std::tuple{Language::English, "Usage: kabinvox ", "PORT"},
          std::tuple{Language::Russian, "Использование: kabinvox ", "ПОРТ"}}) {
        for (const HelpLayout layout : {HelpLayout::Columns, HelpLayout::Lines}) {
            // One number tells both loops' state: the language's value times ten plus the
            // layout's.
            SCOPED_TRACE(static_cast<int>(language) * 10 + static_cast<int>(layout));
            const QString help = HelpText(language, layout);
            EXPECT_TRUE(help.startsWith(QString::fromUtf8(usage))) << help.toStdString();
            for (const char* option : {"--port", "--record", "--lang", "--help", "--version"})
                EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
            // Gives "--port <PORT>" in English and "--port <ПОРТ>" in Russian.
            EXPECT_TRUE(help.contains(QStringLiteral("--port <%1>").arg(QString::fromUtf8(port))));
        }
    }
    // The macro must expand to a string literal, since it is joined with its neighbours at compile
    // time. The line break at the end belongs to the text.
    EXPECT_EQ(VersionText(), QStringLiteral("kabinvox " KABINVOX_VERSION "\n"));
}

// A message box's proportional face keeps no column made of spaces: there the options come one
// to a line; in a console, in two columns within 79 characters, each description at one column.
TEST(CommandLineTest, TheHelpsColumnsHoldInAConsoleAndTheBoxNeedsNone) {
    for (const unit::Language language : {unit::Language::English, unit::Language::Russian}) {
        SCOPED_TRACE(static_cast<int>(language));
        // Two spaces in a row anywhere would mean that a line still relies on alignment.
        for (const QString& line : HelpText(language, HelpLayout::Lines).split(QLatin1Char('\n')))
            EXPECT_FALSE(line.contains(QStringLiteral("  "))) << line.toStdString();
        // Stays -1 until the first option line sets it; the later lines are held to that value.
        qsizetype column = -1;
        for (const QString& line :
             HelpText(language, HelpLayout::Columns).split(QLatin1Char('\n'))) {
            // size() counts UTF-16 units, one for a Cyrillic letter, so the Russian help is
            // measured in characters and not in bytes.
            EXPECT_LE(line.size(), 79) << line.toStdString();
            if (!line.startsWith(QStringLiteral("  -"))) continue;
            // The search starts at 3, past the indent and the first dash, or it would find the
            // indent itself. The next pair of spaces ends the option's part, and the first
            // non-space after it starts the description: in "  --lang  text" the pair is at 8 and
            // the description at 10.
            const qsizetype at = line.indexOf(QRegularExpression(QStringLiteral("\\S")),
                                              line.indexOf(QStringLiteral("  "), 3));
            if (column < 0) column = at;
            EXPECT_EQ(at, column) << line.toStdString();
        }
        // Fails when no line looked like an option: the comparisons above would then have checked
        // nothing.
        EXPECT_GT(column, 0);
    }
}

// The language's code decides, not the territory: ru_UA gives Russian and uk-UA English. "-" and
// "_" both separate the two, and an encoding after the dot changes nothing. C and POSIX, which
// name no language, give Russian; the other languages listed give English.
TEST(CommandLineTest, TheWindowFollowsTheSystemsLanguage) {
    const std::pair<const char*, unit::Language> cases[] = {
        {"ru_RU", unit::Language::Russian}, {"ru-RU", unit::Language::Russian},
        {"ru", unit::Language::Russian},    {"ru_UA.UTF-8", unit::Language::Russian},
        {"C", unit::Language::Russian},     {"POSIX", unit::Language::Russian},
        {"", unit::Language::Russian},      {"en_US", unit::Language::English},
        {"en-GB", unit::Language::English}, {"de_DE.UTF-8", unit::Language::English},
        {"uk-UA", unit::Language::English}, {"kk_KZ", unit::Language::English},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(LanguageForLocale(QString::fromLatin1(locale)), language) << locale;
}

}  // namespace
}  // namespace kabinvox::app
