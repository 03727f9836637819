// Starts a program as a workshop laptop's standard user runs it: the Administrators group only
// for denying in its token and no privileges beyond the basic one. Under wine, where every
// program runs as an administrator, this is the standard user an installer has to serve.
// Usage: run-restricted PROGRAM [ARGUMENT]...; exits with the program's status.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The command line after this program's own name, as the system handed it over.
std::wstring CommandLineAfterName() {
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        line = std::wcschr(line + 1, L'"');
        line = line == nullptr ? L"" : line + 1;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

int Fail(const char* what) {
    std::fprintf(stderr, "run-restricted: %s failed (error %lu)\n", what, GetLastError());
    return 125;
}

}  // namespace

int main() {
    std::wstring command = CommandLineAfterName();
    if (command.empty()) {
        std::fputs("usage: run-restricted PROGRAM [ARGUMENT]...\n", stderr);
        return 125;
    }
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY,
                          &own))
        return Fail("OpenProcessToken");
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size))
        return Fail("CreateWellKnownSid");
    SID_AND_ATTRIBUTES denyOnly{admins, 0};
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 1, &denyOnly, 0, nullptr, 0, nullptr,
                               &restricted))
        return Fail("CreateRestrictedToken");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessAsUserW(restricted, nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                              nullptr, nullptr, &startup, &process))
        return Fail("CreateProcessAsUser");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
