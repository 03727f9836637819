#pragma once
// Start-up and exit: the settings, the translation, the window and its place, and the window's
// connection on Qt's timers with the listeners that show it, record it and run its profiles.
// Lives on the UI thread.

#include <QObject>
#include <QTranslator>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/PanelRecording.h"
#include "app/QtClock.h"
#include "app/WindowLink.h"
#include "app/WindowProfiles.h"
#include "serial/Connection.h"
#include "ui/MessageBoxes.h"
#include "ui/ServerUnit.h"
#include "unit/Settings.h"

namespace kabinvox::app {

// The reason for a failed open of the port, in the panel's words.
QString OpenFailureDetail(const serial::OpenFailure& failure);

class PanelApp : public QObject {
    Q_OBJECT
  public:
    // The language given (the command line's) wins over the settings file's; the fallback (the
    // system's) without either. The connection runs on Qt's timers unless a clock is given: that
    // one outlives the panel, and its giver applies the hand-over (Link().ApplyReceived()). The
    // connection tells who a port is as the options say.
    PanelApp(unit::SettingsFiles settingsFiles, ui::MessageBoxes& messages,
             std::optional<unit::Language> language = std::nullopt,
             unit::Language fallback = unit::Language::Russian,
             serial::ConnectionClock* clock = nullptr, serial::ConnectionOptions options = {});
    ~PanelApp() override;

    ui::TfmScale& Window() { return *fmScale_; }
    serial::Connection& Link() { return connection_; }
    serial::LinkSession& Session() { return connection_.Session(); }
    const std::string& PortName() const { return PortName_; }
    const std::string& BaudRate() const { return BaudRate_; }
    bool ReceiverRunning() const { return connection_.ReceiverRunning(); }
    // A lost port is waited for or on trial.
    bool Reconnecting() const { return connection_.Reconnecting(); }

    // Starts on the port in place of the saved one, which it then replaces at exit; before
    // FormCreate.
    void StartOn(const std::string& portName) { settings_.portName = portName; }
    using RecordingAsk = PanelRecording::Ask;
    // Records the traffic into the file from now on, in place of any recording before.
    void StartRecording(const std::filesystem::path& path,
                        RecordingAsk ask = RecordingAsk::CommandLine) {
        recording_.Start(path, ask);
    }
    void StopRecording() { recording_.Stop(); }
    bool Recording() const { return recording_.Recording(); }

    // Reads the settings, puts the window into its start state and connects.
    void FormCreate();
    // Who ends the panel: the operator, who sees a box, or a signal or the session's end, which
    // nobody watches.
    enum class Ending : std::uint8_t { Operator, Unattended };
    // Writes the settings, then closes an open connection.
    void FormDestroy(Ending ending = Ending::Operator);
    void btpOnClick();
    void btpOffClick();

  private:
    // What the operator's connect came to, which for a port on the network comes later.
    class ConnectOutcome : public serial::ConnectionListener {
      public:
        explicit ConnectOutcome(PanelApp& app) : app_(app) {}
        void Opened(const std::string& port, serial::Clock::time_point at) override;
        void OpenFailed(const std::string& port, const serial::OpenFailure& failure) override;

      private:
        PanelApp& app_;
    };

    unit::SettingsFiles settingsFiles_;
    ui::MessageBoxes& messages_;
    unit::Settings settings_;
    std::unique_ptr<QTranslator> translator_;  // installed before the window is built
    std::unique_ptr<QTranslator> qtTexts_;     // Qt's own, in the same language
    std::unique_ptr<QtClock> qtClock_;         // unless the clock was given
    serial::ConnectionClock& clock_;
    // Where the session shows while there is no window: before it is built and while it dies.
    serial::QuietView noWindow_;
    // Built before the window, which keeps its session, and gone after it.
    serial::Connection connection_;
    std::unique_ptr<ui::TfmScale> fmScale_;
    WindowLink windowLink_;
    PanelRecording recording_;
    WindowProfiles profiles_;
    ConnectOutcome connectOutcome_{*this};
    std::string PortName_;
    std::string BaudRate_;
    bool formCreated_ = false;
};

}  // namespace kabinvox::app
