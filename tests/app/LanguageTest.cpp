// The window's language: Russian unless asked otherwise; the wire and the poll's checks the same
// in both.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "tests/support/PanelFixture.h"
#include "ui/ProfileMenu.h"

namespace kabinvox::testing {
namespace {

using unit::Language;

using LanguageTest = PanelFixture;

// The port named in the settings never exists, so every start raises one message box, and the
// language of that box shows which source won. The command line beats the file, and an unknown
// code such as "de" falls back to Russian just as a missing line does.
TEST_F(LanguageTest, TheCommandLineWinsOverTheFileAndRussianIsTheDefault) {
    struct Case {
        const char* name;
        const char* fileLanguage;  // the [Data] line, or ""
        // nullopt stands for a command line that names no language, which leaves the choice to the
        // file.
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
        // The fixture's message lists outlive the panel; without clearing them, the count of one
        // below would fail from the second case on.
        messages.texts.clear();
        messages.details.clear();
        // fileLanguage brings its own newline, so an empty one leaves [Data] without entries and
        // [Connection] still starts on a line of its own.
        const std::string settings = std::string("[Data]\n") + c.fileLanguage +
                                     "[Connection]\nPortName=/dev/kabinvox-no-such-port\n";
        Start(&settings, c.commandLine);
        // Fatal on purpose: the checks below index the first element.
        ASSERT_EQ(messages.texts.size(), 1U);
        EXPECT_EQ(messages.texts[0],
                  c.english ? QStringLiteral("Cannot open port /dev/kabinvox-no-such-port")
                            : QStringLiteral("Ошибка открытия порта /dev/kabinvox-no-such-port"));
        EXPECT_EQ(messages.details[0], c.english ? QStringLiteral("The port does not exist.")
                                                 : QStringLiteral("Нет такого устройства."));
        panel->FormDestroy();
        panel.reset();
    }
}

// One failed write does not end the connection: the first tick after the hang-up only reports the
// failure, and the second disconnects and begins the reconnect. The expected texts are the same
// constants for both languages.
TEST_F(LanguageTest, ThePollsFailureCheckWorksInBothLanguages) {
    if (!PtyPair::kCanHangUp) GTEST_SKIP() << "under wine a COM port's writes never fail";
    for (const Language language : {Language::Russian, Language::English}) {
        SCOPED_TRACE(language == Language::English ? "English" : "Russian");
        // A fresh pair for each language, since the hang-up below uses it up.
        PtyPair line;
        // The wire is the same in both.
        StartConnectedTo(line, {}, language);
        ui::TfmScale& w = window();
        // With the master end closed, writes to the slave end fail, which is what the next tick
        // runs into.
        line.CloseMaster();
        Tick();
        EXPECT_TRUE(panel->Session().ConnectionActive());
        EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextTransmitFailed);
        Tick();
        EXPECT_FALSE(panel->Session().ConnectionActive());
        EXPECT_FALSE(panel->ReceiverRunning());
        EXPECT_TRUE(panel->Reconnecting());
        EXPECT_EQ(w.StatusBar1->Color(), ui::kRed);
        EXPECT_EQ(w.StatusBar1->SimpleText(), ui::kTextDisconnected);
        panel->FormDestroy();
        panel.reset();
    }
}

// A regression: the file dialogs of the Russian window read "Look in" and "File name"; and
// the profile's dialogs offered every file only, no profile first.
TEST_F(LanguageTest, QtsOwnFileDialogReadsInTheWindowsLanguage) {
    struct Case {
        Language language;
        QStringList texts;  // among the dialog's labels and buttons
        QStringList kinds;  // the kinds of file a profile's dialog offers, in order
    };
    const Case cases[] = {
        {Language::Russian,
         {QStringLiteral("Перейти к:"), QStringLiteral("&Имя файла:"), QStringLiteral("&Сохранить"),
          QStringLiteral("Отмена")},
         {QStringLiteral("Профили блока (*.ini)"), QStringLiteral("Все файлы (*)")}},
        {Language::English,
         {QStringLiteral("Look in:"), QStringLiteral("File &name:"), QStringLiteral("&Save"),
          QStringLiteral("Cancel")},
         {QStringLiteral("Unit profiles (*.ini)"), QStringLiteral("All files (*)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language == Language::English ? "English" : "Russian");
        Start(nullptr, c.language);
        QStringList shown;
        QStringList kinds;
        // The dialog is modal: it is read and closed from its own event loop.
        QTimer reader;
        // The timer repeats because its first timeouts may come before the dialog is up; those
        // return at the null check and the next one tries again.
        reader.setInterval(10);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            // Texts are taken raw, with the "&" of their shortcuts, which is why the expected ones
            // carry it too.
            for (const QLabel* label : dialog->findChildren<QLabel*>()) shown << label->text();
            for (const QPushButton* button : dialog->findChildren<QPushButton*>())
                shown << button->text();
            // This is the object name Qt's own dialog gives its filter box. Were it not found,
            // kinds would stay empty and the comparison below would fail.
            if (const auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
                for (int i = 0; i < types->count(); ++i) kinds << types->itemText(i);
            // Ends the dialog's event loop; without it AskFileToWrite would never return. A
            // rejected dialog gives the empty name expected below.
            dialog->reject();
        });
        // Must run before AskFileToWrite, which blocks until the dialog closes.
        reader.start();
        ui::ModalMessageBoxes boxes;
        EXPECT_TRUE(boxes
                        .AskFileToWrite(QStringLiteral("Сохранить профиль блока"), {},
                                        ui::ProfileMenu::FileFilter())
                        .isEmpty());
        // The labels and buttons may come in any order and among others, while the kinds of file
        // must match exactly, order included.
        for (const QString& text : c.texts) EXPECT_TRUE(shown.contains(text)) << text.toStdString();
        EXPECT_EQ(kinds, c.kinds) << kinds.join(" | ").toStdString();
        EXPECT_FALSE(shown.isEmpty());
        panel->FormDestroy();
        panel.reset();
    }
}

// A regression: "… %1 строк пропущено" read wrong for 1 and 2 to 4, "lines" for one line.
TEST_F(LanguageTest, TheSkippedLinesTextTakesThePluralFormOfItsNumber) {
    struct Case {
        Language language;
        std::size_t lines;
        const char* text;
    };
    // Russian goes by the last digit, except for 11 to 14: 21 ends in 1 and reads like 1, 22 reads
    // like 3, but 11 reads like 5. English has the singular for 1 alone, so its 21 is plural.
    const Case cases[] = {
        {Language::Russian, 1, "… 1 строка пропущена"},
        {Language::Russian, 3, "… 3 строки пропущены"},
        {Language::Russian, 5, "… 5 строк пропущено"},
        {Language::Russian, 11, "… 11 строк пропущено"},
        {Language::Russian, 21, "… 21 строка пропущена"},
        {Language::Russian, 22, "… 22 строки пропущены"},
        {Language::English, 1, "… 1 line skipped"},
        {Language::English, 2, "… 2 lines skipped"},
        {Language::English, 21, "… 21 lines skipped"},
    };
    // The language is fixed at Start, so one panel serves all the cases of its language and the
    // others are passed over.
    for (const Language language : {Language::Russian, Language::English}) {
        Start(nullptr, language);
        for (const Case& c : cases) {
            if (c.language != language) continue;
            SCOPED_TRACE(c.text);
            // Leaves the case's own text as the first line, where the check below reads it.
            window().Memo2->Clear();
            window().ShowDiagnostics({serial::SkippedReports{c.lines, 0}});
            ASSERT_FALSE(window().Memo2->Lines().empty());
            EXPECT_EQ(window().Memo2->Lines().front(), QString::fromUtf8(c.text));
        }
        panel->FormDestroy();
        panel.reset();
    }
}

}  // namespace
}  // namespace kabinvox::testing
