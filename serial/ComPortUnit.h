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

namespace kabinvox::serial {

constexpr int kBaudRate = 115200;

#ifdef _WIN32
// A HANDLE as an integer, so that this header pulls in no <windows.h>.
using SystemHandle = std::intptr_t;
#else
using SystemHandle = int;  // a file descriptor
#endif

// What waiting for input found. Woken: the wake-up handle was signalled.
enum class InputState { Readable, Quiet, HungUp, Woken };

// A handle that one thread waits on beside its port and another signals: an eventfd, on
// Windows a manual-reset event. Once signalled it stays so. Owned by the waiting thread's
// object; Signal() is for any thread.
class WakeUp {
  public:
    // Throws std::system_error when the system gives no handle.
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    void Signal();
    // Blocks until signalled.
    void Wait() const;
    // Blocks until signalled or the time is up; true when signalled.
    bool WaitFor(std::chrono::milliseconds timeout) const;
    // For a wait beside handles of the caller's own; readable (POSIX) or set (Windows) once
    // signalled.
    SystemHandle Handle() const { return handle_; }

  private:
    SystemHandle handle_;
};

class ComPort {
  public:
    ComPort() = default;
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Opens the device by name, unchanged, for exclusive use at the given rate: 8 data bits,
    // no parity, one stop bit, no flow control, no translation, DTR and RTS off, stale input
    // dropped. Exclusive means TIOCEXCL and an advisory flock, so a second ComPort fails even
    // as root. A port already open here is closed first. On false nothing is open and
    // LastError() holds the system's error number: ENOTTY for a device that is not a terminal,
    // EBUSY for one held by another ComPort, EINVAL for a rate without a termios constant or
    // one the driver did not keep. On Windows the name gets the \\.\ device prefix unless it
    // has one, so that COM10 and up open too; exclusive means no sharing, and LastError() holds
    // GetLastError().
    bool OpenPort(const std::string& name, int rate);

    // One synchronous write of the whole block; gives up after 10 ms per byte plus 10 ms.
    // True only when every byte was handed to the system; false when not open (EBADF), on an
    // error, or when the deadline passed with bytes left (ETIMEDOUT), kept in LastError().
    // On Windows: ERROR_INVALID_HANDLE when not open, ERROR_TIMEOUT for bytes left.
    bool WritePort(const std::uint8_t* data, std::size_t count);

    // Waits up to timeout for input; what it finds is left for ReadAvailable (on Windows the
    // wait is a read of one byte, which ReadAvailable returns first). HungUp when not open or
    // when the line has hung up with nothing left to read (a hung-up tty also polls as
    // readable).
    InputState WaitInput(std::chrono::milliseconds timeout) const;
    // The same, with no time limit unless one is given, and Woken as soon as the wake-up is
    // signalled, input or not.
    InputState WaitInput(const WakeUp& wake,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
    // Reads what is queued, at most capacity bytes, without waiting. Returns the count, 0 when
    // nothing is queued, -1 on an error, when not open, or at end of file (the far end has
    // hung up). LastError() is not touched: the reader is another thread.
    long ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const;

    // Gives the line back the settings the open found (on POSIX, once what was written has
    // gone out), so that a device that was not the unit, such as a terminal that took the
    // port's name, is left as it was; then releases the lock and the exclusive mark and closes.
    // Does nothing when not open.
    void Close();
    bool IsOpen() const { return fd_ != kNoPort; }
    int LastError() const { return lastError_; }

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
    termios found_{};      // the line's settings before the open
#endif
    int lastError_ = 0;
};

}  // namespace kabinvox::serial
