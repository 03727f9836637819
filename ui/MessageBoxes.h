#pragma once
// The one road by which the panel shows a message box or asks for a file, so that tests can
// answer it.

#include <QString>

namespace kabinvox::ui {

// The text of the program's task-bar button and the caption of its message boxes.
inline const QString kApplicationTitle = QStringLiteral("Kabinvox 205");

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // A modal box with one OK button, captioned with the application title; the detail, if
    // any, tells the system's reason.
    virtual void Show(const QString& text, const QString& detail = {}) = 0;
    // A file to write, chosen by the operator; empty when the operator cancelled. The filter,
    // in QFileDialog's form ("Name (*.ini);;..."), lists the kinds of file the dialog offers,
    // the first chosen; empty for every file.
    virtual QString AskFileToWrite(const QString& caption, const QString& suggested,
                                   const QString& filter) = 0;
    // A file to read, chosen by the operator; empty when the operator cancelled.
    virtual QString AskFileToRead(const QString& caption, const QString& filter) = 0;
    // A question with two buttons; true when the operator chose `accept`.
    virtual bool Confirm(const QString& text, const QString& accept, const QString& reject) = 0;
};

class ModalMessageBoxes final : public MessageBoxes {
  public:
    void Show(const QString& text, const QString& detail) override;
    QString AskFileToWrite(const QString& caption, const QString& suggested,
                           const QString& filter) override;
    QString AskFileToRead(const QString& caption, const QString& filter) override;
    bool Confirm(const QString& text, const QString& accept, const QString& reject) override;
};

}  // namespace kabinvox::ui
