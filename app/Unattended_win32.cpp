/*
 * Tells a trouble on standard error first, then as an error in the event log when a source can be
 * registered.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/Unattended.h"

namespace kabinvox::app {

void TellUnattended(const QString& text) {
    std::fprintf(stderr, "kabinvox: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (HANDLE log = RegisterEventSourceW(nullptr, L"Kabinvox")) {
        // A variable of its own, as `strings` only points into it and it must last through
        // ReportEventW.
        const std::wstring wide = text.toStdWString();
        LPCWSTR strings[] = {wide.c_str()};
        ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(log);
    }
}

}  // namespace kabinvox::app
