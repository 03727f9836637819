#pragma once
// Windows asks every top-level window before it ends a desktop session (logout, shutdown,
// restart) and may stop the process as soon as the last answer is in: the panel ends as its
// close button does while it is being asked.

#include <functional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kabinvox::app {

#ifdef _WIN32
class SessionEndWatch {
  public:
    // `end` runs once, on this (the UI) thread, when the session really ends.
    explicit SessionEndWatch(std::function<void()> end);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    // The hidden window that hears of the session's end.
    HWND Window() const { return window_; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::function<void()> end_;
    HWND window_ = nullptr;
};
#endif

}  // namespace kabinvox::app
