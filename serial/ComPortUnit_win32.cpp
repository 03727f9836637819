#include "ComPortUnit.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string_view>
#include <thread>

namespace kabinvox::serial {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Short against the receive loop's wait, long enough not to spin.
constexpr auto kQueuePollStep = 5ms;

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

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

}  // namespace

ComPort::~ComPort() { Close(); }

bool ComPort::OpenPort(const std::string& name, int rate) {
    Close();
    if (rate <= 0) {
        lastError_ = ERROR_INVALID_PARAMETER;
        return false;
    }
    const HANDLE port = ::CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        lastError_ = static_cast<int>(::GetLastError());
        return false;
    }
    const auto fail = [&] {
        lastError_ = static_cast<int>(::GetLastError());  // before CloseHandle can change it
        ::CloseHandle(port);
        return false;
    };

    if (!::SetupComm(port, 4096, 4096)) return fail();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb)) return fail();
    MakeRaw(dcb, rate);
    if (!::SetCommState(port, &dcb)) return fail();

    COMMTIMEOUTS timeouts{};
    if (!::GetCommTimeouts(port, &timeouts)) return fail();
    timeouts.ReadIntervalTimeout = 300;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = 300;
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 10;
    if (!::SetCommTimeouts(port, &timeouts)) return fail();
    // Bytes that arrived before this connection belong to no command of it. Input only: what
    // the last connection wrote and the far end has not taken yet still goes out.
    if (!::PurgeComm(port, PURGE_RXCLEAR)) return fail();

    fd_ = reinterpret_cast<std::intptr_t>(port);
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
    DWORD written = 0;
    if (!::WriteFile(AsHandle(fd_), data, asked, &written, nullptr)) {
        lastError_ = static_cast<int>(::GetLastError());
        return false;
    }
    if (written < count) {
        lastError_ = ERROR_TIMEOUT;
        return false;
    }
    return true;
}

// A comm handle opened without overlapped I/O has nothing to wait on with a time-out:
// WaitCommEvent would block with none, and a blocking call on a synchronous handle holds up
// every other call on it, the UI thread's writes included. So the input queue is looked at in
// short steps.
InputState ComPort::WaitInput(std::chrono::milliseconds timeout) const {
    if (!IsOpen()) return InputState::HungUp;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        DWORD queued = 0;
        if (!QueuedBytes(AsHandle(fd_), queued)) return InputState::HungUp;
        if (queued > 0) return InputState::Readable;
        const auto now = Clock::now();
        if (now >= deadline) return InputState::Quiet;
        std::this_thread::sleep_for(std::min<Clock::duration>(kQueuePollStep, deadline - now));
    }
}

long ComPort::ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const {
    if (!IsOpen()) return -1;
    if (capacity == 0) return 0;
    DWORD queued = 0;
    if (!QueuedBytes(AsHandle(fd_), queued)) return -1;
    if (queued == 0) return 0;
    // Only what is queued, so that the read returns at once and never meets the time-outs.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(queued, capacity));
    DWORD got = 0;
    if (!::ReadFile(AsHandle(fd_), buffer, wanted, &got, nullptr)) return -1;
    return static_cast<long>(got);
}

void ComPort::Close() {
    if (!IsOpen()) return;
    ::CloseHandle(AsHandle(fd_));
    fd_ = kNoPort;
}

}  // namespace kabinvox::serial
