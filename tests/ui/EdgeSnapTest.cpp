// The form's snapping to the edges of the screen's work area, on the moving rectangle.

#include <gtest/gtest.h>

#include "ui/EdgeSnap.h"

namespace kabinvox::testing {
namespace {

TEST(EdgeSnapTest, ASideWithinTenPixelsOfAnEdgeSticksToIt) {
    const QRect work(0, 0, 1920, 1040);  // right() 1919, bottom() 1039
    const QSize size(575, 400);
    struct Case {
        const char* name;
        QPoint from;
        QPoint to;
    };
    // The reach is 10 pixels inclusive on either side of an edge: 10 sticks and 11 stays. The
    // right and bottom positions are counted from 1920 and 1040, one more than right() and
    // bottom() give.
    const Case cases[] = {
        {"far from every edge", {300, 200}, {300, 200}},
        {"left, 7 inside", {7, 200}, {0, 200}},
        {"left, 10 off screen", {-10, 200}, {0, 200}},
        {"left, 11 away", {11, 200}, {11, 200}},
        {"top, 4 inside", {300, 4}, {300, 0}},
        {"right, 10 inside", {1920 - 575 - 10, 200}, {1920 - 575, 200}},
        {"right, 11 inside", {1920 - 575 - 11, 200}, {1920 - 575 - 11, 200}},
        {"bottom, 3 off screen", {300, 1040 - 400 + 3}, {300, 1040 - 400}},
        {"a corner", {1920 - 575 + 6, -2}, {1920 - 575, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect snapped = ui::SnappedToEdges(QRect(c.from, size), work);
        EXPECT_EQ(snapped.topLeft(), c.to);
        // Snapping moves the window and does not stretch it.
        EXPECT_EQ(snapped.size(), size);
    }
}

TEST(EdgeSnapTest, AWindowNearBothSidesSticksLeftAndTopAndKeepsItsSize) {
    const QRect work(0, 30, 600, 400);  // a work area below a task bar
    // The right side ends at 4 + 594 = 598, 2 short of 600, and the left is 4 away: left wins
    // although right is nearer. Likewise the top, 4 away, wins over the bottom, 2 away.
    const QRect snapped = ui::SnappedToEdges(QRect(4, 34, 594, 394), work);
    EXPECT_EQ(snapped, QRect(0, 30, 594, 394));
}

}  // namespace
}  // namespace kabinvox::testing
