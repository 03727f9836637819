#pragma once
// What the window shows of its connection: the lines sent in the transmit pane, the
// diagnostics in the debug panes and the status text, the link's health in the status bar's
// panel, and the connected or disconnected look. The window stays a view; this tells it.

#include "serial/Connection.h"
#include "ui/ServerUnit.h"

namespace kabinvox::app {

class WindowLink : public serial::ConnectionListener {
  public:
    // The connection names the port an open waits for.
    WindowLink(ui::TfmScale& window, const serial::Connection& connection)
        : w_(window), connection_(connection) {}

    // Where the port goes, for the status bar, when it is a network port.
    void Opened(const std::string& port, serial::Clock::time_point at) override;
    void Sent(const std::string& line, bool taken) override;
    void Answer(const protocol::ResponseLine& answer, bool matched) override;
    void Diagnostics(const std::vector<serial::ReceiveResult>& slice) override;
    void Health(const serial::LinkReading& reading) override;
    void PhaseChanged(serial::ConnectionPhase phase) override;

  private:
    ui::TfmScale& w_;
    const serial::Connection& connection_;
    bool connected_ = false;
    bool opening_ = false;
    std::string port_;  // the one last opened
};

}  // namespace kabinvox::app
