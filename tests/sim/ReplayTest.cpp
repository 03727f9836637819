// The replay: answers from a recording, found by the line at the recording's place.

#include "tools/sim/Replay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace kabinvox::sim {
namespace {

using protocol::Traffic;
using protocol::TrafficEvent;

std::vector<TrafficEvent> Recording(std::initializer_list<std::pair<Traffic, std::string>> events) {
    std::vector<TrafficEvent> all;
    std::int64_t ms = 0;
    for (const auto& [direction, text] : events) all.push_back({ms++, direction, text});
    return all;
}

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
    Replay replay(events);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        EXPECT_EQ(replay.Answer(step.line), step.answer);
    }
    EXPECT_TRUE(replay.Finished());
}

TEST(ReplayTest, ALineFarAheadDoesNotSkipTheRecordingToIt) {
    std::vector<TrafficEvent> events;
    for (std::size_t i = 0; i < Replay::kLookAhead; ++i) {
        events.push_back({0, Traffic::Sent, "rs 0000"});
        events.push_back({0, Traffic::Received, "rs> 0000: " + std::to_string(1000 + i) + "\r"});
    }
    events.push_back({0, Traffic::Sent, "ws 0005 0001"});
    events.push_back({0, Traffic::Received, "ws> 0005: 0001\r"});
    Replay replay(events);
    EXPECT_EQ(replay.Answer("ws 0005 0001"), "");
    EXPECT_EQ(replay.Answer("rs 0000"), "rs> 0000: 1000\r");
    // One step on, the line is within reach.
    EXPECT_EQ(replay.Answer("ws 0005 0001"), "ws> 0005: 0001\r");
    EXPECT_TRUE(replay.Finished());
}

TEST(ReplayTest, LoadingReadsTheFileTheRecorderWritesAndNamesWhatIsWrong) {
    const std::string dir = ::testing::TempDir();
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // nullptr: loads
    };
    const Case cases[] = {
        {"recording",
         std::string(protocol::kRecordingHeader) +
             "0 = /dev/pts/3\n2 > rs 0004\n5 < rs> 0004: 0205\\r\n",
         nullptr},
        {"broken line", std::string(protocol::kRecordingHeader) + "2 > rs 0004\nhello\n", ":3:"},
        {"nothing sent", std::string(protocol::kRecordingHeader) + "0 = /dev/pts/3\n",
         "no line sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/replay-" + c.name + ".txt";
        std::ofstream(path, std::ios::binary) << c.text;
        const auto loaded = LoadRecording(path);
        if (c.error == nullptr) {
            ASSERT_TRUE(std::holds_alternative<std::vector<TrafficEvent>>(loaded))
                << std::get<std::string>(loaded);
            EXPECT_EQ(std::get<0>(loaded),
                      (std::vector<TrafficEvent>{{0, Traffic::Opened, "/dev/pts/3"},
                                                 {2, Traffic::Sent, "rs 0004"},
                                                 {5, Traffic::Received, "rs> 0004: 0205\r"}}));
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
            EXPECT_NE(std::get<std::string>(loaded).find(c.error), std::string::npos)
                << std::get<std::string>(loaded);
        }
    }
    const auto missing = LoadRecording(dir + "/no-such-recording.txt");
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_NE(std::get<std::string>(missing).find("no-such-recording.txt"), std::string::npos);
}

}  // namespace
}  // namespace kabinvox::sim
