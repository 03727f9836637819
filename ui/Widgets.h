#pragma once
// Small widgets of our own where Qt's differ from what the window's logic relies on.
// All of them live on the UI thread.

#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kabinvox::ui {

// The toolkit's resting colour of indicators and bars.
QColor BtnFace();

// The port list: an editable text over fixed names, and the system's ports after them,
// looked up afresh each time the list opens.
class PortComboBox : public QComboBox {
    Q_OBJECT
  public:
    PortComboBox(QWidget* parent, QStringList fixedNames);
    void showPopup() override;
    // Fixed names, then what the system reports now; the typed text stays.
    void Refresh();
    // Shows a port's name, decoded for the eye only: while its text stays, PortName gives the
    // name's own bytes, valid UTF-8 or not.
    void SetPortName(const std::string& name);
    // The port's name as the system takes it: the bytes set last while their text is shown,
    // else the text's UTF-8.
    std::string PortName() const;

  private:
    QStringList fixedNames_;
    QString namedText_;
    std::string namedBytes_;
};

// Tells an operator's click as the toolkit's controls do: pressed and released inside the
// control; the release that ends a double click is no click of its own.
class ClickTracker {
  public:
    void Press(const QMouseEvent* event);
    void DoubleClick() { pressed_ = false; }
    // True when the release completes a click on the widget.
    bool Release(const QWidget* widget, const QMouseEvent* event);

  private:
    bool pressed_ = false;
};

// A panel that paints its own colour; may hold children; a click is a signal.
class IndicatorPanel : public QFrame {
    Q_OBJECT
  public:
    explicit IndicatorPanel(QWidget* parent, QFrame::Shadow shadow = QFrame::Raised);
    void SetColor(const QColor& color);
    QColor Color() const { return color_; }

  signals:
    void Clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QColor color_;
    ClickTracker clicks_;
};

// A label that reports a click and a double click the way the operator made them: a double
// click arrives as a click and then a double click.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
  signals:
    void Click();
    void DblClick();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    ClickTracker clicks_;
};

// A read-out that keeps its left edge and its placed size, and grows to the right for a wider
// text as far as its parent leaves room; a text wider than that room gets a smaller font.
class ReadoutLabel : public ClickLabel {
    Q_OBJECT
  public:
    using ClickLabel::ClickLabel;
    void SetText(const QString& text);

  private:
    QFont font_;
    QSize placed_;
};

// A group box drawn as the form draws one: the frame's top line runs through the middle of the
// caption, which stands a little in from the left on the window's colour.
class FormGroupBox : public QGroupBox {
    Q_OBJECT
  public:
    FormGroupBox(const QString& title, QWidget* parent);
    // The outer edge of the etched frame.
    QRect FrameRect() const;
    // The caption's text box; empty without a caption.
    QRect CaptionRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Horizontal up-down arrows over a position. Click() comes only from the operator, once for
// each step that changes the position; SetPosition is silent.
class UpDownStepper : public QWidget {
    Q_OBJECT
  public:
    UpDownStepper(QWidget* parent, int min, int max, int position);
    int Position() const { return position_; }
    // Clamped into the range.
    void SetPosition(int position);
    // One operator step; false when the position is at its end.
    bool Step(int delta);
    QToolButton* Down() const { return down_; }
    QToolButton* Up() const { return up_; }

  signals:
    void Click();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int min_;
    int max_;
    int position_;
    QToolButton* down_;
    QToolButton* up_;
};

// A slider whose change notification comes for every position that an operator's move passes
// (drag, keys, wheel) and once more when the move ends; code that sets the position gets one
// only when it changes.
class TrackBar : public QSlider {
    Q_OBJECT
  public:
    TrackBar(QWidget* parent, int min, int max, int position);
    // Sets the position without a change notification.
    void SetPositionSilently(int position);

  signals:
    void Change();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    bool silent_ = false;
};

// A level bar that shows the nearest end for a position outside its range.
class LevelBar : public QProgressBar {
    Q_OBJECT
  public:
    LevelBar(QWidget* parent, int min, int max);
    void SetPosition(int position);
};

// The status bar: its colour is the link state; it keeps a status text that it does not paint.
class StatusBar : public QWidget {
    Q_OBJECT
  public:
    explicit StatusBar(QWidget* parent);
    void SetColor(const QColor& color);
    QColor Color() const { return color_; }
    void SetSimpleText(const QString& text) { simpleText_ = text; }
    const QString& SimpleText() const { return simpleText_; }
    // The text painted in the bar's panel.
    void SetPanelText(const QString& text);
    const QString& PanelText() const { return panelText_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
    QString simpleText_;
    QString panelText_;
};

// A read-only debug pane; a double click empties it. What it is given shows at once, or, when
// it showed something less than kShowInterval ago (or four times as long as that showing took),
// together with what follows until then: a stream of lines costs a few layouts a second, not one
// per line, and never most of the UI thread.
// Its context menu copies, selects all, saves to a file and clears, and carries whatever
// entries its owner adds.
class DebugPane : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kShowInterval{50};

    explicit DebugPane(QWidget* parent);
    virtual void Clear() = 0;
    // Everything given has been laid out.
    bool AllShown() const { return !showTimer_.isActive(); }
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
    void CancelShow() { showTimer_.stop(); }
    virtual void ShowPending() = 0;

  private:
    void ShowNow();

    QTimer showTimer_;
    QElapsedTimer sinceShown_;
    std::chrono::milliseconds showGap_ = kShowInterval;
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

// A pane that holds raw text; only CR LF breaks a line, and a long line wraps.
class StreamPane : public DebugPane {
    Q_OBJECT
  public:
    explicit StreamPane(QWidget* parent);
    // Laid out at once, however many lines it holds.
    void Append(const QString& more);
    const QString& Text() const { return text_; }
    // Lines as the pane shows them, wrapped ones counted; or as it would show the text given.
    int LineCount() const { return LinesOf(text_); }
    int LinesOf(const QString& text) const;
    void Clear() override;
    QString Content() const override { return text_; }

  private:
    void ShowPending() override;

    QString text_;
    qsizetype unshown_ = 0;  // the end of text_ not laid out yet
};

// The mode display: an edit line over a fixed list of items.
class ModeDisplay : public QFrame {
    Q_OBJECT
  public:
    ModeDisplay(QWidget* parent, QStringList items);
    // An index without an item leaves nothing selected and the display blank.
    void SelectItem(int index);
    void SetText(const QString& text);
    int ItemIndex() const { return itemIndex_; }
    QString Text() const;
    const QStringList& Items() const { return items_; }

  private:
    QStringList items_;
    int itemIndex_ = -1;
    QLineEdit* edit_;
};

}  // namespace kabinvox::ui
