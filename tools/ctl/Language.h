#pragma once
// kabinvox-ctl's language: English, or Russian where the system's language is Russian. Chosen
// once by main before anything is printed; the JSON form never changes with it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kabinvox::ctl {

enum class Language : std::uint8_t { English, Russian };

// One of the program's texts in both languages.
struct Text {
    std::string_view english;
    std::string_view russian;
};

// "en" or "ru"; nothing for any other word.
std::optional<Language> LanguageNamed(std::string_view name);
// POSIX: the first of LC_ALL, LC_MESSAGES and LANG that is set, Russian when it names "ru".
// Windows: the user's interface language.
Language SystemLanguage();

void UseLanguage(Language language);
Language UsedLanguage();

// The text in the language in use.
std::string_view Say(const Text& text);
// A text that a lower layer marks for people, whose source is Russian (a mode, a port error), in
// the language in use: English as the window's translation gives it.
std::string_view Shown(std::string_view russian);

// The columns a terminal gives the text: Cyrillic letters one each, combining marks none, East
// Asian wide letters two; never its bytes.
std::size_t Columns(std::string_view utf8);

// Label and value pairs, the values in one column two spaces after the widest label, or after
// `labelColumns` when that is wider.
std::string Aligned(const std::vector<std::pair<std::string, std::string>>& items,
                    std::size_t labelColumns = 0);

}  // namespace kabinvox::ctl
