/*
 * Turns Windows-1251 bytes into UTF-16, one code unit per byte and with no state between calls.
 * ASCII passes through, the irregular middle range goes through a table, and the alphabet is
 * computed as an offset.
 */
#include "ui/CodePage.h"

#include <array>
#include <cstddef>

namespace kabinvox::ui {

namespace {

// 0x80 to 0xBF; from 0xC0 on the code page runs through the Cyrillic alphabet, А to я.
constexpr std::array<char16_t, 64> kHighRow = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\uFFFD', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};
constexpr unsigned kFirstLetter = 0xC0;
// The last byte, 0xFF, lies 63 past 0xC0 and gives U+0410 + 63 = U+044F, я.
constexpr char16_t kCapitalA = u'\u0410';

}  // namespace

QString FromWindows1251(std::string_view bytes) {
    // Left uninitialized, which holds only because the loop writes exactly one character for each
    // byte.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 on would be negative and pass the first test.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            *out++ = QChar(b);
        else if (b < kFirstLetter)
            *out++ = QChar(kHighRow[b - 0x80U]);
        else
            *out++ = QChar(static_cast<char16_t>(kCapitalA + (b - kFirstLetter)));
    }
    return text;
}

}  // namespace kabinvox::ui
