#include "tools/sim/Replay.h"

#include <algorithm>
#include <fstream>

namespace kabinvox::sim {

Replay::Replay(const std::vector<protocol::TrafficEvent>& events) {
    for (const protocol::TrafficEvent& event : events) {
        if (event.direction == protocol::Traffic::Sent)
            exchanges_.push_back({event.text, {}});
        else if (event.direction == protocol::Traffic::Received && !exchanges_.empty())
            exchanges_.back().answer += event.text;
    }
}

std::string Replay::Answer(std::string_view line) {
    const auto from = exchanges_.begin() + static_cast<std::ptrdiff_t>(next_);
    const auto to =
        from + static_cast<std::ptrdiff_t>(std::min(kLookAhead, exchanges_.size() - next_));
    const auto found =
        std::find_if(from, to, [&](const Exchange& exchange) { return exchange.line == line; });
    if (found == to) return {};
    next_ = static_cast<std::size_t>(found - exchanges_.begin()) + 1;
    return found->answer;
}

std::variant<std::vector<protocol::TrafficEvent>, std::string> LoadRecording(
    const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read the recording " + path.string();
    std::vector<protocol::TrafficEvent> events;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line.starts_with('#')) continue;
        auto event = protocol::ParseTrafficLine(line);
        if (!event)
            return path.string() + ':' + std::to_string(number) + ": not a line of a recording";
        events.push_back(std::move(*event));
    }
    if (std::none_of(events.begin(), events.end(), [](const protocol::TrafficEvent& e) {
            return e.direction == protocol::Traffic::Sent;
        }))
        return path.string() + " holds no line sent to the unit";
    return events;
}

}  // namespace kabinvox::sim
