#pragma once
// What the window's debug view shows and offers: the lines sent, what came in, the panes' save
// and the recording entry. Owned by the window, on the UI thread; the panes are the form's.

#include <QAction>
#include <QElapsedTimer>
#include <QObject>
#include <filesystem>
#include <string>
#include <vector>

#include "serial/ResponseFramer.h"
#include "ui/FormControls.h"
#include "ui/MessageBoxes.h"

namespace kabinvox::ui {

class DebugView : public QObject {
    Q_OBJECT
  public:
    DebugView(FormControls& form, MessageBoxes& messages, QObject* parent);

    // A line the session sent, into the transmit pane while the view is on.
    void ShowSentLine(const std::string& line);
    // The malformed-line, batch and skipped reports among one slice of what the receive thread
    // handed over, in order; each pane takes the slice's text in one append. A malformed line
    // also becomes the status text.
    void ShowDiagnostics(const std::vector<serial::ReceiveResult>& slice);
    // A port was opened: the receive pane's times count from now.
    void ConnectionOpened();
    // A recording that did not start or ended early, told in the status bar's panel and the
    // error pane.
    void ShowRecordingProblem(const QString& text);
    // A recording runs into the file: the transmit pane's menu ticked, the status bar's mark
    // with the file in its hint.
    void ShowRecording(const QString& file);
    // It ended: by itself for the reason given, which the mark keeps in its hint until the next
    // recording, or, with no reason, as asked, and the mark goes.
    void ShowRecordingEnded(const QString& reason = {});

  signals:
    // The operator chose a file to record the traffic into, or ended the recording.
    void RecordingRequested(const std::filesystem::path& path);
    void RecordingStopRequested();

  private:
    // A debug pane's save entry.
    void SavePane(const DebugPane& pane);
    // The transmit pane's record entry: a recording asked for or ended.
    void RecordActionTriggered(bool checked);

    FormControls& form_;
    MessageBoxes& messages_;
    QAction* recordAction_;
    QElapsedTimer sinceOpened_;
};

}  // namespace kabinvox::ui
