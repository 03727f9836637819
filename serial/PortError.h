#pragma once
// What a failed open of the port means to the operator.

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ShownText.h"
#include "serial/Port.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kabinvox::serial {

// errno on POSIX, GetLastError() on Windows.
inline PortFailure ClassifyPortError(int systemError) {
#ifdef _WIN32
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:  // a name that can name no device: empty, or "COM0:x"
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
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
        case ENAMETOOLONG:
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

// What the panel's box says before the port's name (UTF-8).
inline constexpr std::string_view kOpenFailedText =
    KABINVOX_SHOWN_TEXT("PortError", "Ошибка открытия порта ");

// The operator's words for a failure the panel knows (UTF-8); nothing for Other, where the
// system's own words are all there is.
inline std::optional<std::string_view> PortFailureText(PortFailure failure) {
    switch (failure) {
        case PortFailure::NoSuchDevice:
            return KABINVOX_SHOWN_TEXT("PortError", "Нет такого устройства.");
        case PortFailure::AccessDenied:
            return KABINVOX_SHOWN_TEXT(
                "PortError",
                "Нет доступа к порту. Пользователь должен входить в группу dialout: "
                "sudo usermod -aG dialout $USER, затем войти в систему заново.");
        case PortFailure::Busy:
            return KABINVOX_SHOWN_TEXT("PortError", "Порт занят другой программой.");
        case PortFailure::NotASerialPort:
            return KABINVOX_SHOWN_TEXT("PortError",
                                       "Устройство не является последовательным портом.");
        case PortFailure::RateRefused:
            return KABINVOX_SHOWN_TEXT("PortError", "Порт не принимает скорость 115200 бод.");
        case PortFailure::BadAddress:
            return KABINVOX_SHOWN_TEXT(
                "PortError", "Сетевой порт пишется так: tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ.");
        case PortFailure::NoSuchHost:
            return KABINVOX_SHOWN_TEXT("PortError", "Нет такого узла в сети.");
        case PortFailure::Refused:
            return KABINVOX_SHOWN_TEXT("PortError",
                                       "Узел отказал в соединении: на этом порту нет сервера.");
        case PortFailure::NoAnswer:
            return KABINVOX_SHOWN_TEXT("PortError", "Узел не ответил за несколько секунд.");
        case PortFailure::LineSettingsRefused:
            return KABINVOX_SHOWN_TEXT("PortError",
                                       "Сервер не установил линию: 115200 бод, 8 бит, без "
                                       "чётности, 1 стоповый бит, без управления потоком.");
        case PortFailure::Other:
            break;
    }
    return std::nullopt;
}

// The system's own words for the error, in UTF-8: on Windows taken wide, since the ANSI code
// page's bytes (1251 on a Russian system) are no UTF-8.
inline std::string SystemErrorText(int systemError) {
#ifdef _WIN32
    wchar_t wide[256] = {};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(systemError), 0, wide, 256, nullptr);
    char text[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text, sizeof text - 1, nullptr,
                        nullptr);
    std::string words = text;
    // The system's text ends with a line end of its own.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();
    return words;
#else
    return std::strerror(systemError);
#endif
}

// A failure known by the system's error number alone.
inline OpenFailure SystemFailure(int systemError) {
    return {ClassifyPortError(systemError), systemError, SystemErrorText(systemError)};
}

}  // namespace kabinvox::serial
