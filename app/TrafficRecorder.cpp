#include "app/TrafficRecorder.h"

#include <cerrno>

namespace kabinvox::app {

TrafficRecorder::TrafficRecorder(std::filesystem::path path, FailureHandler onFailure)
    : path_(std::move(path)), onFailure_(std::move(onFailure)), origin_(Clock::now()) {
    // Binary: every line ends with a line feed alone, on Windows too.
#ifdef _WIN32
    file_ = _wfopen(path_.c_str(), L"wb");
#else
    file_ = std::fopen(path_.c_str(), "wb");
#endif
    if (file_ == nullptr) {
        Fail(errno);
        return;
    }
    Write(protocol::kRecordingHeader);
}

TrafficRecorder::~TrafficRecorder() {
    if (file_ != nullptr) std::fclose(file_);
}

void TrafficRecorder::Opened(const std::string& port, Clock::time_point openedAt,
                             Clock::time_point now) {
    origin_ = openedAt;
    Record(protocol::Traffic::Opened, port, now);
}

void TrafficRecorder::Record(protocol::Traffic direction, std::string_view text,
                             Clock::time_point now) {
    if (failed_) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - origin_);
    Write(protocol::TrafficLine({ms.count(), direction, std::string(text)}));
}

void TrafficRecorder::Write(std::string_view line) {
    if (failed_) return;
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
        Fail(errno != 0 ? errno : EIO);
}

void TrafficRecorder::Fail(int systemError) {
    failed_ = true;
    if (onFailure_) onFailure_(path_, systemError);
}

}  // namespace kabinvox::app
