#include "tools/ctl/UnitState.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "protocol/Protocol.h"
#include "tools/ctl/JsonText.h"
#include "tools/ctl/Options.h"

namespace kabinvox::ctl {

namespace {

namespace p = protocol;

constexpr std::size_t Index(p::Station station) { return static_cast<std::size_t>(station); }
constexpr std::size_t Index(p::Channel channel) { return static_cast<std::size_t>(channel); }

constexpr std::array<p::Channel, 4> kChannels = {
    p::Channel::DriverSpeaker, p::Channel::DriverHandset, p::Channel::PassengerSpeaker,
    p::Channel::PassengerHandset};
constexpr std::array<std::string_view, 2> kStationNames = {"driver", "passenger"};
constexpr std::array<p::Unit, 2> kStationUnits = {p::Unit::Station1, p::Unit::Station2};

// Which register each item comes from.
struct Sources {
    const RegisterRead& read;
    bool Read(p::Unit unit, std::uint16_t address) const { return !read || read(unit, address); }
    bool System(std::uint16_t address) const { return Read(p::Unit::System, address); }
    bool Volume(p::Channel channel) const {
        const p::ChannelRegister& source = p::RegisterOf(channel);
        return Read(source.unit, source.address);
    }
    bool Level(std::size_t station) const {
        return Read(kStationUnits[station], p::stationreg::kLevelLow);
    }
};

std::string ModeText(std::int32_t item) {
    if (item < 0 || static_cast<std::size_t>(item) >= p::kModeItems.size()) return {};
    return std::string(p::kModeItems[static_cast<std::size_t>(item)]);
}

// Three decimals: milliseconds.
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

bool PowerSaving(const UnitState& state) { return state.modeItem == p::kModePowerSaving; }

// An integer read-out as a JSON number, or the word for what the window leaves empty.
std::string NumberOr(const std::string& text, std::string_view empty) {
    return text.empty() ? JsonQuoted(empty) : text;
}

// The channel's name with underscores, for a JSON key.
std::string KeyOf(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c == '-') c = '_';
    }
    return key;
}

}  // namespace

void StateView::SetCallIndicator(p::Station station, bool pressed) {
    state_.callPressed[Index(station)] = pressed;
}

void StateView::SetHandsetIndicator(p::Station station, bool lifted) {
    state_.handsetLifted[Index(station)] = lifted;
}

void StateView::SetHandsetPresence(p::Station station, bool fitted) {
    state_.handsetFitted[Index(station)] = fitted;
}

void StateView::SetLevelFigure(p::Station station, const std::string& text) {
    state_.levels[Index(station)] = text;
}

void StateView::SetReadout(p::Channel channel, const std::string& text) {
    state_.volumes[Index(channel)] = text;
}

std::string StateText(const UnitState& state, bool meter, std::optional<double> seconds,
                      const RegisterRead& read) {
    std::string out;
    const Sources sources{read};
    const auto item = [&](std::string_view label, bool known, const std::string& value) {
        out += label;
        out.append(label.size() < 26 ? 26 - label.size() : 1, ' ');
        out += (known ? value : std::string("unknown")) + '\n';
    };
    const auto line = [&](std::string_view label, const std::string& value) {
        item(label, true, value);
    };
    const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
    const auto yesNo = [](bool yes) { return std::string(yes ? "yes" : "no"); };
    if (seconds) line("time", SecondsText(*seconds) + " s");
    item("mode", sources.System(p::sysreg::kMode),
         state.modeItem ? std::to_string(*state.modeItem) + "  " + ModeText(*state.modeItem)
                        : std::string("none"));
    item("power saving", sources.System(p::sysreg::kStatus), onOff(PowerSaving(state)));
    const bool inputs = sources.System(p::sysreg::kInputs);
    const bool presence = sources.System(p::sysreg::kHandsetPresence);
    for (std::size_t s = 0; s < kStationNames.size(); ++s) {
        const std::string name(kStationNames[s]);
        item(name + " call button", inputs, state.callPressed[s] ? "pressed" : "released");
        item(name + " handset", inputs, state.handsetLifted[s] ? "lifted" : "down");
        item(name + " handset fitted", presence, yesNo(state.handsetFitted[s]));
    }
    item("talk time", sources.System(p::sysreg::kTalkTime), state.talkTime);
    item("max talk time", sources.System(p::sysreg::kMaxTalkTime), state.maxTalkMinutes + " min");
    item("mute", sources.System(p::sysreg::kStatus), onOff(state.mute));
    item("overload", sources.System(p::sysreg::kOverload), onOff(state.overload));
    for (const p::Channel channel : kChannels) {
        const std::string& db = state.volumes[Index(channel)];
        item("volume " + std::string(ChannelName(channel)), sources.Volume(channel),
             db.empty() ? "unavailable" : db + " dB");
    }
    if (meter) {
        for (std::size_t s = 0; s < kStationNames.size(); ++s)
            item(std::string(kStationNames[s]) + " level", sources.Level(s),
                 state.levels[s] + " dB");
    }
    return out;
}

std::string StateJson(const UnitState& state, bool meter, std::optional<double> seconds,
                      const RegisterRead& read) {
    JsonObject json;
    const Sources sources{read};
    const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    if (seconds) json.Add("time_s", SecondsText(*seconds));
    const bool mode = sources.System(p::sysreg::kMode);
    json.Add("mode", mode, state.modeItem ? std::to_string(*state.modeItem) : std::string("null"));
    json.Add("mode_text", mode,
             JsonQuoted(state.modeItem ? ModeText(*state.modeItem) : std::string()));
    const bool status = sources.System(p::sysreg::kStatus);
    json.Add("power_saving", status, flag(PowerSaving(state)));
    const bool inputs = sources.System(p::sysreg::kInputs);
    const bool presence = sources.System(p::sysreg::kHandsetPresence);
    for (std::size_t s = 0; s < kStationNames.size(); ++s) {
        const std::string name(kStationNames[s]);
        json.Add(name + "_call", inputs, flag(state.callPressed[s]));
        json.Add(name + "_handset_lifted", inputs, flag(state.handsetLifted[s]));
        json.Add(name + "_handset_fitted", presence, flag(state.handsetFitted[s]));
    }
    json.Add("talk_time", sources.System(p::sysreg::kTalkTime), JsonQuoted(state.talkTime));
    json.Add("max_talk_time_min", sources.System(p::sysreg::kMaxTalkTime),
             NumberOr(state.maxTalkMinutes, ""));
    json.Add("mute", status, flag(state.mute));
    json.Add("overload", sources.System(p::sysreg::kOverload), flag(state.overload));
    for (const p::Channel channel : kChannels)
        json.Add(KeyOf(ChannelName(channel)) + "_db", sources.Volume(channel),
                 NumberOr(state.volumes[Index(channel)], "unavailable"));
    if (meter) {
        for (std::size_t s = 0; s < kStationNames.size(); ++s)
            json.Add(std::string(kStationNames[s]) + "_level_db", sources.Level(s),
                     NumberOr(state.levels[s], ""));
    }
    return std::move(json).Close();
}

}  // namespace kabinvox::ctl
