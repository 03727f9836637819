#include <windows.h>
// After windows.h, which these need.
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <array>
#include <string>

#include "serial/SystemPorts.h"

namespace kabinvox::serial {

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

// The serial-communication device map: one value a port, its data the port's name. It holds
// what the drivers have now, a USB adapter's port included.
std::vector<std::string> DeviceMapNames() {
    std::vector<std::string> names;
    HKEY map = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        std::array<wchar_t, 256> value{};
        DWORD valueLength = value.size();
        std::array<wchar_t, 256> data{};
        DWORD dataBytes = sizeof data - sizeof data[0];
        DWORD type = 0;
        const LONG status = RegEnumValueW(map, index, value.data(), &valueLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        data[dataBytes / sizeof data[0]] = L'\0';
        names.push_back(Utf8(data.data()));
    }
    RegCloseKey(map);
    return names;
}

// A device's instance ID, then its parents' up to the tree's root.
std::vector<std::string> InstancesUp(DEVINST device) {
    std::vector<std::string> instances;
    // The tree is a few levels deep; the bound only guards against a loop.
    for (int level = 0; level < 32; ++level) {
        std::array<wchar_t, MAX_DEVICE_ID_LEN + 1> id{};
        if (CM_Get_Device_IDW(device, id.data(), MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) break;
        instances.push_back(Utf8(id.data()));
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) break;
        device = parent;
    }
    return instances;
}

// The port name that a device keeps in its own registry key; empty when it keeps none.
std::string PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key =
        SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    std::array<wchar_t, 64> port{};
    DWORD portBytes = sizeof port - sizeof port[0];
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(port.data()), &portBytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return {};
    port[portBytes / sizeof port[0]] = L'\0';
    return Utf8(port.data());
}

std::string FriendlyNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    std::array<wchar_t, 256> name{};
    const auto property = [&](DWORD which) {
        return SetupDiGetDeviceRegistryPropertyW(devices, &device, which, nullptr,
                                                 reinterpret_cast<BYTE*>(name.data()),
                                                 sizeof name - sizeof name[0], nullptr);
    };
    if (!property(SPDRP_FRIENDLYNAME) && !property(SPDRP_DEVICEDESC)) return {};
    return Utf8(name.data());
}

// The present devices of the set that keep a port name, each once.
void AddPortDevices(HDEVINFO devices, std::vector<PortDevice>& found) {
    if (devices == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        std::string portName = PortNameOf(devices, device);
        if (portName.empty()) continue;
        std::vector<std::string> instances = InstancesUp(device.DevInst);
        if (instances.empty()) continue;
        if (std::ranges::any_of(found, [&](const PortDevice& d) {
                return d.instances.front() == instances.front();
            }))
            continue;
        found.push_back(
            {std::move(portName), FriendlyNameOf(devices, device), std::move(instances)});
    }
    SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace

std::vector<PortDevice> PresentPortDevices() {
    std::vector<PortDevice> found;
    // The ports class, then the devices of other classes that offer a COM port (a modem's).
    AddPortDevices(SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT),
                   found);
    AddPortDevices(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_COMPORT, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
                   found);
    return found;
}

std::vector<SystemPort> SystemPorts() {
    return MappedPorts(DeviceMapNames(), PresentPortDevices());
}

}  // namespace kabinvox::serial
