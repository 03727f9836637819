#include "serial/Connection.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <variant>

#include "protocol/Protocol.h"
#include "serial/NetPort.h"

namespace kabinvox::serial {

Connection::Connection(ConnectionClock& clock, SessionView& view, std::uint16_t commandKey,
                       ConnectionOptions options)
    : clock_(clock),
      options_(options),
      session_(
          view,
          [this](std::span<const std::uint8_t> line) {
              return port_ != nullptr && port_->WritePort(line.data(), line.size());
          },
          commandKey),
      pollTimer_(clock.MakeTimer(true, [this] { Tick(); })),
      reconnectTimer_(clock.MakeTimer(false, [this] { TryReconnect(); })),
      trialTimer_(clock.MakeTimer(false, [this] { TrialUnanswered(); })),
      releaseTimer_(clock.MakeTimer(false, [this] { log_.ReleaseHeld(); })),
      healthTimer_(clock.MakeTimer(false, [this] { ShowHealth(); })) {
    // A line the port did not take is logged all the same: it goes unanswered.
    session_.OnSent([this](const std::string& line, bool taken) {
        log_.Sent(line);
        Tell([&](ConnectionListener& l) { l.Sent(line, taken); });
    });
}

Connection::~Connection() {
    DropOpen();
    if (receiver_) receiver_->Stop();
}

void Connection::AddListener(ConnectionListener& listener) { listeners_.push_back(&listener); }

void Connection::RemoveListener(ConnectionListener& listener) { std::erase(listeners_, &listener); }

void Connection::SetPhase(ConnectionPhase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    Tell([&](ConnectionListener& l) { l.PhaseChanged(phase); });
}

bool Connection::Connect(const std::string& port) {
    StopReconnecting();
    portName_ = port;
    const std::optional<bool> opened = OpenPort(OpenFor::Connect);
    if (!opened) {
        SetPhase(ConnectionPhase::Opening);
        return true;
    }
    return ConnectOpened(*opened);
}

std::optional<bool> Connection::OpenPort(OpenFor purpose) {
    // Only a closed connection opens: no receive thread reads the port that is replaced.
    assert(!receiver_ && !opening_);
    std::unique_ptr<Port> port = options_.makePort(portName_);
    if (!NetKindOf(portName_)) {
        port_ = std::move(port);
        return port_->OpenPort(portName_, kBaudRate);
    }
    // A host that does not answer holds the open for seconds: the owner's thread goes on.
    auto job = std::make_shared<PendingOpen>();
    job->port = std::move(port);
    opening_ = job;
    openFor_ = purpose;
    opener_ = std::thread([job, name = portName_, &clock = clock_] {
        const bool opened = job->port->OpenPort(name, kBaudRate);
        {
            // Once dropped, the connection and its clock may be gone.
            const std::lock_guard lock(job->mutex);
            if (!job->dropped) {
                job->opened = opened;
                job->done = true;
                clock.ReceiveWaiting();
                return;
            }
        }
        job->port->Close();
    });
    return std::nullopt;
}

void Connection::TakeOpened() {
    if (!opening_) return;
    {
        const std::lock_guard lock(opening_->mutex);
        if (!opening_->done) return;
    }
    opener_.join();
    port_ = std::move(opening_->port);
    const bool opened = opening_->opened;
    opening_.reset();
    if (openFor_ == OpenFor::Connect)
        ConnectOpened(opened);
    else
        TryOpened(opened);
}

void Connection::DropOpen() {
    if (!opening_) return;
    bool done = false;
    {
        const std::lock_guard lock(opening_->mutex);
        done = opening_->done;
        opening_->dropped = true;
    }
    if (done) {
        opener_.join();
        opening_->port->Close();
    } else {
        // It closes its port itself when the open ends.
        opener_.detach();
    }
    opening_.reset();
}

bool Connection::ConnectOpened(bool opened) {
    if (!opened) {
        SetPhase(ConnectionPhase::Closed);
        const OpenFailure failure = Failure();
        Tell([&](ConnectionListener& l) { l.OpenFailed(portName_, failure); });
        return false;
    }
    StartLink();
    return true;
}

void Connection::StartLink() {
    identity_ = options_.identify(portName_);
    anotherDevice_ = false;
    StartReceiving();
    health_.Connected(openedAt_);
    SetPhase(ConnectionPhase::Open);
    session_.Connected();
    releaseTimer_->Start(options_.firstAnswerTime.value_or(kFirstAnswerTime));
    if (options_.poll) pollTimer_->Start(protocol::kPollInterval);
    ShowHealth();
}

void Connection::StartReceiving() {
    log_.NewConnection();
    openedAt_ = clock_.Now();
    Tell([&](ConnectionListener& l) { l.Opened(portName_, openedAt_); });
    receiver_ = std::make_unique<TUSART>(*port_, [this] { clock_.ReceiveWaiting(); });
}

void Connection::StopReceiving() {
    if (!receiver_) return;
    receiver_->Stop();
    while (ApplySlice()) {
    }
    receiver_.reset();
}

void Connection::Disconnect() {
    StopReconnecting();
    if (phase_ == ConnectionPhase::Open) EndLink();
}

bool Connection::Tick() {
    if (session_.Tick()) return true;
    PortLost();
    return false;
}

void Connection::CloseLink(ConnectionPhase next) {
    Tell([](ConnectionListener& l) { l.Ending(); });
    session_.StopPolling();
    pollTimer_->Stop();
    releaseTimer_->Stop();
    StopReceiving();
    port_->Close();
    session_.Disconnected();
    SetPhase(next);
}

void Connection::EndLink() {
    CloseLink(ConnectionPhase::Closed);
    health_.Ended();
    ShowHealth();
}

void Connection::PortLost() {
    if (!options_.reconnect) return EndLink();
    CloseLink(ConnectionPhase::Lost);
    WaitToTryAgain();
}

void Connection::WaitToTryAgain() {
    const Clock::time_point now = clock_.Now();
    SetPhase(ConnectionPhase::Lost);
    reconnectTimer_->Start(std::chrono::ceil<std::chrono::milliseconds>(health_.Lost(now) - now));
    ShowHealth();
}

void Connection::TryReconnect() {
    // Another device behind the name, or a pseudo-terminal that a terminal uses now, is not
    // opened at all: its open alone would take its line settings, and its input with them. A
    // port that will not open, as an adapter that is gone, waits longer at each failure, as a
    // try that goes unanswered does.
    const std::optional<PortIdentity> behindTheName = options_.identify(portName_);
    anotherDevice_ = identity_ && behindTheName && !SameDevice(*identity_, behindTheName);
    if (identity_ && !SameDevice(*identity_, behindTheName)) return WaitToTryAgain();
    if (const std::optional<bool> opened = OpenPort(OpenFor::Try))
        TryOpened(*opened);
    else
        ShowHealth();
}

void Connection::TryOpened(bool opened) {
    if (!opened) return WaitToTryAgain();
    StartReceiving();
    health_.Trying(openedAt_);
    SetPhase(ConnectionPhase::Trying);
    // Whatever took the port's name meanwhile gets this one line and nothing else; the
    // connection stays absent meanwhile.
    if (!session_.SendTrialQuery()) {
        EndTrial();
        return WaitToTryAgain();
    }
    trialTimer_->Start(kFirstAnswerTime);
    ShowHealth();
}

void Connection::PassTrial() {
    trialTimer_->Stop();
    SetPhase(ConnectionPhase::Open);
    session_.Connected(true);
    if (options_.poll) pollTimer_->Start(protocol::kPollInterval);
    ShowHealth();
}

void Connection::EndTrial() {
    trialTimer_->Stop();
    StopReceiving();
    port_->Close();
}

void Connection::TrialUnanswered() {
    EndTrial();
    WaitToTryAgain();
}

void Connection::StopReconnecting() {
    if (phase_ == ConnectionPhase::Opening) {
        DropOpen();
        return SetPhase(ConnectionPhase::Closed);
    }
    if (!Reconnecting()) return;
    reconnectTimer_->Stop();
    DropOpen();
    if (phase_ == ConnectionPhase::Trying) EndTrial();
    health_.Ended();
    SetPhase(ConnectionPhase::Closed);
    ShowHealth();
}

LinkReading Connection::Reading() const {
    LinkReading reading = health_.At(clock_.Now());
    reading.anotherDevice = anotherDevice_ && reading.state == LinkState::Lost;
    reading.opening = opening_ && openFor_ == OpenFor::Try && reading.state == LinkState::Lost;
    return reading;
}

void Connection::ShowHealth() {
    const Clock::time_point now = clock_.Now();
    const LinkReading reading = Reading();
    Tell([&](ConnectionListener& l) { l.Health(reading); });
    healthTimer_->Stop();
    if (const auto next = health_.NextChange(now))
        healthTimer_->Start(std::chrono::ceil<std::chrono::milliseconds>(*next - now));
}

void Connection::ApplyReceived() {
    TakeOpened();
    if (!receiver_) return;
    const Clock::time_point start = clock_.Now();
    while (ApplySlice()) {
        if (clock_.Now() - start >= kApplyBudget) {
            clock_.ReceiveWaiting();
            return;
        }
    }
}

bool Connection::Take(const protocol::ResponseLine& answer, Clock::time_point now) {
    if (!log_.Take(answer)) return false;
    health_.Answered(answer, now);
    return true;
}

bool Connection::ApplySlice() {
    // A listener may have ended the connection.
    if (!receiver_) return false;
    const std::vector<ReceiveResult> slice = receiver_->TakeResults(kSliceResults);
    if (slice.empty()) return false;
    Tell([&](ConnectionListener& l) { l.Read(slice); });
    const Clock::time_point now = clock_.Now();
    auto from = slice.begin();
    if (phase_ == ConnectionPhase::Trying) {
        // Nothing is applied before the answer that ends the trial, nor that answer itself.
        from = std::ranges::find_if(slice, [&](const ReceiveResult& result) {
            const auto* line = std::get_if<protocol::ResponseLine>(&result);
            return line != nullptr && Take(*line, now);
        });
        if (from != slice.end()) {
            PassTrial();
            ++from;
        }
    }
    bool answered = false;
    for (auto result = from; result != slice.end(); ++result) {
        const auto* line = std::get_if<protocol::ResponseLine>(&*result);
        if (line == nullptr) continue;
        const bool matched = Take(*line, now);
        answered = answered || matched;
        session_.Apply(*line);
        Tell([&](ConnectionListener& l) { l.Answer(*line, matched); });
    }
    // The diagnostics touch only the panes and the status text, which no answer touches, so
    // telling them after the slice's answers shows the same; a trial's are told whole, what
    // came before its answer as well.
    Tell([&](ConnectionListener& l) { l.Diagnostics(slice); });
    if (answered) ShowHealth();
    return true;
}

}  // namespace kabinvox::serial
