#include "tools/ctl/Session.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace kabinvox::ctl {

namespace p = protocol;

Session::Session(std::uint16_t commandKey)
    : link_(
          view_,
          [this](std::span<const std::uint8_t> line) {
              return port_ != nullptr && port_->WritePort(line.data(), line.size());
          },
          commandKey) {
    // A line the port did not take is waited for all the same: it goes unanswered.
    link_.OnSent([this](const std::string& line, bool) {
        log_.Sent(line);
        sentNow_.push_back(line);
    });
}

bool Session::Open(const std::string& port) {
    port_ = serial::MakePort(port);
    if (!port_->OpenPort(port, serial::kBaudRate)) return false;
    link_.Connected();
    return true;
}

void Session::Send(const p::Lines& lines) { link_.Send(lines); }

std::optional<p::Lines> Session::Poll(bool refresh) {
    if (refresh) link_.RequestRefresh();
    sentNow_.clear();
    if (!link_.Tick()) return std::nullopt;
    return std::move(sentNow_);
}

bool Session::Pump(Clock::time_point until, const std::function<bool()>& done) {
    std::array<std::uint8_t, serial::kMaxBatch> buffer;
    std::vector<serial::ReceiveResult> results;
    while (!done()) {
        const auto now = Clock::now();
        if (now >= until) return true;
        // The port's wait goes on through a signal: a stop is seen after one poll interval.
        const auto wait = std::min(until - now, Clock::duration(p::kPollInterval));
        switch (port_->WaitInput(std::chrono::ceil<std::chrono::milliseconds>(wait))) {
            case serial::InputState::Quiet:
            case serial::InputState::Woken:  // only a wait on a wake-up handle ends so
                continue;
            case serial::InputState::HungUp:
                hungUp_ = true;
                return false;
            case serial::InputState::Readable:
                break;
        }
        const long count = port_->ReadAvailable(buffer.data(), buffer.size());
        if (count < 0) {
            hungUp_ = true;
            return false;
        }
        results.clear();
        framer_.FeedBatch(std::span(buffer.data(), static_cast<std::size_t>(count)), results);
        link_.Apply(results);
        for (const serial::ReceiveResult& result : results) {
            if (const auto* answer = std::get_if<p::ResponseLine>(&result))
                Take(*answer);
            else if (std::holds_alternative<serial::MalformedLine>(result))
                ++malformed_;
        }
    }
    return true;
}

void Session::Take(const p::ResponseLine& answer) {
    if (log_.Take(answer)) ++answers_;
}

void Session::Close() {
    if (port_ == nullptr || !port_->IsOpen()) return;
    link_.StopPolling();
    port_->Close();
    link_.Disconnected();
}

}  // namespace kabinvox::ctl
