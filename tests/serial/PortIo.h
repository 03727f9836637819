#pragma once
// Writing to and reading from the panel's port in the port tests, the way the sender and the
// receive thread use it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "serial/Port.h"

namespace kabinvox::testing {

inline bool Write(serial::Port& port, std::string_view text) {
    return port.WritePort(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Everything the port reads within the timeout, until count bytes or an error; no read asks
// for more than capacity.
inline std::string ReadFromPort(const serial::Port& port, std::size_t count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                std::size_t capacity = 256) {
    using Clock = std::chrono::steady_clock;
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (text.size() < count && Clock::now() < deadline) {
        if (port.WaitInput(std::chrono::milliseconds(100)) != serial::InputState::Readable)
            continue;
        std::uint8_t buffer[256];
        const long got = port.ReadAvailable(buffer, capacity);
        if (got < 0) break;
        EXPECT_LE(static_cast<std::size_t>(got), capacity);
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    return text;
}

// Reads until the port has stayed quiet for a while: what is left over in the line.
inline std::string ReadUntilQuiet(const serial::Port& port) {
    std::string text;
    while (port.WaitInput(std::chrono::milliseconds(200)) == serial::InputState::Readable) {
        std::uint8_t buffer[256];
        const long got = port.ReadAvailable(buffer, sizeof buffer);
        if (got < 0) break;
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace kabinvox::testing
