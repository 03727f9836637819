#ifdef _WIN32
#include <windows.h>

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
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QStandardPaths>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "app/CommandLine.h"
#include "app/PanelApp.h"
#include "os/ProcessText.h"
#include "ui/MessageBoxes.h"
#include "unit/Settings.h"

namespace {

#ifdef _WIN32
constexpr bool terminated = false;  // the session's end ends the process where it is told
#else
bool terminated = false;  // a signal came, maybe while a box of the start-up was open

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

// The panel while its event loop runs; none before and after.
kabinvox::app::PanelApp* running = nullptr;

// Qt's X11 platform, or Xlib beneath it, ends the process with exit(1) once the display
// server's connection breaks (the server died, the session's display went away), from the
// event loop or from inside a call to the display: the panel then ends from exit's handlers as
// a SIGHUP ends it, the settings written and the connection ended with its last line, and with
// the same status. Nothing of that calls the display, and nothing is left to Qt's own teardown
// of a connection that is gone.
void EndWhenTheDisplayIsGone() {
    kabinvox::app::PanelApp* const panel = std::exchange(running, nullptr);
    if (panel == nullptr) return;
    panel->FormDestroy(kabinvox::app::PanelApp::Ending::Unattended);
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(0);
}

#endif

// Help, the version and what the command line could not use, for an operator who may have no
// console: a windowed program on Windows started from a shortcut has none, and gets a box.
void Tell(const QString& text, bool error) {
    kabinvox::os::WriteConsolesAsCharacters();
#ifdef _WIN32
    if (!kabinvox::os::HasStandardOutput()) {
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()),
                    reinterpret_cast<const wchar_t*>(kabinvox::ui::kApplicationTitle.utf16()),
                    static_cast<UINT>(MB_OK | (error ? MB_ICONWARNING : MB_ICONINFORMATION)));
        return;
    }
#endif
    (error ? std::cerr : std::cout) << text.toStdString() << std::flush;
}

// The arguments, read before Qt starts: help and the version need no display.
QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments{QStringLiteral("kabinvox")};
    for (const std::string& argument : kabinvox::os::ArgumentsAfterName(argc, argv))
        arguments << QString::fromStdString(argument);
    return arguments;
}

// The language of the system's user interface, as Qt's translations choose theirs.
kabinvox::unit::Language SystemLanguage() {
    const QStringList languages = QLocale::system().uiLanguages();
    return kabinvox::app::LanguageForLocale(languages.isEmpty() ? QLocale::system().name()
                                                                : languages.front());
}

std::filesystem::path FileSystemPath(const QString& path) {
    return QFileInfo(path).filesystemFilePath();
}

}  // namespace

int main(int argc, char* argv[]) {
    using kabinvox::app::CommandLine;
    // The settings files and the language first: help and what the command line could not use
    // come in the window's language, before there is a window.
    const QString perUser =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/kabinvox/kabinvox.ini");
    // The paths as the system has them (wide on Windows), never through a code page.
    kabinvox::unit::SettingsFiles settingsFiles = kabinvox::unit::ChooseSettingsFiles(
        kabinvox::unit::SettingsPathFor(kabinvox::os::ProgramPath()), FileSystemPath(perUser));
    const kabinvox::unit::Language shown =
        kabinvox::unit::LoadSettings(settingsFiles.read).language.value_or(SystemLanguage());
    const CommandLine commandLine = kabinvox::app::ParseCommandLine(Arguments(argc, argv), shown);
    if (commandLine.request == CommandLine::Request::Help) {
        Tell(kabinvox::app::HelpText(commandLine.language.value_or(shown),
                                     kabinvox::os::HasStandardOutput()
                                         ? kabinvox::app::HelpLayout::Columns
                                         : kabinvox::app::HelpLayout::Lines),
             false);
        return 0;
    }
    if (commandLine.request == CommandLine::Request::Version) {
        Tell(kabinvox::app::VersionText(), false);
        return 0;
    }
    // What cannot be used is named, and the panel starts without it: a shortcut or an "Open
    // with" that hands over an extra argument must not keep the window from opening.
    const QString& usage = commandLine.error;
#ifndef _WIN32
    if (!usage.isEmpty()) Tell(QStringLiteral("kabinvox: ") + usage + QLatin1Char('\n'), true);
    CatchEndingSignals();
#endif
    QApplication application(argc, argv);
#ifndef _WIN32
    QuitOnEndingSignal(application);
#endif
    QApplication::setApplicationName(kabinvox::ui::kApplicationTitle);
    QIcon icon;
    for (const char* size : {"64", "256"})
        icon.addFile(QStringLiteral(":/%1/kabinvox.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);

    kabinvox::ui::ModalMessageBoxes messages;
    kabinvox::app::PanelApp panel(std::move(settingsFiles), messages, commandLine.language,
                                  SystemLanguage());
    if (!usage.isEmpty()) messages.Show(usage, {});
    if (!commandLine.portName.empty()) panel.StartOn(commandLine.portName);
    if (!commandLine.recordPath.empty()) panel.StartRecording(commandLine.recordPath);
#ifdef _WIN32
    // The system ends the process from outside as soon as the watch returns, and under wine a
    // loaded machine can take longer to carry that out than wine waits before it kills the
    // process for good: the panel ends inside the watch, its settings written, its last line
    // sent and its recording closed, in whatever loop or box the message found it. Nothing is
    // left to the event loop, the destructors or the libraries' teardown, where threads the
    // system has already stopped may hold the locks they take.
    kabinvox::app::SessionEndWatch sessionEnd([&] {
        panel.FormDestroy(kabinvox::app::PanelApp::Ending::Unattended);
        panel.StopRecording();
        std::cout.flush();
        std::cerr.flush();
        TerminateProcess(GetCurrentProcess(), 0);
    });
    kabinvox::ui::SnapToScreenEdges(panel.Window());
#endif
    panel.FormCreate();
    int result = 0;
    if (!terminated) {
#ifndef _WIN32
        // Before the window is shown, which is where a display that has gone away is found
        // first, and as late as can be otherwise: exit runs it before what came earlier.
        running = &panel;
        std::atexit(EndWhenTheDisplayIsGone);
#endif
        panel.Window().show();
        result = QApplication::exec();
#ifndef _WIN32
        running = nullptr;
#endif
    }
    panel.FormDestroy(terminated ? kabinvox::app::PanelApp::Ending::Unattended
                                 : kabinvox::app::PanelApp::Ending::Operator);
    return result;
}
