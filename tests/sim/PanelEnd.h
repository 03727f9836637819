#pragma once
// Bounded reads and whole writes on a descriptor, for the tests that play the panel's end.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kabinvox::sim::test {

// Reads until `count` bytes have come or `timeout` passed.
inline std::string ReadBytes(int fd, std::size_t count,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::string text;
    while (text.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - text.size()));
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// True when nothing at all arrives within `quiet`.
inline bool StaysQuiet(int fd, std::chrono::milliseconds quiet) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(quiet.count())) == 0;
}

inline void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n <= 0) throw std::runtime_error("write failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The panel's end of a pseudo-terminal, opened as a panel that sets nothing on its port would
// open it; sim::SerialPort opens it raw.
class PanelEnd {
  public:
    explicit PanelEnd(const std::string& slavePath)
        : fd_(open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + slavePath);
    }
    ~PanelEnd() { close(fd_); }
    PanelEnd(const PanelEnd&) = delete;
    PanelEnd& operator=(const PanelEnd&) = delete;

    int Fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace kabinvox::sim::test
