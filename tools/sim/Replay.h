#pragma once
// The unit as a recording shows it: each command line is answered with what the unit answered
// to the same line at that point of the recording. A plain class; whoever owns it serialises the
// calls.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/Recording.h"

namespace kabinvox::sim {

class Replay {
  public:
    // How far ahead of its place the replay looks for a line: a few poll ticks, so that lines the
    // recording has and the replaying panel does not send (an operator's click) are passed over,
    // while a line that comes only much later does not skip the recording to it.
    static constexpr std::size_t kLookAhead = 64;

    explicit Replay(const std::vector<protocol::TrafficEvent>& events);

    // The answer to one command line without its CR: the bytes the recording received after the
    // same line and before the next one, "" when the line is not found within kLookAhead.
    std::string Answer(std::string_view line);
    // Every recorded line has been answered or passed over.
    bool Finished() const { return next_ == exchanges_.size(); }

  private:
    struct Exchange {
        std::string line;
        std::string answer;
    };
    std::vector<Exchange> exchanges_;
    std::size_t next_ = 0;
};

// The events of a recording file, or a message that names what was wrong with it.
std::variant<std::vector<protocol::TrafficEvent>, std::string> LoadRecording(
    const std::filesystem::path& path);

}  // namespace kabinvox::sim
