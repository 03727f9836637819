// The replay: answers from a recording, found by the line at the recording's place.

#include "tools/sim/Replay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kabinvox::sim {
namespace {

using protocol::Traffic;
using protocol::TrafficEvent;

// Builds a recording from direction and text alone, stamping the events 0, 1, 2 ms and so on in
// the order given.
std::vector<TrafficEvent> Recording(std::initializer_list<std::pair<Traffic, std::string>> events) {
    std::vector<TrafficEvent> all;
    std::int64_t ms = 0;
    for (const auto& [direction, text] : events) all.push_back({ms++, direction, text});
    return all;
}

// One recording is asked line by line, and each expected answer depends on how far the earlier
// lines have moved the place in it. The table therefore has to be read from top to bottom; a
// single step taken alone could give another answer.
TEST(ReplayTest, EachLineGetsWhatTheUnitAnsweredAtThatPointOfTheRecording) {
    const auto events = Recording({
        {Traffic::Received, "stale bytes before any line\r"},
        {Traffic::Opened, "/dev/ttyUSB0"},
        {Traffic::Sent, "rs 0004"},
        {Traffic::Received, "rs> 0004: 02"},
        {Traffic::Received, "05\r"},
        // A tick: its lines go out back to back, the answers come after the last.
        {Traffic::Sent, "rs 0000"},
        {Traffic::Sent, "rs 0001"},
        {Traffic::Received, "rs> 0000: 0001\rrs> 0001: 0000\r"},
        {Traffic::Refused, "ws 0005 0001"},
        {Traffic::Sent, "rs 0000"},
        {Traffic::Received, "rs> 0000: 0003\r"},
        {Traffic::Sent, "w1 0101 0032"},  // an operator's click the replaying panel does not make
        {Traffic::Received, "w1> 0101: 0032\r"},
        {Traffic::Sent, "rs 0000"},
        {Traffic::Received, "rs> 0000: 0004\r"},
    });
    struct Step {
        const char* line;
        const char* answer;
    };
    // The first answer joins two received pieces, "02" and "05\r". In the tick, rs 0000 gets
    // nothing because no bytes came before rs 0001 was sent, and rs 0001 then gets both answers at
    // once. The last rs 0000 with an answer passes over the w1 line and its reply, which nobody
    // asked for, and finds 0004.
    const Step steps[] = {
        {"rs 0004", "rs> 0004: 0205\r"},
        {"rs 0000", ""},
        {"rs 0001", "rs> 0000: 0001\rrs> 0001: 0000\r"},
        // A refused line never reached the unit: nothing of it to play back.
        {"ws 0005 0001", ""},
        {"rs 0000", "rs> 0000: 0003\r"},
        {"rs 0000", "rs> 0000: 0004\r"},
        // Played to its end: nothing more to answer.
        {"rs 0000", ""},
    };
    Replay replay(EventsOf(events));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        EXPECT_EQ(replay.Answer(step.line), step.answer);
    }
    EXPECT_TRUE(replay.Finished());
}

TEST(ReplayTest, ALineFarAheadDoesNotSkipTheRecordingToIt) {
    std::vector<TrafficEvent> events;
    // Puts kLookAhead exchanges in front of the ws line, which makes it sent line number
    // kLookAhead + 1, just one too far to be found from the start. The values count up from 1000,
    // so an answer tells which exchange it came from.
    for (std::size_t i = 0; i < Replay::kLookAhead; ++i) {
        events.push_back({0, Traffic::Sent, "rs 0000"});
        events.push_back({0, Traffic::Received, "rs> 0000: " + std::to_string(1000 + i) + "\r"});
    }
    events.push_back({0, Traffic::Sent, "ws 0005 0001"});
    events.push_back({0, Traffic::Received, "ws> 0005: 0001\r"});
    Replay replay(EventsOf(events));
    // A line that is not found gets an empty answer and leaves the place where it was. The next
    // check proves it: rs 0000 still gets 1000, the very first exchange.
    EXPECT_EQ(replay.Answer("ws 0005 0001"), "");
    EXPECT_EQ(replay.Answer("rs 0000"), "rs> 0000: 1000\r");
    // One step on, the line is within reach.
    EXPECT_EQ(replay.Answer("ws 0005 0001"), "ws> 0005: 0001\r");
    // Finding the ws line skipped the exchanges still in front of it, so nothing is left.
    EXPECT_TRUE(replay.Finished());
}

TEST(ReplayTest, ALongRecordingIsReadOnlyAsFarAsTheLookAheadAndAnsweredInOrder) {
    // More than three look-aheads long, so the window has to move on several times before the end
    // comes into sight.
    const std::size_t exchanges = 3 * Replay::kLookAhead + 5;
    std::size_t read = 0;
    std::size_t mostAhead = 0;
    std::size_t answered = 0;
    // Makes up the recording as it is asked for, two events to an exchange, and notes how far the
    // reading runs ahead of the answers. Events 0 and 1 belong to exchange 0, events 2 and 3 to
    // exchange 1.
    Replay replay([&]() -> std::optional<TrafficEvent> {
        if (read == 2 * exchanges) return std::nullopt;
        const std::size_t i = read++ / 2;
        // The inner min keeps the unsigned difference from wrapping round should the answers ever
        // be ahead of the reading.
        mostAhead = std::max(mostAhead, i - std::min(i, answered));
        // The counter has already been raised above, so an odd value here means the first event of
        // a pair, the line sent.
        if (read % 2 == 1) return TrafficEvent{0, Traffic::Sent, "rs 0000"};
        return TrafficEvent{0, Traffic::Received, "rs> 0000: " + std::to_string(1000 + i) + "\r"};
    });
    // The count goes up only after Answer has returned, so during a call the source sees the
    // number of exchanges already finished. That is why it is declared before the lambda and not
    // in the loop.
    for (; answered < exchanges; ++answered)
        ASSERT_EQ(replay.Answer("rs 0000"), "rs> 0000: " + std::to_string(1000 + answered) + "\r");
    EXPECT_TRUE(replay.Finished());
    // Reading the whole recording at the first call would give 3 * kLookAhead + 4, far above this
    // bound.
    EXPECT_LE(mostAhead, Replay::kLookAhead + 1);
}

// All the events of an opened recording.
std::vector<TrafficEvent> Events(RecordingFile& file) {
    // Draining the events is also what brings out the warnings, because trouble after the first
    // sent line is told only when the reading gets to it.
    std::vector<TrafficEvent> all;
    while (auto event = file.events()) all.push_back(std::move(*event));
    return all;
}

TEST(ReplayTest, OpeningReadsTheFileTheRecorderWritesAndNamesWhatIsWrong) {
    const std::string dir = ::testing::TempDir();
    const std::string header(protocol::kRecordingHeader);
    // In the file the carriage return is written as two characters, a backslash and an r; the
    // event read back holds the real control character, as goodEvents shows.
    const std::string good = header + "0 = /dev/pts/3\n2 > rs 0004\n5 < rs> 0004: 0205\\r\n";
    const std::vector<TrafficEvent> goodEvents = {{0, Traffic::Opened, "/dev/pts/3"},
                                                  {2, Traffic::Sent, "rs 0004"},
                                                  {5, Traffic::Received, "rs> 0004: 0205\r"}};
    // The time and the direction mark come on top of the longest text, so the line exceeds
    // kLongestTrafficLine by four characters, its newline not counted.
    const std::string longLine = "3 < " + std::string(protocol::kLongestTrafficLine, 'x') + "\n";
    struct Case {
        const char* name;
        std::string text;
        const char* error;    // nullptr: opens
        const char* warning;  // nullptr: none; told once the events reach it
        std::vector<TrafficEvent> events;
    };
    const Case cases[] = {
        {"recording", good, nullptr, nullptr, goodEvents},
        {"saved on Windows",
         header.substr(0, header.size() - 1) + "\r\n" +
             "0 = /dev/pts/3\r\n2 > rs 0004\r\n5 < rs> 0004: 0205\\r\r\n",
         nullptr, nullptr, goodEvents},
        {"cut short by a full disk", good + "9 > rs 00", nullptr, ":5: the last line is cut short",
         goodEvents},
        {"a broken line before the first line sent",
         header + "0 = /dev/pts/3\nhello\n2 > rs 0004\n",
         ":3: not a line",
         nullptr,
         {}},
        {"nothing sent", header + "0 = /dev/pts/3\n", "no line sent", nullptr, {}},
        {"a line longer than a recorder writes, before the first line sent",
         header + longLine + "2 > rs 0004\n",
         ":2: a line longer",
         nullptr,
         {}},
        {"a broken line after it ends the replay there",
         header + "2 > rs 0004\nhello\n3 > rs 0000\n",
         nullptr,
         ":3: not a line",
         {{2, Traffic::Sent, "rs 0004"}}},
        {"so does a line longer than a recorder writes",
         header + "2 > rs 0004\n" + longLine,
         nullptr,
         ":3: a line longer",
         {{2, Traffic::Sent, "rs 0004"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name becomes part of the file name, so names must differ from each other and
        // contain no slash.
        const std::string path = dir + "/replay-" + c.name + ".txt";
        // The temporary stream is closed at the end of this statement, so the whole text is in the
        // file before it is opened for reading. Binary mode keeps the line ends as the case spells
        // them.
        std::ofstream(path, std::ios::binary) << c.text;
        std::vector<std::string> warnings;
        // The callback is called again later, while the events are read, so the vector it refers
        // to is declared first and outlives the opened file.
        auto opened =
            OpenRecording(path, [&](const std::string& warning) { warnings.push_back(warning); });
        if (c.error != nullptr) {
            ASSERT_TRUE(std::holds_alternative<std::string>(opened));
            const std::string& message = std::get<std::string>(opened);
            EXPECT_TRUE(message.starts_with(path)) << message;
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<RecordingFile>(opened)) << std::get<std::string>(opened);
        auto& file = std::get<RecordingFile>(opened);
        // Has to come before the checks on the warnings, since a warning arises only while the
        // events are being read.
        EXPECT_EQ(Events(file), c.events);
        EXPECT_FALSE(file.events()) << "the events stay ended";
        if (c.warning == nullptr) {
            EXPECT_EQ(warnings, std::vector<std::string>{});
        } else {
            ASSERT_EQ(warnings.size(), 1U);
            EXPECT_TRUE(warnings[0].starts_with(path)) << warnings[0];
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        }
    }
}

// A 2 GB recording was checked whole, 5.6 s, before the replay gave its first answer; here what
// follows the first exchanges is 2 GB that the recorder never wrote (a sparse tail of NUL
// bytes), which the replay reaches only at its end.
TEST(ReplayTest, TheFileIsCheckedAsTheReplayReadsItNotBeforeItsFirstAnswer) {
    const std::string path = ::testing::TempDir() + "/replay-sparse-tail.txt";
    const std::string text = std::string(protocol::kRecordingHeader) +
                             "0 = /dev/pts/3\n2 > rs 0004\n5 < rs> 0004: 0205\\r\n";
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::resize_file(path, std::uintmax_t{2} << 30U);
    std::vector<std::string> warnings;
    auto opened =
        OpenRecording(path, [&](const std::string& warning) { warnings.push_back(warning); });
    ASSERT_TRUE(std::holds_alternative<RecordingFile>(opened)) << std::get<std::string>(opened);
    EXPECT_EQ(warnings, std::vector<std::string>{}) << "read no further than the first line sent";
    // Only the event source moves into the replay. It goes on reporting to the same vector of
    // warnings, which the checks below depend on.
    Replay replay(std::move(std::get<RecordingFile>(opened).events));
    EXPECT_EQ(replay.Answer("rs 0004"), "rs> 0004: 0205\r");
    ASSERT_EQ(warnings.size(), 1U) << "the look-ahead reached the tail";
    // The limit on a line's length is what stops the reading. Without it, the search for a newline
    // would run through the whole 2 GB.
    EXPECT_EQ(warnings[0], path + ":5: a line longer than any line of a recording");
    std::filesystem::remove(path);
}

TEST(ReplayTest, WhatIsNoRegularFileIsRefusedWithoutReadingIt) {
    const std::string dir = ::testing::TempDir();
    const std::string fifo = dir + "/replay-fifo";
    // The temporary folder is shared between runs, and mkfifo fails on a name that exists, so a
    // FIFO left by an interrupted run is removed first.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* error;
    };
    // Reading the FIFO would wait for a writer and reading /dev/zero would never end, so a test
    // that finishes shows that neither was read. A path that does not exist gets a message of its
    // own.
    const Case cases[] = {
        {fifo, " is not a regular file"},
        {"/dev/zero", " is not a regular file"},
        {dir, " is not a regular file"},
        {dir + "/no-such-recording.txt", "cannot read the recording "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto opened = OpenRecording(c.path, {});
        ASSERT_TRUE(std::holds_alternative<std::string>(opened));
        EXPECT_NE(std::get<std::string>(opened).find(c.error), std::string::npos)
            << std::get<std::string>(opened);
        EXPECT_NE(std::get<std::string>(opened).find(c.path), std::string::npos)
            << std::get<std::string>(opened);
    }
    std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace kabinvox::sim
