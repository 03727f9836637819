#include "tools/sim/Replay.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>

namespace kabinvox::sim {

namespace {

enum class LineRead : std::uint8_t { Whole, CutShort, TooLong, End };

// A recording's lines, read through a buffer of the longest line and a line end, so that a
// file without line ends (or with a line too long) costs no more memory than a good one.
class LineReader {
  public:
    explicit LineReader(const std::filesystem::path& path)
        : in_(path, std::ios::binary), buffer_(protocol::kLongestTrafficLine + 2) {}
    bool IsOpen() const { return in_.is_open(); }

    // The next line without its LF or CR LF.
    LineRead Next(std::string_view& line) {
        in_.getline(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        const auto count = static_cast<std::size_t>(in_.gcount());
        if (in_.eof()) {
            if (count == 0) return LineRead::End;
            return LineRead::CutShort;
        }
        if (in_.fail()) return LineRead::TooLong;
        // The count includes the LF taken.
        line = std::string_view(buffer_.data(), count - 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return LineRead::Whole;
    }

  private:
    std::ifstream in_;
    std::vector<char> buffer_;
};

bool IsEvent(std::string_view line) { return !line.empty() && !line.starts_with('#'); }

}  // namespace

TrafficEvents EventsOf(std::vector<protocol::TrafficEvent> events) {
    return [events = std::move(events),
            next = std::size_t{0}]() mutable -> std::optional<protocol::TrafficEvent> {
        if (next == events.size()) return std::nullopt;
        return events[next++];
    };
}

Replay::Replay(TrafficEvents events) : events_(std::move(events)) { Fill(); }

void Replay::Fill() {
    // The last exchange is complete once the next line sent has been read.
    while (!ended_ && ahead_.size() <= kLookAhead) {
        std::optional<protocol::TrafficEvent> event = events_();
        if (!event) {
            ended_ = true;
            break;
        }
        if (event->direction == protocol::Traffic::Sent) {
            ahead_.push_back({std::move(event->text), {}});
        } else if (event->direction == protocol::Traffic::Received && !ahead_.empty()) {
            std::string& answer = ahead_.back().answer;
            answer.append(event->text, 0, kLongestAnswer - std::min(kLongestAnswer, answer.size()));
        }
    }
}

std::string Replay::Answer(std::string_view line) {
    const auto reach = std::min(kLookAhead, ahead_.size());
    const auto to = ahead_.begin() + static_cast<std::ptrdiff_t>(reach);
    const auto found = std::find_if(
        ahead_.begin(), to, [&](const Exchange& exchange) { return exchange.line == line; });
    if (found == to) return {};
    std::string answer = std::move(found->answer);
    ahead_.erase(ahead_.begin(), found + 1);
    Fill();
    return answer;
}

bool Replay::Finished() const { return ahead_.empty() && ended_; }

std::variant<RecordingFile, std::string> OpenRecording(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return "cannot read the recording " + name + ": " + error.message();
    // A FIFO would wait for a writer, a device such as /dev/zero never ends.
    if (!std::filesystem::is_regular_file(status)) return name + " is not a regular file";

    // The whole file first, a line at a time: what is wrong shows before the replay starts.
    LineReader check(path);
    if (!check.IsOpen()) return "cannot read the recording " + name;
    bool sent = false;
    std::optional<std::string> warning;
    std::size_t number = 1;
    for (std::string_view line;; ++number) {
        const LineRead read = check.Next(line);
        if (read == LineRead::End) break;
        const std::string where = name + ':' + std::to_string(number) + ": ";
        if (read == LineRead::CutShort) {
            warning = where + "the last line is cut short; replaying up to the line before";
            break;
        }
        if (read == LineRead::TooLong) return where + "a line longer than any line of a recording";
        if (!IsEvent(line)) continue;
        const auto event = protocol::ParseTrafficLine(line);
        if (!event) return where + "not a line of a recording";
        sent = sent || event->direction == protocol::Traffic::Sent;
    }
    if (!sent) return name + " holds no line sent to the unit";

    auto reader = std::make_shared<LineReader>(path);
    if (!reader->IsOpen()) return "cannot read the recording " + name;
    TrafficEvents events = [reader]() -> std::optional<protocol::TrafficEvent> {
        for (std::string_view line; reader->Next(line) == LineRead::Whole;) {
            if (!IsEvent(line)) continue;
            // Checked above; a file changed since gives its events as far as they parse.
            if (auto event = protocol::ParseTrafficLine(line)) return event;
            return std::nullopt;
        }
        return std::nullopt;
    };
    return RecordingFile{std::move(events), std::move(warning)};
}

}  // namespace kabinvox::sim
