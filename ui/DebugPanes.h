#pragma once
// The debug view's panes: the lines sent, the raw text received and the malformed lines. They
// live on the UI thread.

#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kabinvox::ui {

// A read-only debug pane; a double click empties it. What it is given shows at once, or, when
// it showed something less than kShowInterval ago (or four times as long as that showing took),
// together with what follows until then: a stream of lines costs a few layouts a second, not one
// per line, and never most of the UI thread. While no part of the pane can be seen (the debug
// view closed, the window not shown), it keeps what it is given and lays it out the moment it
// comes into view: a stream nobody looks at costs no layout at all.
// Its context menu copies, selects all, saves to a file and clears, and carries whatever
// entries its owner adds.
class DebugPane : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kShowInterval{50};

    explicit DebugPane(QWidget* parent);
    virtual void Clear() = 0;
    // Everything given has been laid out.
    bool AllShown() const { return !showTimer_.isActive() && !waitingToBeSeen_; }
    // What the pane holds, as it came: control bytes as they are, not as shown.
    virtual QString Content() const = 0;
    // Writes Content() in UTF-8, the whole file or nothing; false when it cannot be written.
    bool SaveTo(const QString& path) const;

    // Entries after the pane's own, in the order added; the owner keeps them.
    void AddMenuAction(QAction* action) { extraActions_.push_back(action); }
    // The menu a right click opens; its entries act on this pane.
    std::unique_ptr<QMenu> ContextMenu();

  signals:
    // The operator chose to save the pane: whoever shows dialogs asks for the file.
    void SaveRequested();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Line breaks and other control bytes as the pane shows them.
    static QString Printable(const QString& text);
    // Shows what waits now or at the end of the interval.
    void ShowSoon();
    void CancelShow();
    virtual void ShowPending() = 0;
    // Watches the ancestors, whose moves, resizes and showing bring the pane into view.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowNow();
    bool CanBeSeen() const;
    void WaitToBeSeen();

    QTimer showTimer_;
    QElapsedTimer sinceShown_;
    std::chrono::milliseconds showGap_ = kShowInterval;
    bool waitingToBeSeen_ = false;
    std::vector<QAction*> extraActions_;
};

// A pane of whole lines, the oldest dropped past a bound.
class LinePane : public DebugPane {
    Q_OBJECT
  public:
    LinePane(QWidget* parent, int maxLines);
    void AddLine(const QString& line) { AddLines({line}); }
    // Laid out at once: a flood of lines costs one layout, not one per line.
    void AddLines(const QStringList& lines);
    int LineCount() const { return static_cast<int>(lines_.size()); }
    const std::deque<QString>& Lines() const { return lines_; }
    void Clear() override;
    QString Content() const override;

  private:
    void ShowPending() override;

    std::size_t maxLines_;
    std::deque<QString> lines_;
    QStringList unshown_;      // the newest lines not laid out yet, at most maxLines_
    bool clearShown_ = false;  // the unshown lines replace every shown one
};

// How the receive pane shows each read batch; all off, as the form shows it.
struct ReceiveView {
    bool timeStamps = false;    // the milliseconds since the connection opened, before each batch
    bool hex = false;           // each batch's bytes in hexadecimal, on a line of its own
    bool wrapAtSpaces = false;  // a long line wraps at its spaces only, never inside a token
    friend bool operator==(const ReceiveView&, const ReceiveView&) = default;
};

// The receive pane: the read batches as they came, each after a line feed and a carriage return
// as the form puts them, the unit's bytes as Windows-1251 text; only CR LF breaks a line, and a
// long line wraps. Past its bound of lines it is emptied before the next batch. Its menu's own
// entries switch the view, which shows every batch it holds anew.
class StreamPane : public DebugPane {
    Q_OBJECT
  public:
    StreamPane(QWidget* parent, int maxLines);
    // One read batch, its bytes as they came, at `ms` since the connection opened.
    void AddBatch(std::string bytes, std::int64_t ms);
    // What the pane shows, control bytes as they came; also what a saved file holds.
    const QString& Text() const { return text_; }
    // Lines as the pane shows them, wrapped ones counted.
    int LineCount() const { return LinesOf(text_); }
    void Clear() override;
    QString Content() const override { return text_; }
    void SetView(const ReceiveView& view);
    const ReceiveView& View() const { return view_; }

  signals:
    // The operator switched the view from the menu.
    void ViewChanged();

  private:
    struct Batch {
        std::string bytes;
        std::int64_t ms;
    };
    void ShowPending() override;
    // What one batch adds to the text in the current view; `first`: the text is empty.
    QString Piece(const Batch& batch, bool first) const;
    int LinesOf(const QString& text) const;
    void ApplyWrap();

    std::size_t maxLines_;
    ReceiveView view_;
    std::vector<Batch> batches_;  // those the text holds
    QString text_;
    qsizetype unshown_ = 0;    // the end of text_ not laid out yet
    bool clearShown_ = false;  // the text was made anew: what is laid out goes first
    QAction* timeStampsAction_;
    QAction* hexAction_;
    QAction* wrapAction_;
};

}  // namespace kabinvox::ui
