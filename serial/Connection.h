#pragma once
// One connection to the unit over its whole life: the port, the receive thread, the link's
// session, the link's health, the one log of the lines sent and their answers, and the reconnect
// after a lost port with its trial and back-off. Lives on its owner's thread, on the clock and
// timers its owner gives; what happens is told to its listeners. An open that may wait on the
// network runs on a thread of its own, and its outcome comes back through the clock's hand-over.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "protocol/AnswerLog.h"
#include "serial/ConnectionClock.h"
#include "serial/LinkHealth.h"
#include "serial/LinkSession.h"
#include "serial/Port.h"
#include "serial/PortIdentity.h"
#include "serial/ResponseFramer.h"
#include "serial/usart_RX.h"

namespace kabinvox::serial {

enum class ConnectionPhase : std::uint8_t {
    Closed,   // nothing open and nothing tried
    Opening,  // the operator's connect waits for a port on the network to open
    Open,     // connected: the session's lines go out and the poll runs
    Lost,     // the port was lost, or would not open again: the next try waits, or opens
    Trying,   // the lost port is open again on trial, its one line waiting for the unit's answer
};

// What a connection tells; each listener overrides what it has a use for.
class ConnectionListener {
  public:
    virtual ~ConnectionListener() = default;
    // The port opened, for a connect or a try.
    virtual void Opened(const std::string& /*port*/, Clock::time_point /*at*/) {}
    // The operator's connect did not open the port.
    virtual void OpenFailed(const std::string& /*port*/, const OpenFailure& /*failure*/) {}
    // A line after its write, without its CR; taken: the port took every byte.
    virtual void Sent(const std::string& /*line*/, bool /*taken*/) {}
    // A slice of what the receive side framed, as it was read, before any of it is applied.
    virtual void Read(const std::vector<ReceiveResult>& /*slice*/) {}
    // An answer, after the interpreter applied it; matched: it answered a line sent, and the log
    // holds it, or holds it back while the connection's first line waits.
    virtual void Answer(const protocol::ResponseLine& /*answer*/, bool /*matched*/) {}
    // The malformed-line, batch and skipped reports of a slice, in order, after its answers.
    virtual void Diagnostics(const std::vector<ReceiveResult>& /*slice*/) {}
    virtual void Health(const LinkReading& /*reading*/) {}
    virtual void PhaseChanged(ConnectionPhase /*phase*/) {}
    // The connection ends: told before anything of the end is sent or the receive side stops,
    // so that whatever runs on the connection ends first.
    virtual void Ending() {}
};

struct ConnectionOptions {
    // The poll runs on its own timer; otherwise the owner ticks.
    bool poll = true;
    // A lost port is tried again; otherwise a loss closes.
    bool reconnect = true;
    // Who a port's name points at now; a test gives a sysfs of its own.
    std::function<std::optional<PortIdentity>(const std::string&)> identify =
        [](const std::string& name) { return IdentityOf(name); };
    // How long the answers to later lines are held back while the connection's first line
    // waits for its own; none: Connection::kFirstAnswerTime. An owner whose own timeout is
    // shorter takes that: a unit later than it does not answer there.
    std::optional<std::chrono::milliseconds> firstAnswerTime;
    // A port of the kind the name asks for, not open; a test gives ports of its own.
    std::function<std::unique_ptr<Port>(std::string_view)> makePort = [](std::string_view name) {
        return MakePort(name);
    };
};

class Connection {
  public:
    // How long a connection's first line waits for its answer: a lost port that opened again is
    // closed again untouched without it, and otherwise the answers held back until it come are
    // taken without it. A unit later than this is one that does not answer.
    static constexpr std::chrono::milliseconds kFirstAnswerTime{1500};
    // A slice of the hand-over is applied in one go; slices go on until the turn's budget is
    // spent, and the rest waits for the owner's next turn.
    static constexpr std::size_t kSliceResults = 256;
    static constexpr std::chrono::milliseconds kApplyBudget{4};

    // The session shows what it interprets in the view; the view outlives the connection.
    Connection(ConnectionClock& clock, SessionView& view, std::uint16_t commandKey,
               ConnectionOptions options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void AddListener(ConnectionListener& listener);
    void RemoveListener(ConnectionListener& listener);

    // The operator's connect: the tries end, then a port of the kind the name asks for opens.
    // A serial port opens at once; one on the network opens on a thread of its own in the
    // Opening phase, and its outcome comes with ApplyReceived. False when it did not open, with
    // the reason in Failure() and nothing else changed; OpenFailed is told either way.
    bool Connect(const std::string& port);
    // The operator's disconnect: the tries end, an open under way is dropped, and an open
    // connection ends.
    void Disconnect();
    // The operator changed the port: the tries at the lost one end, and an open of it under way
    // is dropped.
    void StopReconnecting();
    // The owner's tick when the poll is the owner's; false when it found the last write failed
    // and ended the connection.
    bool Tick();
    // On the owner's thread after ReceiveWaiting: takes the outcome of an open on the network
    // once it has come, and applies, in order, what the receive side handed over, for at most
    // kApplyBudget; the rest asks for another turn.
    void ApplyReceived();

    LinkSession& Session() { return session_; }
    const protocol::AnswerLog& Log() const { return log_; }
    LinkReading Reading() const;
    ConnectionPhase Phase() const { return phase_; }
    bool Reconnecting() const {
        return phase_ == ConnectionPhase::Lost || phase_ == ConnectionPhase::Trying;
    }
    bool ReceiverRunning() const { return receiver_ != nullptr; }
    // The receive side found the line hung up, and all it read before has been applied.
    bool HungUp() const { return receiver_ && receiver_->HungUp() && receiver_->Drained(); }
    const std::string& PortName() const { return portName_; }
    Clock::time_point OpenedAt() const { return openedAt_; }
    // Listeners stamp what they are told with the connection's time, which a test's clock sets.
    Clock::time_point Now() const { return clock_.Now(); }
    OpenFailure Failure() const { return port_ ? port_->Failure() : OpenFailure{}; }
    bool Polling() const { return pollTimer_->Active(); }

  private:
    // An open on its own thread; the port is the thread's until done, or until it closed it
    // after the connection dropped the open.
    struct PendingOpen {
        std::mutex mutex;
        std::unique_ptr<Port> port;
        bool done = false;
        bool opened = false;
        bool dropped = false;
    };
    // What an open is for: the operator's connect, or a try at the lost port.
    enum class OpenFor : std::uint8_t { Connect, Try };

    // A listener may add or remove listeners meanwhile.
    void Tell(const auto& call) {
        const std::vector<ConnectionListener*> listeners = listeners_;
        for (ConnectionListener* listener : listeners) call(*listener);
    }
    void SetPhase(ConnectionPhase phase);
    // A new port of portName_'s kind, opened: whether it opened, or nothing while it opens on
    // its own thread.
    std::optional<bool> OpenPort(OpenFor purpose);
    // The open under way came to an end: its port is taken, and what it was for goes on.
    void TakeOpened();
    // The open under way is dropped; its port is closed, now or when it opens.
    void DropOpen();
    // The operator's connect opened the port or not.
    bool ConnectOpened(bool opened);
    void StartLink();
    void StartReceiving();
    // Ends the receive thread, after applying what it handed over.
    void StopReceiving();
    // Ends the connection: the meter's last line, the poll, the receive thread, the port.
    void CloseLink(ConnectionPhase next);
    void EndLink();
    // A write failed: the connection ends, and the same port is tried again later.
    void PortLost();
    void WaitToTryAgain();
    // Opens the lost port again on trial: only the connect query goes out, and the connection
    // starts only when the unit answers it in time.
    void TryReconnect();
    void TryOpened(bool opened);
    void PassTrial();
    // Closes the port on trial; nothing else was changed.
    void EndTrial();
    void TrialUnanswered();
    void ShowHealth();
    // One slice; false when nothing was waiting.
    bool ApplySlice();
    // Notes an answer in the log and the health; true when it answered a line sent.
    bool Take(const protocol::ResponseLine& answer, Clock::time_point now);

    ConnectionClock& clock_;
    const ConnectionOptions options_;
    std::vector<ConnectionListener*> listeners_;
    // Of the kind the port's name asks for, made at each open.
    std::unique_ptr<Port> port_;
    std::shared_ptr<PendingOpen> opening_;  // the open under way on its own thread
    std::thread opener_;
    OpenFor openFor_ = OpenFor::Connect;
    LinkSession session_;
    protocol::AnswerLog log_;
    LinkHealth health_;
    std::unique_ptr<TUSART> receiver_;
    std::unique_ptr<ConnectionTimer> pollTimer_;
    std::unique_ptr<ConnectionTimer> reconnectTimer_;  // the next try at a lost port
    std::unique_ptr<ConnectionTimer> trialTimer_;      // the end of a try's wait for its answer
    std::unique_ptr<ConnectionTimer> releaseTimer_;    // the end of the first line's wait
    std::unique_ptr<ConnectionTimer> healthTimer_;     // when the health's reading next changes
    std::string portName_;
    // Who the port was when the connection was made: a try opens the name only for it.
    std::optional<PortIdentity> identity_;
    bool anotherDevice_ = false;  // at the last try
    Clock::time_point openedAt_{};
    ConnectionPhase phase_ = ConnectionPhase::Closed;
};

}  // namespace kabinvox::serial
