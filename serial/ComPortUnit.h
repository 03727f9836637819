#pragma once
// The serial port of one connection. Opened and closed by connection control on the UI
// thread; written only by the UI thread, read only by the receive thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#ifndef _WIN32
#include <termios.h>
#endif

#include "serial/Port.h"

namespace kabinvox::serial {

class ComPort final : public Port {
  public:
    ComPort() = default;
    ~ComPort() override;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Opens the device by name, unchanged, for exclusive use at the given rate: 8 data bits,
    // no parity, one stop bit, no flow control, no translation, DTR and RTS off, stale input
    // dropped. Exclusive means an advisory flock, so a second ComPort fails even
    // as root. A port already open here is closed first. On false nothing is open and
    // LastError() holds the system's error number: ENOTTY for a device that is not a terminal,
    // EBUSY for one held by another ComPort, EINVAL for a rate without a termios constant or
    // one the driver did not keep. On Windows the name gets the \\.\ device prefix unless it
    // has one, so that COM10 and up open too; exclusive means no sharing, and LastError() holds
    // GetLastError().
    bool OpenPort(const std::string& name, int rate) override;

    // One synchronous write of the whole block; gives up after 10 ms per byte plus 10 ms.
    // True only when every byte was handed to the system; false when not open (EBADF), on an
    // error, or when the deadline passed with bytes left (ETIMEDOUT), kept in LastError().
    // On Windows: ERROR_INVALID_HANDLE when not open, ERROR_TIMEOUT for bytes left.
    bool WritePort(const std::uint8_t* data, std::size_t count) override;

    // Waits up to timeout for input; what it finds is left for ReadAvailable (on Windows the
    // wait is a read of one byte, which ReadAvailable returns first). HungUp when not open or
    // when the line has hung up with nothing left to read (a hung-up tty also polls as
    // readable).
    InputState WaitInput(std::chrono::milliseconds timeout) const override;
    // The same, with no time limit unless one is given, and Woken as soon as the wake-up is
    // signalled, input or not.
    InputState WaitInput(const WakeUp& wake,
                         std::optional<std::chrono::milliseconds> timeout) const override;
    using Port::WaitInput;
    // Reads what is queued, at most capacity bytes, without waiting. Returns the count, 0 when
    // nothing is queued, -1 on an error, when not open, or at end of file (the far end has
    // hung up). LastError() is not touched: the reader is another thread.
    long ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const override;
#ifdef _WIN32
    // A read of what was queued waits on Windows until that many bytes came, and another opener
    // of the port can take them first.
    void CancelReads() const override;
#endif

    // Gives the line back the settings the open found (on POSIX, once what was written has
    // gone out), so that a device that was not the unit, such as a terminal that took the
    // port's name, is left as it was; then releases the lock and closes.
    // Does nothing when not open.
    void Close() override;
    bool IsOpen() const override { return fd_ != kNoPort; }
    int LastError() const override { return lastError_; }
    OpenFailure Failure() const override;

  private:
    // Also the value of INVALID_HANDLE_VALUE.
    static constexpr SystemHandle kNoPort = -1;

    SystemHandle fd_ = kNoPort;
#ifdef _WIN32
    // The port is opened for overlapped I/O; each side completes its own on its own event:
    // the receive thread's waits and reads, the UI thread's writes.
    SystemHandle readDone_ = 0;
    SystemHandle writeDone_ = 0;
    // The byte whose arrival ended the last wait, which is a read of one byte; the next read
    // returns it first. Receive side only.
    mutable std::optional<std::uint8_t> early_;
#else
    termios found_{};  // the line's settings before the open
#endif
    int lastError_ = 0;
};

}  // namespace kabinvox::serial
