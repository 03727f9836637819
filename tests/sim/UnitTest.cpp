/*
 * Exercises the simulated unit directly, without a line or a thread: command text goes in through
 * Answer, and the text it returns is parsed into prefix, address and value. Set changes registers
 * from the simulator's side, including those the panel may only read, and Advance is how these
 * tests move time on, so timing results are exact. The groups cover the answers and refusals, the
 * two-line controller commands with the state file, volumes, mute, the talk timer and the level
 * meter. Several commands work in two steps, a register write and then a code with its key, and
 * many tests look at the unit between the two.
 */
#include "tools/sim/Unit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/Protocol.h"
#include "protocol/Sequences.h"
#include "tests/sim/AnswerText.h"

namespace kabinvox::sim {
namespace {

using namespace std::chrono_literals;
using protocol::ReadCommand;
using protocol::ResponseLine;
using protocol::ResponsePrefix;
using protocol::WriteCommand;
using test::ParseAnswer;
namespace sysreg = protocol::sysreg;
namespace stationreg = protocol::stationreg;
constexpr auto kSystem = protocol::Unit::System;
constexpr auto kDriver = protocol::Unit::Station1;
constexpr auto kPassenger = protocol::Unit::Station2;

// An error answer carries its code in the value field, so the code is compared there like a
// register value.
std::uint16_t Code(ErrorCode code) { return static_cast<std::uint16_t>(code); }

// The second character names the unit: "rs 0000" with '3' becomes "r3 0000". The line must have at
// least two characters.
std::string WithUnitLetter(std::string line, char letter) {
    line[1] = letter;
    return line;
}

// Changes only A to F, so the line has to contain such a digit; "rs 0000" would come back as it
// was and still be a valid command.
std::string LowerCaseDigits(std::string line) {
    for (char& c : line) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return line;
}

// A unit the receiver knows from its answers, which the simulator does not have.
const char kLetterF = protocol::PrefixText(ResponsePrefix::Rf)[1];

// The tests count on this scenario to leave the registers alone, so that a mode put in with Set
// lasts until the test or the talk time limit changes it.
UnitOptions Still() {
    UnitOptions options;
    options.scenario = ScenarioName::Still;
    return options;
}

// An answer that does not parse is reported as a failure but does not stop the test; the caller
// then goes on with a default ResponseLine.
ResponseLine Ask(Unit& unit, const std::string& line) {
    const std::string text = unit.Answer(line);
    const auto answer = ParseAnswer(text);
    EXPECT_TRUE(answer) << "no answer in the response layout to \"" << line << "\": \"" << text
                        << '"';
    return answer.value_or(ResponseLine{});
}

// Drops the prefix, so a refused read returns its error code as if it were the register's value.
// Use Ask where a refusal is possible.
std::uint16_t ReadValue(Unit& unit, protocol::Unit which, std::uint16_t address) {
    return Ask(unit, ReadCommand(which, address)).value;
}

// Throws the answers away: a line that is refused goes unnoticed here and shows only in the state
// the test checks afterwards.
void SendAll(Unit& unit, const std::vector<std::string>& lines) {
    for (const auto& line : lines) unit.Answer(line);
}

// Gives two lines in the order they must be sent, the code at [0] and the key at [1]. Tests pick
// them apart to leave one out, swap them or put something between them.
std::vector<std::string> Command(protocol::CommandCode code,
                                 std::uint16_t key = protocol::kDefaultCommandKey) {
    const auto lines = protocol::ControllerCommand(code, key);
    return {lines.begin(), lines.end()};
}

// For a refusal, expected holds the Err prefix, the address that was asked for and the error code.
// A line that cannot be parsed has no usable address, so its answer carries 0 there.
struct AnswerCase {
    const char* name;
    std::string line;
    ResponseLine expected;
};

TEST(UnitAnswers, EachLineGetsItsAnswerInTheResponseLayout) {
    // Volumes are decibels as a signed low byte: 0x00EC is 236 - 256 = -20, and the limits are
    // 0x00D8 (-40) and 0x0006 (+6), so 0x00D7 and 0x0007 fall just outside. VolumeWrite takes the
    // panel's scale, which lies 90 higher: 96 is sent as 6 and 50 as -40. Talk times are held in
    // seconds, so 30 minutes read 1800. The last cases bend a valid line in one place each, such
    // as "rs 000" with a digit missing or "rs  0000" with a second blank.
    const AnswerCase cases[] = {
        {"read mode", ReadCommand(kSystem, sysreg::kMode), {ResponsePrefix::Rs, sysreg::kMode, 0}},
        {"read identity",
         ReadCommand(kSystem, sysreg::kIdentity),
         {ResponsePrefix::Rs, sysreg::kIdentity, kIdentityValue}},
        {"read max talk time",
         ReadCommand(kSystem, sysreg::kMaxTalkTime),
         {ResponsePrefix::Rs, sysreg::kMaxTalkTime, 600}},
        {"read passenger speaker volume",
         ReadCommand(kPassenger, stationreg::kSpeakerVolume),
         {ResponsePrefix::R2, stationreg::kSpeakerVolume, 0x00EC}},
        {"read driver level word",
         ReadCommand(kDriver, stationreg::kLevelHigh),
         {ResponsePrefix::R1, stationreg::kLevelHigh, 0}},
        {"write max talk time echoed",
         protocol::MaxTalkTimeWrite(30),
         {ResponsePrefix::Ws, sysreg::kMaxTalkTime, 1800}},
        {"write top volume",
         protocol::VolumeWrite(kDriver, stationreg::kHandsetVolume, 96),
         {ResponsePrefix::W1, stationreg::kHandsetVolume, 0x0006}},
        {"write bottom volume",
         protocol::VolumeWrite(kPassenger, stationreg::kSpeakerVolume, 50),
         {ResponsePrefix::W2, stationreg::kSpeakerVolume, 0x00D8}},
        {"write meter setup",
         WriteCommand(kPassenger, stationreg::kMeterSetupB, protocol::kMeterSetupBValue),
         {ResponsePrefix::W2, stationreg::kMeterSetupB, protocol::kMeterSetupBValue}},
        {"clear overload",
         WriteCommand(kSystem, sysreg::kOverload, 0),
         {ResponsePrefix::Ws, sysreg::kOverload, 0}},
        {"volume below -40 dB",
         WriteCommand(kDriver, stationreg::kSpeakerVolume, 0x00D7),
         {ResponsePrefix::Err, stationreg::kSpeakerVolume, Code(ErrorCode::OutOfRange)}},
        {"volume above +6 dB",
         WriteCommand(kDriver, stationreg::kSpeakerVolume, 0x0007),
         {ResponsePrefix::Err, stationreg::kSpeakerVolume, Code(ErrorCode::OutOfRange)}},
        {"mode written",
         WriteCommand(kSystem, sysreg::kMode, 1),
         {ResponsePrefix::Err, sysreg::kMode, Code(ErrorCode::ReadOnly)}},
        {"inputs written",
         WriteCommand(kSystem, sysreg::kInputs, protocol::kInputDriverButton),
         {ResponsePrefix::Err, sysreg::kInputs, Code(ErrorCode::ReadOnly)}},
        {"level bar written",
         WriteCommand(kDriver, stationreg::kLevelBar, 1),
         {ResponsePrefix::Err, stationreg::kLevelBar, Code(ErrorCode::ReadOnly)}},
        {"overload set by the panel",
         WriteCommand(kSystem, sysreg::kOverload, 1),
         {ResponsePrefix::Err, sysreg::kOverload, Code(ErrorCode::OutOfRange)}},
        {"handset presence 4",
         WriteCommand(kSystem, sysreg::kHandsetPresence, 4),
         {ResponsePrefix::Err, sysreg::kHandsetPresence, Code(ErrorCode::OutOfRange)}},
        {"max talk time 0",
         WriteCommand(kSystem, sysreg::kMaxTalkTime, 0),
         {ResponsePrefix::Err, sysreg::kMaxTalkTime, Code(ErrorCode::OutOfRange)}},
        {"meter control 2",
         WriteCommand(kSystem, sysreg::kMeterControl, 2),
         {ResponsePrefix::Err, sysreg::kMeterControl, Code(ErrorCode::OutOfRange)}},
        {"level word set",
         WriteCommand(kPassenger, stationreg::kLevelLow, 1),
         {ResponsePrefix::Err, stationreg::kLevelLow, Code(ErrorCode::OutOfRange)}},
        {"station register on the controller",
         ReadCommand(kSystem, stationreg::kSpeakerVolume),
         {ResponsePrefix::Err, stationreg::kSpeakerVolume, Code(ErrorCode::NoSuchRegister)}},
        {"controller register on a station",
         ReadCommand(kDriver, sysreg::kMode),
         {ResponsePrefix::Err, sysreg::kMode, Code(ErrorCode::NoSuchRegister)}},
        {"unit f",
         WithUnitLetter(ReadCommand(kSystem, sysreg::kInputs), kLetterF),
         {ResponsePrefix::Err, sysreg::kInputs, Code(ErrorCode::NoSuchUnit)}},
        {"unit 3",
         WithUnitLetter(WriteCommand(kDriver, stationreg::kLevelLow, 0), '3'),
         {ResponsePrefix::Err, stationreg::kLevelLow, Code(ErrorCode::NoSuchUnit)}},
        {"words", "hello", {ResponsePrefix::Err, 0, Code(ErrorCode::Syntax)}},
        {"lower-case digits",
         LowerCaseDigits(ReadCommand(kSystem, sysreg::kInputs)),
         {ResponsePrefix::Err, 0, Code(ErrorCode::Syntax)}},
        {"trailing blank",
         ReadCommand(kSystem, sysreg::kMode) + " ",
         {ResponsePrefix::Err, 0, Code(ErrorCode::Syntax)}},
        {"three digits",
         ReadCommand(kSystem, sysreg::kMode).substr(0, 6),
         {ResponsePrefix::Err, 0, Code(ErrorCode::Syntax)}},
        {"write without value",
         "w" + ReadCommand(kSystem, sysreg::kMode).substr(1),
         {ResponsePrefix::Err, 0, Code(ErrorCode::Syntax)}},
        {"read with a value",
         "r" + WriteCommand(kSystem, sysreg::kOverload, 0).substr(1),
         {ResponsePrefix::Err, 0, Code(ErrorCode::Syntax)}},
        {"two blanks",
         ReadCommand(kSystem, sysreg::kMode).insert(2, " "),
         {ResponsePrefix::Err, 0, Code(ErrorCode::Syntax)}},
        {"other operation",
         "x" + ReadCommand(kSystem, sysreg::kMode).substr(1),
         {ResponsePrefix::Err, 0, Code(ErrorCode::Syntax)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new unit for each case, so a write accepted in one case cannot change what a later one
        // reads.
        Unit unit(Still());
        EXPECT_EQ(Ask(unit, c.line), c.expected);
    }
}

TEST(UnitAnswers, EmptyLineIsNotAnswered) {
    Unit unit(Still());
    EXPECT_EQ(unit.Answer(""), "");
}

TEST(UnitAnswers, RefusedWriteLeavesTheRegister) {
    Unit unit(Still());
    unit.Answer(WriteCommand(kDriver, stationreg::kSpeakerVolume, 0x00D7));
    unit.Answer(WriteCommand(kSystem, sysreg::kHandsetPresence, 7));
    // Both registers still hold their factory values, -20 dB and 3, not the refused -41 dB and 7.
    EXPECT_EQ(ReadValue(unit, kDriver, stationreg::kSpeakerVolume), 0x00EC);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kHandsetPresence), 3);
}

// Controller commands, and the state file the store command writes.
class ControllerCommandTest : public ::testing::Test {
  protected:
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folder, and the folder is emptied first in case an earlier run left one behind. The state
    // file itself is not created, so a unit made from options_ starts with the factory settings.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::temp_directory_path() /
                     ("kabinvox-sim-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        options_ = Still();
        options_.stateFile = directory_ / "state";
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::filesystem::path directory_;
    UnitOptions options_;
};

// unitKey is the key the unit is set up to accept, which may differ from the key in lines; stored
// says whether a state file must exist afterwards.
struct StoreCase {
    const char* name;
    std::uint16_t unitKey;
    std::vector<std::string> lines;
    bool stored;
};

TEST_F(ControllerCommandTest, StoreRunsOnlyWithTheRightKeyRightAfterTheCode) {
    using protocol::CommandCode;
    const auto store = Command(CommandCode::Store);
    const auto code = store[0];
    const auto key = store[1];
    // The code waits for its key for one line only. Whatever comes next uses it up, be it a read,
    // a line that is no command or a wrong key, so a right key that follows later does nothing. A
    // key that comes before its code is not remembered either. The last two cases show that the
    // key is the one in the options and that the default stops working once another is given.
    const StoreCase cases[] = {
        {"code then key", protocol::kDefaultCommandKey, store, true},
        {"wrong key", protocol::kDefaultCommandKey, Command(CommandCode::Store, 0x1234), false},
        {"key without code", protocol::kDefaultCommandKey, {key}, false},
        {"key before code", protocol::kDefaultCommandKey, {key, code}, false},
        {"a read between",
         protocol::kDefaultCommandKey,
         {code, ReadCommand(kSystem, sysreg::kMode), key},
         false},
        {"garbage between", protocol::kDefaultCommandKey, {code, "x", key}, false},
        {"right key after a wrong one",
         protocol::kDefaultCommandKey,
         {code, Command(CommandCode::Store, 0x1234)[1], key},
         false},
        {"other code", protocol::kDefaultCommandKey, Command(CommandCode::ApplyMute), false},
        {"key of the options", 0x1234, Command(CommandCode::Store, 0x1234), true},
        {"default key when the options give another", 0x1234, store, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the file from an earlier case would still be there, and a case that stores
        // nothing would look as if it had.
        std::filesystem::remove(options_.stateFile);
        options_.commandKey = c.unitKey;
        Unit unit(options_);
        SendAll(unit, c.lines);
        EXPECT_EQ(std::filesystem::exists(options_.stateFile), c.stored);
    }
}

TEST_F(ControllerCommandTest, RestartLoadsWhatWasStored) {
    {
        Unit unit(options_);
        SendAll(unit, {protocol::VolumeWrite(kPassenger, stationreg::kHandsetVolume, 60),
                       protocol::MaxTalkTimeWrite(5),
                       WriteCommand(kSystem, sysreg::kHandsetPresence, 1)});
        // Must come before the store command, which saves the volumes in effect and not those
        // merely written. The talk time limit and the handset presence need no such step.
        SendAll(unit, Command(protocol::CommandCode::ApplyVolume));
        SendAll(unit, Command(protocol::CommandCode::Store));
    }
    Unit restarted(options_);
    // The volume was written as 60 on the panel's scale, which is 60 - 90 = -30 dB, or 0x00E2 in
    // the register (256 - 30 = 226).
    EXPECT_EQ(ReadValue(restarted, kPassenger, stationreg::kHandsetVolume), 0x00E2);
    EXPECT_EQ(restarted.EffectiveVolume(protocol::Channel::PassengerHandset), -30);
    EXPECT_EQ(ReadValue(restarted, kSystem, sysreg::kMaxTalkTime), 300);
    EXPECT_EQ(ReadValue(restarted, kSystem, sysreg::kHandsetPresence), 1);
    // A channel that nobody wrote comes back with its factory volume.
    EXPECT_EQ(ReadValue(restarted, kDriver, stationreg::kSpeakerVolume), 0x00EC);
}

TEST_F(ControllerCommandTest, StoreKeepsTheVolumesInEffectNotTheOnesOnlyWritten) {
    {
        Unit unit(options_);
        // 80 stands for -10 dB, but without the apply command the speaker stays at -20 dB, and
        // that is what the restarted unit must show.
        unit.Answer(protocol::VolumeWrite(kDriver, stationreg::kSpeakerVolume, 80));
        SendAll(unit, Command(protocol::CommandCode::Store));
    }
    Unit restarted(options_);
    EXPECT_EQ(restarted.EffectiveVolume(protocol::Channel::DriverSpeaker), -20);
}

TEST_F(ControllerCommandTest, StoreThatCannotWriteAnswersTheKeyWithAnError) {
    // The parent folder is never created, so the file cannot be opened for writing.
    options_.stateFile = directory_ / "missing-folder" / "state";
    Unit unit(options_);
    const auto store = Command(protocol::CommandCode::Store);
    unit.Answer(store[0]);
    // Storing happens when the key arrives, so it is the key's answer that reports the failure,
    // under the key register's address.
    EXPECT_EQ(Ask(unit, store[1]), (ResponseLine{ResponsePrefix::Err, sysreg::kCommandKey,
                                                 Code(ErrorCode::StoreFailed)}));
}

TEST_F(ControllerCommandTest, UnreadableValuesInTheStateFileKeepTheFactorySettings) {
    {
        // The inner block closes the file, so its text is on disk before the unit reads it.
        std::ofstream file(options_.stateFile);
        // Each line is judged by itself: -41 is below the lowest volume, 70000 does not fit a
        // 16-bit register, x is no number and the last line has no equals sign. The valid -7
        // between them is still taken, so one bad line must not end the reading.
        file << "driver-speaker=-41\npassenger-handset=-7\nmax-talk-time=70000\n"
                "handset-presence=x\nnonsense\n";
    }
    Unit unit(options_);
    EXPECT_EQ(unit.EffectiveVolume(protocol::Channel::DriverSpeaker), -20);
    EXPECT_EQ(unit.EffectiveVolume(protocol::Channel::PassengerHandset), -7);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kMaxTalkTime), 600);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kHandsetPresence), 3);
}

TEST(UnitVolumes, WrittenVolumeShowsAtOnceAndTakesEffectWithTheApplyCommand) {
    Unit unit(Still());
    unit.Answer(protocol::VolumeWrite(kDriver, stationreg::kSpeakerVolume, 60));
    unit.Answer(protocol::VolumeWrite(kPassenger, stationreg::kHandsetVolume, 96));
    // The register already shows the new -30 dB while the speaker still plays at the factory -20
    // dB; the two differ until the apply command.
    EXPECT_EQ(ReadValue(unit, kDriver, stationreg::kSpeakerVolume), 0x00E2);
    EXPECT_EQ(unit.EffectiveVolume(protocol::Channel::DriverSpeaker), -20);

    SendAll(unit, Command(protocol::CommandCode::ApplyVolume));
    // One apply command covers both stations: 60 and 96 become -30 and +6 dB, and the driver's
    // handset, which was not written, keeps its -10 dB.
    EXPECT_EQ(unit.EffectiveVolume(protocol::Channel::DriverSpeaker), -30);
    EXPECT_EQ(unit.EffectiveVolume(protocol::Channel::PassengerHandset), 6);
    EXPECT_EQ(unit.EffectiveVolume(protocol::Channel::DriverHandset), -10);
}

TEST(UnitVolumes, UnavailableChannelReportsMinus90AndRefusesWrites) {
    Unit unit(Still());
    // Only the simulator's side can take a channel away. While it is away, the write below is
    // refused as read-only although 70, that is -20 dB, lies within the range.
    ASSERT_TRUE(unit.Set(kPassenger, stationreg::kSpeakerVolume, protocol::kVolumeUnavailable));
    EXPECT_EQ(ReadValue(unit, kPassenger, stationreg::kSpeakerVolume),
              protocol::kVolumeUnavailable);
    EXPECT_EQ(
        Ask(unit, protocol::VolumeWrite(kPassenger, stationreg::kSpeakerVolume, 70)),
        (ResponseLine{ResponsePrefix::Err, stationreg::kSpeakerVolume, Code(ErrorCode::ReadOnly)}));

    ASSERT_TRUE(unit.Set(kPassenger, stationreg::kSpeakerVolume, 0x00F6));
    EXPECT_EQ(ReadValue(unit, kPassenger, stationreg::kSpeakerVolume), 0x00F6);
    // A volume put in with Set is in effect at once, with no apply command, unlike one the panel
    // writes.
    EXPECT_EQ(unit.EffectiveVolume(protocol::Channel::PassengerSpeaker), -10);
}

TEST(UnitMute, TheMuteCommandSwitchesTheLineAwayFromTheStateTheWriterSaw) {
    Unit unit(Still());
    // Writing the state the writer saw changes nothing yet; the line switches when ApplyMute
    // arrives.
    unit.Answer(WriteCommand(kSystem, sysreg::kMuteControl, protocol::MuteControlSeen(false)));
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kStatus) & protocol::kStatusMute, 0);
    SendAll(unit, Command(protocol::CommandCode::ApplyMute));
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kStatus), protocol::kStatusMute);

    // A second writer that also saw the line off leaves it on: the command is no toggle.
    for (const bool seenOn : {false, true}) {
        SCOPED_TRACE(seenOn ? "seen on" : "seen off");
        SendAll(unit, protocol::MuteLines(seenOn, protocol::kDefaultCommandKey));
        // The order of the two rounds matters. The first starts with the line already muted, and a
        // writer that saw it off must leave it so; the second saw it on and clears it.
        EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kStatus), seenOn ? 0 : protocol::kStatusMute);
    }
}

struct TalkCase {
    std::uint16_t mode;
    bool counts;
};

class TalkTimerInMode : public ::testing::TestWithParam<TalkCase> {};

TEST_P(TalkTimerInMode, CountsOnlyDuringConversations) {
    Unit unit(Still());
    unit.Set(kSystem, sysreg::kMode, GetParam().mode);
    unit.Advance(5s);
    // The count starts at 0 in a new unit, so five seconds read 5 in a conversation and 0 in the
    // other modes.
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), GetParam().counts ? 5 : 0);
}

// GoogleTest needs parameter names that are unique and free of blanks or signs; the mode's number
// gives both.
INSTANTIATE_TEST_SUITE_P(EveryMode, TalkTimerInMode,
                         ::testing::Values(TalkCase{mode::kWaiting, false},
                                           TalkCase{mode::kSpeakerSpeaker, true},
                                           TalkCase{mode::kSpeakerHandset, true},
                                           TalkCase{mode::kHandsetSpeaker, true},
                                           TalkCase{mode::kHandsetHandset, true},
                                           TalkCase{mode::kCallDriverButton, false},
                                           TalkCase{mode::kCallPassengerHandset, false},
                                           TalkCase{mode::kPowerSaving, false}),
                         [](const auto& c) { return "Mode" + std::to_string(c.param.mode); });

TEST(TalkTimer, CountsWholeSecondsAcrossShortSteps) {
    Unit unit(Still());
    unit.Set(kSystem, sysreg::kMode, mode::kSpeakerSpeaker);
    // Nine steps of 300 ms make 2700 ms, which is two whole seconds. The 700 ms left over must be
    // kept, because the tenth step completes the third second with them; a timer that rounded each
    // step down would stay at 0.
    for (int i = 0; i < 9; ++i) unit.Advance(300ms);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), 2);
    unit.Advance(300ms);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), 3);
}

TEST(TalkTimer, RestartsWithEachConversationAndKeepsItsCountBetween) {
    Unit unit(Still());
    unit.Set(kSystem, sysreg::kMode, mode::kSpeakerSpeaker);
    unit.Advance(4s);
    // Going from one conversation mode to another does not start a new conversation, so the count
    // runs on: 4 + 2 = 6.
    unit.Set(kSystem, sysreg::kMode, mode::kHandsetHandset);
    unit.Advance(2s);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), 6) << "one conversation throughout";

    unit.Set(kSystem, sysreg::kMode, mode::kWaiting);
    unit.Advance(3s);
    // Waiting stops the count without clearing it, so the length of the last conversation can
    // still be read.
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), 6);

    unit.Set(kSystem, sysreg::kMode, mode::kHandsetSpeaker);
    unit.Advance(1s);
    // Coming from waiting, the count began again at 0 instead of going on from 6.
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), 1);
}

TEST(TalkTimer, WrittenValueCountsOnAndTheMaximumEndsTheConversation) {
    Unit unit(Still());
    unit.Answer(protocol::MaxTalkTimeWrite(10));
    unit.Set(kSystem, sysreg::kMode, mode::kSpeakerHandset);
    unit.Advance(700ms);
    // The limit is 10 * 60 = 600 seconds and the preset lies five seconds below it, at 595. Four
    // more seconds therefore give 599, with the conversation still going on.
    EXPECT_EQ(Ask(unit, protocol::TalkTimerPresetWrite(10)),
              (ResponseLine{ResponsePrefix::Ws, sysreg::kTalkTime, 595}));
    unit.Advance(4s);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), 599);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kMode), mode::kSpeakerHandset);

    unit.Advance(1s);
    // Reaching the limit is enough to end the conversation, without going past it. The unit falls
    // back to waiting, where the five seconds that follow are not counted.
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), 600);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kMode), mode::kWaiting);
    unit.Advance(5s);
    EXPECT_EQ(ReadValue(unit, kSystem, sysreg::kTalkTime), 600);
}

// The level meter: what runs it, and what its words hold.
class LevelMeterTest : public ::testing::Test {
  protected:
    // The start command and the switch are both needed, in either order.
    void Start() {
        SendAll(unit_, Command(protocol::CommandCode::StartMeter));
        SendAll(unit_, {WriteCommand(kSystem, sysreg::kMeterControl, protocol::kMeterOn)});
    }
    // A level has 32 bits in two registers, the high word in the upper half: high 1 and low 0 make
    // 65536. The two reads belong together because no time passes between them.
    std::uint32_t Level(protocol::Unit station) {
        const std::uint32_t high = ReadValue(unit_, station, stationreg::kLevelHigh);
        return (high << 16U) | ReadValue(unit_, station, stationreg::kLevelLow);
    }
    // As the panel shows it.
    double Decibels(protocol::Unit station) { return 10.0 * std::log10(Level(station) + 1.0); }
    // Needed between samples, since the words hold the loudest one. Zero is the one value the
    // panel may write here; a write of 1 is refused.
    void Clear(protocol::Unit station) {
        SendAll(unit_, {WriteCommand(station, stationreg::kLevelHigh, 0),
                        WriteCommand(station, stationreg::kLevelLow, 0)});
    }

    Unit unit_{Still()};
};

struct MeterCase {
    const char* name;
    std::vector<std::string> lines;
    bool runs;
};

// Switching the meter off also cancels the start command, so switching it on again is not enough.
// A start command sent before the switch is kept until the switch comes.
TEST_F(LevelMeterTest, LevelsMoveOnlyAfterTheStartCommandAndWithTheMeterSwitchedOn) {
    const auto start = Command(protocol::CommandCode::StartMeter);
    const auto on = WriteCommand(kSystem, sysreg::kMeterControl, protocol::kMeterOn);
    const auto off = WriteCommand(kSystem, sysreg::kMeterControl, protocol::kMeterOff);
    const MeterCase cases[] = {
        {"never started", {}, false},
        {"start command then on", {start[0], start[1], on}, true},
        {"on then start command", {on, start[0], start[1]}, true},
        {"on without the command", {on}, false},
        {"command without on", {start[0], start[1]}, false},
        {"command with a wrong key",
         {start[0], WriteCommand(kSystem, sysreg::kCommandKey, 0), on},
         false},
        {"switched off", {start[0], start[1], on, off}, false},
        {"on again after off needs the command", {start[0], start[1], on, off, on}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's unit, so that neither a start command nor a level is left over
        // from the case before.
        unit_ = Unit(Still());
        SendAll(unit_, c.lines);
        // Has to cover at least one sample period, or a running meter would still read 0 on both
        // stations.
        unit_.Advance(1s);
        EXPECT_EQ(unit_.MeterRunning(), c.runs);
        EXPECT_EQ(Level(kDriver) != 0, c.runs);
        EXPECT_EQ(Level(kPassenger) != 0, c.runs);
    }
}

TEST_F(LevelMeterTest, LevelsLieBetween40And70DecibelsAsThePanelShowsThem) {
    Start();
    for (const std::uint16_t m : {mode::kWaiting, mode::kCallDriverButton, mode::kHandsetHandset}) {
        SCOPED_TRACE(m);
        unit_.Set(kSystem, sysreg::kMode, m);
        // Fifty steps of 300 ms are 15 seconds in each mode, well below the 600 second limit that
        // would end the conversation.
        for (int tick = 0; tick < 50; ++tick) {
            unit_.Advance(300ms);
            for (const auto station : {kDriver, kPassenger}) {
                // The shown value is 10 * log10(level + 1), so 40 dB is a level of 9999 and 70 dB
                // one of 9999999, which needs the high word. The extra half decibel on either side
                // leaves room for rounding. A step without a new sample would read 0 dB and fail,
                // so a period may not be longer than 300 ms.
                EXPECT_GE(Decibels(station), 39.5);
                EXPECT_LE(Decibels(station), 70.5);
                // Without this the next step would show the peak held so far instead of its own
                // sample.
                Clear(station);
            }
        }
    }
}

TEST_F(LevelMeterTest, SpeechIsLouderThanTheQuietUnit) {
    Start();
    // Both start outside the 40 to 70 dB range, so the first reading replaces them.
    double quietest = 100;
    double loudest = 0;
    for (int tick = 0; tick < 30; ++tick) {
        unit_.Advance(300ms);
        loudest = std::max(loudest, Decibels(kDriver));
        Clear(kDriver);
    }
    unit_.Set(kSystem, sysreg::kMode, mode::kSpeakerSpeaker);
    for (int tick = 0; tick < 30; ++tick) {
        unit_.Advance(300ms);
        quietest = std::min(quietest, Decibels(kDriver));
        Clear(kDriver);
    }
    // Compares the loudest reading at rest with the quietest one in speech, so the two ranges may
    // not overlap at all.
    EXPECT_LT(loudest, quietest);
}

TEST_F(LevelMeterTest, ClearedWordsStayClearUntilTheNextSample) {
    Start();
    unit_.Advance(1s);
    Clear(kDriver);
    EXPECT_EQ(Level(kDriver), 0U);
    // The words of the two stations are cleared separately.
    EXPECT_NE(Level(kPassenger), 0U);
    // One millisecond short of a period must bring no sample, and the next millisecond must bring
    // it. This counts on the one second step above ending exactly on a sample.
    unit_.Advance(kLevelSamplePeriod - 1ms);
    EXPECT_EQ(Level(kDriver), 0U);
    unit_.Advance(1ms);
    EXPECT_NE(Level(kDriver), 0U);
}

TEST_F(LevelMeterTest, WordsHoldTheLoudestSampleSinceTheyWereCleared) {
    Start();
    unit_.Advance(kLevelSamplePeriod);
    std::uint32_t held = Level(kDriver);
    for (int i = 0; i < 20; ++i) {
        unit_.Advance(kLevelSamplePeriod);
        // Nothing is cleared in this loop, so a quieter sample leaves the reading as it was and a
        // louder one raises it; it can never fall.
        EXPECT_GE(Level(kDriver), held);
        held = Level(kDriver);
    }
}

}  // namespace
}  // namespace kabinvox::sim
