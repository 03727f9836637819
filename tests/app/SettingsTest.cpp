// The settings file: what a file's text gives, the exact text a save leaves, and a save that
// replaces the file whole or not at all.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <climits>
#include <csignal>

#include "app/WindowPlace.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/SystemLineEnd.h"
#include "unit/Settings.h"
#include "unit/SettingsFile.h"

namespace kabinvox::testing {
namespace {

using SettingsTest = PanelFixture;

// The folder's entries, to show that nothing was made or removed there.
QStringList Entries(const QTemporaryDir& folder) {
    // The Hidden and System filters bring in dot files, dangling links and FIFOs, which a plain
    // listing would miss, so a leftover probe or temporary file shows whatever its name. The names
    // come back sorted, which lets callers compare with a fixed list.
    return QDir(folder.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// lstat looks at the name itself and does not follow it, so a dangling link still counts as a
// link. A missing path gives false.
bool IsLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A folder in which nothing can be created, as /usr/bin is for a user: for root, whom the
// permission bits do not stop, the folder is made immutable.
class ReadOnlyFolder {
  public:
    // The outcome is kept in ok_ because a constructor returns nothing. A caller has to check it,
    // since a file system without inode flags refuses the root branch and the folder then stays
    // writable.
    explicit ReadOnlyFolder(const QString& path) : path_(path.toStdString()) {
        ok_ = ::geteuid() == 0 ? Immutable(true) : ::chmod(path_.c_str(), 0555) == 0;
    }
    // Takes back whichever of the two locks the constructor set. It has to run before the owner of
    // the folder cleans up, or the folder's contents could not be deleted.
    ~ReadOnlyFolder() {
        if (::geteuid() == 0)
            Immutable(false);
        else
            ::chmod(path_.c_str(), 0755);
    }
    bool ok() const { return ok_; }

  private:
    // Reads the folder's inode flags, changes the one bit and writes them back, so its other
    // attributes survive. Returns false if the folder cannot be opened or either ioctl fails.
    bool Immutable(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // The short circuit matters: after a failed read, flags holds nothing of the folder's own,
        // and writing it would clear attributes that were never looked at.
        set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return set;
    }
    std::string path_;
    bool ok_ = false;
};

// An extension is replaced and a missing one is added: panel.exe gives panel.ini, while kabinvox
// gives kabinvox.ini.
TEST_F(SettingsTest, PathIsTheExecutablesWithIni) {
    EXPECT_EQ(unit::SettingsPathFor("/opt/kabinvox/bin/kabinvox"),
              "/opt/kabinvox/bin/kabinvox.ini");
    EXPECT_EQ(unit::SettingsPathFor("/opt/k/panel.exe"), "/opt/k/panel.ini");
}

// A choice of two paths means the file beside the program cannot be saved to and the per-user one
// takes the saves. A single path serves both reading and saving.
TEST_F(SettingsTest, TheFileBesideTheExecutableIsUsedWhereItsFolderCanBeWritten) {
    // Neither config nor config/kabinvox exists yet. The empty listing below therefore also shows
    // that choosing makes no folders, and the save at the end has to create both levels.
    const std::string perUser = dir.filePath("config/kabinvox/kabinvox.ini").toStdString();
    // Nothing can be created in /proc, not even by root.
    EXPECT_EQ(unit::ChooseSettingsFiles("/proc/kabinvox.ini", perUser),
              unit::SettingsFiles("/proc/kabinvox.ini", perUser));
    // No file is there yet, so the answer rests on whether the folder takes a new file, and that
    // trial must clean up after itself.
    EXPECT_EQ(unit::ChooseSettingsFiles(SettingsPath(), perUser),
              unit::SettingsFiles(SettingsPath()));
    EXPECT_EQ(Entries(dir), QStringList{}) << "the probe is gone";
    // The same question with a file already present: its text must come through the trial
    // unchanged.
    WriteFile(SettingsPath(), "[Mine]\nA=b\n");
    EXPECT_EQ(unit::ChooseSettingsFiles(SettingsPath(), perUser),
              unit::SettingsFiles(SettingsPath()));
    EXPECT_EQ(ReadFile(SettingsPath()), "[Mine]\nA=b\n") << "the probe changes nothing";
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("kabinvox.ini")});

    unit::Settings s;
    s.portName = "/dev/ttyACM0";
    ASSERT_TRUE(unit::SaveSettings(perUser, s)) << "the per-user folder is made";
    EXPECT_EQ(unit::LoadSettings(perUser).portName, "/dev/ttyACM0");
}

// A package's panel leaves nothing in its program folder, even run by root, who could write it.
TEST_F(SettingsTest, AnInstalledPanelHasThePerUserFileAlone) {
    const std::string perUser = dir.filePath("config/kabinvox/kabinvox.ini").toStdString();
    // These are judged by path, whether or not the files exist. The last one reaches /usr/bin
    // through "..", so the path has to be normalised before it is compared.
    for (const char* installed :
         {"/usr/bin/kabinvox.ini", "/usr/local/bin/kabinvox.ini", "/usr/lib/kabinvox/kabinvox.ini",
          "/bin/kabinvox.ini", "/sbin/kabinvox.ini", "/opt/../usr/bin/kabinvox.ini"})
        EXPECT_EQ(unit::ChooseSettingsFiles(installed, perUser), unit::SettingsFiles(perUser))
            << installed;
    // Near misses: /usrlocal and /binaries merely begin with the letters of a program folder, and
    // /home/user/usr has usr below the root. Comparing by string prefix or by any matching
    // component would wrongly take them in.
    for (const char* own : {"/usrlocal/kabinvox.ini", "/opt/kabinvox/kabinvox.ini",
                            "/binaries/kabinvox.ini", "/home/user/usr/kabinvox.ini"})
        EXPECT_FALSE(unit::InProgramFolder(std::filesystem::path(own).parent_path())) << own;
    EXPECT_EQ(unit::ChooseSettingsFiles(SettingsPath(), perUser),
              unit::SettingsFiles(SettingsPath()))
        << "a copy in a folder of its own keeps its file beside it";
}

// Creating a file through a dangling link creates the link's target, and deleting the name
// afterwards removes the link. A trial made on the settings path itself would do both kinds of
// damage.
TEST_F(SettingsTest, TheProbeLeavesADanglingLinkAndItsMissingTargetAlone) {
    const std::string target = dir.filePath("elsewhere.ini").toStdString();
    ASSERT_EQ(::symlink(target.c_str(), SettingsPath().c_str()), 0);
    const std::string perUser = dir.filePath("config/kabinvox.ini").toStdString();
    EXPECT_EQ(unit::ChooseSettingsFiles(SettingsPath(), perUser),
              unit::SettingsFiles(SettingsPath()));
    EXPECT_TRUE(IsLink(SettingsPath())) << "the link was deleted";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target))) << "the target was created";
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("kabinvox.ini")});

    // The save, unlike the probe, is meant to go through the link: it creates the missing target,
    // and the link stays a link.
    unit::Settings s;
    s.portName = "/dev/ttyS3";
    ASSERT_TRUE(unit::SaveSettings(SettingsPath(), s));
    EXPECT_TRUE(IsLink(SettingsPath()));
    EXPECT_EQ(unit::LoadSettings(target).portName, "/dev/ttyS3");
}

TEST_F(SettingsTest, AReadOnlyFileBesideTheExecutableIsReadUntilThePerUserFileExists) {
    // A second temporary folder plays the program's folder, so it can be locked while dir, which
    // holds the per-user path, stays writable.
    QTemporaryDir installed;
    const std::string beside = installed.filePath("kabinvox.ini").toStdString();
    WriteFile(beside, "[Connection]\nPortName=/dev/ttyUSB3\n[Device]\nCommandKey=1234\n");
    const std::string perUser = dir.filePath("config/kabinvox/kabinvox.ini").toStdString();
    {
        // The block limits the lock's life. It is lifted before the last listing, and before the
        // temporary folder has to delete itself.
        ReadOnlyFolder readOnly(installed.path());
        ASSERT_TRUE(readOnly.ok()) << "the folder could not be made read-only";

        const unit::SettingsFiles first = unit::ChooseSettingsFiles(beside, perUser);
        EXPECT_EQ(first, unit::SettingsFiles(beside, perUser));
        // Start-up reads the file beside the program, as the per-user one is absent, and
        // FormDestroy saves to the per-user path. The object goes after FormDestroy, and the files
        // are looked at once both are done.
        panel = std::make_unique<app::PanelApp>(first, messages);
        panel->FormCreate();
        EXPECT_EQ(window().cbPortName->currentText(), QStringLiteral("/dev/ttyUSB3"));
        panel->FormDestroy();
        panel.reset();
        EXPECT_EQ(messages.texts.size(), 1U) << "only the open failure, no cannot-save box";
        EXPECT_EQ(ReadFile(beside),
                  "[Connection]\nPortName=/dev/ttyUSB3\n[Device]\nCommandKey=1234\n");
        // The save starts from the text that was read, so CommandKey is carried over to the new
        // file. BaudRate joins the existing section, and a Data section with the form's own place,
        // 662 and 300, is appended.
        EXPECT_EQ(ReadFile(perUser),
                  "[Connection]\nPortName=/dev/ttyUSB3\nBaudRate=115200\n[Device]\n"
                  "CommandKey=1234\n[Data]\nLeft=662\nTop=300\n");

        // Once a per-user file exists it is the whole answer. The file beside the program drops
        // out, so its port ttyUSB3 can no longer override ttyUSB4.
        WriteFile(perUser, "[Connection]\nPortName=/dev/ttyUSB4\n");
        EXPECT_EQ(unit::ChooseSettingsFiles(beside, perUser), unit::SettingsFiles(perUser));
    }
    EXPECT_EQ(Entries(installed), QStringList{QStringLiteral("kabinvox.ini")});
}

// The panel's exit as a table: a file's text, what start-up reads from it, and the exact text
// the save leaves when the window stood at (10, 20) and the port was the one read, or the one
// given.
TEST(SettingsText, WhatIsReadIsWhatIsWritten) {
    using namespace std::string_literals;
    // left, top and port are what parsing before must give; after is the exact text once 10, 20
    // and 115200 are set. An empty optional means that the text gives no usable value, and an
    // empty newPort keeps the port that was read.
    struct Case {
        const char* name;
        // A std::string rather than a C string, because one case has NUL bytes inside its text and
        // a plain pointer would end at the first of them.
        std::string before;
        std::optional<int> left;
        std::optional<int> top;
        std::string port;  // as read
        std::string after;
        std::optional<std::string> newPort = std::nullopt;
    };
    // What a save appends when the text has no Connection section and no port was read.
    const std::string connection = "[Connection]\nPortName=\nBaudRate=115200\n";
    // A new file ends its lines as the system's INI functions do.
    const std::string& n = kSystemLineEnd;
    // Example, the second case: " left = 5 " matches Left whatever its case and blanks and is
    // rewritten as "Left=10", while Top is missing and so follows "Other=1", the last line of that
    // section. Missing sections go to the end of the text, Data before Connection. Added lines
    // take the line end the text already uses, be it LF, CRLF or CR, and the system's own in an
    // empty text.
    const Case cases[] = {
        {"empty file", "", std::nullopt, std::nullopt, "",
         "[Data]" + n + "Left=10" + n + "Top=20" + n + "[Connection]" + n + "PortName=" + n +
             "BaudRate=115200" + n},
        {"keys replaced where they stand, every other line kept",
         "; operator's note\n[Extra]\nKeep=me\n[data]\n left = 5 \nOther=1\n[Device]\n"
         "CommandKey=1234\n",
         5, std::nullopt, "",
         "; operator's note\n[Extra]\nKeep=me\n[data]\nLeft=10\nOther=1\nTop=20\n[Device]\n"
         "CommandKey=1234\n" +
             connection},
        {"a missing key goes after the section's last line",
         "[Data]\nTop=1\n; note\n\n[Other]\nLeft=3\n", std::nullopt, 1, "",
         "[Data]\nTop=20\n; note\nLeft=10\n\n[Other]\nLeft=3\n" + connection},
        {"a last line without its line end", "[Data]\nTop=1", std::nullopt, 1, "",
         "[Data]\nTop=20\nLeft=10\n" + connection},
        {"the first of two sections is read and written (the second Data forgot the place)",
         "[Data]\nLeft=1\n[Connection]\nPortName=/dev/a\n[DATA]\nLeft=2\nTop=3\n"
         "[Connection]\nPortName=/dev/b\n",
         1, std::nullopt, "/dev/a",
         "[Data]\nLeft=10\nTop=20\n[Connection]\nPortName=/dev/a\nBaudRate=115200\n[DATA]\n"
         "Left=2\nTop=3\n[Connection]\nPortName=/dev/b\n"},
        {"the first of two keys is read and written", "[Data]\nLeft=1\nleft=2\nTop=3\nTop=4\n", 1,
         3, "", "[Data]\nLeft=10\nleft=2\nTop=20\nTop=4\n" + connection},
        {"enclosing double quotes are stripped",
         "[Connection]\nPortName=\"/dev/ttyUSB0\"\nBaudRate=\"9600\n", std::nullopt, std::nullopt,
         "/dev/ttyUSB0",
         "[Connection]\nPortName=/dev/ttyUSB0\nBaudRate=115200\n[Data]\nLeft=10\nTop=20\n"},
        {"a port that would not read back as itself is quoted", "", std::nullopt, std::nullopt, "",
         "[Data]" + n + "Left=10" + n + "Top=20" + n + "[Connection]" + n +
             "PortName=\" /dev/my port \"" + n + "BaudRate=115200" + n,
         " /dev/my port "},
        {"keys after a NUL byte are read and kept (a saved port became COM1)",
         "[Data]\nLeft=1\n\0\0junk\xff\xfe\n[Connection]\nPortName=/dev/pts/0\n"s, 1, std::nullopt,
         "/dev/pts/0",
         "[Data]\nLeft=10\n\0\0junk\xff\xfe\nTop=20\n[Connection]\nPortName=/dev/pts/0\n"
         "BaudRate=115200\n"s},
        {"a byte-order mark is skipped and kept (a second Data section was added)",
         "\xEF\xBB\xBF[Data]\nLeft=1\n", 1, std::nullopt, "",
         "\xEF\xBB\xBF[Data]\nLeft=10\nTop=20\n" + connection},
        {"windows line ends", "[Data]\r\nLeft=1\r\n[X]\r\n", 1, std::nullopt, "",
         "[Data]\r\nLeft=10\r\nTop=20\r\n[X]\r\n[Connection]\r\nPortName=\r\nBaudRate=115200\r\n"},
        {"CR-only line ends (the lines were read as one, its section's name alone)",
         "[Data]\rLeft=1\r[X]\r", 1, std::nullopt, "",
         "[Data]\rLeft=10\rTop=20\r[X]\r[Connection]\rPortName=\rBaudRate=115200\r"},
        {"comments and keys before any section are no keys", "Left=4\n[Data]\n;Left=3\n#Top=2\n",
         std::nullopt, std::nullopt, "",
         "Left=4\n[Data]\n;Left=3\n#Top=2\nLeft=10\nTop=20\n" + connection},
        {"garbage kept", "\x01\x02 [[[ ]]] ===\njunk", std::nullopt, std::nullopt, "",
         "\x01\x02 [[[ ]]] ===\njunk\n[Data]\nLeft=10\nTop=20\n" + connection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit::Settings settings = unit::SettingsFromText(c.before);
        EXPECT_EQ(settings.left, c.left);
        EXPECT_EQ(settings.top, c.top);
        EXPECT_EQ(settings.portName, c.port);
        settings.left = 10;
        settings.top = 20;
        settings.baudRate = "115200";
        // Stands for the operator choosing another port after start-up. The value has blanks at
        // both ends, which parsing would strip without the quotes the save adds.
        if (c.newPort) settings.portName = *c.newPort;
        // The result is optional, since some settings cannot be put into text. It has to be
        // checked before the comparisons dereference it.
        const std::optional<std::string> after = unit::TextWithSettings(c.before, settings);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after, c.after);
        // The round trip: the written text goes through the same parser again. This catches a key
        // written where the parser does not look, such as in the second of two sections of the
        // same name.
        const unit::Settings reread = unit::SettingsFromText(*after);
        EXPECT_EQ(reread.left, 10);
        EXPECT_EQ(reread.top, 20);
        // Compared with the settings rather than with c.port, as newPort may have replaced the
        // port that was read.
        EXPECT_EQ(reread.portName, settings.portName);
        EXPECT_EQ(reread.baudRate, "115200");
    }
}

// These defaults are what the value checks below fall back to. Place and language are absent
// rather than zero, so start-up can tell "not saved" from a window at 0, 0.
TEST_F(SettingsTest, MissingFileGivesDefaults) {
    const unit::Settings s = unit::LoadSettings(SettingsPath());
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
        std::optional<unit::Language> language = std::nullopt;
    };
    // A value is taken whole or not at all. "12px" gives no 12, and the five digits of "12345" are
    // not cut to four. A dollar sign marks hexadecimal, so "$1A" is 1 * 16 + 10 = 26, while
    // CommandKey is hexadecimal without one. A refused key leaves 0xA5C3.
    const Case cases[] = {
        {"integers", "[Data]\nLeft=10\nTop=-20\n", 10, -20, 0xA5C3},
        {"english", "[Data]\nLanguage=en\n", std::nullopt, std::nullopt, 0xA5C3,
         unit::Language::English},
        {"russian, any case", "[data]\nlanguage = RU\n", std::nullopt, std::nullopt, 0xA5C3,
         unit::Language::Russian},
        {"unknown language", "[Data]\nLanguage=de\n", std::nullopt, std::nullopt, 0xA5C3},
        {"language in another section", "[Device]\nLanguage=en\n", std::nullopt, std::nullopt,
         0xA5C3},
        {"no integers", "[Data]\nLeft=abc\nTop=12px\n", std::nullopt, std::nullopt, 0xA5C3},
        {"hexadecimal integer", "[data]\nleft=$1A\n", 26, std::nullopt, 0xA5C3},
        {"quoted integer", "[Data]\nLeft=\"7\"\n", 7, std::nullopt, 0xA5C3},
        {"command key", "[Device]\nCommandKey=1b2F\n", std::nullopt, std::nullopt, 0x1B2F},
        {"command key too long", "[Device]\nCommandKey=12345\n", std::nullopt, std::nullopt,
         0xA5C3},
        {"command key not hex", "[Device]\nCommandKey=12G4\n", std::nullopt, std::nullopt, 0xA5C3},
        {"garbage", "\x01\x02 [[[ ]]] ===\n\xff\xfe", std::nullopt, std::nullopt, 0xA5C3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(SettingsPath(), c.text);
        const unit::Settings s = unit::LoadSettings(SettingsPath());
        EXPECT_EQ(s.left, c.left);
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.commandKey, c.commandKey);
        EXPECT_EQ(s.language, c.language);
    }
}

// The language is set between load and save, so that the save has a value it must leave out.
// Loading again then finds none.
TEST_F(SettingsTest, TheLanguageIsReadButNeverWritten) {
    WriteFile(SettingsPath(), "[Data]\nLeft=5\n");
    unit::Settings s = unit::LoadSettings(SettingsPath());
    s.language = unit::Language::English;
    ASSERT_TRUE(unit::SaveSettings(SettingsPath(), s));
    EXPECT_EQ(ReadFile(SettingsPath()).find("Language"), std::string::npos);
    EXPECT_FALSE(unit::LoadSettings(SettingsPath()).language);
}

TEST_F(SettingsTest, ASaveThroughALinkReplacesItsTargetAndKeepsItsMode) {
    QTemporaryDir elsewhere;
    const std::string target = elsewhere.filePath("real.ini").toStdString();
    WriteFile(target, "[Mine]\nA=b\n");
    // Not the usual mode of a new file. A save that puts a new file in the old one's place has to
    // copy the mode across, or 0640 would be lost.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(target.c_str(), SettingsPath().c_str()), 0);
    unit::Settings s;
    s.portName = "/dev/ttyUSB2";
    ASSERT_TRUE(unit::SaveSettings(SettingsPath(), s));
    EXPECT_TRUE(IsLink(SettingsPath())) << "the link became a file";
    // The settings hold no place here, so Left and Top are written as empty keys rather than left
    // out.
    EXPECT_EQ(ReadFile(target),
              "[Mine]\nA=b\n[Data]\nLeft=\nTop=\n[Connection]\nPortName=/dev/ttyUSB2\nBaudRate=\n");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The mask drops the file-type bits, which st_mode carries along with the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("kabinvox.ini")});
    // Both folders are listed, since a temporary file could have been left beside the link or
    // beside its target.
    EXPECT_EQ(Entries(elsewhere), QStringList{QStringLiteral("real.ini")});
}

// A CR alone ends a line as LF does, so a value holding either would read back as two lines.
TEST_F(SettingsTest, ASaveThatCannotBeWrittenLeavesTheOldFileWhole) {
    // Written as it stands, either name would turn its second half into a section header. The save
    // has to refuse before it touches the file.
    for (const char* portName : {"/dev/ttyUSB0\n[Injected]", "/dev/ttyUSB0\r[Injected]"}) {
        SCOPED_TRACE(portName);
        unit::Settings s;
        s.portName = portName;
        WriteFile(SettingsPath(), "[Data]\nLeft=1\n");
        EXPECT_FALSE(unit::SaveSettings(SettingsPath(), s)) << "a port name with a line end";
        EXPECT_EQ(ReadFile(SettingsPath()), "[Data]\nLeft=1\n");
        EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("kabinvox.ini")});
    }
}

// A write error part way through: the file-size limit stops the save's writing as a full disk
// does (the old save truncated first, so the last line "important=yes" became "important").
TEST_F(SettingsTest, AWriteErrorGetsTheCannotSaveBoxAndLeavesTheOldFileWhole) {
    // The text is 7 + 43 + 14 = 64 bytes: the section line, the comment line and the last key. The
    // limit of 48 below falls inside the comment line, so a write in place would lose the key.
    const std::string old = "[Mine]\n; " + std::string(40, 'x') + "\nimportant=yes\n";
    Start(&old);
    ASSERT_GT(old.size(), 48U);
    // The signal's default action ends the process. Once it is ignored, a write past the limit
    // fails with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit before = limit;
    // Lowering the soft limit alone is what allows it to be raised again without privileges.
    limit.rlim_cur = 48;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    panel->FormDestroy();
    // Restored before anything is checked, because the limit holds for the whole process, the
    // test's own output to a file included.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    panel.reset();
    EXPECT_EQ(ReadFile(SettingsPath()), old);
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("kabinvox.ini")})
        << "the partial file stays";
    // The first message is the failed open of the port at start, the second the failed save.
    ASSERT_EQ(messages.texts.size(), 2U);
    EXPECT_EQ(messages.texts[1], QStringLiteral("Не удалось сохранить настройки в файл ") +
                                     QString::fromStdString(SettingsPath()));
}

// With no writer at the other end, a plain blocking open for reading would hang start-up, and an
// open for writing would hang the exit.
TEST_F(SettingsTest, AFifoInPlaceOfTheFileGivesDefaultsWithoutBlockingAndTheBoxAtExit) {
    ASSERT_EQ(::mkfifo(SettingsPath().c_str(), 0644), 0);
    const std::string perUser = dir.filePath("config/kabinvox.ini").toStdString();
    const unit::SettingsFiles files = unit::ChooseSettingsFiles(SettingsPath(), perUser);
    // A FIFO in a writable folder does not send the panel to the per-user file. The path stays the
    // chosen one, and the failure comes out at the save.
    EXPECT_EQ(files, unit::SettingsFiles(SettingsPath()));
    panel = std::make_unique<app::PanelApp>(files, messages);
    panel->FormCreate();
    EXPECT_EQ(window().pos(), QPoint(662, 300));
    EXPECT_EQ(window().cbPortName->currentText(), QStringLiteral("COM1"));
    panel->FormDestroy();
    panel.reset();
    ASSERT_EQ(messages.texts.size(), 2U);
    EXPECT_EQ(messages.texts[1], QStringLiteral("Не удалось сохранить настройки в файл ") +
                                     QString::fromStdString(SettingsPath()));
    struct stat status {};
    // Looks at the type of the name itself: a save that renamed a new file over it would have left
    // a regular file here.
    ASSERT_EQ(::lstat(SettingsPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("kabinvox.ini")});
}

TEST_F(SettingsTest, SomethingThatIsNoRegularFileInItsPlaceIsNeverOpened) {
    // Opening is what sets a device off; the system reports every open of the watched FIFO.
    const std::string fifo = dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string path;
    };
    // Checking the name without following it would see a link and miss the FIFO behind it, so both
    // ways in are tried.
    const std::string link = dir.filePath("link.ini").toStdString();
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    const Case cases[] = {{"the FIFO itself", fifo}, {"a link to it", link}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watch for each case keeps one case's events out of the next. Being non-blocking,
        // it answers at once when nothing was opened.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
        EXPECT_EQ(unit::LoadSettings(c.path).portName, "");
        EXPECT_FALSE(unit::SaveSettings(unit::SettingsFiles(c.path), unit::Settings{}));
        // The kernel writes inotify_event records into the buffer, which therefore needs their
        // alignment.
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        // Kept at once, because the check that follows may itself change errno.
        const int error = errno;
        EXPECT_EQ(got, -1) << "opened";
        if (got < 0) {
            // EAGAIN means that the queue was empty. Any other error would mean that the watch
            // failed and had shown nothing about opens.
            EXPECT_EQ(error, EAGAIN);
        }
        ::close(watch);
    }
}

// A file of another format in the settings' place, or one far larger than any settings file,
// gives the defaults, gets the cannot-save box at exit and is left as it was: the save followed
// a link into a passwd-format file and appended two sections to it, and read a 1 GB file whole
// at start and again at exit.
TEST_F(SettingsTest, AFileThatIsNoSettingsFileGivesDefaultsAndIsLeftUntouchedAtExit) {
    struct Case {
        const char* name;
        std::string text;
        // Zero leaves the file at the length of its text.
        std::uintmax_t size = 0;  // a sparse file of this size, the text at its start
        bool linked = false;      // the settings' name a link to the file
    };
    // It holds a line that looks like a setting, so a panel that parsed the file would show COM3
    // where the test expects COM1.
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\nPortName=COM3\n";
    const Case cases[] = {
        {"garbage", "\x01\x02 [[[ ]]] ===\nno equals here\n\xff\xfe\n"},
        {"a link into a passwd-format file was appended to", passwd, 0, true},
        {"entries without a section", "PortName=COM3\nLeft=5\n"},
        {"a 1 GB file was read whole", "[Data]\nLeft=5\n", std::uintmax_t{1} << 30U},
        {"a file one byte past the limit", "[Data]\nLeft=5\n", unit::kMostFileBytes + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            c.linked ? dir.filePath(QStringLiteral("passwd")).toStdString() : SettingsPath();
        WriteFile(file, c.text);
        // Growing a file this way adds a hole, so even the 1 GB case takes next to no disk space.
        if (c.size != 0) std::filesystem::resize_file(file, c.size);
        if (c.linked) std::filesystem::create_symlink(file, SettingsPath());
        // The recorded messages outlive each panel, and the count of two below is for one run.
        messages.texts.clear();
        // No text is passed, so the panel meets the file prepared above.
        Start(nullptr);
        EXPECT_EQ(window().pos(), QPoint(662, 300));
        EXPECT_EQ(window().cbPortName->currentText(), QStringLiteral("COM1"));
        panel->FormDestroy();
        panel.reset();
        EXPECT_EQ(messages.texts.size(), 2U);
        EXPECT_EQ(messages.texts.back(), QStringLiteral("Не удалось сохранить настройки в файл ") +
                                             QString::fromStdString(SettingsPath()));
        // The length shows that nothing was appended or cut off. The bytes compared next cover
        // just the text at the start, which spares reading the gigabyte back.
        EXPECT_EQ(std::filesystem::file_size(file), c.size != 0 ? c.size : c.text.size());
        std::string start(c.text.size(), '\0');
        std::ifstream(file, std::ios::binary).read(start.data(), std::ssize(start));
        EXPECT_EQ(start, c.text);
        EXPECT_EQ(IsLink(SettingsPath()), c.linked);
        // Removing a link leaves its target, so the linked case needs both calls. In the other
        // cases both name the same file, and the second finds nothing, which is no error.
        std::filesystem::remove(SettingsPath());
        std::filesystem::remove(file);
    }
}

TEST_F(SettingsTest, FirstStartWithoutAFileUsesTheFormsPlaceAndCom1) {
    Start(nullptr);
    EXPECT_EQ(window().pos(), QPoint(662, 300));
    EXPECT_EQ(window().cbPortName->currentText(), QStringLiteral("COM1"));
    ASSERT_EQ(messages.texts.size(), 1U);
    EXPECT_EQ(messages.texts[0], QStringLiteral("Ошибка открытия порта COM1"));
}

// The two coordinates are judged separately: Left=40 is used although Top is unusable, and the
// form's 300 fills in for it. An empty port name falls back to COM1 as a missing one does.
TEST_F(SettingsTest, StartUpAppliesTheSavedPlaceAndKeepsTheFormsForBadValues) {
    const std::string settings = "[Data]\nLeft=40\nTop=x\n[Connection]\nPortName=\n";
    Start(&settings);
    EXPECT_EQ(window().pos(), QPoint(40, 300));
    EXPECT_EQ(window().cbPortName->currentText(), QStringLiteral("COM1"));
}

// The ends of the integer range overflowed in the toolkit's geometry and put the window off
// every screen.
TEST_F(SettingsTest, APlaceOffEveryScreenIsBroughtBackAndWrittenAsUsed) {
    // Each pair puts one coordinate at the top of the int range and the other at the bottom, so
    // adding a width or height, or subtracting, would overflow in one of them.
    for (const char* place :
         {"Left=2147483647\nTop=-2147483648", "Left=-2147483648\nTop=2147483647"}) {
        SCOPED_TRACE(place);
        const std::string settings = "[Data]\n" + std::string(place) + "\n";
        Start(&settings);
        const QPoint used = window().pos();
        // The title bar's height on a screen, and a part of its length to grab it by.
        const QRect titleBar(used, QSize(window().width(), 30));
        bool onAScreen = false;
        for (const QRect& screen : app::ScreenAreas()) {
            const QRect shown = titleBar.intersected(screen);
            // One screen has to show the full 30 pixels of height and at least 100 of width.
            // Slivers on several screens do not add up to a place where the window can be grabbed.
            onAScreen = onAScreen || (shown.height() == 30 && shown.width() >= 100);
        }
        EXPECT_TRUE(onAScreen) << used.x() << "," << used.y();
        panel->FormDestroy();
        panel.reset();
        const unit::Settings saved = unit::LoadSettings(SettingsPath());
        // The saved place is the corrected one, so the next start does not meet the impossible
        // values again.
        EXPECT_EQ(saved.left, used.x());
        EXPECT_EQ(saved.top, used.y());
    }
}

// The file asks for 9600, and the port still opens. The save replaces that line and keeps the
// operator's own section.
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

// The name is typed in after start-up and its open fails, yet the save at exit must hold it rather
// than the COM1 of the start.
TEST_F(SettingsTest, AFailedConnectStillSavesTheNewPortName) {
    Start(nullptr);
    window().cbPortName->setCurrentText(QStringLiteral("/dev/kabinvox-missing"));
    window().btpOn->click();
    panel->FormDestroy();
    panel.reset();
    EXPECT_EQ(unit::LoadSettings(SettingsPath()).portName, "/dev/kabinvox-missing");
}

// A device name with a Latin-1 byte was re-encoded through the toolkit's strings: the panel
// opened another path and saved the mangled name.
TEST_F(SettingsTest, APortNameThatIsNoUtf8IsOpenedAndSavedByteForByte) {
    // A lone 0xE9 opens a multi-byte sequence in UTF-8 that never follows. The byte is added to
    // the std::string, after the conversion from QString, which could not have carried it.
    const std::string port = dir.filePath("port").toStdString() + "\xE9";
    ASSERT_EQ(::symlink(pty.SlavePath().c_str(), port.c_str()), 0);
    // A name the temporary folder's own clean-up cannot spell.
    struct Remove {
        // A reference is enough: port is declared earlier and so is destroyed later. The
        // destructor also runs when an ASSERT leaves the test early.
        const std::string& path;
        ~Remove() { ::unlink(path.c_str()); }
    } removed{port};
    const std::string settings = "[Connection]\nPortName=" + port + "\n";
    Start(&settings);
    ASSERT_TRUE(panel->ReceiverRunning()) << "not opened: " << messages.texts.size();
    EXPECT_EQ(pty.ReadBytes(8), "rs 0004\r");
    // The box shows U+FFFD for the byte, so its text no longer spells the path.
    EXPECT_EQ(window().cbPortName->currentText(), dir.filePath("port") + QChar(0xFFFD))
        << "only the name's display is decoded";
    // Connecting again is the harder case, as the box now holds the replacement character. Opening
    // what it displays would miss the link, so the original bytes must still be at hand.
    window().btpOff->click();
    window().btpOn->click();
    ASSERT_TRUE(panel->ReceiverRunning()) << "not opened again";
    panel->FormDestroy();
    panel.reset();
    EXPECT_EQ(ReadFile(SettingsPath()),
              "[Connection]\nPortName=" + port + "\nBaudRate=115200\n[Data]\nLeft=662\nTop=300\n");
}

}  // namespace
}  // namespace kabinvox::testing
