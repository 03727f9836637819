// The port list: the system's ports as kabinvox-ctl lists them, each entry whole in an open list
// as wide as it needs, the chosen name whole in the hint, and the form's COM names only on
// Windows.

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QScreen>

#include "serial/SystemPorts.h"
#include "tests/support/PanelFixture.h"
#include "ui/PortList.h"

namespace kabinvox::testing {
namespace {

TEST(PortListTest, AnEntryShowsItsDescriptionBesideTheName) {
    EXPECT_EQ(ui::EntryText({QStringLiteral("COM3"), QStringLiteral("USB Serial Port")}),
              QStringLiteral("COM3 — USB Serial Port"));
    // An empty description drops the dash as well, so the entry is the bare name.
    EXPECT_EQ(ui::EntryText({QStringLiteral("/dev/ttyS0"), {}}), QStringLiteral("/dev/ttyS0"));
}

// A box of the form's size over a fixed list of ports.
class PortBoxTest : public ::testing::Test {
  protected:
    void Open(QList<ui::SerialPort> ports) {
        // The lambda holds its own copy of the list, so the box may call it again after Open has
        // returned.
        box = std::make_unique<ui::PortComboBox>(&window, [ports] { return ports; });
        box->setGeometry(8, 12, 73, 21);
        window.show();
        box->showPopup();
        // The widths are read from the laid-out view, so the list must be showing first.
        ASSERT_TRUE(WaitFor([&] { return box->view()->isVisible(); }));
    }
    int EntryWidth(const ui::SerialPort& port) const {
        return box->view()->fontMetrics().horizontalAdvance(ui::EntryText(port));
    }

    QWidget window;
    // Declared after its parent window and so destroyed before it; the other way round the window
    // would delete the box first and this pointer would delete it again.
    std::unique_ptr<ui::PortComboBox> box;
};

TEST_F(PortBoxTest, TheOpenListIsAsWideAsItsWidestEntryAndTheBoxKeepsItsWidth) {
    const ui::SerialPort adapter{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART")};
    Open({{QStringLiteral("/dev/ttyS0"), {}}, adapter});
    EXPECT_EQ(box->width(), 73);
    // The entry must fit with 40 pixels to spare, or the limit set by the screen would cut the
    // list and the checks below could not hold.
    ASSERT_LT(EntryWidth(adapter), box->screen()->availableGeometry().width() - 40);
    // The viewport leaves out the frame and any scroll bar, so this is the room the text really
    // gets.
    EXPECT_GE(box->view()->viewport()->width(), EntryWidth(adapter));
    EXPECT_GE(box->view()->sizeHintForColumn(0), EntryWidth(adapter)) << "the entry is whole";
    box->hidePopup();
}

TEST_F(PortBoxTest, AnEntryWiderThanTheScreenKeepsTheListWithinIt) {
    Open({{QStringLiteral("/dev/") + QString(400, u'x'), QStringLiteral("far too long")}});
    EXPECT_LE(box->view()->window()->width(), box->screen()->availableGeometry().width());
    box->hidePopup();
}

TEST_F(PortBoxTest, TheChosenPortIsItsNameInTheBoxAndWholeInTheHint) {
    Open({{QStringLiteral("COM3"), QStringLiteral("USB Serial Port")},
          {QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0"), {}}});
    box->hidePopup();
    // findText matches the whole item text, so the entry is found only if its item holds the bare
    // name without the description.
    box->setCurrentIndex(box->findText(QStringLiteral("COM3")));
    EXPECT_EQ(box->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(box->PortName(), "COM3");
    EXPECT_EQ(box->toolTip(), QStringLiteral("COM3 — USB Serial Port"));
    box->setCurrentText(QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0"));
    // No entry has this name, so there is no description to add and the hint is the typed text
    // alone.
    box->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("/dev/ttyUSB7")) << "a typed name too";
}

using PortListInWindowTest = PanelFixture;

TEST_F(PortListInWindowTest, TheListHoldsComNamesOnlyOnWindowsAndKeepsTheTypedText) {
    Start(nullptr);
    ui::PortComboBox* list = window().cbPortName;
    list->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
    list->Refresh();
    EXPECT_EQ(list->currentText(), QStringLiteral("/dev/ttyUSB7"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names.push_back(list->itemText(i));
#ifdef _WIN32
    // Stops the test before names[i] could run past the end. The list may go on after COM10.
    ASSERT_GE(names.size(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(names[i], QStringLiteral("COM%1").arg(i + 1));
#else
    for (const QString& name : names)
        EXPECT_FALSE(name.startsWith(QStringLiteral("COM"))) << name.toStdString();
#endif
    // The ports kabinvox-ctl lists, each with the description it gives.
    for (const serial::SystemPort& port : serial::SystemPorts()) {
        const QString name = QString::fromStdString(port.name);
        EXPECT_TRUE(names.contains(name)) << port.name;
        // The items hold names alone, so each port is chosen in turn and its description is read
        // from the hint.
        list->setCurrentText(name);
        EXPECT_EQ(list->toolTip(), ui::EntryText({name, QString::fromStdString(port.description)}));
    }
}

}  // namespace
}  // namespace kabinvox::testing
