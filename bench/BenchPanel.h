#pragma once
// The whole panel in the benchmark's process, connected at start-up to a given port, its
// settings in a temporary folder, its window shown offscreen and its message boxes printed
// instead of shown. Lives on the UI thread.

#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/PanelApp.h"
#include "app/QtClock.h"
#include "ui/MessageBoxes.h"

namespace kabinvox::bench {

class PrintedMessageBoxes : public ui::MessageBoxes {
  public:
    void Show(const QString& text, const QString& detail) override {
        std::fprintf(stderr, "message box: %s %s\n", qPrintable(text), qPrintable(detail));
        ++count;
    }
    // A benchmark never saves: it answers as a cancelled dialog.
    QString AskFileToWrite(const QString&, const QString&, const QString&) override { return {}; }
    QString AskFileToRead(const QString&, const QString&) override { return {}; }
    bool Confirm(const QString&, const QString&, const QString&) override { return false; }
    int count = 0;
};

// Notes that the widget it watches has started a paint.
class PaintWatch : public QObject {
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// The processor time this process has used so far, in seconds, its threads' user and system
// time together.
inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for that long.
inline void RunEventLoop(std::chrono::milliseconds duration) {
    QTimer::singleShot(duration, Qt::PreciseTimer, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

// Shows the window and runs the event loop until the pass that painted the given widget, one
// of the window's, is over; the milliseconds that took, or -1 when it never painted.
inline double ShowAndPaint(QWidget& window, QWidget& painted) {
    PaintWatch watch;
    painted.installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    window.show();
    while (!watch.painted && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    painted.removeEventFilter(&watch);
    return watch.painted ? static_cast<double>(timer.nsecsElapsed()) * 1e-6 : -1;
}

// The panel's own Qt timers and hand-over, but a poll that never ticks: only the benchmark's
// lines reach the window.
class HeldPollClock : public app::QtClock {
  public:
    std::unique_ptr<serial::ConnectionTimer> MakeTimer(bool repeating,
                                                       std::function<void()> fire) override {
        if (repeating) return std::make_unique<Held>();
        return QtClock::MakeTimer(repeating, std::move(fire));
    }

  private:
    class Held : public serial::ConnectionTimer {
      public:
        void Start(std::chrono::milliseconds) override {}
        void Stop() override {}
        bool Active() const override { return false; }
    };
};

class BenchPanel {
  public:
    enum class Poll : std::uint8_t { Running, Held };
    explicit BenchPanel(const std::string& portName, Poll poll = Poll::Running) {
        const std::string settings = dir_.filePath("kabinvox.ini").toStdString();
        std::ofstream(settings) << "[Connection]\nPortName=" << portName << "\n";
        if (poll == Poll::Held) {
            heldClock_ = std::make_unique<HeldPollClock>();
            panel_ = std::make_unique<app::PanelApp>(settings, messages, std::nullopt,
                                                     unit::Language::Russian, heldClock_.get());
            heldClock_->OnReceive([this] { panel_->Link().ApplyReceived(); });
        } else {
            panel_ = std::make_unique<app::PanelApp>(settings, messages);
        }
        panel_->FormCreate();
        showToPaintMs_ = ShowAndPaint(Window(), *Window().Label27);
    }
    ~BenchPanel() { panel_->FormDestroy(); }
    BenchPanel(const BenchPanel&) = delete;
    BenchPanel& operator=(const BenchPanel&) = delete;

    app::PanelApp& App() { return *panel_; }
    // From show() until the event loop had painted the window, as at the panel's start.
    double ShowToPaintMs() const { return showToPaintMs_; }
    ui::TfmScale& Window() { return panel_->Window(); }

    PrintedMessageBoxes messages;

  private:
    double showToPaintMs_ = 0;
    QTemporaryDir dir_;
    std::unique_ptr<HeldPollClock> heldClock_;  // outlives the panel
    std::unique_ptr<app::PanelApp> panel_;
};

}  // namespace kabinvox::bench
