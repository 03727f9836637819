#include "ui/MessageBoxes.h"

#include <QMessageBox>

namespace kabinvox::ui {

void ModalMessageBoxes::Show(const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

}  // namespace kabinvox::ui
