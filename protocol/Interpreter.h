#pragma once
// The rules that turn one answer of the unit into changes of the window. Runs on the thread that
// owns the connection's session; the window implements InterpreterView and applies each change.

#include <array>
#include <cstdint>
#include <string>

#include "protocol/Protocol.h"

namespace kabinvox::protocol {

// The interpreter's caches for one connection; held by the connection's session.
struct ModeCache {
    std::int32_t LastMode = kNoModeYet;
    std::int32_t LastStatus = 0;
};

// The level reading of one station; held by the session for the program's life.
struct LevelState {
    std::int32_t LevelHigh = 0;
    std::int32_t LevelDb = 0;
};
using Levels = std::array<LevelState, 2>;

// What the rules may change on the window. The window's own moves never run the operator's
// handlers and never send.
class InterpreterView {
  public:
    virtual ~InterpreterView() = default;
    // An item number without an item leaves the display blank.
    virtual void SelectMode(std::int32_t item) = 0;
    virtual void SetMuteIndicator(bool on) = 0;
    virtual void SetCallIndicator(Station station, bool pressed) = 0;
    virtual void SetHandsetIndicator(Station station, bool lifted) = 0;
    virtual void SetTalkTime(const std::string& text) = 0;
    virtual void SetOverload(bool on) = 0;
    virtual void SetMaxTalkTime(const std::string& minutes) = 0;
    // Ticks or unticks the station's handset box without its click handler, and shows or hides
    // the handset indicator, its caption and the handset volume group.
    virtual void SetHandsetPresence(Station station, bool fitted) = 0;
    // The bar clamps into its range.
    virtual void SetLevelBar(Station station, int position) = 0;
    virtual void SetLevelFigure(Station station, const std::string& text) = 0;
    // A slider move marked as the unit's: the slider path runs if the position changes, and
    // sends nothing.
    virtual void MoveSliderFromDevice(Channel channel, int position) = 0;
    virtual void SetSliderEnabled(Channel channel, bool enabled) = 0;
    virtual void SetStepper(Channel channel, int position) = 0;
    virtual void SetStepperEnabled(Channel channel, bool enabled) = 0;
    virtual void SetReadout(Channel channel, const std::string& text) = 0;
    virtual void SetReadoutEnabled(Channel channel, bool enabled) = 0;
};

// Applies one well-formed answer; answers without a rule change nothing. True when the answer
// asks the next poll for the refresh reads (a changed mode).
bool InterpretResponse(const ResponseLine& line, ModeCache& cache, Levels& levels,
                       InterpreterView& view);

// Whether the answer has a rule: one without changes nothing, so dropping it changes nothing.
bool HasRule(const ResponseLine& line);

// "m:ss" with as many minute digits as needed.
std::string TalkTimeText(std::uint16_t seconds);
// The integer nearest to 10 * log10(level), or 0 for a level of 0 or less.
std::int32_t LevelToDb(std::int32_t level);
// Slider position for a volume byte: (b + 90) mod 256, before the slider clamps it.
int VolumeBytePosition(std::uint8_t b);
// The volume byte as a signed decimal: "-30", "0", "6".
std::string VolumeByteText(std::uint8_t b);
// Read-out text of a position: position - 90 in decimal.
std::string PositionText(int position);

}  // namespace kabinvox::protocol
