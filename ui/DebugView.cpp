/*
 * Feeds the debug panes and carries the operator's pane and recording choices onward. Sent lines
 * and received batches are shown only while CheckBox5 is checked; malformed lines are shown
 * regardless. Recording is only requested here, by signal: the Show methods then bring the menu's
 * tick and the status bar in line with what is reported back.
 */
#include "ui/DebugView.h"

#include <QFileInfo>
#include <variant>

#include "ui/CodePage.h"

namespace kabinvox::ui {

namespace {

constexpr int kMemo1Lines = 40;

}  // namespace

DebugView::DebugView(FormControls& form, MessageBoxes& messages, QObject* parent)
    : QObject(parent),
      form_(form),
      messages_(messages),
      recordAction_(new QAction(tr("Записывать обмен в файл…"), this)) {
    for (DebugPane* pane : form_.DebugPanes())
        connect(pane, &DebugPane::SaveRequested, this, [this, pane] { SavePane(*pane); });
    recordAction_->setCheckable(true);
    form_.Memo1->AddMenuAction(recordAction_);
    // triggered, unlike toggled, is not emitted by setChecked(), so the tick set by the methods
    // below requests nothing.
    connect(recordAction_, &QAction::triggered, this, &DebugView::RecordActionTriggered);
}

void DebugView::ShowSentLine(const std::string& line) {
    if (!form_.CheckBox5->isChecked()) return;
    // The line after the 40th starts an empty pane.
    if (form_.Memo1->LineCount() == kMemo1Lines) form_.Memo1->Clear();
    form_.Memo1->AddLine(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

void DebugView::ShowDiagnostics(const std::vector<serial::ReceiveResult>& slice) {
    LinePane& errors = *form_.Memo2;
    StreamPane& receive = *form_.Memo3;
    const bool receiveShown = form_.CheckBox5->isChecked();
    // Read once, so every batch of the slice carries the same time; 0 before the first connection.
    const std::int64_t ms = sinceOpened_.isValid() ? sinceOpened_.elapsed() : 0;
    // Collected so that the pane gets the slice's lines in one call.
    QStringList errorLines;
    for (const serial::ReceiveResult& result : slice) {
        if (const auto* malformed = std::get_if<serial::MalformedLine>(&result)) {
            errorLines.push_back(FromWindows1251(malformed->text));
            form_.StatusBar1->SetSimpleText(errorLines.back());
        } else if (const auto* batch = std::get_if<serial::BatchReport>(&result)) {
            if (receiveShown) receive.AddBatch(batch->text, ms);
        } else if (const auto* skipped = std::get_if<serial::SkippedReports>(&result)) {
            // Batches count only while the receive pane would have shown them.
            const std::size_t lines = skipped->malformed + (receiveShown ? skipped->batches : 0);
            // With 3 malformed lines and 5 batches skipped, it reports 8 while CheckBox5 is
            // checked and 3 otherwise.
            if (lines != 0)
                errorLines.push_back(tr("… %n строк пропущено", nullptr, static_cast<int>(lines)));
        }
    }
    errors.AddLines(errorLines);
}

void DebugView::ConnectionOpened() { sinceOpened_.start(); }

void DebugView::ShowRecordingProblem(const QString& text) {
    form_.Memo2->AddLine(text);
    form_.StatusBar1->SetPanelText(text);
}

void DebugView::ShowRecording(const QString& file) {
    recordAction_->setChecked(true);
    form_.StatusBar1->ShowRecording(RecordingMark::State::Running,
                                    tr("Запись обмена в файл %1").arg(file));
}

// An empty reason hides the recording mark; any other leaves it as stopped, with the reason.
void DebugView::ShowRecordingEnded(const QString& reason) {
    recordAction_->setChecked(false);
    form_.StatusBar1->ShowRecording(
        reason.isEmpty() ? RecordingMark::State::Hidden : RecordingMark::State::Stopped, reason);
}

void DebugView::SavePane(const DebugPane& pane) {
    const QString path = messages_.AskFileToWrite(tr("Сохранить в файл"), {}, {});
    // An empty path means that no file was chosen, which is not an error.
    if (path.isEmpty()) return;
    if (!pane.SaveTo(path)) messages_.Show(tr("Не удалось сохранить файл %1").arg(path));
}

void DebugView::RecordActionTriggered(bool checked) {
    if (!checked) {
        emit RecordingStopRequested();
        return;
    }
    const QString path = messages_.AskFileToWrite(tr("Записывать обмен в файл"),
                                                  QStringLiteral("kabinvox-traffic.txt"), {});
    if (path.isEmpty()) {
        // Qt ticked the entry before this slot ran, so a choice without a file has to take the
        // tick back.
        recordAction_->setChecked(false);
        return;
    }
    emit RecordingRequested(QFileInfo(path).filesystemFilePath());
}

}  // namespace kabinvox::ui
