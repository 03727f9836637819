/*
 * Holds one language for the whole process and picks texts by it: Say chooses from a pair written
 * in the code, Shown looks a Russian source up in a table. Until UseLanguage is called, both
 * answer in English.
 */
#include "tools/ctl/Language.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kabinvox::ctl {

namespace {

Language used = Language::English;

// Russian source, English translation; the table is made from the window's translation file.
constexpr std::pair<std::string_view, std::string_view> kEnglishShownTexts[] = {
#include "EnglishTexts.inc"
};

}  // namespace

std::optional<Language> LanguageNamed(std::string_view name) {
    if (name == "en") return Language::English;
    if (name == "ru") return Language::Russian;
    return std::nullopt;
}

Language SystemLanguage() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Language::Russian
                                                                     : Language::English;
#else
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset: with LC_ALL empty, LC_MESSAGES unset and
        // LANG=ru_RU.UTF-8 the answer is Russian.
        if (value == nullptr || *value == '\0') continue;
        return std::string_view(value).starts_with("ru") ? Language::Russian : Language::English;
    }
    return Language::English;
#endif
}

void UseLanguage(Language language) { used = language; }

Language UsedLanguage() { return used; }

std::string_view Say(const Text& text) {
    return used == Language::Russian ? text.russian : text.english;
}

std::size_t Columns(std::string_view utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "канал" is 10 bytes but
    // 5 columns.
    return static_cast<std::size_t>(std::ranges::count_if(
        utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

std::string_view Shown(std::string_view russian) {
    if (used == Language::Russian) return russian;
    for (const auto& [source, english] : kEnglishShownTexts)
        if (source == russian) return english;
    // A text without a table entry is shown in Russian rather than lost.
    return russian;
}

}  // namespace kabinvox::ctl
