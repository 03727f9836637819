// Where the window goes for the place the settings file asks for.

#include <gtest/gtest.h>

#include <climits>

#include "app/WindowPlace.h"

namespace kabinvox::testing {
namespace {

TEST(WindowPlaceTest, TheTitleBarIsBroughtOntoTheNearestScreen) {
    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        const char* name;
        // Wider than the int of the settings, so that a sum such as INT_MAX + 544 still fits.
        std::int64_t left;
        std::int64_t top;
        int width;
        QList<QRect> screens;
        QPoint used;
    };
    // At least 100 by 30 pixels of the title bar stay on a screen. On the single screen that gives
    // 1920 - 100 = 1820 at the right, 100 - 544 = -444 at the left and 1080 - 30 = 1050 at the
    // bottom. A window 50 wide keeps its whole width: 1920 - 50 = 1870. At (2000, 1050) the second
    // screen is 56 pixels away (1024 - 30 = 994), the first 180, so the window moves up.
    const Case cases[] = {
        {"on the screen", 662, 300, 544, one, {662, 300}},
        {"partly beyond the right edge, a grip's length still on it",
         1800,
         300,
         544,
         one,
         {1800, 300}},
        {"beyond the right edge", 1900, 300, 544, one, {1820, 300}},
        {"beyond the left edge", -500, 300, 544, one, {-444, 300}},
        {"above the screen", 100, -5, 544, one, {100, 0}},
        {"below the screen", 100, 1070, 544, one, {100, 1050}},
        {"the largest integers", INT_MAX, INT_MAX, 544, one, {1820, 1050}},
        {"the smallest integers", INT_MIN, INT_MIN, 544, one, {-444, 0}},
        {"a window narrower than the grip", 5000, 0, 50, one, {1870, 0}},
        {"on the second screen", 2500, 500, 544, two, {2500, 500}},
        {"beyond the second screen", 5000, 100, 544, two, {3100, 100}},
        {"below the shorter screen: onto the nearer one", 2000, 1050, 544, two, {2000, 994}},
        {"a screen that does not start at the origin",
         INT_MIN,
         INT_MAX,
         544,
         {QRect(-1280, 200, 1280, 800)},
         {-1724, 970}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::PlaceOnScreens(c.left, c.top, c.width, c.screens), c.used);
    }
}

}  // namespace
}  // namespace kabinvox::testing
