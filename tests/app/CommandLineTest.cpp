// The panel's command line.

#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace kabinvox::app {
namespace {

TEST(CommandLineTest, OptionsAndTheirErrors) {
    struct Case {
        const char* name;
        QStringList arguments;  // after the program's name
        std::string recordPath;
        std::optional<Language> language;
        QString errorNames;  // empty: no error
    };
    const Case cases[] = {
        {"nothing", {}, "", std::nullopt, {}},
        {"record", {"--record", "/tmp/trace.txt"}, "/tmp/trace.txt", std::nullopt, {}},
        {"record, one argument", {"--record=trace.txt"}, "trace.txt", std::nullopt, {}},
        {"english", {"--lang", "en"}, "", Language::English, {}},
        {"russian", {"--lang", "ru"}, "", Language::Russian, {}},
        {"both", {"--lang", "en", "--record", "t"}, "t", Language::English, {}},
        {"unknown language", {"--lang", "de"}, "", std::nullopt, "de"},
        {"record without a file", {"--record"}, "", std::nullopt, "record"},
        {"empty file name", {"--record", ""}, "", std::nullopt, "--record"},
        {"unknown option", {"--bogus"}, "", std::nullopt, "bogus"},
        {"stray argument", {"/dev/ttyUSB0"}, "", std::nullopt, "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(QStringList{"kabinvox"} + c.arguments);
        if (c.errorNames.isEmpty()) {
            EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
            EXPECT_EQ(line.recordPath, c.recordPath);
            EXPECT_EQ(line.language, c.language);
        } else {
            EXPECT_TRUE(line.error.contains(c.errorNames)) << line.error.toStdString();
        }
    }
}

}  // namespace
}  // namespace kabinvox::app
