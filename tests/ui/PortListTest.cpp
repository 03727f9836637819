// The port list: the form's names first, then the system's ports by their stable names.

#include <QDir>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/support/PanelFixture.h"
#include "ui/PortList.h"

namespace kabinvox::testing {
namespace {

#ifndef _WIN32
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
#else
TEST(PortListTest, TheDeviceMapsPortsComeByNumber) {
    HKEY map = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &map, nullptr),
              ERROR_SUCCESS);
    const auto set = [&](const wchar_t* device, const wchar_t* name) {
        RegSetValueExW(map, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                       static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
    };
    set(L"\\Device\\KabinvoxTest14", L"COM14");
    set(L"\\Device\\KabinvoxTest3", L"COM3");
    const QStringList ports = ui::SystemSerialPorts();
    RegDeleteValueW(map, L"\\Device\\KabinvoxTest14");
    RegDeleteValueW(map, L"\\Device\\KabinvoxTest3");
    RegCloseKey(map);
    ASSERT_TRUE(ports.contains(QStringLiteral("COM14"))) << ports.join(u' ').toStdString();
    ASSERT_TRUE(ports.contains(QStringLiteral("COM3")));
    EXPECT_LT(ports.indexOf(QStringLiteral("COM3")), ports.indexOf(QStringLiteral("COM14")));
}
#endif

using PortListInWindowTest = PanelFixture;

TEST_F(PortListInWindowTest, ThePortListKeepsTheFormsNamesFirstAndTheTypedText) {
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
