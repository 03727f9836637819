#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QSocketNotifier>
#include <QStandardPaths>

#include "MessageBoxes.h"
#include "PanelApp.h"
#include "Settings.h"

namespace {

int signalPipe[2] = {-1, -1};
bool terminated = false;  // a signal came, maybe while a box of the start-up was open

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the window the way its close button does, so that the settings are
// written and the connection ends with its last line: a logout or a Ctrl+C loses nothing.
void QuitOnTermination(QApplication& application) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        terminated = true;
        // exit() and not quit(): quit() does nothing before exec(), as in a start-up box.
        QApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QuitOnTermination(application);
    QApplication::setApplicationName(kabinvox::ui::kApplicationTitle);
    QIcon icon;
    for (const char* size : {"64", "256"})
        icon.addFile(QStringLiteral(":/%1/kabinvox.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    // The form's faces, mapped to what a Linux desktop has.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier"), {QStringLiteral("Liberation Mono"),
                                                           QStringLiteral("DejaVu Sans Mono")});

    kabinvox::ui::ModalMessageBoxes messages;
    const QString perUser =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/kabinvox/kabinvox.ini");
    kabinvox::app::PanelApp panel(
        kabinvox::app::ChooseSettingsFiles(
            kabinvox::app::SettingsPathFor(QCoreApplication::applicationFilePath().toStdString()),
            perUser.toStdString()),
        messages);
    panel.FormCreate();
    int result = 0;
    if (!terminated) {
        panel.Window().show();
        result = QApplication::exec();
    }
    panel.FormDestroy();
    return result;
}
