// The panel executable as a user runs it: started on a port, ended by a signal.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>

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

}  // namespace
}  // namespace kabinvox::testing
