#pragma once
// Qt's own texts in the window's language: its file dialogs, the boxes' buttons, the edit menus.

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace kabinvox::ui {

// Installs Qt's translation for the language, for as long as the translator lives. It is looked
// for beside the program (where the Windows folder ships it), then where this system's Qt keeps
// its translations. Null for English, which Qt speaks already, and when no file is found: Qt's
// texts stay English then, and nothing else changes.
std::unique_ptr<QTranslator> InstallQtTexts(const QLocale& language);

}  // namespace kabinvox::ui
