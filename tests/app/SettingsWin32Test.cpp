// The settings file's Windows form: the per-user fallback, a whole-file save, and paths that the
// ANSI code page cannot hold, as a Russian technician's folders and account name are.

#include <windows.h>

#include <shlobj.h>

#include <QAction>
#include <QFileInfo>

#include "protocol/Recording.h"
#include "tests/support/PanelFixture.h"
#include "unit/Settings.h"
#include "unit/SettingsFile.h"

namespace kabinvox::testing {
namespace {

namespace fs = std::filesystem;

fs::path PathOf(const QString& path) { return QFileInfo(path).filesystemFilePath(); }

// The beside file made read-only for the test's life, as in a folder the user cannot write.
class ReadOnly {
  public:
    explicit ReadOnly(const fs::path& file) : file_(file) {
        set_ = SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    ~ReadOnly() { SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL); }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;
    bool Set() const { return set_; }

  private:
    fs::path file_;
    bool set_ = false;
};

// The panel's folder and the account's profile under ASCII names and under Cyrillic ones (with
// letters outside code page 1251 too, so that no code page can hold the whole path).
TEST(SettingsWin32Test, TheFileBesideTheExecutableAndThePerUserOneInAnyFolder) {
    struct Case {
        const char* name;
        QString folder;
        QString account;
    };
    const Case cases[] = {
        {"ASCII", QStringLiteral("panel"), QStringLiteral("ivan")},
        {"Cyrillic", QStringLiteral("Пульт Кабинвокс"), QStringLiteral("Иван")},
        {"beyond any code page", QStringLiteral("Пульт ĀŞ 中"), QStringLiteral("Ёжик ї")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir(c.folder));
        const fs::path beside = PathOf(dir.filePath(c.folder + QStringLiteral("/kabinvox.ini")));
        const fs::path perUser = PathOf(
            dir.filePath(c.account + QStringLiteral("/AppData/Local/kabinvox/kabinvox.ini")));
        EXPECT_EQ(unit::SettingsPathFor(beside.parent_path() / L"kabinvox.exe"), beside);
        const std::string text =
            "; mine\r\n[Connection]\r\nPortName=COM9\r\n[Data]\r\nLeft=100\r\nTop=50\r\n"
            "[Mine]\r\nA=b\r\n";
        WriteFile(beside, text);

        // The copy in a folder of its own: read and written back in place, byte for byte.
        const unit::SettingsFiles own = unit::ChooseSettingsFiles(beside, perUser);
        ASSERT_EQ(own, unit::SettingsFiles(beside));
        unit::Settings settings = unit::LoadSettings(own.read);
        EXPECT_EQ(settings.portName, "COM9");
        EXPECT_EQ(settings.left, 100);
        settings.portName = "COM14";
        ASSERT_TRUE(unit::SaveSettings(own, settings));
        EXPECT_EQ(ReadFile(beside),
                  "; mine\r\n[Connection]\r\nPortName=COM14\r\nBaudRate=\r\n[Data]\r\nLeft=100\r\n"
                  "Top=50\r\n[Mine]\r\nA=b\r\n");

        // Read-only: the per-user file under the profile, read from beside until it exists.
        {
            const ReadOnly readOnly(beside);
            ASSERT_TRUE(readOnly.Set());
            const unit::SettingsFiles files = unit::ChooseSettingsFiles(beside, perUser);
            EXPECT_EQ(files, unit::SettingsFiles(beside, perUser));
            settings = unit::LoadSettings(files.read);
            settings.left = 7;
            ASSERT_TRUE(unit::SaveSettings(files, settings)) << "the per-user folder is made";
            EXPECT_FALSE(unit::SaveSettings(beside, settings)) << "a read-only file stays";
            EXPECT_EQ(unit::ChooseSettingsFiles(beside, perUser), unit::SettingsFiles(perUser));
            const unit::Settings next = unit::LoadSettings(perUser);
            EXPECT_EQ(next.portName, "COM14");
            EXPECT_EQ(next.left, 7);
            EXPECT_NE(ReadFile(perUser).find("[Mine]\r\nA=b\r\n"), std::string::npos)
                << "the rest comes along";
        }
        EXPECT_TRUE(
            QFileInfo::exists(dir.filePath(c.account + "/AppData/Local/kabinvox/kabinvox.ini")))
            << "under the account's own name";
        EXPECT_EQ(QDir(dir.filePath(c.folder)).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("kabinvox.ini")})
            << "no file of the save is left";
    }
}

// A file made anew ends its lines in CR LF, as Windows' own INI functions write them.
TEST(SettingsWin32Test, ANewFileEndsItsLinesAsWindowsDoes) {
    QTemporaryDir dir;
    const fs::path file = PathOf(dir.filePath(QStringLiteral("kabinvox.ini")));
    unit::Settings settings;
    settings.left = 10;
    settings.top = 20;
    settings.portName = "COM3";
    settings.baudRate = "115200";
    ASSERT_TRUE(unit::SaveSettings(file, settings));
    EXPECT_EQ(ReadFile(file),
              "[Data]\r\nLeft=10\r\nTop=20\r\n[Connection]\r\nPortName=COM3\r\n"
              "BaudRate=115200\r\n");
}

TEST(SettingsWin32Test, AnInstalledPanelHasThePerUserFileAlone) {
    wchar_t* programs = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &programs)));
    const fs::path installed = fs::path(programs) / L"Kabinvox";
    CoTaskMemFree(programs);
    EXPECT_TRUE(unit::InProgramFolder(installed));
    EXPECT_TRUE(unit::InProgramFolder(installed.parent_path()));
    std::wstring lower = installed.native();
    CharLowerW(lower.data());
    EXPECT_TRUE(unit::InProgramFolder(lower)) << "names compare without regard to case";
    EXPECT_FALSE(unit::InProgramFolder(installed.parent_path().native() + L" Extra\\Kabinvox"));
    EXPECT_FALSE(unit::InProgramFolder(installed.root_path() / L"Kabinvox"));
    EXPECT_EQ(unit::ChooseSettingsFiles(installed / L"kabinvox.ini", L"C:\\u\\kabinvox.ini"),
              unit::SettingsFiles(L"C:\\u\\kabinvox.ini"));
}

using WidePathsTest = PanelFixture;

// The recording and a pane's "save to a file", each chosen in the window, under names that no
// code page holds: they land under those names.
TEST_F(WidePathsTest, TheRecordingAndAPanesSaveLandUnderTheirOwnNames) {
    Start(nullptr);
    const QString folder = dir.filePath(QStringLiteral("Записи ĀŞ"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto entry = [](QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return static_cast<QAction*>(nullptr);
    };
    ui::TfmScale& w = window();
    const auto transmitMenu = w.Memo1->ContextMenu();
    const auto errorsMenu = w.Memo2->ContextMenu();
    QAction* record = entry(*transmitMenu, QStringLiteral("Записывать обмен в файл…"));
    QAction* save = entry(*errorsMenu, QStringLiteral("Сохранить в файл…"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(save, nullptr);
    messages.fileToWrite = folder + QStringLiteral("/запись.txt");
    record->trigger();
    ASSERT_TRUE(panel->Recording());
    EXPECT_EQ(ReadFile(PathOf(messages.fileToWrite)), protocol::kRecordingHeader);

    w.Memo2->AddLine(QStringLiteral("rs> 00"));
    messages.fileToWrite = folder + QStringLiteral("/ошибки.txt");
    save->trigger();
    EXPECT_EQ(ReadFile(PathOf(messages.fileToWrite)), "rs> 00\n");

    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("запись.txt"), QStringLiteral("ошибки.txt")}));
}

}  // namespace
}  // namespace kabinvox::testing
