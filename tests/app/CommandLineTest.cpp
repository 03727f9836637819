// The panel's command line.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/CommandLine.h"

namespace kabinvox::app {
namespace {

using Request = CommandLine::Request;

TEST(CommandLineTest, OptionsAndTheirErrors) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        QStringList arguments;  // after the program's name
        Request request;
        std::string recordPath;
        std::optional<unit::Language> language;
        std::string portName;
        QString errorNames;  // empty: no error
    };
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
        const CommandLine line = ParseCommandLine(QStringList{"kabinvox"} + c.arguments);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.recordPath, c.recordPath);
        EXPECT_EQ(line.language, c.language);
        EXPECT_EQ(line.portName, c.portName);
        if (c.errorNames.isEmpty())
            EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
        else
            EXPECT_TRUE(line.error.contains(c.errorNames)) << line.error.toStdString();
    }
}

// The recording's name reaches the file system as the operator typed it, on Windows too.
TEST(CommandLineTest, TheRecordingsPathKeepsEveryLetter) {
    EXPECT_EQ(ParseCommandLine({"kabinvox", "--record", QStringLiteral("C:/kbzip/запись ĀŞ.txt")})
                  .recordPath,
              std::filesystem::path(u"C:/kbzip/запись ĀŞ.txt"));
}

TEST(CommandLineTest, HelpNamesTheProgramAndEveryOption) {
    const QString help = HelpText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: kabinvox "))) << help.toStdString();
    for (const char* option : {"--port", "--record", "--lang", "--help", "--version", "PORT"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    EXPECT_EQ(VersionText(), QStringLiteral("kabinvox " KABINVOX_VERSION "\n"));
}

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
