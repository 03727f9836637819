#pragma once
// The device group's menu of unit profiles: save, compare and write, each entry asking for its
// file and handing it on; its entries work only while the group does, that is while connected.
// Owned by the window; whoever runs a profile tells its result through ShowResult.

#include <QAction>
#include <QGroupBox>
#include <QObject>
#include <QString>

#include "ui/MessageBoxes.h"

namespace kabinvox::ui {

class ProfileMenu : public QObject {
    Q_OBJECT
  public:
    ProfileMenu(QGroupBox& group, MessageBoxes& messages);

    // What the entries' file dialogs offer: profiles first, then every file.
    static QString FileFilter();

    QAction& SaveAction() { return *save_; }
    QAction& CompareAction() { return *compare_; }
    QAction& WriteAction() { return *write_; }
    // The result of a run, as one box that lists each value and its outcome.
    void ShowResult(const QString& text) { messages_.Show(text); }
    // Whether the operator agrees to the write the text tells of: "Записать" or "Отмена".
    bool ConfirmWrite(const QString& text) {
        return messages_.Confirm(text, tr("Записать"), tr("Отмена"));
    }

  signals:
    void SaveRequested(const QString& file);
    void CompareRequested(const QString& file);
    void WriteRequested(const QString& file);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void EnableEntries();

    QGroupBox& group_;
    MessageBoxes& messages_;
    QAction* save_;
    QAction* compare_;
    QAction* write_;
};

}  // namespace kabinvox::ui
