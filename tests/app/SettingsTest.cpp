// The settings file: defaults, key checks, and a save that leaves everything else alone.

#include <QFile>

#include "PanelFixture.h"
#include "Settings.h"

namespace kabinvox::testing {
namespace {

using SettingsTest = PanelFixture;

TEST_F(SettingsTest, PathIsTheExecutablesWithIni) {
    EXPECT_EQ(app::SettingsPathFor("/opt/kabinvox/bin/kabinvox"), "/opt/kabinvox/bin/kabinvox.ini");
    EXPECT_EQ(app::SettingsPathFor("/opt/k/panel.exe"), "/opt/k/panel.ini");
}

TEST_F(SettingsTest, AnUnwritableFolderBesideTheExecutableGivesThePerUserFile) {
    const std::string perUser = dir.filePath("config/kabinvox/kabinvox.ini").toStdString();
    // Nothing can be created in /proc, not even by root.
    EXPECT_EQ(app::ChooseSettingsPath("/proc/kabinvox.ini", perUser), perUser);
    EXPECT_EQ(app::ChooseSettingsPath(SettingsPath(), perUser), SettingsPath());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(SettingsPath()))) << "the probe is gone";
    WriteFile(SettingsPath(), "[Mine]\nA=b\n");
    EXPECT_EQ(app::ChooseSettingsPath(SettingsPath(), perUser), SettingsPath());
    EXPECT_EQ(ReadFile(SettingsPath()), "[Mine]\nA=b\n") << "the probe changes nothing";

    app::Settings s;
    s.portName = "/dev/ttyACM0";
    ASSERT_TRUE(app::SaveSettings(perUser, s)) << "the per-user folder is made";
    EXPECT_EQ(app::LoadSettings(perUser).portName, "/dev/ttyACM0");
}

TEST_F(SettingsTest, MissingFileGivesDefaults) {
    const app::Settings s = app::LoadSettings(SettingsPath());
    EXPECT_FALSE(s.left);
    EXPECT_FALSE(s.top);
    EXPECT_EQ(s.portName, "");
    EXPECT_EQ(s.baudRate, "");
    EXPECT_EQ(s.commandKey, 0xA5C3);
}

TEST_F(SettingsTest, ValuesAreCheckedWhenRead) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<int> left;
        std::optional<int> top;
        std::uint16_t commandKey;
    };
    const Case cases[] = {
        {"integers", "[Data]\nLeft=10\nTop=-20\n", 10, -20, 0xA5C3},
        {"no integers", "[Data]\nLeft=abc\nTop=12px\n", std::nullopt, std::nullopt, 0xA5C3},
        {"hexadecimal integer", "[data]\nleft=$1A\n", 26, std::nullopt, 0xA5C3},
        {"command key", "[Device]\nCommandKey=1b2F\n", std::nullopt, std::nullopt, 0x1B2F},
        {"command key too long", "[Device]\nCommandKey=12345\n", std::nullopt, std::nullopt,
         0xA5C3},
        {"command key not hex", "[Device]\nCommandKey=12G4\n", std::nullopt, std::nullopt, 0xA5C3},
        {"garbage", "\x01\x02 [[[ ]]] ===\n\xff\xfe", std::nullopt, std::nullopt, 0xA5C3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(SettingsPath(), c.text);
        const app::Settings s = app::LoadSettings(SettingsPath());
        EXPECT_EQ(s.left, c.left);
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.commandKey, c.commandKey);
    }
}

TEST_F(SettingsTest, SaveWritesItsKeysAndKeepsEverythingElse) {
    WriteFile(SettingsPath(),
              "; operator's note\n"
              "[Extra]\n"
              "Keep=me\n"
              "[data]\n"
              "left=5\n"
              "Other=1\n"
              "[Device]\n"
              "CommandKey=1234\n");
    app::Settings s;
    s.left = 662;
    s.top = 300;
    s.portName = "/dev/ttyUSB0";
    s.baudRate = "115200";
    ASSERT_TRUE(app::SaveSettings(SettingsPath(), s));
    const std::string text = ReadFile(SettingsPath());
    for (const char* kept :
         {"; operator's note", "[Extra]", "Keep=me", "Other=1", "CommandKey=1234",
          "PortName=/dev/ttyUSB0", "BaudRate=115200", "Top=300"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
    EXPECT_EQ(text.find("=5\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" = "), std::string::npos) << text;
    EXPECT_EQ(app::LoadSettings(SettingsPath()).left, 662);
    EXPECT_LT(text.find("[Extra]"), text.find("662"));
}

TEST(SettingsText, AValueIsWrittenLineByLineAndEverythingElseStays) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"empty file", "", "[Data]\nLeft=7\n"},
        {"key replaced where it stands", "[data]\nTop=1\n left = 5 \nX=2\n",
         "[data]\nTop=1\nLeft=7\nX=2\n"},
        {"missing key after the section's last entry", "[Data]\nTop=1\n; note\n\n[Other]\nLeft=3\n",
         "[Data]\nTop=1\n; note\nLeft=7\n\n[Other]\nLeft=3\n"},
        {"missing section at the end", "[Other]\nk = v", "[Other]\nk = v\n[Data]\nLeft=7\n"},
        {"a commented key is no key", "[Data]\n;Left=3\n", "[Data]\n;Left=3\nLeft=7\n"},
        {"windows line ends", "[Data]\r\nLeft=1\r\n[X]\r\n", "[Data]\r\nLeft=7\r\n[X]\r\n"},
        {"garbage kept", "\x01\x02 [[[ ]]] ===\njunk\n",
         "\x01\x02 [[[ ]]] ===\njunk\n[Data]\nLeft=7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string after = app::WithValue(c.before, "Data", "Left", "7");
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(app::SettingsFromText(after).left, 7);
    }
}

TEST_F(SettingsTest, AGarbageFileGivesDefaultsAndLosesNothingAtExit) {
    const std::string garbage = "\x01\x02 [[[ ]]] ===\nno equals here\n\xff\xfe\n";
    Start(&garbage);
    EXPECT_EQ(window().pos(), QPoint(662, 300));
    EXPECT_EQ(window().cbPortName->currentText(), QStringLiteral("COM1"));
    panel->FormDestroy();
    panel.reset();
    const std::string text = ReadFile(SettingsPath());
    EXPECT_EQ(text.substr(0, garbage.size()), garbage);
    const app::Settings saved = app::LoadSettings(SettingsPath());
    EXPECT_EQ(saved.left, 662);
    EXPECT_EQ(saved.portName, "COM1");
    EXPECT_EQ(saved.baudRate, "115200");
}

TEST_F(SettingsTest, FirstStartWithoutAFileUsesTheFormsPlaceAndCom1) {
    Start(nullptr);
    EXPECT_EQ(window().pos(), QPoint(662, 300));
    EXPECT_EQ(window().cbPortName->currentText(), QStringLiteral("COM1"));
    ASSERT_EQ(messages.texts.size(), 1U);
    EXPECT_EQ(messages.texts[0], QStringLiteral("Ошибка отрытия порта COM1"));
}

TEST_F(SettingsTest, StartUpAppliesTheSavedPlaceAndKeepsTheFormsForBadValues) {
    const std::string settings = "[Data]\nLeft=40\nTop=x\n[Connection]\nPortName=\n";
    Start(&settings);
    EXPECT_EQ(window().pos(), QPoint(40, 300));
    EXPECT_EQ(window().cbPortName->currentText(), QStringLiteral("COM1"));
}

TEST_F(SettingsTest, TheBaudRateIsAlways115200AndWrittenBack) {
    const std::string settings =
        "[Connection]\nPortName=" + pty.SlavePath() + "\nBaudRate=9600\n[Mine]\nA=b\n";
    Start(&settings);
    ASSERT_TRUE(panel->ReceiverRunning());
    panel->FormDestroy();
    panel.reset();
    const std::string text = ReadFile(SettingsPath());
    EXPECT_NE(text.find("BaudRate=115200"), std::string::npos) << text;
    EXPECT_NE(text.find("[Mine]\nA=b"), std::string::npos) << text;
}

TEST_F(SettingsTest, AFailedConnectStillSavesTheNewPortName) {
    Start(nullptr);
    window().cbPortName->setCurrentText(QStringLiteral("/dev/kabinvox-missing"));
    window().btpOn->click();
    panel->FormDestroy();
    panel.reset();
    EXPECT_EQ(app::LoadSettings(SettingsPath()).portName, "/dev/kabinvox-missing");
}

}  // namespace
}  // namespace kabinvox::testing
