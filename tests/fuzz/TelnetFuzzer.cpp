// Runs arbitrary server bytes through the rfc2217 port's Telnet client, cut into pieces where
// the input says, and checks what must hold whatever a server sends.
//
// Input: byte 0 gives the length of the first piece; the rest is the server's stream, whose
// second piece goes in one and whose whole is also fed byte by byte.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "serial/TelnetClient.h"
#include "tests/fuzz/Require.h"

namespace {

using kabinvox::fuzz::Require;
using kabinvox::serial::TelnetClient;
namespace t = kabinvox::serial::telnet;
using Bytes = std::span<const std::uint8_t>;

struct Outcome {
    std::string line;
    std::string reply;
    TelnetClient::Phase phase;
    TelnetClient::Refusal refusal;
};

Outcome Run(Bytes stream, std::size_t firstPiece) {
    TelnetClient client(115200);
    client.Start();
    Outcome outcome;
    if (firstPiece == 0) {
        for (std::size_t i = 0; i < stream.size(); ++i)
            client.Feed(stream.subspan(i, 1), outcome.line, outcome.reply);
    } else {
        client.Feed(stream.first(firstPiece), outcome.line, outcome.reply);
        client.Feed(stream.subspan(firstPiece), outcome.line, outcome.reply);
    }
    outcome.phase = client.State();
    outcome.refusal = client.Refused();
    return outcome;
}

// Every answer is a whole Telnet command: IAC, a verb and an option, or a COM port setting
// from IAC SB to IAC SE. Never a byte of the line's.
bool OnlyCommands(const std::string& reply) {
    std::size_t at = 0;
    while (at < reply.size()) {
        if (static_cast<std::uint8_t>(reply[at]) != t::kIac || at + 2 >= reply.size()) return false;
        const auto verb = static_cast<std::uint8_t>(reply[at + 1]);
        if (verb >= t::kWill && verb <= t::kDont) {
            at += 3;
            continue;
        }
        if (verb != t::kSb || static_cast<std::uint8_t>(reply[at + 2]) != t::kComPort) return false;
        const std::size_t end = reply.find("\xFF\xF0", at + 3);
        if (end == std::string::npos) return false;
        at = end + 2;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Bytes stream(data + 1, size - 1);
    const std::size_t firstPiece = data[0] % (stream.size() + 1);
    const Outcome pieces = Run(stream, firstPiece);
    const Outcome bytes = Run(stream, 0);

    Require(pieces.line == bytes.line, "where the stream is cut changes the line");
    Require(pieces.reply == bytes.reply, "where the stream is cut changes the answers");
    Require(pieces.phase == bytes.phase && pieces.refusal == bytes.refusal,
            "where the stream is cut changes the agreement");
    Require(pieces.line.size() <= stream.size(), "more line bytes than the server sent");
    Require(
        pieces.phase != TelnetClient::Phase::Ready || pieces.refusal == TelnetClient::Refusal::None,
        "ready and refused at once");
    Require(OnlyCommands(pieces.reply), "an answer that is no whole Telnet command");
    // Three bytes at most for each of the server's commands, and the settings once.
    Require(pieces.reply.size() <= 3 * (stream.size() / 3) + 128, "answers out of proportion");
    return 0;
}
