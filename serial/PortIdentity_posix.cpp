// A port's identity on Linux: the device node's number, the USB adapter's record in sysfs, and
// for a pseudo-terminal whether another process has it open.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "serial/PortIdentity.h"

namespace kabinvox::serial {

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute; empty when it is not there.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The vendor, product and serial number of the USB device that the node's device lies in.
std::string UsbRecord(unsigned major, unsigned minor, const fs::path& sysfs) {
    std::error_code error;
    const fs::path root = fs::canonical(sysfs, error);
    if (error) return {};
    fs::path device = fs::canonical(
        sysfs / "dev" / "char" / (std::to_string(major) + ":" + std::to_string(minor)), error);
    if (error) return {};
    // Up from the tty to the USB device that holds it, and no further than sysfs.
    for (; device != root && device.has_relative_path(); device = device.parent_path()) {
        const std::string vendor = Attribute(device / "idVendor");
        const std::string product = Attribute(device / "idProduct");
        if (!vendor.empty() && !product.empty())
            return vendor + ":" + product + ":" + Attribute(device / "serial");
    }
    return {};
}

// The pseudo-terminal's number that a descriptor of the multiplexer is the master of, from its
// fdinfo; -1 for none.
long MasterIndex(const std::string& pid, const fs::path& fd) {
    std::ifstream info("/proc/" + pid + "/fdinfo/" + fd.filename().string());
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("tty-index:")) return std::strtol(line.c_str() + 10, nullptr, 10);
    }
    return -1;
}

// Whether a process other than this one uses the pseudo-terminal: has its node open without
// holding its master too, as a shell in a terminal does; the program that made the pair (a
// simulated unit, socat) keeps both. As /proc shows the processes this one may look at: a
// terminal's pseudo-terminal is its user's.
bool OpenElsewhere(const fs::path& node, long index) {
    const std::string self = std::to_string(::getpid());
    DIR* const processes = ::opendir("/proc");
    if (processes == nullptr) return false;
    bool held = false;
    while (!held) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr) break;
        const std::string pid = process->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        bool slave = false;
        bool master = false;
        std::error_code error;
        for (fs::directory_iterator fd("/proc/" + pid + "/fd", error), end; !error && fd != end;
             fd.increment(error)) {
            std::error_code unreadable;
            const fs::path target = fs::read_symlink(fd->path(), unreadable);
            if (target == node) slave = true;
            if ((target == "/dev/ptmx" || target == "/dev/pts/ptmx") &&
                MasterIndex(pid, fd->path()) == index)
                master = true;
        }
        held = slave && !master;
    }
    ::closedir(processes);
    return held;
}

}  // namespace

std::optional<PortIdentity> IdentityOf(const std::string& name, const fs::path& sysfs) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
    PortIdentity identity;
    identity.device = status.st_rdev;
    const unsigned major = ::major(status.st_rdev);
    const unsigned minor = ::minor(status.st_rdev);
    constexpr unsigned kFirstSlaveMajor = 136;  // UNIX98_PTY_SLAVE_MAJOR, eight majors
    identity.pseudoTerminal = major >= kFirstSlaveMajor && major < kFirstSlaveMajor + 8;
    identity.record = UsbRecord(major, minor, sysfs);
    if (identity.pseudoTerminal) {
        std::error_code error;
        const fs::path node = fs::canonical(name, error);
        identity.heldElsewhere =
            !error &&
            OpenElsewhere(node, static_cast<long>(minor + (major - kFirstSlaveMajor) * 256));
    }
    return identity;
}

}  // namespace kabinvox::serial
