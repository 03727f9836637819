#pragma once
// The panel's one window, fmScale: a view of the link's session and of connection control. Its
// handlers turn the operator's clicks into the session's intents; FormLayout builds and places
// its controls. Everything here runs on the UI thread, which owns all of the window's state.

#include <QLineEdit>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serial/LinkHealth.h"
#include "serial/LinkSession.h"
#include "ui/DebugView.h"
#include "ui/FormControls.h"
#include "ui/MessageBoxes.h"
#include "ui/ProfileMenu.h"
#include "ui/Widgets.h"

namespace kabinvox::ui {

// The status bar's texts of the link's states.
inline const QString kTextConnected = QStringLiteral("Соединение установлено");
inline const QString kTextTransmitFailed =
    QStringLiteral("Ошибка передачи. Отсутсвует соединение.");
inline const QString kTextDisconnected = QStringLiteral("Соединение отсутствует");

inline const QColor kSkyBlue{0xA6, 0xCA, 0xF0};
inline const QColor kRed{0xFF, 0x00, 0x00};
inline const QColor kLime{0x00, 0xFF, 0x00};
inline const QColor kAqua{0x00, 0xFF, 0xFF};

// One of the four volumes: its controls and the state the two operator paths share.
struct VolumeChannel {
    protocol::Channel id;
    TrackBar* slider = nullptr;
    UpDownStepper* stepper = nullptr;
    QLineEdit* readout = nullptr;
    std::uint8_t VolumePosition = 1;
    bool FromDevice = false;
};

class TfmScale : public QWidget, public FormControls, public serial::SessionView {
    Q_OBJECT
  public:
    // The window keeps the session's reference: the session outlives it.
    TfmScale(serial::LinkSession& session, MessageBoxes& messages);

    // --- what connection control asks of the window
    // The look before any connection: disconnected, controls off, the port list to choose from.
    void StartUpLook();
    // The port the operator chose, and the one the settings name.
    std::string ChosenPortName() const;
    void ShowPortName(const std::string& name);
    // The network ports used last, for the port list.
    void ShowNetworkPorts(const std::vector<std::string>& names);
    // Where the connection goes when it is no port of this computer's, for the status bar;
    // empty for a serial port.
    void ShowPlace(const std::string& place) { place_ = QString::fromStdString(place); }
    // The operator's connect waits for a port on the network to open: the status bar's panel
    // says so, and the disconnect button, which drops the open, stands in for the connect
    // button, whose second click would start it over.
    void ShowOpening(const std::string& port);
    // A port was opened: the disconnect button and the controls on.
    void ShowConnected();
    // The port is closed: the connect button back, the controls off and emptied, and what the
    // lamps and read-outs still show marked as old.
    void ShowDisconnected(const std::string& port);
    // The link's health in the status bar's panel; the bar's colour and status text stay. A unit
    // that does not answer (or refuses every line), a lost port and its tries show the text as
    // a warning and mark what the window shows of the unit as old.
    void ShowLinkHealth(const serial::LinkReading& reading);
    // Every answer, after the session applied it: what it confirms is no longer old, changed
    // or not.
    void ShowAnswer(const protocol::ResponseLine& answer);
    // Whether a lamp or read-out is marked as old.
    static bool Stale(const QWidget& shown);
    DebugView& Debug() { return *debug_; }
    // The malformed-line, batch and skipped reports among one slice of what the receive side
    // framed, in order: in the debug panes and the status text.
    void ShowDiagnostics(const std::vector<serial::ReceiveResult>& slice);

    // --- SessionView
    void ShowLinkStatus(serial::LinkStatus status) override;
    void ShowMeter(bool on) override;
    void ShowUnsaved(bool unsaved) override;
    void SelectMode(std::int32_t item) override;
    void SetMuteIndicator(bool on) override;
    void SetCallIndicator(protocol::Station station, bool pressed) override;
    void SetHandsetIndicator(protocol::Station station, bool lifted) override;
    void SetTalkTime(const std::string& text) override;
    void SetOverload(bool on) override;
    void SetMaxTalkTime(const std::string& minutes) override;
    void SetHandsetPresence(protocol::Station station, bool fitted) override;
    void SetLevelBar(protocol::Station station, int position) override;
    void SetLevelFigure(protocol::Station station, const std::string& text) override;
    void MoveSliderFromDevice(protocol::Channel channel, int position) override;
    void SetSliderEnabled(protocol::Channel channel, bool enabled) override;
    void SetStepper(protocol::Channel channel, int position) override;
    void SetStepperEnabled(protocol::Channel channel, bool enabled) override;
    void SetReadout(protocol::Channel channel, const std::string& text) override;
    void SetReadoutEnabled(protocol::Channel channel, bool enabled) override;

    VolumeChannel& Channel(protocol::Channel id) { return channels_[static_cast<std::size_t>(id)]; }
    // The device group's menu of unit profiles.
    ProfileMenu& Profiles() { return *profiles_; }

  signals:
    // The operator's connect and disconnect buttons.
    void ConnectRequested();
    void DisconnectRequested();
    // The operator typed or picked a port name.
    void PortChosen();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString place_;

    // --- handlers
    // The debug view opened or closed by widening or narrowing the window.
    void CheckBox5Click();
    // A stepper's click: the channel's position, then the volume to the unit.
    void UpDownClick(VolumeChannel& channel);
    // A slider's move: the channel's position; to the unit unless the unit's report moved it.
    void TrackBarChange(VolumeChannel& channel);
    // The mute button: the mute line switched.
    void Button40Click();
    // The maximum talk time applied, or refused with a message.
    void Button1Click();
    // A click on the talk time resets a running talk timer.
    void Label27Click();
    // A double click presets the talk timer from the maximum talk time field.
    void Label27DblClick();
    // Either handset box: which handsets are fitted.
    void HandsetCheckBoxClick();
    // The store button: the unit stores its settings.
    void BitBtn1Click();
    // The overload reset.
    void Button2Click();
    // The indicator panel that marks itself by a click, nothing more.
    void Panel10Click();
    // Either meter button: both meters on or off, the focus to the mute button.
    void MeterButtonClick();

    void ConnectHandlers();
    // The panel's text from the link's health, or, with nothing to tell, from the connection.
    void ShowPanel();
    // The lamps and read-outs that show the unit's state.
    std::vector<QWidget*> UnitReadouts();
    void ShowStale(QWidget& shown, bool stale);
    void Refreshed(QWidget& shown) { ShowStale(shown, false); }
    void SetControlGroupsEnabled(bool enabled);
    void ResetVolumeControls();
    // Sets the window's outer width, keeping its left edge.
    void SetOuterWidth(int width);
    // Opens the debug view on the screen, or closes it where it was opened.
    void WidenForDebugView();
    void NarrowFromDebugView();
    // The controls of a station's panel, by their place in it.
    template <class W>
    W* Of(protocol::Station station, Member<W> StationMembers::*control) {
        return this->*(kStationMembers[static_cast<std::size_t>(station)].*control).pointer;
    }

    serial::LinkSession& session_;
    MessageBoxes& messages_;
    DebugView* debug_;
    std::array<VolumeChannel, 4> channels_;
    ProfileMenu* profiles_ = nullptr;
    serial::LinkReading reading_;
    bool connected_ = false;
    bool opening_ = false;
    // What the window shows of the unit is old: from a silence, a loss or a disconnect until
    // the unit answers again.
    bool stale_ = false;
    QString port_;  // the port last connected to, or chosen
    // Where the debug view moved the window from, and to, to keep the panes on the screen.
    std::optional<QPoint> leftBeforeDebug_;
    QPoint debugPlace_;
};

}  // namespace kabinvox::ui
