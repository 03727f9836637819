/*
 * Clamps the wanted corner into the reachable range of each screen and keeps the result that moved
 * least, measured as the sum of the x and y shifts.
 */
#include "app/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <optional>

namespace kabinvox::app {

namespace {
constexpr std::int64_t kTitleBarHeight = 30;
constexpr std::int64_t kGrip = 100;  // of the title bar's length, on the screen
}  // namespace

QPoint PlaceOnScreens(std::int64_t left, std::int64_t top, int width, const QList<QRect>& screens) {
    const std::int64_t grip = std::min<std::int64_t>(std::max(width, 1), kGrip);
    std::optional<QPoint> best;
    std::int64_t bestDistance = 0;
    for (const QRect& screen : screens) {
        // Computed in 64 bits: the wanted place may be at either end of the integer range.
        const std::int64_t minX = std::int64_t{screen.left()} - width + grip;
        // With a 1920 wide screen at 0 and a window 800 wide, the grip is 100, so x may run from
        // -700 to 1820.
        const std::int64_t maxX = std::int64_t{screen.right()} + 1 - grip;
        const std::int64_t minY = screen.top();
        const std::int64_t maxY =
            std::max<std::int64_t>(minY, std::int64_t{screen.bottom()} + 1 - kTitleBarHeight);
        // A screen and a window narrower together than two grips put maxX below minX, and
        // std::clamp needs its bounds in order.
        const std::int64_t x = std::clamp(left, minX, std::max(minX, maxX));
        const std::int64_t y = std::clamp(top, minY, maxY);
        const std::int64_t distance =
            (x > left ? x - left : left - x) + (y > top ? y - top : top - y);
        // Strictly less, so the earlier screen wins a tie.
        if (!best || distance < bestDistance) {
            best = QPoint(static_cast<int>(x), static_cast<int>(y));
            bestDistance = distance;
        }
    }
    return best.value_or(QPoint(0, 0));
}

QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

}  // namespace kabinvox::app
