#include "tools/ctl/UnitState.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "protocol/Protocol.h"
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

// JSON string contents: quotes, backslashes and control characters escaped, UTF-8 as it is.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// An integer read-out as a JSON number, or the word for what the window leaves empty.
std::string NumberOr(const std::string& text, std::string_view empty) {
    return text.empty() ? Quoted(empty) : text;
}

// The channel's name with underscores, for a JSON key.
std::string KeyOf(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c == '-') c = '_';
    }
    return key;
}

class JsonObject {
  public:
    void Add(std::string_view key, const std::string& json) {
        text_ += text_.empty() ? "{" : ",";
        text_ += Quoted(key) + ':' + json;
    }
    void Add(std::string_view key, bool value) { Add(key, std::string(value ? "true" : "false")); }
    std::string Close() && { return std::move(text_) + '}'; }

  private:
    std::string text_;
};

}  // namespace

bool StateView::TakeRefreshRequest() { return std::exchange(refreshRequested_, false); }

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

std::string StateText(const UnitState& state, bool meter, std::optional<double> seconds) {
    std::string out;
    const auto line = [&](std::string_view label, const std::string& value) {
        out += label;
        out.append(label.size() < 26 ? 26 - label.size() : 1, ' ');
        out += value + '\n';
    };
    const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
    const auto yesNo = [](bool yes) { return std::string(yes ? "yes" : "no"); };
    if (seconds) line("time", SecondsText(*seconds) + " s");
    line("mode", state.modeItem ? std::to_string(*state.modeItem) + "  " + ModeText(*state.modeItem)
                                : std::string("none"));
    line("power saving", onOff(PowerSaving(state)));
    for (std::size_t s = 0; s < kStationNames.size(); ++s) {
        const std::string name(kStationNames[s]);
        line(name + " call button", state.callPressed[s] ? "pressed" : "released");
        line(name + " handset", state.handsetLifted[s] ? "lifted" : "down");
        line(name + " handset fitted", yesNo(state.handsetFitted[s]));
    }
    line("talk time", state.talkTime);
    line("max talk time", state.maxTalkMinutes + " min");
    line("mute", onOff(state.mute));
    line("overload", onOff(state.overload));
    for (const p::Channel channel : kChannels) {
        const std::string& db = state.volumes[Index(channel)];
        line("volume " + std::string(ChannelName(channel)),
             db.empty() ? "unavailable" : db + " dB");
    }
    if (meter) {
        for (std::size_t s = 0; s < kStationNames.size(); ++s)
            line(std::string(kStationNames[s]) + " level", state.levels[s] + " dB");
    }
    return out;
}

std::string StateJson(const UnitState& state, bool meter, std::optional<double> seconds) {
    JsonObject json;
    if (seconds) json.Add("time_s", SecondsText(*seconds));
    json.Add("mode", state.modeItem ? std::to_string(*state.modeItem) : std::string("null"));
    json.Add("mode_text", Quoted(state.modeItem ? ModeText(*state.modeItem) : std::string()));
    json.Add("power_saving", PowerSaving(state));
    for (std::size_t s = 0; s < kStationNames.size(); ++s) {
        const std::string name(kStationNames[s]);
        json.Add(name + "_call", state.callPressed[s]);
        json.Add(name + "_handset_lifted", state.handsetLifted[s]);
        json.Add(name + "_handset_fitted", state.handsetFitted[s]);
    }
    json.Add("talk_time", Quoted(state.talkTime));
    json.Add("max_talk_time_min", NumberOr(state.maxTalkMinutes, ""));
    json.Add("mute", state.mute);
    json.Add("overload", state.overload);
    for (const p::Channel channel : kChannels)
        json.Add(KeyOf(ChannelName(channel)) + "_db",
                 NumberOr(state.volumes[Index(channel)], "unavailable"));
    if (meter) {
        for (std::size_t s = 0; s < kStationNames.size(); ++s)
            json.Add(std::string(kStationNames[s]) + "_level_db", NumberOr(state.levels[s], ""));
    }
    return std::move(json).Close();
}

}  // namespace kabinvox::ctl
