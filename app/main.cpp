#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QStandardPaths>

#include "MessageBoxes.h"
#include "PanelApp.h"
#include "Settings.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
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
        kabinvox::app::ChooseSettingsPath(
            kabinvox::app::SettingsPathFor(QCoreApplication::applicationFilePath().toStdString()),
            perUser.toStdString()),
        messages);
    panel.FormCreate();
    panel.Window().show();
    const int result = QApplication::exec();
    panel.FormDestroy();
    return result;
}
