/*
 * Edits a semicolon-separated folder list purely as text, returning a new string. Both edits split
 * the list with Entries and test the pieces with NamesFolder, which compares what Bare leaves of
 * each side. The pieces are views into the caller's list, so they last only as long as its text.
 */
#include "tools/path/PathList.h"

#include <algorithm>
#include <vector>

namespace kabinvox::path {

namespace {

// The entries as they are written, quotes included; n separators make n + 1 entries.
std::vector<std::wstring_view> Entries(std::wstring_view list) {
    std::vector<std::wstring_view> entries;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t at = 0; at < list.size(); ++at) {
        if (list[at] == L'"') quoted = !quoted;
        // An unclosed quote makes the rest of the list one entry.
        if (list[at] == L';' && !quoted) {
            entries.push_back(list.substr(start, at - start));
            start = at + 1;
        }
    }
    // Even an empty list yields one empty entry, so WithFolder may call back().
    entries.push_back(list.substr(start));
    return entries;
}

std::wstring Bare(std::wstring_view entry) {
    std::wstring bare;
    std::ranges::copy_if(entry, std::back_inserter(bare), [](wchar_t c) { return c != L'"'; });
    while (!bare.empty() && (bare.back() == L'\\' || bare.back() == L'/')) bare.pop_back();
    return bare;
}

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

}  // namespace

bool NamesFolder(std::wstring_view entry, std::wstring_view folder) {
    const std::wstring a = Bare(entry);
    const std::wstring b = Bare(folder);
    // An entry of nothing but quotes or slashes is bare of any name and matches no folder.
    return !a.empty() && std::ranges::equal(a, b, [](wchar_t x, wchar_t y) {
        return AsciiLower(x) == AsciiLower(y);
    });
}

std::wstring WithFolder(std::wstring_view list, std::wstring_view folder) {
    const auto entries = Entries(list);
    if (std::ranges::any_of(entries, [&](auto entry) { return NamesFolder(entry, folder); }))
        return std::wstring(list);
    const std::wstring entry = folder.find(L';') == std::wstring_view::npos
                                   ? std::wstring(folder)
                                   : L'"' + std::wstring(folder) + L'"';
    // After "A;" the folder fills the empty last entry, giving "A;F", not "A;;F".
    if (list.empty() || entries.back().empty()) return std::wstring(list) + entry;
    return std::wstring(list) + L';' + entry;
}

std::wstring WithoutFolder(std::wstring_view list, std::wstring_view folder) {
    std::wstring kept;
    bool first = true;
    for (const std::wstring_view entry : Entries(list)) {
        if (NamesFolder(entry, folder)) continue;
        // Testing kept.empty() instead would lose the leading separator of ";A".
        if (!first) kept += L';';
        kept += entry;
        first = false;
    }
    return kept;
}

}  // namespace kabinvox::path
