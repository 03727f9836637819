// Which sent line an answer belongs to, told by what the answer names.

#include "protocol/AnswerLog.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "protocol/Sequences.h"

namespace kabinvox::protocol {
namespace {

const std::string kSpeakerRead = ReadCommand(Unit::Station1, stationreg::kSpeakerVolume);
const std::string kHandsetsRead = ReadCommand(Unit::System, sysreg::kHandsetPresence);
const std::string kModeRead = ReadCommand(Unit::System, sysreg::kMode);
constexpr ResponseLine kSpeakerAnswer{ResponsePrefix::R1, stationreg::kSpeakerVolume, 0x00EC};

void SendAll(AnswerLog& log, const Lines& lines) {
    for (const std::string& line : lines) log.Sent(line);
}

TEST(AnswerLogTest, LateAnswerToARepolledLineIsNotTakenForTheNewerSendOfIt) {
    AnswerLog log;
    log.Sent(kSpeakerRead);
    // Polls that go out while the unit is slow: more lines than a poll sends.
    for (int tick = 0; tick < 4; ++tick) SendAll(log, PollLines(true, true));
    const std::size_t own = log.NextSend();
    log.Sent(kSpeakerRead);

    ASSERT_TRUE(log.Take(kSpeakerAnswer));
    EXPECT_FALSE(log.AnswerSince(kSpeakerRead, own));
    EXPECT_TRUE(log.Awaiting(kSpeakerRead, own));
    EXPECT_TRUE(log.AnswerSince(kSpeakerRead, 0));

    // Every poll's own answers, late and in order, then the answer to the newest send.
    for (int tick = 0; tick < 4; ++tick) {
        for (const std::string& line : PollLines(true, true)) {
            if (line != kSpeakerRead) continue;
            ASSERT_TRUE(log.Take(kSpeakerAnswer));
            EXPECT_FALSE(log.AnswerSince(kSpeakerRead, own));
        }
    }
    const ResponseLine own_answer{ResponsePrefix::R1, stationreg::kSpeakerVolume, 0x00F6};
    ASSERT_TRUE(log.Take(own_answer));
    EXPECT_EQ(log.AnswerSince(kSpeakerRead, own), own_answer);
    EXPECT_FALSE(log.Awaiting(kSpeakerRead, own));
}

TEST(AnswerLogTest, AnAnswerGivesUpTheOlderLinesWhoseAnswersWereLost) {
    AnswerLog log;
    log.Sent(kSpeakerRead);
    log.Sent(kHandsetsRead);
    log.Sent(kSpeakerRead);
    ASSERT_TRUE(log.Take({ResponsePrefix::Rs, sysreg::kHandsetPresence, 3}));
    EXPECT_TRUE(log.Awaiting(kSpeakerRead, 2));
    EXPECT_EQ(log.Unanswered(), 1U);
    // The answer goes to the one send still waiting, not to the one given up.
    ASSERT_TRUE(log.Take(kSpeakerAnswer));
    EXPECT_EQ(log.AnswerSince(kSpeakerRead, 2), kSpeakerAnswer);
    EXPECT_FALSE(log.Take(kSpeakerAnswer));
}

const ResponseLine kIdentityAnswer{ResponsePrefix::Rs, sysreg::kIdentity, 0x0205};

// An earlier process, or a connection that went, left lines with a late unit: their answers
// come first, since the unit answers in order, and one to a line of the same name stood for
// the connection's own, and gave up the lines before it.
TEST(AnswerLogTest, AnEarlierAskersLateAnswersAreNotTakenForTheNewConnections) {
    const std::string identity = ConnectLines().front();
    const ResponseLine stale{ResponsePrefix::Rs, sysreg::kHandsetPresence, 3};
    const ResponseLine own{ResponsePrefix::Rs, sysreg::kHandsetPresence, 1};
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "a connection that went" : "an earlier process");
        AnswerLog log;
        if (reconnect) {
            log.NewConnection();
            SendAll(log, {identity, kHandsetsRead});
            ASSERT_TRUE(log.Take(kIdentityAnswer));
        }
        log.NewConnection();
        const std::size_t since = log.NextSend();
        SendAll(log, {identity, kHandsetsRead, kSpeakerRead});
        // Held back: as far as the order tells, they might answer the lines sent.
        EXPECT_TRUE(log.Take(stale));
        EXPECT_FALSE(log.Take(stale)) << "a second answer to the one line";
        EXPECT_TRUE(log.Take(kSpeakerAnswer));
        EXPECT_FALSE(log.AnswerSince(kHandsetsRead, since));
        EXPECT_FALSE(log.AnswerSince(kSpeakerRead, since));
        EXPECT_TRUE(log.Awaiting(identity, since));
        EXPECT_TRUE(log.Awaiting(kHandsetsRead, since));
        EXPECT_EQ(log.Unanswered(), 3U);
        ASSERT_TRUE(log.Take(kIdentityAnswer));
        EXPECT_EQ(log.AnswerSince(identity, since), kIdentityAnswer);
        ASSERT_TRUE(log.Take(own));
        EXPECT_EQ(log.AnswerSince(kHandsetsRead, since), own);
        log.ReleaseHeld();
        EXPECT_FALSE(log.AnswerSince(kSpeakerRead, since)) << "the first line's answer dropped it";
        EXPECT_TRUE(log.Awaiting(kSpeakerRead, since));
    }
}

// An earlier run that gave up before its first answer left that answer with the unit as well:
// it came first and stood for the new connection's, the earlier run's reads after it for the
// new one's, and the unit's answer to the new read before a write for the write's read-back.
TEST(AnswerLogTest, AStaleFirstAnswerDoesNotLetAnEarlierRunsReadStandForAReadBack) {
    struct Case {
        const char* name;
        bool staleFirst;  // else the hold-back gives up the first answer before the stale read
        bool ownFirst;    // the connection's own first answer comes
    };
    const Case cases[] = {
        {"the first line answered twice", true, true},
        {"its own first answer lost", true, false},
        {"its own first answer after the hold-back gave up", false, true},
    };
    const std::string identity = ConnectLines().front();
    const std::string write = WriteCommand(Unit::System, sysreg::kHandsetPresence, 1);
    const ResponseLine before{ResponsePrefix::Rs, sysreg::kHandsetPresence, 3};
    const ResponseLine echo{ResponsePrefix::Ws, sysreg::kHandsetPresence, 1};
    const ResponseLine after{ResponsePrefix::Rs, sysreg::kHandsetPresence, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerLog log;
        log.NewConnection();
        const std::size_t since = log.NextSend();
        SendAll(log, {identity, kHandsetsRead});
        if (c.staleFirst) {
            ASSERT_TRUE(log.Take(kIdentityAnswer));
        }
        ASSERT_TRUE(log.Take(before));
        log.ReleaseHeld();
        ASSERT_EQ(log.AnswerSince(kHandsetsRead, since), before);
        const std::size_t writeSince = log.NextSend();
        SendAll(log, {write, kHandsetsRead});
        if (c.ownFirst) {
            ASSERT_TRUE(log.Take(kIdentityAnswer));
            EXPECT_FALSE(log.AnswerSince(kHandsetsRead, since)) << "the stale read given up";
            EXPECT_TRUE(log.Awaiting(kHandsetsRead, since));
            EXPECT_EQ(log.AnswerSince(identity, since), kIdentityAnswer);
        }
        // The connection's own read, before the write: never the write's read-back.
        EXPECT_EQ(log.Take(before), c.ownFirst);
        EXPECT_FALSE(log.AnswerSince(kHandsetsRead, writeSince));
        EXPECT_TRUE(log.Awaiting(write, writeSince));
        ASSERT_TRUE(log.Take(echo));
        ASSERT_TRUE(log.Take(after));
        EXPECT_EQ(log.AnswerSince(write, writeSince), echo);
        EXPECT_EQ(log.AnswerSince(kHandsetsRead, writeSince), after);
        EXPECT_EQ(log.Unanswered(), 0U);
    }
}

// The answers of a connection whose first answer was lost count once it is given up, as they
// would have when they came: the first line's loss does not silence the connection.
TEST(AnswerLogTest, AnswersHeldBackForALostFirstAnswerCountOnceItIsGivenUp) {
    const std::string identity = ConnectLines().front();
    const ResponseLine handsets{ResponsePrefix::Rs, sysreg::kHandsetPresence, 1};
    const ResponseLine mode{ResponsePrefix::Rs, sysreg::kMode, 1};
    AnswerLog log;
    log.NewConnection();
    EXPECT_FALSE(log.Take(kIdentityAnswer)) << "nothing sent yet";
    SendAll(log, {identity, kHandsetsRead, kSpeakerRead, kModeRead});
    EXPECT_TRUE(log.Take(kSpeakerAnswer));
    // The unit answers in order: the handsets read was given up with the speaker's answer.
    EXPECT_FALSE(log.Take(handsets));
    log.ReleaseHeld();
    EXPECT_EQ(log.AnswerSince(kSpeakerRead, 0), kSpeakerAnswer);
    EXPECT_FALSE(log.AnswerSince(kHandsetsRead, 0));
    EXPECT_FALSE(log.Awaiting(identity, 0));
    EXPECT_FALSE(log.Awaiting(kHandsetsRead, 0));
    EXPECT_TRUE(log.Awaiting(kModeRead, 0));
    EXPECT_TRUE(log.Take(mode));
    EXPECT_EQ(log.AnswerSince(kModeRead, 0), mode) << "nothing is held back any more";

    // A unit that never answers: once the bound drops the first line, nothing is held back.
    log.NewConnection();
    const std::size_t since = log.NextSend();
    log.Sent(identity);
    for (std::size_t sent = 0; sent < AnswerLog::kMostUnanswered; ++sent) log.Sent(kModeRead);
    EXPECT_FALSE(log.Awaiting(identity, since));
    EXPECT_TRUE(log.Take(mode));
    EXPECT_TRUE(log.AnswerSince(kModeRead, since));
}

TEST(AnswerLogTest, AnAnswerFindsTheLineThatNamesItsUnitAndRegister) {
    struct Case {
        const char* name;
        Lines sent;
        ResponseLine answer;
        std::size_t answered;  // the index in `sent`; sent.size(): none
    };
    const std::string station2 = ReadCommand(Unit::Station2, stationreg::kSpeakerVolume);
    const std::string write = WriteCommand(Unit::Station1, stationreg::kSpeakerVolume, 0xEC);
    const Case cases[] = {
        {"other station's register", {station2, kSpeakerRead}, kSpeakerAnswer, 1},
        {"write answered as a write",
         {kSpeakerRead, write},
         {ResponsePrefix::W1, stationreg::kSpeakerVolume, 0xEC},
         1},
        {"refusal by its address",
         {kModeRead, write},
         {ResponsePrefix::Err, stationreg::kSpeakerVolume, 4},
         1},
        // A line garbled on the way is refused at 0000 whatever its address.
        {"refusal at 0000 for the oldest line",
         {kSpeakerRead, "hello"},
         {ResponsePrefix::Err, 0, 1},
         0},
        {"answer to no line sent", {kModeRead}, kSpeakerAnswer, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerLog log;
        SendAll(log, c.sent);
        EXPECT_EQ(log.Take(c.answer), c.answered < c.sent.size());
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            const auto answer = log.AnswerSince(c.sent[i], i);
            EXPECT_EQ(answer.has_value(), i == c.answered) << c.sent[i];
        }
    }
}

TEST(AnswerLogTest, UnitThatNeverAnswersCannotGrowTheLogPastItsBound) {
    AnswerLog log;
    const Lines poll = PollLines(true, true);
    for (std::size_t sent = 0; sent < 3 * AnswerLog::kMostUnanswered; sent += poll.size()) {
        SendAll(log, poll);
        ASSERT_LE(log.Unanswered(), AnswerLog::kMostUnanswered);
    }
    EXPECT_EQ(log.Unanswered(), AnswerLog::kMostUnanswered);
}

}  // namespace
}  // namespace kabinvox::protocol
