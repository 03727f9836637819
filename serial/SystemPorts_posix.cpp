#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "serial/SystemPorts.h"

namespace kabinvox::serial {

namespace fs = std::filesystem;

namespace {

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// The USB device's own words above the terminal's device, as the system's tools show them:
// "manufacturer product", or the interface's name. The walk ends at the USB device: a hub or
// the host controller above one that gives no product speaks only of itself.
std::string DescriptionOf(const fs::path& ttyEntry) {
    std::error_code error;
    fs::path at = fs::canonical(ttyEntry / "device", error);
    if (error) return {};
    std::string interface;
    for (int up = 0; up < 4 && !at.empty() && at != at.root_path(); ++up, at = at.parent_path()) {
        if (interface.empty()) interface = FirstLine(at / "interface");
        const std::string product = FirstLine(at / "product");
        if (product.empty()) {
            if (fs::exists(at / "idVendor", error)) break;
            continue;
        }
        const std::string maker = FirstLine(at / "manufacturer");
        return maker.empty() || product.starts_with(maker) ? product : maker + ' ' + product;
    }
    return interface;
}

// Whether the kernel has hardware behind the terminal device: it belongs to a device, and a
// serial-core port among them (all of ttyS* are) has a UART type other than 0, "unknown".
bool HasHardware(const fs::path& ttyEntry) {
    std::error_code error;
    if (!fs::exists(ttyEntry / "device", error)) return false;
    const fs::path type = ttyEntry / "type";
    if (!fs::exists(type, error)) return true;
    return FirstLine(type) != "0";
}

}  // namespace

std::vector<SystemPort> PortsIn(const DeviceFolders& folders) {
    std::error_code error;
    std::map<std::string, std::string> stableName;  // device's name -> the first link's path
    for (const fs::directory_entry& link : fs::directory_iterator(folders.stableNames, error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(link.path(), linkError);
        if (linkError) continue;
        const std::string device = target.filename().string();
        const std::string path = link.path().string();
        auto [at, added] = stableName.emplace(device, path);
        if (!added && path < at->second) at->second = path;
    }
    std::vector<SystemPort> adapters;
    std::vector<SystemPort> onBoard;
    for (const fs::directory_entry& entry : fs::directory_iterator(folders.ttyClass, error)) {
        const std::string device = entry.path().filename().string();
        SystemPort port{
            {}, (fs::path(folders.devices) / device).string(), DescriptionOf(entry.path()), {}};
        if (const auto link = stableName.find(device); link != stableName.end()) {
            port.name = port.stableName = link->second;
            adapters.push_back(std::move(port));
        } else if (HasHardware(entry.path())) {
            port.name = port.device;
            onBoard.push_back(std::move(port));
        }
    }
    std::ranges::sort(adapters, {}, &SystemPort::name);
    std::ranges::sort(onBoard, ByNumber, &SystemPort::name);
    adapters.insert(adapters.end(), onBoard.begin(), onBoard.end());
    return adapters;
}

std::vector<SystemPort> SystemPorts() { return PortsIn({}); }

}  // namespace kabinvox::serial
