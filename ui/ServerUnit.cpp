#include "ServerUnit.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <variant>

#include "CodePage.h"
#include "FormFonts.h"
#include "IntegerText.h"
#include "Protocol.h"
#include "Sequences.h"

namespace kabinvox::ui {

namespace p = protocol;

namespace {

constexpr int kFormWidth = 1025;  // the debug panes end here
constexpr int kClientWidth = 544;
constexpr int kClientHeight = 415;
constexpr int kStatusBarHeight = 25;
constexpr int kDebugOnWidth = 1047;
constexpr int kDebugOffWidth = 575;
constexpr int kPaneLineBound = 2000;
constexpr int kMemo1Lines = 40;
constexpr int kMemo3Lines = 40;

const QString kTalkTimeZero = QStringLiteral("0:00");
const QString kTalkTimeHint = QStringLiteral(
    "Время разговора. Одиночный <click> - обнуление, двойной - установка таймера на  (Макс. "
    "время разговора -10 сек.)");
const QString kMaxTalkTimeMessage = QStringLiteral("Введите целое число от 1 до 30");
const QString kSkippedLines = QStringLiteral("… %1 строк пропущено");
const QString kMeterOffCaption = QStringLiteral("Включить индикатор");
const QString kMeterOnCaption = QStringLiteral("Выключить индикатор");

// A scroll area that scrolls only sideways: the form is kept as tall as the view.
class FormScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        FitHeight();
    }
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::Resize) FitHeight();
        return QScrollArea::viewportEvent(event);
    }

  private:
    void FitHeight() {
        if (widget() != nullptr) widget()->resize(widget()->width(), viewport()->height());
    }
};

template <class W>
W* Place(W* widget, int x, int y, int width, int height) {
    widget->setGeometry(x, y, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, QRect place, const QString& text, bool wrap = false) {
    auto* label =
        Place(new QLabel(text, parent), place.x(), place.y(), place.width(), place.height());
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QFrame* MakePanel(QWidget* parent, QRect place, QFrame::Shadow shadow = QFrame::Raised) {
    auto* panel = Place(new QFrame(parent), place.x(), place.y(), place.width(), place.height());
    panel->setFrameStyle(QFrame::Panel | shadow);
    return panel;
}

QGroupBox* MakeGroup(QWidget* parent, QRect place, const QString& title) {
    return Place(new FormGroupBox(title, parent), place.x(), place.y(), place.width(),
                 place.height());
}

QPushButton* MakeButton(QWidget* parent, QRect place, const QString& text) {
    return Place(new QPushButton(text, parent), place.x(), place.y(), place.width(),
                 place.height());
}

QLineEdit* MakeReadout(QWidget* parent, QRect place) {
    auto* edit = Place(new QLineEdit(parent), place.x(), place.y(), place.width(), place.height());
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setMaxLength(6);
    edit->setFont(FormFont(FormFace::Courier, CharacterHeight{17}, true));
    return edit;
}

QString FromBytes(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

struct TfmScale::StationControls {
    QCheckBox* presence;
    IndicatorPanel* handsetIndicator;
    QLabel* handsetCaption;
    QGroupBox* handsetGroup;
    LevelBar* levelBar;
    QLabel* levelFigure;
    IndicatorPanel* callIndicator;
};

TfmScale::StationControls TfmScale::Station(p::Station station) {
    if (station == p::Station::Driver)
        return {CheckBox1, Panel8, Label6, GroupBox3, ProgressBar1, Label13, Panel7};
    return {CheckBox2, Panel10, Label8, GroupBox7, ProgressBar2, Label12, Panel9};
}

TfmScale::TfmScale(serial::ComPort& port, MessageBoxes& messages, std::uint16_t commandKey)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      port_(port),
      messages_(messages),
      commandKey_(commandKey) {
    setObjectName(QStringLiteral("fmScale"));
    setWindowTitle(QStringLiteral("Kabinvox v2.06"));
    setFont(FormFont(FormFace::MsSansSerif, CellHeight{15}));
    move(662, 300);
    setFixedSize(kClientWidth, kClientHeight);

    scrollArea = new FormScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFocusPolicy(Qt::NoFocus);  // no tab stop of its own
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setWidgetResizable(false);
    // A slim bar: it shares the bottom rows of the form with the station panels.
    scrollArea->horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar { height: 9px; }"));
    form = new QWidget;
    form->resize(kFormWidth, kClientHeight - kStatusBarHeight);
    scrollArea->setWidget(form);

    BuildConnectionGroups();
    BuildModeStrip();
    BuildStation(p::Station::Driver);
    BuildStation(p::Station::Passenger);
    BuildDebugArea();

    StatusBar1 = new StatusBar(this);

    TimerTX = new QTimer(this);
    TimerTX->setInterval(kConnectionMarkerInterval);
    Timer1 = new QTimer(this);
    Timer1->setInterval(kPollInterval);

    channels_ = {{
        {p::Channel::DriverSpeaker, TrackBar1, UpDown1, Edit1},
        {p::Channel::DriverHandset, TrackBar2, UpDown2, Edit2},
        {p::Channel::PassengerSpeaker, TrackBar3, UpDown3, Edit3},
        {p::Channel::PassengerHandset, TrackBar4, UpDown4, Edit4},
    }};

    FitTexts(form);
    LayOutClientArea();
    SetTabOrder();
    ConnectHandlers();
}

void TfmScale::BuildConnectionGroups() {
    Panel1 = MakePanel(form, {8, 8, 89, 73});
    QStringList comPorts;
    for (int i = 1; i <= 10; ++i) comPorts.push_back(QStringLiteral("COM%1").arg(i));
    cbPortName = Place(new PortComboBox(Panel1, comPorts), 8, 12, 73, 21);
    cbPortName->setMaxVisibleItems(10);
    cbPortName->setCurrentText(QStringLiteral("COM1"));
    btpOn = MakeButton(Panel1, {8, 40, 73, 25}, QStringLiteral("Соединить"));
    btpOff = MakeButton(Panel1, {8, 40, 73, 25}, QStringLiteral("Разъединить"));
    for (QPushButton* button : {btpOn, btpOff}) {
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    QPalette offPalette = btpOff->palette();
    offPalette.setColor(QPalette::ButtonText, Qt::black);
    btpOff->setPalette(offPalette);
    btpOff->setFont(FormFont(FormFace::MsSansSerif, CellHeight{15}));
    btpOff->hide();

    GroupBox28 = MakeGroup(form, {8, 88, 89, 57}, QStringLiteral("Mute"));
    Panel33 = Place(new IndicatorPanel(GroupBox28), 8, 12, 73, 7);
    Panel33->setToolTip(QStringLiteral("Индикатор вкл/выкл состояния цепи \"MUTE\""));
    Button40 = MakeButton(GroupBox28, {8, 24, 73, 25}, QStringLiteral("On / Off"));
    Button40->setToolTip(QStringLiteral("Ручное управление эл. цепью \"MUTE\""));

    Panel2 = Place(new IndicatorPanel(form), 8, 152, 89, 81);
    Label9 =
        MakeLabel(Panel2, {16, 6, 63, 39}, QStringLiteral("Перегрузка усилителя динамиков"), true);
    Label9->setToolTip(QStringLiteral("Кликнуть для сброса"));
    Button2 = MakeButton(Panel2, {8, 50, 73, 25}, QStringLiteral("Сброс"));
    Button2->setToolTip(QStringLiteral("Сброс индикатора перегрузки/КЗ усилителя динамиков"));

    GroupBox2 = MakeGroup(form, {8, 240, 89, 89}, QStringLiteral("Макс. время"));
    GroupBox2->setToolTip(QStringLiteral("Максимальное время разговора 1 .. 30мин."));
    Label10 = MakeLabel(GroupBox2, {8, 12, 53, 13}, QStringLiteral("разговора"));
    Edit5 = Place(new QLineEdit(QStringLiteral("10"), GroupBox2), 8, 28, 41, 21);
    Button1 = MakeButton(GroupBox2, {6, 56, 75, 25}, QStringLiteral("Применить"));

    GroupBox8 = MakeGroup(form, {8, 336, 89, 49}, QStringLiteral("Устройство"));
    GroupBox8->setEnabled(false);
    BitBtn1 = MakeButton(GroupBox8, {8, 16, 75, 25}, QStringLiteral("Сохранить"));
    BitBtn1->setToolTip(QStringLiteral("Запомнить настройки в устройстве"));
}

void TfmScale::BuildModeStrip() {
    Panel5 = MakePanel(form, {112, 8, 425, 33});
    Label3 = MakeLabel(Panel5, {8, 10, 38, 13}, QStringLiteral("Режим:"));
    QStringList items;
    for (std::string_view item : p::kModeItems)
        items.push_back(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
    ComboBox6 = Place(new ModeDisplay(Panel5, items), 56, 5, 257, 22);
    ComboBox6->setFont(FormFont(FormFace::MsSansSerif, CellHeight{18}, true));
    QPalette light = ComboBox6->palette();
    light.setColor(QPalette::Base, palette().color(QPalette::Midlight));
    ComboBox6->setPalette(light);
    Label11 = MakeLabel(Panel5, {320, 3, 56, 26}, QStringLiteral("Время разговора:"), true);
    Label27 = Place(new ReadoutLabel(kTalkTimeZero, Panel5), 380, 8, 29, 16);
    Label27->setFont(FormFont(FormFace::Default, CellHeight{17}, true));
    // The hint holds "<click>", which a tooltip would take for markup.
    Label27->setToolTip(
        QStringLiteral("<p style='white-space:pre'>%1</p>").arg(kTalkTimeHint.toHtmlEscaped()));
}

void TfmScale::BuildStation(p::Station station) {
    const bool driver = station == p::Station::Driver;
    QFrame*& panel = driver ? Panel3 : Panel4;
    panel = MakePanel(form, {driver ? 112 : 328, 46, 209, 339}, QFrame::Sunken);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    QLabel*& title = driver ? Label1 : Label2;
    title = MakeLabel(panel, {driver ? 64 : 72, 8, driver ? 70 : 71, 13},
                      driver ? QStringLiteral("ВОДИТЕЛЬ") : QStringLiteral("ПАССАЖИР"));
    title->setFont(FormFont(FormFace::MsSansSerif, CellHeight{15}, true));

    QCheckBox*& presence = driver ? CheckBox1 : CheckBox2;
    presence = Place(new QCheckBox(QStringLiteral("Трубка присутствует в системе"), panel), 8, 24,
                     193, 17);
    presence->setChecked(true);
    presence->setToolTip(driver ? QStringLiteral("Установите флажок при наличии трубки водителя")
                                : QStringLiteral("Установите флажок при наличии трубки пассажира"));

    QGroupBox*& indicators = driver ? GroupBox4 : GroupBox5;
    indicators = MakeGroup(panel, {8, 40, 193, 41}, QString());
    IndicatorPanel*& button = driver ? Panel7 : Panel9;
    button = Place(new IndicatorPanel(indicators), 8, 16, 17, 17);
    button->setToolTip(QStringLiteral("Индикатор нажатия кнопки"));
    (driver ? Label5 : Label7) =
        MakeLabel(indicators, {32, 10, 40, 26}, QStringLiteral("Кнопка нажата"), true);
    IndicatorPanel*& handset = driver ? Panel8 : Panel10;
    handset = Place(new IndicatorPanel(indicators), 112, 16, 17, 17);
    handset->setToolTip(QStringLiteral("Индикатор поднятия трубки"));
    (driver ? Label6 : Label8) =
        MakeLabel(indicators, {136, 10, 41, 26}, QStringLiteral("Трубка поднята"), true);

    QGroupBox*& speaker = driver ? GroupBox1 : GroupBox6;
    speaker = MakeGroup(
        panel, {8, 88, 193, 89},
        driver ? QStringLiteral("Громкость динамика") : QStringLiteral(" Громкость динамика"));
    (driver ? Edit1 : Edit3) = MakeReadout(speaker, {16, 24, 81, 24});
    (driver ? UpDown1 : UpDown3) =
        Place(new UpDownStepper(speaker, p::kVolumeMin, p::kVolumeMax, driver ? 60 : p::kVolumeMin),
              128, 24, 53, 25);
    (driver ? TrackBar1 : TrackBar3) =
        Place(new TrackBar(speaker, p::kVolumeMin, p::kVolumeMax, p::kVolumeMin), 1, 56, 190, 25);

    QGroupBox*& handsetGroup = driver ? GroupBox3 : GroupBox7;
    handsetGroup = MakeGroup(
        panel, {8, 184, 193, 97},
        driver ? QStringLiteral(" Громкость трубки") : QStringLiteral("Громкость трубки"));
    (driver ? Label106 : Label107) =
        MakeLabel(handsetGroup, {8, 22, 55, 26}, QStringLiteral("Громкость приема"), true);
    (driver ? Edit2 : Edit4) = MakeReadout(handsetGroup, {75, 24, 49, 24});
    (driver ? UpDown2 : UpDown4) =
        Place(new UpDownStepper(handsetGroup, p::kVolumeMin, p::kVolumeMax, p::kVolumeMin), 128, 24,
              53, 25);
    (driver ? TrackBar2 : TrackBar4) = Place(
        new TrackBar(handsetGroup, p::kVolumeMin, p::kVolumeMax, p::kVolumeMin), 1, 56, 190, 25);

    QGroupBox*& meter = driver ? GroupBox10 : GroupBox11;
    meter = MakeGroup(panel, {8, 288, 193, 45}, QStringLiteral("Уровень сигнала микрофона"));
    meter->setToolTip(QStringLiteral("Уровень сигнала микрофона. Кликните для включения"));
    LevelBar*& bar = driver ? ProgressBar1 : ProgressBar2;
    bar = Place(new LevelBar(meter, 30, 80), 8, 15, 177, 10);
    bar->setFocusPolicy(driver ? Qt::TabFocus : Qt::NoFocus);
    bar->hide();
    QFrame*& bevel = driver ? Bevel3 : Bevel2;
    bevel = Place(new QFrame(meter), driver ? 136 : 134, 8, 9, 25);
    bevel->setFrameStyle(QFrame::VLine | QFrame::Raised);
    bevel->hide();
    QLabel*& figure = driver ? Label13 : Label12;
    figure = MakeLabel(meter, {155, 23, 6, 13}, QStringLiteral("0"));
    figure->setMinimumWidth(6);
    figure->adjustSize();
    figure->hide();
    (driver ? Button3 : Button4) =
        MakeButton(meter, {8, 17, driver ? 121 : 129, 24}, kMeterOffCaption);
}

void TfmScale::BuildDebugArea() {
    const QFont courier = FormFont(FormFace::Courier, CharacterHeight{15});
    Label101 = MakeLabel(form, {584, 0, 115, 13}, QStringLiteral("ОТЛАДКА: вых. буфер"));
    Memo1 = Place(new LinePane(form, kPaneLineBound), 584, 16, 137, 521);
    Label14 = MakeLabel(form, {720, 0, 152, 13}, QStringLiteral("ОТЛАДКА: вх. буфер парсера"));
    Memo3 = Place(new StreamPane(form), 720, 16, 153, 521);
    Label103 = MakeLabel(form, {920, 0, 40, 13}, QStringLiteral("Ошибки"));
    Memo2 = Place(new LinePane(form, kPaneLineBound), 872, 16, 153, 521);
    for (DebugPane* pane : {static_cast<DebugPane*>(Memo1), static_cast<DebugPane*>(Memo3),
                            static_cast<DebugPane*>(Memo2)})
        pane->setFont(courier);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo3->setFocusPolicy(Qt::ClickFocus);
    Memo2->setFocusPolicy(Qt::ClickFocus);
    CheckBox5 = Place(new QCheckBox(QStringLiteral("Отладка"), form), 192, 432, 81, 17);
}

void TfmScale::SetTabOrder() {
    const std::initializer_list<QWidget*> chain = {
        cbPortName, BitBtn1,   CheckBox5,    Memo1,     Button40,  UpDown2, TrackBar2,
        TrackBar1,  UpDown1,   ProgressBar1, Button3,   CheckBox1, UpDown3, TrackBar3,
        UpDown4,    TrackBar4, Button4,      CheckBox2, Button2,   Button1, Edit5};
    QWidget* previous = nullptr;
    for (QWidget* widget : chain) {
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
}

void TfmScale::ConnectHandlers() {
    connect(btpOn, &QPushButton::clicked, this, &TfmScale::ConnectRequested);
    connect(btpOff, &QPushButton::clicked, this, &TfmScale::DisconnectRequested);
    connect(TimerTX, &QTimer::timeout, this, [] {});
    connect(Timer1, &QTimer::timeout, this, &TfmScale::Timer1Timer);
    connect(CheckBox5, &QCheckBox::clicked, this, &TfmScale::CheckBox5Click);
    for (VolumeChannel& channel : channels_) {
        connect(channel.stepper, &UpDownStepper::Click, this,
                [this, &channel] { UpDownClick(channel); });
        connect(channel.slider, &TrackBar::Change, this,
                [this, &channel] { TrackBarChange(channel); });
    }
    connect(Button40, &QPushButton::clicked, this, &TfmScale::Button40Click);
    connect(Button1, &QPushButton::clicked, this, &TfmScale::Button1Click);
    connect(Label27, &ClickLabel::Click, this, &TfmScale::Label27Click);
    connect(Label27, &ClickLabel::DblClick, this, &TfmScale::Label27DblClick);
    connect(CheckBox1, &QCheckBox::clicked, this, &TfmScale::HandsetCheckBoxClick);
    connect(CheckBox2, &QCheckBox::clicked, this, &TfmScale::HandsetCheckBoxClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmScale::BitBtn1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmScale::Button2Click);
    connect(Panel10, &IndicatorPanel::Clicked, this, &TfmScale::Panel10Click);
    connect(Button3, &QPushButton::clicked, this, &TfmScale::MeterButtonClick);
    connect(Button4, &QPushButton::clicked, this, &TfmScale::MeterButtonClick);
}

void TfmScale::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutClientArea();
}

void TfmScale::LayOutClientArea() {
    scrollArea->setGeometry(0, 0, width(), height() - kStatusBarHeight);
    StatusBar1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

void TfmScale::SetOuterWidth(int width) {
    const int frame = frameGeometry().width() - geometry().width();
    setFixedWidth(width - frame);
}

// --- sender

void TfmScale::SendCommand() {
    // No sender makes either; the line would not fit the buffer or say anything.
    if (CurrentCommand.empty() || CurrentCommand.size() >= TxBuffer.size()) return;
    if (CheckBox5->isChecked()) {
        if (Memo1->LineCount() == kMemo1Lines) Memo1->Clear();
        Memo1->AddLine(FromBytes(CurrentCommand));
    }
    std::copy(CurrentCommand.begin(), CurrentCommand.end(), TxBuffer.begin());
    TxBuffer[CurrentCommand.size()] = '\r';
    const bool sent = port_.WritePort(TxBuffer.data(), CurrentCommand.size() + 1);
    ShowLinkStatus(sent ? LinkStatus::Connected : LinkStatus::TransmitFailed);
}

void TfmScale::ShowLinkStatus(LinkStatus status) {
    struct Look {
        QColor color;
        const QString& text;
    };
    const Look look = status == LinkStatus::Connected        ? Look{kSkyBlue, kTextConnected}
                      : status == LinkStatus::TransmitFailed ? Look{kRed, kTextTransmitFailed}
                                                             : Look{kRed, kTextDisconnected};
    StatusBar1->SetColor(look.color);
    StatusBar1->SetSimpleText(look.text);
}

void TfmScale::Send(std::string command) {
    CurrentCommand = std::move(command);
    SendCommand();
}

void TfmScale::Send(const protocol::Lines& lines) {
    for (const std::string& line : lines) Send(line);
}

// --- what connection control asks of the window

void TfmScale::StartUpLook() {
    btpOn->show();
    btpOff->hide();
    SetMeterLook(false);
    SetControlGroupsEnabled(false);
    MeterActive = false;
    RefreshRequested = false;
    ResetVolumeControls();
    ConnectionActive = false;
    QPalette red = btpOn->palette();
    red.setColor(QPalette::ButtonText, kRed);
    btpOn->setPalette(red);
}

std::string TfmScale::ChosenPortName() const { return cbPortName->PortName(); }

void TfmScale::ShowPortName(const std::string& name) { cbPortName->SetPortName(name); }

void TfmScale::ShowConnected() {
    TimerTX->start();
    cbPortName->setEnabled(false);
    btpOn->hide();
    btpOff->show();
    Send(p::ConnectLines());
    GroupBox8->setEnabled(true);
    ConnectionActive = true;
    Timer1->start();
    RefreshRequested = true;
    ShowLinkStatus(LinkStatus::Connected);
    SetControlGroupsEnabled(true);
}

void TfmScale::StopPolling() {
    StopMeter();
    Timer1->stop();
    ConnectionActive = false;
}

void TfmScale::ShowDisconnected() {
    TimerTX->stop();
    cbPortName->setEnabled(true);
    btpOn->show();
    btpOff->hide();
    ShowLinkStatus(LinkStatus::Disconnected);
    SetControlGroupsEnabled(false);
    ResetVolumeControls();
    ComboBox6->SelectItem(p::kModeBlank);
}

void TfmScale::SetControlGroupsEnabled(bool enabled) {
    for (QWidget* group : std::initializer_list<QWidget*>{Panel2, Panel3, Panel4, Panel5, GroupBox2,
                                                          GroupBox8, GroupBox28})
        group->setEnabled(enabled);
}

void TfmScale::ResetVolumeControls() {
    for (VolumeChannel& channel : channels_) {
        channel.slider->SetPositionSilently(1);
        channel.slider->setEnabled(false);
        channel.stepper->SetPosition(1);
        channel.stepper->setEnabled(false);
        channel.readout->clear();
        channel.readout->setEnabled(false);
    }
    ComboBox6->SetText(QString());
}

void TfmScale::SetMeterLook(bool on) {
    for (QWidget* widget : std::initializer_list<QWidget*>{ProgressBar1, Label13, ProgressBar2,
                                                           Label12, Bevel3, Bevel2})
        widget->setVisible(on);
    for (QPushButton* button : {Button3, Button4}) {
        button->setText(on ? kMeterOnCaption : kMeterOffCaption);
        button->setGeometry(button->x(), on ? 27 : 17, button->width(), on ? 14 : 24);
        button->setFont(FittingFont(button, font(), {button->text()}));
    }
}

void TfmScale::StartMeter() {
    SetMeterLook(true);
    MeterActive = true;
    Send(p::MeterStartLines(commandKey_));
}

void TfmScale::StopMeter() {
    SetMeterLook(false);
    MeterActive = false;
    Send(p::MeterStopLines());
}

void TfmScale::ToggleMeter() {
    if (MeterActive)
        StopMeter();
    else if (ConnectionActive)
        StartMeter();
}

void TfmScale::ApplyDiagnostics(const std::vector<serial::ReceiveResult>& slice) {
    const bool receiveShown = CheckBox5->isChecked();
    QStringList errorLines;
    QString received;  // what follows the receive pane's text
    for (const serial::ReceiveResult& result : slice) {
        if (const auto* malformed = std::get_if<serial::MalformedLine>(&result)) {
            errorLines.push_back(FromWindows1251(malformed->text));
            StatusBar1->SetSimpleText(errorLines.back());
        } else if (const auto* batch = std::get_if<serial::BatchReport>(&result)) {
            if (!receiveShown) continue;
            if (Memo3->LinesOf(Memo3->Text() + received) > kMemo3Lines) {
                Memo3->Clear();
                received.clear();
            }
            received += QStringLiteral("\n\r") + FromWindows1251(batch->text);
        } else if (const auto* skipped = std::get_if<serial::SkippedReports>(&result)) {
            // Batches count only while the receive pane would have shown them.
            const std::size_t lines = skipped->malformed + (receiveShown ? skipped->batches : 0);
            if (lines != 0) errorLines.push_back(kSkippedLines.arg(lines));
        }
    }
    Memo2->AddLines(errorLines);
    if (!received.isEmpty()) Memo3->Append(received);
}

// --- handlers

void TfmScale::Timer1Timer() {
    if (ConnectionActive && StatusBar1->SimpleText() == kTextTransmitFailed) {
        ConnectionActive = false;
        emit TransmissionFailed();
        return;
    }
    Send(p::PollLines(MeterActive, RefreshRequested));
    RefreshRequested = false;
}

void TfmScale::CheckBox5Click() {
    if (CheckBox5->isChecked()) {
        SetOuterWidth(kDebugOnWidth);
    } else {
        SetOuterWidth(kDebugOffWidth);
        Memo3->Clear();
    }
}

void TfmScale::UpDownClick(VolumeChannel& channel) {
    channel.VolumePosition = static_cast<std::uint8_t>(channel.stepper->Position());
    channel.readout->setText(QString::fromStdString(p::PositionText(channel.VolumePosition)));
    channel.slider->SetPositionSilently(channel.VolumePosition);
    SendVolume(channel);
}

void TfmScale::TrackBarChange(VolumeChannel& channel) {
    channel.VolumePosition = static_cast<std::uint8_t>(channel.slider->value());
    channel.stepper->SetPosition(channel.VolumePosition);
    channel.readout->setText(QString::fromStdString(p::PositionText(channel.VolumePosition)));
    if (channel.FromDevice) {
        channel.FromDevice = false;
        return;
    }
    SendVolume(channel);
}

void TfmScale::SendVolume(const VolumeChannel& channel) {
    Send(p::VolumeLines(channel.id, channel.VolumePosition, commandKey_));
    MarkUnsaved();
}

void TfmScale::MarkUnsaved() {
    QPalette marked = BitBtn1->palette();
    marked.setColor(QPalette::ButtonText, kRed);
    BitBtn1->setPalette(marked);
}

void TfmScale::Button40Click() {
    const std::uint16_t mute = Panel33->Color() == kAqua ? 1 : 0;
    Send(p::MuteLines(mute, commandKey_));
}

void TfmScale::Button1Click() {
    const std::optional<std::int32_t> minutes = p::ParseInteger(Edit5->text().toStdString());
    if (minutes && p::IsMaxTalkTimeMinutes(*minutes)) {
        Send(p::MaxTalkTimeLines(*minutes));
        MarkUnsaved();
        return;
    }
    Edit5->clear();
    messages_.Show(kMaxTalkTimeMessage);
    if (minutes) MarkUnsaved();
}

void TfmScale::Label27Click() {
    if (Label27->text() != kTalkTimeZero) Send(p::TalkTimerResetLines());
}

void TfmScale::Label27DblClick() {
    const QString text = Edit5->text();
    const std::optional<std::int32_t> minutes = p::ParseInteger(text.toStdString());
    if (!minutes) {
        messages_.Show(QStringLiteral("«%1» — не целое число").arg(text));
        return;
    }
    if (!p::IsMaxTalkTimeMinutes(*minutes)) {
        messages_.Show(kMaxTalkTimeMessage);
        return;
    }
    Send(p::TalkTimerPresetLines(*minutes));
}

void TfmScale::HandsetCheckBoxClick() {
    Send(p::HandsetPresenceLines(CheckBox1->isChecked(), CheckBox2->isChecked()));
    MarkUnsaved();
}

void TfmScale::BitBtn1Click() {
    Send(p::StoreLines(commandKey_));
    QPalette saved = BitBtn1->palette();
    saved.setColor(QPalette::ButtonText, palette().color(QPalette::WindowText));
    BitBtn1->setPalette(saved);
}

void TfmScale::Button2Click() { Send(p::OverloadResetLines()); }

void TfmScale::Panel10Click() { Panel10->SetColor(Panel10->Color() == kLime ? BtnFace() : kLime); }

void TfmScale::MeterButtonClick() {
    ToggleMeter();
    Button40->setFocus();
}

// --- InterpreterView

void TfmScale::SelectMode(std::int32_t item) { ComboBox6->SelectItem(item); }

void TfmScale::RequestRefresh() { RefreshRequested = true; }

void TfmScale::SetMuteIndicator(bool on) { Panel33->SetColor(on ? kAqua : BtnFace()); }

void TfmScale::SetCallIndicator(p::Station station, bool pressed) {
    Station(station).callIndicator->SetColor(pressed ? kLime : BtnFace());
}

void TfmScale::SetHandsetIndicator(p::Station station, bool lifted) {
    Station(station).handsetIndicator->SetColor(lifted ? kLime : BtnFace());
}

void TfmScale::SetTalkTime(const std::string& text) {
    Label27->SetText(QString::fromStdString(text));
}

void TfmScale::SetOverload(bool on) { Panel2->SetColor(on ? kRed : BtnFace()); }

void TfmScale::SetMaxTalkTime(const std::string& minutes) {
    Edit5->setText(QString::fromStdString(minutes));
}

void TfmScale::SetHandsetPresence(p::Station station, bool fitted) {
    const StationControls controls = Station(station);
    // setChecked raises no clicked(), so the operator's handler does not run.
    controls.presence->setChecked(fitted);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             controls.handsetIndicator, controls.handsetCaption, controls.handsetGroup})
        widget->setVisible(fitted);
}

void TfmScale::SetLevelBar(p::Station station, int position) {
    Station(station).levelBar->SetPosition(position);
}

void TfmScale::SetLevelFigure(p::Station station, const std::string& text) {
    QLabel* figure = Station(station).levelFigure;
    figure->setText(QString::fromStdString(text));
    figure->adjustSize();
}

void TfmScale::MoveSliderFromDevice(p::Channel id, int position) {
    VolumeChannel& channel = Channel(id);
    channel.FromDevice = true;
    channel.slider->setValue(position);
    channel.FromDevice = false;
}

void TfmScale::SetSliderEnabled(p::Channel id, bool enabled) {
    Channel(id).slider->setEnabled(enabled);
}

void TfmScale::SetStepper(p::Channel id, int position) {
    Channel(id).stepper->SetPosition(position);
}

void TfmScale::SetStepperEnabled(p::Channel id, bool enabled) {
    Channel(id).stepper->setEnabled(enabled);
}

void TfmScale::SetReadout(p::Channel id, const std::string& text) {
    Channel(id).readout->setText(QString::fromStdString(text));
}

void TfmScale::SetReadoutEnabled(p::Channel id, bool enabled) {
    Channel(id).readout->setEnabled(enabled);
}

}  // namespace kabinvox::ui
