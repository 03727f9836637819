// Unit profile files: what a text gives or why it is refused, the text a save leaves, and the
// files that are read and written.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/support/SystemLineEnd.h"
#include "tools/ctl/Language.h"
#include "unit/ProfileText.h"
#include "unit/UnitProfile.h"

namespace kabinvox::testing {
namespace {

// A refusal as kabinvox-ctl words it in English, from the window's translation.
std::string English(const unit::ProfileError& error) {
    // The callback returns an owned string for each text, so the tests compare whole sentences and
    // notice a change of wording as well as a change of rule.
    return unit::ProfileErrorText(
        error, [](std::string_view text) { return std::string(ctl::Shown(text)); });
}

using namespace std::string_literals;
using unit::ProfileFromText;
using unit::Setting;
using unit::UnitProfile;

const std::string kHeader = "[Profile]\nFormatVersion=1\n";

// Fills in the six settings alone; version, time and port keep their defaults. std::nullopt, or {}
// for short, is an absent key. Handsets is a number here where the file has a word: 0 NONE, 1
// DRIVER, 2 PASSENGER, 3 BOTH.
UnitProfile Profile(std::optional<int> handsets, std::optional<int> driverSpeaker,
                    std::optional<int> driverHandset, std::optional<int> passengerSpeaker,
                    std::optional<int> passengerHandset, std::optional<int> maxTalk) {
    UnitProfile profile;
    // The positions are the ones that profile[Setting::...] looks up. Two values swapped here
    // would still compile, as all six have one type.
    profile.values = {handsets,         driverSpeaker,    driverHandset,
                      passengerSpeaker, passengerHandset, maxTalk};
    return profile;
}

// What reading gives: the profile, or the message that names the file, the line and the key.
TEST(UnitProfileText, ATextGivesItsValuesOrARefusalThatNamesTheLineAndTheKey) {
    // With a profile the text must be read and message is not looked at; without one the text must
    // be refused in just these words.
    struct Case {
        const char* name;
        std::string text;
        std::optional<UnitProfile> profile;  // none: refused
        std::string message = {};
    };
    UnitProfile full = Profile(3, -20, -10, 0, 6, 10);
    full.unitVersion = "0205";
    full.savedAt = "2026-12-25T14:55:00Z";
    full.port = "/dev/ttyUSB0";
    const Case cases[] = {
        {"every key",
         kHeader + "Handsets=BOTH\nDriverSpeakerDb=-20\nDriverHandsetDb=-10\nPassengerSpeakerDb=0\n"
                   "PassengerHandsetDb=6\nMaxTalkMinutes=10\nUnitVersion=0205\n"
                   "SavedAt=2026-12-25T14:55:00Z\nPort=/dev/ttyUSB0\n",
         full},
        {"only the format version: nothing to set", kHeader, UnitProfile{}},
        {"an empty value and a missing key are absent",
         kHeader + "DriverSpeakerDb=\nMaxTalkMinutes=30\n",
         Profile(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 30)},
        {"names and words in any case, blanks, quotes, comments, CRLF and a byte-order mark",
         "\xEF\xBB\xBF; mine\r\n[profile]\r\n formatversion = 1 \r\n# note\r\n\r\n"
         "handsets = passenger\r\ndriverspeakerdb=\"-40\"\r\n",
         Profile(2, -40, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {"other sections and unknown keys do not count",
         "[Other]\nDriverSpeakerDb=99\nnot an entry\n" + kHeader +
             "Colour=blue\nHandsets=NONE\n[Profile.notes]\nMaxTalkMinutes=x\n",
         Profile(0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {"CR-only line ends are line ends", "; mine\r[Profile]\rFormatVersion=1\rHandsets=DRIVER\r",
         Profile(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {"a sign before a decimal number", kHeader + "DriverSpeakerDb=+6\nMaxTalkMinutes=007\n",
         Profile(std::nullopt, 6, std::nullopt, std::nullopt, std::nullopt, 7)},
        {"empty", "", std::nullopt, "p.ini: the file is empty"},
        {"blank lines only", "\n \r\n\t\n", std::nullopt, "p.ini: the file is empty"},
        {"binary",
         kHeader + "Handsets=BOTH\n\x7F"
                   "ELF\x02\x01\n"s,
         std::nullopt, "p.ini:4: binary data (a byte 0x7F), not a profile"},
        {"a NUL byte", kHeader + "Port=COM3\0\n"s, std::nullopt,
         "p.ini:3: binary data (a byte 0x00), not a profile"},
        {"no section", "FormatVersion=1\nHandsets=BOTH\n", std::nullopt,
         "p.ini: no [Profile] section"},
        {"cut short inside the section's name", "; A Kabinvox unit profile\n[Prof", std::nullopt,
         "p.ini: no [Profile] section"},
        {"cut short inside a key", kHeader + "Handsets=BOTH\nDriverSpea", std::nullopt,
         "p.ini:4: not a KEY=VALUE line; is the file cut short?"},
        {"cut short inside a value", kHeader + "DriverSpeakerDb=-", std::nullopt,
         "p.ini:3: DriverSpeakerDb: \"-\" is not a whole number"},
        {"cut short before the format version", "[Profile]\n", std::nullopt,
         "p.ini: FormatVersion: missing from the [Profile] section"},
        {"a future format version, named before its values",
         "[Profile]\nHandsets=SOME\n"
         "FormatVersion=2\n",
         std::nullopt, "p.ini:3: FormatVersion: 2 is newer than this program reads (1)"},
        {"a format version that is no number", "[Profile]\nFormatVersion=one\n", std::nullopt,
         "p.ini:2: FormatVersion: \"one\" is not a whole number"},
        {"format version 0", "[Profile]\nFormatVersion=0\n", std::nullopt,
         "p.ini:2: FormatVersion: 0 is out of range: from 1 to 1"},
        {"a duplicate key, in another case", kHeader + "MaxTalkMinutes=5\nmaxtalkminutes=6\n",
         std::nullopt, "p.ini:4: maxtalkminutes: given a second time (first on line 3)"},
        {"a duplicate format version", kHeader + "FormatVersion=1\n", std::nullopt,
         "p.ini:3: FormatVersion: given a second time (first on line 2)"},
        {"a second section", kHeader + "[Other]\n[PROFILE]\nHandsets=BOTH\n", std::nullopt,
         "p.ini:4: a second [Profile] section"},
        {"a volume below the range", kHeader + "PassengerSpeakerDb=-41\n", std::nullopt,
         "p.ini:3: PassengerSpeakerDb: -41 is out of range: from -40 to 6 dB"},
        {"a volume above the range", kHeader + "DriverHandsetDb=7\n", std::nullopt,
         "p.ini:3: DriverHandsetDb: 7 is out of range: from -40 to 6 dB"},
        {"the unavailable channel's -90 dB is no value", kHeader + "DriverHandsetDb=-90\n",
         std::nullopt, "p.ini:3: DriverHandsetDb: -90 is out of range: from -40 to 6 dB"},
        {"a maximum talk time of 0", kHeader + "MaxTalkMinutes=0\n", std::nullopt,
         "p.ini:3: MaxTalkMinutes: 0 is out of range: from 1 to 30 min"},
        {"a maximum talk time of 31", kHeader + "MaxTalkMinutes=31\n", std::nullopt,
         "p.ini:3: MaxTalkMinutes: 31 is out of range: from 1 to 30 min"},
        {"a volume with its unit", kHeader + "DriverSpeakerDb=-20 dB\n", std::nullopt,
         "p.ini:3: DriverSpeakerDb: \"-20 dB\" is not a whole number"},
        {"a fraction", kHeader + "MaxTalkMinutes=2.5\n", std::nullopt,
         "p.ini:3: MaxTalkMinutes: \"2.5\" is not a whole number"},
        {"a number too big for any integer", kHeader + "MaxTalkMinutes=99999999999\n", std::nullopt,
         "p.ini:3: MaxTalkMinutes: \"99999999999\" is not a whole number"},
        {"handsets as a number", kHeader + "Handsets=3\n", std::nullopt,
         "p.ini:3: Handsets: \"3\" is not NONE, DRIVER, PASSENGER or BOTH"},
        {"hexadecimal was taken for a volume", kHeader + "DriverSpeakerDb=-0x28\n", std::nullopt,
         "p.ini:3: DriverSpeakerDb: \"-0x28\" is not a whole number"},
        {"hexadecimal was taken for minutes", kHeader + "MaxTalkMinutes=$6\n", std::nullopt,
         "p.ini:3: MaxTalkMinutes: \"$6\" is not a whole number"},
        {"hexadecimal was taken for the format version", "[Profile]\nFormatVersion=0x1\n",
         std::nullopt, "p.ini:2: FormatVersion: \"0x1\" is not a whole number"},
        {"a line without a key was taken", kHeader + "=5\n", std::nullopt,
         "p.ini:3: a value without a key"},
        {"text after a section's bracket was dropped", "[Profile] FormatVersion=1\n", std::nullopt,
         "p.ini:1: text after the ']' of a section line"},
        {"text after another section's bracket", "[Notes]x\n" + kHeader, std::nullopt,
         "p.ini:1: text after the ']' of a section line"},
        {"a CR-only file read as one line", "[Profile]\rFormatVersion=1\rMaxTalkMinutes=99\r",
         std::nullopt, "p.ini:3: MaxTalkMinutes: 99 is out of range: from 1 to 30 min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text comes from the case; p.ini is just the name that messages begin with.
        const auto read = ProfileFromText(c.text, "p.ini");
        if (c.profile) {
            // ASSERT and not EXPECT, since std::get of the other alternative throws. The text
            // after << is built only when the assertion fails, which is when the result does hold
            // an error.
            ASSERT_TRUE(std::holds_alternative<UnitProfile>(read))
                << English(std::get<unit::ProfileError>(read));
            EXPECT_EQ(std::get<UnitProfile>(read), *c.profile);
        } else {
            ASSERT_TRUE(std::holds_alternative<unit::ProfileError>(read));
            EXPECT_EQ(English(std::get<unit::ProfileError>(read)), c.message);
        }
    }
}

// The old text is empty, so every line comes from the save: a comment that says what the file is
// for, then the keys in a fixed order. DriverHandsetDb= and PassengerHandsetDb= stay without a
// value, which reading takes as absent.
TEST(UnitProfileText, ANewProfileSaysWhatItIsAndWritesAnAbsentVolumeEmpty) {
    UnitProfile profile = Profile(1, -20, std::nullopt, 6, std::nullopt, 30);
    profile.unitVersion = "0205";
    profile.savedAt = "2026-12-25T14:55:00Z";
    profile.port = "COM3";
    // Its lines end as the system's INI functions end them.
    const std::string& n = kSystemLineEnd;
    std::string expected;
    for (const char* line :
         {"; A Kabinvox unit profile: kabinvox-ctl profile apply FILE sets a unit up from it.",
          "[Profile]", "FormatVersion=1", "Handsets=DRIVER", "DriverSpeakerDb=-20",
          "DriverHandsetDb=", "PassengerSpeakerDb=6", "PassengerHandsetDb=", "MaxTalkMinutes=30",
          "UnitVersion=0205", "SavedAt=2026-12-25T14:55:00Z", "Port=COM3"})
        expected += line + n;
    EXPECT_EQ(unit::TextWithProfile("", profile), expected);
    // A line feed inside a value would start a line of its own, here one that reads as a section,
    // so no text is given.
    profile.port = "COM3\n[Injected]";
    EXPECT_FALSE(unit::TextWithProfile("", profile));
}

// A person's comments, another section and keys of a newer program survive a rewrite where
// they stand; the values are rewritten where they stand, an absent one emptied.
TEST(UnitProfileText, ARewriteKeepsUnknownKeysCommentsAndOrder) {
    // The profile is changed in three ways below: a value rewritten in place (10 to 12), one
    // emptied (-5 to absent), and two set whose keys this text lacks, Handsets and Port.
    // DriverSpeakerDb is not touched and must stay -30.
    const std::string before =
        "; fleet 12, set by Ivan\r\n[Fleet]\r\nVehicles=12\r\n[Profile]\r\nFormatVersion=1\r\n"
        "Colour=blue\r\nMaxTalkMinutes=10\r\n; the passenger's handset is broken\r\n"
        "DriverSpeakerDb=-30\r\nPassengerHandsetDb=-5\r\nNextYear = \"maybe\"\r\n";
    auto read = ProfileFromText(before, "p.ini");
    ASSERT_TRUE(std::holds_alternative<UnitProfile>(read));
    UnitProfile profile = std::get<UnitProfile>(read);
    profile[Setting::MaxTalkTime] = 12;
    profile[Setting::PassengerHandset] = std::nullopt;
    profile[Setting::Handsets] = 3;
    profile.port = "/dev/ttyUSB1";
    const auto after = unit::TextWithProfile(before, profile);
    ASSERT_TRUE(after);
    // The keys that the old text lacks follow its last line, in the order a new profile has them,
    // empty where there is no value. They end in CRLF like the lines before them, whatever the
    // system's own line end is. NextYear keeps even its blanks and quotes.
    EXPECT_EQ(
        *after,
        "; fleet 12, set by Ivan\r\n[Fleet]\r\nVehicles=12\r\n[Profile]\r\nFormatVersion=1\r\n"
        "Colour=blue\r\nMaxTalkMinutes=12\r\n; the passenger's handset is broken\r\n"
        "DriverSpeakerDb=-30\r\nPassengerHandsetDb=\r\nNextYear = \"maybe\"\r\n"
        "Handsets=BOTH\r\nDriverHandsetDb=\r\nPassengerSpeakerDb=\r\nUnitVersion=\r\n"
        "SavedAt=\r\nPort=/dev/ttyUSB1\r\n");
    // Keys written empty must read back as absent, or this profile would differ from the one that
    // was saved.
    const auto reread = ProfileFromText(*after, "p.ini");
    ASSERT_TRUE(std::holds_alternative<UnitProfile>(reread));
    EXPECT_EQ(std::get<UnitProfile>(reread), profile);
}

// A folder of the test's own, removed at its end.
class ProfileFiles : public ::testing::Test {
  protected:
    ProfileFiles() {
        // Other checkouts on the machine may run the same test at the same time.
        std::random_device random;
        // create_directory returns false when the folder exists already, and then another name is
        // drawn. Other failures, such as a temporary folder that cannot be written, throw and so
        // end the loop.
        do {
            folder_ = std::filesystem::temp_directory_path() /
                      ("kabinvox-profile-" + std::to_string(random()) + std::to_string(random()));
        } while (!std::filesystem::create_directory(folder_));
    }
    ~ProfileFiles() override { std::filesystem::remove_all(folder_); }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // Binary, so that line ends reach the file as the test spells them; Windows would turn each
    // line feed into CRLF. The stream is a temporary that closes with the statement, so the next
    // call sees the whole text.
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    // Gives the bytes as they are. A file that cannot be opened gives an empty string, the same as
    // an empty file.
    std::string Read(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

  private:
    std::filesystem::path folder_;
};

TEST_F(ProfileFiles, ASavedProfileLoadsAsItWasAndARewriteKeepsWhatItDoesNotKnow) {
    // Volumes at both ends of the range, -40 and 6, with one absent and one 0 beside them: 0 dB is
    // a value and must not be taken for a missing one.
    UnitProfile profile = Profile(2, -40, 6, std::nullopt, 0, 1);
    profile.savedAt = "2026-12-25T14:55:00Z";
    ASSERT_EQ(unit::SaveProfile(Path("unit.ini"), profile), std::nullopt);
    auto loaded = unit::LoadProfile(Path("unit.ini"));
    ASSERT_TRUE(std::holds_alternative<UnitProfile>(loaded));
    EXPECT_EQ(std::get<UnitProfile>(loaded), profile);

    const std::string& n = kSystemLineEnd;
    // The section comes after the profile's keys, so a save that merely appended its keys to the
    // file would put them under [Notes].
    Write("unit.ini", Read("unit.ini") + "[Notes]" + n + "Text=keep me" + n);
    profile[Setting::MaxTalkTime] = 2;
    ASSERT_EQ(unit::SaveProfile(Path("unit.ini"), profile), std::nullopt);
    // MaxTalkMinutes goes from 1 to 2 where it stands, the keys without a value stay as empty
    // entries, and [Notes] is still last.
    EXPECT_TRUE(Read("unit.ini")
                    .ends_with("MaxTalkMinutes=2" + n + "UnitVersion=" + n +
                               "SavedAt=2026-12-25T14:55:00Z" + n + "Port=" + n + "[Notes]" + n +
                               "Text=keep me" + n))
        << Read("unit.ini");
}

TEST_F(ProfileFiles, AFileThatIsNoProfileIsNeitherReadNorReplaced) {
    const std::string settings = "[Connection]\nPortName=COM3\n";
    Write("kabinvox.ini", settings);
    Write("future.ini", "[Profile]\nFormatVersion=2\nHandsets=BOTH\n");
    std::filesystem::create_directory(Path("folder.ini"));
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    };
    // message is what follows the path: it starts with a line number, as in ":2:", when one line
    // is the reason, and has none when it is the whole file.
    const Case cases[] = {
        {"missing", "none.ini", ": no such file"},
        {"a folder, which a save called unreadable", "folder.ini", ": not a regular file"},
        {"the panel's settings", "kabinvox.ini", ": no [Profile] section"},
        {"a newer program's profile", "future.ini",
         ":2: FormatVersion: 2 is newer than this program reads (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = unit::LoadProfile(Path(c.file));
        ASSERT_TRUE(std::holds_alternative<unit::ProfileError>(loaded));
        EXPECT_EQ(English(std::get<unit::ProfileError>(loaded)), Path(c.file) + c.message);
        // A missing file is no ground to refuse a save, which creates it, so this case is for
        // loading alone.
        if (c.file == "none.ini") continue;
        // Each {} is an absent setting. The save must give the same refusal as the load, word for
        // word.
        const auto saved = unit::SaveProfile(Path(c.file), Profile(3, {}, {}, {}, {}, {}));
        ASSERT_TRUE(saved);
        EXPECT_EQ(English(*saved), Path(c.file) + c.message);
    }
    EXPECT_EQ(Read("kabinvox.ini"), settings);
    EXPECT_EQ(Read("future.ini"), "[Profile]\nFormatVersion=2\nHandsets=BOTH\n");
}

// A file past the limit is refused from its size: a sparse one of 4 GB was read whole, and
// took as much memory, or ended the program where the address space is limited.
TEST_F(ProfileFiles, AFileLargerThanTheLimitIsRefusedUnread) {
    const std::string valid = kHeader + "MaxTalkMinutes=5\n";
    // Gives a readable profile of exactly size bytes: the 43 bytes of valid, a comment of
    // semicolons and a line feed. A size of 100 is 43 + 56 + 1. The size must be larger than
    // valid, or the unsigned subtraction wraps round to a huge number.
    const auto padded = [&](std::uintmax_t size) {
        return valid + std::string(size - valid.size() - 1, ';') + "\n";
    };
    // The limit itself is still accepted and one byte more is not.
    Write("limit.ini", padded(unit::kMostFileBytes));
    Write("over.ini", padded(unit::kMostFileBytes + 1));
    Write("sparse.ini", valid);
    // Extends the 43 bytes with zeros, which take no room where the file system has sparse files.
    // The shift is done in std::uintmax_t, as 4 << 30 does not fit a 32-bit int.
    std::filesystem::resize_file(Path("sparse.ini"), std::uintmax_t{4} << 30U);
    const auto loaded = unit::LoadProfile(Path("limit.ini"));
    ASSERT_TRUE(std::holds_alternative<UnitProfile>(loaded));
    EXPECT_EQ(std::get<UnitProfile>(loaded)[Setting::MaxTalkTime], 5);
    for (const char* file : {"over.ini", "sparse.ini"}) {
        SCOPED_TRACE(file);
        const std::string message = Path(file) + ": larger than 64 kB, not a profile";
        const auto refused = unit::LoadProfile(Path(file));
        ASSERT_TRUE(std::holds_alternative<unit::ProfileError>(refused));
        EXPECT_EQ(English(std::get<unit::ProfileError>(refused)), message);
        // A rewrite needs the old text to keep what it does not know, so the limit has to hold for
        // a save too.
        const auto saved = unit::SaveProfile(Path(file), Profile(3, {}, {}, {}, {}, {}));
        ASSERT_TRUE(saved);
        EXPECT_EQ(English(*saved), message);
    }
    EXPECT_EQ(std::filesystem::file_size(Path("sparse.ini")), std::uintmax_t{4} << 30U);
}

#ifndef _WIN32
// What a save must not write over, each refused with its reason before anything is read from
// the unit, and left as it was.
TEST_F(ProfileFiles, ASaveOverTheWrongThingIsRefusedWithItsReason) {
    // A text that would load, so the linked and the read-only file can be refused only for the
    // kind of file they are.
    const std::string profile = kHeader + "MaxTalkMinutes=5\n";
    Write("kabinvox.ini", "");
    // nowhere.ini is not made, so the link leads to nothing. A plain open for writing would follow
    // the link and create it.
    std::filesystem::create_symlink(Path("nowhere.ini"), Path("dangling.ini"));
    Write("linked.ini", profile);
    // Both names now mean one file with a link count of 2. Putting a new file in place of one name
    // would leave the other with the old content.
    std::filesystem::create_hard_link(Path("linked.ini"), Path("other-name.ini"));
    // Opening a FIFO for reading waits until something opens it for writing, so a save that tried
    // to read this one could hang the test.
    ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    Write("read-only.ini", profile);
    // Replaces the whole mode, which leaves no write bit for anyone. Root can write to such a file
    // all the same, so in a run as root the refusal has to come from the mode and not from a
    // failed open.
    std::filesystem::permissions(Path("read-only.ini"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    };
    // strerror words the last reason at run time, since its text differs from one C library to
    // another.
    const Case cases[] = {
        {"an empty settings file was overwritten", "kabinvox.ini", ": the file is empty"},
        {"a dangling link's target was created", "dangling.ini",
         ": a link to a file that is not there"},
        {"a hard link was parted", "linked.ini",
         ": the file has other names (hard links), which a save would part"},
        {"a read-only file was replaced by root", "read-only.ini", ": the file is read-only"},
        {"a FIFO was called unreadable", "fifo.ini", ": not a regular file"},
        {"a missing folder failed without its reason", "no-folder/unit.ini",
         ": cannot be written: " + std::string(std::strerror(ENOENT))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SaveRefusal gives its answer without a profile to save, ahead of the save itself; both
        // must agree in each case, down to the wording.
        const std::optional<unit::ProfileError> refusal = unit::SaveRefusal(Path(c.file));
        ASSERT_TRUE(refusal);
        EXPECT_EQ(English(*refusal), Path(c.file) + c.message);
        const auto saved = unit::SaveProfile(Path(c.file), Profile(3, {}, {}, {}, {}, {}));
        ASSERT_TRUE(saved);
        EXPECT_EQ(English(*saved), Path(c.file) + c.message);
    }
    EXPECT_EQ(Read("kabinvox.ini"), "");
    // symlink_status looks at the name itself without following it, so a link left there would
    // count as existing too.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Path("nowhere.ini"))));
    EXPECT_EQ(std::filesystem::hard_link_count(Path("linked.ini")), 2U);
    EXPECT_EQ(Read("other-name.ini"), profile);
    EXPECT_EQ(Read("read-only.ini"), profile);
    EXPECT_EQ(std::filesystem::status(Path("fifo.ini")).type(), std::filesystem::file_type::fifo);
    EXPECT_FALSE(std::filesystem::exists(Path("no-folder")));
}
#endif

}  // namespace
}  // namespace kabinvox::testing
