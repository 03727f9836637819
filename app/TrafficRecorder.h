#pragma once
// Writes the traffic of the panel's connections to a file as it happens, one line per event,
// each handed to the system at once so that a crash loses nothing already seen. Owned by
// connection control on the UI thread.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/Recording.h"

namespace kabinvox::app {

class TrafficRecorder {
  public:
    using Clock = std::chrono::steady_clock;
    // Called once, at the first line that could not be written, with the system's error number;
    // the recorder writes nothing afterwards.
    using FailureHandler = std::function<void(const std::filesystem::path& path, int systemError)>;

    // Creates or empties the file and writes the header.
    TrafficRecorder(std::filesystem::path path, FailureHandler onFailure);
    ~TrafficRecorder();
    TrafficRecorder(const TrafficRecorder&) = delete;
    TrafficRecorder& operator=(const TrafficRecorder&) = delete;

    bool Failed() const { return failed_; }
    // A connection to the port opened at `openedAt`: the times that follow count from it.
    void Opened(const std::string& port, Clock::time_point openedAt, Clock::time_point now);
    void Record(protocol::Traffic direction, std::string_view text, Clock::time_point now);

  private:
    void Write(std::string_view line);
    void Fail(int systemError);

    std::filesystem::path path_;
    FailureHandler onFailure_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    Clock::time_point origin_;
};

}  // namespace kabinvox::app
