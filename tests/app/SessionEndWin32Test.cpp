// The panel's own process at the end of a desktop session, told as Windows and wine's wineboot
// tell it: WM_QUERYENDSESSION, then WM_ENDSESSION, after whose answer the system ends the
// process from outside wherever it is.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TcpFarEnd.h"

namespace kabinvox::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a loaded machine under wine takes seconds to start a Qt program.
constexpr DWORD kMessageTimeoutMs = 60000;
constexpr auto kStartTime = 60s;

// A copy of the panel in a folder of its own, which it keeps its settings beside.
class PanelCopy {
  public:
    PanelCopy() {
        folder_ = fs::temp_directory_path() /
                  ("kabinvox-session-end-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(KABINVOX_PANEL, Program());
    }
    ~PanelCopy() {
        if (process_ != nullptr) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 10000);
            CloseHandle(process_);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    PanelCopy(const PanelCopy&) = delete;
    PanelCopy& operator=(const PanelCopy&) = delete;

    fs::path Program() const { return folder_ / "kabinvox.exe"; }
    fs::path Settings() const { return folder_ / "kabinvox.ini"; }

    bool Start(const std::string& port) {
        std::wstring command = L"\"" + Program().wstring() + L"\" " + fs::path(port).wstring();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder_.c_str(), &startup, &info))
            return false;
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        processId_ = info.dwProcessId;
        return true;
    }
    HANDLE Process() const { return process_; }

    // The hidden window that hears of the session's end, once the panel has made it.
    HWND WatchWindow() const {
        struct Search {
            DWORD processId;
            HWND found;
        } search{processId_, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = L"";
                GetClassNameW(window, name, 64);
                if (owner != s.processId || std::wstring(name) != L"KabinvoxSessionEnd")
                    return TRUE;
                s.found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

  private:
    fs::path folder_;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
};

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Windows, and wineboot under wine, end the process from outside once every window has answered
// WM_ENDSESSION; on a loaded machine wine then took longer to stop the process than it waits
// before it kills it, and whatever ran meanwhile (the event loop, the destructors) was cut off
// anywhere. So the panel has ended, its settings written and its last line sent, before an
// answer comes.
TEST(SessionEndTest, ThePanelEndsBeforeItAnswersTheSessionsEndNotAfterWithItsSettingsAndLastLine) {
    TcpFarEnd unit;
    PanelCopy panel;
    const std::string port = "tcp://127.0.0.1:" + std::to_string(unit.Port());
    ASSERT_TRUE(panel.Start(port)) << "error " << GetLastError();
    ASSERT_TRUE(unit.Accept(kStartTime)) << "the panel never connected";
    EXPECT_EQ(unit.ReadUntil("rs 0004\r", kStartTime), "rs 0004\r");

    HWND watch = nullptr;
    for (const auto until = std::chrono::steady_clock::now() + kStartTime;
         watch == nullptr && std::chrono::steady_clock::now() < until; Sleep(50))
        watch = panel.WatchWindow();
    ASSERT_NE(watch, nullptr) << "the panel has no window that hears of the session's end";

    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(watch, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, kMessageTimeoutMs,
                                  &answer),
              0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    EXPECT_EQ(
        SendMessageTimeoutW(watch, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, kMessageTimeoutMs, &answer),
        0)
        << "the panel answered the session's end and went on, where the system may stop it";
    ASSERT_EQ(WaitForSingleObject(panel.Process(), kMessageTimeoutMs), WAIT_OBJECT_0)
        << "the panel did not end with the session";
    DWORD status = 1;
    GetExitCodeProcess(panel.Process(), &status);
    EXPECT_EQ(status, 0u);

    const std::string sent = unit.ReadUntilQuiet(100ms, 5s);
    EXPECT_TRUE(sent.ends_with("ws 0005 0001\r")) << sent;
    const std::string settings = FileText(panel.Settings());
    EXPECT_NE(settings.find("PortName=" + port), std::string::npos) << settings;
    EXPECT_NE(settings.find("Left="), std::string::npos) << settings;
}

}  // namespace
}  // namespace kabinvox::testing
