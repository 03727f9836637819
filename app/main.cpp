#ifdef _WIN32
#include "app/SessionEnd.h"
#include "ui/EdgeSnap.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#endif

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStandardPaths>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/PanelApp.h"
#include "app/Settings.h"
#include "ui/MessageBoxes.h"

namespace {

bool terminated = false;  // a signal came, maybe while a box of the start-up was open

#ifndef _WIN32
int signalPipe[2] = {-1, -1};

void OnEndingSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// SIGTERM, SIGINT and SIGHUP close the window the way its close button does, so that the
// settings are written and the connection ends with its last line: a logout, a closed terminal
// or a Ctrl+C loses nothing. Caught before Qt starts, so that none of them finds its default
// action, in whatever order and however close together they come: the handler only marks the
// pipe, and the ending itself runs once, on the UI thread. A dead pipe on standard error
// makes writes to it fail instead of ending the panel.
void CatchEndingSignals() {
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int ending : {SIGTERM, SIGINT, SIGHUP}) sigaction(ending, &action, nullptr);
}

void QuitOnEndingSignal(QApplication& application) {
    if (signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char bytes[64];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        terminated = true;
        // exit() and not quit(): quit() does nothing before exec(), as in a start-up box.
        QApplication::exit(0);
    });
}

#endif

}  // namespace

int main(int argc, char* argv[]) {
#ifndef _WIN32
    CatchEndingSignals();
#endif
    QApplication application(argc, argv);
    const kabinvox::app::CommandLine commandLine =
        kabinvox::app::ParseCommandLine(QCoreApplication::arguments());
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "kabinvox: %s\n", qPrintable(commandLine.error));
        return 2;
    }
#ifndef _WIN32
    QuitOnEndingSignal(application);
#endif
    QApplication::setApplicationName(kabinvox::ui::kApplicationTitle);
    QIcon icon;
    for (const char* size : {"64", "256"})
        icon.addFile(QStringLiteral(":/%1/kabinvox.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);

    kabinvox::ui::ModalMessageBoxes messages;
    const QString perUser =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/kabinvox/kabinvox.ini");
    // The paths in the system's own encoding, which the file functions take.
    kabinvox::app::PanelApp panel(
        kabinvox::app::ChooseSettingsFiles(
            kabinvox::app::SettingsPathFor(
                QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()),
            QFile::encodeName(perUser).toStdString()),
        messages, commandLine.language);
    if (!commandLine.recordPath.empty()) panel.StartRecording(commandLine.recordPath);
#ifdef _WIN32
    // The system may end the process as soon as the watch returns: the panel ends inside it.
    bool ended = false;
    kabinvox::app::SessionEndWatch sessionEnd([&] {
        terminated = ended = true;
        panel.FormDestroy(kabinvox::app::PanelApp::Ending::Unattended);
        QApplication::exit(0);
    });
    kabinvox::ui::SnapToScreenEdges(panel.Window());
#else
    constexpr bool ended = false;
#endif
    panel.FormCreate();
    int result = 0;
    if (!terminated) {
        panel.Window().show();
        result = QApplication::exec();
    }
    if (!ended)
        panel.FormDestroy(terminated ? kabinvox::app::PanelApp::Ending::Unattended
                                     : kabinvox::app::PanelApp::Ending::Operator);
    return result;
}
