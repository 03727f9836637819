#pragma once
// The settings that the unit's store command keeps across runs of the simulator, and the small
// text file that holds them.

#include <array>
#include <cstdint>
#include <filesystem>

#include "protocol/Protocol.h"

namespace kabinvox::sim {

// The values the unit accepts, over the line and from the file.
constexpr int kVolumeLowestDb = protocol::kVolumeMin - protocol::kVolumeOffset;
constexpr int kVolumeHighestDb = protocol::kVolumeMax - protocol::kVolumeOffset;
constexpr bool AcceptsVolume(std::int64_t dB) {
    return dB >= kVolumeLowestDb && dB <= kVolumeHighestDb;
}
constexpr bool AcceptsHandsetPresence(std::int64_t value) {
    return value >= 0 && value <= (protocol::kPresenceDriver | protocol::kPresencePassenger);
}
constexpr bool AcceptsMaxTalkTime(std::int64_t seconds) {
    return seconds >= 1 && seconds <= 0xFFFF;
}

// One value per line, "key=value"; owned by the Unit.
struct StoredSettings {
    std::array<std::int8_t, 4> volumes{};  // dB, indexed by protocol::Channel
    std::uint16_t maxTalkTime = 0;         // seconds
    std::uint16_t handsetPresence = 0;
};

// The file's settings over `defaults`. A missing or unreadable file gives `defaults`; a line
// with an unknown key or a value the unit would not accept is skipped.
StoredSettings LoadState(const std::filesystem::path& file, const StoredSettings& defaults);
// Replaces the file as a whole (written beside it, then renamed); false when that failed.
bool SaveState(const std::filesystem::path& file, const StoredSettings& settings);

}  // namespace kabinvox::sim
