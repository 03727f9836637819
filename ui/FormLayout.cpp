/*
 * Builds the window's controls at fixed pixel places and fills FormControls with pointers to them.
 * BuildForm sets up the window and its sideways scroll area, then runs the builders for the
 * connection column, mode strip, two stations and debug panes. The stations share one builder, fed
 * by kStationMembers for where each control is kept and by kStationLayouts for what differs. Fonts
 * are fitted once all controls exist, then captions are aligned and the tab order is chained.
 * PlaceClientArea, LayOutMeter and DebugViewLeft serve later changes of size, meter state and
 * window position.
 */
#include "ui/FormLayout.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "protocol/Protocol.h"
#include "ui/FormFonts.h"
#include "ui/ShownText.h"

namespace kabinvox::ui {

namespace p = protocol;

namespace {

constexpr int kFormWidth = 1025;  // the debug panes end here
// The stations and the mode strip end at x 537, inside this width; the debug panes start at 584,
// beyond it.
constexpr int kClientWidth = 544;
constexpr int kClientHeight = 415;
constexpr int kStatusBarHeight = 25;
constexpr int kPaneLineBound = 2000;
// The receive pane is emptied before a batch once it holds more lines than this, as the form does.
constexpr int kReceivePaneLines = 40;
constexpr QPoint kFirstPlace{662, 300};  // until the settings give one

// The form's texts; Form::tr gives them in the window's language.
class Form {
    // Sets the translation context to "Form", which the QT_TRANSLATE_NOOP marks below must name
    // too, or Form::tr would not find their translations.
    Q_DECLARE_TR_FUNCTIONS(Form)
};

// Marked here and translated at use: a constant at namespace scope is set before a translator can
// be installed.
const char* const kTalkTimeHint = QT_TRANSLATE_NOOP(
    "Form",
    "Время разговора. Одиночный <click> - обнуление, двойной - установка таймера на  (Макс. "
    "время разговора -10 сек.)");
// Named after the meter's state, not the button's action: this one offers switching on and shows
// while the meter is off.
const char* const kMeterOffCaption = QT_TRANSLATE_NOOP("Form", "Включить индикатор");
const char* const kMeterOnCaption = QT_TRANSLATE_NOOP("Form", "Выключить индикатор");

// A scroll area that scrolls only sideways: the form is kept as tall as the view.
class FormScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    // The base class goes first, as it updates the scroll bars and may thereby change the
    // viewport's height.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        FitHeight();
    }
    // The sideways bar coming or going resizes the viewport but not the scroll area, so the
    // viewport's own resize is followed as well. A 9-pixel bar leaves 381 of 390 rows, for
    // instance.
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::Resize) FitHeight();
        return QScrollArea::viewportEvent(event);
    }

  private:
    // Keeps the form's width, which gives the sideways scroll range. There is no widget until
    // BuildForm hands the form over, hence the null check.
    void FitHeight() {
        if (widget() != nullptr) widget()->resize(widget()->width(), viewport()->height());
    }
};

// The place is relative to the widget's parent, so the widget comes here already created under it.
// It is returned in its own type for direct assignment to a member.
template <class W>
W* Place(W* widget, const char* name, QRect place) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

QLabel* MakeLabel(const char* name, QWidget* parent, QRect place, const QString& text,
                  bool wrap = false) {
    auto* label = Place(new QLabel(text, parent), name, place);
    label->setWordWrap(wrap);
    // Aligned to the top so that PutOnBaseline can lower a caption by its top margin alone.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QFrame* MakePanel(const char* name, QWidget* parent, QRect place,
                  int style = QFrame::Panel | QFrame::Raised) {
    auto* panel = Place(new QFrame(parent), name, place);
    panel->setFrameStyle(style);
    return panel;
}

QGroupBox* MakeGroup(const char* name, QWidget* parent, QRect place, const QString& title) {
    return Place(new FormGroupBox(title, parent), name, place);
}

QPushButton* MakeButton(const char* name, QWidget* parent, QRect place, const QString& text) {
    return Place(new QPushButton(text, parent), name, place);
}

QLineEdit* MakeReadout(const char* name, QWidget* parent, QRect place) {
    auto* edit = Place(new QLineEdit(parent), name, place);
    edit->setReadOnly(true);
    // A click still allows selecting and copying the figure, while Tab passes the read-out by.
    edit->setFocusPolicy(Qt::ClickFocus);
    // Also cuts a longer text set by the program, not just typed input.
    edit->setMaxLength(6);
    edit->setFont(FormFont(FormFace::Courier, CharacterHeight{17}, true));
    return edit;
}

UpDownStepper* MakeStepper(QWidget* parent, QRect place, int start) {
    return Place(new UpDownStepper(parent, p::kVolumeMin, p::kVolumeMax, start), "", place);
}

TrackBar* MakeSlider(QWidget* parent, QRect place) {
    return Place(new TrackBar(parent, p::kVolumeMin, p::kVolumeMax, p::kVolumeMin), "", place);
}

// Keeps a station's control in its member, named by its form name.
template <class W>
W* Put(FormControls& c, const Member<W>& member, W* widget) {
    // Replaces the name the Make functions or Place gave, which is why BuildStation passes them no
    // real one.
    widget->setObjectName(QString::fromLatin1(member.name));
    // The dot binds tighter than the pointer-to-member operator, so member.pointer is read first
    // and then applied to c.
    c.*member.pointer = widget;
    return widget;
}

// What differs between the two station panels; everything else is the same for both.
struct StationLayout {
    int panelX;
    QRect title;
    const char* titleText;
    const char* presenceHint;
    const char* speakerTitle;
    const char* handsetTitle;
    // The driver's speaker stepper starts at 60 and the passenger's at the minimum; both handset
    // steppers start at the minimum.
    int speakerStepperStart;
    Qt::FocusPolicy levelBarFocus;
    int bevelX;
    int meterButtonWidth;
};

// Indexed by protocol::Station; the form's own spaces and places, kept as they are.
// clang-format off
const std::array<StationLayout, 2> kStationLayouts = {{
    {112, {64, 8, 70, 13}, QT_TRANSLATE_NOOP("Form", "ВОДИТЕЛЬ"),
        QT_TRANSLATE_NOOP("Form", "Установите флажок при наличии трубки водителя"),
        QT_TRANSLATE_NOOP("Form", "Громкость динамика"),
        QT_TRANSLATE_NOOP("Form", " Громкость трубки"),
        60,            Qt::TabFocus, 136, 121},
    {328, {72, 8, 71, 13}, QT_TRANSLATE_NOOP("Form", "ПАССАЖИР"),
        QT_TRANSLATE_NOOP("Form", "Установите флажок при наличии трубки пассажира"),
        QT_TRANSLATE_NOOP("Form", " Громкость динамика"),
        QT_TRANSLATE_NOOP("Form", "Громкость трубки"),
        p::kVolumeMin, Qt::NoFocus,  134, 129},
}};
// clang-format on

void BuildConnectionGroups(FormControls& c) {
    c.Panel1 = MakePanel("Panel1", c.form, {8, 8, 89, 73});
    c.cbPortName = Place(new PortComboBox(c.Panel1), "cbPortName", {8, 12, 73, 21});
    c.cbPortName->setMaxVisibleItems(10);
    c.cbPortName->setCurrentText(QStringLiteral("COM1"));
    // Both buttons take the same rectangle, so one of them has to be hidden at any time; btpOff is
    // at the start.
    c.btpOn = MakeButton("btpOn", c.Panel1, {8, 40, 73, 25}, Form::tr("Соединить"));
    c.btpOff = MakeButton("btpOff", c.Panel1, {8, 40, 73, 25}, Form::tr("Разъединить"));
    // Without a focus policy a click leaves the focus where it was, and neither button is in
    // SetTabOrder's chain.
    for (QPushButton* button : {c.btpOn, c.btpOff}) {
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    QPalette offPalette = c.btpOff->palette();
    offPalette.setColor(QPalette::ButtonText, Qt::black);
    c.btpOff->setPalette(offPalette);
    c.btpOff->setFont(FormFont(FormFace::MsSansSerif, CellHeight{15}));
    c.btpOff->hide();

    c.GroupBox28 = MakeGroup("GroupBox28", c.form, {8, 88, 89, 57}, QStringLiteral("Mute"));
    c.Panel33 = Place(new IndicatorPanel(c.GroupBox28), "Panel33", {8, 12, 73, 7});
    c.Panel33->setToolTip(Form::tr("Индикатор вкл/выкл состояния цепи \"MUTE\""));
    c.Button40 = MakeButton("Button40", c.GroupBox28, {8, 24, 73, 25}, QStringLiteral("On / Off"));
    c.Button40->setToolTip(Form::tr("Ручное управление эл. цепью \"MUTE\""));

    c.Panel2 = Place(new IndicatorPanel(c.form), "Panel2", {8, 152, 89, 81});
    c.Label9 = MakeLabel("Label9", c.Panel2, {16, 6, 63, 39},
                         Form::tr("Перегрузка усилителя динамиков"), true);
    c.Label9->setToolTip(Form::tr("Кликнуть для сброса"));
    c.Button2 = MakeButton("Button2", c.Panel2, {8, 50, 73, 25}, Form::tr("Сброс"));
    c.Button2->setToolTip(Form::tr("Сброс индикатора перегрузки/КЗ усилителя динамиков"));

    c.GroupBox2 = MakeGroup("GroupBox2", c.form, {8, 240, 89, 89}, Form::tr("Макс. время"));
    c.GroupBox2->setToolTip(Form::tr("Максимальное время разговора 1 .. 30мин."));
    c.Label10 = MakeLabel("Label10", c.GroupBox2, {8, 12, 53, 13}, Form::tr("разговора"));
    c.Edit5 = Place(new QLineEdit(QStringLiteral("10"), c.GroupBox2), "Edit5", {8, 28, 41, 21});
    c.Button1 = MakeButton("Button1", c.GroupBox2, {6, 56, 75, 25}, Form::tr("Применить"));

    c.GroupBox8 = MakeGroup("GroupBox8", c.form, {8, 336, 89, 49}, Form::tr("Устройство"));
    // Disabling the group disables BitBtn1 inside it too. The button can't be enabled on its own
    // while the group is off, so it is the group that has to be switched.
    c.GroupBox8->setEnabled(false);
    c.BitBtn1 = MakeButton("BitBtn1", c.GroupBox8, {8, 16, 75, 25}, Form::tr("Сохранить"));
    c.BitBtn1->setToolTip(Form::tr("Запомнить настройки в устройстве"));
}

void BuildModeStrip(const QWidget& window, FormControls& c) {
    c.Panel5 = MakePanel("Panel5", c.form, {112, 8, 425, 33});
    c.Label3 = MakeLabel("Label3", c.Panel5, {8, 10, 38, 13}, Form::tr("Режим:"));
    QStringList items;
    // The items are protocol's; their translations are filed under "Mode".
    for (std::string_view item : p::kModeItems) items.push_back(ShownText("Mode", item));
    c.ComboBox6 = Place(new ModeDisplay(c.Panel5, items), "ComboBox6", {56, 5, 257, 22});
    c.ComboBox6->setFont(FormFont(FormFace::MsSansSerif, CellHeight{18}, true));
    QPalette light = c.ComboBox6->palette();
    // The colour is copied from the window's palette now; a later change of that palette does not
    // reach this control.
    light.setColor(QPalette::Base, window.palette().color(QPalette::Midlight));
    c.ComboBox6->setPalette(light);
    c.Label11 =
        MakeLabel("Label11", c.Panel5, {320, 3, 56, 26}, Form::tr("Время разговора:"), true);
    c.Label27 = Place(new ReadoutLabel(kTalkTimeZero, c.Panel5), "Label27", {380, 8, 29, 16});
    c.Label27->setFont(FormFont(FormFace::Default, CellHeight{17}, true));
    // The hint holds "<click>", which a tooltip would take for markup.
    c.Label27->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>")
                              .arg(Form::tr(kTalkTimeHint).toHtmlEscaped()));
}

// Builds one station from the top down. Children are placed relative to their panel or group, so
// panelX alone moves the whole station. Put stores each control through its member pointer and
// returns it for further setup.
void BuildStation(FormControls& c, const StationMembers& m, const StationLayout& l) {
    QFrame* panel =
        Put(c, m.panel,
            MakePanel("", c.form, {l.panelX, 46, 209, 339}, QFrame::StyledPanel | QFrame::Sunken));

    QLabel* title = Put(c, m.title, MakeLabel("", panel, l.title, Form::tr(l.titleText)));
    title->setFont(FormFont(FormFace::MsSansSerif, CellHeight{15}, true));

    QCheckBox* presence = Put(c, m.presence,
                              Place(new QCheckBox(Form::tr("Трубка присутствует в системе"), panel),
                                    "", {8, 24, 193, 17}));
    presence->setChecked(true);
    presence->setToolTip(Form::tr(l.presenceHint));

    QGroupBox* indicators = Put(c, m.indicators, MakeGroup("", panel, {8, 40, 193, 41}, {}));
    Put(c, m.callIndicator, Place(new IndicatorPanel(indicators), "", {8, 16, 17, 17}))
        ->setToolTip(Form::tr("Индикатор нажатия кнопки"));
    Put(c, m.callCaption,
        MakeLabel("", indicators, {32, 10, 40, 26}, Form::tr("Кнопка нажата"), true));
    Put(c, m.handsetIndicator, Place(new IndicatorPanel(indicators), "", {112, 16, 17, 17}))
        ->setToolTip(Form::tr("Индикатор поднятия трубки"));
    Put(c, m.handsetCaption,
        MakeLabel("", indicators, {136, 10, 41, 26}, Form::tr("Трубка поднята"), true));

    QGroupBox* speaker =
        Put(c, m.speakerGroup, MakeGroup("", panel, {8, 88, 193, 89}, Form::tr(l.speakerTitle)));
    Put(c, m.speakerReadout, MakeReadout("", speaker, {16, 24, 81, 24}));
    Put(c, m.speakerStepper, MakeStepper(speaker, {128, 24, 53, 25}, l.speakerStepperStart));
    Put(c, m.speakerSlider, MakeSlider(speaker, {1, 56, 190, 25}));

    QGroupBox* handset =
        Put(c, m.handsetGroup, MakeGroup("", panel, {8, 184, 193, 97}, Form::tr(l.handsetTitle)));
    Put(c, m.handsetVolumeCaption,
        MakeLabel("", handset, {8, 22, 55, 26}, Form::tr("Громкость приема"), true));
    Put(c, m.handsetReadout, MakeReadout("", handset, {75, 24, 49, 24}));
    Put(c, m.handsetStepper, MakeStepper(handset, {128, 24, 53, 25}, p::kVolumeMin));
    Put(c, m.handsetSlider, MakeSlider(handset, {1, 56, 190, 25}));

    QGroupBox* meter =
        Put(c, m.meterGroup,
            MakeGroup("", panel, {8, 288, 193, 45}, Form::tr("Уровень сигнала микрофона")));
    meter->setToolTip(Form::tr("Уровень сигнала микрофона. Кликните для включения"));
    LevelBar* bar =
        Put(c, m.levelBar,
            Place(new LevelBar(meter, kLevelBarLowest, kLevelBarHighest), "", {8, 15, 177, 10}));
    // The driver's bar can take the focus by Tab and stands in SetTabOrder's chain; the
    // passenger's takes none and is left out.
    bar->setFocusPolicy(l.levelBarFocus);
    // Bar, divider and figure start hidden and the button starts in its meter-off place, y 17 and
    // height 24. LayOutMeter restores the same numbers, so change both together.
    bar->hide();
    QFrame* bevel =
        Put(c, m.bevel, MakePanel("", meter, {l.bevelX, 8, 9, 25}, QFrame::VLine | QFrame::Raised));
    bevel->hide();
    QLabel* figure =
        Put(c, m.levelFigure, MakeLabel("", meter, {155, 23, 6, 13}, QStringLiteral("0")));
    figure->setMinimumWidth(6);
    // Grows the label from its 6 by 13 place to the size of "0". No layout manages it, so a longer
    // figure needs sizing again.
    figure->adjustSize();
    figure->hide();
    Put(c, m.meterButton,
        MakeButton("", meter, {8, 17, l.meterButtonWidth, 24}, Form::tr(kMeterOffCaption)));
}

void BuildDebugArea(FormControls& c) {
    const QFont courier = FormFont(FormFace::Courier, CharacterHeight{15});
    c.Label101 = MakeLabel("Label101", c.form, {584, 0, 115, 13}, Form::tr("ОТЛАДКА: вых. буфер"));
    // Neighbouring panes overlap by one pixel: this one covers 584 to 720 and Memo3 starts at 720.
    // Memo2 ends at 872 + 153 = 1025, which is kFormWidth.
    c.Memo1 = Place(new LinePane(c.form, kPaneLineBound), "Memo1", {584, 16, 137, 521});
    c.Label14 =
        MakeLabel("Label14", c.form, {720, 0, 152, 13}, Form::tr("ОТЛАДКА: вх. буфер парсера"));
    c.Memo3 = Place(new StreamPane(c.form, kReceivePaneLines), "Memo3", {720, 16, 153, 521});
    c.Label103 = MakeLabel("Label103", c.form, {920, 0, 40, 13}, Form::tr("Ошибки"));
    c.Memo2 = Place(new LinePane(c.form, kPaneLineBound), "Memo2", {872, 16, 153, 521});
    for (DebugPane* pane : c.DebugPanes()) pane->setFont(courier);
    // Memo1 is a tab stop in SetTabOrder's chain; the other two panes take the focus by a click.
    c.Memo1->setFocusPolicy(Qt::StrongFocus);
    c.Memo3->setFocusPolicy(Qt::ClickFocus);
    c.Memo2->setFocusPolicy(Qt::ClickFocus);
    c.CheckBox5 =
        Place(new QCheckBox(Form::tr("Отладка"), c.form), "CheckBox5", {192, 432, 81, 17});
    c.CheckBox5->setToolTip(
        Form::tr("Показать или скрыть отладку (%1). Панели открываются справа; у края экрана "
                 "окно сдвигается влево и возвращается, когда отладка скрыта")
            .arg(kDebugShortcut.toString(QKeySequence::NativeText)));
}

// Lowers the caption, within its place, until its last line stands on the read-out's line.
void PutOnBaseline(QLabel* caption, const QLabel* readout) {
    // Needs the caption's final font, so it runs after FitTexts. Both labels must share a parent,
    // since their y positions are compared directly.
    const QFontMetrics metrics(caption->font());
    const int lineHeight = metrics.height();
    // Counts the wrapped lines by dividing the text's height by one line's; at least one is
    // assumed, so an empty text counts as a line.
    const int lines = std::max(
        1,
        metrics.boundingRect(caption->contentsRect(), Qt::TextWordWrap, caption->text()).height() /
            lineHeight);
    // The read-out centres its line as the painter does: a line taller than its place by an odd
    // number of pixels stands half a pixel higher, which the glyphs round to a whole one.
    const QFontMetrics readoutMetrics(readout->font());
    // A 17-pixel line in a 16-pixel place gives -0.5, floored to -1; integer division would give 0
    // and put the baseline a pixel too low.
    const int centred = static_cast<int>(
        std::floor((readout->contentsRect().height() - readoutMetrics.height()) / 2.0));
    const int baseline =
        readout->y() + readout->contentsRect().top() + centred + readoutMetrics.ascent();
    // With the baseline at 21, the caption at y 3 and lines of height 12 and ascent 10, one line
    // is lowered by 21 - 3 - 10 = 8. Two lines give -4, which the clamp below turns into 0.
    const int lowered = baseline - caption->y() - (lines - 1) * lineHeight - metrics.ascent();
    const int room = caption->contentsRect().height() - lines * lineHeight;
    // The inner max keeps the clamp's upper bound from falling below its lower one when the text
    // is taller than its place.
    caption->setContentsMargins(0, std::clamp(lowered, 0, std::max(room, 0)), 0, 0);
}

// The controls that play one part, on both stations or side by side, and so share one size.
QList<QList<QWidget*>> Roles(const FormControls& c) {
    QList<QList<QWidget*>> roles = {{c.Label101, c.Label14, c.Label103}};
    // Makes one role of the named members from both stations, so two members give four controls.
    // FitTexts starts from the first control's font and gives the result to all, so a role's
    // controls must share face and weight.
    const auto both = [&](auto... members) {
        QList<QWidget*> role;
        for (const StationMembers& station : kStationMembers)
            (role.push_back(c.*((station.*members).pointer)), ...);
        roles.push_back(role);
    };
    both(&StationMembers::title);
    both(&StationMembers::presence);
    both(&StationMembers::callCaption, &StationMembers::handsetCaption);
    both(&StationMembers::handsetVolumeCaption);
    both(&StationMembers::meterButton);
    return roles;
}

void SetTabOrder(FormControls& c) {
    const std::initializer_list<QWidget*> chain = {
        c.cbPortName, c.BitBtn1,   c.CheckBox5,    c.Memo1,     c.Button40,  c.UpDown2, c.TrackBar2,
        c.TrackBar1,  c.UpDown1,   c.ProgressBar1, c.Button3,   c.CheckBox1, c.UpDown3, c.TrackBar3,
        c.UpDown4,    c.TrackBar4, c.Button4,      c.CheckBox2, c.Button2,   c.Button1, c.Edit5};
    QWidget* previous = nullptr;
    // Qt links tab stops in pairs, so the chain is joined neighbour by neighbour from the front.
    // The widgets must already be in one window.
    for (QWidget* widget : chain) {
        if (previous != nullptr) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace

// The members of FormControls have no initial values, so c may not be read before this has filled
// it.
void BuildForm(QWidget& window, FormControls& c) {
    window.setObjectName(QStringLiteral("fmScale"));
    window.setWindowTitle(QStringLiteral("Kabinvox v" KABINVOX_VERSION));
    window.setFont(FormFont(FormFace::MsSansSerif, CellHeight{15}));
    window.move(kFirstPlace);
    window.setFixedSize(kClientWidth, kClientHeight);

    c.scrollArea = new FormScrollArea(&window);
    c.scrollArea->setFrameShape(QFrame::NoFrame);
    c.scrollArea->setFocusPolicy(Qt::NoFocus);  // no tab stop of its own
    c.scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    c.scrollArea->setWidgetResizable(false);
    // A slim bar: it shares the bottom rows of the form with the station panels.
    c.scrollArea->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar { height: 9px; }"));
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    // It is sized first because setWidget would otherwise give it its size hint.
    c.form = new QWidget;
    c.form->resize(kFormWidth, kClientHeight - kStatusBarHeight);
    c.scrollArea->setWidget(c.form);

    BuildConnectionGroups(c);
    BuildModeStrip(window, c);
    for (std::size_t i = 0; i < kStationMembers.size(); ++i)
        BuildStation(c, kStationMembers[i], kStationLayouts[i]);
    BuildDebugArea(c);
    // A child of the window, not of the form, so it stays put when the form scrolls.
    // PlaceClientArea gives it its place.
    c.StatusBar1 = Place(new StatusBar(&window), "StatusBar1", {});

    // Runs after all the builders, since Roles reads the controls' pointers and FitTexts searches
    // the form's children, hidden ones included.
    FitTexts(c.form, Roles(c));
    PutOnBaseline(c.Label11, c.Label27);
    PlaceClientArea(window, c);
    SetTabOrder(c);
}

// No layout follows the window's size, so this has to run again after each change of it. A height
// of 415 gives the scroll area 390 rows and puts the status bar at y 390.
void PlaceClientArea(const QWidget& window, FormControls& c) {
    c.scrollArea->setGeometry(0, 0, window.width(), window.height() - kStatusBarHeight);
    c.StatusBar1->setGeometry(0, window.height() - kStatusBarHeight, window.width(),
                              kStatusBarHeight);
}

// Switches both stations' meters together; the text, place and font of the buttons follow the same
// flag.
void LayOutMeter(const QWidget& window, FormControls& c, bool on) {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             c.ProgressBar1, c.Label13, c.ProgressBar2, c.Label12, c.Bevel3, c.Bevel2})
        widget->setVisible(on);
    for (QPushButton* button : {c.Button3, c.Button4}) {
        button->setText(Form::tr(on ? kMeterOnCaption : kMeterOffCaption));
        // The lower edge stays at 41 in both states, 27 + 14 or 17 + 24. The shorter button leaves
        // room for the bar, which ends at 25.
        button->setGeometry(button->x(), on ? 27 : 17, button->width(), on ? 14 : 24);
    }
    // Both stations' buttons in one size, as at the start.
    const QFont font = FittingFont({c.Button3, c.Button4}, window.font());
    // The fit started from the window's font, not the buttons' own: FittingFont can shrink a size
    // but not raise it, so the text would stay small once the button is tall again.
    for (QPushButton* button : {c.Button3, c.Button4}) button->setFont(font);
}

int DebugViewLeft(int left, const QRect& workArea) {
    // The left position at which a window kDebugOnWidth wide ends on the work area's last pixel;
    // right() is that pixel, hence the + 1.
    const int fitted = workArea.right() + 1 - kDebugOnWidth;
    // If that width were 1000 on a work area from 0 to 1919, fitted would be 920: 662 stays and
    // 1200 becomes 920. On an area narrower than the window the result is the area's left edge, so
    // the right part runs off the screen.
    return left <= fitted ? left : std::max(workArea.left(), fitted);
}

}  // namespace kabinvox::ui
