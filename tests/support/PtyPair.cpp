/*
 * Builds three ways of reading on AppendReadable, which each platform supplies. Each collects text
 * against a fixed deadline, so a steady trickle of bytes cannot extend the wait, and returns what
 * it has when time runs out.
 */
#include "tests/support/PtyPair.h"

namespace kabinvox::testing {

using Clock = std::chrono::steady_clock;

// Clamped at 0, since a negative timeout makes poll() wait without end.
static int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string PtyPair::ReadUntilQuiet(std::chrono::milliseconds quiet,
                                    std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = Clock::now() + limit;
    while (RemainingMs(deadline) > 0) {
        if (!AppendReadable(text, static_cast<int>(quiet.count()))) break;
    }
    return text;
}

std::string PtyPair::ReadBytes(std::size_t count, std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (text.size() < count && RemainingMs(deadline) > 0) {
        // Takes whatever is readable, so the text can be longer than count.
        AppendReadable(text, RemainingMs(deadline));
    }
    return text;
}

std::string PtyPair::ReadUntil(std::string_view terminator, std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = Clock::now() + timeout;
    // Looks only at the end of the text: with "\r" awaited, "a\rb" goes on reading.
    while (!text.ends_with(terminator) && RemainingMs(deadline) > 0) {
        AppendReadable(text, RemainingMs(deadline));
    }
    return text;
}

}  // namespace kabinvox::testing
