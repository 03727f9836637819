#pragma once
// The serial ports the system reports, as the panel's port list offers them; listing only,
// never opening. Qt-free: the panel's list and kabinvox-ctl's `ports` alike.

#include <string>
#include <string_view>
#include <vector>

namespace kabinvox::serial {

struct SystemPort {
    std::string name;         // what the port is opened by, as the panel's list offers it
    std::string device;       // the device behind it (/dev/ttyUSB0, COM3)
    std::string description;  // the system's words for the device; may be empty
    std::string stableName;   // a name that stays when the adapter comes back elsewhere; may
                              // be empty
};

// Names as a person counts them: COM2 before COM10, ttyS2 before ttyS10.
bool ByNumber(std::string_view a, std::string_view b);

// A port that the Windows device manager lists: a present device of the ports class or with
// the COM port interface, by the port name that it keeps in its registry key.
struct PortDevice {
    std::string portName;                // COM3
    std::string friendlyName;            // "USB Serial Port (COM3)"; may be empty
    std::vector<std::string> instances;  // its device instance ID, then its parents' up the tree
};

// Whether a name the program takes (COM3, \\.\com3) is the port name that a device keeps.
bool IsPortName(std::string_view name, std::string_view portName);

// A device's friendly name less the "(COM3)" that the system adds to it: its description.
std::string FriendlyDescription(std::string_view friendlyName, std::string_view portName);

// The device map's ports (those whose drivers have them now) by number, each with its
// device's description and instance ID (its stable name) where the device manager lists it.
std::vector<SystemPort> MappedPorts(const std::vector<std::string>& mapped,
                                    const std::vector<PortDevice>& devices);

#ifdef _WIN32
// The ports the device manager lists now.
std::vector<PortDevice> PresentPortDevices();
#else
// Where the system tells about its serial devices.
struct DeviceFolders {
    std::string devices = "/dev";
    std::string stableNames = "/dev/serial/by-id";  // USB adapters' stable links
    std::string ttyClass = "/sys/class/tty";        // the kernel's terminal devices
};

// The terminal devices with hardware behind them: first each one that has a stable link (a USB
// adapter), by its link and in the links' order, then the others (ports on the board) by
// number. A serial-core port whose kernel type is 0 has no UART and is left out.
std::vector<SystemPort> PortsIn(const DeviceFolders& folders);
#endif

// The system's serial ports: on Windows the device map's MappedPorts with the devices present,
// elsewhere PortsIn the system's folders.
std::vector<SystemPort> SystemPorts();

}  // namespace kabinvox::serial
