/*
 * Passes the connection's traffic to a TrafficRecorder and shows the state of the recording in the
 * debug view. Start puts a recorder into recorder_; while it is there, Opened, Sent and Read hand
 * it what the connection tells them, and without one they do nothing. A recorder that ends by
 * itself stays in recorder_ until the next Start or Stop, so Recording() also asks whether it has
 * ended.
 */
#include "app/PanelRecording.h"

#include <QDir>
#include <QFileInfo>
#include <iostream>
#include <utility>
#include <variant>

#include "serial/PortError.h"

namespace kabinvox::app {

PanelRecording::PanelRecording(serial::Connection& connection, ui::DebugView& debug,
                               ui::MessageBoxes& messages,
                               std::vector<std::filesystem::path> settingsFiles,
                               std::function<std::string()> portName)
    : connection_(connection),
      debug_(debug),
      messages_(messages),
      settingsFiles_(std::move(settingsFiles)),
      portName_(std::move(portName)) {
    connect(&debug_, &ui::DebugView::RecordingRequested, this,
            [this](const std::filesystem::path& path) { Start(path, Ask::Menu); });
    connect(&debug_, &ui::DebugView::RecordingStopRequested, this, &PanelRecording::Stop);
}

QString PanelRecording::ProblemText(const RecordingEnd& end) const {
    switch (end.problem) {
        case RecordingProblem::SystemError:
            return QString::fromUtf8(serial::SystemErrorText(end.systemError));
        case RecordingProblem::NotAFile:
            return tr("это не обычный файл и не псевдотерминал");
        case RecordingProblem::NotARecording:
            return tr("файл уже есть, и это не запись обмена; он оставлен как есть");
        case RecordingProblem::SettingsFile:
            return tr("это файл настроек панели");
        case RecordingProblem::PanelPort:
            return tr("это порт, на котором панель говорит с блоком");
        case RecordingProblem::DanglingLink:
            return tr("это ссылка на файл, которого нет");
        case RecordingProblem::SizeLimit:
            // The limit is in bytes; the division gives whole megabytes.
            return tr("запись достигла предела в %1 МБ").arg(kRecordingLimit / (1024 * 1024));
    }
    return {};
}

void PanelRecording::Start(const std::filesystem::path& path, Ask ask) {
    // The old recorder goes before the new one is started, perhaps on the same file; if the new
    // one is refused, the old recording is over all the same.
    recorder_.reset();
    // A file's name as the operator writes it.
    const QString shownPath = QDir::toNativeSeparators(QFileInfo(path).filePath());
    // The port's name is asked for at each start, since it may have changed. The callback tells of
    // an end after a good start; it holds its own copy of the shown path because it outlives this
    // call.
    auto started = TrafficRecorder::Start(
        path, {settingsFiles_, portName_()}, [this, shownPath](const RecordingEnd& end) {
            const QString text =
                tr("Запись обмена остановлена: %1: %2").arg(shownPath, ProblemText(end));
            debug_.ShowRecordingProblem(text);
            debug_.ShowRecordingEnded(text);
        });
    if (const auto* refused = std::get_if<RecordingEnd>(&started)) {
        debug_.ShowRecordingEnded();
        const QString text =
            tr("Запись обмена не начата: %1: %2").arg(shownPath, ProblemText(*refused));
        if (ask == Ask::Menu) {
            messages_.Show(text);
            return;
        }
        std::cerr << "kabinvox: " << text.toLocal8Bit().constData() << '\n';
        // Before WindowReady the text waits in note_; a later refusal replaces it.
        if (windowReady_)
            debug_.ShowRecordingProblem(text);
        else
            note_ = text;
        return;
    }
    recorder_ = std::move(std::get<std::unique_ptr<TrafficRecorder>>(started));
    debug_.ShowRecording(shownPath);
    // Started in the middle of a connection, the recorder gets the opening it missed, with the
    // time of that opening and the present time.
    if (connection_.ReceiverRunning())
        recorder_->Opened(connection_.PortName(), connection_.OpenedAt(), connection_.Now());
}

void PanelRecording::Stop() {
    recorder_.reset();
    debug_.ShowRecordingEnded();
}

void PanelRecording::WindowReady() {
    windowReady_ = true;
    if (!note_.isEmpty()) debug_.ShowRecordingProblem(std::exchange(note_, {}));
}

void PanelRecording::Opened(const std::string& port, serial::Clock::time_point at) {
    if (recorder_) recorder_->Opened(port, at, at);
}

void PanelRecording::Sent(const std::string& line, bool taken) {
    if (recorder_)
        recorder_->Record(taken ? protocol::Traffic::Sent : protocol::Traffic::Refused, line,
                          connection_.Now());
}

void PanelRecording::Read(const std::vector<serial::ReceiveResult>& slice) {
    if (!recorder_) return;
    for (const serial::ReceiveResult& result : slice) {
        // The time is that of this call, not of the bytes' arrival. Skipped batches are passed on
        // as a count; other kinds of result are left out.
        if (const auto* batch = std::get_if<serial::BatchReport>(&result))
            recorder_->Record(protocol::Traffic::Received, batch->text, connection_.Now());
        else if (const auto* skipped = std::get_if<serial::SkippedReports>(&result))
            recorder_->ReadsDropped(skipped->batches);
    }
}

}  // namespace kabinvox::app
