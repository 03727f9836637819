/*
 * Collects the Windows serial ports from two sources and joins them by port name. The registry's
 * device map decides which ports are listed and is sorted by number; the device manager's data
 * adds descriptions to them. A port known to the device manager alone is therefore left out.
 */
#include <windows.h>
// After windows.h, which these need.
#include <devguid.h>
#include <setupapi.h>

#include <QHash>
#include <algorithm>
#include <array>

#include "ui/PortList.h"

namespace kabinvox::ui {

namespace {

// The serial-communication device map: one value a port, its data the port's name. It holds
// what the drivers have now, a USB adapter's port included.
QStringList DeviceMapPorts() {
    QStringList names;
    HKEY map = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t value[256];
        // Set afresh on each turn, because RegEnumValueW overwrites both lengths with the sizes it
        // returned.
        DWORD valueLength = sizeof value / sizeof value[0];
        wchar_t data[256];
        // One character is held back, as registry strings need not end in a null. At most 510
        // bytes arrive, so the terminator written below lands at index 510 / 2 = 255 at the
        // latest, the last element.
        DWORD dataBytes = sizeof data - sizeof data[0];
        DWORD type = 0;
        const LONG status = RegEnumValueW(map, index, value, &valueLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // A value that cannot be read or is not a string is skipped, and the ports after it are
        // still listed.
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        data[dataBytes / sizeof data[0]] = L'\0';
        const QString name = QString::fromWCharArray(data).trimmed();
        if (!name.isEmpty() && !names.contains(name)) names.push_back(name);
    }
    RegCloseKey(map);
    return names;
}

// The device manager's names of the ports present, by port name: each device of the ports
// class keeps its port's name in its own registry key.
QHash<QString, QString> PortDescriptions() {
    QHash<QString, QString> descriptions;
    const HDEVINFO devices =
        SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return descriptions;
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo requires the structure's size to be filled in beforehand.
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY key =
            SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        // Zero-filled, and read with one character less than its size, so the name ends in a null
        // even if the stored data does not.
        std::array<wchar_t, 64> port{};
        DWORD portBytes = sizeof port - sizeof port[0];
        DWORD type = 0;
        const LONG status = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                             reinterpret_cast<BYTE*>(port.data()), &portBytes);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        std::array<wchar_t, 256> name{};
        const auto property = [&](DWORD which) {
            return SetupDiGetDeviceRegistryPropertyW(devices, &device, which, nullptr,
                                                     reinterpret_cast<BYTE*>(name.data()),
                                                     sizeof name - sizeof name[0], nullptr);
        };
        // The friendly name is preferred, the plain device description is the fallback, and a
        // device with neither gets no entry.
        if (!property(SPDRP_FRIENDLYNAME) && !property(SPDRP_DEVICEDESC)) continue;
        const QString portName = QString::fromWCharArray(port.data()).trimmed();
        descriptions.insert(portName,
                            DescriptionOf(QString::fromWCharArray(name.data()), portName));
    }
    // The device list is released on the one path that follows a successful open; the loop's skips
    // stay inside the loop.
    SetupDiDestroyDeviceInfoList(devices);
    return descriptions;
}

}  // namespace

QString DescriptionOf(const QString& friendlyName, const QString& portName) {
    // For example, "USB Serial Port (COM3)" with COM3 gives "USB Serial Port". A name without that
    // ending, or with another port's number, is only trimmed.
    QString description = friendlyName.trimmed();
    const QString suffix = QStringLiteral("(%1)").arg(portName);
    if (description.endsWith(suffix, Qt::CaseInsensitive))
        description = description.chopped(suffix.size()).trimmed();
    return description;
}

QList<SerialPort> SystemSerialPorts() {
    QStringList names = DeviceMapPorts();
    std::ranges::sort(names, ByNumber);
    const QHash<QString, QString> descriptions = PortDescriptions();
    QList<SerialPort> ports;
    // A port missing from the hash yields an empty description, so it is still listed by name
    // alone.
    for (const QString& name : names) ports.push_back({name, descriptions.value(name)});
    return ports;
}

QStringList FormPortNames() {
    QStringList names;
    for (int i = 1; i <= 10; ++i) names.push_back(QStringLiteral("COM%1").arg(i));
    return names;
}

}  // namespace kabinvox::ui
