/*
 * Carries a port's bytes over a TCP socket, either as they are or through a Telnet client that
 * exists only for rfc2217 names. OpenPort parses the name, connects and, for rfc2217, lets Agree
 * exchange Telnet messages until the client is ready or refuses. After that WritePort escapes what
 * goes out and ReadAvailable separates the line's bytes from the Telnet ones, both telling the two
 * kinds apart by whether telnet_ holds a value. Writer and reader both send on the one socket, so
 * each send takes the sending_ lock.
 */
#include "serial/NetPort.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>

namespace kabinvox::serial {

namespace {

using Clock = Socket::Clock;
using namespace std::chrono_literals;

constexpr auto kWritePerByte = 10ms;
constexpr auto kWriteConstant = 10ms;
// A Telnet answer is a few bytes: room for it or the connection is past saving.
constexpr auto kReplyTime = 200ms;

constexpr std::string_view kTcpScheme = "tcp://";
constexpr std::string_view kRfc2217Scheme = "rfc2217://";

// The size check comes first because std::equal reads as many characters of text as prefix has.
// The casts matter too: std::tolower is undefined for a negative char.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// At most five digits keeps the value at 99999 or less, so from_chars cannot overflow and its
// result needs no check. "65536" passes the length test and fails the range; "00080" gives 80. The
// digit test is needed since from_chars would stop at the x of "80x" and still yield 80.
std::optional<std::uint16_t> PortNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The value is added only for the settings a server answers with a number, as in " (the server has
// 9600)"; without one the sentence ends at the setting.
std::string RefusalText(TelnetClient::Refusal refusal, std::optional<std::uint32_t> value) {
    using R = TelnetClient::Refusal;
    const std::string got = value ? " (the server has " + std::to_string(*value) + ")" : "";
    switch (refusal) {
        case R::Binary:
            return "the server will not pass every byte unchanged (Telnet binary mode)";
        case R::ComPort:
            return "the server does not set the line (no RFC 2217 COM port control)";
        case R::BaudRate:
            return "the server did not set " + std::to_string(kBaudRate) + " baud" + got;
        case R::DataSize:
            return "the server did not set 8 data bits" + got;
        case R::Parity:
            return "the server did not set no parity" + got;
        case R::StopSize:
            return "the server did not set one stop bit" + got;
        case R::Control:
            return "the server did not turn flow control off" + got;
        case R::None:
            break;
    }
    return {};
}

}  // namespace

std::optional<NetKind> NetKindOf(std::string_view name) {
    if (StartsWithNoCase(name, kTcpScheme)) return NetKind::Tcp;
    if (StartsWithNoCase(name, kRfc2217Scheme)) return NetKind::Rfc2217;
    return std::nullopt;
}

std::optional<NetAddress> ParseNetAddress(std::string_view name) {
    const std::optional<NetKind> kind = NetKindOf(name);
    if (!kind) return std::nullopt;
    std::string_view rest =
        name.substr((*kind == NetKind::Tcp ? kTcpScheme : kRfc2217Scheme).size());
    NetAddress address;
    address.kind = *kind;
    std::string_view host;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.starts_with(':')) return std::nullopt;
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, colon);
        // An IPv6 address goes in brackets, or its colons would hide the port's.
        if (host.find(':') != std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon);
    }
    if (host.empty() || host.find_first_of("[]/ ") != std::string_view::npos) return std::nullopt;
    const std::optional<std::uint16_t> port = PortNumber(rest.substr(1));
    if (!port) return std::nullopt;
    address.host = std::string(host);
    address.port = *port;
    return address;
}

// Undoes a half-made open, so that no socket or Telnet state outlives a failure. The error number
// is copied before the failure is moved from. Returns false for callers to pass straight on.
bool NetPort::Fail(OpenFailure failure) {
    socket_.Close();
    telnet_.reset();
    lastError_ = failure.systemError;
    failure_ = std::move(failure);
    return false;
}

bool NetPort::OpenPort(const std::string& name, int rate) {
    Close();
    const std::optional<NetAddress> address = ParseNetAddress(name);
    if (!address) return Fail({PortFailure::BadAddress, 0, {}});
    if (rate <= 0) return Fail({PortFailure::RateRefused, 0, {}});
    OpenFailure failure;
    if (!socket_.Connect(address->host, address->port, Clock::now() + kConnectTime, failure))
        return Fail(std::move(failure));
    // For tcp the rate goes no further than the check above: nothing in that protocol can tell the
    // server.
    if (address->kind == NetKind::Rfc2217 && !Agree(static_cast<std::uint32_t>(rate))) return false;
    lastError_ = 0;
    failure_ = {};
    return true;
}

bool NetPort::Agree(std::uint32_t rate) {
    telnet_.emplace(rate);
    if (!SendReply(telnet_->Start(), Clock::now() + kReplyTime))
        return Fail({PortFailure::Busy, 0, "the server closed the connection"});
    // One deadline for the whole exchange, set before the loop, so a server that keeps sending
    // without agreeing cannot prolong it.
    const auto deadline = Clock::now() + kAgreeTime;
    std::uint8_t buffer[512];
    std::string line;
    std::string reply;
    while (telnet_->State() == TelnetClient::Phase::Agreeing) {
        const InputState input = socket_.Wait(nullptr, deadline);
        if (input == InputState::Quiet)
            return Fail({PortFailure::NoAnswer, 0, "the server did not agree the line's settings"});
        // A hang-up is turned into -1 to share the path of a failed read. A count of 0 is no
        // failure: the client is fed nothing and the loop waits again.
        const long got =
            input == InputState::Readable ? socket_.Receive(buffer, sizeof buffer) : -1;
        if (got < 0) return Fail({PortFailure::Busy, 0, "the server closed the connection"});
        reply.clear();
        // What the line brings before the settings are agreed belongs to no command of this
        // connection.
        telnet_->Feed(std::span(buffer, static_cast<std::size_t>(got)), line, reply);
        if (!reply.empty() && !SendReply(reply, Clock::now() + kReplyTime))
            return Fail({PortFailure::Busy, 0, "the server closed the connection"});
    }
    if (telnet_->State() == TelnetClient::Phase::Refused)
        return Fail({PortFailure::LineSettingsRefused, 0,
                     RefusalText(telnet_->Refused(), telnet_->RefusedValue())});
    return true;
}

bool NetPort::SendReply(const std::string& reply, Clock::time_point deadline) const {
    const std::lock_guard lock(sending_);
    // The error stays local because the receive thread also sends through here, and lastError_
    // belongs to the thread that writes.
    int error = 0;
    return socket_.Send(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size(), deadline,
                        error);
}

bool NetPort::WritePort(const std::uint8_t* data, std::size_t count) {
    if (!IsOpen()) {
        lastError_ = Socket::NotOpenError();
        return false;
    }
    // A line of 20 bytes gets 20 * 10 + 10 = 210 ms. The count is taken before escaping, and time
    // spent waiting for the lock below counts against it.
    const auto deadline = Clock::now() +
                          kWritePerByte * static_cast<std::chrono::milliseconds::rep>(count) +
                          kWriteConstant;
    std::string escaped;
    if (telnet_) {
        TelnetClient::Escape(std::span(data, count), escaped);
        // data now points into escaped, which must stay alive and unchanged until the send
        // returns.
        data = reinterpret_cast<const std::uint8_t*>(escaped.data());
        count = escaped.size();
    }
    const std::lock_guard lock(sending_);
    return socket_.Send(data, count, deadline, lastError_);
}

InputState NetPort::WaitInput(std::chrono::milliseconds timeout) const {
    return socket_.Wait(nullptr, Clock::now() + timeout);
}

InputState NetPort::WaitInput(const WakeUp& wake,
                              std::optional<std::chrono::milliseconds> timeout) const {
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = Clock::now() + *timeout;
    return socket_.Wait(&wake, deadline);
}

// With Telnet the result can be 0 although bytes arrived, when all of them were negotiation. The
// caller's buffer serves first for the raw bytes, then for the line's own.
long NetPort::ReadAvailable(std::uint8_t* buffer, std::size_t capacity) const {
    const long got = socket_.Receive(buffer, capacity);
    if (got <= 0 || !telnet_) return got;
    std::string line;
    std::string reply;
    telnet_->Feed(std::span(buffer, static_cast<std::size_t>(got)), line, reply);
    // Without waiting: a server that asks and never reads must not hold up the reader, nor the
    // writer behind it. An answer that did not go shows at the next write, or never matters.
    if (!reply.empty()) SendReply(reply, Clock::now());
    if (telnet_->State() != TelnetClient::Phase::Ready) {
        // The server took back what the line needs: the line is gone.
        socket_.MarkGone();
        return -1;
    }
    // Never longer than what was read.
    std::copy(line.begin(), line.end(), buffer);
    return static_cast<long>(line.size());
}

// telnet_ has no lock of its own, so the receive side must be done reading before this resets it.
void NetPort::Close() {
    socket_.Close();
    telnet_.reset();
}

}  // namespace kabinvox::serial
