// kabinvox-path: the installer's hand on PATH. Adds the program's folder to the user's PATH or
// the machine's, or removes it, in the registry where Windows keeps each, and tells the running
// programs that the environment changed, so that a console opened afterwards finds
// kabinvox-ctl. The installer's own string handling would cut a long PATH short.
// Usage: kabinvox-path add|remove user|machine FOLDER

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/path/PathList.h"

namespace {

constexpr wchar_t kValue[] = L"Path";

struct Scope {
    HKEY root;
    const wchar_t* key;
};

int Fail(const char* what, LSTATUS status) {
    std::fprintf(stderr, "kabinvox-path: %s failed (error %ld)\n", what, status);
    return 1;
}

int Change(bool add, const Scope& scope, std::wstring_view folder) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(scope.root, scope.key, 0, nullptr, 0,
                                     KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return Fail("opening the environment's key", status);
    DWORD type = 0;
    DWORD bytes = 0;
    std::wstring list;
    status = RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) {
        type = REG_EXPAND_SZ;  // as Windows makes the user's
    } else {
        if (status != ERROR_SUCCESS) return Fail("reading PATH", status);
        if (type != REG_SZ && type != REG_EXPAND_SZ) return Fail("reading PATH as text", 0);
        list.resize(bytes / sizeof(wchar_t) + 1);
        bytes = static_cast<DWORD>(list.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(list.data()),
                                  &bytes);
        if (status != ERROR_SUCCESS) return Fail("reading PATH", status);
        list.resize(bytes / sizeof(wchar_t));
        while (!list.empty() && list.back() == L'\0') list.pop_back();
    }
    const std::wstring changed = add ? kabinvox::path::WithFolder(list, folder)
                                     : kabinvox::path::WithoutFolder(list, folder);
    if (changed == list) {
        RegCloseKey(key);
        return 0;
    }
    // A list that held the folder alone goes with it.
    if (changed.empty()) {
        status = RegDeleteValueW(key, kValue);
    } else {
        status =
            RegSetValueExW(key, kValue, 0, type, reinterpret_cast<const BYTE*>(changed.c_str()),
                           static_cast<DWORD>((changed.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return Fail("writing PATH", status);
    // Explorer reads the environment anew, and with it every console started from it.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000, nullptr);
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 4) {
        std::fputs("usage: kabinvox-path add|remove user|machine FOLDER\n", stderr);
        return 2;
    }
    const std::wstring_view action = arguments[1];
    const std::wstring_view scope = arguments[2];
    const Scope user{HKEY_CURRENT_USER, L"Environment"};
    const Scope machine{HKEY_LOCAL_MACHINE,
                        L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"};
    if ((action != L"add" && action != L"remove") || (scope != L"user" && scope != L"machine") ||
        arguments[3][0] == L'\0') {
        std::fputs("usage: kabinvox-path add|remove user|machine FOLDER\n", stderr);
        return 2;
    }
    return Change(action == L"add", scope == L"user" ? user : machine, arguments[3]);
}
