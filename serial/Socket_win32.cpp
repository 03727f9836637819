#include "serial/Socket.h"

// Winsock before windows.h, which would bring its first version; mstcpip.h after both.
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <mstcpip.h>

#include <algorithm>
#include <memory>

#include "serial/Deadline.h"
#include "serial/PortError.h"

namespace kabinvox::serial {

namespace {

// As on the serial line: a few lines' worth queued, so that a far end that stops reading
// makes the writes run into their deadline instead of filling megabytes.
constexpr int kSendBuffer = 16 * 1024;
// An idle connection is probed after this long, then every interval.
constexpr ULONG kKeepAliveIdleMs = 5000;
constexpr ULONG kKeepAliveIntervalMs = 2000;

SOCKET AsSocket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }
HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
// In the form the system's waits take.
DWORD WaitMs(Clock::time_point deadline) { return static_cast<DWORD>(MillisecondsLeft(deadline)); }

// Winsock for the program's life, started by the first connect.
bool WinsockStarted() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

void SetOption(SOCKET s, int level, int name, int value) {
    // Each only tunes how soon trouble shows; a system without one still works.
    ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// Waits until the connect under way ends or the deadline passes; the system's error number, 0
// when connected.
int FinishConnect(SOCKET s, Clock::time_point deadline) {
    fd_set out;
    fd_set failed;
    FD_ZERO(&out);
    FD_ZERO(&failed);
    FD_SET(s, &out);
    FD_SET(s, &failed);
    const DWORD ms = WaitMs(deadline);
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    const int ready = ::select(0, nullptr, &out, &failed, &wait);
    if (ready == SOCKET_ERROR) return ::WSAGetLastError();
    if (ready == 0) return WSAETIMEDOUT;
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return ::WSAGetLastError();
    if (error == 0 && FD_ISSET(s, &failed)) return WSAECONNREFUSED;
    return error;
}

OpenFailure ConnectFailure(int error) {
    OpenFailure failure = SystemFailure(error);
    if (error == WSAECONNREFUSED) failure.kind = PortFailure::Refused;
    if (error == WSAETIMEDOUT) failure.kind = PortFailure::NoAnswer;
    return failure;
}

long Queued(SOCKET s) {
    u_long queued = 0;
    if (::ioctlsocket(s, static_cast<long>(static_cast<u_long>(FIONREAD)), &queued) != 0) return -1;
    return static_cast<long>(queued);
}

}  // namespace

Socket::~Socket() { Close(); }

bool Socket::Drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const {
    const SOCKET s = AsSocket(socket_);
    const auto deadline = Clock::now() + limit;
    char scratch[4096];
    // A far end that floods is given up at the deadline all the same.
    for (DWORD waitMs = WaitMs(deadline); waitMs > 0; waitMs = WaitMs(deadline)) {
        const int got = ::recv(s, scratch, sizeof scratch, 0);
        if (got > 0) continue;
        if (got == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) return true;
        WSAPOLLFD input{s, POLLRDNORM, 0};
        const DWORD wait = std::min(waitMs, static_cast<DWORD>(quiet.count()));
        if (::WSAPoll(&input, 1, static_cast<INT>(wait)) == 0) return false;
    }
    return false;
}

int Socket::NotOpenError() { return ERROR_INVALID_HANDLE; }
int Socket::TimedOutError() { return ERROR_TIMEOUT; }

bool Socket::IsOpen() const { return socket_ != kNone; }

bool Socket::Connect(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                     OpenFailure& failure) {
    Close();
    if (!WinsockStarted()) {
        failure = SystemFailure(::WSAGetLastError());
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        failure = SystemFailure(resolved);
        if (resolved == WSAHOST_NOT_FOUND || resolved == WSANO_DATA || resolved == WSATRY_AGAIN ||
            resolved == WSANO_RECOVERY || resolved == EAI_NONAME)
            failure.kind = PortFailure::NoSuchHost;
        return false;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

    int error = WSAETIMEDOUT;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (WaitMs(deadline) == 0) {
            error = WSAETIMEDOUT;
            break;
        }
        const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            error = ::WSAGetLastError();
            continue;
        }
        u_long nonBlocking = 1;
        ::ioctlsocket(s, static_cast<long>(static_cast<u_long>(FIONBIO)), &nonBlocking);
        SetOption(s, SOL_SOCKET, SO_SNDBUF, kSendBuffer);
        int done = 0;
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            done = ::WSAGetLastError();
            if (done == WSAEWOULDBLOCK) done = FinishConnect(s, deadline);
        }
        const HANDLE event = done == 0 ? ::WSACreateEvent() : WSA_INVALID_EVENT;
        if (done == 0 &&
            (event == WSA_INVALID_EVENT || ::WSAEventSelect(s, event, FD_READ | FD_CLOSE) != 0))
            done = ::WSAGetLastError();
        if (done != 0) {
            if (event != WSA_INVALID_EVENT) ::WSACloseEvent(event);
            ::closesocket(s);
            error = done;
            continue;
        }
        // Lines are short and each is awaited: none waits for the next to fill a segment.
        SetOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
        tcp_keepalive alive{1, kKeepAliveIdleMs, kKeepAliveIntervalMs};
        DWORD returned = 0;
        ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &alive, sizeof alive, nullptr, 0, &returned, nullptr,
                   nullptr);
        socket_ = static_cast<SystemHandle>(s);
        event_ = reinterpret_cast<SystemHandle>(event);
        gone_ = false;
        closeSeen_ = false;
        return true;
    }
    failure = ConnectFailure(error);
    return false;
}

bool Socket::Send(const std::uint8_t* data, std::size_t count, Clock::time_point deadline,
                  int& error) const {
    if (!IsOpen()) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    if (gone_) {
        error = WSAECONNRESET;
        return false;
    }
    std::size_t done = 0;
    while (done < count) {
        const int asked = static_cast<int>(std::min<std::size_t>(count - done, 1 << 20));
        const int sent =
            ::send(AsSocket(socket_), reinterpret_cast<const char*>(data + done), asked, 0);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        const int failed = ::WSAGetLastError();
        if (sent == SOCKET_ERROR && failed != WSAEWOULDBLOCK) {
            error = failed;
            return false;
        }
        const DWORD waitMs = WaitMs(deadline);
        if (waitMs == 0) {
            error = ERROR_TIMEOUT;
            return false;
        }
        WSAPOLLFD room{AsSocket(socket_), POLLWRNORM, 0};
        ::WSAPoll(&room, 1, static_cast<INT>(waitMs));  // a failure shows at the next send
    }
    return true;
}

InputState Socket::Wait(const WakeUp* wake, std::optional<Clock::time_point> deadline) const {
    if (!IsOpen()) return InputState::HungUp;
    const HANDLE wakeHandle = wake != nullptr ? AsHandle(wake->Handle()) : nullptr;
    for (;;) {
        // First, so that a far end that never falls quiet cannot hold up a stop.
        if (wakeHandle != nullptr && ::WaitForSingleObject(wakeHandle, 0) == WAIT_OBJECT_0)
            return InputState::Woken;
        const long queued = Queued(AsSocket(socket_));
        if (queued > 0) return InputState::Readable;
        if (queued < 0 || closeSeen_) {
            gone_ = true;
            return InputState::HungUp;
        }
        const HANDLE both[] = {wakeHandle, AsHandle(event_)};
        const HANDLE* handles = wakeHandle != nullptr ? both : both + 1;
        const DWORD count = wakeHandle != nullptr ? 2 : 1;
        const DWORD result = ::WaitForMultipleObjects(count, handles, FALSE,
                                                      deadline ? WaitMs(*deadline) : INFINITE);
        if (result == WAIT_TIMEOUT) return InputState::Quiet;
        if (result < WAIT_OBJECT_0 || result >= WAIT_OBJECT_0 + count) return InputState::HungUp;
        if (handles[result - WAIT_OBJECT_0] == wakeHandle) return InputState::Woken;
        WSANETWORKEVENTS events{};
        if (::WSAEnumNetworkEvents(AsSocket(socket_), AsHandle(event_), &events) != 0)
            return InputState::HungUp;
        // The close is told once: what is left to read is read first, then it is a hang-up.
        if ((events.lNetworkEvents & FD_CLOSE) != 0) closeSeen_ = true;
        if ((events.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0) {
            if (Queued(AsSocket(socket_)) > 0) return InputState::Readable;
            if (closeSeen_) {
                gone_ = true;
                return InputState::HungUp;
            }
        }
        if (deadline && WaitMs(*deadline) == 0) return InputState::Quiet;
    }
}

long Socket::Receive(std::uint8_t* buffer, std::size_t capacity) const {
    if (!IsOpen()) return -1;
    if (capacity == 0) return 0;
    const int asked = static_cast<int>(std::min<std::size_t>(capacity, 1 << 20));
    const int got = ::recv(AsSocket(socket_), reinterpret_cast<char*>(buffer), asked, 0);
    if (got > 0) return got;
    if (got == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    gone_ = true;
    return -1;
}

void Socket::Close() {
    if (!IsOpen()) return;
    const SOCKET s = AsSocket(socket_);
    if (!gone_) {
        // A server that sees the connection end may drop what it has not handed to its line
        // yet (ser2net does, while the line is busy): the end waits until the far end has been
        // quiet a moment, its answers to the last lines in.
        Drain(kQuietBeforeEnd, kCloseWait);
        if (::shutdown(s, SD_SEND) == 0) Drain(kCloseWait, kCloseWait);
    }
    ::closesocket(s);
    ::WSACloseEvent(AsHandle(event_));
    socket_ = kNone;
    event_ = 0;
    gone_ = false;
    closeSeen_ = false;
}

}  // namespace kabinvox::serial
