/*
 * Checks that one folder can be put into a semicolon-separated path list and taken out again
 * without disturbing the other entries. WithFolder and WithoutFolder each take the list and the
 * folder and give back the new list. Both must recognise the folder alike, whatever its quotes,
 * trailing backslash or Latin letter case, or an entry could be added twice or left behind. The
 * last test chains the two to show that one undoes the other.
 */
#include "tools/path/PathList.h"

#include <gtest/gtest.h>

namespace kabinvox::path {
namespace {

constexpr std::wstring_view kFolder = L"C:\\Users\\Иван\\AppData\\Local\\Programs\\Kabinvox";

TEST(PathListTest, TheFolderIsAddedOnceAtTheEndAndEverythingElseKeepsItsText) {
    struct Case {
        const char* name;
        std::wstring list;
        std::wstring expected;
    };
    // A separator is added only where the list has none at its end, so C:\Windows and C:\Windows;
    // give the same result. A folder already listed leaves the text untouched, its quotes and case
    // included.
    const Case cases[] = {
        {"an empty list", L"", std::wstring(kFolder)},
        {"one entry", L"C:\\Windows", std::wstring(L"C:\\Windows;") + std::wstring(kFolder)},
        {"a list ending in a separator", L"C:\\Windows;",
         std::wstring(L"C:\\Windows;") + std::wstring(kFolder)},
        {"variables, empty entries and a quoted semicolon",
         L"%SystemRoot%;;\"D:\\a;b\";%USERPROFILE%\\bin",
         std::wstring(L"%SystemRoot%;;\"D:\\a;b\";%USERPROFILE%\\bin;") + std::wstring(kFolder)},
        {"there already", std::wstring(L"A;") + std::wstring(kFolder) + L";B",
         std::wstring(L"A;") + std::wstring(kFolder) + L";B"},
        {"there already, written otherwise",
         L"A;\"c:\\users\\Иван\\appdata\\local\\programs\\kabinvox\\\"",
         L"A;\"c:\\users\\Иван\\appdata\\local\\programs\\kabinvox\\\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithFolder(c.list, kFolder), c.expected);
    }
    // Unquoted, the semicolon in the folder's name would split it into two entries.
    EXPECT_EQ(WithFolder(L"A", L"D:\\x;y"), L"A;\"D:\\x;y\"");
}

TEST(PathListTest, RemovingTakesEveryEntryOfTheFolderAndLeavesTheOthersAsTheyWere) {
    const std::wstring folder(kFolder);
    struct Case {
        const char* name;
        std::wstring list;
        std::wstring expected;
    };
    // An entry goes together with one separator, and empty entries stay: with F for the folder,
    // A;F;;B;F\;C; becomes A;;B;C;. Case is ignored for Latin letters but not for Cyrillic ones,
    // so ИВАН names another folder than Иван.
    const Case cases[] = {
        {"the folder alone", folder, L""},
        {"at the end", L"C:\\Windows;" + folder, L"C:\\Windows"},
        {"at the start", folder + L";C:\\Windows", L"C:\\Windows"},
        {"twice, between others", L"A;" + folder + L";;B;" + folder + L"\\;C;", L"A;;B;C;"},
        {"quoted, in another case", L"A;\"C:\\USERS\\Иван\\APPDATA\\LOCAL\\PROGRAMS\\KABINVOX\"",
         L"A"},
        {"not there", L"%SystemRoot%;\"D:\\a;b\";;", L"%SystemRoot%;\"D:\\a;b\";;"},
        // A folder whose name only begins like the program's is another folder.
        {"a longer name", L"A;" + folder + L"-old", L"A;" + folder + L"-old"},
        {"a Cyrillic letter in another case",
         L"C:\\Users\\ИВАН\\AppData\\Local\\Programs\\Kabinvox",
         L"C:\\Users\\ИВАН\\AppData\\Local\\Programs\\Kabinvox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithoutFolder(c.list, kFolder), c.expected);
    }
}

// But for a list that ended in a separator, which the added folder took as its own.
TEST(PathListTest, AddingThenRemovingGivesTheListBack) {
    // The empty list becomes the folder alone and must come back empty, with no separator left
    // over.
    const std::wstring_view lists[] = {L"", L"C:\\Windows",
                                       L"%SystemRoot%;;\"D:\\a;b\";%USERPROFILE%\\bin"};
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(WithoutFolder(WithFolder(lists[i], kFolder), kFolder), lists[i]);
    }
}

}  // namespace
}  // namespace kabinvox::path
