// The system's serial ports as the panel's list offers them, from a made-up /dev and sysfs: the
// adapters by their stable names first, then the board's ports with a UART, each with the words
// its USB device gives.

#include "serial/SystemPorts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kabinvox::serial {
namespace {

namespace fs = std::filesystem;

class FakeSystem {
  public:
    FakeSystem() {
        std::string pattern = (fs::temp_directory_path() / "kabinvox-ports-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern;
        fs::create_directories(root_ / "dev/serial/by-id");
        fs::create_directories(root_ / "sys/class/tty");
        fs::create_directories(root_ / "sys/devices");
    }
    ~FakeSystem() { fs::remove_all(root_); }

    // A terminal device; with `device` a folder under sys/devices it belongs to.
    void Tty(const std::string& name, const std::string& device = {},
             const std::string& type = {}) {
        const fs::path entry = root_ / "sys/class/tty" / name;
        fs::create_directories(entry);
        if (!device.empty()) {
            fs::create_directories(root_ / "sys/devices" / device);
            fs::create_directory_symlink(root_ / "sys/devices" / device, entry / "device");
        }
        if (!type.empty()) Write(entry / "type", type + "\n");
    }
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void StableName(const std::string& link, const std::string& device) {
        fs::create_symlink("../../" + device, root_ / "dev/serial/by-id" / link);
    }
    const fs::path& Root() const { return root_; }
    DeviceFolders Folders() const {
        return {(root_ / "dev").string(), (root_ / "dev/serial/by-id").string(),
                (root_ / "sys/class/tty").string()};
    }

  private:
    fs::path root_;
};

TEST(SystemPortsTest, AdaptersByStableNameFirstThenTheBoardsPortsWithAUart) {
    FakeSystem system;
    // Two USB adapters, the interface's device below the USB device with its words.
    system.Tty("ttyUSB1", "usb1/1-2/1-2:1.0/ttyUSB1");
    system.Write(system.Root() / "sys/devices/usb1/1-2/product", "FT232R USB UART\n");
    system.Write(system.Root() / "sys/devices/usb1/1-2/manufacturer", "FTDI\n");
    system.StableName("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB1");
    system.Tty("ttyACM0", "usb1/1-3/1-3:1.0");
    system.Write(system.Root() / "sys/devices/usb1/1-3/product", "Bench Adapter\n");
    system.StableName("usb-Acme_Bench_Adapter_7-if00", "ttyACM0");
    // The board's ports: two with a UART, numbered as a person counts, one without.
    system.Tty("ttyS10", "platform/serial8250/tty/ttyS10", "4");
    system.Tty("ttyS2", "platform/serial8250/tty/ttyS2", "4");
    system.Tty("ttyS3", "platform/serial8250/tty/ttyS3", "0");
    // Terminals with no device behind them.
    system.Tty("tty0");
    system.Tty("ptmx");

    const std::vector<SystemPort> ports = PortsIn(system.Folders());
    const std::string dev = (system.Root() / "dev").string();
    const std::string byId = dev + "/serial/by-id/";
    ASSERT_EQ(ports.size(), 4U);
    EXPECT_EQ(ports[0].name, byId + "usb-Acme_Bench_Adapter_7-if00");
    EXPECT_EQ(ports[0].stableName, ports[0].name);
    EXPECT_EQ(ports[0].device, dev + "/ttyACM0");
    EXPECT_EQ(ports[0].description, "Bench Adapter");
    EXPECT_EQ(ports[1].name, byId + "usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    EXPECT_EQ(ports[1].device, dev + "/ttyUSB1");
    EXPECT_EQ(ports[1].description, "FTDI FT232R USB UART");
    EXPECT_EQ(ports[2].name, dev + "/ttyS2");
    EXPECT_EQ(ports[2].stableName, "");
    EXPECT_EQ(ports[3].name, dev + "/ttyS10");
}

TEST(SystemPortsTest, WithoutItsStableLinksAnAdapterIsListedByItsDevice) {
    FakeSystem system;
    system.Tty("ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0");
    system.Write(system.Root() / "sys/devices/usb1/1-2/product", "FT232R USB UART\n");
    fs::remove_all(system.Root() / "dev/serial/by-id");
    const std::vector<SystemPort> ports = PortsIn(system.Folders());
    ASSERT_EQ(ports.size(), 1U);
    EXPECT_EQ(ports[0].name, (system.Root() / "dev/ttyUSB0").string());
    EXPECT_EQ(ports[0].stableName, "");
    EXPECT_EQ(ports[0].description, "FT232R USB UART");
}

// An adapter whose USB device gives no product string (many CH340 and PL2303 clones) was
// described by whatever above it had one: the hub it hangs on, or the host controller's root hub.
TEST(SystemPortsTest, AnAdapterWithoutWordsOfItsOwnIsNotDescribedByTheHubAboveIt) {
    struct Case {
        const char* name;
        std::string interface;  // the USB interface's folder, below sys/devices
        std::string tty;        // the terminal's device below it, if a folder of its own
        std::string words;      // the interface's own name, if any
        std::string description;
    };
    const Case cases[] = {
        {"a ttyUSB on the root hub", "usb1/1-2/1-2:1.0", "ttyUSB0", "", ""},
        {"a ttyUSB behind a hub", "usb1/1-1/1-1.4/1-1.4:1.0", "ttyUSB0", "", ""},
        {"a ttyACM on the root hub", "usb1/1-3/1-3:1.0", "", "", ""},
        {"a ttyUSB whose interface has words", "usb1/1-2/1-2:1.0", "ttyUSB0", "Dual RS232-HS",
         "Dual RS232-HS"},
        {"a ttyACM whose interface has words", "usb1/1-3/1-3:1.0", "", "CDC Abstract Control Model",
         "CDC Abstract Control Model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        const fs::path devices = system.Root() / "sys/devices";
        system.Tty("ttyX", c.tty.empty() ? c.interface : c.interface + "/" + c.tty);
        for (const char* usb : {"usb1", "usb1/1-1", "usb1/1-2", "usb1/1-3", "usb1/1-1/1-1.4"})
            system.Write(devices / usb / "idVendor", "1a86\n");
        system.Write(devices / "usb1/product", "xHCI Host Controller\n");
        system.Write(devices / "usb1/manufacturer", "Linux 6.1.0-18-amd64 xhci-hcd\n");
        system.Write(devices / "usb1/1-1/product", "USB2.0 Hub\n");
        system.Write(devices / "usb1/1-1/manufacturer", "GenesysLogic\n");
        if (!c.words.empty()) system.Write(devices / c.interface / "interface", c.words + "\n");
        system.StableName("usb-1a86_USB_Serial-if00-port0", "ttyX");
        const std::vector<SystemPort> ports = PortsIn(system.Folders());
        ASSERT_EQ(ports.size(), 1U);
        EXPECT_EQ(ports[0].description, c.description);
    }
}

TEST(SystemPortsTest, NoFoldersGiveNoPorts) {
    FakeSystem system;
    fs::remove_all(system.Root() / "dev");
    EXPECT_TRUE(PortsIn(system.Folders()).empty());
}

}  // namespace
}  // namespace kabinvox::serial
