/*
 * Keeps a window that is never shown to receive the session messages, and runs the callback inside
 * WM_ENDSESSION, before the handler returns. The messages arrive on the thread that made the
 * watch, which therefore has to keep its message loop running.
 */
#include "app/SessionEnd.h"

#include <utility>

namespace kabinvox::app {

namespace {
constexpr const wchar_t* kWindowClass = L"KabinvoxSessionEnd";
}

SessionEndWatch::SessionEndWatch(std::function<void()> end) : end_(std::move(end)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &SessionEndWatch::Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when a watch registered it before
    // A hidden top-level window: message-only windows hear no session messages.
    window_ = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, nullptr);
    if (window_ != nullptr)
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

SessionEndWatch::~SessionEndWatch() {
    if (window_ != nullptr) DestroyWindow(window_);
}

LRESULT CALLBACK SessionEndWatch::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    // Null for the messages sent during CreateWindowExW, as the constructor stores the pointer
    // only afterwards.
    auto* watch = reinterpret_cast<SessionEndWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_QUERYENDSESSION:
            return TRUE;
        // end_ is emptied before the call, so a second message, even one arriving while the
        // callback runs, finds nothing to run.
        case WM_ENDSESSION:
            // FALSE: another program refused, and the session goes on.
            if (wParam != FALSE && watch != nullptr && watch->end_)
                std::exchange(watch->end_, {})();
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace kabinvox::app
