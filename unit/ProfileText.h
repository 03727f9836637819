#pragma once
// The words of a profile run's outcome and of a refused profile file, once for both faces:
// Russian sources marked for the window's translation, which each face gives in its language
// through its Translate (the window through Qt's translation, kabinvox-ctl through its English
// table made from the same file).

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ShownText.h"
#include "unit/ProfileRun.h"
#include "unit/UnitProfile.h"

namespace kabinvox::unit {

// The group the window's translation files these texts under.
inline constexpr const char* kProfileTextContext = "ProfileRun";

// A marked source text in the face's language.
using Translate = std::function<std::string(std::string_view source)>;

// The text with %1, %2, ... replaced by the arguments in turn.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> arguments);

// How a face shows the handsets: as the file spells them ("BOTH"), for scripts, or in words.
enum class HandsetStyle : std::uint8_t { FileWord, Words };

// A value with its unit: "-20 dB", "10 min", the handsets.
std::string ValueText(Setting setting, int value, HandsetStyle style, const Translate& say);
// Why a reading gives no value a profile holds.
std::string ReasonText(Setting setting, const Reading& reading, const Translate& say);
// A reading as a value, or why there is none.
std::string ReadingText(Setting setting, const Reading& reading, HandsetStyle style,
                        const Translate& say);
// Why a run ended before it was through; empty for none.
std::string CutText(RunCut cut, const Translate& say);

// What the run did with one setting, after the setting's label; none for a setting the run
// had nothing to do with (not in the profile).
std::optional<std::string> SettingText(const RunOutcome& outcome, Setting setting,
                                       HandsetStyle style, const Translate& say);
// The store's outcome; none when it was not asked.
std::optional<std::string> StoreText(const RunOutcome& outcome, const Translate& say);
// The run in one line, naming the file.
std::string HeadlineText(const RunOutcome& outcome, std::string_view file, const Translate& say);
// An apply cut short: the lines it had sent; empty for any other run.
std::string SentText(const RunOutcome& outcome, const Translate& say);
// A run cut short: why, and the lines it had sent; empty for a run that went through.
std::string CutReportText(const RunOutcome& outcome, const Translate& say);

// A refused file for people: "FILE:LINE: KEY: what is wrong", the line and the key where there
// are any.
std::string ProfileErrorText(const ProfileError& error, const Translate& say);

}  // namespace kabinvox::unit
