#pragma once
// Start-up, exit and the connection's life: owns the port, the receive thread and the window.
// Lives on the UI thread.

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "serial/ComPortUnit.h"
#include "serial/usart_RX.h"
#include "ui/MessageBoxes.h"
#include "ui/ServerUnit.h"

namespace kabinvox::app {

// The system's reason for a failed open of the port, in the panel's words.
QString OpenFailureDetail(int systemError);

class PanelApp : public QObject {
    Q_OBJECT
  public:
    PanelApp(SettingsFiles settingsFiles, ui::MessageBoxes& messages);
    ~PanelApp() override;

    ui::TfmScale& Window() { return *fmScale_; }
    const std::string& PortName() const { return PortName_; }
    const std::string& BaudRate() const { return BaudRate_; }
    bool ReceiverRunning() const { return receiver_ != nullptr; }

    // Reads the settings, puts the window into its start state and connects.
    void FormCreate();
    // Writes the settings, then closes an open connection.
    void FormDestroy();
    void btpOnClick();
    void btpOffClick();

  private:
    // Applies, in order, what the receive thread has handed over, slice by slice for a few
    // milliseconds at most; what is left waits for the next turn of the event loop.
    void ApplyReceived();
    // One slice; false when nothing was waiting.
    bool ApplySlice();

    SettingsFiles settingsFiles_;
    ui::MessageBoxes& messages_;
    Settings settings_;
    serial::ComPort port_;
    std::unique_ptr<ui::TfmScale> fmScale_;
    std::unique_ptr<serial::TUSART> receiver_;
    QTimer applyLater_;  // the rest of a backlog, on the next turn
    std::string PortName_;
    std::string BaudRate_;
};

}  // namespace kabinvox::app
