#pragma once
// A TCP connection to a serial-device server, as the network ports use it: connected within a
// time limit, non-blocking, waited on beside a wake-up handle. Connected, written and closed by
// one thread; waited on and read by another while it is open.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "serial/Port.h"

namespace kabinvox::serial {

class Socket {
  public:
    using Clock = std::chrono::steady_clock;

    Socket() = default;
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Resolves the host (a name or an address) and connects to the first of its addresses
    // that takes the connection before the deadline. On false nothing is open and failure
    // says why.
    bool Connect(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                 OpenFailure& failure);
    // Sends every byte before the deadline; false on an error, when the far end has gone, or
    // with bytes left at the deadline, with the system's error number in error.
    bool Send(const std::uint8_t* data, std::size_t count, Clock::time_point deadline,
              int& error) const;
    // Waits for input, or for the wake-up when one is given, until the deadline or without
    // one. HungUp once the far end has gone and nothing is left to read.
    InputState Wait(const WakeUp* wake, std::optional<Clock::time_point> deadline) const;
    // What is there, at most capacity bytes, without waiting: 0 for nothing, -1 when the far
    // end has gone or on an error.
    long Receive(std::uint8_t* buffer, std::size_t capacity) const;
    // The far end is taken as gone: every write fails from now on.
    void MarkGone() const { gone_ = true; }
    // Ends the sending side once the far end has fallen quiet, so that what was written goes
    // out first, and waits a moment for the far end to end too, dropping what it still sends:
    // a socket closed with input unread is reset, and a reset makes the far end drop what it
    // has not handed on yet, such as the connection's last line.
    void Close();
    // Each of the two waits ends there, also for a far end that never falls quiet.
    static constexpr std::chrono::milliseconds kQuietBeforeEnd{100};
    static constexpr std::chrono::milliseconds kCloseWait{500};
    bool IsOpen() const;

    // The system's numbers for a write to no connection and for a deadline that passed.
    static int NotOpenError();
    static int TimedOutError();

  private:
    // Reads and drops what comes until nothing has come for `quiet` or `limit` has passed;
    // true when the far end ended.
    bool Drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const;

    SystemHandle socket_ = kNone;
#ifdef _WIN32
    static constexpr SystemHandle kNone = ~SystemHandle{0};  // INVALID_SOCKET
    SystemHandle event_ = 0;  // the socket's network events: input and the far end's close
    mutable std::atomic<bool> closeSeen_ = false;
#else
    static constexpr SystemHandle kNone = -1;
#endif
    // Set by the reader once the far end has gone, so that the next write fails at once: a
    // write to a connection the far end has closed is taken the first time.
    mutable std::atomic<bool> gone_ = false;
};

}  // namespace kabinvox::serial
