// A port's identity on Windows: none yet, so that a lost port is tried as before.

#include "serial/PortIdentity.h"

namespace kabinvox::serial {

std::optional<PortIdentity> IdentityOf(const std::string&, const std::filesystem::path&) {
    return std::nullopt;
}

}  // namespace kabinvox::serial
