#pragma once
// kabinvox-ctl's view of the interpreter: what the panel's window would show of the unit,
// kept as values and printed as text or JSON.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "serial/LinkSession.h"
#include "tools/ctl/Language.h"

namespace kabinvox::ctl {

// The words of the text form that the change commands' read-backs and the profile commands
// share.
inline constexpr Text kOn{"on", "вкл"};
inline constexpr Text kOff{"off", "выкл"};
inline constexpr Text kUnavailable{"unavailable", "недоступна"};
inline constexpr Text kMinutesUnit{" min", " мин"};
inline constexpr Text kDbUnit{" dB", " дБ"};
inline constexpr Text kSecondsUnit{" s", " с"};
inline constexpr Text kMute{"mute", "цепь MUTE"};
inline constexpr Text kOverload{"overload", "перегрузка"};
inline constexpr Text kTalkTime{"talk time", "время разговора"};
inline constexpr Text kMaxTalkTime{"max talk time", "макс. время разговора"};
inline constexpr Text kVolume{"volume ", "громкость "};

// A channel as the text form names it: the command line's name in English, Russian words in
// Russian; its volume's label; the fitted handsets.
std::string ChannelSaid(protocol::Channel channel);
std::string VolumeLabel(protocol::Channel channel);
std::string HandsetsSaid(std::uint16_t presence);
// The JSON key of a channel's volume ("driver_speaker_db").
std::string VolumeKey(protocol::Channel channel);

// The window's read-outs, as the interpreter leaves them; owned by one run of the program.
struct UnitState {
    std::optional<std::int32_t> modeItem;  // none until an answer selects one
    bool mute = false;
    bool overload = false;
    std::array<bool, 2> callPressed{};  // by protocol::Station
    std::array<bool, 2> handsetLifted{};
    std::array<bool, 2> handsetFitted{true, true};  // the form's ticked boxes
    std::string talkTime;
    std::string maxTalkMinutes;
    std::array<std::string, 4> volumes;  // by protocol::Channel; empty: unavailable
    std::array<std::string, 2> levels;   // dB, by protocol::Station
};

// Applies the interpreter's changes to a UnitState; what only moves a control is left out.
class StateView : public serial::SessionView {
  public:
    const UnitState& State() const { return state_; }

    void SelectMode(std::int32_t item) override { state_.modeItem = item; }
    void SetMuteIndicator(bool on) override { state_.mute = on; }
    void SetCallIndicator(protocol::Station station, bool pressed) override;
    void SetHandsetIndicator(protocol::Station station, bool lifted) override;
    void SetTalkTime(const std::string& text) override { state_.talkTime = text; }
    void SetOverload(bool on) override { state_.overload = on; }
    void SetMaxTalkTime(const std::string& minutes) override { state_.maxTalkMinutes = minutes; }
    void SetHandsetPresence(protocol::Station station, bool fitted) override;
    void SetLevelBar(protocol::Station, int) override {}
    void SetLevelFigure(protocol::Station station, const std::string& text) override;
    void MoveSliderFromDevice(protocol::Channel, int) override {}
    void SetSliderEnabled(protocol::Channel, bool) override {}
    void SetStepper(protocol::Channel, int) override {}
    void SetStepperEnabled(protocol::Channel, bool) override {}
    void SetReadout(protocol::Channel channel, const std::string& text) override;
    void SetReadoutEnabled(protocol::Channel, bool) override {}

  private:
    UnitState state_;
};

// Whether the unit's register has been read; an item from one that has not reads "unknown"
// (null in JSON). None given: every register has been.
using RegisterRead = std::function<bool(protocol::Unit unit, std::uint16_t address)>;

// One item a line, for people; the levels only with the meter, the time first when given.
std::string StateText(const UnitState& state, bool meter, std::optional<double> seconds = {},
                      const RegisterRead& read = {});
// One JSON object on one line, without a line end; "time_s" first when given.
std::string StateJson(const UnitState& state, bool meter, std::optional<double> seconds = {},
                      const RegisterRead& read = {});

}  // namespace kabinvox::ctl
