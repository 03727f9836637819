#pragma once
// Start-up, exit and the connection's life: owns the port, the receive thread, the poll timer,
// the link's session and the window. Lives on the UI thread.

#include <QObject>
#include <QTimer>
#include <QTranslator>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/TrafficRecorder.h"
#include "app/WindowProfiles.h"
#include "protocol/Protocol.h"
#include "serial/LinkHealth.h"
#include "serial/LinkSession.h"
#include "serial/Port.h"
#include "serial/usart_RX.h"
#include "ui/MessageBoxes.h"
#include "ui/ServerUnit.h"
#include "unit/Settings.h"

namespace kabinvox::app {

// The reason for a failed open of the port, in the panel's words.
QString OpenFailureDetail(const serial::OpenFailure& failure);

// How long a lost port that opened again waits for the unit's answer to its one line before it
// is closed again untouched.
constexpr std::chrono::milliseconds kTrialAnswerTime{1500};

class PanelApp : public QObject {
    Q_OBJECT
  public:
    // The language given (the command line's) wins over the settings file's; the fallback (the
    // system's) without either.
    PanelApp(unit::SettingsFiles settingsFiles, ui::MessageBoxes& messages,
             std::optional<unit::Language> language = std::nullopt,
             unit::Language fallback = unit::Language::Russian);
    ~PanelApp() override;

    ui::TfmScale& Window() { return *fmScale_; }
    serial::LinkSession& Session() { return session_; }
    // The poll's timer; a test stops it so that only its own actions send.
    QTimer& Timer1() { return Timer1_; }
    const std::string& PortName() const { return PortName_; }
    const std::string& BaudRate() const { return BaudRate_; }
    bool ReceiverRunning() const { return receiver_ != nullptr; }
    // A lost port is waited for or on trial.
    bool Reconnecting() const { return reconnectTimer_.isActive() || trialTimer_.isActive(); }

    // Starts on the port in place of the saved one, which it then replaces at exit; before
    // FormCreate.
    void StartOn(const std::string& portName) { settings_.portName = portName; }
    // Who asked for a recording, and so where a recording that cannot start is told: in a box,
    // or in the status bar's panel and on standard error.
    enum class RecordingAsk : std::uint8_t { Menu, CommandLine };
    // Records the traffic into the file from now on, in place of any recording before.
    void StartRecording(const std::filesystem::path& path,
                        RecordingAsk ask = RecordingAsk::CommandLine);
    void StopRecording();
    bool Recording() const { return recorder_ != nullptr && !recorder_->Ended(); }

    // Reads the settings, puts the window into its start state and connects.
    void FormCreate();
    // Who ends the panel: the operator, who sees a box, or a signal or the session's end, which
    // nobody watches.
    enum class Ending : std::uint8_t { Operator, Unattended };
    // Writes the settings, then closes an open connection.
    void FormDestroy(Ending ending = Ending::Operator);
    void btpOnClick();
    void btpOffClick();
    // One poll tick; the tick that finds the last write failed ends the connection.
    void Timer1Timer();

  private:
    using Clock = std::chrono::steady_clock;

    // A new port of PortName_'s kind, opened; false, with the reason in the port, when it does
    // not open.
    bool OpenPort();
    // Opens PortName_ and starts the connection; false, with nothing changed, when it does not
    // open.
    bool OpenLink();
    void StartReceiving();
    // Ends the receive thread, after applying what it handed over.
    void StopReceiving();
    // Ends the connection: the meter's last line, the poll, the receive thread, the port.
    void CloseLink();
    // The operator's disconnect: the connection ends and nothing is tried.
    void EndLink();
    // A write failed: the connection ends, and the same port is tried again later.
    void PortLost();
    void WaitToTryAgain();
    // Opens the lost port again on trial: only the connect query goes out, and the connection
    // starts only when the unit answers it in time.
    void TryReconnect();
    void PassTrial();
    // Closes the port on trial; nothing else was changed.
    void EndTrial();
    void TrialUnanswered();
    void StopReconnecting();
    void ShowLinkHealth();
    void RecordSent(const std::string& line, bool taken);
    QString RecordingProblemText(const RecordingEnd& end) const;
    // Applies, in order, what the receive thread has handed over, slice by slice for a few
    // milliseconds at most; what is left waits for the next turn of the event loop.
    void ApplyReceived();
    // One slice; false when nothing was waiting.
    bool ApplySlice();

    unit::SettingsFiles settingsFiles_;
    ui::MessageBoxes& messages_;
    unit::Settings settings_;
    std::unique_ptr<QTranslator> translator_;  // installed before the window is built
    // Of the kind the port's name asks for, made at each open.
    std::unique_ptr<serial::Port> port_;
    // The window keeps a reference to the session, which is built next, on the window as its view.
    std::unique_ptr<ui::TfmScale> fmScale_;
    serial::LinkSession session_;
    QTimer Timer1_;
    std::unique_ptr<serial::TUSART> receiver_;
    QTimer applyLater_;  // the rest of a backlog, on the next turn
    std::string PortName_;
    std::string BaudRate_;
    QTimer reconnectTimer_;  // the next try at a lost port
    QTimer trialTimer_;      // the end of a try's wait for its answer
    serial::LinkHealth health_;
    QTimer healthTimer_;  // fires when the health's reading next changes
    Clock::time_point openedAt_;
    std::unique_ptr<TrafficRecorder> recorder_;
    WindowProfiles profiles_;
    // A command line's recording that could not start, told once the window is set up.
    QString recordingNote_;
    bool formCreated_ = false;
};

}  // namespace kabinvox::app
