/*
 * Holds the latest state of the unit and puts it into words. StateView's setters overwrite their
 * part of one UnitState as values arrive, and StateText and StateJson turn such a state into
 * aligned lines or a JSON object without asking the unit for anything. Both pass each item through
 * Sources, which says whether its register was read, so that a default value is not shown as a
 * reading. The label and key functions outside the unnamed namespace give channels and handsets
 * the same names in other commands' output.
 */
#include "tools/ctl/UnitState.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/Protocol.h"
#include "tools/ctl/JsonText.h"
#include "tools/ctl/Language.h"
#include "tools/ctl/Options.h"

namespace kabinvox::ctl {

namespace {

namespace p = protocol;

// The enum values serve as array indexes throughout, so the tables by station run driver,
// passenger, and those by channel follow the order of p::Channel.
constexpr std::size_t Index(p::Station station) { return static_cast<std::size_t>(station); }
constexpr std::size_t Index(p::Channel channel) { return static_cast<std::size_t>(channel); }

constexpr std::array<p::Channel, 4> kChannels = {
    p::Channel::DriverSpeaker, p::Channel::DriverHandset, p::Channel::PassengerSpeaker,
    p::Channel::PassengerHandset};
// Beginnings of JSON keys, such as "driver" in "driver_call". They stay the same in either
// language, unlike the labels below.
constexpr std::array<std::string_view, 2> kStationNames = {"driver", "passenger"};

// The text form's labels and words, by station where they name one.
struct StationLabels {
    Text callButton, handset, handsetFitted, level;
};
constexpr std::array<StationLabels, 2> kStationLabels = {{
    {{"driver call button", "кнопка вызова водителя"},
     {"driver handset", "трубка водителя"},
     {"driver handset fitted", "трубка водителя в системе"},
     {"driver level", "уровень водителя"}},
    {{"passenger call button", "кнопка вызова пассажира"},
     {"passenger handset", "трубка пассажира"},
     {"passenger handset fitted", "трубка пассажира в системе"},
     {"passenger level", "уровень пассажира"}},
}};
constexpr Text kTime{"time", "время"};
constexpr Text kMode{"mode", "режим"};
constexpr Text kPowerSaving{"power saving", "энергосбережение"};
constexpr Text kYes{"yes", "да"};
constexpr Text kNo{"no", "нет"};
constexpr Text kPressed{"pressed", "нажата"};
constexpr Text kReleased{"released", "отпущена"};
constexpr Text kLifted{"lifted", "поднята"};
constexpr Text kDown{"down", "лежит"};
constexpr Text kNone{"none", "нет"};
constexpr Text kUnknown{"unknown", "неизвестно"};
// Where each station's level is read, in the order of kStationNames.
constexpr std::array<p::Unit, 2> kStationUnits = {p::Unit::Station1, p::Unit::Station2};

// Which register each item comes from.
struct Sources {
    // A reference to the caller's function, so a Sources must not outlive the call it was made in.
    const RegisterRead& read;
    // An empty function means that the caller does not track reads, and then every item counts as
    // known.
    bool Read(p::Unit unit, std::uint16_t address) const { return !read || read(unit, address); }
    bool System(std::uint16_t address) const { return Read(p::Unit::System, address); }
    bool Volume(p::Channel channel) const {
        const p::ChannelRegister& source = p::RegisterOf(channel);
        return Read(source.unit, source.address);
    }
    // The level is judged by its low register alone.
    bool Level(std::size_t station) const {
        return Read(kStationUnits[station], p::stationreg::kLevelLow);
    }
};

// The mode item's text in the language in use.
std::string ModeText(std::int32_t item) {
    // A number outside the list gives an empty text and no error; StateText and StateJson still
    // show the number itself.
    if (item < 0 || static_cast<std::size_t>(item) >= p::kModeItems.size()) return {};
    return std::string(Shown(p::kModeItems[static_cast<std::size_t>(item)]));
}

// The seconds of an "m:ss" talk time; none for any other text.
std::optional<int> TalkTimeSeconds(std::string_view text) {
    const std::size_t colon = text.find(':');
    // Needs at least one digit before the colon and exactly two characters after it: in "12:05"
    // the colon is at 2 and the size is 5, and the difference of 3 passes.
    if (colon == std::string_view::npos || colon == 0 || text.size() - colon != 3) return {};
    int minutes = 0;
    for (const char c : text.substr(0, colon)) {
        // The limit is tested before the multiplication, so the minutes reach 1000009 at most, and
        // their seconds still fit an int.
        if (c < '0' || c > '9' || minutes > 100000) return {};
        minutes = minutes * 10 + (c - '0');
    }
    // The tens of seconds stop at 5, so "1:75" is no time.
    const char tens = text[colon + 1];
    const char ones = text[colon + 2];
    if (tens < '0' || tens > '5' || ones < '0' || ones > '9') return {};
    // "12:05" gives 12 * 60 + 0 * 10 + 5 = 725.
    return minutes * 60 + (tens - '0') * 10 + (ones - '0');
}

// Three decimals: milliseconds.
std::string SecondsText(double seconds) {
    // 12.3456 becomes "12.346"; snprintf keeps within the buffer whatever the number.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Derived from the mode item, as the state has no flag of its own for it; with no mode item it is
// off.
bool PowerSaving(const UnitState& state) { return state.modeItem == p::kModePowerSaving; }

// An integer read-out as a JSON number; null where the window leaves it empty (a volume the
// unit reports unavailable).
std::string NumberOrNull(const std::string& text) { return text.empty() ? "null" : text; }

// The channel's name with underscores, for a JSON key.
std::string KeyOf(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c == '-') c = '_';
    }
    return key;
}

}  // namespace

std::string ChannelSaid(p::Channel channel) {
    // In the order of p::Channel, as is the list in VolumeLabel.
    static constexpr std::array<std::string_view, 4> kRussian = {
        "динамик водителя", "трубка водителя", "динамик пассажира", "трубка пассажира"};
    if (UsedLanguage() == Language::Russian) return std::string(kRussian[Index(channel)]);
    return std::string(ChannelName(channel));
}

std::string VolumeLabel(p::Channel channel) {
    // Whole phrases, because the Russian noun changes its ending after the word for volume;
    // ChannelSaid's names cannot be joined on as the English ones are.
    static constexpr std::array<std::string_view, 4> kRussian = {
        "громкость динамика водителя", "громкость трубки водителя", "громкость динамика пассажира",
        "громкость трубки пассажира"};
    if (UsedLanguage() == Language::Russian) return std::string(kRussian[Index(channel)]);
    return std::string(Say(kVolume)) + std::string(ChannelName(channel));
}

std::string HandsetsSaid(std::uint16_t presence) {
    // The words of the profile commands' Russian text.
    static constexpr std::array<std::string_view, 4> kRussian = {"нет", "водителя", "пассажира",
                                                                 "обе"};
    // The mask drops other bits, so the index stays within the four words. They are laid out with
    // the driver as 1 and the passenger as 2, which makes both 3.
    const std::size_t which = presence & (p::kPresenceDriver | p::kPresencePassenger);
    return std::string(UsedLanguage() == Language::Russian ? kRussian[which]
                                                           : p::kHandsetWords[which]);
}

// Built from ChannelName and not from ChannelSaid, so that the language in use does not change a
// key: "driver-speaker" would give "driver_speaker_db".
std::string VolumeKey(p::Channel channel) { return KeyOf(ChannelName(channel)) + "_db"; }

// Like the setters below, it replaces the previous value and prints nothing; the state is put into
// text when asked for.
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

// An empty text is kept as it is: it stands for a volume the unit reports unavailable, and both
// output forms test for it.
void StateView::SetReadout(p::Channel channel, const std::string& text) {
    state_.volumes[Index(channel)] = text;
}

std::string StateText(const UnitState& state, bool meter, std::optional<double> seconds,
                      const RegisterRead& read) {
    std::vector<std::pair<std::string, std::string>> items;
    const Sources sources{read};
    // The value is worked out by the caller before `known` is looked at, so each expression passed
    // in must also hold for a state in which nothing has been read yet.
    const auto item = [&](std::string_view label, bool known, const std::string& value) {
        items.emplace_back(label, known ? value : std::string(Say(kUnknown)));
    };
    const auto say = [](const Text& text) { return std::string(Say(text)); };
    const auto onOff = [&](bool on) { return say(on ? kOn : kOff); };
    if (seconds) item(Say(kTime), true, SecondsText(*seconds) + say(kSecondsUnit));
    // The number comes first and its text after two spaces, so a mode without a text still shows
    // its number. An empty item in a register that was read is "none", which is not the same as
    // unknown.
    item(Say(kMode), sources.System(p::sysreg::kMode),
         state.modeItem ? std::to_string(*state.modeItem) + "  " + ModeText(*state.modeItem)
                        : say(kNone));
    // The value comes from the mode item, but whether it is known depends on the status register.
    item(Say(kPowerSaving), sources.System(p::sysreg::kStatus), onOff(PowerSaving(state)));
    const bool inputs = sources.System(p::sysreg::kInputs);
    const bool presence = sources.System(p::sysreg::kHandsetPresence);
    for (std::size_t s = 0; s < kStationLabels.size(); ++s) {
        const StationLabels& labels = kStationLabels[s];
        item(Say(labels.callButton), inputs, say(state.callPressed[s] ? kPressed : kReleased));
        item(Say(labels.handset), inputs, say(state.handsetLifted[s] ? kLifted : kDown));
        item(Say(labels.handsetFitted), presence, say(state.handsetFitted[s] ? kYes : kNo));
    }
    item(Say(kTalkTime), sources.System(p::sysreg::kTalkTime), state.talkTime);
    item(Say(kMaxTalkTime), sources.System(p::sysreg::kMaxTalkTime),
         state.maxTalkMinutes + say(kMinutesUnit));
    item(Say(kMute), sources.System(p::sysreg::kStatus), onOff(state.mute));
    item(Say(kOverload), sources.System(p::sysreg::kOverload), onOff(state.overload));
    for (const p::Channel channel : kChannels) {
        const std::string& db = state.volumes[Index(channel)];
        // Two kinds of absence are kept apart: a register not read gives "unknown", and one that
        // was read but left the text empty gives "unavailable".
        item(VolumeLabel(channel), sources.Volume(channel),
             db.empty() ? say(kUnavailable) : db + say(kDbUnit));
    }
    // Levels are listed only with the meter on.
    if (meter) {
        for (std::size_t s = 0; s < kStationLabels.size(); ++s)
            item(Say(kStationLabels[s].level), sources.Level(s), state.levels[s] + say(kDbUnit));
    }
    return Aligned(items);
}

// The same items and the same read checks as StateText, under fixed keys and without units in the
// values. The text of the mode is the exception: it follows the language in use, so a program
// should go by the number in "mode".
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
    const bool talkTime = sources.System(p::sysreg::kTalkTime);
    json.Add("talk_time", talkTime, JsonQuoted(state.talkTime));
    const std::optional<int> talkSeconds = TalkTimeSeconds(state.talkTime);
    // Needs both a register that was read and a text of the form m:ss: "1:05" gives 65. The
    // optional is tested again for the value, as that argument is worked out even when the flag is
    // false.
    json.Add("talk_time_s", talkTime && talkSeconds,
             talkSeconds ? std::to_string(*talkSeconds) : std::string());
    json.Add("max_talk_time_min", sources.System(p::sysreg::kMaxTalkTime),
             NumberOrNull(state.maxTalkMinutes));
    json.Add("mute", status, flag(state.mute));
    json.Add("overload", sources.System(p::sysreg::kOverload), flag(state.overload));
    for (const p::Channel channel : kChannels)
        json.Add(VolumeKey(channel), sources.Volume(channel),
                 NumberOrNull(state.volumes[Index(channel)]));
    // As in the text form, the level keys are added only with the meter on; a level with no text
    // yet becomes null.
    if (meter) {
        for (std::size_t s = 0; s < kStationNames.size(); ++s)
            json.Add(std::string(kStationNames[s]) + "_level_db", sources.Level(s),
                     NumberOrNull(state.levels[s]));
    }
    return std::move(json).Close();
}

}  // namespace kabinvox::ctl
