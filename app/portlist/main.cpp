// Shows the port list as the form places it, open, over a set of ports such as a technician's
// laptop has, and stays until it is ended: what the run command's picture of the open list is
// taken from, the same on every machine whatever adapters it has.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "ui/FormFonts.h"
#include "ui/PortList.h"

namespace {

QList<kabinvox::ui::SerialPort> LaptopPorts() {
    return {
        {QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XQZ-if00-port0"),
         QStringLiteral("FT232R USB UART")},
        {QStringLiteral(
             "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0"),
         QStringLiteral("USB-Serial Controller")},
        {QStringLiteral("/dev/ttyS0"), {}},
    };
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace kabinvox::ui;
    QApplication application(argc, argv);
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("Kabinvox port list"));
    panel.setFont(FormFont(FormFace::MsSansSerif, CellHeight{15}));
    panel.setFixedSize(89, 73);
    auto* ports = new PortComboBox(&panel, LaptopPorts);
    ports->setGeometry(8, 12, 73, 21);
    ports->setMaxVisibleItems(10);
    ports->setCurrentText(LaptopPorts().front().name);
    panel.move(0, 0);
    panel.show();
    QTimer::singleShot(500, ports, &PortComboBox::showPopup);
    return QApplication::exec();
}
