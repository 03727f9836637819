/*
 * Shows the panel's message boxes and file dialogs as modal Qt dialogs, so each call returns only
 * after the operator has answered.
 */
#include "ui/MessageBoxes.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kabinvox::ui {

void ModalMessageBoxes::Show(const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

QString ModalMessageBoxes::AskFileToWrite(const QString& caption, const QString& suggested,
                                          const QString& filter) {
    // The dialog itself asks before an existing file is taken, so callers need not ask again.
    return QFileDialog::getSaveFileName(nullptr, caption, suggested, filter);
}

QString ModalMessageBoxes::AskFileToRead(const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(nullptr, caption, {}, filter);
}

bool ModalMessageBoxes::Confirm(const QString& text, const QString& accept, const QString& reject) {
    QMessageBox box(QMessageBox::Question, kApplicationTitle, text);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    // The refusing button is the default, so a bare Enter does not accept.
    box.setDefaultButton(box.addButton(reject, QMessageBox::RejectRole));
    box.exec();
    // Closing the box with Esc counts as the refusing button, and so gives false.
    return box.clickedButton() == yes;
}

}  // namespace kabinvox::ui
