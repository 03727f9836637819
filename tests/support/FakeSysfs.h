#pragma once
// A sysfs of a test's own, in which a pseudo-terminal's node stands for the tty of a USB adapter,
// so that the reconnect's identity of a port is tried without the hardware.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "serial/Connection.h"
#include "serial/PortIdentity.h"

namespace kabinvox::testing {

class FakeSysfs {
  public:
    explicit FakeSysfs(std::filesystem::path root) : root_(std::move(root)) {
        std::filesystem::create_directories(root_ / "dev" / "char");
    }
    const std::filesystem::path& Root() const { return root_; }

    // The node the path names is the tty of the USB adapter with these ids from now on.
    void RecordUsb(const std::string& node, const std::string& vendor, const std::string& product,
                   const std::string& serial) {
        struct stat status {};
        if (::stat(node.c_str(), &status) != 0) return;
        const std::string number =
            std::to_string(::major(status.st_rdev)) + ":" + std::to_string(::minor(status.st_rdev));
        const std::filesystem::path usb =
            root_ / "devices" / "pci0000:00" / ("usb-" + number) / "1-1";
        const std::filesystem::path tty = usb / "1-1:1.0" / "ttyUSB0" / "tty" / "ttyUSB0";
        std::filesystem::create_directories(tty);
        std::ofstream(usb / "idVendor") << vendor << '\n';
        std::ofstream(usb / "idProduct") << product << '\n';
        if (!serial.empty()) std::ofstream(usb / "serial") << serial << '\n';
        const std::filesystem::path link = root_ / "dev" / "char" / number;
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink(tty, link);
    }

    // A connection's options that tell who a port is from this sysfs.
    serial::ConnectionOptions Options(serial::ConnectionOptions options = {}) const {
        options.identify = [root = root_](const std::string& name) {
            return serial::IdentityOf(name, root);
        };
        return options;
    }

  private:
    std::filesystem::path root_;
};

}  // namespace kabinvox::testing
