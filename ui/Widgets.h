#pragma once
// Small widgets of our own where Qt's differ from what the window's logic relies on.
// All of them live on the UI thread.

#include <QColor>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <string>

namespace kabinvox::ui {

// The toolkit's resting colour of indicators and bars.
QColor BtnFace();

// A read-out's text (and a bar's fill) greyed while what it shows is old, and as before once it
// is fresh again.
void ShowTextStale(QWidget& readout, bool stale);
bool TextStale(const QWidget& readout);

// The warning mark beside a text: a yellow triangle with an exclamation mark, drawn to fit the
// box.
void PaintWarningMark(QPainter& painter, const QRect& box);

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
    // An old colour shows washed out and hatched; Color() stays what it was.
    void SetStale(bool stale);
    bool Stale() const { return stale_; }

  signals:
    void Clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QColor color_;
    bool stale_ = false;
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

// How the status bar's panel shows its text: as it is, or as a warning, in a colour of its own
// with the warning mark before it, over the bar's colour.
enum class PanelLook : std::uint8_t { Plain, Warning };

// The recording's mark at the status bar's right end: a red dot and a word while a recording
// runs, the file in its hint; the warning mark and a word once one stopped by itself, the reason
// in its hint; hidden otherwise.
class RecordingMark : public QWidget {
    Q_OBJECT
  public:
    enum class State : std::uint8_t { Hidden, Running, Stopped };
    explicit RecordingMark(QWidget* parent);
    void Show(State state, const QString& hint);
    State Shown() const { return state_; }
    QString Text() const;
    // The dot's or the warning mark's box.
    QRect MarkRect() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    State state_ = State::Hidden;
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
    void SetPanelText(const QString& text, PanelLook look = PanelLook::Plain);
    const QString& PanelText() const { return panelText_; }
    PanelLook Look() const { return look_; }
    // Where the warning mark is painted; empty in the plain look.
    QRect WarningMarkRect() const;
    void ShowRecording(RecordingMark::State state, const QString& hint);
    const RecordingMark& Recording() const { return *recording_; }
    // The colour of the panel's text in its look.
    QColor TextColor() const;
    // Where the panel's text is painted, beside the warning mark and the recording's, and in
    // what font: a text wider than the place is cut.
    QRect TextRect() const;
    QFont TextFont() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRect PanelRect() const;
    void PlaceRecording();

    QColor color_;
    QString simpleText_;
    QString panelText_;
    PanelLook look_ = PanelLook::Plain;
    RecordingMark* recording_;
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
