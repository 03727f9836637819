#pragma once
// The panel's recording of its connection's traffic: started from the command line or the debug
// view's menu, told in the debug view, and written by a TrafficRecorder as the connection tells
// what it opened, sent and read. UI thread.

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TrafficRecorder.h"
#include "serial/Connection.h"
#include "ui/DebugView.h"
#include "ui/MessageBoxes.h"

namespace kabinvox::app {

class PanelRecording : public QObject, public serial::ConnectionListener {
    Q_OBJECT
  public:
    // Never recorded into: the settings files, and the port that `portName` names, the one the
    // panel talks on or is about to.
    PanelRecording(serial::Connection& connection, ui::DebugView& debug, ui::MessageBoxes& messages,
                   std::vector<std::filesystem::path> settingsFiles,
                   std::function<std::string()> portName);

    // Who asked for a recording, and so where a recording that cannot start is told: in a box,
    // or in the status bar's panel and on standard error.
    enum class Ask : std::uint8_t { Menu, CommandLine };
    // Records the traffic into the file from now on, in place of any recording before.
    void Start(const std::filesystem::path& path, Ask ask);
    void Stop();
    bool Recording() const { return recorder_ != nullptr && !recorder_->Ended(); }
    // The window is set up: a command line's recording that could not start is told now.
    void WindowReady();

    void Opened(const std::string& port, serial::Clock::time_point at) override;
    void Sent(const std::string& line, bool taken) override;
    void Read(const std::vector<serial::ReceiveResult>& slice) override;

  private:
    QString ProblemText(const RecordingEnd& end) const;

    serial::Connection& connection_;
    ui::DebugView& debug_;
    ui::MessageBoxes& messages_;
    const std::vector<std::filesystem::path> settingsFiles_;
    std::function<std::string()> portName_;
    std::unique_ptr<TrafficRecorder> recorder_;
    // A command line's recording that could not start, told once the window is set up.
    QString note_;
    bool windowReady_ = false;
};

}  // namespace kabinvox::app
