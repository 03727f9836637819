#pragma once
// What a failed open of the port means to the operator, from the system's error number.

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kabinvox::serial {

enum class PortFailure { NoSuchDevice, AccessDenied, Busy, NotASerialPort, RateRefused, Other };

// errno on POSIX, GetLastError() on Windows.
inline PortFailure ClassifyPortError(int systemError) {
#ifdef _WIN32
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return PortFailure::NoSuchDevice;
        case ERROR_ACCESS_DENIED:
            return PortFailure::Busy;  // what Windows says for a port another program holds
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            return PortFailure::NotASerialPort;
        case ERROR_INVALID_PARAMETER:
            return PortFailure::RateRefused;
        default:
            return PortFailure::Other;
    }
#else
    switch (systemError) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return PortFailure::NoSuchDevice;
        case EACCES:
        case EPERM:
            return PortFailure::AccessDenied;
        case EBUSY:
            return PortFailure::Busy;
        case ENOTTY:
            return PortFailure::NotASerialPort;
        case EINVAL:
            return PortFailure::RateRefused;
        default:
            return PortFailure::Other;
    }
#endif
}

// The system's own words for the error.
inline std::string SystemErrorText(int systemError) {
#ifdef _WIN32
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(systemError), 0, text, sizeof text, nullptr);
    return text;
#else
    return std::strerror(systemError);
#endif
}

}  // namespace kabinvox::serial
