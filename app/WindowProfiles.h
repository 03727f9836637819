#pragma once
// The window's unit profiles: save, compare and write, each a profile run over the link's
// session that this class drives from Qt's timers and the unit's answers, reading the unit
// with the poll's refresh and writing with the operator's own intents; a write first shows
// what will change and waits for the operator's word. The outcome is told in one box, in the
// window's language. Listens to the window's connection on the UI thread; one run at a time.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/AnswerLog.h"
#include "serial/Connection.h"
#include "ui/ProfileMenu.h"
#include "unit/ProfileRun.h"
#include "unit/UnitProfile.h"

namespace kabinvox::app {

// How long a run waits with no answer from the unit before it takes the unit for silent; each
// answer that comes meanwhile starts the wait again, so a slow unit gets as long as it takes.
constexpr std::chrono::milliseconds kProfileAnswerTime{2000};

class WindowProfiles : public QObject, serial::ConnectionListener {
    Q_OBJECT
  public:
    // Listens to the connection from now on; `portName` names the open port for a saved
    // profile, and the key is the session's.
    WindowProfiles(serial::Connection& connection, ui::ProfileMenu& menu, std::uint16_t commandKey,
                   std::function<std::string()> portName);
    ~WindowProfiles() override;

    bool Running() const { return run_ && run_->Running(); }
    // The connection ends: a run on it ends first, before the connection's last line, and its
    // box says the disconnect cut it short.
    void Ending() override;
    // The panel ends during a run (the window's close, a signal): the run ends as interrupted;
    // its report, for whoever tells it, or empty when no run was on.
    QString Interrupt();

  private:
    enum class Kind : std::uint8_t { Save, Compare, Write };

    void Start(Kind kind, const QString& file);
    void Begin(unit::RunKind kind);
    void Answer(const protocol::ResponseLine& answer, bool matched) override;
    // Does what the run asks, or ends it.
    void Carry(const unit::RunRequest& request);
    void Silent();
    void Cut(unit::RunCut cut);
    void Finished();
    // The write's question: what will change, once the unit was read.
    void AskToWrite();
    QString Report() const;
    void Show(const QString& text);

    static QString Label(unit::Setting setting);
    static std::string Translated(std::string_view source);

    serial::Connection& connection_;
    serial::LinkSession& session_;
    const protocol::AnswerLog& log_;
    ui::ProfileMenu& menu_;
    std::uint16_t commandKey_;
    std::function<std::string()> portName_;
    QTimer silence_;
    Kind kind_ = Kind::Save;
    QString file_;
    unit::UnitProfile profile_;
    std::optional<unit::ProfileRun> run_;
};

}  // namespace kabinvox::app
