/*
 * Carries bytes between one TCP client and a simulated unit behind a socket pair. ServeListening
 * opens the listener, starts a Server on one end of the pair and polls for stop signals, new
 * connections, the unit's output and the client's input. Client bytes are written to the pair in
 * full, while the unit's bytes go through a ClientOutlet, which may drop answers for a slow
 * reader. The Server and the pair outlast each connection, so the unit keeps its state between
 * clients.
 */
#include "tools/sim/Listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "tools/sim/ClientOutlet.h"
#include "tools/sim/Server.h"

namespace kabinvox::sim {

namespace {

using namespace std::chrono_literals;

// How often the loop looks whether the Server ended by itself.
constexpr int kEndLookMs = 200;
// A client the system has no descriptor for stays in the backlog, and the listener readable: it
// is left out of the poll this long rather than met again at once.
constexpr auto kAcceptPause = 1s;

// Reads errno, so it has to follow the failed call before anything else can change it.
[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::string Shown(const sockaddr* address) {
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    const socklen_t size =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // The numeric flags keep this from looking names up, which could hold up the poll loop.
    if (::getnameinfo(address, size, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    // An IPv6 host has colons of its own, so it gets brackets: ::1 with port 5000 becomes
    // [::1]:5000.
    const std::string text(host);
    return (text.find(':') != std::string::npos ? "[" + text + "]" : text) + ":" + port;
}

int Listen(const ListenAddress& where, std::string& shown) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved =
        ::getaddrinfo(where.host.c_str(), std::to_string(where.port).c_str(), &hints, &found);
    // getaddrinfo returns its own error codes, which gai_strerror explains; Fail would look at
    // errno.
    if (resolved != 0)
        throw std::runtime_error("cannot listen on " + where.host + ": " +
                                 ::gai_strerror(resolved));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket");
    // Lets a restarted program bind the port while connections of the last run are still in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 4) != 0)
        Fail("cannot listen on " + where.host + ":" + std::to_string(where.port));
    // Asked of the socket rather than copied from `where`, because with port 0 the system has just
    // picked the number.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    shown = "tcp://" + Shown(reinterpret_cast<sockaddr*>(&bound));
    return fd;
}

// Owns one descriptor and closes it on destruction; -1 means none, which poll skips.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Closes the held descriptor before taking the new one, so it must not be given the one it
    // already holds.
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

}  // namespace

int ServeListening(const Invocation& invocation, const sigset_t& stopSignals) {
    std::string shown;
    const Fd listener(Listen(*invocation.listen, shown));
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) Fail("socketpair");
    const Fd unitEnd(pair[0]);
    const Fd lineEnd(pair[1]);
    // The stop signals must be blocked before this, or their usual action ends the program without
    // the loop seeing them.
    const Fd signals(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    if (signals.Get() < 0) Fail("signalfd");
    // Flushed at once, so that a program reading the address through a pipe gets it while this one
    // runs on.
    std::cout << shown << std::endl;
    std::cerr << "kabinvox-sim: listening on " << shown << ", one client at a time\n";

    // Declared after the descriptors and so destroyed before them: the line must stay open while
    // the Server uses it.
    Server server(unitEnd.Get(), invocation.server);
    server.Start();
    Fd client;
    std::string clientName;
    ClientOutlet outlet;
    const auto dropClient = [&](const char* why) {
        std::cerr << "kabinvox-sim: client " << clientName << ' ' << why << '\n';
        client.Reset();
    };
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> acceptAgain;  // while accepting fails for want of resources
    std::optional<Ending> ending;
    char buffer[4096];
    // Looks without waiting. The poll below returns within kEndLookMs, which bounds how late an
    // end is noticed on a quiet line.
    while (!(ending = server.WaitForEnd(0ms))) {
        const bool accepting = !acceptAgain || Clock::now() >= *acceptAgain;
        // A negative descriptor is ignored and its revents stay 0, which covers both a missing
        // client and a paused listener. POLLOUT is asked for only while an answer is owed, since a
        // socket with room would otherwise wake the loop over and over.
        pollfd fds[] = {
            {signals.Get(), POLLIN, 0},
            {accepting ? listener.Get() : -1, POLLIN, 0},
            {lineEnd.Get(), POLLIN, 0},
            {client.Get(), static_cast<short>(POLLIN | (outlet.Owing() ? POLLOUT : 0)), 0}};
        if (::poll(fds, 4, kEndLookMs) < 0 && errno != EINTR) Fail("poll");
        if (fds[0].revents != 0) break;
        if (fds[1].revents != 0) {
            sockaddr_storage from{};
            socklen_t size = sizeof from;
            const int taken = ::accept4(listener.Get(), reinterpret_cast<sockaddr*>(&from), &size,
                                        SOCK_CLOEXEC | SOCK_NONBLOCK);
            // Saved before Shown runs, as its calls may change errno.
            const int failure = taken < 0 ? errno : 0;
            const std::string name = Shown(reinterpret_cast<sockaddr*>(&from));
            if (failure == EMFILE || failure == ENFILE || failure == ENOBUFS || failure == ENOMEM) {
                // Told once per shortage: acceptAgain stays set through repeated failures until a
                // client is accepted.
                if (!acceptAgain)
                    std::cerr << "kabinvox-sim: cannot take a client for now: "
                              << std::strerror(failure) << '\n';
                acceptAgain = Clock::now() + kAcceptPause;
            } else if (taken >= 0) {
                acceptAgain.reset();
            }
            // Taken and closed at once, so a second client sees its connection end instead of
            // waiting in the backlog.
            if (taken >= 0 && client.Get() >= 0) {
                std::cerr << "kabinvox-sim: refused " << name << ": one client at a time, and "
                          << clientName << " is connected\n";
                ::close(taken);
            } else if (taken >= 0) {
                // Answers are small writes; without this they could be held back to be joined with
                // later ones.
                const int yes = 1;
                ::setsockopt(taken, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                client.Reset(taken);
                // The rest of an answer owed to the former client must not reach this one.
                outlet.NewClient();
                clientName = name;
                std::cerr << "kabinvox-sim: client " << clientName << " connected\n";
            }
        }
        if ((fds[3].revents & POLLOUT) != 0 && !outlet.Resume(client.Get())) dropClient("lost");
        // Hang-ups and errors come here as well as input, and recv tells them apart. The client is
        // checked again because a failed Resume has just dropped it.
        if ((fds[3].revents & ~POLLOUT) != 0 && client.Get() >= 0) {
            const ssize_t n = ::recv(client.Get(), buffer, sizeof buffer, 0);
            if (n > 0) {
                // The unit reads everything it is sent; a full pair only waits for it.
                std::size_t done = 0;
                // A write may take part of the bytes, so this goes on from `done` until the whole
                // buffer is across.
                while (done < static_cast<std::size_t>(n)) {
                    const ssize_t w =
                        ::write(lineEnd.Get(), buffer + done, static_cast<std::size_t>(n) - done);
                    if (w < 0 && errno != EINTR) Fail("write to the unit");
                    if (w > 0) done += static_cast<std::size_t>(w);
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                dropClient("left");
            }
        }
        // Read even with no client, or the pair would fill up with answers nobody takes.
        if (fds[2].revents != 0) {
            const ssize_t n = ::read(lineEnd.Get(), buffer, sizeof buffer);
            // With no client, the unit's answers go nowhere, as on a line with nobody at it.
            if (n > 0 && client.Get() >= 0 &&
                !outlet.Send(client.Get(), buffer, static_cast<std::size_t>(n)))
                dropClient("lost");
        }
    }
    server.Stop();
    // After a stop signal `ending` is empty, so that and a hang-up both give exit code 0; a lost
    // line alone gives 1.
    if (ending == Ending::HungUp) std::cerr << "kabinvox-sim: line closed\n";
    if (ending == Ending::LineLost) {
        std::cerr << "kabinvox-sim: the line was lost\n";
        return 1;
    }
    return 0;
}

}  // namespace kabinvox::sim
