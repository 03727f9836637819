// The panel executable as a user runs it: started on a port, ended by a signal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/Environment.h"
#include "tests/support/PanelFixture.h"
#include "tests/support/PortLink.h"

extern char** environ;

namespace kabinvox::testing {
namespace {

// A copy of the executable in a folder of its own, so that its settings file is the test's.
class PanelCopy {
  public:
    PanelCopy() : path_(folder_.filePath(QStringLiteral("kabinvox")).toStdString()) {
        copied_ = QFile::copy(QStringLiteral(KABINVOX_EXE), QString::fromStdString(path_));
    }
    bool Copied() const { return copied_; }
    QString Path() const { return QString::fromStdString(path_); }
    std::string SettingsPath() const {
        return folder_.filePath(QStringLiteral("kabinvox.ini")).toStdString();
    }
    // Starts it; the actions, if any, set up its standard streams.
    pid_t Spawn(const posix_spawn_file_actions_t* actions = nullptr,
                std::vector<std::string> arguments = {}) const {
        std::vector<char*> argv{const_cast<char*>(path_.c_str())};
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, path_.c_str(), actions, nullptr, argv.data(), environ) != 0)
            return -1;
        return child;
    }

  private:
    QTemporaryDir folder_;
    std::string path_;
    bool copied_ = false;
};

// The end of a session as the tests expect it: a normal exit, the connection's last line on the
// line, the settings written beside the lines that were there.
void ExpectEndedAsClosingTheWindow(pid_t child, PtyPair& pty, const std::string& settings) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status))
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_TRUE(pty.ReadUntil("ws 0005 0001\r").ends_with("ws 0005 0001\r"))
        << "the connection ended with its last line";
    const std::string saved = ReadFile(settings);
    EXPECT_NE(saved.find("Left=662"), std::string::npos) << saved;
    EXPECT_NE(saved.find("BaudRate=115200"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[Mine]\nA=b"), std::string::npos) << saved;
}

TEST(PanelProcessTest, ATerminateSignalEndsTheSessionAsClosingTheWindowDoes) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        PanelCopy panel;
        ASSERT_TRUE(panel.Copied());
        PtyPair pty;
        WriteFile(panel.SettingsPath(),
                  "[Connection]\nPortName=" + pty.SlavePath() + "\n[Mine]\nA=b\n");
        const pid_t child = panel.Spawn();
        ASSERT_GT(child, 0);
        EXPECT_EQ(pty.ReadBytes(8), "rs 0004\r");
        kill(child, signal);
        ExpectEndedAsClosingTheWindow(child, pty, panel.SettingsPath());
    }
}

// A virtual display server of the test's own, on a display number it picks itself; killed at
// the end of the scope if it is still there.
class DisplayServer {
  public:
    DisplayServer() {
        int number[2] = {-1, -1};
        if (pipe2(number, O_CLOEXEC) != 0) return;
        const std::string fd = std::to_string(number[1]);
        std::string program = "Xvfb", displayFd = "-displayfd", screen = "-screen", zero = "0",
                    size = "1280x1024x24", noListen = "-nolisten", tcp = "tcp";
        char* argv[] = {program.data(),  displayFd.data(), const_cast<char*>(fd.c_str()),
                        screen.data(),   zero.data(),      size.data(),
                        noListen.data(), tcp.data(),       nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The number's end of the pipe kept open across the exec, the server's noise dropped.
        posix_spawn_file_actions_adddup2(&actions, number[1], number[1]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(number[1]);
        // The server writes the number once it takes connections.
        std::string text;
        char c = 0;
        pollfd ready{number[0], POLLIN, 0};
        while (pid_ > 0 && !text.ends_with('\n') && poll(&ready, 1, 30000) == 1 &&
               read(number[0], &c, 1) == 1)
            text += c;
        close(number[0]);
        if (text.ends_with('\n')) display_ = ":" + text.substr(0, text.size() - 1);
    }
    ~DisplayServer() { Kill(); }
    const std::string& Display() const { return display_; }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// When the X server died, Qt ended the panel with exit status 1 before it wrote its settings or
// sent the meter's last line. It ends as a hang-up ends it, whether the display goes while the
// window is being made or later, while the poll runs.
TEST(PanelDisplayTest, ADisplayServerThatDiesEndsThePanelAsAHangUpDoes) {
    struct Case {
        const char* name;
        std::string waitFor;  // the line's last bytes before the server is killed
    };
    const Case cases[] = {
        {"as the panel connects", "rs 0004\r"},
        {"once the poll runs", "rs 005E\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelCopy panel;
        ASSERT_TRUE(panel.Copied());
        DisplayServer server;
        ASSERT_FALSE(server.Display().empty()) << "no virtual display";
        PtyPair pty;
        WriteFile(panel.SettingsPath(),
                  "[Connection]\nPortName=" + pty.SlavePath() + "\n[Mine]\nA=b\n");
        // The panel on the server's display, not on the tests' offscreen platform.
        const std::string display = server.Display();
        const pid_t child = [&] {
            const Environment onServer{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.c_str()}};
            return panel.Spawn();
        }();
        ASSERT_GT(child, 0);
        ASSERT_TRUE(pty.ReadUntil(c.waitFor).ends_with(c.waitFor));
        server.Kill();
        ExpectEndedAsClosingTheWindow(child, pty, panel.SettingsPath());
    }
}

// A desktop entry or a shortcut names the port; it is saved at exit like a chosen one.
TEST(PanelProcessTest, APortOnTheCommandLineIsUsedAndSaved) {
    PanelCopy panel;
    ASSERT_TRUE(panel.Copied());
    PtyPair pty;
    WriteFile(panel.SettingsPath(),
              "[Connection]\nPortName=/dev/kabinvox-no-such-port\n[Mine]\nA=b\n");
    const pid_t child = panel.Spawn(nullptr, {pty.SlavePath()});
    ASSERT_GT(child, 0);
    EXPECT_EQ(pty.ReadBytes(8), "rs 0004\r");
    kill(child, SIGTERM);
    ExpectEndedAsClosingTheWindow(child, pty, panel.SettingsPath());
    EXPECT_NE(ReadFile(panel.SettingsPath()).find("PortName=" + pty.SlavePath() + "\n"),
              std::string::npos);
}

// Help and the version are printed and the panel ends, with no display to open a window on; the
// help in the window's language, the settings file's unless --lang names another.
TEST(PanelProcessTest, HelpAndTheVersionNeedNoDisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(display));
    struct Case {
        const char* name;
        QStringList arguments;
        QString begins;
    };
    const Case cases[] = {
        {"--help, in the file's English", {"--help"}, "Usage: kabinvox [options] [PORT]\n"},
        {"-h, in Russian by --lang",
         {"-h", "--lang", "ru"},
         "Использование: kabinvox [параметры] [ПОРТ]\n"},
        {"--version", {"--version"}, "kabinvox " KABINVOX_VERSION "\n"},
    };
    PanelCopy panel;
    ASSERT_TRUE(panel.Copied());
    WriteFile(panel.SettingsPath(), "[Data]\nLanguage=en\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(panel.Path(), c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(c.begins)) << out.toStdString();
    }
}

// A SIGTERM and then, a millisecond later, a SIGHUP (a session that ends) lost the settings in
// one run of ten: each ending signal, in any order and however close, ends the panel once.
TEST(PanelProcessTest, EndingSignalsCloseTogetherEndThePanelOnceAndLoseNothing) {
    struct Case {
        const char* name;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"terminate then hang-up", {SIGTERM, SIGHUP}},
        {"hang-up then terminate", {SIGHUP, SIGTERM}},
        {"interrupt, hang-up, terminate, hang-up", {SIGINT, SIGHUP, SIGTERM, SIGHUP}},
    };
    PanelCopy panel;
    ASSERT_TRUE(panel.Copied());
    for (int round = 0; round < 10; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            PtyPair pty;
            WriteFile(panel.SettingsPath(),
                      "[Connection]\nPortName=" + pty.SlavePath() + "\n[Mine]\nA=b\n");
            const pid_t child = panel.Spawn();
            ASSERT_GT(child, 0);
            ASSERT_EQ(pty.ReadBytes(8), "rs 0004\r");
            for (int signal : c.sent) {
                kill(child, signal);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ExpectEndedAsClosingTheWindow(child, pty, panel.SettingsPath());
        }
    }
}

// With standard error a pipe that nobody reads, Qt's first message ended the panel by SIGPIPE
// before it connected.
TEST(PanelProcessTest, AStandardErrorThatNobodyReadsDoesNotEndThePanel) {
    PanelCopy panel;
    ASSERT_TRUE(panel.Copied());
    PtyPair pty;
    WriteFile(panel.SettingsPath(),
              "[Connection]\nPortName=" + pty.SlavePath() + "\n[Mine]\nA=b\n");
    int dead[2];
    ASSERT_EQ(pipe2(dead, O_CLOEXEC), 0);
    close(dead[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, dead[1], STDERR_FILENO);
    // Messages that are sure to come before the connect: the plugin loader's.
    const pid_t child = [&] {
        const Environment plugins{{"QT_DEBUG_PLUGINS", "1"}};
        return panel.Spawn(&actions);
    }();
    posix_spawn_file_actions_destroy(&actions);
    close(dead[1]);
    ASSERT_GT(child, 0);
    EXPECT_EQ(pty.ReadBytes(8), "rs 0004\r") << "no connect";
    kill(child, SIGTERM);
    ExpectEndedAsClosingTheWindow(child, pty, panel.SettingsPath());
}

TEST(PanelProcessTest, ATerminateSignalDuringTheStartUpBoxEndsThePanel) {
    QTemporaryDir folder;
    const QString panel = folder.filePath(QStringLiteral("kabinvox"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KABINVOX_EXE), panel));
    WriteFile(folder.filePath(QStringLiteral("kabinvox.ini")).toStdString(),
              "[Connection]\nPortName=/dev/kabinvox-no-such-port\n");
    const std::string path = panel.toStdString();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);
    // The open-failure box is up by then, waiting for its OK.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(child, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_EQ(ended, child) << "the panel went on running after the box";
    EXPECT_TRUE(WIFEXITED(status));
}

// A signal's ending meets settings that cannot be saved: the reason goes to standard error (and
// the system log), no box waits for a person, and the connection still ends with its last line.
TEST(PanelProcessTest, ASignalWithSettingsThatCannotBeSavedEndsThePanelWithoutABox) {
    PanelCopy panel;
    ASSERT_TRUE(panel.Copied());
    PtyPair pty;
    WriteFile(panel.SettingsPath(), "[Connection]\nPortName=" + pty.SlavePath() + "\n");
    QTemporaryDir folder;
    const std::string told = folder.filePath(QStringLiteral("stderr.txt")).toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, told.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t child = panel.Spawn(&actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(child, 0);
    ASSERT_EQ(pty.ReadBytes(8), "rs 0004\r");
    // The settings path is taken by a folder once the panel has read it.
    std::filesystem::remove(panel.SettingsPath());
    std::filesystem::create_directory(panel.SettingsPath());
    kill(child, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_EQ(ended, child) << "the panel did not end within 10 s of the signal";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(pty.ReadUntil("ws 0005 0001\r").ends_with("ws 0005 0001\r"));
    EXPECT_NE(ReadFile(told).find(panel.SettingsPath()), std::string::npos) << ReadFile(told);
}

// Whether the process holds a file open whose path starts so.
bool HoldsOpen(pid_t process, const std::string& path) {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error).string().starts_with(path)) return true;
    }
    return false;
}

// An ending while the lost port is waited for, or while a try has it on trial: the tries' state
// ends cleanly (the sanitizer run's leak checker fails the exit otherwise), and a port on trial
// gets nothing more, not even the connection's last line, since no connection began.
TEST(PanelProcessTest, AnEndingDuringTheTriesAtALostPortEndsThePanelCleanly) {
    for (const bool onTrial : {false, true}) {
        SCOPED_TRACE(onTrial ? "a port on trial" : "waiting for the next try");
        PanelCopy panel;
        ASSERT_TRUE(panel.Copied());
        QTemporaryDir links;
        const std::string link = links.filePath(QStringLiteral("usb-adapter-port0")).toStdString();
        PtyPair adapter;
        PointLink(link, adapter.SlavePath());
        WriteFile(panel.SettingsPath(), "[Connection]\nPortName=" + link + "\n");
        const pid_t child = panel.Spawn();
        ASSERT_GT(child, 0);
        ASSERT_EQ(adapter.ReadBytes(8), "rs 0004\r");
        if (onTrial) {
            // The far end stops taking data, so that the port is lost while its node stays:
            // a try opens only the node the connection was made with.
            const int slave = open(adapter.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ASSERT_GE(slave, 0);
            const std::string block(4096, 'x');
            pollfd room{slave, POLLOUT, 0};
            do {
                while (write(slave, block.data(), block.size()) > 0) {
                }
            } while (poll(&room, 1, 200) > 0);
            close(slave);
        } else {
            adapter.CloseMaster();
        }
        // The port is closed once the poll found it lost.
        bool closed = false;
        for (int i = 0; i < 1000 && !closed; ++i) {
            closed = !HoldsOpen(child, adapter.SlavePath());
            if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(closed);
        if (onTrial) {
            // The far end takes data again, and the next try has the port on trial.
            adapter.ReadUntilQuiet(std::chrono::milliseconds(100));
            ASSERT_TRUE(adapter.ReadUntil("rs 0004\r").ends_with("rs 0004\r"));
        }
        kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ", status "
            << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        if (onTrial) {
            const std::string after = adapter.ReadUntilQuiet(std::chrono::milliseconds(100));
            EXPECT_TRUE(after.empty()) << after;
        }
    }
}

}  // namespace
}  // namespace kabinvox::testing
