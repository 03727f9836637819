#pragma once
// The INI text editor that the settings file and the unit profiles are read and written with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kabinvox::unit {

// How the lines of a new INI text end: as the system's own INI functions end them.
#ifdef _WIN32
inline constexpr std::string_view kNewIniLineEnd = "\r\n";
#else
inline constexpr std::string_view kNewIniLineEnd = "\n";
#endif

// Whether two section or key names are the same name: ASCII letters compare without case.
bool SameIniName(std::string_view a, std::string_view b);

// An INI file's text as the profile-string functions see it, parsed once for reading and
// writing alike: lines end with a line feed, a CR or both; a line "[name]" opens a section
// (whatever follows its ']' does not count), "key=value" is an entry of the section above it,
// names compare without regard to case, blanks around names and values do not count, lines
// that begin with ';' or '#' and every other line are no entries. Only the first section of a
// name and the first entry of a key in it count. A UTF-8 byte-order mark at the start is skipped
// and kept; any other byte, NUL included, is text like the rest.
class IniText {
  public:
    enum class Kind : std::uint8_t { Blank, Comment, Header, Entry, Other };
    // One line as the reader sees it: a section's or an entry's name, an entry's value as Value
    // gives it, or what follows a section's ']'.
    struct Line {
        Kind kind = Kind::Other;
        std::string_view name;
        std::string_view value;
    };

    explicit IniText(std::string text);

    // The entry's value, enclosing double quotes stripped; none without such an entry.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Makes Value give the value: the entry that Value reads is rewritten where it stands, a
    // missing entry goes after the last line of the section Value reads, a missing section at
    // the end; every other byte stays. A line added ends as the text's lines do, or as the
    // system's do in a text without a line end. False, and nothing changed, for a value that
    // holds a line end (LF or CR), which no entry can hold.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    const std::string& Text() const { return text_; }
    // Whether the text is INI at all: blank, or a section with nothing but entries, comments and
    // blank lines before it. A file of another format is not; a line of junk inside a section
    // is no more than a line that is no entry.
    bool IsIni() const;
    // Every line of the text in its order, the first at index 0; valid until the next SetValue.
    std::vector<Line> Lines() const;

  private:
    struct Span {
        std::size_t begin = 0;  // the line's first byte, after a byte-order mark
        std::size_t end = 0;    // after its content, before its line end
        std::size_t next = 0;   // after its line end
        Line line;
    };
    struct Place {
        std::optional<std::size_t> entry;  // the line of the entry read
        std::optional<std::size_t> last;   // the section's last line that is not blank
    };
    void Parse();
    Place Find(std::string_view section, std::string_view key) const;

    std::string text_;
    std::vector<Span> lines_;
};

}  // namespace kabinvox::unit
