#pragma once
// The window's unit profiles: save, compare and write run over the link's session, reading the
// unit with the poll's refresh and writing with the operator's own intents, each wait bounded;
// the result told in one box, in the window's language. Listens to the window's connection on
// the UI thread; one run at a time.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "serial/Connection.h"
#include "ui/ProfileMenu.h"
#include "unit/ProfilePlan.h"
#include "unit/UnitProfile.h"

namespace kabinvox::app {

// How long a run waits for the answers to what it asked before it takes the unit for silent.
constexpr std::chrono::milliseconds kProfileAnswerTime{2000};

class WindowProfiles : public QObject, serial::ConnectionListener {
    Q_OBJECT
  public:
    // Listens to the connection from now on; `portName` names the open port for a saved profile,
    // and the key is the session's.
    WindowProfiles(serial::Connection& connection, ui::ProfileMenu& menu, std::uint16_t commandKey,
                   std::function<std::string()> portName);
    ~WindowProfiles() override;

    bool Running() const { return static_cast<bool>(next_); }

  private:
    enum class Kind : std::uint8_t { Save, Compare, Write };

    void Start(Kind kind, const QString& file);
    void Answer(const protocol::ResponseLine& answer, bool matched) override;
    // Waits until each of the lines sent since `since` has an answer, then runs `next`; the
    // run ends as the unit's silence when the time is up first.
    void Await(protocol::Lines lines, std::size_t since, std::function<void()> next);
    void Silent();
    void UnitRead(std::size_t since);
    void Save(const unit::UnitReading& unit);
    void Compare(const unit::UnitReading& unit);
    // Sets the step's value with the operator's intent, then reads it back.
    void Step(std::size_t index);
    void WriteDone();
    void Finish(const QString& text);

    static QString Label(unit::Setting setting);
    static QString Value(unit::Setting setting, int value);
    static QString Reading(unit::Setting setting, const unit::Reading& reading);
    static QString Reason(unit::Setting setting, const unit::Reading& reading);
    static QString ErrorText(const unit::ProfileError& error);
    QString WriteText() const;

    serial::Connection& connection_;
    serial::LinkSession& session_;
    const protocol::AnswerLog& log_;
    ui::ProfileMenu& menu_;
    std::uint16_t commandKey_;
    std::function<std::string()> portName_;
    QTimer silence_;
    // The run's wait: the lines, the send they count from, and what follows.
    protocol::Lines awaited_;
    std::size_t awaitedSince_ = 0;
    std::function<void()> next_;
    Kind kind_ = Kind::Save;
    QString file_;
    unit::UnitProfile profile_;
    std::optional<unit::ApplyPlan> plan_;
};

}  // namespace kabinvox::app
