#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <algorithm>

#include "ui/PortList.h"

namespace kabinvox::ui {

namespace {

// Whether the kernel has hardware behind the terminal device: it belongs to a device, and a
// serial-core port among them (all of ttyS* are) has a UART type other than 0, "unknown".
bool HasHardware(const QString& device, const QString& ttyClass) {
    const QDir entry(ttyClass + u'/' + QFileInfo(device).fileName());
    if (!QFileInfo::exists(entry.filePath(QStringLiteral("device")))) return false;
    QFile type(entry.filePath(QStringLiteral("type")));
    if (!type.open(QIODevice::ReadOnly)) return true;
    return type.readAll().trimmed() != "0";
}

}  // namespace

QList<SerialPort> PortsWithDevices(const QList<SerialPort>& devices, const DeviceFolders& folders) {
    QHash<QString, QString> stableName;  // canonical device path -> link
    const QDir links(folders.stableNames);
    for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty() && !stableName.contains(target))
            stableName.insert(target, link.absoluteFilePath());
    }
    QList<SerialPort> adapters;
    QList<SerialPort> onBoard;
    for (const SerialPort& device : devices) {
        const QString link = stableName.value(QFileInfo(device.name).canonicalFilePath());
        if (!link.isEmpty())
            adapters.push_back({link, device.description});
        else if (HasHardware(device.name, folders.ttyClass))
            onBoard.push_back(device);
    }
    std::ranges::sort(adapters, {}, &SerialPort::name);
    std::ranges::sort(onBoard, ByNumber, &SerialPort::name);
    return adapters + onBoard;
}

QList<SerialPort> SystemSerialPorts() {
    QList<SerialPort> devices;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        devices.push_back({port.systemLocation(), port.description()});
    return PortsWithDevices(devices, {});
}

QStringList FormPortNames() { return {}; }

}  // namespace kabinvox::ui
