/*
 * Feeds byte batches to a ResponseFramer and compares the full list of results, in order, with
 * what is expected. A table of named streams goes through Feed, which gives each one a fresh
 * framer, so no half-read line passes from one case to the next. Two more tests cut a stream into
 * other batches, and the last one puts every byte but CR into the outer digit places of both
 * numbers. In these expectations a batch ends with its BatchReport, after the results of the lines
 * that ended in it.
 */
#include "serial/ResponseFramer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "protocol/ResponseText.h"

namespace kabinvox::protocol {
// Sits in the namespace of ResponseLine because gtest finds PrintTo by argument-dependent lookup;
// elsewhere it would be passed over.
void PrintTo(const ResponseLine& line, std::ostream* os) {
    *os << "ResponseLine{" << ResponseText(line) << "}";
}
}  // namespace kabinvox::protocol

namespace kabinvox::serial {
// PrintToString quotes the text and escapes control bytes, so a CR or NUL can be read in a failure
// message.
void PrintTo(const MalformedLine& line, std::ostream* os) {
    *os << "MalformedLine{" << ::testing::PrintToString(line.text) << "}";
}
void PrintTo(const BatchReport& report, std::ostream* os) {
    *os << "BatchReport{" << ::testing::PrintToString(report.text) << "}";
}
}  // namespace kabinvox::serial

namespace kabinvox::serial {
namespace {

using namespace std::string_literals;
using protocol::ResponseLine;
using protocol::ResponsePrefix;
using Results = std::vector<ReceiveResult>;

ReceiveResult Resp(ResponsePrefix prefix, std::uint16_t address, std::uint16_t value) {
    return ResponseLine{prefix, address, value};
}
ReceiveResult Bad(std::string text) { return MalformedLine{std::move(text)}; }
ReceiveResult Batch(std::string text) { return BatchReport{std::move(text)}; }

// Runs the batches through the caller's framer one after another and gathers the results in one
// list. The framer keeps its state between batches, so a line may begin in one and end in a later
// one.
Results Feed(ResponseFramer& framer, const std::vector<std::string>& batches) {
    Results out;
    for (const std::string& batch : batches) {
        // The view covers batch.size() bytes and does not stop at a NUL. An empty string still
        // counts as a batch: the table expects Batch("") for it.
        framer.FeedBatch({reinterpret_cast<const std::uint8_t*>(batch.data()), batch.size()}, out);
    }
    return out;
}

Results Feed(const std::vector<std::string>& batches) {
    ResponseFramer framer;
    return Feed(framer, batches);
}

struct StreamCase {
    const char* name;
    std::vector<std::string> batches;
    // Batch reports are listed too, so a row has at least one expected result for each batch.
    Results expected;
};

// Has neither CR nor prefix, so it only lengthens a line. Must be defined above kStreams, since
// objects of one source file are initialised from top to bottom and the table copies this text.
const std::string kOverlongTail(40, 'x');

// Positions count from the first byte after the three-byte prefix: space at 0, address at 1 to 4,
// colon at 5, space at 6, value at 7 to 10. So " 0001: 000" has ten bytes and is one short. A
// wrong separator or a short line gives MalformedLine, with the batch's text up to the CR, while a
// wrong digit gives nothing but the batch report. The bytes of a line do not enter the prefix
// window: after an Err line it still holds the r of Err, and a following 1> completes r1>.
const StreamCase kStreams[] = {
    {"one response",
     {"rs> 000E: 0011\r"},
     {Resp(ResponsePrefix::Rs, 0x000E, 0x0011), Batch("rs> 000E: 0011\r")}},
    {"every prefix in test order",
     {"r1> 0001: ABCD\rr2> 0002: EF09\rrs> 0003: 0000\rrf> 0004: FFFF\rw1> 0005: 1234\r"
      "w2> 0006: 5678\rws> 0007: 9ABC\rwf> 0008: DEF0\rErr 0009: 0001\r"},
     {Resp(ResponsePrefix::R1, 1, 0xABCD), Resp(ResponsePrefix::R2, 2, 0xEF09),
      Resp(ResponsePrefix::Rs, 3, 0x0000), Resp(ResponsePrefix::Rf, 4, 0xFFFF),
      Resp(ResponsePrefix::W1, 5, 0x1234), Resp(ResponsePrefix::W2, 6, 0x5678),
      Resp(ResponsePrefix::Ws, 7, 0x9ABC), Resp(ResponsePrefix::Wf, 8, 0xDEF0),
      Resp(ResponsePrefix::Err, 9, 0x0001),
      Batch("r1> 0001: ABCD\rr2> 0002: EF09\rrs> 0003: 0000\rrf> 0004: FFFF\rw1> 0005: 1234\r"
            "w2> 0006: 5678\rws> 0007: 9ABC\rwf> 0008: DEF0\rErr 0009: 0001\r")}},
    {"prefix split after its first character",
     {"r", "s> 0000: 0003\r"},
     {Batch("r"), Resp(ResponsePrefix::Rs, 0, 3), Batch("s> 0000: 0003\r")}},
    {"Err prefix split after two characters",
     {"..Er", "r 0000: 0003\r"},
     {Batch("..Er"), Resp(ResponsePrefix::Err, 0, 3), Batch("r 0000: 0003\r")}},
    {"two lines in one batch, then one batch report",
     {"r1> 023A: 00E2\rr2> 0238: 00A6\r"},
     {Resp(ResponsePrefix::R1, 0x023A, 0x00E2), Resp(ResponsePrefix::R2, 0x0238, 0x00A6),
      Batch("r1> 023A: 00E2\rr2> 0238: 00A6\r")}},
    {"noise and a command echo before the prefix",
     {"\x00\xff\x80 r1 r2 rs 0000\rrs> 0000: 0003\r"s},
     {Resp(ResponsePrefix::Rs, 0, 3), Batch("\x00\xff\x80 r1 r2 rs 0000\rrs> 0000: 0003\r"s)}},
    {"a prefix inside a line is data, the next line is framed again",
     {"rs> 0001: 0002 w1> 0003: 0004\rw2> 0005: 0006\r"},
     {Resp(ResponsePrefix::Rs, 1, 2), Resp(ResponsePrefix::W2, 5, 6),
      Batch("rs> 0001: 0002 w1> 0003: 0004\rw2> 0005: 0006\r")}},
    {"the window skips over a line: its prefix can end after the line",
     {"Err 0001: 0002\r1> 0003: 0004\r"},
     {Resp(ResponsePrefix::Err, 1, 2), Resp(ResponsePrefix::R1, 3, 4),
      Batch("Err 0001: 0002\r1> 0003: 0004\r")}},
    {"bytes after position 10 are ignored",
     {"rs> 0001: 0002 trailing\r"},
     {Resp(ResponsePrefix::Rs, 1, 2), Batch("rs> 0001: 0002 trailing\r")}},
    {"lower-case address digit drops the line silently",
     {"rs> 000e: 0011\r"},
     {Batch("rs> 000e: 0011\r")}},
    {"lower-case value digit drops the line silently",
     {"r1> 023A: 00e2\r"},
     {Batch("r1> 023A: 00e2\r")}},
    {"colon-to-question-mark are no digits",
     {"rs> 00:0: 0011\rrs> 0000: 00?0\r"},
     {Batch("rs> 00:0: 0011\rrs> 0000: 00?0\r")}},
    {"missing colon is reported with the batch up to its CR",
     {"rs> 0000: 0001\rrs> 0001; 0002\rtail"},
     {Resp(ResponsePrefix::Rs, 0, 1), Bad("rs> 0000: 0001\rrs> 0001; 0002"),
      Batch("rs> 0000: 0001\rrs> 0001; 0002\rtail")}},
    {"malformed line begun in an earlier batch reports only this batch's part",
     {"rs> 00", "01; 0002\r"},
     {Batch("rs> 00"), Bad("01; 0002"), Batch("01; 0002\r")}},
    {"space missing at position 0 or 6",
     {"rs>00001: 0002\rrs> 0001:00002\r"},
     {Bad("rs>00001: 0002"), Bad("rs>00001: 0002\rrs> 0001:00002"),
      Batch("rs>00001: 0002\rrs> 0001:00002\r")}},
    {"Err answers are handed on",
     {"Err 0010: 0001\r"},
     {Resp(ResponsePrefix::Err, 0x0010, 0x0001), Batch("Err 0010: 0001\r")}},
    {"short line after a full one is malformed, not judged on leftovers",
     {"rs> 0000: 0003\r", "rs> 0001\r"},
     {Resp(ResponsePrefix::Rs, 0, 3), Batch("rs> 0000: 0003\r"), Bad("rs> 0001"),
      Batch("rs> 0001\r")}},
    {"ten-byte line is malformed",
     {"rs> 0000: 0003\rrs> 0001: 000\r"},
     {Resp(ResponsePrefix::Rs, 0, 3), Bad("rs> 0000: 0003\rrs> 0001: 000"),
      Batch("rs> 0000: 0003\rrs> 0001: 000\r")}},
    {"empty line right after a fresh start is malformed", {"ws>\r"}, {Bad("ws>"), Batch("ws>\r")}},
    {"overlong line keeps its first bytes and drops the surplus up to its CR",
     {"rs> 0001: 0002" + kOverlongTail + "r1> 0003: 0004\rr2> 0005: 0006\r"},
     {Resp(ResponsePrefix::Rs, 1, 2), Resp(ResponsePrefix::R2, 5, 6),
      Batch("rs> 0001: 0002" + kOverlongTail + "r1> 0003: 0004\rr2> 0005: 0006\r")}},
    {"overlong noise after a prefix is malformed at its CR",
     {"rf>" + std::string(300, '#') + "\r"},
     {Bad("rf>" + std::string(300, '#')), Batch("rf>" + std::string(300, '#') + "\r")}},
    {"a CR outside a line does nothing",
     {"\r\r", "\rrs> 0001: 0002\r\r"},
     {Batch("\r\r"), Resp(ResponsePrefix::Rs, 1, 2), Batch("\rrs> 0001: 0002\r\r")}},
    {"a line without its CR goes on collecting",
     {"rs> 0001: 0002", "", "\r"},
     {Batch("rs> 0001: 0002"), Batch(""), Resp(ResponsePrefix::Rs, 1, 2), Batch("\r")}},
};

TEST(ResponseFramerTest, StreamsGiveTheirResults) {
    for (const StreamCase& c : kStreams) {
        // Names the row in a failure, since all rows share this one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Feed(c.batches), c.expected);
    }
}

// Each batch report carries only its own bytes; the line's response comes with its CR.
TEST(ResponseFramerTest, LineSplitAtEveryPositionGivesTheSameResponse) {
    // The leading "rs 0000" begins as a prefix does but has a space where > belongs, so it opens
    // no line.
    const std::string stream = "rs 0000\rrs> 000E: 0011\r";
    const ReceiveResult response = Resp(ResponsePrefix::Rs, 0x000E, 0x0011);
    // The stream has 23 bytes, so split runs from 1 to 22 and neither part is empty. The closing
    // CR thus falls in the tail, which is why the response stands between the two batch reports at
    // each split.
    for (std::size_t split = 1; split < stream.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        const std::string head = stream.substr(0, split);
        const std::string tail = stream.substr(split);
        EXPECT_EQ(Feed({head, tail}), (Results{Batch(head), response, Batch(tail)}));
    }
}

// Each byte is its own batch, so prefix, numbers and CR all have to be joined across calls.
TEST(ResponseFramerTest, OneByteBatchesGiveTheSameResponses) {
    const std::string stream = "x\rrs> 0000: 0003\rErr 0001: 0002\rrs> 0000; 0003\r";
    std::vector<std::string> bytes;
    for (const char c : stream) bytes.emplace_back(1, c);
    Results responses;
    for (const ReceiveResult& r : Feed(bytes)) {
        // The stream gives one batch report per byte; they are left out so that only the line
        // results are compared.
        if (!std::holds_alternative<BatchReport>(r)) responses.push_back(r);
    }
    // The malformed line's report is only its own batch's text: nothing before its CR.
    EXPECT_EQ(responses,
              (Results{Resp(ResponsePrefix::Rs, 0, 3), Resp(ResponsePrefix::Err, 1, 2), Bad("")}));
}

// Only "0"-"9" and "A"-"F" are digits, at both ends of both numbers.
TEST(ResponseFramerTest, DigitSetIsUpperCaseHexOnly) {
    // One digit to vary, and what it adds to its number: the highest place counts 0x1000, the
    // lowest 1.
    struct DigitPlace {
        std::size_t position;  // in the line, prefix included
        bool inAddress;
        std::uint16_t weight;
    };
    // In "rs> 0000: 0000" the address takes indexes 4 to 7 and the value 10 to 13, so these are
    // the first and last digit of each.
    const DigitPlace places[] = {
        {4, true, 0x1000}, {7, true, 0x0001}, {10, false, 0x1000}, {13, false, 0x0001}};
    for (const DigitPlace& place : places) {
        for (int code = 0; code < 256; ++code) {
            // A CR would end the line early and make it a short, malformed one, which is another
            // rule than the one tested here.
            if (code == '\r') continue;
            std::string line = "rs> 0000: 0000\r";
            line[place.position] = static_cast<char>(code);
            SCOPED_TRACE("byte " + std::to_string(code) + " at " + std::to_string(place.position));
            // Stays -1 for a byte that is no digit; then the batch report is all that is expected,
            // since such a line is dropped without a MalformedLine.
            int digit = -1;
            if (code >= '0' && code <= '9') digit = code - '0';
            if (code >= 'A' && code <= 'F') digit = code - 'A' + 10;
            Results expected;
            if (digit >= 0) {
                // For A at index 4 this is 10 * 0x1000 = 0xA000. The largest, 15 * 0x1000 =
                // 0xF000, still fits 16 bits.
                const auto number = static_cast<std::uint16_t>(digit * place.weight);
                expected.push_back(place.inAddress ? Resp(ResponsePrefix::Rs, number, 0)
                                                   : Resp(ResponsePrefix::Rs, 0, number));
            }
            expected.push_back(Batch(line));
            EXPECT_EQ(Feed({line}), expected);
        }
    }
}

}  // namespace
}  // namespace kabinvox::serial
