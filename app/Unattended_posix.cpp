/*
 * Tells a trouble on standard error first, then in syslog, with the text as an argument, never as
 * the format.
 */
#include <syslog.h>

#include <cstdio>

#include "app/Unattended.h"

namespace kabinvox::app {

void TellUnattended(const QString& text) {
    std::fprintf(stderr, "kabinvox: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    openlog("kabinvox", LOG_PID, LOG_USER);
    syslog(LOG_ERR, "%s", text.toUtf8().constData());
    closelog();
}

}  // namespace kabinvox::app
