// The unit's bytes as the window's text.

#include <gtest/gtest.h>

#include <string>

#include "ui/CodePage.h"

namespace kabinvox::testing {
namespace {

TEST(CodePageTest, BytesShowAsTheirWindows1251Characters) {
    struct Case {
        unsigned char byte;
        char16_t shown;
    };
    // Both ends of the ASCII and Cyrillic ranges, and bytes whose characters lie scattered. 0x98
    // has no character in Windows-1251 and comes out as the replacement character.
    const Case cases[] = {
        {0x20, u' '}, {0x41, u'A'},      {0x7F, u'\u007F'}, {0x80, u'Ђ'},      {0x88, u'€'},
        {0x96, u'–'}, {0x98, u'\uFFFD'}, {0x9F, u'џ'},      {0xA0, u'\u00A0'}, {0xA5, u'Ґ'},
        {0xA8, u'Ё'}, {0xAA, u'Є'},      {0xB2, u'І'},      {0xB8, u'ё'},      {0xB9, u'№'},
        {0xBF, u'ї'}, {0xC0, u'А'},      {0xC5, u'Е'},      {0xDF, u'Я'},      {0xE0, u'а'},
        {0xE9, u'й'}, {0xFF, u'я'},
    };
    for (const Case& c : cases) {
        // As an int the byte is printed as a number, not as a raw character.
        SCOPED_TRACE(static_cast<int>(c.byte));
        const QString text = ui::FromWindows1251(std::string(1, static_cast<char>(c.byte)));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text.front().unicode(), c.shown);
    }
    EXPECT_EQ(ui::FromWindows1251("rs> \xCF\xF0\xE8\xE2\xE5\xF2\r"),
              QStringLiteral("rs> Привет\r"));
    // The length is given because the literal would otherwise end at its zero byte; the text must
    // keep all three characters.
    EXPECT_EQ(ui::FromWindows1251(std::string("a\0b", 3)),
              QString(QStringLiteral("a")) + QChar(0) + 'b');
}

}  // namespace
}  // namespace kabinvox::testing
