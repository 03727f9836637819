#pragma once
// The window's translation, installed for the panel's life before the window is built.

#include <QTranslator>
#include <memory>

#include "unit/Settings.h"

namespace kabinvox::app {

// Russian is the source: its file gives only the plural forms.
std::unique_ptr<QTranslator> InstallTranslation(unit::Language language);

}  // namespace kabinvox::app
