#pragma once
// The status bar panel's words for the link's health, in the window's language.

#include <QString>

#include "serial/LinkHealth.h"

namespace kabinvox::ui {

// Empty while nothing is to be said.
QString LinkHealthText(const serial::LinkReading& reading);
// What the short text leaves unsaid and the operator can act on; empty when nothing.
QString LinkHealthHint(const serial::LinkReading& reading);

}  // namespace kabinvox::ui
