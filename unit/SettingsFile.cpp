/*
 * Resolves a path's symbolic links one hop at a time and gives up after a fixed count, so that a
 * loop of links ends.
 */
#include "unit/SettingsFile.h"

namespace kabinvox::unit {

namespace fs = std::filesystem;

std::optional<fs::path> FollowLinks(fs::path path) {
    constexpr int kMostLinks = 40;  // the system's own limit
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        // A relative target counts from the link's own folder, not from the working directory.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

}  // namespace kabinvox::unit
