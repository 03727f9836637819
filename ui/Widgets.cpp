/*
 * Implements the window's own controls, from coloured panels and click labels to the stepper, the
 * slider and the status bar. Changes by the program and by hand are kept apart: the stepper's
 * SetPosition and the slider's SetPositionSilently raise nothing, while the operator's input ends
 * in Click or Change. Panels and labels recognise left clicks through a shared helper,
 * ClickTracker, fed from their mouse events. Indicator panels and the status bar store what they
 * show and ask for a repaint only when it differs.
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
#include <QStyleOptionFrame>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace kabinvox::ui {

QColor BtnFace() { return QApplication::palette().color(QPalette::Button); }

IndicatorPanel::IndicatorPanel(QWidget* parent, QFrame::Shadow shadow)
    : QFrame(parent), color_(BtnFace()) {
    setFrameStyle(QFrame::Panel | shadow);
    setLineWidth(1);
}

void IndicatorPanel::SetColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void IndicatorPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    QFrame::paintEvent(event);
}

void IndicatorPanel::mousePressEvent(QMouseEvent* event) {
    clicks_.Press(event);
    QFrame::mousePressEvent(event);
}

void IndicatorPanel::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (clicks_.Release(this, event)) emit Clicked();
}

void IndicatorPanel::mouseDoubleClickEvent(QMouseEvent*) {
    // Not passed on: the base would take the double click for a press.
    clicks_.DoubleClick();
}

// A press of another button clears the flag, so left down, right down, left up is no click.
void ClickTracker::Press(const QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }

bool ClickTracker::Release(const QWidget* widget, const QMouseEvent* event) {
    // The pointer may leave the widget and come back; what counts is where the button is released.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       widget->rect().contains(event->position().toPoint());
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

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    clicks_.DoubleClick();
    if (event->button() == Qt::LeftButton) emit DblClick();
}

// Fits a text by widening the label up to its parent's right edge, then by shrinking the font
// pixel by pixel. Each call starts from the first size and font, so a short text after a long one
// gets them back.
void ReadoutLabel::SetText(const QString& text) {
    // What the layout gave it before its first text is its own size and font.
    if (!placed_.isValid()) {
        placed_ = size();
        font_ = font();
        // A font set in points reports a pixelSize() of -1, so the real size is taken from
        // QFontInfo; the loop below counts in pixels.
        font_.setPixelSize(QFontInfo(font_).pixelSize());
    }
    const int edges = width() - contentsRect().width();
    const QWidget* parent = parentWidget();
    // The space from the label's left edge to the parent's right one: a right() of 199 and an x of
    // 150 leave 50 pixels.
    const int room = parent != nullptr ? parent->contentsRect().right() + 1 - x() : placed_.width();
    QFont fitted = font_;
    const auto needed = [&] {
        const QRect lines = QFontMetrics(fitted).boundingRect(QRect(0, 0, room, placed_.height()),
                                                              static_cast<int>(alignment()), text);
        return lines.width() + edges;
    };
    while (needed() > room && fitted.pixelSize() > 1) fitted.setPixelSize(fitted.pixelSize() - 1);
    setFont(fitted);
    resize(std::max(placed_.width(), needed()), placed_.height());
    setText(text);
}

FormGroupBox::FormGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect FormGroupBox::FrameRect() const {
    // Puts the frame's top line at about half the caption's height: a font height of 16 gives y =
    // 7.
    const int top = fontMetrics().height() / 2 - 1;
    return {0, top, width(), height() - top};
}

QRect FormGroupBox::CaptionRect() const {
    if (title().isEmpty()) return {};
    constexpr int kInset = 8;
    return {kInset, 0, fontMetrics().horizontalAdvance(title()), fontMetrics().height()};
}

void FormGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An etched line: the shadow, and the light one pixel to the right and below it.
    const QRect frame = FrameRect();
    painter.setPen(palette().color(QPalette::Light));
    // drawRect covers one pixel more than the rectangle's width and height. In a frame 100 wide
    // the light line spans columns 1 to 99 and the dark one 0 to 98, so both stay inside the
    // widget.
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    const QRect caption = CaptionRect();
    if (caption.isEmpty()) return;
    // Wipes the frame's line from behind the caption before the text is drawn.
    painter.fillRect(caption, palette().color(QPalette::Window));
    style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignTop, palette(), isEnabled(),
                          title(), QPalette::WindowText);
}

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
        button->setAutoRepeat(true);
        // The buttons refuse the focus and the stepper takes it, so that the arrow keys reach
        // keyPressEvent.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, d = delta] { Step(d); });
    }
    setFocusPolicy(Qt::TabFocus);
}

void UpDownStepper::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

bool UpDownStepper::Step(int delta) {
    const int next = std::clamp(position_ + delta, min_, max_);
    // At a limit nothing is raised: in a range of 1 to 10, a step of +1 from 10 stays at 10.
    // Otherwise the position is stored before Click, because the slot reads it.
    if (next == position_) return false;
    position_ = next;
    emit Click();
    return true;
}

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
    // Set before the connection below is made, so the first value raises no Change.
    setValue(position);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(2);
    setPageStep(5);
    setTracking(true);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!silent_) emit Change();
    });
}

void TrackBar::SetPositionSilently(int position) {
    // valueChanged is raised inside setValue, so the flag covers just this move.
    silent_ = true;
    setValue(position);
    silent_ = false;
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    // Raises Change for the final value even if the slider did not move, so a listener acts once
    // more when the operator lets go.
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
            // A held key produces repeated releases; only the real one at the end raises Change
            // here.
            if (!event->isAutoRepeat()) emit Change();
            break;
        default:
            break;
    }
}

void TrackBar::wheelEvent(QWheelEvent* event) {
    // The toolkit turns the wheel into a target position; the slider then walks there.
    const int from = value();
    // The base handler's jump is hidden and undone, so that listeners see only the single steps
    // below.
    silent_ = true;
    QSlider::wheelEvent(event);
    const int to = value();
    setValue(from);
    silent_ = false;
    if (to == from) return;
    const int step = to > from ? 1 : -1;
    // Going from 5 to 8, this raises Change at 6, 7 and 8, and the emit after the loop raises it
    // once more at 8.
    for (int position = from + step; position != to + step; position += step) setValue(position);
    emit Change();
}

LevelBar::LevelBar(QWidget* parent, int min, int max) : QProgressBar(parent) {
    setRange(min, max);
    setValue(min);
    setTextVisible(false);
}

// QProgressBar ignores a value outside its range; without the clamp the bar would keep its old
// level instead of going to the end.
void LevelBar::SetPosition(int position) { setValue(std::clamp(position, minimum(), maximum())); }

StatusBar::StatusBar(QWidget* parent) : QWidget(parent), color_(BtnFace()) {}

void StatusBar::SetColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void StatusBar::SetPanelText(const QString& text) {
    if (text == panelText_) return;
    panelText_ = text;
    update();
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    // One empty panel over the whole bar.
    QStyleOptionFrame panel;
    panel.initFrom(this);
    panel.rect = rect().adjusted(0, 2, 0, 0);
    panel.lineWidth = 1;
    panel.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &panel, &painter, this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(panel.rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     panelText_);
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

void ModeDisplay::SelectItem(int index) {
    const bool exists = index >= 0 && index < items_.size();
    // An index outside the list is stored as -1 and leaves the box empty.
    itemIndex_ = exists ? index : -1;
    edit_->setText(exists ? items_[index] : QString());
}

void ModeDisplay::SetText(const QString& text) {
    // A text missing from the list is still shown, with itemIndex_ at -1; among equal items the
    // first one counts.
    itemIndex_ = static_cast<int>(items_.indexOf(text));
    edit_->setText(text);
}

QString ModeDisplay::Text() const { return edit_->text(); }

}  // namespace kabinvox::ui
