/*
 * Reads and edits INI text by cutting it into lines, keeping byte offsets for writing and trimmed
 * views for reading, both into the one owned string. Reading and writing share the same search, so
 * a write lands on the entry that a read would give. A write splices the string and then cuts it
 * again, as the earlier offsets and views no longer fit the changed bytes.
 */
#include "unit/IniText.h"

#include <algorithm>
#include <cctype>

namespace kabinvox::unit {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool Quoted(std::string_view text) {
    // The length test keeps a lone quote from counting as both ends; Parse relies on it when it
    // takes two characters off.
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// A line added takes the text's own line end, a new text's as the system writes them.
std::string_view NewlineFor(std::string_view text) {
    // The pair is looked for first, since a text with CR LF also passes the two tests below; one
    // pair anywhere decides for a mixed text.
    if (text.find("\r\n") != std::string_view::npos) return "\r\n";
    if (text.find('\n') != std::string_view::npos) return "\n";
    if (text.find('\r') != std::string_view::npos) return "\r";
    return kNewIniLineEnd;
}

}  // namespace

bool SameIniName(std::string_view a, std::string_view b) {
    // The size test keeps std::equal within b, and the cast is needed because std::tolower is
    // undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

IniText::IniText(std::string text) : text_(std::move(text)) { Parse(); }

void IniText::Parse() {
    lines_.clear();
    const std::string_view text = text_;
    std::size_t at = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        Span span;
        span.begin = at;
        span.end = end;
        span.next = std::min(end + 1, text.size());
        // CR LF is one line end: in "a\r\nb" end is 1 and next goes from 2 to 3, so no blank line
        // appears between.
        if (text.substr(end).starts_with("\r\n")) ++span.next;
        const std::string_view content = Trim(text.substr(at, span.end - at));
        const std::size_t close = content.find(']');
        const std::size_t equals = content.find('=');
        Line& line = span.line;
        // The order decides: empty content goes first because content[0] is read later, ";a=b" is
        // a comment before its '=' counts, and "[a=b" without ']' becomes an entry named "[a".
        // What fits no case stays Kind::Other.
        if (content.empty()) {
            line.kind = Kind::Blank;
        } else if (content.starts_with('[') && close != std::string_view::npos) {
            line.kind = Kind::Header;
            line.name = Trim(content.substr(1, close - 1));
            line.value = Trim(content.substr(close + 1));
        } else if (content[0] == ';' || content[0] == '#') {
            line.kind = Kind::Comment;
        } else if (equals != std::string_view::npos) {
            line.kind = Kind::Entry;
            line.name = Trim(content.substr(0, equals));
            line.value = Trim(content.substr(equals + 1));
            // Blanks inside the quotes stay, which is how SetValue preserves them.
            if (Quoted(line.value)) line.value = line.value.substr(1, line.value.size() - 2);
        }
        lines_.push_back(span);
        at = span.next;
    }
}

bool IniText::IsIni() const {
    for (const Span& span : lines_) {
        if (span.line.kind == Kind::Header) return true;
        if (span.line.kind == Kind::Other) return false;
    }
    // Reached without a header or a junk line: entries or comments alone do not make INI, an empty
    // text does.
    return std::ranges::all_of(lines_,
                               [](const Span& span) { return span.line.kind == Kind::Blank; });
}

std::vector<IniText::Line> IniText::Lines() const {
    std::vector<Line> lines;
    lines.reserve(lines_.size());
    for (const Span& span : lines_) lines.push_back(span.line);
    return lines;
}

IniText::Place IniText::Find(std::string_view section, std::string_view key) const {
    Place place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i].line;
        if (line.kind == Kind::Header) {
            if (inSection) break;
            inSection = SameIniName(line.name, section);
            // The header itself counts, so a section without entries still has a line to insert
            // after.
            if (inSection) place.last = i;
            continue;
        }
        if (!inSection) continue;
        if (line.kind != Kind::Blank) place.last = i;
        if (line.kind == Kind::Entry && !place.entry && SameIniName(line.name, key))
            place.entry = i;
    }
    return place;
}

std::optional<std::string> IniText::Value(std::string_view section, std::string_view key) const {
    const Place place = Find(section, key);
    if (!place.entry) return std::nullopt;
    return std::string(lines_[*place.entry].line.value);
}

bool IniText::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos) return false;
    // A value that would not read back as itself is written between quotes.
    const bool quote = Quoted(value) || Trim(value).size() != value.size();
    // The value "x", quotes included, is written as key=""x""; Parse takes off the outer pair and
    // gives it back whole.
    const std::string entry =
        std::string(key) + "=" + (quote ? "\"" : "") + std::string(value) + (quote ? "\"" : "");
    const std::string newline(NewlineFor(text_));
    const Place place = Find(section, key);
    if (place.entry) {
        const Span& line = lines_[*place.entry];
        text_.replace(line.begin, line.end - line.begin, entry);
    } else if (place.last) {
        const Span& line = lines_[*place.last];
        // The text's last line may lack a line end; it then gets one before the new entry.
        const bool ended = text_[line.next - 1] == '\n' || text_[line.next - 1] == '\r';
        text_.insert(line.next, ended ? entry + newline : newline + entry + newline);
    } else {
        if (!text_.empty() && !text_.ends_with('\n') && !text_.ends_with('\r') &&
            text_ != kByteOrderMark)
            text_ += newline;
        text_ += "[" + std::string(section) + "]" + newline + entry + newline;
    }
    Parse();
    return true;
}

}  // namespace kabinvox::unit
