#pragma once
// The form's layout: every control's place, size, text, hint, font and tab stop, and the
// window's size in its two views. The window calls these; what the controls do is its own.

#include <QKeySequence>
#include <QRect>
#include <QString>
#include <QWidget>

#include "ui/FormControls.h"

namespace kabinvox::ui {

// Ticks or unticks "Отладка" from anywhere in the window; its hint names it.
inline const QKeySequence kDebugShortcut{Qt::CTRL | Qt::Key_D};

// The window's outer width without and with the debug panes.
constexpr int kDebugOffWidth = 575;
constexpr int kDebugOnWidth = 1047;
// The left edge of the window widened for the debug view: its own where the wide window fits
// the work area, else moved left just enough, but never past the area's left edge.
int DebugViewLeft(int left, const QRect& workArea);
// The microphone level bars' range, in dB.
constexpr int kLevelBarLowest = 30;
constexpr int kLevelBarHighest = 80;

inline const QString kTalkTimeZero = QStringLiteral("0:00");

// Builds every control inside window, each named by its form name, with the tab order.
void BuildForm(QWidget& window, FormControls& c);
// Fits the scrolled form and the status bar to the window's client area.
void PlaceClientArea(const QWidget& window, FormControls& c);
// The level meter's look: bars, figures and dividers shown or hidden, the buttons' caption and
// place.
void LayOutMeter(const QWidget& window, FormControls& c, bool on);

}  // namespace kabinvox::ui
