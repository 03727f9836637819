#include <windows.h>

#include <algorithm>

#include "ui/PortList.h"

namespace kabinvox::ui {

// The serial-communication device map: one value a port, its data the port's name. It holds
// what the drivers have now, a USB adapter's port included.
QStringList SystemSerialPorts() {
    QStringList names;
    HKEY map = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t value[256];
        DWORD valueLength = sizeof value / sizeof value[0];
        wchar_t data[256];
        DWORD dataBytes = sizeof data - sizeof data[0];
        DWORD type = 0;
        const LONG status = RegEnumValueW(map, index, value, &valueLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        data[dataBytes / sizeof data[0]] = L'\0';
        const QString name = QString::fromWCharArray(data).trimmed();
        if (!name.isEmpty() && !names.contains(name)) names.push_back(name);
    }
    RegCloseKey(map);
    // By number, as a user counts them: COM2 before COM10.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

}  // namespace kabinvox::ui
