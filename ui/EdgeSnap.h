#pragma once
// The form's snapping: a window dragged within a few pixels of an edge of the screen's work
// area sticks to that edge. Windows hands the window its moving rectangle; elsewhere the
// window manager owns the drag.

#include <QRect>

class QWidget;

namespace kabinvox::ui {

inline constexpr int kSnapDistance = 10;

// The moving rectangle after snapping: each side within `distance` of the same side of the
// work area is moved onto it, the size kept; left and top win over right and bottom.
QRect SnappedToEdges(const QRect& moving, const QRect& workArea, int distance = kSnapDistance);

#ifdef _WIN32
// Snaps the window while the operator drags it, for as long as the window lives.
void SnapToScreenEdges(QWidget& window);
#endif

}  // namespace kabinvox::ui
