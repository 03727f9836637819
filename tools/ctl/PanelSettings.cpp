#include "tools/ctl/PanelSettings.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "unit/SettingsFile.h"

namespace kabinvox::ctl {

namespace fs = std::filesystem;

namespace {

// The folder this program lies in, where a portable panel keeps its file beside it.
fs::path ProgramFolder() {
#ifdef _WIN32
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD size = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (size == 0 || size >= std::size(path)) return {};
    return fs::path(path).parent_path();
#else
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
#endif
}

fs::path UserConfigFolder() {
#ifdef _WIN32
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    return local != nullptr && *local != L'\0' ? fs::path(local) : fs::path();
#else
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return config;
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? fs::path(home) / ".config" : fs::path();
#endif
}

}  // namespace

fs::path PanelSettingsFile() {
    const fs::path user = UserConfigFolder();
    const fs::path perUser = user.empty() ? fs::path() : user / "kabinvox" / "kabinvox.ini";
    // Beside the panel, in whose folder this program lies on Windows, a portable panel's file;
    // never one in a system's program folder, which the panel does not read.
    const fs::path folder = ProgramFolder();
    std::error_code error;
    if (!folder.empty() && !unit::InProgramFolder(folder) &&
        fs::is_regular_file(folder / "kabinvox.ini", error))
        return folder / "kabinvox.ini";
    return perUser;
}

}  // namespace kabinvox::ctl
