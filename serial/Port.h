#pragma once
// What a connection's port promises, whatever carries the line: the serial port, or the line
// of a serial-device server on the network. Opened, written and closed by one thread at a
// time (a port on the network is opened on a thread of its own, then handed over); waited on
// and read by another (the receive thread) while it is open.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// Why an open failed, for each face to say in its own language.
enum class PortFailure {
    NoSuchDevice,
    AccessDenied,
    // Another program holds the port; for a network port, the server ended the connection at
    // once, as ser2net does while its line serves another client.
    Busy,
    NotASerialPort,
    RateRefused,
    // A network port's name that is no address.
    BadAddress,
    NoSuchHost,
    // Nothing listens at the address.
    Refused,
    // No answer within a few seconds, to the connect or to the line's settings.
    NoAnswer,
    // The serial-device server will not set the line as the unit needs it.
    LineSettingsRefused,
    Other,
};

struct OpenFailure {
    PortFailure kind = PortFailure::Other;
    // The system's error number (errno, GetLastError(), a socket's error); 0 for none.
    int systemError = 0;
    // The system's own words for it, in UTF-8: all there is to say for Other.
    std::string systemText;
};

class Port {
  public:
    virtual ~Port() = default;

    // Opens the line by name at the given rate: 8 data bits, no parity, one stop bit, no flow
    // control, nothing translated, input from before the open dropped. A line already open
    // here is closed first. On false nothing is open, and Failure() says why.
    virtual bool OpenPort(const std::string& name, int rate) = 0;
    // One write of the whole block within a deadline that grows with its length. True only
    // when every byte was handed to the system; false when not open, on an error, or when the
    // deadline passed with bytes left; the system's error number is kept in LastError().
    virtual bool WritePort(const std::uint8_t* data, std::size_t count) = 0;
    // Waits up to timeout for input, which is left for ReadAvailable. HungUp when not open or
    // when the line has gone with nothing left to read.
    virtual InputState WaitInput(std::chrono::milliseconds timeout) const = 0;
    // The same, with no time limit unless one is given, and Woken as soon as the wake-up is
    // signalled, input or not.
    virtual InputState WaitInput(const WakeUp& wake,
                                 std::optional<std::chrono::milliseconds> timeout) const = 0;
    InputState WaitInput(const WakeUp& wake) const { return WaitInput(wake, std::nullopt); }
    // Reads what is there, at most capacity bytes of the line, without waiting. Returns the
    // count, 0 when nothing is there, -1 on an error, when not open, or once the line has
    // gone. LastError() is not touched: the reader is another thread.
    virtual long ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const = 0;
    // From another thread than the reader's: ends at once the wait or read of the receive side
    // that is under way, which then fails, for a reader that does not come back to heed its
    // wake-up. Nothing to do for a port whose reads never wait.
    virtual void CancelReads() const {}
    // Leaves the line as the open found it, once what was written has gone out, and closes.
    // Does nothing when not open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The system's error number of the last failed open or write.
    virtual int LastError() const = 0;
    // Why the last open failed.
    virtual OpenFailure Failure() const = 0;
};

// A port of the kind the name asks for: tcp://HOST:PORT and rfc2217://HOST:PORT are a serial
// line's server on the network, any other name is a serial port. Not open.
std::unique_ptr<Port> MakePort(std::string_view name);

}  // namespace kabinvox::serial
