#pragma once
// An ending that nobody watches (a signal, the session's end) tells its troubles as a service
// does, never in a box that waits for a person.

#include <QString>

namespace kabinvox::app {

// To standard error and the system log: syslog, on Windows the application event log.
void TellUnattended(const QString& text);

}  // namespace kabinvox::app
