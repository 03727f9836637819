/*
 * Holds the language the program speaks, picks texts by it, and lays out labels and values by
 * display width rather than by bytes. UseLanguage sets the one shared variable that Say and Shown
 * read at each call, so a later change affects only texts fetched after it.
 */
#include "tools/ctl/Language.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kabinvox::ctl {

namespace {

// Plain variable without a lock: set it before starting threads that read it.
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
    // The first variable that is set and not empty decides, in POSIX order of precedence: LC_ALL=C
    // with LANG=ru_RU.UTF-8 gives English.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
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

namespace {

// The code point at `at`, and the index after it; a stray byte counts as one character.
char32_t NextCodePoint(std::string_view utf8, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    const std::size_t more = lead >= 0xF0U ? 3 : lead >= 0xE0U ? 2 : lead >= 0xC0U ? 1 : 0;
    // Masks the length bits off the lead byte. For D0 96, `more` is 1 and the mask 0x1F, leaving
    // 0x10; the loop then makes 0x10 << 6 | 0x16 = 0x416.
    char32_t code = more == 0 ? lead : lead & (0x3FU >> more);
    for (std::size_t i = 0; i < more && at < utf8.size(); ++i) {
        const auto next = static_cast<unsigned char>(utf8[at]);
        // The byte is left unread, so the next call starts a new character at it.
        if ((next & 0xC0U) != 0x80U) break;
        code = (code << 6) | (next & 0x3FU);
        ++at;
    }
    return code;
}

bool Within(char32_t code, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
    return std::ranges::any_of(
        ranges, [code](const auto& range) { return code >= range.first && code <= range.second; });
}

std::size_t Width(char32_t code) {
    // Combining marks, zero-width characters and variation selectors take no column of their own.
    if (Within(code, {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x200B, 0x200F}, {0xFE00, 0xFE0F}}))
        return 0;
    // East Asian wide and fullwidth forms and emoji take two columns.
    if (Within(code, {{0x1100, 0x115F},
                      {0x2E80, 0xA4CF},
                      {0xAC00, 0xD7A3},
                      {0xF900, 0xFAFF},
                      {0xFE30, 0xFE4F},
                      {0xFF00, 0xFF60},
                      {0xFFE0, 0xFFE6},
                      {0x1F300, 0x1F64F},
                      {0x1F900, 0x1F9FF},
                      {0x20000, 0x3FFFD}}))
        return 2;
    return 1;
}

}  // namespace

std::size_t Columns(std::string_view utf8) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < utf8.size();) columns += Width(NextCodePoint(utf8, at));
    return columns;
}

std::string Aligned(const std::vector<std::pair<std::string, std::string>>& items,
                    std::size_t labelColumns) {
    // At least as wide as every label, so the padding below cannot underflow. Labels of 3 and 5
    // columns with a `labelColumns` of 0 get 4 and 2 spaces.
    std::size_t widest = labelColumns;
    for (const auto& [label, value] : items) widest = std::max(widest, Columns(label));
    std::string out;
    for (const auto& [label, value] : items)
        out += value.empty() ? label + '\n'
                             : label + std::string(widest + 2 - Columns(label), ' ') + value + '\n';
    return out;
}

// Matches the whole text exactly; one without a translation comes back as it was, still viewing
// the caller's memory.
std::string_view Shown(std::string_view russian) {
    if (used == Language::Russian) return russian;
    for (const auto& [source, english] : kEnglishShownTexts)
        if (source == russian) return english;
    return russian;
}

}  // namespace kabinvox::ctl
