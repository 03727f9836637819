#pragma once
// The line of a serial-device server on the network, as a port: tcp://HOST:PORT carries the
// line's bytes as they are, rfc2217://HOST:PORT through Telnet with the COM port control
// option, which also sets the line's speed and format at the far side. HOST is a name, an
// IPv4 address or an IPv6 address in brackets.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "serial/Port.h"
#include "serial/Socket.h"
#include "serial/TelnetClient.h"

namespace kabinvox::serial {

enum class NetKind { Tcp, Rfc2217 };

struct NetAddress {
    NetKind kind = NetKind::Tcp;
    std::string host;
    std::uint16_t port = 0;
};

// The network kind a port's name asks for by its scheme, or nothing for any other name.
std::optional<NetKind> NetKindOf(std::string_view name);
// The address in a network port's name; nothing when the name is not one, or names no host or
// no port from 1 to 65535.
std::optional<NetAddress> ParseNetAddress(std::string_view name);

// Opened, written and closed by one thread; waited on and read by another while it is open.
class NetPort final : public Port {
  public:
    // How long the connect may take, and then the Telnet server's agreement.
    static constexpr std::chrono::milliseconds kConnectTime{3000};
    static constexpr std::chrono::milliseconds kAgreeTime{3000};

    NetPort() = default;
    ~NetPort() override { Close(); }
    NetPort(const NetPort&) = delete;
    NetPort& operator=(const NetPort&) = delete;

    // Connects to the address in the name; for rfc2217, then agrees the line with the server.
    // A rate the server will not set fails as LineSettingsRefused.
    bool OpenPort(const std::string& name, int rate) override;
    bool WritePort(const std::uint8_t* data, std::size_t count) override;
    InputState WaitInput(std::chrono::milliseconds timeout) const override;
    InputState WaitInput(const WakeUp& wake,
                         std::optional<std::chrono::milliseconds> timeout) const override;
    using Port::WaitInput;
    long ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const override;
    void Close() override;
    bool IsOpen() const override { return socket_.IsOpen(); }
    int LastError() const override { return lastError_; }
    OpenFailure Failure() const override { return failure_; }

  private:
    bool Fail(OpenFailure failure);
    bool Agree(std::uint32_t rate);
    // Sends the Telnet client's answers, whole unless the deadline passes.
    bool SendReply(const std::string& reply, Socket::Clock::time_point deadline) const;

    Socket socket_;
    // rfc2217 only; fed by whoever reads, after the open by the receive side alone.
    mutable std::optional<TelnetClient> telnet_;
    // The writer's lines and the reader's Telnet answers go out whole, one after the other.
    mutable std::mutex sending_;
    int lastError_ = 0;
    OpenFailure failure_;
};

}  // namespace kabinvox::serial
