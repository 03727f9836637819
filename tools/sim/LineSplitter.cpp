/*
 * Collects bytes across calls until a CR completes a line; an empty line is returned too.
 */
#include "tools/sim/LineSplitter.h"

#include <utility>

#include "protocol/Protocol.h"

namespace kabinvox::sim {

std::vector<std::string> LineSplitter::Feed(std::string_view bytes) {
    std::vector<std::string> lines;
    for (const char c : bytes) {
        if (c == protocol::kLineEnd) {
            lines.push_back(std::move(pending_));
            // A moved-from string has unspecified content, so it is cleared before reuse.
            pending_.clear();
        } else if (c != '\n' && pending_.size() < kMaxCommandLine) {
            pending_.push_back(c);
        }
    }
    return lines;
}

}  // namespace kabinvox::sim
