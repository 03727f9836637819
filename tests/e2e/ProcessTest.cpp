// The panel executable as a user runs it: started on a port, ended by a signal.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <thread>

#include "PanelFixture.h"

extern char** environ;

namespace kabinvox::testing {
namespace {

TEST(PanelProcessTest, ATerminateSignalEndsTheSessionAsClosingTheWindowDoes) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir folder;
        PtyPair pty;
        // A copy of the executable, so that its settings file is this test's own.
        const QString panel = folder.filePath(QStringLiteral("kabinvox"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KABINVOX_EXE), panel));
        const std::string settings = folder.filePath(QStringLiteral("kabinvox.ini")).toStdString();
        WriteFile(settings, "[Connection]\nPortName=" + pty.SlavePath() + "\n[Mine]\nA=b\n");

        const std::string path = panel.toStdString();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);
        EXPECT_EQ(pty.ReadBytes(8), "rs 0004\r");
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_TRUE(pty.ReadUntil("ws 0005 0001\r").ends_with("ws 0005 0001\r"))
            << "the connection ended with its last line";
        const std::string saved = ReadFile(settings);
        EXPECT_NE(saved.find("Left=662"), std::string::npos) << saved;
        EXPECT_NE(saved.find("BaudRate=115200"), std::string::npos) << saved;
        EXPECT_NE(saved.find("[Mine]\nA=b"), std::string::npos) << saved;
    }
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

}  // namespace
}  // namespace kabinvox::testing
