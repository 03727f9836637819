// The port list: the system's ports that exist, each entry whole in an open list as wide as it
// needs, the chosen name whole in the hint, and the form's COM names only on Windows.

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QScreen>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/support/PanelFixture.h"
#include "ui/PortList.h"

namespace kabinvox::testing {
namespace {

#ifndef _WIN32
// Builds a small device tree in a temporary folder, so that the filter and the order can be
// checked without any real port.
TEST(PortListTest, AdaptersComeFirstByTheirStableLinksThenTheBoardsPortsThatHaveAUart) {
    QTemporaryDir root;
    const QDir top(root.path());
    // A failed ASSERT in these lambdas leaves only the lambda; the test itself goes on.
    const auto make = [&](const QString& path) {
        QFile file(root.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // Without a type the port gets no type file at all, which is a different case from type 0: the
    // adapters below have none and are still listed.
    const auto device = [&](const QString& name, const char* type) {
        top.mkpath(QStringLiteral("tty/%1/device").arg(name));
        make(QStringLiteral("dev/") + name);
        if (type == nullptr) return;
        QFile file(root.filePath(QStringLiteral("tty/%1/type").arg(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(type);
    };
    // QFile does not create missing folders, so both must exist before the first file or link is
    // made in them.
    top.mkpath(QStringLiteral("dev"));
    top.mkpath(QStringLiteral("by-id"));
    device(QStringLiteral("ttyUSB0"), nullptr);
    device(QStringLiteral("ttyACM0"), nullptr);
    device(QStringLiteral("ttyS0"), "4\n");
    device(QStringLiteral("ttyS1"), "0\n");  // a UART the kernel only reserved a name for
    device(QStringLiteral("ttyS10"), "4\n");
    make(QStringLiteral("dev/ttyS2"));  // no device at all
    const QString ftdi = root.filePath(QStringLiteral("by-id/usb-FTDI_FT232R-if00-port0"));
    const QString cdc = root.filePath(QStringLiteral("by-id/usb-Arduino_Uno-if00"));
    // One link is relative to its own folder and the other absolute; both have to resolve to the
    // device that was reported.
    ASSERT_TRUE(QFile::link(QStringLiteral("../dev/ttyUSB0"), ftdi));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("dev/ttyACM0")), cdc));

    const auto dev = [&](const char* name) { return root.filePath(QStringLiteral("dev/") + name); };
    // Deliberately out of order, with ttyS10 ahead of ttyS0 and the adapters in between, so the
    // expected order cannot simply be the order of the input.
    const QList<ui::SerialPort> reported = {
        {dev("ttyS10"), {}},
        {dev("ttyS1"), {}},
        {dev("ttyUSB0"), QStringLiteral("FT232R USB UART")},
        {dev("ttyS2"), {}},
        {dev("ttyS0"), {}},
        {dev("ttyACM0"), QStringLiteral("Uno")},
    };
    const ui::DeviceFolders folders{root.filePath(QStringLiteral("by-id")),
                                    root.filePath(QStringLiteral("tty"))};
    // An adapter takes its link's path as its name but keeps the reported description. ttyS1 drops
    // out for its type 0, and ttyS2 because it has no entry under tty.
    const QList<ui::SerialPort> expected = {
        {cdc, QStringLiteral("Uno")},
        {ftdi, QStringLiteral("FT232R USB UART")},
        {dev("ttyS0"), {}},
        {dev("ttyS10"), {}},
    };
    EXPECT_EQ(ui::PortsWithDevices(reported, folders), expected);

    // With no folder of links, an adapter is still listed, under its plain device path.
    const ui::DeviceFolders noLinks{root.filePath(QStringLiteral("missing")), folders.ttyClass};
    EXPECT_EQ(ui::PortsWithDevices({{dev("ttyUSB0"), {}}}, noLinks),
              (QList<ui::SerialPort>{{dev("ttyUSB0"), {}}}));
}
#else
TEST(PortListTest, TheDeviceMapsPortsComeByNumber) {
    HKEY map = nullptr;
    // Opens the key if it exists and creates it otherwise; a volatile key is not kept over a
    // restart. The account needs the right to write under HKEY_LOCAL_MACHINE, or the test stops
    // here.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &map, nullptr),
              ERROR_SUCCESS);
    const auto set = [&](const wchar_t* device, const wchar_t* name) {
        // The size is in bytes and includes the closing zero: COM14 is 6 characters of 2 bytes, so
        // 12.
        RegSetValueExW(map, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                       static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
    };
    set(L"\\Device\\KabinvoxTest14", L"COM14");
    set(L"\\Device\\KabinvoxTest3", L"COM3");
    QStringList ports;
    for (const ui::SerialPort& port : ui::SystemSerialPorts()) ports.push_back(port.name);
    // The test's entries are removed before the first check that can end the test, so a failure
    // does not leave them in the registry.
    RegDeleteValueW(map, L"\\Device\\KabinvoxTest14");
    RegDeleteValueW(map, L"\\Device\\KabinvoxTest3");
    RegCloseKey(map);
    ASSERT_TRUE(ports.contains(QStringLiteral("COM14"))) << ports.join(u' ').toStdString();
    ASSERT_TRUE(ports.contains(QStringLiteral("COM3")));
    // Compared as text, COM14 would come before COM3; it was also written first.
    EXPECT_LT(ports.indexOf(QStringLiteral("COM3")), ports.indexOf(QStringLiteral("COM14")));
}

TEST(PortListTest, TheDescriptionIsTheFriendlyNameWithoutItsPort) {
    struct Case {
        const char* friendly;
        const char* port;
        const char* description;
    };
    // Only the port's own name in brackets is cut off. In the last case COM1 is not COM13, so the
    // text stays whole.
    for (const Case& c : std::initializer_list<Case>{
             {"USB Serial Port (COM3)", "COM3", "USB Serial Port"},
             {"Prolific USB-to-Serial Comm Port (COM12)", "COM12",
              "Prolific USB-to-Serial Comm Port"},
             {"Communications Port", "COM1", "Communications Port"},
             {"Port (COM1)", "COM13", "Port (COM1)"},
         }) {
        SCOPED_TRACE(c.friendly);
        EXPECT_EQ(ui::DescriptionOf(QString::fromUtf8(c.friendly), QString::fromUtf8(c.port)),
                  QString::fromUtf8(c.description));
    }
}
#endif

TEST(PortListTest, AnEntryShowsItsDescriptionBesideTheName) {
    EXPECT_EQ(ui::EntryText({QStringLiteral("COM3"), QStringLiteral("USB Serial Port")}),
              QStringLiteral("COM3 — USB Serial Port"));
    // Without a description there is no dash either.
    EXPECT_EQ(ui::EntryText({QStringLiteral("/dev/ttyS0"), {}}), QStringLiteral("/dev/ttyS0"));
}

// A box of the form's size over a fixed list of ports.
class PortBoxTest : public ::testing::Test {
  protected:
    void Open(QList<ui::SerialPort> ports) {
        // The lambda holds its own copy of the list, because the box can ask for the ports after
        // Open() has returned.
        box = std::make_unique<ui::PortComboBox>(&window, [ports] { return ports; });
        box->setGeometry(8, 12, 73, 21);
        window.show();
        box->showPopup();
        ASSERT_TRUE(WaitFor([&] { return box->view()->isVisible(); }));
    }
    int EntryWidth(const ui::SerialPort& port) const {
        // Measured in the list's font, which need not be the box's.
        return box->view()->fontMetrics().horizontalAdvance(ui::EntryText(port));
    }

    // The box must be declared after the window: members are destroyed in reverse order, so the
    // box goes first and leaves its parent. The other way round, the window would delete its child
    // and the pointer would delete it again.
    QWidget window;
    std::unique_ptr<ui::PortComboBox> box;
};

TEST_F(PortBoxTest, TheOpenListIsAsWideAsItsWidestEntryAndTheBoxKeepsItsWidth) {
    const ui::SerialPort adapter{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART")};
    Open({{QStringLiteral("/dev/ttyS0"), {}}, adapter});
    EXPECT_EQ(box->width(), 73);
    // A precondition: on a narrower screen the limit checked in the next test would apply instead,
    // and the widths below would prove nothing.
    ASSERT_LT(EntryWidth(adapter), box->screen()->availableGeometry().width() - 40);
    EXPECT_GE(box->view()->viewport()->width(), EntryWidth(adapter));
    EXPECT_GE(box->view()->sizeHintForColumn(0), EntryWidth(adapter)) << "the entry is whole";
    box->hidePopup();
}

TEST_F(PortBoxTest, AnEntryWiderThanTheScreenKeepsTheListWithinIt) {
    Open({{QStringLiteral("/dev/") + QString(400, u'x'), QStringLiteral("far too long")}});
    // The open list is a window of its own, so its whole outer width is compared, not just the
    // view's.
    EXPECT_LE(box->view()->window()->width(), box->screen()->availableGeometry().width());
    box->hidePopup();
}

TEST_F(PortBoxTest, TheChosenPortIsItsNameInTheBoxAndWholeInTheHint) {
    Open({{QStringLiteral("COM3"), QStringLiteral("USB Serial Port")},
          {QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0"), {}}});
    box->hidePopup();
    // findText() looks for the exact text, so it finds the entry only if the item's text is the
    // bare name, without the description.
    box->setCurrentIndex(box->findText(QStringLiteral("COM3")));
    EXPECT_EQ(box->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(box->PortName(), "COM3");
    EXPECT_EQ(box->toolTip(), QStringLiteral("COM3 — USB Serial Port"));
    box->setCurrentText(QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0"));
    // This name is not in the list, so there is no description to add and the hint is the name
    // alone.
    box->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("/dev/ttyUSB7")) << "a typed name too";
}

using PortListInWindowTest = PanelFixture;

TEST_F(PortListInWindowTest, TheListHoldsComNamesOnlyOnWindowsAndKeepsTheTypedText) {
    Start(nullptr);
    ui::PortComboBox* list = window().cbPortName;
    // A name the list need not contain: rebuilding the entries must not replace it with one of
    // them.
    list->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
    list->Refresh();
    EXPECT_EQ(list->currentText(), QStringLiteral("/dev/ttyUSB7"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names.push_back(list->itemText(i));
#ifdef _WIN32
    // Checked first so that the ten indexes below exist; index 0 is COM1 and index 9 is COM10.
    ASSERT_GE(names.size(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(names[i], QStringLiteral("COM%1").arg(i + 1));
#else
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith(QStringLiteral("COM"))) << name.toStdString();
#endif
    // Asks the system again, so it relies on no port disappearing or arriving since the refresh.
    for (const ui::SerialPort& port : ui::SystemSerialPorts())
        EXPECT_TRUE(names.contains(port.name));
}

}  // namespace
}  // namespace kabinvox::testing
