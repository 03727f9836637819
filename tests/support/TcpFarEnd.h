#pragma once
// The far end of a network port for tests: a listener on a free loopback port that takes the
// connections the port makes and reads them one after the other, as a unit reads its one line
// whoever writes to it; what it writes goes to the newest.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace kabinvox::testing {

class TcpFarEnd {
  public:
    TcpFarEnd();
    ~TcpFarEnd();
    TcpFarEnd(const TcpFarEnd&) = delete;
    TcpFarEnd& operator=(const TcpFarEnd&) = delete;

    std::uint16_t Port() const { return port_; }
    // Waits up to the timeout for a connection; false when none came.
    bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::size_t Connections() const { return connections_.size(); }
    void Write(std::string_view bytes);
    std::string ReadBytes(std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads until the text ends with `terminator` or the timeout passed.
    std::string ReadUntil(std::string_view terminator,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::string ReadUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(100),
                               std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Ends every connection and stops listening.
    void HangUp();

  private:
    // Appends what the oldest connection brings within waitMs, taking new connections
    // meanwhile; false when nothing came.
    bool AppendReadable(std::string& into, int waitMs);

#ifdef _WIN32
    using Handle = std::uintptr_t;  // a SOCKET
    static constexpr Handle kNone = ~Handle{0};
#else
    using Handle = int;
    static constexpr Handle kNone = -1;
#endif
    Handle listener_ = kNone;
    std::uint16_t port_ = 0;
    std::deque<Handle> connections_;
};

}  // namespace kabinvox::testing
