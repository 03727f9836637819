// The settings file's Windows form: the per-user fallback and a whole-file save.

#include <windows.h>

#include "app/Settings.h"
#include "tests/support/PanelFixture.h"

namespace kabinvox::testing {
namespace {

TEST(SettingsWin32Test, AReadOnlyFileBesideTheExecutableGivesThePerUserFile) {
    QTemporaryDir dir;
    const std::string beside = QDir::toNativeSeparators(dir.filePath("kabinvox.ini")).toStdString();
    const std::string perUser =
        QDir::toNativeSeparators(dir.filePath("user/kabinvox.ini")).toStdString();
    WriteFile(beside, "[Connection]\r\nPortName=COM3\r\n[Mine]\r\nA=b\r\n");
    const std::wstring wide = QString::fromStdString(beside).toStdWString();
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    const app::SettingsFiles files = app::ChooseSettingsFiles(beside, perUser);
    EXPECT_EQ(files.write, perUser);
    EXPECT_EQ(files.read, beside) << "read from beside until the per-user file exists";

    app::Settings settings = app::LoadSettings(files.read);
    settings.portName = "COM14";
    ASSERT_TRUE(app::SaveSettings(files, settings)) << "the per-user folder is made";
    EXPECT_EQ(app::LoadSettings(perUser).portName, "COM14");
    EXPECT_NE(ReadFile(perUser).find("[Mine]"), std::string::npos) << "the rest comes along";
    EXPECT_EQ(ReadFile(beside), "[Connection]\r\nPortName=COM3\r\n[Mine]\r\nA=b\r\n");
    EXPECT_FALSE(app::SaveSettings({beside, beside}, settings)) << "a read-only file stays";
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(app::ChooseSettingsFiles(beside, perUser), (app::SettingsFiles{beside, beside}));
    ASSERT_TRUE(app::SaveSettings({beside, beside}, settings));
    EXPECT_EQ(app::LoadSettings(beside).portName, "COM14");
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("kabinvox.ini")}) << "no file of the save is left";
}

}  // namespace
}  // namespace kabinvox::testing
