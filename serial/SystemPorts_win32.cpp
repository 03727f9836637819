#include <windows.h>

#include <algorithm>
#include <string>

#include "serial/SystemPorts.h"

namespace kabinvox::serial {

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Names as a person counts them: COM2 before COM10.
bool ByNumber(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

std::vector<SystemPort> SystemPorts() {
    std::vector<SystemPort> ports;
    HKEY map = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS)
        return ports;
    // Each value: the driver's device name, and the COM port's name as its data.
    for (DWORD i = 0;; ++i) {
        wchar_t device[256];
        wchar_t name[256];
        DWORD deviceSize = static_cast<DWORD>(std::size(device));
        DWORD nameBytes = sizeof name;
        DWORD type = 0;
        const LONG result = RegEnumValueW(map, i, device, &deviceSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(name), &nameBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::wstring port(name, wcsnlen(name, nameBytes / sizeof(wchar_t)));
        // A COM number stays with its adapter, which Windows knows again by its serial number.
        ports.push_back(
            {Utf8(port), Utf8(port), Utf8(std::wstring(device, deviceSize)), Utf8(port)});
    }
    RegCloseKey(map);
    std::ranges::sort(ports, ByNumber, &SystemPort::name);
    return ports;
}

}  // namespace kabinvox::serial
