#pragma once
// Writes the traffic of the panel's connections to a file as it happens, one line per event,
// each handed to the system at once so that a crash loses nothing already seen. It never
// waits: the file opens without waiting, and what a stalled reader (a terminal on hold) cannot
// take waits in a bounded buffer, past which lines are dropped and counted. Owned by connection
// control on the UI thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/Recording.h"

namespace kabinvox::app {

// Why a recording did not start, or ended before it was asked to.
enum class RecordingProblem : std::uint8_t {
    SystemError,  // the system's error number says
    // Neither a regular file nor a pseudo-terminal: a FIFO would wait for a reader, and the open
    // of a device can act (a watchdog, a tape, a serial line's modem lines).
    NotAFile,
    NotARecording,  // a file that is there and holds something else: it is left as it is
    SettingsFile,   // the panel's own settings file
    SizeLimit,      // the recording reached its size limit
    PanelPort,      // the port the panel talks to the unit on: the unit would get the text
    // A symbolic link to a file that is not there, which the recording would create wherever
    // the link's maker chose: the system's guard on links in shared folders never applies to
    // links the program follows itself.
    DanglingLink,
};
struct RecordingEnd {
    RecordingProblem problem = RecordingProblem::SystemError;
    int systemError = 0;
};

// How large a recording grows at most, its last line included: hours of a busy line.
constexpr std::uintmax_t kRecordingLimit = 100U * 1024 * 1024;
// Received text is recorded no faster than the line carries it: 115200 baud, ten bits a byte,
// with a second's worth at once. What a faster far end sends is skipped and noted.
constexpr std::size_t kRecordedBytesPerSecond = 11520;
// What waits for a stalled reader at most.
constexpr std::size_t kRecordingBuffer = 256U * 1024;

// What a recording must never go onto: the panel's settings files, and its port.
struct KeptOff {
    std::vector<std::filesystem::path> settings;
    std::string port;
};

class TrafficRecorder {
  public:
    using Clock = std::chrono::steady_clock;
    // Called once, when the recording ends before it was asked to; nothing is written after.
    using EndHandler = std::function<void(const RecordingEnd& end)>;

    // Creates or empties the file and writes the header; refuses what `keptOff` names, and a
    // file that is there and not a recording. What the path is, its links followed, is looked
    // at before any open for writing, and the open takes no link and does not wait.
    static std::variant<std::unique_ptr<TrafficRecorder>, RecordingEnd> Start(
        const std::filesystem::path& path, const KeptOff& keptOff, EndHandler onEnd,
        std::uintmax_t limit = kRecordingLimit);
    ~TrafficRecorder();
    TrafficRecorder(const TrafficRecorder&) = delete;
    TrafficRecorder& operator=(const TrafficRecorder&) = delete;

    bool Ended() const { return ended_; }
    // A connection to the port opened at `openedAt`: the times that follow count from it. A port
    // that is the recording's own terminal ends the recording, nothing written.
    void Opened(const std::string& port, Clock::time_point openedAt, Clock::time_point now);
    void Record(protocol::Traffic direction, std::string_view text, Clock::time_point now);
    // Reads of the port that the hand-over dropped before the recorder saw them; noted with the
    // next received text recorded.
    void ReadsDropped(std::size_t count) { droppedReads_ += count; }

  private:
    TrafficRecorder(int fd, std::uintmax_t limit);
    // Whether the file written is the one the port names.
    bool WritesOnto(const std::string& port) const;
    // Into the buffer, and as much of the buffer as the file takes now.
    void Write(std::string_view line);
    void Flush();
    void End(const RecordingEnd& end);

    int fd_;
    EndHandler onEnd_;
    const std::uintmax_t limit_;
    std::uintmax_t size_ = 0;  // what has gone into the buffer
    std::string buffer_;
    bool ended_ = false;
    RecordingEnd end_;
    std::size_t droppedLines_ = 0;
    std::size_t skippedBytes_ = 0;
    std::size_t droppedReads_ = 0;
    double allowance_ = kRecordedBytesPerSecond;    // received bytes that may be recorded now
    std::optional<Clock::time_point> allowanceAt_;  // none before the first received text
    Clock::time_point origin_;
};

}  // namespace kabinvox::app
