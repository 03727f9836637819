/*
 * Supplies the Windows half of PtyPair over two COM ports named by the environment. Only the far
 * port is opened here; the panel's port is merely named, leaving it free for the panel to open.
 * Failures to set up or write end in exceptions, while a read that brings nothing returns false to
 * the shared reading loops.
 */
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/PtyPair.h"

namespace kabinvox::testing {

namespace {
// An empty variable counts as unset, so a missing port stops the test here with the variable's
// name in the message.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " names no COM port");
    return value;
}
}  // namespace

bool UnderWine() {
    // Only wine's ntdll exports this function, so finding its address is the test.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

PtyPair::PtyPair() : slavePath_(Environment("KABINVOX_TEST_PORT")) {
    const std::string farPort = Environment("KABINVOX_TEST_FAR_PORT");
    // The open drops what an earlier test left in the far end's input.
    if (!far_.OpenPort(farPort, serial::kBaudRate))
        throw std::runtime_error("cannot open " + farPort + ": error " +
                                 std::to_string(far_.LastError()));
}

PtyPair::~PtyPair() = default;

sim::LineHandle PtyPair::FarEnd() { return far_; }

bool PtyPair::AppendReadable(std::string& into, int waitMs) {
    if (far_.WaitInput(std::chrono::milliseconds(waitMs)) != serial::InputState::Readable)
        return false;
    std::uint8_t buffer[4096];
    const long n = far_.ReadAvailable(buffer, sizeof buffer);
    // Readable input can still yield no bytes or an error; both are reported as nothing came.
    if (n <= 0) return false;
    into.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    return true;
}

void PtyPair::Write(std::string_view bytes) {
    if (!far_.WritePort(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        throw std::runtime_error("write to the far COM port failed");
}

// Tests check kCanHangUp first, which is false on Windows.
void PtyPair::CloseMaster() { throw std::logic_error("a COM port pair cannot hang up here"); }

}  // namespace kabinvox::testing
