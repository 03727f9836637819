#include "serial/ResponseFramer.h"

#include <algorithm>
#include <utility>

#include "protocol/HexDigits.h"

namespace kabinvox::serial {

namespace {

// A prefix's three bytes as the window's tail holds them.
constexpr std::uint32_t Pack(std::string_view p) {
    return std::uint32_t{static_cast<std::uint8_t>(p[0])} << 16U |
           std::uint32_t{static_cast<std::uint8_t>(p[1])} << 8U |
           std::uint32_t{static_cast<std::uint8_t>(p[2])};
}

constexpr std::array<std::uint32_t, protocol::kResponsePrefixes.size()> kPackedPrefixes = [] {
    std::array<std::uint32_t, protocol::kResponsePrefixes.size()> packed{};
    for (std::size_t i = 0; i < packed.size(); ++i)
        packed[i] = Pack(protocol::kResponsePrefixes[i]);
    return packed;
}();

}  // namespace

void ResponseFramer::FeedBatch(std::span<const std::uint8_t> batch,
                               std::vector<ReceiveResult>& out) {
    // The batch's text up to any byte is the batch itself: no copy is built byte by byte.
    const std::string_view text(reinterpret_cast<const char*>(batch.data()), batch.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!collecting_) {
            Step(batch[i++]);
            continue;
        }
        const std::size_t cr = text.find(protocol::kLineEnd, i);
        const std::size_t end = cr == std::string_view::npos ? text.size() : cr;
        // A line longer than the buffer drops its surplus and is still judged at its CR.
        const std::size_t kept = std::min(end - i, kLineCapacity - lineLength_);
        std::copy_n(batch.begin() + static_cast<std::ptrdiff_t>(i), kept,
                    lineBuffer_.begin() + static_cast<std::ptrdiff_t>(lineLength_));
        lineLength_ += kept;
        if (cr == std::string_view::npos) break;
        collecting_ = false;
        FinishLine(text.substr(0, cr), out);
        i = cr + 1;
    }
    out.emplace_back(BatchReport{std::string(text)});
}

void ResponseFramer::Step(std::uint8_t b) {
    PushWindow(b);
    // Every prefix ends in '>' or, for "Err", in 'r'.
    if (b != '>' && b != 'r') return;
    const std::uint32_t tail = WindowTail();
    for (std::size_t i = 0; i < kPackedPrefixes.size(); ++i) {
        if (tail == kPackedPrefixes[i]) {
            prefix_ = static_cast<protocol::ResponsePrefix>(i);
            lineLength_ = 0;
            collecting_ = true;
        }
    }
}

void ResponseFramer::PushWindow(std::uint8_t b) {
    newest_ = newest_ == 0 ? kWindowSize - 1 : newest_ - 1;
    receiveWindow_[newest_] = b;
}

std::uint32_t ResponseFramer::WindowTail() const {
    const auto at = [this](std::size_t age) {
        return std::uint32_t{receiveWindow_[(newest_ + age) % kWindowSize]};
    };
    return at(2) << 16U | at(1) << 8U | at(0);
}

void ResponseFramer::FinishLine(std::string_view chunkText, std::vector<ReceiveResult>& out) {
    // A short line is judged on its own bytes only, never on what an earlier line left behind.
    const bool wellFormed = lineLength_ >= kLineLayoutLength && lineBuffer_[0] == ' ' &&
                            lineBuffer_[5] == ':' && lineBuffer_[6] == ' ';
    if (!wellFormed) {
        out.emplace_back(MalformedLine{std::string(chunkText)});
        return;
    }
    const std::optional<std::uint16_t> address = Hex4At(1);
    const std::optional<std::uint16_t> value = Hex4At(7);
    if (!address || !value) return;
    out.emplace_back(protocol::ResponseLine{prefix_, *address, *value});
}

std::optional<std::uint16_t> ResponseFramer::Hex4At(std::size_t pos) const {
    const std::string_view digits(reinterpret_cast<const char*>(lineBuffer_.data()) + pos, 4);
    return protocol::ParseHex4(digits, protocol::HexLetters::Upper);
}

}  // namespace kabinvox::serial
