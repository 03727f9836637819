// The window's language: Russian unless asked otherwise; the wire and the poll's checks the same
// in both.

#include "tests/support/PanelFixture.h"

namespace kabinvox::testing {
namespace {

using app::Language;

using LanguageTest = PanelFixture;

TEST_F(LanguageTest, TheCommandLineWinsOverTheFileAndRussianIsTheDefault) {
    struct Case {
        const char* name;
        const char* fileLanguage;  // the [Data] line, or ""
        std::optional<Language> commandLine;
        bool english;
    };
    const Case cases[] = {
        {"neither", "", std::nullopt, false},
        {"file", "Language=en\n", std::nullopt, true},
        {"command line", "", Language::English, true},
        {"--lang ru wins over the file", "Language=en\n", Language::Russian, false},
        {"--lang en wins over the file", "Language=ru\n", Language::English, true},
        {"unknown in the file", "Language=de\n", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.texts.clear();
        messages.details.clear();
        const std::string settings = std::string("[Data]\n") + c.fileLanguage +
                                     "[Connection]\nPortName=/dev/kabinvox-no-such-port\n";
        Start(&settings, c.commandLine);
        ASSERT_EQ(messages.texts.size(), 1U);
        EXPECT_EQ(messages.texts[0],
                  c.english ? QStringLiteral("Cannot open port /dev/kabinvox-no-such-port")
                            : QStringLiteral("Ошибка отрытия порта /dev/kabinvox-no-such-port"));
        EXPECT_EQ(messages.details[0], c.english ? QStringLiteral("No such device.")
                                                 : QStringLiteral("Нет такого устройства."));
        panel->FormDestroy();
        panel.reset();
    }
}

TEST_F(LanguageTest, ThePollsFailureCheckWorksInBothLanguages) {
    if (!PtyPair::kCanHangUp) GTEST_SKIP() << "the far end of a COM port pair cannot hang up";
    for (const Language language : {Language::Russian, Language::English}) {
        SCOPED_TRACE(language == Language::English ? "English" : "Russian");
        PtyPair line;
        const std::string settings = "[Connection]\nPortName=" + line.SlavePath() + "\n";
        Start(&settings, language);
        ui::TfmScale& w = window();
        panel->Timer1().stop();
        ASSERT_EQ(line.ReadBytes(8), "rs 0004\r") << "the wire is the same in both";
        line.CloseMaster();
        panel->Timer1Timer();
        EXPECT_TRUE(panel->Session().ConnectionActive());
        EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextTransmitFailed);
        panel->Timer1Timer();
        EXPECT_FALSE(panel->Session().ConnectionActive());
        EXPECT_FALSE(panel->ReceiverRunning());
        EXPECT_TRUE(panel->Reconnecting());
        EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
        EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
        panel->FormDestroy();
        panel.reset();
    }
}

}  // namespace
}  // namespace kabinvox::testing
