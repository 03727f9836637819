#include "ResponseFramer.h"

#include <algorithm>
#include <utility>

namespace kabinvox::serial {

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;

int HexDigit(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

}  // namespace

void ResponseFramer::FeedBatch(std::span<const std::uint8_t> batch,
                               std::vector<ReceiveResult>& out) {
    chunkText_.clear();
    chunkText_.reserve(batch.size());
    for (const std::uint8_t b : batch) {
        Step(b, out);
        chunkText_.push_back(static_cast<char>(b));
    }
    out.emplace_back(BatchReport{std::move(chunkText_)});
}

void ResponseFramer::Step(std::uint8_t b, std::vector<ReceiveResult>& out) {
    if (collecting_) {
        if (b == kCarriageReturn) {
            collecting_ = false;
            FinishLine(out);
            return;
        }
        // A line longer than the buffer drops its surplus and is still judged at its CR.
        if (lineLength_ < kLineCapacity) lineBuffer_[lineLength_++] = b;
        return;
    }
    PushWindow(b);
    for (std::size_t i = 0; i < protocol::kResponsePrefixes.size(); ++i) {
        if (WindowEndsWith(protocol::kResponsePrefixes[i])) {
            prefix_ = static_cast<protocol::ResponsePrefix>(i);
            lineLength_ = 0;
            collecting_ = true;
        }
    }
}

void ResponseFramer::PushWindow(std::uint8_t b) {
    std::shift_right(receiveWindow_.begin(), receiveWindow_.end(), 1);
    receiveWindow_[0] = b;
}

bool ResponseFramer::WindowEndsWith(std::string_view p) const {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (receiveWindow_[i] != static_cast<std::uint8_t>(p[p.size() - 1 - i])) return false;
    }
    return true;
}

void ResponseFramer::FinishLine(std::vector<ReceiveResult>& out) {
    // A short line is judged on its own bytes only, never on what an earlier line left behind.
    const bool wellFormed = lineLength_ >= kLineLayoutLength && lineBuffer_[0] == ' ' &&
                            lineBuffer_[5] == ':' && lineBuffer_[6] == ' ';
    if (!wellFormed) {
        out.emplace_back(MalformedLine{chunkText_});
        return;
    }
    const int address = ParseHex4(1);
    const int value = ParseHex4(7);
    if (address < 0 || value < 0) return;
    out.emplace_back(protocol::ResponseLine{prefix_, static_cast<std::uint16_t>(address),
                                            static_cast<std::uint16_t>(value)});
}

int ResponseFramer::ParseHex4(std::size_t pos) const {
    int result = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        const int digit = HexDigit(lineBuffer_[i]);
        if (digit < 0) return -1;
        result = result * 16 + digit;
    }
    return result;
}

}  // namespace kabinvox::serial
