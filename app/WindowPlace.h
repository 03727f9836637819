#pragma once
// Where the window goes on the screens there are, whatever place the settings file asks for.

#include <QList>
#include <QPoint>
#include <QRect>
#include <cstdint>

namespace kabinvox::app {

// The wanted place of the window's top-left corner when its title bar lies on one of the
// screens (its whole height, and enough of its length to be grabbed), else the nearest place
// where it does. Screens are their available areas; any integer is a wanted place.
QPoint PlaceOnScreens(std::int64_t left, std::int64_t top, int width, const QList<QRect>& screens);

// The available areas of the screens the system has now.
QList<QRect> ScreenAreas();

}  // namespace kabinvox::app
