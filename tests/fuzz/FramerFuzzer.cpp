// Runs arbitrary byte streams through the framer, cut into batches where the input says, and
// checks what must hold whatever the bytes are.
//
// Input: byte 0 gives the number of cuts (0 to 15), the next bytes the length of each batch up
// to a cut; the remaining bytes are the stream, and what follows the last cut goes in batches of
// the receive thread's size.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/ResponseText.h"
#include "serial/ResponseFramer.h"
#include "tests/fuzz/Require.h"

namespace {

using kabinvox::protocol::ResponseLine;
using kabinvox::serial::BatchReport;
using kabinvox::serial::kMaxBatch;
using kabinvox::serial::MalformedLine;
using kabinvox::serial::ReceiveResult;
using kabinvox::serial::ResponseFramer;
using Bytes = std::span<const std::uint8_t>;
using kabinvox::fuzz::Require;

std::string_view AsText(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The bytes of a response from the byte that completed its prefix on. The prefix's earlier
// bytes may lie before an earlier line: the window skips over lines.
std::string LineText(const ResponseLine& line) {
    return kabinvox::protocol::ResponseText(line).substr(2);
}

std::vector<Bytes> CutIntoBatches(const std::uint8_t* data, std::size_t size, Bytes& stream) {
    const std::size_t cuts = std::min<std::size_t>(data[0] % 16U, size - 1);
    const Bytes lengths(data + 1, cuts);
    stream = Bytes(data + 1 + cuts, size - 1 - cuts);
    std::vector<Bytes> batches;
    std::size_t at = 0;
    for (const std::uint8_t length : lengths) {
        const std::size_t n = std::min<std::size_t>(length, stream.size() - at);
        batches.push_back(stream.subspan(at, n));
        at += n;
    }
    while (at < stream.size()) {
        const std::size_t n = std::min(kMaxBatch, stream.size() - at);
        batches.push_back(stream.subspan(at, n));
        at += n;
    }
    return batches;
}

// Checks one batch's results and appends its responses and reports to the totals.
void CheckBatch(Bytes batch, std::string_view stream, const std::vector<ReceiveResult>& results,
                std::vector<ResponseLine>& responses, std::size_t& malformed) {
    Require(!results.empty() && std::holds_alternative<BatchReport>(results.back()),
            "a batch ends with its batch report");
    Require(std::get<BatchReport>(results.back()).text == AsText(batch),
            "the batch report is the batch");
    const std::string_view text = AsText(batch);
    std::size_t lastReportEnd = 0;
    bool first = true;
    for (std::size_t i = 0; i + 1 < results.size(); ++i) {
        Require(!std::holds_alternative<BatchReport>(results[i]), "one batch report per batch");
        if (const auto* report = std::get_if<MalformedLine>(&results[i])) {
            const std::size_t end = report->text.size();
            Require(end < text.size() && text[end] == '\r' && text.starts_with(report->text),
                    "a malformed report is the batch up to a carriage return");
            Require(first || end > lastReportEnd, "each malformed report has its own CR");
            lastReportEnd = end;
            first = false;
            ++malformed;
        } else {
            const auto& line = std::get<ResponseLine>(results[i]);
            Require(static_cast<std::size_t>(line.prefix) <
                        kabinvox::protocol::kResponsePrefixes.size(),
                    "a response's prefix is one of nine");
            Require(stream.find(LineText(line)) != std::string_view::npos,
                    "a response's text is in the stream");
            responses.push_back(line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Bytes stream;
    const std::vector<Bytes> batches = CutIntoBatches(data, size, stream);

    ResponseFramer split;
    std::vector<ResponseLine> splitResponses;
    std::size_t splitMalformed = 0;
    for (const Bytes batch : batches) {
        std::vector<ReceiveResult> results;
        split.FeedBatch(batch, results);
        CheckBatch(batch, AsText(stream), results, splitResponses, splitMalformed);
    }

    ResponseFramer whole;
    std::vector<ReceiveResult> results;
    whole.FeedBatch(stream, results);
    std::vector<ResponseLine> wholeResponses;
    std::size_t wholeMalformed = 0;
    CheckBatch(stream, AsText(stream), results, wholeResponses, wholeMalformed);

    Require(splitResponses == wholeResponses, "cutting the stream changes no response");
    Require(splitMalformed == wholeMalformed, "cutting the stream changes no malformed count");
    Require(split.Collecting() == whole.Collecting(), "cutting the stream changes no state");
    const auto crs = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '\r'));
    Require(wholeResponses.size() + wholeMalformed <= crs, "at most one result per CR");
    return 0;
}
