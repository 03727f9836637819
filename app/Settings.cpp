/*
 * Reads and writes the settings as text in sections of key=value lines. ProfileText keeps the
 * whole text with a list of its lines; a lookup goes through Find, and SetValue changes one line
 * or adds what is missing, so comments, unknown keys and the order of lines survive a save.
 * LoadSettings turns a file into Settings, while SaveSettings reads the file anew, puts four keys
 * into its text and replaces it whole.
 */
#include "app/Settings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/SettingsFile.h"
#include "protocol/HexDigits.h"
#include "protocol/IntegerText.h"

namespace kabinvox::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    // Equal sizes are tested first because std::equal reads as many characters of b as a has; the
    // casts keep bytes above 127 from reaching std::tolower as negative numbers.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool Quoted(std::string_view text) {
    // The length keeps a single quote mark from counting as both ends.
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

}  // namespace

ProfileText::ProfileText(std::string text) : text_(std::move(text)) { Parse(); }

void ProfileText::Parse() {
    lines_.clear();
    const std::string_view text = text_;
    std::size_t at = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        Line line;
        // For "a=1\r\nb" the first line has begin 0, end 3 and next 5: end leaves out the line
        // break, next is past it.
        line.begin = at;
        line.next = lf == std::string_view::npos ? text.size() : lf + 1;
        line.end = lf == std::string_view::npos ? text.size() : lf;
        if (line.end > at && text[line.end - 1] == '\r') --line.end;
        const std::string_view content = Trim(text.substr(at, line.end - at));
        // "[Data] x" is a header named Data, but "[Data" is none. Only the first '=' splits, so
        // "A=b=c" gives the value "b=c".
        const std::size_t close = content.find(']');
        const std::size_t equals = content.find('=');
        if (content.starts_with('[') && close != std::string_view::npos) {
            line.header = true;
            line.name = Trim(content.substr(1, close - 1));
        } else if (!content.empty() && content[0] != ';' && content[0] != '#' &&
                   equals != std::string_view::npos) {
            line.entry = true;
            line.name = Trim(content.substr(0, equals));
            line.value = Trim(content.substr(equals + 1));
        }
        line.blank = content.empty();
        lines_.push_back(line);
        at = line.next;
    }
}

// place.last ends as the section's last line that is not blank, or its header, so that SetValue
// adds a key above the blank lines before the next section. The first of several equal keys
// counts, and a second section of the same name is not reached.
ProfileText::Place ProfileText::Find(std::string_view section, std::string_view key) const {
    Place place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.header) {
            if (inSection) break;
            inSection = SameName(line.name, section);
            if (inSection) place.last = i;
            continue;
        }
        if (!inSection) continue;
        if (!line.blank) place.last = i;
        if (line.entry && !place.entry && SameName(line.name, key)) place.entry = i;
    }
    return place;
}

std::optional<std::string> ProfileText::Value(std::string_view section,
                                              std::string_view key) const {
    const Place place = Find(section, key);
    // A missing key is nullopt, but "Key=" is an empty string.
    if (!place.entry) return std::nullopt;
    std::string_view value = lines_[*place.entry].value;
    if (Quoted(value)) value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool ProfileText::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    if (value.find('\n') != std::string_view::npos) return false;
    // A value that would not read back as itself is written between quotes.
    const bool quote = Quoted(value) || Trim(value).size() != value.size();
    // Value takes one pair of quotes off again, so a value that has its own pair is written with
    // two.
    const std::string entry =
        std::string(key) + "=" + (quote ? "\"" : "") + std::string(value) + (quote ? "\"" : "");
    const std::string newline = text_.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const Place place = Find(section, key);
    if (place.entry) {
        const Line& line = lines_[*place.entry];
        // Only up to line.end, so the line keeps its own line break.
        text_.replace(line.begin, line.end - line.begin, entry);
    } else if (place.last) {
        const Line& line = lines_[*place.last];
        // The last line of the text may lack its line break; without one put in first, the new
        // entry would run into that line.
        const bool ended = text_[line.next - 1] == '\n';
        text_.insert(line.next, ended ? entry + newline : newline + entry + newline);
    } else {
        if (!text_.empty() && !text_.ends_with('\n') && text_ != kByteOrderMark) text_ += newline;
        text_ += "[" + std::string(section) + "]" + newline + entry + newline;
    }
    // The lines hold positions in text_, which the change may have moved.
    Parse();
    return true;
}

std::string SettingsPathFor(const std::string& executablePath) {
    return fs::path(executablePath).replace_extension(".ini").string();
}

std::optional<Language> LanguageByName(std::string_view name) {
    if (SameName(name, "en")) return Language::English;
    if (SameName(name, "ru")) return Language::Russian;
    return std::nullopt;
}

Settings SettingsFromText(std::string_view text) {
    const ProfileText profile{std::string(text)};
    const auto value = [&](const char* section, const char* key) {
        return profile.Value(section, key);
    };
    const auto integer = [&](const char* section, const char* key) -> std::optional<int> {
        const std::optional<std::string> found = value(section, key);
        if (!found) return std::nullopt;
        return protocol::ParseInteger(*found);
    };
    Settings settings;
    settings.left = integer(keys::kDataSection, keys::kLeft);
    settings.top = integer(keys::kDataSection, keys::kTop);
    settings.portName = value(keys::kConnectionSection, keys::kPortName).value_or("");
    settings.baudRate = value(keys::kConnectionSection, keys::kBaudRate).value_or("");
    // A key that does not parse leaves the default of Settings.
    if (auto key = protocol::ParseHex4(value(keys::kDeviceSection, keys::kCommandKey).value_or(""),
                                       protocol::HexLetters::Either))
        settings.commandKey = *key;
    settings.language = LanguageByName(value(keys::kDataSection, keys::kLanguage).value_or(""));
    return settings;
}

std::optional<std::string> TextWithSettings(std::string text, const Settings& settings) {
    ProfileText profile(std::move(text));
    const auto integer = [](const std::optional<int>& value) {
        return value ? std::to_string(*value) : std::string();
    };
    const bool written =
        profile.SetValue(keys::kDataSection, keys::kLeft, integer(settings.left)) &&
        profile.SetValue(keys::kDataSection, keys::kTop, integer(settings.top)) &&
        profile.SetValue(keys::kConnectionSection, keys::kPortName, settings.portName) &&
        profile.SetValue(keys::kConnectionSection, keys::kBaudRate, settings.baudRate);
    // A value with a line break fails SetValue, and the half-changed text is thrown away.
    if (!written) return std::nullopt;
    return profile.Text();
}

Settings LoadSettings(const std::string& path) {
    std::string text;
    if (ReadSettingsText(path, text) != FileState::Read) return {};
    return SettingsFromText(text);
}

// Gives the first path that is no link itself, which need not exist: a link to a missing file
// leads to that file's path. A relative target counts from the link's directory: /a/s.ini pointing
// to ../b/s.ini becomes /a/../b/s.ini. A circle of links runs into the limit and gives nullopt.
std::optional<fs::path> FollowLinks(fs::path path) {
    constexpr int kMostLinks = 40;  // the system's own limit
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

SettingsFiles ChooseSettingsFiles(const std::string& besideExecutable, const std::string& perUser) {
    if (CanWrite(besideExecutable)) return {besideExecutable};
    std::error_code error;
    // The per-user file is read once it is there; before that the file beside the executable is
    // read and the per-user one written.
    const bool perUserExists =
        fs::symlink_status(perUser, error).type() != fs::file_type::not_found && !error;
    return {perUserExists ? perUser : besideExecutable, perUser};
}

bool SaveSettings(const SettingsFiles& files, const Settings& settings) {
    const std::optional<fs::path> target = FollowLinks(files.write);
    if (!target) return false;
    // A file that exists but cannot be read is not replaced by four keys alone.
    std::string text;
    const FileState state = ReadSettingsText(target->string(), text);
    if (state == FileState::Unreadable) return false;
    // The first save to a new place starts from the text of the file the settings were read from,
    // so its other keys come along; if that read fails, the new text starts empty.
    if (state == FileState::Missing && files.read != files.write &&
        ReadSettingsText(files.read, text) != FileState::Read)
        text.clear();
    if (state == FileState::Read && !MayOverwrite(*target)) return false;
    const std::optional<std::string> written = TextWithSettings(std::move(text), settings);
    if (!written) return false;
    std::error_code error;
    if (target->has_parent_path()) fs::create_directories(target->parent_path(), error);
    return ReplaceWhole(*target, *written);
}

}  // namespace kabinvox::app
