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
#include <string>

namespace kabinvox::ui {

// The toolkit's resting colour of indicators and bars.
QColor BtnFace();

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
