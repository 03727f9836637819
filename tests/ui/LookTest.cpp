// How the window draws: its fonts, the group frames, texts that fit their controls and the
// talk-time read-out.

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <functional>

#include "tests/support/PanelFixture.h"
#include "ui/FormFonts.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;

using LookTest = PanelFixture;

// The faces the window must get, each by its own name rather than one the system fell back to.
// GDI advances a text by whole pixels per glyph, where Linux takes the faces' own widths: the
// heights agree, but a size fitted to a text's width may come out a pixel apart.
#ifdef Q_OS_WIN
constexpr const char* kSans = "Arial";
constexpr const char* kMono = "Courier New";
constexpr bool kFittedAsOnLinux = false;
#else
constexpr const char* kSans = "Liberation Sans";
constexpr const char* kMono = "Liberation Mono";
constexpr bool kFittedAsOnLinux = true;
#endif

TEST_F(LookTest, FontsTakeTheFormsCharacterAndCellHeights) {
    Start(nullptr);
    ui::TfmScale& w = window();
    struct Case {
        const char* name;
        QWidget* control;
        const char* family;
        bool bold;
        int pixelSize;
        int lineHeight;
        bool fitted = false;
    };
    // A character height is the pixel size; a cell height is the line height, or the largest
    // below it where the face has none of that height. A text that the exact metric would cut
    // gets the largest size at which it fits.
    const Case cases[] = {
        {"the window, cell height 15", &w, kSans, false, 13, 15},
        {"a button in the window's font", w.Button40, kSans, false, 13, 15},
        {"a group caption in the window's font", w.GroupBox1, kSans, false, 13, 15},
        {"a read-out, character height 17", w.Edit1, kMono, true, 17, 19},
        {"a debug pane, character height 15", w.Memo1, kMono, false, 15, 17},
        {"the mode display, cell height 18, which the face does not have", w.ComboBox6, kSans, true,
         16, 17},
        {"the talk time, cell height 17, fitted to 0:00 in 29 x 16", w.Label27, kSans, true, 14, 16,
         true},
        {"the disconnect button, fitted to its caption", w.btpOff, kSans, false, 11, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFontInfo info(c.control->font());
        EXPECT_EQ(info.family().toStdString(), c.family);
        EXPECT_EQ(info.bold(), c.bold);
        if (c.fitted) {
            const QString text = c.control->property("text").toString();
            QFont larger = c.control->font();
            larger.setPixelSize(info.pixelSize() + 1);
            EXPECT_TRUE(ui::TextFits(c.control, c.control->font(), text));
            EXPECT_FALSE(ui::TextFits(c.control, larger, text)) << "a larger size fits too";
        }
        if (c.fitted && !kFittedAsOnLinux) {
            EXPECT_NEAR(info.pixelSize(), c.pixelSize, 1);
            continue;
        }
        EXPECT_EQ(info.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.control->fontMetrics().height(), c.lineHeight);
    }
}

// Where a control may lie in its parent: in a group box, between its top and bottom lines (the
// form puts the sliders over the side lines).
QRect RoomIn(const QWidget* parent) {
    if (const auto* group = qobject_cast<const ui::FormGroupBox*>(parent))
        return group->FrameRect().adjusted(0, 2, 0, -2);
    return parent->contentsRect();
}

QString ShownText(const QWidget* control) {
    if (const auto* group = qobject_cast<const ui::FormGroupBox*>(control)) return group->title();
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    // The read-outs; the operator's edit lines scroll their text.
    if (const auto* edit = qobject_cast<const QLineEdit*>(control); edit && edit->isReadOnly())
        return edit->text();
    return {};
}

// The window in each language: the English texts must fit the form's places too.
class LookInEachLanguage : public PanelFixture,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(LookInEachLanguage, EveryTextFitsItsControlWithTheFontsInUse) {
    StartConnected(std::string("[Data]\nLanguage=") + GetParam() + "\n");
    ui::TfmScale& w = window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    struct State {
        std::string name;
        std::function<void()> enter;
    };
    std::vector<State> states = {
        {"as built", [] {}},
        {"meter on, widest figures, read-outs and talk time",
         [&] {
             w.ShowMeter(true);
             for (p::Station station : {p::Station::Driver, p::Station::Passenger})
                 w.SetLevelFigure(station, "93");
             for (p::Channel channel : {p::Channel::DriverSpeaker, p::Channel::DriverHandset,
                                        p::Channel::PassengerSpeaker, p::Channel::PassengerHandset})
                 w.SetReadout(channel, "-128");
             w.SetTalkTime("1092:15");
         }},
        {"meter off again", [&] { w.ShowMeter(false); }},
    };
    for (int item = 0; item < w.ComboBox6->Items().size(); ++item)
        states.push_back({"mode item " + std::to_string(item), [&w, item] { w.SelectMode(item); }});
    for (const State& state : states) {
        state.enter();
        for (const QWidget* control : w.form->findChildren<QWidget*>()) {
            const QString text = ShownText(control);
            if (text.isEmpty()) continue;
            SCOPED_TRACE(state.name + ": " + control->metaObject()->className() + " \"" +
                         text.toStdString() + "\"");
            EXPECT_TRUE(ui::TextFits(control, control->font(), text))
                << QFontInfo(control->font()).pixelSize() << " px in " << control->width() << " x "
                << control->height();
            for (const QWidget* c = control; c->parentWidget() != w.form; c = c->parentWidget())
                EXPECT_TRUE(RoomIn(c->parentWidget()).contains(c->geometry()))
                    << c->metaObject()->className() << " reaches beyond its parent";
        }
    }
}

// The status bar's longest texts of each kind, in their look, beside the recording's mark in
// each of its states: a text wider than its place is cut. A regression: the hint of a port that
// leads to another device was one line wider than the window.
TEST_P(LookInEachLanguage, EveryStatusTextFitsTheBarAndTheOtherDevicesHintTheWindow) {
    StartConnected(std::string("[Data]\nLanguage=") + GetParam() + "\n");
    ui::TfmScale& w = window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ui::StatusBar& bar = *w.StatusBar1;
    using serial::LinkState;
    // Silence counted for a day, the longest wait before a try, the other device's, a try's
    // open on the network.
    const std::int64_t longestWait =
        std::chrono::ceil<std::chrono::seconds>(serial::LinkHealth::kLongestRetryWait).count();
    const serial::LinkReading readings[] = {
        {LinkState::Answering, std::nullopt, 0, false},
        {LinkState::Refusing, std::nullopt, 0, false},
        {LinkState::Silent, std::nullopt, 0, false},
        {LinkState::Silent, 86400, 0, false},
        {LinkState::Lost, std::nullopt, longestWait, false},
        {LinkState::Lost, std::nullopt, longestWait, true},
        {LinkState::Lost, std::nullopt, 0, false, true},
        {LinkState::Trying, std::nullopt, 0, false},
    };
    const auto check = [&] {
        SCOPED_TRACE("\"" + bar.PanelText().toStdString() + "\"");
        ASSERT_FALSE(bar.PanelText().isEmpty());
        EXPECT_LE(QFontMetrics(bar.TextFont()).horizontalAdvance(bar.PanelText()),
                  bar.TextRect().width());
    };
    using Mark = ui::RecordingMark::State;
    for (const Mark mark : {Mark::Hidden, Mark::Running, Mark::Stopped}) {
        SCOPED_TRACE("recording mark " + std::to_string(static_cast<int>(mark)));
        bar.ShowRecording(mark, {});
        for (const serial::LinkReading& reading : readings) {
            w.ShowLinkHealth(reading);
            check();
            if (bar.toolTip().isEmpty()) continue;
            // The hint, a line wider than the window where it was not wrapped.
            // Sized as it is shown, which the system's fade may hold off a moment.
            QToolTip::showText(bar.mapToGlobal(bar.rect().center()), bar.toolTip(), &bar);
            const QLabel* tip = nullptr;
            for (const QWidget* shown : QApplication::topLevelWidgets())
                if (const auto* label = qobject_cast<const QLabel*>(shown);
                    label != nullptr && shown->inherits("QTipLabel") &&
                    label->text() == bar.toolTip())
                    tip = label;
            ASSERT_NE(tip, nullptr);
            EXPECT_LE(tip->width(), w.width()) << bar.toolTip().toStdString();
            QToolTip::hideText();
        }
        w.ShowLinkHealth({});
        for (const char* port : {"/dev/ttyUSB0", "COM12", "rfc2217://192.168.100.200:2001"}) {
            w.ShowDisconnected(port);
            check();
            w.ShowOpening(port);
            check();
        }
        w.ShowConnected();
    }
}

// A regression: each control used to be fitted alone, so that "ВОДИТЕЛЬ" came out smaller than
// "ПАССАЖИР" and the "Errors" header larger than the other two.
TEST_P(LookInEachLanguage, ControlsOfOneRoleShareTheLargestSizeAtWhichAllFit) {
    const std::string settings = std::string("[Data]\nLanguage=") + GetParam() + "\n";
    Start(&settings);
    ui::TfmScale& w = window();
    const auto check = [&](const std::string& role, const std::vector<QWidget*>& controls) {
        SCOPED_TRACE(role);
        const int size = QFontInfo(controls.front()->font()).pixelSize();
        bool oneFitsNoLarger = size >= QFontInfo(w.font()).pixelSize();
        for (const QWidget* control : controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_EQ(QFontInfo(control->font()).pixelSize(), size);
            QFont larger = control->font();
            larger.setPixelSize(size + 1);
            oneFitsNoLarger = oneFitsNoLarger || !ui::TextFits(control, larger, ShownText(control));
        }
        EXPECT_TRUE(oneFitsNoLarger) << size << " px: all of them would fit a larger size";
    };
    const auto roles = [&] {
        check("station titles", {w.Label1, w.Label2});
        check("handset check boxes", {w.CheckBox1, w.CheckBox2});
        check("indicator captions", {w.Label5, w.Label6, w.Label7, w.Label8});
        check("receive volume captions", {w.Label106, w.Label107});
        check("meter buttons", {w.Button3, w.Button4});
        check("debug pane headers", {w.Label101, w.Label14, w.Label103});
    };
    roles();
    w.ShowMeter(true);
    check("meter buttons, meter on", {w.Button3, w.Button4});
    w.ShowMeter(false);
    roles();
}

INSTANTIATE_TEST_SUITE_P(Languages, LookInEachLanguage, ::testing::Values("ru", "en"),
                         [](const ::testing::TestParamInfo<const char*>& language) {
                             return std::string(language.param);
                         });

TEST_F(LookTest, TheTalkTimeReadOutShowsItsWholeTextForEveryValue) {
    StartConnected();
    ui::TfmScale& w = window();
    struct Case {
        const char* answer;
        const char* text;
    };
    const Case cases[] = {
        {"rs> 000F: 0000\r", "0:00"},  {"rs> 000F: 02D5\r", "12:05"},
        {"rs> 000F: 0708\r", "30:00"}, {"rs> 000F: FFFF\r", "1092:15"},
        {"rs> 000F: 0000\r", "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pty.Write(c.answer);
        const QString text = QString::fromLatin1(c.text);
        ASSERT_TRUE(WaitFor([&] { return w.Label27->text() == text; }));
        const QRect place = w.Label27->geometry();
        EXPECT_EQ(place.topLeft(), QPoint(380, 8)) << "it keeps its left edge";
        EXPECT_EQ(place.height(), 16);
        if (text == QStringLiteral("0:00")) {
            EXPECT_EQ(place.width(), 29) << "the form's size";
        }
        EXPECT_GE(place.width(), w.Label27->fontMetrics().horizontalAdvance(text));
        EXPECT_TRUE(ui::TextFits(w.Label27, w.Label27->font(), text));
        EXPECT_TRUE(w.Panel5->contentsRect().contains(place)) << "the strip would cut it";
    }
}

// The lowest row of dark pixels, the text's, within the place in the image; -1 if none.
int LowestInk(const QImage& image, QRect place) {
    for (int y = place.bottom(); y >= place.top(); --y)
        for (int x = place.left(); x <= place.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 100) return y;
    return -1;
}

// A regression: the English caption, one line, stood at the top of its place, above the
// figures beside it.
TEST_F(LookTest, TheTalkTimeCaptionOfOneLineStandsOnTheReadOutsBaseline) {
    StartConnected("[Data]\nLanguage=en\n");  // the strip's texts dark, not greyed
    ui::TfmScale& w = window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.Label11->text(), QStringLiteral("Talk time:")) << "no descender in the caption";
    ASSERT_EQ(w.Label27->text(), QStringLiteral("0:00"));
    const QImage strip = w.Panel5->grab().toImage();
    const int caption = LowestInk(strip, w.Label11->geometry());
    ASSERT_GE(caption, 0);
    EXPECT_EQ(caption, LowestInk(strip, w.Label27->geometry()));
    EXPECT_EQ(w.Label11->geometry(), QRect(320, 3, 56, 26)) << "the form's place";
}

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
        // The caption's glyphs: what is neither the face nor the frame above the children, and
        // within the caption's place, which the frame leaves out, what is not the face (a
        // disabled caption may be etched in the frame's own colours).
        const QRect caption = group->CaptionRect();
        QRect ink;
        for (int y = 0; y < firstChild; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel != face && (caption.contains(x, y) || (pixel != line && pixel != light)))
                    ink |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(ink.isEmpty()) << "no caption drawn";
        EXPECT_LT(ink.top(), top) << "the caption lies below its frame line";
        EXPECT_GT(ink.bottom(), top) << "the caption lies above its frame line";
        EXPECT_GT(ink.left(), 2) << "the caption starts on the left lines";
        EXPECT_LT(ink.left(), 16) << "the caption starts far in";
        bool gap = false;
        for (int x = ink.left(); x <= ink.right(); ++x)
            gap = gap || image.pixelColor(x, top) == face;
        EXPECT_TRUE(gap) << "the line runs through it";
    }
}

}  // namespace
}  // namespace kabinvox::testing
