// Prints the latency from the unit's write of an answer at the pseudo-terminal's master to the
// window showing it: the talk-time label's text set, and the label repainted. The reference is
// the bare pseudo-terminal: the same write, read back at the slave through the panel's port
// class, on a pair of its own. Between the two, on a third pair, a receive thread alone: the
// write until it has framed the answer and handed it over, which splits the panel's figure into
// the receive side and the hop to the UI thread.
//
// The three are sampled in turn, so that whatever else the machine does hits all of them alike.
// The panel's poll is stopped, so that only these answers arrive; the wait runs the event loop
// the way QApplication::exec does, blocking until an event comes.
//
// Usage: panel_latency [--short | samples of each, default 1000]

#include <QApplication>
#include <QLabel>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bench/BenchPanel.h"
#include "bench/Report.h"
#include "protocol/ResponseText.h"
#include "serial/ComPortUnit.h"
#include "serial/usart_RX.h"
#include "tests/support/PtyPair.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kabinvox::bench::Format;
using kabinvox::bench::Median;
using kabinvox::bench::Ms;
using kabinvox::bench::Percentile;
using kabinvox::testing::PtyPair;

// Lets every thread go back to its wait between samples, as between two poll cycles.
constexpr auto kGap = 2ms;
constexpr auto kGiveUp = 2s;

std::string TalkTimeAnswer(int value) {
    return kabinvox::protocol::ResponseWire({kabinvox::protocol::ResponsePrefix::Rs,
                                             kabinvox::protocol::sysreg::kTalkTime,
                                             static_cast<std::uint16_t>(value & 0xFFFF)});
}

[[noreturn]] void Fail(const char* what, int sample) {
    std::fprintf(stderr, "sample %d: %s\n", sample, what);
    std::exit(1);
}

void OpenSlave(kabinvox::serial::ComPort& port, const PtyPair& pty) {
    if (!port.OpenPort(pty.SlavePath(), kabinvox::serial::kBaudRate)) {
        std::fprintf(stderr, "cannot open %s\n", pty.SlavePath().c_str());
        std::exit(1);
    }
}

// The bare pseudo-terminal: write at the master, wait and read at the slave.
class BareLine {
  public:
    BareLine() { OpenSlave(port_, pty_); }

    double Sample(int i) {
        const std::string line = TalkTimeAnswer(i);
        std::string read;
        const auto start = Clock::now();
        pty_.Write(line);
        while (read.size() < line.size()) {
            if (port_.WaitInput(kGiveUp) != kabinvox::serial::InputState::Readable)
                Fail("the bare pseudo-terminal lost the line", i);
            std::uint8_t buffer[64];
            const long n = port_.ReadAvailable(buffer, sizeof buffer);
            if (n > 0)
                read.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        }
        return Ms(Clock::now() - start);
    }

  private:
    PtyPair pty_;
    kabinvox::serial::ComPort port_;
};

// A receive thread on its own: write at the master until its wake-up call, which is where the
// panel posts the hand-over to the UI thread.
class ReceiverLine {
  public:
    ReceiverLine() {
        OpenSlave(port_, pty_);
        receiver_ = std::make_unique<kabinvox::serial::TUSART>(port_, [this] {
            handedOver_ = Clock::now().time_since_epoch().count();
            handedOver_.notify_one();
        });
    }

    double Sample(int i) {
        handedOver_ = 0;
        const auto start = Clock::now();
        pty_.Write(TalkTimeAnswer(i));
        // A line split over two reads wakes it twice; the second hand-over carries the answer.
        for (;;) {
            handedOver_.wait(0);
            const Clock::time_point at{Clock::duration(handedOver_.load())};
            handedOver_ = 0;
            for (const auto& result : receiver_->TakeResults()) {
                if (std::holds_alternative<kabinvox::protocol::ResponseLine>(result))
                    return Ms(at - start);
            }
        }
    }

  private:
    PtyPair pty_;
    kabinvox::serial::ComPort port_;
    std::atomic<Clock::rep> handedOver_{0};
    std::unique_ptr<kabinvox::serial::TUSART> receiver_;
};

// The whole panel, its window shown: write at the master until the window shows the answer.
class PanelLine {
  public:
    PanelLine() : bench_(pty_.SlavePath(), kabinvox::bench::BenchPanel::Poll::Held) {
        if (!bench_.App().ReceiverRunning()) Fail("the panel did not connect", 0);
        if (pty_.ReadBytes(8) != "rs 0004\r") Fail("no connect query from the panel", 0);
        bench_.Window().Label27->installEventFilter(&watch_);
    }

    // The times until the label's text was set and until the label was repainted.
    std::pair<double, double> Sample(int i) {
        QLabel* label = bench_.Window().Label27;
        const QString before = label->text();
        watch_.painted = false;
        const auto start = Clock::now();
        pty_.Write(TalkTimeAnswer(i));
        RunUntil([&] { return label->text() != before; }, "the window never showed the answer", i);
        const double text = Ms(Clock::now() - start);
        RunUntil([&] { return watch_.painted; }, "the window never repainted the label", i);
        const double painted = Ms(Clock::now() - start);
        QCoreApplication::processEvents();
        if (bench_.messages.count != 0) Fail("the panel showed a message box", i);
        return {text, painted};
    }

  private:
    // Runs the event loop until the condition holds, blocking while nothing happens.
    template <class Condition>
    static void RunUntil(Condition condition, const char* failure, int sample) {
        const auto deadline = Clock::now() + kGiveUp;
        while (!condition()) {
            if (Clock::now() > deadline) Fail(failure, sample);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    PtyPair pty_;
    kabinvox::bench::BenchPanel bench_;
    kabinvox::bench::PaintWatch watch_;
};

std::string Summary(const std::vector<double>& samples) {
    return Format("median %.3f ms, p99 %.3f ms", Median(samples), Percentile(samples, 99));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int count = kabinvox::bench::ShortRun(argc, argv) ? 20
                      : argc > 1                            ? std::atoi(argv[1])
                                                            : 1000;

    BareLine bareLine;
    ReceiverLine receiverLine;
    PanelLine panelLine;
    std::vector<double> bare, receiver, text, painted;
    for (int i = 1; i <= count; ++i) {
        bare.push_back(bareLine.Sample(i));
        std::this_thread::sleep_for(kGap);
        receiver.push_back(receiverLine.Sample(i));
        std::this_thread::sleep_for(kGap);
        const auto [textMs, paintedMs] = panelLine.Sample(i);
        text.push_back(textMs);
        painted.push_back(paintedMs);
        std::this_thread::sleep_for(kGap);
    }

    for (const auto& [name, samples] : {std::pair{"bare pseudo-terminal", &bare},
                                        std::pair{"receive thread hand-over", &receiver},
                                        std::pair{"panel, label text set", &text},
                                        std::pair{"panel, label repainted", &painted}}) {
        std::fprintf(stderr, "%-26s %s, min %.3f ms, p99.9 %.3f ms, max %.3f ms (%d samples)\n",
                     name, Summary(*samples).c_str(), Percentile(*samples, 0),
                     Percentile(*samples, 99.9), Percentile(*samples, 100), count);
    }

    const double bareP99 = Percentile(bare, 99);
    const std::string reference = "bare pseudo-terminal write → read: " + Summary(bare) +
                                  Format(" (%d samples, taken in turn)", count);
    const std::string goal = "p99 ≤ bare p99 + 1 ms";
    kabinvox::bench::PrintRow("Latency: answer written at the master → talk-time label's text set",
                              Summary(text), reference, goal,
                              Percentile(text, 99) <= bareP99 + 1.0);
    kabinvox::bench::PrintRow("Latency: answer written at the master → label repainted",
                              Summary(painted), reference, goal,
                              Percentile(painted, 99) <= bareP99 + 1.0);
}
