/*
 * Implements the message box interface with Qt's modal dialogs, each call blocking until the
 * operator closes the dialog.
 */
#include "ui/MessageBoxes.h"

#include <QFileDialog>
#include <QMessageBox>

namespace kabinvox::ui {

void ModalMessageBoxes::Show(const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok);
    // Without a detail, the box keeps its single text and no informative part is added.
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

QString ModalMessageBoxes::AskFileToWrite(const QString& caption, const QString& suggested) {
    return QFileDialog::getSaveFileName(nullptr, caption, suggested);
}

QString ModalMessageBoxes::AskFileToRead(const QString& caption) {
    return QFileDialog::getOpenFileName(nullptr, caption);
}

}  // namespace kabinvox::ui
