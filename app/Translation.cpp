/*
 * Loads the built-in English catalogue, or the Russian one for any other language, and installs it
 * application-wide.
 */
#include "app/Translation.h"

#include <QCoreApplication>
#include <cassert>

namespace kabinvox::app {

std::unique_ptr<QTranslator> InstallTranslation(unit::Language language) {
    auto translator = std::make_unique<QTranslator>();
    [[maybe_unused]] const bool loaded = translator->load(
        language == unit::Language::English ? QStringLiteral(":/i18n/kabinvox_en.qm")
                                            : QStringLiteral(":/i18n/kabinvox_ru.qm"));
    assert(loaded && "the translation is built into the program");
    // Qt does not take ownership: the translation lasts only while the caller keeps the returned
    // pointer.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

}  // namespace kabinvox::app
