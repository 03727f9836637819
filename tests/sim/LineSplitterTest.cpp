/*
 * Feeds chunks of text to a LineSplitter and checks the lines it hands back: a carriage return
 * ends a line, a line may span several chunks, line feeds are dropped, and text beyond
 * kMaxCommandLine is cut off.
 */
#include "tools/sim/LineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kabinvox::sim {
namespace {

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

TEST(LineSplitter, CarriageReturnsEndLinesWhereverTheChunksBreak) {
    const SplitCase cases[] = {
        {"one line", {"ab cd\r"}, {"ab cd"}},
        {"two lines in a chunk", {"a\rb\r"}, {"a", "b"}},
        {"line across chunks", {"ab", " c", "d\r"}, {"ab cd"}},
        {"nothing ended", {"abc"}, {}},
        {"line feeds dropped", {"\na\r\n", "b\nc\r"}, {"a", "bc"}},
        {"bare carriage return", {"\r"}, {""}},
        {"overlong line cut",
         {std::string(kMaxCommandLine + 10, 'x') + "\r"},
         {std::string(kMaxCommandLine, 'x')}},
        {"line after an overlong one",
         {std::string(kMaxCommandLine + 1, 'x'), "\ry\r"},
         {std::string(kMaxCommandLine, 'x'), "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh splitter for each case, because text still waiting for its carriage return, such
        // as "abc", would otherwise run into the next case.
        LineSplitter splitter;
        std::vector<std::string> lines;
        for (const auto& chunk : c.chunks) {
            for (auto& line : splitter.Feed(chunk)) lines.push_back(std::move(line));
        }
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
}  // namespace kabinvox::sim
