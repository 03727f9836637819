#include "ui/Widgets.h"

#include "ui/PortList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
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

void PortComboBox::SetPortName(const std::string& name) {
    namedText_ = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    namedBytes_ = name;
    setCurrentText(namedText_);
}

std::string PortComboBox::PortName() const {
    const QString text = currentText();
    return text == namedText_ ? namedBytes_ : text.toStdString();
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

void ClickTracker::Press(const QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }

bool ClickTracker::Release(const QWidget* widget, const QMouseEvent* event) {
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

void ReadoutLabel::SetText(const QString& text) {
    // What the layout gave it before its first text is its own size and font.
    if (!placed_.isValid()) {
        placed_ = size();
        font_ = font();
        font_.setPixelSize(QFontInfo(font_).pixelSize());
    }
    const int edges = width() - contentsRect().width();
    const QWidget* parent = parentWidget();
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
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    const QRect caption = CaptionRect();
    if (caption.isEmpty()) return;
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

void TrackBar::wheelEvent(QWheelEvent* event) {
    // The toolkit turns the wheel into a target position; the slider then walks there.
    const int from = value();
    silent_ = true;
    QSlider::wheelEvent(event);
    const int to = value();
    setValue(from);
    silent_ = false;
    if (to == from) return;
    const int step = to > from ? 1 : -1;
    for (int position = from + step; position != to + step; position += step) setValue(position);
    emit Change();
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

DebugPane::DebugPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // The pane is narrow and its own bottom lies below the window: long lines wrap.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, &DebugPane::ShowNow);
}

void DebugPane::mouseDoubleClickEvent(QMouseEvent*) { Clear(); }

void DebugPane::ShowSoon() {
    if (showTimer_.isActive()) return;
    const auto since = std::chrono::milliseconds(sinceShown_.isValid() ? sinceShown_.elapsed() : 0);
    if (!sinceShown_.isValid() || since >= showGap_)
        ShowNow();
    else
        showTimer_.start(showGap_ - since);
}

void DebugPane::ShowNow() {
    QElapsedTimer showing;
    showing.start();
    ShowPending();
    showGap_ = std::max(kShowInterval, 4 * std::chrono::milliseconds(showing.elapsed()));
    sinceShown_.start();
}

std::unique_ptr<QMenu> DebugPane::ContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QAction* copyAction = menu->addAction(tr("Копировать"), this, &QPlainTextEdit::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(textCursor().hasSelection());
    QAction* all = menu->addAction(tr("Выделить всё"), this, &QPlainTextEdit::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!document()->isEmpty());
    menu->addAction(tr("Сохранить в файл…"), this, &DebugPane::SaveRequested);
    menu->addAction(tr("Очистить"), this, [this] { Clear(); });
    if (!extraActions_.empty()) {
        menu->addSeparator();
        for (QAction* action : extraActions_) menu->addAction(action);
    }
    return menu;
}

void DebugPane::contextMenuEvent(QContextMenuEvent* event) {
    ContextMenu()->exec(event->globalPos());
}

bool DebugPane::SaveTo(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(Content().toUtf8());
    return file.commit();
}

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

void LinePane::AddLines(const QStringList& lines) {
    if (lines.isEmpty()) return;
    for (const QString& line : lines) {
        lines_.push_back(line);
        unshown_.push_back(Printable(line));
    }
    while (lines_.size() > maxLines_) lines_.pop_front();
    // Lines that the bound drops before they were ever shown are never laid out.
    if (static_cast<std::size_t>(unshown_.size()) >= maxLines_) {
        unshown_.erase(unshown_.begin(), unshown_.end() - static_cast<qsizetype>(maxLines_));
        clearShown_ = true;
    }
    ShowSoon();
}

void LinePane::ShowPending() {
    if (clearShown_) clear();
    // One append; the block bound drops the oldest shown lines.
    if (!unshown_.isEmpty()) appendPlainText(unshown_.join(QChar('\n')));
    unshown_.clear();
    clearShown_ = false;
}

QString LinePane::Content() const {
    QString text;
    for (const QString& line : lines_) text += line + QChar('\n');
    return text;
}

void LinePane::Clear() {
    lines_.clear();
    unshown_.clear();
    clearShown_ = false;
    CancelShow();
    clear();
}

StreamPane::StreamPane(QWidget* parent) : DebugPane(parent) {}

void StreamPane::Append(const QString& more) {
    text_ += more;
    unshown_ += more.size();
    ShowSoon();
}

void StreamPane::ShowPending() {
    if (unshown_ == 0) return;
    const qsizetype shown = text_.size() - unshown_;
    const QStringView more = QStringView(text_).mid(shown);
    unshown_ = 0;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // One edit: the document is laid out once for the whole text.
    end.beginEditBlock();
    qsizetype from = 0;
    // A CR shown at the end and the LF that now follows it make one line break.
    if (shown > 0 && text_[shown - 1] == QChar('\r') && more.startsWith(QChar('\n'))) {
        end.deletePreviousChar();
        end.insertBlock();
        from = 1;
    }
    const QList<QStringView> lines = more.mid(from).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) end.insertBlock();
        end.insertText(Printable(lines[i].toString()));
    }
    end.endEditBlock();
    moveCursor(QTextCursor::End);
}

int StreamPane::LinesOf(const QString& text) const {
    if (text.isEmpty()) return 0;
    // From the pane's own size, which holds before the pane has ever been shown.
    const int width = contentsRect().width() - verticalScrollBar()->sizeHint().width() -
                      2 * static_cast<int>(document()->documentMargin());
    const int perLine =
        std::max(1, width / std::max(1, fontMetrics().horizontalAdvance(QChar('0'))));
    int count = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), from);
        const qsizetype length = (end < 0 ? text.size() : end) - from;
        count += std::max<int>(1, static_cast<int>((length + perLine - 1) / perLine));
        if (end < 0) break;
        from = end + 2;
    }
    return count;
}

void StreamPane::Clear() {
    text_.clear();
    unshown_ = 0;
    CancelShow();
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
