/*
 * Gives the connection its timers and turns a receive wake-up from whatever thread into a call of
 * apply_ on the clock's own thread. Wake-ups that come while applyLater_ is pending end in one
 * call.
 */
#include "app/QtClock.h"

#include <QMetaObject>
#include <QThread>

namespace kabinvox::app {

namespace {

class QtTimer : public serial::ConnectionTimer {
  public:
    QtTimer(bool repeating, std::function<void()> fire) {
        timer_.setSingleShot(!repeating);
        // timer_ is also the context, so fire runs in its thread.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(fire));
    }
    void Start(std::chrono::milliseconds after) override { timer_.start(after); }
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

}  // namespace

QtClock::QtClock() {
    applyLater_.setSingleShot(true);
    applyLater_.setInterval(0);
    connect(&applyLater_, &QTimer::timeout, this, [this] {
        if (apply_) apply_();
    });
}

std::unique_ptr<serial::ConnectionTimer> QtClock::MakeTimer(bool repeating,
                                                            std::function<void()> fire) {
    return std::make_unique<QtTimer>(repeating, std::move(fire));
}

void QtClock::ReceiveWaiting() {
    if (QThread::currentThread() == thread()) {
        applyLater_.start();
        return;
    }
    // A QTimer may be started only in its own thread, so another thread posts the start.
    QMetaObject::invokeMethod(
        this, [this] { applyLater_.start(); }, Qt::QueuedConnection);
}

}  // namespace kabinvox::app
