#include "tools/ctl/Session.h"

#include <algorithm>
#include <variant>

#include "serial/NetPort.h"

namespace kabinvox::ctl {

namespace p = protocol;

namespace {

// A server that turns a client away ends the connection within a round trip of the open.
constexpr auto kTurnAwayTime = std::chrono::seconds(1);
constexpr std::size_t kServerWordsKept = 80;
// As a Telnet server that closes during the agreement is told.
constexpr const char* kClosedText = "the server closed the connection";

// Who a port's name points at matters only to a reconnect, which this program never makes; on
// Linux the look at a pseudo-terminal walks every process's descriptors, for each port at once.
// A connect answer later than the timeout is one that does not come.
serial::ConnectionOptions Options(std::chrono::milliseconds timeout) {
    return {.poll = false,
            .reconnect = false,
            .identify = [](const std::string&) -> std::optional<serial::PortIdentity> {
                return std::nullopt;
            },
            .firstAnswerTime = std::min(timeout, serial::Connection::kFirstAnswerTime)};
}

}  // namespace

Session::Session(std::uint16_t commandKey, std::chrono::milliseconds timeout)
    : connection_(clock_, view_, commandKey, Options(timeout)) {
    connection_.AddListener(*this);
}

Session::~Session() { connection_.RemoveListener(*this); }

bool Session::Open(const std::string& port) {
    port_ = port;
    if (!connection_.Connect(port)) return false;
    // A port on the network opens on a thread of its own, within its own time limits.
    const auto opening = [this] { return connection_.Phase() == serial::ConnectionPhase::Opening; };
    while (opening())
        clock_.Run(
            Clock::now() + std::chrono::seconds(1), [this] { connection_.ApplyReceived(); },
            [&] { return !opening(); });
    // From the connection made, not the connect asked: a slow link's connect and agreement
    // would eat the time in which a server that turns a client away closes.
    openedAt_ = Clock::now();
    return connection_.Phase() == serial::ConnectionPhase::Open;
}

void Session::Send(const p::Lines& lines) { connection_.Session().Send(lines); }

std::optional<p::Lines> Session::Poll(bool refresh) {
    if (refresh) connection_.Session().RequestRefresh();
    sentNow_.clear();
    if (!connection_.Tick()) {
        Lost();
        return std::nullopt;
    }
    return std::move(sentNow_);
}

bool Session::Pump(Clock::time_point until, const std::function<bool()>& done) {
    const auto apply = [this] { connection_.ApplyReceived(); };
    for (;;) {
        if (done()) return true;
        if (connection_.HungUp() || !connection_.ReceiverRunning()) {
            // What came before the end is worth reading: a server's reason for it.
            apply();
            hungUp_ = true;
            Lost();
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
    if (answers_ > 0) return;
    for (const serial::ReceiveResult& result : slice)
        if (const auto* batch = std::get_if<serial::BatchReport>(&result))
            serverWords_ += batch->text.substr(
                0, kServerWordsKept - std::min(kServerWordsKept, serverWords_.size()));
}

void Session::Lost() {
    if (!lostAt_) lostAt_ = Clock::now();
}

std::optional<serial::OpenFailure> Session::TurnedAway() const {
    if (!lostAt_ || answers_ > 0 || !serial::NetKindOf(port_)) return std::nullopt;
    // One line of text is a server's reason; anything else came off the line.
    std::string_view words = serverWords_;
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.remove_suffix(1);
    const bool said =
        !words.empty() && std::ranges::all_of(words, [](char c) { return c >= ' ' && c <= '~'; });
    // ser2net's "Port already in use" and "Port's device already in use".
    const bool inUse = said && words.find("in use") != std::string_view::npos;
    if (!inUse && *lostAt_ - openedAt_ > kTurnAwayTime) return std::nullopt;
    if (!said) return serial::OpenFailure{serial::PortFailure::Busy, 0, kClosedText};
    return serial::OpenFailure{inUse ? serial::PortFailure::Busy : serial::PortFailure::Other, 0,
                               std::string(words)};
}

void Session::Close() { connection_.Disconnect(); }

}  // namespace kabinvox::ctl
