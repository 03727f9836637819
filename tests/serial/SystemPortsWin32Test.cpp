// The device manager and the device map as this system has them: a port's identity and the
// port list from whatever it lists, and the device map's ports that it does not list.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "serial/PortIdentity.h"
#include "serial/SystemPorts.h"

namespace kabinvox::serial {
namespace {

// An unset variable and an empty one count alike, and both give COM5. The port need not exist,
// since the test below accepts a name that is not listed.
std::string TestPort() {
    const char* port = std::getenv("KABINVOX_TEST_PORT");
    return port != nullptr && *port != '\0' ? port : "COM5";
}

TEST(SystemPortsWin32Test, APortsIdentityIsNoneOrTheRecordOfTheDeviceListedUnderItsName) {
    const std::vector<PortDevice> devices = PresentPortDevices();
    for (const PortDevice& device : devices) {
        SCOPED_TRACE(device.portName);
        EXPECT_FALSE(device.instances.empty());
    }
    const std::string port = TestPort();
    // The chosen port goes in twice, plain and with the device prefix, so COM5 is also tried as
    // \\.\COM5. What is expected of a name depends on whether this system lists it, so no
    // particular hardware is needed.
    for (const std::string& name : {std::string("COM1"), port, R"(\\.\)" + port,
                                    std::string("COM250"), std::string("tcp://127.0.0.1:1")}) {
        SCOPED_TRACE(name);
        const std::optional<PortIdentity> identity = IdentityOf(name);
        const auto listed = std::ranges::find_if(
            devices, [&](const PortDevice& d) { return IsPortName(name, d.portName); });
        if (listed == devices.end()) {
            EXPECT_FALSE(identity) << "a port the device manager does not list is tried as before";
            continue;
        }
        // A listed port may lack an identity, but then its instances must give an empty record.
        if (!identity) {
            EXPECT_EQ(InstanceRecord(listed->instances), "") << "none only for no instance ID";
            continue;
        }
        EXPECT_EQ(identity->record, InstanceRecord(listed->instances));
        EXPECT_EQ(identity->device, 0U);
        EXPECT_FALSE(identity->pseudoTerminal);
        EXPECT_TRUE(SameDevice(*identity, IdentityOf(name))) << "asked again, the same device";
    }
}

// The device map's values are the drivers'; a test's own go in the same volatile key, which
// the system empties at each start.
class DeviceMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opens the key, or creates it where no driver has yet. Writing under HKEY_LOCAL_MACHINE
        // takes rights an ordinary account lacks; a failed assert here skips the test body, but
        // TearDown still runs.
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &map_, nullptr),
            ERROR_SUCCESS);
    }
    void TearDown() override {
        // Deleting needs the open handle, so the values go before the key is closed. The key
        // itself stays, because the drivers' values live in it.
        for (const std::wstring& device : added_) RegDeleteValueW(map_, device.c_str());
        if (map_ != nullptr) RegCloseKey(map_);
    }
    void Map(const std::wstring& device, const std::wstring& name) {
        // REG_SZ data is counted in bytes, terminating null included: COM23 has 5 characters, so
        // (5 + 1) * 2 = 12 bytes.
        ASSERT_EQ(RegSetValueExW(map_, device.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(name.c_str()),
                                 static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        // A failed assert returns from Map before this line, so TearDown deletes just the values
        // that were written.
        added_.push_back(device);
    }

  private:
    HKEY map_ = nullptr;
    std::vector<std::wstring> added_;
};

TEST_F(DeviceMapTest, PortsTheDeviceManagerDoesNotListComeByNumberWithoutTheDriversName) {
    // COM214 is written first and also sorts before COM23 as text, so the order checked below has
    // to come from the numbers, 23 before 214.
    Map(L"\\Device\\KabinvoxTest214", L"COM214");
    Map(L"\\Device\\KabinvoxTest23", L"COM23");
    const std::vector<SystemPort> ports = SystemPorts();
    const auto at = [&](const std::string& name) {
        return std::ranges::find(ports, name, &SystemPort::name);
    };
    // The loop below dereferences both iterators, so a missing port has to stop the test here.
    ASSERT_NE(at("COM214"), ports.end());
    ASSERT_NE(at("COM23"), ports.end());
    EXPECT_LT(at("COM23"), at("COM214"));
    for (const auto& port : {at("COM23"), at("COM214")}) {
        SCOPED_TRACE(port->name);
        EXPECT_EQ(port->device, port->name);
        EXPECT_EQ(port->description, "") << "not the driver's \\Device\\ name";
        EXPECT_EQ(port->stableName, "");
    }
}

}  // namespace
}  // namespace kabinvox::serial
