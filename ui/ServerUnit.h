#pragma once
// The panel's one window, fmScale: the sender, the operator's handlers, the interpreter's view
// and what connection control asks of it. FormLayout builds and places its controls.
// Everything here runs on the UI thread, which owns all of the window's state.

#include <QAction>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/Interpreter.h"
#include "protocol/Sequences.h"
#include "serial/ComPortUnit.h"
#include "serial/LinkHealth.h"
#include "serial/ResponseFramer.h"
#include "ui/FormControls.h"
#include "ui/MessageBoxes.h"
#include "ui/Widgets.h"

namespace kabinvox::ui {

using namespace std::chrono_literals;
using protocol::kPollInterval;
constexpr auto kConnectionMarkerInterval = 200ms;

// Status texts that the sender, connection control and the poll agree on.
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

class TfmScale : public QWidget, public FormControls, public protocol::InterpreterView {
    Q_OBJECT
  public:
    TfmScale(serial::ComPort& port, MessageBoxes& messages, std::uint16_t commandKey);

    // --- sender
    std::string CurrentCommand;
    // Sends CurrentCommand and a carriage return; the outcome shows in the status bar.
    void SendCommand();
    void Send(std::string command);
    // Sends each line in turn, as Send does.
    void Send(const protocol::Lines& lines);

    // --- state owned here, set by the window's own methods and handlers
    bool ConnectionActive = false;
    bool RefreshRequested = false;
    bool MeterActive = false;
    protocol::Levels& Levels() { return levels_; }

    // --- what connection control asks of the window
    // The look before any connection: disconnected, controls off, the port list to choose from.
    void StartUpLook();
    // The port the operator chose, and the one the settings name.
    std::string ChosenPortName() const;
    void ShowPortName(const std::string& name);
    // A port was opened: sends the connect query, starts the poll and enables the controls.
    void ShowConnected();
    // Ends the level meter (its last line goes out) and the poll before the port closes.
    void StopPolling();
    // The port is closed: the connect button back, the controls off and emptied.
    void ShowDisconnected();

    // The level meter on (its lines go out) and off.
    void StartMeter();
    void StopMeter();
    // The malformed-line, batch and skipped reports among one slice of what the receive thread
    // handed over, in order; each pane takes the slice's text in one append.
    void ApplyDiagnostics(const std::vector<serial::ReceiveResult>& slice);
    // The link's health in the status bar's panel; the bar's colour and status text stay.
    void ShowLinkHealth(const serial::LinkReading& reading);
    // A recording that cannot be written, told in the error pane.
    void ShowRecordingFailure(const QString& path, const QString& reason);
    // Whether the transmit pane's menu shows the traffic as being recorded.
    void ShowRecording(bool on);

    // --- handlers
    void Timer1Timer();
    void CheckBox5Click();
    void UpDownClick(VolumeChannel& channel);
    void TrackBarChange(VolumeChannel& channel);
    void SendVolume(const VolumeChannel& channel);
    void Button40Click();
    void Button1Click();
    void Label27Click();
    void Label27DblClick();
    void HandsetCheckBoxClick();
    void BitBtn1Click();
    void Button2Click();
    void Panel10Click();
    void MeterButtonClick();

    // --- InterpreterView
    void SelectMode(std::int32_t item) override;
    void RequestRefresh() override;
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

    // --- the timers
    QTimer* TimerTX;  // runs while a connection is open; marks it, does nothing
    QTimer* Timer1;   // the poll

  signals:
    // The poll found a failed transmission: connection control disconnects.
    void TransmissionFailed();
    // The operator's connect and disconnect buttons.
    void ConnectRequested();
    void DisconnectRequested();
    // Each line the sender handed to the port, and whether the port took it.
    void LineSent(const std::string& line, bool taken);
    // The operator typed or picked a port name.
    void PortChosen();
    // The operator chose a file to record the traffic into, or ended the recording.
    void RecordingRequested(const std::filesystem::path& path);
    void RecordingStopRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ConnectHandlers();
    void SetControlGroupsEnabled(bool enabled);
    void ResetVolumeControls();
    void ToggleMeter();
    // Sets the window's outer width, keeping its left edge.
    void SetOuterWidth(int width);
    void MarkUnsaved();
    enum class LinkStatus : std::uint8_t { Connected, TransmitFailed, Disconnected };
    void ShowLinkStatus(LinkStatus status);
    // The controls of a station's panel, by their place in it.
    template <class W>
    W* Of(protocol::Station station, Member<W> StationMembers::*control) {
        return this->*(kStationMembers[static_cast<std::size_t>(station)].*control).pointer;
    }
    void SavePane(const DebugPane& pane);
    void RecordActionTriggered(bool checked);

    serial::ComPort& port_;
    MessageBoxes& messages_;
    std::uint16_t commandKey_;
    std::array<std::uint8_t, 256> TxBuffer{};
    protocol::Levels levels_{};
    std::array<VolumeChannel, 4> channels_;
    QAction* recordAction_ = nullptr;
};

}  // namespace kabinvox::ui
