// The device manager as this system has it: a port's identity from whatever it lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "serial/PortIdentity.h"
#include "serial/SystemPorts.h"

namespace kabinvox::serial {
namespace {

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

}  // namespace
}  // namespace kabinvox::serial
