/*
 * Draws and runs the window's custom widgets: lamps, clickable labels, fitted read-outs, group
 * boxes, steppers, sliders and bars. For lamps and the status bar, setters store the look and
 * request a repaint, and the paint handlers draw from what is stored. Input goes the other way:
 * mouse, wheel and key events become signals, with left clicks recognised by a tracker that lamps
 * and labels share. Positions set by the program stay apart from the operator's moves, so that a
 * value shown on the unit's behalf is not announced as a new request.
 */
#include "ui/Widgets.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyleOptionFrame>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace kabinvox::ui {

// Reads the application palette at each call, whereas a lamp or status bar that stores the result
// keeps the colour of that moment.
QColor BtnFace() { return QApplication::palette().color(QPalette::Button); }

namespace {

// What an old read-out's text and bar show.
const QColor kStaleText{0x80, 0x80, 0x80};
// The warning look's text on a light bar, and on a dark one such as red.
const QColor kWarningText{0x80, 0x00, 0x00};
// TextColor picks between these two by the lightness of the bar behind the text.
const QColor kWarningTextOnDark{0xFF, 0xFF, 0xFF};
const QColor kWarningMark{0xFF, 0xC8, 0x00};
const QColor kRecordingDot{0xE0, 0x00, 0x00};

// This dynamic property holds the palette from before the greying, and its mere presence is the
// stale flag that TextStale reads.
constexpr const char* kFreshPalette = "kabinvoxFreshPalette";

}  // namespace

// Greys a read-out by swapping its palette and keeps the old one for the way back. The early
// return is essential: marking twice would save the grey palette as the fresh one, and the real
// colours would be lost.
void ShowTextStale(QWidget& readout, bool stale) {
    if (stale == TextStale(readout)) return;
    if (!stale) {
        readout.setPalette(readout.property(kFreshPalette).value<QPalette>());
        // An invalid variant removes the dynamic property, which clears the stale flag. The
        // palette must be read out of it first.
        readout.setProperty(kFreshPalette, QVariant());
        return;
    }
    // Saved before the greying. A palette given to the widget while it is stale is replaced by
    // this one when the mark is lifted.
    readout.setProperty(kFreshPalette, QVariant::fromValue(readout.palette()));
    QPalette grey = readout.palette();
    // The disabled group keeps its own look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
            grey.setColor(group, role, kStaleText);
        // Many styles fill a progress bar with the highlight colour, so this greys a level bar
        // too. The factor is a percentage: grey 128 becomes about 166, paler than the text.
        grey.setColor(group, QPalette::Highlight, kStaleText.lighter(130));
    }
    readout.setPalette(grey);
}

bool TextStale(const QWidget& readout) { return readout.property(kFreshPalette).isValid(); }

void PaintWarningMark(QPainter& painter, const QRect& box) {
    // Pen, brush and antialiasing are put back at the end, so the caller can go on drawing with
    // its own settings.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side puts the one-pixel outline on pixel centres and keeps it
    // inside the box.
    const QRectF b = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath triangle;
    triangle.moveTo(b.center().x(), b.top());
    triangle.lineTo(b.right(), b.bottom());
    triangle.lineTo(b.left(), b.bottom());
    triangle.closeSubpath();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(kWarningMark);
    painter.drawPath(triangle);
    // The exclamation mark: a bar and a dot below it.
    const qreal x = b.center().x();
    const qreal h = b.height();
    // The stroke grows with the box but stays at least 1.5 wide: a height of 16 gives 2, a height
    // of 11 gives 1.5 instead of 1.375. Flat caps keep the bar from running into the gap above the
    // dot.
    painter.setPen(QPen(Qt::black, std::max(1.5, h / 8), Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(x, b.top() + h * 0.35), QPointF(x, b.top() + h * 0.68));
    painter.drawLine(QPointF(x, b.top() + h * 0.76), QPointF(x, b.top() + h * 0.86));
    painter.restore();
}

IndicatorPanel::IndicatorPanel(QWidget* parent, QFrame::Shadow shadow)
    : QFrame(parent), color_(BtnFace()) {
    setFrameStyle(QFrame::Panel | shadow);
    setLineWidth(1);
}

// An unchanged colour costs no repaint, so callers may repeat the same state freely.
void IndicatorPanel::SetColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void IndicatorPanel::SetStale(bool stale) {
    if (stale == stale_) return;
    stale_ = stale;
    update();
}

void IndicatorPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    if (stale_) {
        // Washed out towards the resting colour, and hatched: what it says is old.
        QColor wash = BtnFace();
        // At 150 of 255 the wash covers about 59 percent, so the lamp's last colour still shows
        // through.
        wash.setAlpha(150);
        painter.fillRect(rect(), wash);
        painter.fillRect(rect(), QBrush(kStaleText, Qt::BDiagPattern));
    }
    QFrame::paintEvent(event);
}

void IndicatorPanel::mousePressEvent(QMouseEvent* event) {
    clicks_.Press(event);
    QFrame::mousePressEvent(event);
}

void IndicatorPanel::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // The signal goes out last, after the base class has finished with the event.
    if (clicks_.Release(this, event)) emit Clicked();
}

void IndicatorPanel::mouseDoubleClickEvent(QMouseEvent*) {
    // Not passed on: the base would take the double click for a press.
    clicks_.DoubleClick();
}

// A press of another button cancels a left press still held, so the left release that follows is
// no click.
void ClickTracker::Press(const QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }

bool ClickTracker::Release(const QWidget* widget, const QMouseEvent* event) {
    // A click needs a left press and a left release with the pointer still inside the widget;
    // dragging out before letting go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       widget->rect().contains(event->position().toPoint());
    // Cleared on every release, click or not, so one press gives at most one click.
    pressed_ = false;
    return click;
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    clicks_.Press(event);
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (clicks_.Release(this, event)) emit Click();
}

// Qt sends press and release before the double click, so a listener has normally had Click for the
// first press by the time DblClick arrives.
void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    clicks_.DoubleClick();
    if (event->button() == Qt::LeftButton) emit DblClick();
}

// Fits a text by shrinking the font until it ends within the parent, then widens the label as
// needed. Each call starts from the remembered size and font, so a short text after a long one
// gets the full font back.
void ReadoutLabel::SetText(const QString& text) {
    // What the layout gave it before its first text is its own size and font.
    if (!placed_.isValid()) {
        // Taken once, so size and font must be set before the first text; later outside changes to
        // them are overridden by the next call.
        placed_ = size();
        font_ = font();
        // A font set in points reports a pixel size of -1. The real pixel size is stored because
        // the shrinking loop counts down in pixels.
        font_.setPixelSize(QFontInfo(font_).pixelSize());
    }
    // Frame and margins take this width on top of the text.
    const int edges = width() - contentsRect().width();
    const QWidget* parent = parentWidget();
    // The right edge of a QRect is its last pixel, hence the +1: with a last pixel of 199 and the
    // label at 150, there is room for 50.
    const int room = parent != nullptr ? parent->contentsRect().right() + 1 - x() : placed_.width();
    QFont fitted = font_;
    // Captures the trial font by reference, so each call measures the size the loop has reached.
    const auto needed = [&] {
        const QRect lines = QFontMetrics(fitted).boundingRect(QRect(0, 0, room, placed_.height()),
                                                              static_cast<int>(alignment()), text);
        return lines.width() + edges;
    };
    while (needed() > room && fitted.pixelSize() > 1) fitted.setPixelSize(fitted.pixelSize() - 1);
    setFont(fitted);
    // Never narrower than the layout made it. The loop stops at a font of one pixel even if the
    // text is still too wide.
    resize(std::max(placed_.width(), needed()), placed_.height());
    setText(text);
}

FormGroupBox::FormGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

// The top line runs through the middle of the caption: with a font height of 16 it lies at 7.
QRect FormGroupBox::FrameRect() const {
    const int top = fontMetrics().height() / 2 - 1;
    return {0, top, width(), height() - top};
}

QRect FormGroupBox::CaptionRect() const {
    // The empty rectangle tells paintEvent to leave the top line unbroken.
    if (title().isEmpty()) return {};
    constexpr int kInset = 8;
    return {kInset, 0, fontMetrics().horizontalAdvance(title()), fontMetrics().height()};
}

void FormGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An etched line: the shadow, and the light one pixel to the right and below it.
    const QRect frame = FrameRect();
    painter.setPen(palette().color(QPalette::Light));
    // A one-pixel pen draws a rectangle one pixel wider than its width. For a frame 100 wide, the
    // light line spans pixels 1 to 99 and the dark one 0 to 98, so neither is cut off.
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    const QRect caption = CaptionRect();
    if (caption.isEmpty()) return;
    // Wipes the etched line behind the caption, so it must come after both rectangles.
    painter.fillRect(caption, palette().color(QPalette::Window));
    style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignTop, palette(), isEnabled(),
                          title(), QPalette::WindowText);
}

// The range must have min no greater than max, as std::clamp requires.
UpDownStepper::UpDownStepper(QWidget* parent, int min, int max, int position)
    : QWidget(parent),
      min_(min),
      max_(max),
      position_(std::clamp(position, min, max)),
      down_(new QToolButton(this)),
      up_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [button, arrow, delta] :
         {std::tuple{down_, Qt::LeftArrow, -1}, std::tuple{up_, Qt::RightArrow, +1}}) {
        button->setArrowType(arrow);
        // A held button repeats its clicked signal, and each repeat is a step of its own.
        button->setAutoRepeat(true);
        // The buttons take no focus, so arrow keys reach the stepper itself, which gets the focus
        // by Tab and not by a click.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        // The delta is copied into the lambda, since the loop variable is gone when the button is
        // clicked.
        connect(button, &QToolButton::clicked, this, [this, d = delta] { Step(d); });
    }
    setFocusPolicy(Qt::TabFocus);
}

// Emits no Click, so a position set by the program is not taken for an operator's step.
void UpDownStepper::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

// Moves within the range and reports whether anything moved. With a maximum of 10, a step up from
// 10 clamps back to 10, returns false and emits nothing. The position is stored before Click, so
// handlers read the new one.
bool UpDownStepper::Step(int delta) {
    const int next = std::clamp(position_ + delta, min_, max_);
    if (next == position_) return false;
    position_ = next;
    emit Click();
    return true;
}

// Arrow keys are consumed even at an end of the range, where Step does nothing; other keys go to
// the base class.
void UpDownStepper::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            Step(-1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            Step(+1);
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

TrackBar::TrackBar(QWidget* parent, int min, int max, int position)
    : QSlider(Qt::Horizontal, parent) {
    setRange(min, max);
    // The start value is set before the connection below, so it raises no Change.
    setValue(position);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(2);
    setPageStep(5);
    // With tracking on, a drag reports each value it passes, not just the last.
    setTracking(true);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!silent_) emit Change();
    });
}

// Works because valueChanged is delivered within setValue, while the flag is up. Only Change is
// held back; direct listeners to valueChanged still hear the move.
void TrackBar::SetPositionSilently(int position) {
    silent_ = true;
    setValue(position);
    silent_ = false;
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    // Comes even if the value did not move, so a drag ends with one more Change for its final
    // position. Handlers must accept the same position twice.
    if (event->button() == Qt::LeftButton && isEnabled()) emit Change();
}

void TrackBar::keyReleaseEvent(QKeyEvent* event) {
    QSlider::keyReleaseEvent(event);
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Auto-repeat can send releases while the key is held; only the real one gives the
            // closing Change.
            if (!event->isAutoRepeat()) emit Change();
            break;
        default:
            break;
    }
}

void TrackBar::wheelEvent(QWheelEvent* event) {
    // The toolkit turns the wheel into a target position; the slider then walks there.
    const int from = value();
    // The base class moves the slider to learn the target, and the slider is put back, all without
    // a Change.
    silent_ = true;
    QSlider::wheelEvent(event);
    const int to = value();
    setValue(from);
    silent_ = false;
    if (to == from) return;
    const int step = to > from ? 1 : -1;
    // One Change per position: from 5 to 8 the slider passes 6, 7 and 8, and the line below adds a
    // fourth Change at 8. The end test is one step past the target so that the target is included.
    for (int position = from + step; position != to + step; position += step) setValue(position);
    emit Change();
}

LevelBar::LevelBar(QWidget* parent, int min, int max) : QProgressBar(parent) {
    setRange(min, max);
    setValue(min);
    setTextVisible(false);
}

// QProgressBar ignores a value outside its range and would keep the old level; clamping shows a
// full or empty bar instead.
void LevelBar::SetPosition(int position) { setValue(std::clamp(position, minimum(), maximum())); }

RecordingMark::RecordingMark(QWidget* parent) : QWidget(parent) { hide(); }

void RecordingMark::Show(State state, const QString& hint) {
    state_ = state;
    setToolTip(hint);
    setVisible(state != State::Hidden);
    // The wording, and with it the size hint, depends on the state.
    updateGeometry();
    update();
}

QString RecordingMark::Text() const {
    switch (state_) {
        case State::Hidden:
            break;
        case State::Running:
            return tr("Запись");
        case State::Stopped:
            return tr("Запись остановлена");
    }
    return {};
}

QRect RecordingMark::MarkRect() const {
    // With a height of 20 and a font height of 16 the side is 15, placed 2 from the top.
    const int side = std::min(height() - 4, fontMetrics().height() - 1);
    return {2, (height() - side) / 2, side, side};
}

// Keep in step with MarkRect and paintEvent: with a font height of 16 and room enough, the text
// starts at 20 and the hint is the text's width plus 24, which leaves 4 free at the right.
QSize RecordingMark::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.height() + 4 + metrics.horizontalAdvance(Text()) + 4, metrics.height()};
}

void RecordingMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect mark = MarkRect();
    if (state_ == State::Running) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRecordingDot);
        painter.drawEllipse(QRectF(mark).adjusted(1, 1, -1, -1));
    } else {
        // Stands for the stopped state, as a hidden mark is not painted.
        PaintWarningMark(painter, mark);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(mark.right() + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     Text());
}

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent), color_(BtnFace()), recording_(new RecordingMark(this)) {}

void StatusBar::SetColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void StatusBar::SetPanelText(const QString& text, PanelLook look) {
    if (text == panelText_ && look == look_) return;
    panelText_ = text;
    look_ = look;
    update();
}

QRect StatusBar::PanelRect() const { return rect().adjusted(0, 2, 0, 0); }

QRect StatusBar::WarningMarkRect() const {
    // An empty rectangle means no mark, both for the painting and for where the text begins.
    if (look_ != PanelLook::Warning || panelText_.isEmpty()) return {};
    const QRect panel = PanelRect();
    const int side = std::min(panel.height() - 6, fontMetrics().height());
    return {panel.left() + 4, panel.top() + (panel.height() - side) / 2, side, side};
}

QColor StatusBar::TextColor() const {
    if (look_ == PanelLook::Plain) return palette().color(QPalette::WindowText);
    // Lightness runs from 0 to 255: pure red has about 127 and gets white text, while a light blue
    // such as A6CAF0 has about 203 and gets dark red.
    return color_.lightness() < 160 ? kWarningTextOnDark : kWarningText;
}

// The text gives way on both sides, ending 8 pixels before a visible recording mark and starting
// after the warning mark. It relies on PlaceRecording having set the recording mark's position.
QRect StatusBar::TextRect() const {
    QRect text = PanelRect().adjusted(4, 0, -4, 0);
    if (recording_->isVisible()) text.setRight(recording_->x() - 8);
    if (const QRect mark = WarningMarkRect(); !mark.isEmpty()) text.setLeft(mark.right() + 5);
    return text;
}

QFont StatusBar::TextFont() const {
    QFont text = font();
    text.setBold(look_ == PanelLook::Warning);
    return text;
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the recording mark, so each resize must move it back to the right end.
    PlaceRecording();
}

void StatusBar::ShowRecording(RecordingMark::State state, const QString& hint) {
    // The state comes first because PlaceRecording measures its text; the repaint then fits the
    // panel text to the room left.
    recording_->Show(state, hint);
    PlaceRecording();
    update();
}

void StatusBar::PlaceRecording() {
    const QRect panel = PanelRect().adjusted(0, 2, -4, -2);
    const int width = recording_->sizeHint().width();
    // Right-aligned, 4 pixels from the edge: in a bar 400 wide, a mark 100 wide covers pixels 296
    // to 395.
    recording_->setGeometry(panel.right() + 1 - width, panel.top(), width, panel.height());
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    // One panel over the whole bar.
    QStyleOptionFrame panel;
    // Fills in the state and rectangle from the widget, so the panel's own rectangle and the
    // sunken flag have to be set after it.
    panel.initFrom(this);
    panel.rect = PanelRect();
    panel.lineWidth = 1;
    panel.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &panel, &painter, this);
    if (const QRect mark = WarningMarkRect(); !mark.isEmpty()) PaintWarningMark(painter, mark);
    painter.setFont(TextFont());
    painter.setPen(TextColor());
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, panelText_);
}

ModeDisplay::ModeDisplay(QWidget* parent, QStringList items)
    : QFrame(parent), items_(std::move(items)), edit_(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    edit_->setReadOnly(true);
    edit_->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
}

// An index outside the list clears the text and is stored as -1.
void ModeDisplay::SelectItem(int index) {
    const bool exists = index >= 0 && index < items_.size();
    itemIndex_ = exists ? index : -1;
    edit_->setText(exists ? items_[index] : QString());
}

void ModeDisplay::SetText(const QString& text) {
    // A text that is not in the list is still shown, with -1 as its index.
    itemIndex_ = static_cast<int>(items_.indexOf(text));
    edit_->setText(text);
}

QString ModeDisplay::Text() const { return edit_->text(); }

}  // namespace kabinvox::ui
