#pragma once
// The PATH variable's list of folders as the registry holds it: entries between semicolons,
// where a double-quoted entry may hold a semicolon. Adding or removing the program's folder
// leaves every other entry, empty ones and the separators between them as they were.

#include <string>
#include <string_view>

namespace kabinvox::path {

// Whether the entry names the folder: quotes, trailing backslashes and the case of ASCII letters
// aside, as a user who edited the list by hand may have written it.
bool NamesFolder(std::wstring_view entry, std::wstring_view folder);

// The list with the folder at its end, or as it was when an entry names the folder already.
std::wstring WithFolder(std::wstring_view list, std::wstring_view folder);

// The list without the entries that name the folder.
std::wstring WithoutFolder(std::wstring_view list, std::wstring_view folder);

}  // namespace kabinvox::path
