#include "serial/ComPortUnit.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

namespace kabinvox::serial {

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// A manual-reset event, unsignalled; null when the system has none to give.
HANDLE NewEvent() { return ::CreateEventA(nullptr, TRUE, FALSE, nullptr); }

void CloseEvent(std::intptr_t& event) {
    if (event != 0) ::CloseHandle(AsHandle(event));
    event = 0;
}

// Without the device-namespace prefix only COM1 to COM9 name a device.
std::string DevicePath(const std::string& name) {
    const std::string_view view(name);
    if (view.starts_with(R"(\\.\)") || view.starts_with(R"(\\?\)")) return name;
    return R"(\\.\)" + name;
}

// 8 data bits, no parity, one stop bit; binary, and every other flag clear: no parity check,
// no flow control in either direction, DTR and RTS held off, no character replacement, NULs
// kept, no abort on line errors.
void MakeRaw(DCB& dcb, int rate) {
    dcb.BaudRate = static_cast<DWORD>(rate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.fDummy2 = 0;
}

// The count of bytes in the driver's input queue; also clears a pending line error.
bool QueuedBytes(HANDLE port, DWORD& queued) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(port, &errors, &status)) return false;
    queued = status.cbInQue;
    return true;
}

// What ended the wait for the port's read and the wake-up.
enum class Ended { Port, Wake, Timeout, Failed };

Ended WaitForEither(HANDLE done, HANDLE wake, DWORD timeout) {
    // The wake-up first: of two signalled handles the wait reports the first.
    const HANDLE both[] = {wake, done};
    const HANDLE* handles = wake != nullptr ? both : both + 1;
    const DWORD count = wake != nullptr ? 2 : 1;
    const DWORD result = ::WaitForMultipleObjects(count, handles, FALSE, timeout);
    if (result == WAIT_TIMEOUT) return Ended::Timeout;
    if (result < WAIT_OBJECT_0 || result >= WAIT_OBJECT_0 + count) return Ended::Failed;
    return handles[result - WAIT_OBJECT_0] == wake ? Ended::Wake : Ended::Port;
}

// Short of INFINITE, which means no time limit.
DWORD TimeoutMs(std::chrono::milliseconds timeout) {
    return static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
}

// Waits for input at the port, or for the wake-up unless it is null, up to timeout
// (INFINITE: no limit). The wait is an overlapped read of one byte, completing on done; the
// byte is kept in early for the next read. (WaitCommEvent would do on Windows itself, but
// wine ends it at once on the pseudo-terminals the tests run on.)
InputState WaitForInput(HANDLE port, HANDLE done, HANDLE wake, DWORD timeout,
                        std::optional<std::uint8_t>& early) {
    // First, so that a line that never falls quiet cannot hold up a stop.
    if (wake != nullptr && ::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0)
        return InputState::Woken;
    if (early) return InputState::Readable;
    DWORD queued = 0;
    if (!QueuedBytes(port, queued)) return InputState::HungUp;
    if (queued > 0) return InputState::Readable;

    std::uint8_t byte = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done;
    Ended ended = Ended::Port;
    if (!::ReadFile(port, &byte, 1, nullptr, &overlapped)) {
        if (::GetLastError() != ERROR_IO_PENDING) return InputState::HungUp;
        ended = WaitForEither(done, wake, timeout);
        if (ended != Ended::Port) ::CancelIoEx(port, &overlapped);
    }
    // Until the read is over, whatever ended the wait: the system writes to its variables.
    DWORD got = 0;
    // A byte that came as the wait was given up is reported all the same, so that it is
    // read before the thread ends.
    if (::GetOverlappedResult(port, &overlapped, &got, TRUE) && got == 1) {
        early = byte;
        return InputState::Readable;
    }
    if (ended == Ended::Wake) return InputState::Woken;
    if (ended == Ended::Timeout) return InputState::Quiet;
    // The read failed, or ended with nothing although it has no time-out.
    return InputState::HungUp;
}

}  // namespace

WakeUp::WakeUp() : handle_(FromHandle(NewEvent())) {
    if (handle_ == 0)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "CreateEvent");
}

WakeUp::~WakeUp() { ::CloseHandle(AsHandle(handle_)); }

void WakeUp::Signal() { ::SetEvent(AsHandle(handle_)); }

void WakeUp::Wait() const { ::WaitForSingleObject(AsHandle(handle_), INFINITE); }

bool WakeUp::WaitFor(std::chrono::milliseconds timeout) const {
    return ::WaitForSingleObject(AsHandle(handle_), TimeoutMs(timeout)) == WAIT_OBJECT_0;
}

ComPort::~ComPort() { Close(); }

bool ComPort::OpenPort(const std::string& name, int rate) {
    Close();
    if (rate <= 0) {
        lastError_ = ERROR_INVALID_PARAMETER;
        return false;
    }
    // Overlapped, so that the receive thread can wait for input with no time limit while the
    // UI thread writes: on a synchronous handle each call holds up every other.
    const HANDLE port = ::CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        lastError_ = static_cast<int>(::GetLastError());
        return false;
    }
    const auto fail = [&] {
        lastError_ = static_cast<int>(::GetLastError());  // before CloseHandle can change it
        ::CloseHandle(port);
        CloseEvent(readDone_);
        CloseEvent(writeDone_);
        return false;
    };
    readDone_ = FromHandle(NewEvent());
    writeDone_ = FromHandle(NewEvent());
    if (readDone_ == 0 || writeDone_ == 0) return fail();

    if (!::SetupComm(port, 4096, 4096)) return fail();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb)) return fail();
    MakeRaw(dcb, rate);
    if (!::SetCommState(port, &dcb)) return fail();

    // No read time-outs: a read ends when its buffer is full. The wait for input is a read of
    // one byte, and every other read asks for what is queued only.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 10;
    if (!::SetCommTimeouts(port, &timeouts)) return fail();
    // Bytes that arrived before this connection belong to no command of it. Input only: what
    // the last connection wrote and the far end has not taken yet still goes out.
    if (!::PurgeComm(port, PURGE_RXCLEAR)) return fail();

    fd_ = FromHandle(port);
    lastError_ = 0;
    return true;
}

bool ComPort::WritePort(const std::uint8_t* data, std::size_t count) {
    if (!IsOpen()) {
        lastError_ = ERROR_INVALID_HANDLE;
        return false;
    }
    // The write time-outs bound the call: a short count means the deadline passed.
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
    OVERLAPPED overlapped{};
    overlapped.hEvent = AsHandle(writeDone_);
    DWORD written = 0;
    const bool started = ::WriteFile(AsHandle(fd_), data, asked, nullptr, &overlapped) ||
                         ::GetLastError() == ERROR_IO_PENDING;
    if (!started || !::GetOverlappedResult(AsHandle(fd_), &overlapped, &written, TRUE)) {
        lastError_ = static_cast<int>(::GetLastError());
        return false;
    }
    if (written < count) {
        lastError_ = ERROR_TIMEOUT;
        return false;
    }
    return true;
}

InputState ComPort::WaitInput(std::chrono::milliseconds timeout) const {
    if (!IsOpen()) return InputState::HungUp;
    return WaitForInput(AsHandle(fd_), AsHandle(readDone_), nullptr, TimeoutMs(timeout), early_);
}

InputState ComPort::WaitInput(const WakeUp& wake,
                              std::optional<std::chrono::milliseconds> timeout) const {
    if (!IsOpen()) return InputState::HungUp;
    return WaitForInput(AsHandle(fd_), AsHandle(readDone_), AsHandle(wake.Handle()),
                        timeout ? TimeoutMs(*timeout) : INFINITE, early_);
}

long ComPort::ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const {
    if (!IsOpen()) return -1;
    if (capacity == 0) return 0;
    long count = 0;
    if (early_) {
        buffer[count++] = *early_;
        early_.reset();
    }
    // A failure after the wait's byte shows at the next read.
    DWORD queued = 0;
    if (!QueuedBytes(AsHandle(fd_), queued)) return count > 0 ? count : -1;
    // Only what is queued, so that the read returns at once.
    const DWORD wanted = static_cast<DWORD>(
        std::min<std::size_t>(queued, capacity - static_cast<std::size_t>(count)));
    if (wanted == 0) return count;
    OVERLAPPED overlapped{};
    overlapped.hEvent = AsHandle(readDone_);
    DWORD got = 0;
    const bool started = ::ReadFile(AsHandle(fd_), buffer + count, wanted, nullptr, &overlapped) ||
                         ::GetLastError() == ERROR_IO_PENDING;
    if (!started || !::GetOverlappedResult(AsHandle(fd_), &overlapped, &got, TRUE))
        return count > 0 ? count : -1;
    return count + static_cast<long>(got);
}

void ComPort::CancelReads() const {
    if (IsOpen()) ::CancelIoEx(AsHandle(fd_), nullptr);
}

void ComPort::Close() {
    if (!IsOpen()) return;
    ::CloseHandle(AsHandle(fd_));
    fd_ = kNoPort;
    early_.reset();
    CloseEvent(readDone_);
    CloseEvent(writeDone_);
}

}  // namespace kabinvox::serial
