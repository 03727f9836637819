#include "tools/sim/Replay.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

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

namespace {

// A recording's events as its lines come, each line checked as it is read.
class CheckedEvents {
  public:
    CheckedEvents(const std::filesystem::path& path, ReplayWarning warn)
        : name_(path.string()), reader_(path), warn_(std::move(warn)) {}
    bool IsOpen() const { return reader_.IsOpen(); }

    // The next event; none at the file's end or at the first line that is wrong, whose message
    // is kept in Problem().
    std::optional<protocol::TrafficEvent> Next() {
        while (problem_.empty()) {
            std::string_view line;
            const LineRead read = reader_.Next(line);
            ++number_;
            const std::string where = name_ + ':' + std::to_string(number_) + ": ";
            if (read == LineRead::End) return std::nullopt;
            if (read == LineRead::CutShort) {
                problem_ = where + "the last line is cut short; replaying up to the line before";
                cutShort_ = true;
                break;
            }
            if (read == LineRead::TooLong) {
                problem_ = where + "a line longer than any line of a recording";
                break;
            }
            if (!IsEvent(line)) continue;
            if (auto event = protocol::ParseTrafficLine(line)) return event;
            problem_ = where + "not a line of a recording";
        }
        return std::nullopt;
    }
    const std::string& Problem() const { return problem_; }
    // The problem is only the end's: a recorder that could not finish its last line.
    bool CutShort() const { return cutShort_; }
    // Once the replay has reached a problem: the rest of the file is not replayed.
    void Tell() {
        if (!problem_.empty() && warn_) std::exchange(warn_, {})(problem_);
    }

  private:
    std::string name_;
    LineReader reader_;
    ReplayWarning warn_;
    std::size_t number_ = 0;
    std::string problem_;
    bool cutShort_ = false;
};

}  // namespace

std::variant<RecordingFile, std::string> OpenRecording(const std::filesystem::path& path,
                                                       ReplayWarning warn) {
    const std::string name = path.string();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return "cannot read the recording " + name + ": " + error.message();
    // A FIFO would wait for a writer, a device such as /dev/zero never ends.
    if (!std::filesystem::is_regular_file(status)) return name + " is not a regular file";

    auto checked = std::make_shared<CheckedEvents>(path, std::move(warn));
    if (!checked->IsOpen()) return "cannot read the recording " + name;
    // The start up to the first line sent: a file that is no recording is refused before the
    // replay starts, and a recording's first answer never waits for the rest of the file.
    auto start = std::make_shared<std::deque<protocol::TrafficEvent>>();
    while (auto event = checked->Next()) {
        const bool sent = event->direction == protocol::Traffic::Sent;
        start->push_back(std::move(*event));
        if (sent) break;
    }
    const bool sent = !start->empty() && start->back().direction == protocol::Traffic::Sent;
    if (!sent && !checked->Problem().empty() && !checked->CutShort()) return checked->Problem();
    if (!sent) return name + " holds no line sent to the unit";
    TrafficEvents events = [checked, start]() -> std::optional<protocol::TrafficEvent> {
        if (!start->empty()) {
            protocol::TrafficEvent first = std::move(start->front());
            start->pop_front();
            return first;
        }
        auto event = checked->Next();
        if (!event) checked->Tell();
        return event;
    };
    return RecordingFile{std::move(events)};
}

}  // namespace kabinvox::sim
