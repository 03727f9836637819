// The port list: the form's names first, then the system's ports by their stable names.

#include <QDir>
#include <QFile>

#include "PanelFixture.h"
#include "PortList.h"

namespace kabinvox::testing {
namespace {

TEST(PortListTest, DevicesAreNamedByTheirStableLinks) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("dev"));
    QDir(root.path()).mkpath(QStringLiteral("by-id"));
    const QString usb = root.filePath(QStringLiteral("dev/ttyUSB0"));
    const QString acm = root.filePath(QStringLiteral("dev/ttyACM0"));
    const QString plain = root.filePath(QStringLiteral("dev/ttyS0"));
    for (const QString& device : {usb, acm, plain}) {
        QFile file(device);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString usbLink = root.filePath(QStringLiteral("by-id/usb-FTDI_FT232R-if00-port0"));
    const QString acmLink = root.filePath(QStringLiteral("by-id/usb-Unit_CDC-if00"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../dev/ttyUSB0"), usbLink));
    ASSERT_TRUE(QFile::link(acm, acmLink));

    EXPECT_EQ(ui::PreferStableNames({plain, usb, acm}, root.filePath(QStringLiteral("by-id"))),
              (QStringList{plain, usbLink, acmLink}));
    EXPECT_EQ(ui::PreferStableNames({usb}, root.filePath(QStringLiteral("missing"))),
              QStringList{usb});
}

TEST_F(PanelFixture, ThePortListKeepsTheFormsNamesFirstAndTheTypedText) {
    Start(nullptr);
    ui::PortComboBox* list = window().cbPortName;
    list->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
    list->Refresh();
    ASSERT_GE(list->count(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(list->itemText(i), QStringLiteral("COM%1").arg(i + 1));
    EXPECT_EQ(list->currentText(), QStringLiteral("/dev/ttyUSB7"));
    for (const QString& port : ui::SystemSerialPorts()) EXPECT_NE(list->findText(port), -1);
}

}  // namespace
}  // namespace kabinvox::testing
