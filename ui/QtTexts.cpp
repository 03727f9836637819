/*
 * Finds Qt's own translation and installs it in the application; the caller must keep the returned
 * pointer, since destroying the translator removes it.
 */
#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace kabinvox::ui {

std::unique_ptr<QTranslator> InstallQtTexts(const QLocale& language) {
    if (language.language() == QLocale::English) return nullptr;
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : {QCoreApplication::applicationDirPath(),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        // A Russian locale finds qtbase_ru.qm, for example; the first folder that loads ends the
        // search.
        if (translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            return translator;
        }
    }
    return nullptr;
}

}  // namespace kabinvox::ui
