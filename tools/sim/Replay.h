#pragma once
// The unit as a recording shows it: each command line is answered with what the unit answered
// to the same line at that point of the recording. A plain class; whoever owns it serialises the
// calls.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/Recording.h"

namespace kabinvox::sim {

// A recording's events one at a time, in order; nullopt at its end.
using TrafficEvents = std::function<std::optional<protocol::TrafficEvent>()>;
TrafficEvents EventsOf(std::vector<protocol::TrafficEvent> events);

class Replay {
  public:
    // How far ahead of its place the replay looks for a line: a few poll ticks, so that lines the
    // recording has and the replaying panel does not send (an operator's click) are passed over,
    // while a line that comes only much later does not skip the recording to it.
    static constexpr std::size_t kLookAhead = 64;
    // The most of one answer that is kept: far more than a unit answers one line with; the rest
    // of a flood's bytes are dropped, so that memory stays bounded by the look-ahead.
    static constexpr std::size_t kLongestAnswer = 64 * 1024;

    // Reads the events only as far as the look-ahead needs.
    explicit Replay(TrafficEvents events);

    // The answer to one command line without its CR: the bytes the recording received after the
    // same line and before the next one, "" when the line is not found within kLookAhead.
    std::string Answer(std::string_view line);
    // Every recorded line has been answered or passed over.
    bool Finished() const;

  private:
    struct Exchange {
        std::string line;
        std::string answer;
    };
    // Reads on until kLookAhead exchanges are complete ahead, or the recording ends.
    void Fill();

    TrafficEvents events_;
    bool ended_ = false;
    std::deque<Exchange> ahead_;  // the last one may still take answer bytes
};

// What the replay says of the file as it reads on, once: the message names the file and the
// line. The replay goes on up to the line before.
using ReplayWarning = std::function<void(const std::string& message)>;

// A recording file's events, checked as they stream: nothing of the file is read ahead of the
// replay but its start, up to the first line sent.
struct RecordingFile {
    TrafficEvents events;
};
// The file's events, or a message that names the file and what was wrong with its start: not
// a regular file, a line longer than a recorder writes or of another layout before the first
// line sent, no line sent. Such a line further on, and a last line cut short, end the events
// there, told once to `warn`.
std::variant<RecordingFile, std::string> OpenRecording(const std::filesystem::path& path,
                                                       ReplayWarning warn);

}  // namespace kabinvox::sim
