// What the Windows device manager's records give the reconnect and the port list: a port's
// identity from its device instance and its parents', the port names the program takes, the
// descriptions and stable names of the device map's ports. Pure text, so tested on every system.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/PortIdentity.h"
#include "serial/SystemPorts.h"

namespace kabinvox::serial {
namespace {

// Above a USB port, up to the tree's root, as a laptop's xHCI controller has it.
const std::vector<std::string> kHostUp = {
    R"(USB\ROOT_HUB30\4&1B2D5A8E&0&0)",
    R"(PCI\VEN_8086&DEV_A36D&SUBSYS_85F41043&REV_10\3&11583659&0&A0)", R"(ACPI\PNP0A08\0)",
    R"(ROOT\ACPI_HAL\0000)", R"(HTREE\ROOT\0)"};

std::vector<std::string> Up(std::vector<std::string> port) {
    port.insert(port.end(), kHostUp.begin(), kHostUp.end());
    return port;
}

// A serial number gives "vid:pid:serial", with the hex in lower case and the serial's own case
// kept. A last part such as 5&2B4A8C1&0&2 is no serial number but a place on the bus, and then the
// record is the port's whole instance, the first in the list, even if a parent was the USB device.
// The FTDI case shows where the serial comes from: the driver's instance has A50285BIA, the parent
// A50285BI, and the record holds the parent's.
TEST(DeviceInstanceTest, APortIsKnownByItsUsbDevicesSerialNumberElseByItsOwnInstance) {
    struct Case {
        const char* name;
        // The port itself first, its parents after it, going up.
        std::vector<std::string> instances;
        // Empty where the port's own instance is missing or malformed, so that no identity can be
        // had from it.
        std::string record;
    };
    // An interface (MI_00) is passed over on the way to the USB device above it, while a Bluetooth
    // parent ends the search before the radio's serial number is reached. Malformed text counts
    // differently by place: in the port's own instance it leaves an empty record, in a parent it
    // only ends the search and the port's instance stands. The overlong case has 11 + 190 = 201
    // characters.
    const Case cases[] = {
        {"an FTDI adapter: the driver's port below the USB device",
         Up({R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)", R"(USB\VID_0403&PID_6001\A50285BI)"}),
         "0403:6001:A50285BI"},
        {"a CH340 without a serial number: the port is the USB device, its place on the bus",
         Up({R"(USB\VID_1A86&PID_7523\5&2B4A8C1&0&2)"}), R"(USB\VID_1A86&PID_7523\5&2B4A8C1&0&2)"},
        {"a Prolific adapter without a serial number",
         Up({R"(USB\VID_067B&PID_2303\5&1A2B3C4D&0&1)"}),
         R"(USB\VID_067B&PID_2303\5&1A2B3C4D&0&1)"},
        {"a CP210x with a serial number, lower-case hex as sysfs gives it",
         Up({R"(USB\VID_10C4&PID_EA60\0001)"}), "10c4:ea60:0001"},
        {"a CDC ACM board, the USB device itself",
         Up({R"(USB\VID_2341&PID_0043\85735313233351F0E1A1)"}), "2341:0043:85735313233351F0E1A1"},
        {"a composite CDC ACM board: the port is one interface of the USB device",
         Up({R"(USB\VID_2341&PID_8036&MI_00\6&3A2B1C4&0&0000)", R"(USB\VID_2341&PID_8036\HIDPC7)"}),
         "2341:8036:HIDPC7"},
        {"an FT2232: the driver's port below one interface of the USB device",
         Up({R"(FTDIBUS\VID_0403+PID_6010+FT5ZK1KBA\0000)",
             R"(USB\VID_0403&PID_6010&MI_00\6&2F3B6C1&0&0000)",
             R"(USB\VID_0403&PID_6010\FT5ZK1KB)"}),
         "0403:6010:FT5ZK1KB"},
        {"an FTDI adapter whose serial number Windows ignores: the port's own instance",
         Up({R"(FTDIBUS\VID_0403+PID_6001+6&2F1C3D4&0&2\0000)",
             R"(USB\VID_0403&PID_6001\6&2F1C3D4&0&2)"}),
         R"(FTDIBUS\VID_0403+PID_6001+6&2F1C3D4&0&2\0000)"},
        {"the board's own port",
         {R"(ACPI\PNP0501\1)", R"(ACPI\PNP0A08\0)", R"(ROOT\ACPI_HAL\0000)"},
         R"(ACPI\PNP0501\1)"},
        {"a Bluetooth port on a USB radio with a serial number is no USB adapter",
         {R"(BTHENUM\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\7&1F3E2A&0&001A7DDA7113_C00000000)",
          R"(BTH\MS_BTHBRB\6&2CC1A0E&0&1)", R"(USB\VID_8087&PID_0A2B\F0E1D2C3B4A5)"},
         R"(BTHENUM\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\7&1F3E2A&0&001A7DDA7113_C00000000)"},
        {"a port alone, its parents not found",
         {R"(USB\VID_0403&PID_6001\A50285BI)"},
         "0403:6001:A50285BI"},
        {"a USB device ID that is not four hex digits is taken as the instance it is",
         {R"(USB\VID_04G3&PID_6001\A50285BI)"},
         R"(USB\VID_04G3&PID_6001\A50285BI)"},
        {"a USB device ID without a product",
         {R"(USB\VID_0403\A50285BI)"},
         R"(USB\VID_0403\A50285BI)"},
        {"a USB device ID that ends in '&' names no USB device",
         {R"(USB\VID_0403&PID_6001&\A50285BI)"},
         R"(USB\VID_0403&PID_6001&\A50285BI)"},
        {"a garbled parent ends the search",
         {R"(FTDIBUS\VID_0403+PID_6001+A5A\0000)", "USB\\"},
         R"(FTDIBUS\VID_0403+PID_6001+A5A\0000)"},
        {"no instance at all", {}, ""},
        {"an empty instance", {""}, ""},
        {"a port's name, not an instance", {"COM3"}, ""},
        {"two parts only", {R"(ACPI\PNP0501)"}, ""},
        {"four parts", {R"(USB\VID_0403&PID_6001\A5\0)"}, ""},
        {"an empty part", {R"(USB\\A50285BI)"}, ""},
        {"a trailing backslash", {R"(ACPI\PNP0501\)"}, ""},
        {"a space", {R"(ACPI\PNP 0501\1)"}, ""},
        {"a comma", {R"(ACPI\PNP0501\1,2)"}, ""},
        {"a control character", {"ACPI\\PNP0501\\1\n"}, ""},
        {"text that is not ASCII", {"ACPI\\\xD0\x9F\\1"}, ""},
        {"longer than the system's limit", {"ROOT\\PORTS\\" + std::string(190, 'A')}, ""},
    };
    for (const Case& c : cases) {
        // The expectation below does not stop the loop, so the name is what tells several failing
        // cases apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstanceRecord(c.instances), c.record);
    }
}

TEST(DeviceInstanceTest, ARecordedPortIsTriedOnlyForTheSameRecord) {
    const auto identity = [](const std::vector<std::string>& instances) {
        PortIdentity found;
        // Only the record is filled in and the other members keep their defaults, so the
        // comparisons below turn on the record alone.
        found.record = InstanceRecord(instances);
        return found;
    };
    const PortIdentity ftdi = identity(
        Up({R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)", R"(USB\VID_0403&PID_6001\A50285BI)"}));
    // Without a serial number the record is the whole instance, the place on the bus included.
    const PortIdentity ch340 = identity(Up({R"(USB\VID_1A86&PID_7523\5&2B4A8C1&0&2)"}));
    // The same FTDI adapter in another USB socket: its port is another instance, its
    // serial number the same.
    EXPECT_TRUE(SameDevice(
        ftdi, identity({R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)",
                        R"(USB\VID_0403&PID_6001\A50285BI)", R"(USB\ROOT_HUB30\4&2C7E1A9&0&0)"})));
    // Vendor and product agree and only the serial number differs, A50285BI against A9XK2QZ: the
    // same model is not enough.
    EXPECT_FALSE(SameDevice(ftdi, identity({R"(FTDIBUS\VID_0403+PID_6001+A9XK2QZA\0000)",
                                            R"(USB\VID_0403&PID_6001\A9XK2QZ)"})));
    // A record without a serial number still matches as long as the adapter keeps its place.
    EXPECT_TRUE(SameDevice(ch340, ch340));
    EXPECT_FALSE(SameDevice(ch340, identity({R"(USB\VID_1A86&PID_7523\5&2B4A8C1&0&3)"})))
        << "another CH340, or the same in another socket, cannot be told apart";
    EXPECT_FALSE(SameDevice(ch340, std::nullopt)) << "nothing present under the name";
}

TEST(DeviceInstanceTest, ThePortNamesTheProgramTakesAreTheDevicesPortName) {
    struct Case {
        const char* name;
        const char* portName;
        bool same;
    };
    // COM3 against COM31, tried both ways round, rules out comparing by prefix. Two empty names do
    // not match either, so a device without a port name is not found by an empty one.
    for (const Case& c : std::initializer_list<Case>{
             {"COM3", "COM3", true},
             {"com3", "COM3", true},
             {R"(\\.\COM3)", "COM3", true},
             {R"(\\?\com12)", "COM12", true},
             {"COM3", " COM3 ", true},
             {"COM3", "COM31", false},
             {"COM31", "COM3", false},
             {R"(\\.\COM3)", R"(\\.\COM3)", false},
             {"", "", false},
             {"COM3", "", false},
             {"tcp://127.0.0.1:4001", "COM3", false},
         }) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.portName);
        EXPECT_EQ(IsPortName(c.name, c.portName), c.same);
    }
}

// Only a closing "(port)" that names this very port is cut, whatever its letter case, along with
// the blanks around it: "USB-SERIAL CH340 (com5) " with COM5 leaves "USB-SERIAL CH340". "Port
// (COM1)" stays whole for COM13, and text that is not ASCII passes unchanged.
TEST(DeviceInstanceTest, TheDescriptionIsTheFriendlyNameWithoutItsPort) {
    struct Case {
        const char* friendly;
        const char* port;
        const char* description;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"USB Serial Port (COM3)", "COM3", "USB Serial Port"},
             {"Prolific USB-to-Serial Comm Port (COM12)", "COM12",
              "Prolific USB-to-Serial Comm Port"},
             {"Последовательный порт USB (COM4)", "COM4", "Последовательный порт USB"},
             {"USB-SERIAL CH340 (com5) ", "COM5", "USB-SERIAL CH340"},
             {"Communications Port", "COM1", "Communications Port"},
             {"Port (COM1)", "COM13", "Port (COM1)"},
             {"(COM3)", "COM3", ""},
             {"", "COM3", ""},
         }) {
        SCOPED_TRACE(c.friendly);
        EXPECT_EQ(FriendlyDescription(c.friendly, c.port), c.description);
    }
}

// The device map decides which ports are listed, and the device manager's records only add to
// them. LPT1 and COM9 have records but are not in the map, so they must not appear.
TEST(DeviceInstanceTest, TheDeviceMapsPortsByNumberWithWhatTheDeviceManagerSaysOfThem) {
    const std::vector<PortDevice> devices = {
        {"COM3",
         "USB Serial Port (COM3)",
         {R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)", R"(USB\VID_0403&PID_6001\A50285BI)"}},
        {"COM1", "Communications Port (COM1)", {R"(ACPI\PNP0501\1)"}},
        {"LPT1", "Printer Port (LPT1)", {R"(ACPI\PNP0401\4&2A5C8E1&0)"}},
        {"COM9", "A disabled port (COM9)", {R"(ACPI\PNP0501\2)"}},
    };
    // As wine has it: device-map ports the device manager does not list, a name twice.
    const std::vector<SystemPort> ports =
        MappedPorts({"COM12", "COM3", " COM1", "COM5", "COM3", ""}, devices);
    // Six names go in: the empty one is dropped, the second COM3 merged and the blank before COM1
    // trimmed, which leaves four. The assertion ends the test on any other count, before the
    // indexing below could run past the end.
    ASSERT_EQ(ports.size(), 4U);
    EXPECT_EQ(ports[0].name, "COM1");
    EXPECT_EQ(ports[0].device, "COM1");
    EXPECT_EQ(ports[0].description, "Communications Port");
    EXPECT_EQ(ports[0].stableName, R"(ACPI\PNP0501\1)");
    EXPECT_EQ(ports[1].name, "COM3");
    EXPECT_EQ(ports[1].description, "USB Serial Port");
    // The stable name is the port's own instance, not the "0403:6001:A50285BI" that InstanceRecord
    // gives for the same chain, so the two cannot be compared with each other.
    EXPECT_EQ(ports[1].stableName, R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)");
    // COM5 and COM12 have no record, yet they stay in the list with empty texts.
    for (const std::size_t unlisted : {2U, 3U}) {
        SCOPED_TRACE(ports[unlisted].name);
        EXPECT_EQ(ports[unlisted].description, "") << "no driver's name for a description";
        EXPECT_EQ(ports[unlisted].stableName, "");
    }
    // The order is by number: sorted as text, COM12 would come before COM3 and COM5.
    EXPECT_EQ(ports[2].name, "COM5");
    EXPECT_EQ(ports[3].name, "COM12");
}

}  // namespace
}  // namespace kabinvox::serial
