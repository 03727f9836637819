#include "Widgets.h"

#include "PortList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>
#include <utility>

namespace kabinvox::ui {

QColor BtnFace() { return QApplication::palette().color(QPalette::Button); }

PortComboBox::PortComboBox(QWidget* parent, QStringList fixedNames)
    : QComboBox(parent), fixedNames_(std::move(fixedNames)) {
    setEditable(true);
    addItems(fixedNames_);
}

void PortComboBox::showPopup() {
    Refresh();
    QComboBox::showPopup();
}

void PortComboBox::Refresh() {
    const QString typed = currentText();
    QStringList names = fixedNames_;
    for (const QString& port : SystemSerialPorts())
        if (!names.contains(port)) names.push_back(port);
    clear();
    addItems(names);
    setCurrentText(typed);
}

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

void IndicatorPanel::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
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
    silent_ = true;
    setValue(position);
    silent_ = false;
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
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
            if (!event->isAutoRepeat()) emit Change();
            break;
        default:
            break;
    }
}

LevelBar::LevelBar(QWidget* parent, int min, int max) : QProgressBar(parent) {
    setRange(min, max);
    setValue(min);
    setTextVisible(false);
}

void LevelBar::SetPosition(int position) { setValue(std::clamp(position, minimum(), maximum())); }

StatusBar::StatusBar(QWidget* parent) : QWidget(parent), color_(BtnFace()) {}

void StatusBar::SetColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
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
}

DebugPane::DebugPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
}

void DebugPane::mouseDoubleClickEvent(QMouseEvent*) { Clear(); }

QString DebugPane::Printable(const QString& text) {
    QString shown = text;
    for (QChar& c : shown) {
        if (c.unicode() < 0x20) c = QChar(0x2219);  // a dot in place of a control byte
    }
    return shown;
}

LinePane::LinePane(QWidget* parent, int maxLines)
    : DebugPane(parent), maxLines_(static_cast<std::size_t>(maxLines)) {
    setMaximumBlockCount(maxLines);
}

void LinePane::AddLine(const QString& line) {
    lines_.push_back(line);
    if (lines_.size() > maxLines_) lines_.pop_front();
    appendPlainText(Printable(line));
}

void LinePane::Clear() {
    lines_.clear();
    clear();
}

StreamPane::StreamPane(QWidget* parent) : DebugPane(parent) {}

void StreamPane::SetText(const QString& text) {
    text_ = text;
    const QStringList lines = text_.split(QStringLiteral("\r\n"));
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString& line : lines) shown.push_back(Printable(line));
    setPlainText(shown.join(QChar('\n')));
    moveCursor(QTextCursor::End);
}

int StreamPane::LineCount() const {
    return text_.isEmpty() ? 0 : static_cast<int>(text_.count(QStringLiteral("\r\n"))) + 1;
}

void StreamPane::Clear() {
    text_.clear();
    clear();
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
    itemIndex_ = exists ? index : -1;
    edit_->setText(exists ? items_[index] : QString());
}

void ModeDisplay::SetText(const QString& text) {
    itemIndex_ = static_cast<int>(items_.indexOf(text));
    edit_->setText(text);
}

QString ModeDisplay::Text() const { return edit_->text(); }

}  // namespace kabinvox::ui
