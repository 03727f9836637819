#pragma once
// The status bar panel's words for the link's health, in the window's language.

#include <QString>

#include "serial/LinkHealth.h"

namespace kabinvox::ui {

// Empty while nothing is to be said.
QString LinkHealthText(const serial::LinkReading& reading);

}  // namespace kabinvox::ui
