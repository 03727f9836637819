#include "tools/ctl/Session.h"

#include <algorithm>
#include <variant>

namespace kabinvox::ctl {

namespace p = protocol;

namespace {

// Who a port's name points at matters only to a reconnect, which this program never makes; on
// Linux the look at a pseudo-terminal walks every process's descriptors, for each port at once.
serial::ConnectionOptions Options() {
    return {.poll = false,
            .reconnect = false,
            .identify = [](const std::string&) -> std::optional<serial::PortIdentity> {
                return std::nullopt;
            }};
}

}  // namespace

Session::Session(std::uint16_t commandKey) : connection_(clock_, view_, commandKey, Options()) {
    connection_.AddListener(*this);
}

Session::~Session() { connection_.RemoveListener(*this); }

bool Session::Open(const std::string& port) { return connection_.Connect(port); }

void Session::Send(const p::Lines& lines) { connection_.Session().Send(lines); }

std::optional<p::Lines> Session::Poll(bool refresh) {
    if (refresh) connection_.Session().RequestRefresh();
    sentNow_.clear();
    if (!connection_.Tick()) return std::nullopt;
    return std::move(sentNow_);
}

bool Session::Pump(Clock::time_point until, const std::function<bool()>& done) {
    const auto apply = [this] { connection_.ApplyReceived(); };
    for (;;) {
        if (done()) return true;
        if (connection_.HungUp() || !connection_.ReceiverRunning()) {
            hungUp_ = true;
            return false;
        }
        const auto now = Clock::now();
        if (now >= until) return true;
        // A signal does not end the wait: a stop is seen after one poll interval.
        clock_.Run(std::min(until, now + Clock::duration(p::kPollInterval)), apply,
                   [&] { return done() || connection_.HungUp(); });
    }
}

void Session::Sent(const std::string& line, bool) { sentNow_.push_back(line); }

void Session::Answer(const p::ResponseLine&, bool matched) {
    if (matched) ++answers_;
}

void Session::Diagnostics(const std::vector<serial::ReceiveResult>& slice) {
    malformed_ += static_cast<std::size_t>(std::ranges::count_if(
        slice, [](const auto& r) { return std::holds_alternative<serial::MalformedLine>(r); }));
}

void Session::Close() { connection_.Disconnect(); }

}  // namespace kabinvox::ctl
