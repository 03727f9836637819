#pragma once
// The window's time for its connection: Qt timers on the UI thread, and the receive side's
// hand-over turned into an apply on a later turn of the event loop.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "serial/ConnectionClock.h"

namespace kabinvox::app {

class QtClock : public QObject, public serial::ConnectionClock {
    Q_OBJECT
  public:
    QtClock();
    // What applies the hand-over: the connection's ApplyReceived.
    void OnReceive(std::function<void()> apply) { apply_ = std::move(apply); }

    serial::Clock::time_point Now() const override { return serial::Clock::now(); }
    std::unique_ptr<serial::ConnectionTimer> MakeTimer(bool repeating,
                                                       std::function<void()> fire) override;
    // Only starts the apply timer: were the wake-up to apply, a flood that the drain just keeps
    // up with would leave a wake-up posted after every apply, and the poll timer would wait. A
    // timer and not a posted event also for the rest of a backlog, since the event loop serves
    // further timers only once no posted event waits.
    void ReceiveWaiting() override;

  private:
    QTimer applyLater_;
    std::function<void()> apply_;
};

}  // namespace kabinvox::app
