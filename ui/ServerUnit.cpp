/*
 * Runs the main window between the operator and the link session. The operator's actions leave as
 * signals for connection control or as calls on the session, and the unit's values come back
 * through the Set methods. When the link stops answering, ShowLinkHealth marks the unit's readouts
 * stale, and each value that arrives is passed on to Refreshed for its own control. The slider,
 * stepper and readout of a volume channel move together, and a flag keeps a position that came
 * from the unit from being sent back to it.
 */
#include "ui/ServerUnit.h"

#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>

#include "protocol/Protocol.h"
#include "ui/FormLayout.h"
#include "ui/LinkHealthText.h"

namespace kabinvox::ui {

namespace p = protocol;

namespace {

// Only marked for translation here; tr looks it up when the message is shown, under the class name
// given as context.
const char* const kMaxTalkTimeMessage =
    QT_TRANSLATE_NOOP("kabinvox::ui::TfmScale", "Введите целое число от 1 до 30");

// The states in which nothing the unit said is being refreshed.
bool Unrefreshed(serial::LinkState state) {
    using L = serial::LinkState;
    // Idle and Answering are left out: the first has no link trouble to show, and the second means
    // that values are coming in.
    return state == L::Silent || state == L::Refusing || state == L::Lost || state == L::Trying;
}

}  // namespace

TfmScale::TfmScale(serial::LinkSession& session, MessageBoxes& messages)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      session_(session),
      messages_(messages) {
    // Comes first, because it creates the controls that everything below uses; the window serves
    // both as their parent and as the set of pointers to them.
    BuildForm(*this, *this);
    debug_ = new DebugView(*this, messages_, this);

    // Each station's loudspeaker channel, then its handset channel, as protocol::Channel counts.
    using S = StationMembers;
    for (const p::Station station : {p::Station::Driver, p::Station::Passenger}) {
        // Two channels a station: station 1 gets channel 2 for the loudspeaker and channel 3 for
        // the handset. The array index and the channel's id must stay equal.
        const std::size_t speaker = static_cast<std::size_t>(station) * 2;
        channels_[speaker] = {static_cast<p::Channel>(speaker), Of(station, &S::speakerSlider),
                              Of(station, &S::speakerStepper), Of(station, &S::speakerReadout)};
        channels_[speaker + 1] = {static_cast<p::Channel>(speaker + 1),
                                  Of(station, &S::handsetSlider), Of(station, &S::handsetStepper),
                                  Of(station, &S::handsetReadout)};
    }
    profiles_ = new ProfileMenu(*GroupBox8, messages_);
    // Comes last, since it connects the controls that the loop above has put into channels_.
    ConnectHandlers();
}

void TfmScale::ConnectHandlers() {
    connect(btpOn, &QPushButton::clicked, this, &TfmScale::ConnectRequested);
    connect(btpOff, &QPushButton::clicked, this, &TfmScale::DisconnectRequested);
    auto* debugKey = new QShortcut(kDebugShortcut, this);
    // Clicking the box, rather than setting it, also raises clicked, so the shortcut runs
    // CheckBox5Click just as the mouse does.
    connect(debugKey, &QShortcut::activated, CheckBox5, &QCheckBox::click);
    connect(cbPortName, &QComboBox::activated, this, &TfmScale::PortChosen);
    // textEdited comes only from typing, so a name put in by ShowPortName or a refill does not
    // count as the operator's choice.
    connect(cbPortName->lineEdit(), &QLineEdit::textEdited, this, &TfmScale::PortChosen);
    connect(CheckBox5, &QCheckBox::clicked, this, &TfmScale::CheckBox5Click);
    // The handlers keep a reference to their element, so the elements of channels_ must not move
    // while the window lives.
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
    PlaceClientArea(*this, *this);
}

void TfmScale::SetOuterWidth(int width) {
    // The fixed width applies to the client area, so the frame is taken off first: 575 outside
    // with a frame of 16 leaves 559.
    const int frame = frameGeometry().width() - geometry().width();
    setFixedWidth(width - frame);
}

// --- what connection control asks of the window

void TfmScale::StartUpLook() {
    btpOn->show();
    btpOff->hide();
    LayOutMeter(*this, *this, false);
    SetControlGroupsEnabled(false);
    ResetVolumeControls();
    // palette() gives a copy, which has no effect until it is set back.
    QPalette red = btpOn->palette();
    red.setColor(QPalette::ButtonText, kRed);
    btpOn->setPalette(red);
}

std::string TfmScale::ChosenPortName() const { return cbPortName->PortName(); }

void TfmScale::ShowPortName(const std::string& name) {
    // The box keeps the name's exact bytes for opening the port; port_ is only for the panel's
    // text.
    cbPortName->SetPortName(name);
    port_ = QString::fromStdString(name);
    ShowPanel();
}

void TfmScale::ShowNetworkPorts(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list.push_back(QString::fromStdString(name));
    cbPortName->SetNetworkPorts(list);
}

void TfmScale::ShowOpening(const std::string& port) {
    // The flag and the port are set before ShowPanel, which builds its text from them.
    opening_ = true;
    port_ = QString::fromStdString(port);
    ShowPanel();
    cbPortName->setEnabled(false);
    btpOn->hide();
    // Replaces btpOn already while the port is opening, so the operator can ask to disconnect
    // before the attempt ends.
    btpOff->show();
}

void TfmScale::ShowConnected() {
    // Both flags must be right before ShowPanel reads them; an Idle reading then leaves the panel
    // empty.
    connected_ = true;
    opening_ = false;
    ShowPanel();
    debug_->ConnectionOpened();
    cbPortName->setEnabled(false);
    btpOn->hide();
    btpOff->show();
    SetControlGroupsEnabled(true);
}

void TfmScale::ShowDisconnected(const std::string& port) {
    connected_ = false;
    opening_ = false;
    port_ = QString::fromStdString(port);
    // The values stay on show but are marked old. With the flag set, the first Answering reading
    // of the next connection asks for a refresh.
    stale_ = true;
    for (QWidget* shown : UnitReadouts()) ShowStale(*shown, true);
    ShowPanel();
    cbPortName->setEnabled(true);
    btpOn->show();
    btpOff->hide();
    SetControlGroupsEnabled(false);
    ResetVolumeControls();
    // Must follow ResetVolumeControls, which empties the text of ComboBox6.
    ComboBox6->SelectItem(p::kModeBlank);
}

void TfmScale::SetControlGroupsEnabled(bool enabled) {
    // Disabling GroupBox8 also disables the entries of its profile menu, which follows the group's
    // state.
    for (QWidget* group : std::initializer_list<QWidget*>{Panel2, Panel3, Panel4, Panel5, GroupBox2,
                                                          GroupBox8, GroupBox28})
        group->setEnabled(enabled);
}

void TfmScale::ResetVolumeControls() {
    for (VolumeChannel& channel : channels_) {
        // Moved silently so that TrackBarChange does not run and send position 1 to the unit.
        channel.slider->SetPositionSilently(1);
        channel.slider->setEnabled(false);
        channel.stepper->SetPosition(1);
        channel.stepper->setEnabled(false);
        channel.readout->clear();
        channel.readout->setEnabled(false);
    }
    ComboBox6->SetText(QString());
}

void TfmScale::ShowLinkStatus(serial::LinkStatus status) {
    using S = serial::LinkStatus;
    StatusBar1->SetColor(status == S::Connected ? kSkyBlue : kRed);
    // Where the place is known it follows a colon; otherwise the words stand alone.
    const QString connected = place_.isEmpty() ? kTextConnected : kTextConnected + ": " + place_;
    StatusBar1->SetSimpleText(status == S::Connected        ? connected
                              : status == S::TransmitFailed ? kTextTransmitFailed
                                                            : kTextDisconnected);
}

void TfmScale::ShowMeter(bool on) { LayOutMeter(*this, *this, on); }

void TfmScale::ShowUnsaved(bool unsaved) {
    QPalette look = BitBtn1->palette();
    // The normal colour comes from the window's palette, so it suits the theme in use.
    look.setColor(QPalette::ButtonText, unsaved ? kRed : palette().color(QPalette::WindowText));
    BitBtn1->setPalette(look);
}

void TfmScale::ShowDiagnostics(const std::vector<serial::ReceiveResult>& slice) {
    debug_->ShowDiagnostics(slice);
}

void TfmScale::ShowLinkHealth(const serial::LinkReading& reading) {
    // Kept because ShowPanel also runs on changes of connection, when no new reading comes with
    // the call.
    reading_ = reading;
    if (Unrefreshed(reading.state)) {
        // Marks the readouts only on the way into the stale state, so repeated Silent readings do
        // not go through them again.
        if (!stale_)
            for (QWidget* shown : UnitReadouts()) ShowStale(*shown, true);
        stale_ = true;
    } else if (stale_ && reading.state == serial::LinkState::Answering) {
        // Clears the window's flag but not the marks on the readouts: an answering link does not
        // yet make each shown value new. An Idle reading changes neither.
        stale_ = false;
        // The volumes and settings are read only on a refresh: the next poll reads them again.
        session_.RequestRefresh();
    }
    ShowPanel();
}

void TfmScale::ShowPanel() {
    // A paragraph, which the tooltip wraps, where a line of its own would be wider than the window.
    const QString hint = LinkHealthHint(reading_);
    // An empty hint stays empty, for an empty paragraph would still be a tooltip text. Escaping
    // keeps characters such as < from being read as markup.
    StatusBar1->setToolTip(hint.isEmpty() ? hint : "<p>" + hint.toHtmlEscaped() + "</p>");
    // The first case that fits gives the text: a reading other than Idle outranks an opening port,
    // and that outranks a missing connection. Callers therefore update reading_ or the flags
    // before they call this.
    if (reading_.state != serial::LinkState::Idle) {
        StatusBar1->SetPanelText(LinkHealthText(reading_), Unrefreshed(reading_.state)
                                                               ? PanelLook::Warning
                                                               : PanelLook::Plain);
    } else if (opening_) {
        StatusBar1->SetPanelText(tr("Подключение к %1…").arg(port_));
    } else if (!connected_) {
        StatusBar1->SetPanelText(port_.isEmpty() ? tr("Нет соединения")
                                                 : tr("Нет соединения — %1").arg(port_));
    } else {
        StatusBar1->SetPanelText({});
    }
}

void TfmScale::ShowAnswer(const p::ResponseLine& answer) {
    // The mode display and the mute lamp change only with what they show: an answer that
    // repeats it confirms it.
    if (answer.prefix != p::ResponsePrefix::Rs) return;
    // The status register confirms both the mode and the mute lamp, the mode register only the
    // mode.
    if (answer.address == p::sysreg::kMode || answer.address == p::sysreg::kStatus)
        Refreshed(*ComboBox6);
    if (answer.address == p::sysreg::kStatus) Refreshed(*Panel33);
}

std::vector<QWidget*> TfmScale::UnitReadouts() {
    // The one list of what goes stale. A control that shows the unit's values and is missing here
    // would look current after the link is lost.
    std::vector<QWidget*> shown = {ComboBox6, Panel33, Label27, Panel2};
    using S = StationMembers;
    for (const p::Station station : {p::Station::Driver, p::Station::Passenger})
        shown.insert(shown.end(),
                     {Of(station, &S::callIndicator), Of(station, &S::handsetIndicator),
                      Of(station, &S::levelBar), Of(station, &S::levelFigure)});
    for (const VolumeChannel& channel : channels_) shown.push_back(channel.readout);
    return shown;
}

void TfmScale::ShowStale(QWidget& shown, bool stale) {
    // A lamp carries its own stale mark, while other controls are marked through their text. Stale
    // must split them the same way, or it would read the wrong mark.
    if (auto* lamp = qobject_cast<IndicatorPanel*>(&shown))
        lamp->SetStale(stale);
    else
        ShowTextStale(shown, stale);
}

bool TfmScale::Stale(const QWidget& shown) {
    if (const auto* lamp = qobject_cast<const IndicatorPanel*>(&shown)) return lamp->Stale();
    return TextStale(shown);
}

// --- handlers

void TfmScale::CheckBox5Click() {
    if (CheckBox5->isChecked()) {
        WidenForDebugView();
    } else {
        NarrowFromDebugView();
        Memo3->Clear();
    }
}

void TfmScale::WidenForDebugView() {
    // The place before the change is what NarrowFromDebugView may have to restore.
    const QPoint place = pos();
    SetOuterWidth(kDebugOnWidth);
    // On a work area from 0 to 1920, a window at 1000 would reach 2047 when 1047 wide, so its left
    // edge goes to 873.
    const int left = DebugViewLeft(place.x(), screen()->availableGeometry());
    // Forgets an earlier place first, so that a widening that needs no move leaves nothing to
    // restore.
    leftBeforeDebug_.reset();
    if (left == place.x()) return;
    leftBeforeDebug_ = place;
    // Remembered to tell later whether the window still stands where this move put it.
    debugPlace_ = {left, place.y()};
    move(debugPlace_);
}

void TfmScale::NarrowFromDebugView() {
    SetOuterWidth(kDebugOffWidth);
    // Back where the operator had it, unless he has moved it since.
    if (leftBeforeDebug_ && pos() == debugPlace_) move(*leftBeforeDebug_);
    // The place serves for one narrowing only, whether or not it was used.
    leftBeforeDebug_.reset();
}

void TfmScale::UpDownClick(VolumeChannel& channel) {
    // The position is kept in eight bits, so the stepper's range must stay within 0 to 255.
    channel.VolumePosition = static_cast<std::uint8_t>(channel.stepper->Position());
    channel.readout->setText(QString::fromStdString(p::PositionText(channel.VolumePosition)));
    // Silent, or TrackBarChange would send the same volume a second time.
    channel.slider->SetPositionSilently(channel.VolumePosition);
    session_.SetVolume(channel.id, channel.VolumePosition);
}

void TfmScale::TrackBarChange(VolumeChannel& channel) {
    channel.VolumePosition = static_cast<std::uint8_t>(channel.slider->value());
    // The stepper and the readout follow the slider whoever moved it; only the sending below
    // depends on the source.
    channel.stepper->SetPosition(channel.VolumePosition);
    channel.readout->setText(QString::fromStdString(p::PositionText(channel.VolumePosition)));
    // A position that came from the unit ends here. Sending it back would answer each report with
    // a command.
    if (channel.FromDevice) {
        channel.FromDevice = false;
        return;
    }
    session_.SetVolume(channel.id, channel.VolumePosition);
}

// The lamp's colour is the window's record of the mute state: aqua, as SetMuteIndicator paints it,
// is passed as true.
void TfmScale::Button40Click() { session_.SwitchMute(Panel33->Color() == kAqua); }

void TfmScale::Button1Click() {
    // Whatever kept the text from being sent, the field is cleared and the same message shown.
    if (session_.ApplyMaxTalkTime(Edit5->text().toStdString()) == serial::TextIntent::Sent) return;
    Edit5->clear();
    messages_.Show(tr(kMaxTalkTimeMessage));
}

void TfmScale::Label27Click() {
    // A timer that already shows zero is not reset, so no command goes out for it.
    if (Label27->text() != kTalkTimeZero) session_.ResetTalkTimer();
}

void TfmScale::Label27DblClick() {
    const QString text = Edit5->text();
    // Takes its minutes from Edit5, as Button1Click does, but tells the two kinds of bad input
    // apart and leaves the text for correction.
    switch (session_.PresetTalkTimer(text.toStdString())) {
        case serial::TextIntent::Sent:
            break;
        case serial::TextIntent::NotAnInteger:
            messages_.Show(tr("«%1» — не целое число").arg(text));
            break;
        case serial::TextIntent::OutOfRange:
            messages_.Show(tr(kMaxTalkTimeMessage));
            break;
    }
}

void TfmScale::HandsetCheckBoxClick() {
    // One call carries both boxes, so a click on either also sends the other's present state.
    session_.SetHandsets(CheckBox1->isChecked(), CheckBox2->isChecked());
}

void TfmScale::BitBtn1Click() { session_.Store(); }

void TfmScale::Button2Click() { session_.ResetOverload(); }

// A local lamp: each click switches its colour, and nothing goes to the session.
void TfmScale::Panel10Click() { Panel10->SetColor(Panel10->Color() == kLime ? BtnFace() : kLime); }

void TfmScale::MeterButtonClick() {
    session_.ToggleMeter();
    // Takes the keyboard focus off the meter button just clicked.
    Button40->setFocus();
}

// --- InterpreterView

void TfmScale::SelectMode(std::int32_t item) {
    ComboBox6->SelectItem(item);
    Refreshed(*ComboBox6);
}

void TfmScale::SetMuteIndicator(bool on) {
    // Button40Click reads this colour back as the mute state, so the two must use the same one.
    Panel33->SetColor(on ? kAqua : BtnFace());
    Refreshed(*Panel33);
}

void TfmScale::SetCallIndicator(p::Station station, bool pressed) {
    IndicatorPanel* lamp = Of(station, &StationMembers::callIndicator);
    lamp->SetColor(pressed ? kLime : BtnFace());
    Refreshed(*lamp);
}

void TfmScale::SetHandsetIndicator(p::Station station, bool lifted) {
    IndicatorPanel* lamp = Of(station, &StationMembers::handsetIndicator);
    lamp->SetColor(lifted ? kLime : BtnFace());
    Refreshed(*lamp);
}

void TfmScale::SetTalkTime(const std::string& text) {
    // Label27Click compares this text with "0:00", so a zero time must arrive in exactly that
    // form.
    Label27->SetText(QString::fromStdString(text));
    Refreshed(*Label27);
}

void TfmScale::SetOverload(bool on) {
    Panel2->SetColor(on ? kRed : BtnFace());
    Refreshed(*Panel2);
}

void TfmScale::SetMaxTalkTime(const std::string& minutes) {
    // Replaces whatever the operator has typed in the field. It is not among UnitReadouts, so it
    // has no stale mark to clear.
    Edit5->setText(QString::fromStdString(minutes));
}

void TfmScale::SetHandsetPresence(p::Station station, bool fitted) {
    using S = StationMembers;
    // setChecked raises no clicked(), so the operator's handler does not run.
    Of(station, &S::presence)->setChecked(fitted);
    for (QWidget* widget : std::initializer_list<QWidget*>{Of(station, &S::handsetIndicator),
                                                           Of(station, &S::handsetCaption),
                                                           Of(station, &S::handsetGroup)})
        widget->setVisible(fitted);
}

void TfmScale::SetLevelBar(p::Station station, int position) {
    LevelBar* bar = Of(station, &StationMembers::levelBar);
    bar->SetPosition(position);
    Refreshed(*bar);
}

void TfmScale::SetLevelFigure(p::Station station, const std::string& text) {
    QLabel* figure = Of(station, &StationMembers::levelFigure);
    figure->setText(QString::fromStdString(text));
    // Fits the label to its new text, so that going from two digits to three does not cut the
    // figure.
    figure->adjustSize();
    Refreshed(*figure);
}

void TfmScale::MoveSliderFromDevice(p::Channel id, int position) {
    VolumeChannel& channel = Channel(id);
    // Set before the move, because TrackBarChange runs inside setValue and looks at it there.
    channel.FromDevice = true;
    channel.slider->setValue(position);
    // Setting a slider to the value it already has raises no change, so TrackBarChange may not
    // have cleared the flag. Left set, it would swallow the operator's next move.
    channel.FromDevice = false;
}

void TfmScale::SetSliderEnabled(p::Channel id, bool enabled) {
    // A disconnect disables a channel's slider, stepper and readout together, but each is enabled
    // again by its own call.
    Channel(id).slider->setEnabled(enabled);
}

void TfmScale::SetStepper(p::Channel id, int position) {
    Channel(id).stepper->SetPosition(position);
}

void TfmScale::SetStepperEnabled(p::Channel id, bool enabled) {
    Channel(id).stepper->setEnabled(enabled);
}

void TfmScale::SetReadout(p::Channel id, const std::string& text) {
    QLineEdit& readout = *Channel(id).readout;
    readout.setText(QString::fromStdString(text));
    Refreshed(readout);
}

void TfmScale::SetReadoutEnabled(p::Channel id, bool enabled) {
    Channel(id).readout->setEnabled(enabled);
}

}  // namespace kabinvox::ui
