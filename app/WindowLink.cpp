#include "app/WindowLink.h"

#include "serial/NetPort.h"

namespace kabinvox::app {

void WindowLink::Opened(const std::string& port, serial::Clock::time_point) {
    port_ = port;
    w_.ShowPlace(serial::NetKindOf(port) ? port : std::string());
}

void WindowLink::Sent(const std::string& line, bool) { w_.Debug().ShowSentLine(line); }

void WindowLink::Answer(const protocol::ResponseLine& answer, bool) { w_.ShowAnswer(answer); }

void WindowLink::Diagnostics(const std::vector<serial::ReceiveResult>& slice) {
    w_.ShowDiagnostics(slice);
}

void WindowLink::Health(const serial::LinkReading& reading) { w_.ShowLinkHealth(reading); }

void WindowLink::PhaseChanged(serial::ConnectionPhase phase) {
    if (phase == serial::ConnectionPhase::Opening) {
        opening_ = true;
        return w_.ShowOpening(connection_.PortName());
    }
    // A lost port's tries keep the disconnected look until a trial passes.
    const bool connected = phase == serial::ConnectionPhase::Open;
    if (connected == connected_ && !opening_) return;
    connected_ = connected;
    if (connected) {
        w_.ShowConnected();
    } else {
        // An open that failed or was dropped names the port it was for.
        w_.ShowDisconnected(opening_ ? connection_.PortName() : port_);
    }
    opening_ = false;
}

}  // namespace kabinvox::app
