#pragma once
// The serial ports the system reports, for the port list; listing only, never opening.

#include <QString>
#include <QStringList>

namespace kabinvox::ui {

#ifndef _WIN32
constexpr const char* kStableNamesFolder = "/dev/serial/by-id";

// Each device by the link in the stable-names folder that points to it, where there is one;
// devices keep their order.
QStringList PreferStableNames(const QStringList& devices, const QString& stableNamesFolder);
#endif

// The system's serial ports: on Windows from the registry's device map, elsewhere by their
// stable names where they have one.
QStringList SystemSerialPorts();

}  // namespace kabinvox::ui
