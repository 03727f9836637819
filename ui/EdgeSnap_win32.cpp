/*
 * Filters the application's native messages and, while Windows drags the window, replaces the
 * proposed rectangle with the one SnappedToEdges returns.
 */
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "ui/EdgeSnap.h"

namespace kabinvox::ui {

namespace {

// RECT's right and bottom lie one past the last pixel, QRect's on it: a right of 1920 becomes
// 1919, and the filter adds the one back when it writes the result.
QRect FromRect(const RECT& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// Sees the window's messages before Qt does; WM_MOVING lets the moving rectangle be changed.
class EdgeSnapFilter final : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit EdgeSnapFilter(QWidget& window) : QObject(&window), window_(&window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~EdgeSnapFilter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG" || window_ == nullptr) return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // Messages for the application's other windows pass here too, hence the handle comparison.
        // The created state is tested first because winId() would otherwise create the native
        // window.
        if (msg->message != WM_MOVING || !window_->testAttribute(Qt::WA_WState_Created) ||
            msg->hwnd != reinterpret_cast<HWND>(window_->winId()))
            return false;
        auto* moving = reinterpret_cast<RECT*>(msg->lParam);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromRect(moving, MONITOR_DEFAULTTONEAREST), &monitor))
            return false;
        const QRect snapped = SnappedToEdges(FromRect(*moving), FromRect(monitor.rcWork));
        *moving = RECT{snapped.left(), snapped.top(), snapped.right() + 1, snapped.bottom() + 1};
        *result = TRUE;
        return true;
    }

  private:
    // Turns null as the window is destroyed, when this child may still be installed.
    QPointer<QWidget> window_;
};

}  // namespace

// The window, as QObject parent, deletes the filter.
void SnapToScreenEdges(QWidget& window) { new EdgeSnapFilter(window); }

}  // namespace kabinvox::ui
