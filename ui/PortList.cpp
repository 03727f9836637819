#include "ui/PortList.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

namespace kabinvox::ui {

QStringList PreferStableNames(const QStringList& devices, const QString& stableNamesFolder) {
    QHash<QString, QString> stableName;  // canonical device path -> link
    const QDir folder(stableNamesFolder);
    for (const QFileInfo& link : folder.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty() && !stableName.contains(target))
            stableName.insert(target, link.absoluteFilePath());
    }
    QStringList names;
    for (const QString& device : devices) {
        const QString canonical = QFileInfo(device).canonicalFilePath();
        names.push_back(stableName.value(canonical, device));
    }
    return names;
}

QStringList SystemSerialPorts() {
    QStringList devices;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        devices.push_back(port.systemLocation());
    return PreferStableNames(devices, QString::fromLatin1(kStableNamesFolder));
}

}  // namespace kabinvox::ui
