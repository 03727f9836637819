#pragma once
// A symbolic link that names a port, as /dev/serial/by-id/ does: re-pointed in one step, it
// stands for an adapter pulled and plugged in again. POSIX only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace kabinvox::testing {

inline void PointLink(const std::string& link, const std::string& target) {
    const std::string fresh = link + ".new";
    ::unlink(fresh.c_str());
    ASSERT_EQ(::symlink(target.c_str(), fresh.c_str()), 0);
    ASSERT_EQ(std::rename(fresh.c_str(), link.c_str()), 0);
}

}  // namespace kabinvox::testing
