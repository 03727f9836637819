#include "ui/DebugPanes.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "ui/CodePage.h"

namespace kabinvox::ui {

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
    if (showTimer_.isActive() || waitingToBeSeen_) return;
    const auto since = std::chrono::milliseconds(sinceShown_.isValid() ? sinceShown_.elapsed() : 0);
    // Out of view there is no gap to keep: waiting it out would let the pane come into view
    // with its lines still held back by the timer.
    if (!sinceShown_.isValid() || since >= showGap_ || !CanBeSeen())
        ShowNow();
    else
        showTimer_.start(showGap_ - since);
}

void DebugPane::CancelShow() {
    showTimer_.stop();
    waitingToBeSeen_ = false;
}

void DebugPane::ShowNow() {
    if (!CanBeSeen()) {
        WaitToBeSeen();
        return;
    }
    waitingToBeSeen_ = false;
    QElapsedTimer showing;
    showing.start();
    ShowPending();
    showGap_ = std::max(kShowInterval, 4 * std::chrono::milliseconds(showing.elapsed()));
    sinceShown_.start();
}

// Qt's visibleRegion() would do, but it also walks every sibling, and this runs for each
// stream of lines the pane is given.
bool DebugPane::CanBeSeen() const {
    if (!isVisible()) return false;
    QRect seen = rect();
    QPoint origin;  // of the ancestor below, in the pane's coordinates
    for (const QWidget* w = this; !w->isWindow() && w->parentWidget() != nullptr;
         w = w->parentWidget()) {
        origin -= w->pos();
        seen &= QRect(origin, w->parentWidget()->size());
    }
    return !seen.isEmpty();
}

void DebugPane::WaitToBeSeen() {
    waitingToBeSeen_ = true;
    // Installed again each time, as the chain of ancestors may have changed; once on each.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        w->installEventFilter(this);
}

bool DebugPane::eventFilter(QObject* watched, QEvent* event) {
    // Qt has set the new place, size or visibility before it sends the event.
    if (waitingToBeSeen_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
                if (CanBeSeen()) ShowNow();
                break;
            default:
                break;
        }
    }
    return QPlainTextEdit::eventFilter(watched, event);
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

StreamPane::StreamPane(QWidget* parent, int maxLines)
    : DebugPane(parent),
      maxLines_(static_cast<std::size_t>(maxLines)),
      timeStampsAction_(new QAction(tr("Время приёма, мс"), this)),
      hexAction_(new QAction(tr("Байты в шестнадцатеричном виде"), this)),
      wrapAction_(new QAction(tr("Переносить строки только по пробелам"), this)) {
    for (QAction* action : {timeStampsAction_, hexAction_, wrapAction_}) {
        action->setCheckable(true);
        AddMenuAction(action);
        connect(action, &QAction::triggered, this, [this] {
            SetView({timeStampsAction_->isChecked(), hexAction_->isChecked(),
                     wrapAction_->isChecked()});
            emit ViewChanged();
        });
    }
}

void StreamPane::SetView(const ReceiveView& view) {
    timeStampsAction_->setChecked(view.timeStamps);
    hexAction_->setChecked(view.hex);
    wrapAction_->setChecked(view.wrapAtSpaces);
    if (view == view_) return;
    view_ = view;
    ApplyWrap();
    text_.clear();
    for (const Batch& batch : batches_) text_ += Piece(batch, text_.isEmpty());
    unshown_ = text_.size();
    clearShown_ = true;
    ShowSoon();
}

void StreamPane::ApplyWrap() {
    // A token longer than the pane runs on past its edge, reached by the scroll bar.
    setWordWrapMode(view_.wrapAtSpaces ? QTextOption::WordWrap : QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(view_.wrapAtSpaces ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
}

QString StreamPane::Piece(const Batch& batch, bool first) const {
    const QString stamp = view_.timeStamps ? QStringLiteral("[%1] ").arg(batch.ms) : QString();
    if (!view_.hex) return QStringLiteral("\n\r") + stamp + FromWindows1251(batch.bytes);
    QString hex;
    for (const char byte : batch.bytes) {
        if (!hex.isEmpty()) hex += QChar(' ');
        hex +=
            QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QChar('0')).toUpper();
    }
    return (first ? QString() : QStringLiteral("\r\n")) + stamp + hex;
}

void StreamPane::AddBatch(std::string bytes, std::int64_t ms) {
    if (LinesOf(text_) > static_cast<int>(maxLines_)) Clear();
    batches_.push_back({std::move(bytes), ms});
    const QString piece = Piece(batches_.back(), text_.isEmpty());
    text_ += piece;
    unshown_ += piece.size();
    ShowSoon();
}

void StreamPane::ShowPending() {
    if (clearShown_) clear();
    clearShown_ = false;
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
    // The lines one of the text's lines takes, wrapped as the pane wraps it.
    const auto wrapped = [&](QStringView line) {
        if (!view_.wrapAtSpaces)
            return std::max<int>(1, static_cast<int>((line.size() + perLine - 1) / perLine));
        int count = 1;
        qsizetype filled = 0;
        for (const QStringView word : line.split(QChar(' '))) {
            const qsizetype needed = filled == 0 ? word.size() : filled + 1 + word.size();
            if (needed <= perLine || filled == 0) {
                filled = needed;
            } else {
                ++count;
                filled = word.size();
            }
        }
        return count;
    };
    int count = 0;
    for (const QStringView line : QStringView(text).split(QStringLiteral("\r\n")))
        count += wrapped(line);
    return count;
}

void StreamPane::Clear() {
    batches_.clear();
    text_.clear();
    unshown_ = 0;
    clearShown_ = false;
    CancelShow();
    clear();
}

}  // namespace kabinvox::ui
