#pragma once
// Frames the unit's byte stream into response lines. Owned by the receive thread; a plain
// class fed one read batch at a time, so tests and fuzzers drive it without a port.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/Protocol.h"

namespace kabinvox::serial {

// A line whose layout was wrong: the batch's text up to its carriage return.
struct MalformedLine {
    std::string text;
    friend bool operator==(const MalformedLine&, const MalformedLine&) = default;
};
// The raw text of one read batch.
struct BatchReport {
    std::string text;
    friend bool operator==(const BatchReport&, const BatchReport&) = default;
};
// Where the hand-over to the UI thread dropped reports, how many of each kind; the framer never
// makes one.
struct SkippedReports {
    std::size_t malformed = 0;
    std::size_t batches = 0;
    friend bool operator==(const SkippedReports&, const SkippedReports&) = default;
};
using ReceiveResult =
    std::variant<protocol::ResponseLine, MalformedLine, BatchReport, SkippedReports>;

constexpr std::size_t kMaxBatch = 255;

// The framing state of one connection's byte stream; owned by that connection's receive thread.
class ResponseFramer {
  public:
    // Runs one read batch through the framing and appends what it completed, in order: the
    // responses and malformed-line reports, then the batch report.
    void FeedBatch(std::span<const std::uint8_t> batch, std::vector<ReceiveResult>& out);

    bool Collecting() const { return collecting_; }

  private:
    static constexpr std::size_t kWindowSize = 33;
    static constexpr std::size_t kLineCapacity = 42;
    static constexpr std::size_t kLineLayoutLength = 11;  // space, 4 digits, ": ", 4 digits

    // One byte outside a line: into the window, and a prefix test when it can end one.
    void Step(std::uint8_t b);
    void PushWindow(std::uint8_t b);
    // The three newest bytes of the window, oldest in the high bits: all a prefix test reads.
    std::uint32_t WindowTail() const;
    // Judges the collected line at its carriage return: appends its response, or a malformed-
    // line report carrying the batch's text so far; a non-digit in either number drops it
    // unreported.
    void FinishLine(std::string_view chunkText, std::vector<ReceiveResult>& out);
    // The four upper-case hexadecimal digits at pos as a number, or nullopt.
    std::optional<std::uint16_t> Hex4At(std::size_t pos) const;

    // A ring: receiveWindow_[newest_] is the newest byte, the ones after it are older.
    std::array<std::uint8_t, kWindowSize> receiveWindow_{};
    std::size_t newest_ = 0;
    bool collecting_ = false;
    protocol::ResponsePrefix prefix_ = protocol::ResponsePrefix::Err;
    std::array<std::uint8_t, kLineCapacity> lineBuffer_{};
    std::size_t lineLength_ = 0;
};

}  // namespace kabinvox::serial
