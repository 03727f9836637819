// How the window draws: its group frames.

#include <QImage>
#include <QTest>

#include "PanelFixture.h"

namespace kabinvox::testing {
namespace {

// Where a control may lie in its parent: in a group box, between its top and bottom lines (the
// form puts the sliders over the side lines).
QRect RoomIn(const QWidget* parent) {
    if (const auto* group = qobject_cast<const ui::FormGroupBox*>(parent))
        return group->FrameRect().adjusted(0, 2, 0, -2);
    return parent->contentsRect();
}

using LookTest = PanelFixture;

// The first row, from the top, of the given colour in one column; -1 if there is none.
int FirstRowOf(const QImage& image, int column, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(column, y) == colour) return y;
    return -1;
}

TEST_F(LookTest, AGroupCaptionSitsOnTheTopFrameLineWithTheChildrenInside) {
    Start(nullptr);
    ui::TfmScale& w = window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QList<ui::FormGroupBox*> groups = w.form->findChildren<ui::FormGroupBox*>();
    ASSERT_FALSE(groups.isEmpty());
    for (ui::FormGroupBox* group : groups) {
        SCOPED_TRACE(group->title().isEmpty() ? std::string("a group without caption")
                                              : group->title().toStdString());
        const QImage image = group->grab().toImage();
        const QColor line = group->palette().color(QPalette::Dark);
        const QColor light = group->palette().color(QPalette::Light);
        const QColor face = group->palette().color(QPalette::Window);
        // The top line, seen at the right, where no caption and no child lies.
        const int top = FirstRowOf(image, group->width() - 4, line);
        ASSERT_GE(top, 0) << "no frame line";
        int firstChild = group->height();
        for (const QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(child->metaObject()->className());
            EXPECT_GT(child->y(), top + 1) << "a child on or above the top line";
            EXPECT_TRUE(RoomIn(group).contains(child->geometry()));
            firstChild = std::min(firstChild, child->y());
        }
        if (group->title().isEmpty()) continue;
        // The caption's glyphs: what is neither the face nor the frame above the children.
        QRect ink;
        for (int y = 0; y < firstChild; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel != face && pixel != line && pixel != light) ink |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(ink.isEmpty()) << "no caption drawn";
        EXPECT_LT(ink.top(), top) << "the caption lies below its frame line";
        EXPECT_GT(ink.bottom(), top) << "the caption lies above its frame line";
        EXPECT_GT(ink.left(), 2) << "the caption starts on the left lines";
        EXPECT_LT(ink.left(), 16) << "the caption starts far in";
        EXPECT_NE(image.pixelColor(ink.center().x(), top), line) << "the line runs through it";
    }
}

}  // namespace
}  // namespace kabinvox::testing
