// Prints how long the panel's window takes from show() until it has been painted, the first
// window of its process as at the panel's start, connected to a pseudo-terminal. This is the part
// of the start-up that the far end of the line cannot see: the connect query goes out just
// before show(). The reference is an empty QWidget, shown afterwards in the same process.
//
// Usage: panel_show [--short], which is as short as the full run: one start.

#include <QApplication>
#include <QWidget>

#include "bench/BenchPanel.h"
#include "bench/Report.h"
#include "tests/support/PtyPair.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kabinvox::testing::PtyPair pty;
    double panel = 0;
    {
        kabinvox::bench::BenchPanel bench(pty.SlavePath());
        if (!bench.App().ReceiverRunning() || bench.messages.count != 0) return 1;
        panel = bench.ShowToPaintMs();
    }
    QWidget empty;
    const double reference = kabinvox::bench::ShowAndPaint(empty, empty);
    if (panel < 0 || reference < 0) {
        std::fprintf(stderr, "a window was never painted\n");
        return 1;
    }
    kabinvox::bench::PrintRow(
        "Start-up, in process: the panel's window show() → painted (the process's first window, "
        "one start)",
        kabinvox::bench::Format("%.1f ms", panel),
        kabinvox::bench::Format("an empty QWidget, shown afterwards: %.1f ms", reference),
        "part of start → window < 300 ms: add the next row", std::nullopt);
}
