#include "ui/EdgeSnap.h"

#include <cstdlib>

namespace kabinvox::ui {

QRect SnappedToEdges(const QRect& moving, const QRect& workArea, int distance) {
    QRect snapped = moving;
    // QRect's right() and bottom() are the last pixel inside, as a screen's edge is.
    if (std::abs(moving.right() - workArea.right()) <= distance)
        snapped.moveRight(workArea.right());
    if (std::abs(moving.left() - workArea.left()) <= distance) snapped.moveLeft(workArea.left());
    if (std::abs(moving.bottom() - workArea.bottom()) <= distance)
        snapped.moveBottom(workArea.bottom());
    if (std::abs(moving.top() - workArea.top()) <= distance) snapped.moveTop(workArea.top());
    return snapped;
}

}  // namespace kabinvox::ui
