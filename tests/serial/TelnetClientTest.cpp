// The Telnet client of the rfc2217 port, fed what servers send: its agreement, its refusals,
// the options a server offers, and the line's bytes among the commands.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "serial/TelnetClient.h"

namespace kabinvox::serial {
namespace {

namespace t = telnet;
using Phase = TelnetClient::Phase;
using Refusal = TelnetClient::Refusal;

// Takes ints so that values above 127, such as 0xFF, can be listed without a narrowing error.
// Bytes are appended one at a time, so a zero is kept and does not end the text.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (const int b : bytes) text += static_cast<char>(b);
    return text;
}

std::string Say(int verb, int option) { return Bytes({t::kIac, verb, option}); }

// The value is framed as given, without escaping: a 0xFF in it has to be passed doubled by the
// caller, or the client would read it as the start of a command.
std::string ComPort(int command, std::initializer_list<int> value) {
    return Bytes({t::kIac, t::kSb, t::kComPort, command}) + Bytes(value) + Bytes({t::kIac, t::kSe});
}

// A server answers a setting under the command's number plus kServerOffset, so a test names the
// command the client sent and gets the matching answer.
std::string Answer(int command, std::initializer_list<int> value) {
    return ComPort(command + t::kServerOffset, value);
}

// What ser2net says when a client asks for binary mode and the COM port option.
const std::string kAgreed =
    Say(t::kDo, t::kBinary) + Say(t::kWill, t::kBinary) + Say(t::kDo, t::kComPort);
// The rate is four bytes, highest first: 0x0001C200 = 65536 + 0xC2 * 256 = 115200. These five
// answers are enough for Ready; the two state masks the client also sends are not answered here.
const std::string kAnswers = Answer(t::kSetBaudRate, {0x00, 0x01, 0xC2, 0x00}) +
                             Answer(t::kSetDataSize, {8}) + Answer(t::kSetParity, {1}) +
                             Answer(t::kSetStopSize, {1}) + Answer(t::kSetControl, {1});

// What one call to the client gave: the bytes handed on as the line's, and the bytes to send back
// to the server.
struct Fed {
    std::string line;
    std::string reply;
};

// Starts from empty strings because the client appends to the ones it is given. The result thus
// holds what this call alone produced, while the agreement itself lives on in the client.
Fed Feed(TelnetClient& client, const std::string& bytes) {
    Fed fed;
    client.Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                fed.line, fed.reply);
    return fed;
}

// Takes a client through the whole exchange, dropping its replies, so that a test's own Feed shows
// just what comes after. The check is an EXPECT because an ASSERT cannot be used in a function
// that returns a value; a client that is not ready is still returned, with the failure recorded.
TelnetClient Ready() {
    TelnetClient client(115200);
    client.Start();
    Feed(client, kAgreed + kAnswers);
    EXPECT_EQ(client.State(), Phase::Ready);
    return client;
}

TEST(TelnetClientTest, AsksForBinaryBothWaysAndTheComPortOptionFirst) {
    TelnetClient client(115200);
    EXPECT_EQ(client.Start(),
              Say(t::kWill, t::kBinary) + Say(t::kDo, t::kBinary) + Say(t::kWill, t::kComPort));
    EXPECT_EQ(client.State(), Phase::Agreeing);
}

TEST(TelnetClientTest, SetsTheLineOnceTheServerTakesTheComPortOptionAndIsReadyAtItsAnswers) {
    TelnetClient client(115200);
    client.Start();
    const Fed agreed = Feed(client, kAgreed);
    // Answers to requests of its own are never answered again: no reply to the DO and WILL of
    // binary mode, and the settings for the COM port option's DO.
    EXPECT_EQ(agreed.reply, ComPort(t::kSetBaudRate, {0x00, 0x01, 0xC2, 0x00}) +
                                ComPort(t::kSetDataSize, {8}) + ComPort(t::kSetParity, {1}) +
                                ComPort(t::kSetStopSize, {1}) + ComPort(t::kSetControl, {1}) +
                                ComPort(t::kSetLineStateMask, {0}) +
                                ComPort(t::kSetModemStateMask, {0}));
    // The settings have gone out but none is answered yet, so agreeing on the options alone does
    // not make the line ready.
    EXPECT_EQ(client.State(), Phase::Agreeing);
    // The answers and the first line bytes arrive in one piece, so the client has to change phase
    // in the middle of a buffer and hand on what follows the last answer.
    const Fed answered = Feed(client, kAnswers + "rs> 0000: 0001\r");
    EXPECT_EQ(client.State(), Phase::Ready);
    EXPECT_EQ(answered.reply, "");
    EXPECT_EQ(answered.line, "rs> 0000: 0001\r") << "the line's bytes after the last answer";
}

TEST(TelnetClientTest, ARateWhoseBytesHoldAnIacGoesOutDoubled) {
    TelnetClient client(0x0001FF00);
    client.Start();
    // Eleven bytes: four of opening, the four rate bytes with 0xFF doubled to make five, and two
    // of ending. Undoubled, the 0xFF followed by 0x00 would read as a command inside the
    // subnegotiation.
    EXPECT_EQ(Feed(client, kAgreed).reply.substr(0, 11),
              Bytes({t::kIac, t::kSb, t::kComPort, t::kSetBaudRate, 0x00, 0x01, 0xFF, 0xFF, 0x00,
                     t::kIac, t::kSe}));
    // The server has to confirm the rate that was asked for, so the first answer in kAnswers, ten
    // bytes for 115200, is cut off and one for 0x0001FF00 put in its place. Left in, it would be
    // refused as another rate.
    Feed(client, Answer(t::kSetBaudRate, {0x00, 0x01, 0xFF, 0xFF, 0x00}) +
                     kAnswers.substr(Answer(t::kSetBaudRate, {0, 1, 0xC2, 0}).size()));
    EXPECT_EQ(client.State(), Phase::Ready);
}

TEST(TelnetClientTest, TheSameExchangeFedByteByByteAgreesTheSame) {
    TelnetClient client(115200);
    client.Start();
    std::string line;
    std::string reply;
    // Fed singly, the two 0xFF bytes at the end fall into separate calls, as does every command
    // before them. The client therefore has to remember between calls where in a command it
    // stands. The strings are shared by the calls and collect the whole output.
    const std::string all = kAgreed + kAnswers + Bytes({'r', 's', 0xFF, 0xFF, '\r'});
    for (const char byte : all) {
        const auto b = static_cast<std::uint8_t>(byte);
        client.Feed(std::span(&b, 1), line, reply);
    }
    EXPECT_EQ(client.State(), Phase::Ready);
    EXPECT_EQ(line, Bytes({'r', 's', 0xFF, '\r'}));
}

TEST(TelnetClientTest, BytesBeforeTheLineIsAgreedAreNotHandedOn) {
    TelnetClient client(115200);
    client.Start();
    // Two stretches are dropped: "stale" comes before the options are agreed, and the "rs>" text
    // after them but before the settings are answered.
    EXPECT_EQ(Feed(client, "stale\r" + kAgreed + "rs> 0000: 0001\r").line, "");
}

// The value is what the server answered instead of the setting asked for, or nullopt where an
// option was refused or the answer could not be read as a value.
struct RefusalCase {
    const char* name;
    std::string server;
    Refusal refusal;
    std::optional<std::uint32_t> value;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, TheServerThatWillNotGiveTheLineIsRefusedWithWhatItWouldNotTake) {
    TelnetClient client(115200);
    client.Start();
    // The line's bytes follow the refusal in the same piece, which shows that a refused client
    // hands on nothing from the rest of the buffer either.
    const Fed fed = Feed(client, GetParam().server + "rs> 0000: 0001\r");
    EXPECT_EQ(client.State(), Phase::Refused);
    EXPECT_EQ(client.Refused(), GetParam().refusal);
    EXPECT_EQ(client.RefusedValue(), GetParam().value);
    EXPECT_EQ(fed.line, "");
}

const std::string kRateAnswer = Answer(t::kSetBaudRate, {0x00, 0x01, 0xC2, 0x00});

// The other rate is 0x00002580 = 0x25 * 256 + 0x80 = 9600, and a one-byte rate answer is refused
// without a value. The parity, stop size and control cases send no rate answer first, so a wrong
// setting has to be refused as it arrives, not once the set is complete.
INSTANTIATE_TEST_SUITE_P(
    Servers, Refusals,
    ::testing::Values(
        RefusalCase{"NoComPortOption", Say(t::kDo, t::kBinary) + Say(t::kDont, t::kComPort),
                    Refusal::ComPort, std::nullopt},
        RefusalCase{"NoBinaryFromTheServer",
                    Say(t::kDo, t::kBinary) + Say(t::kWont, t::kBinary) + Say(t::kDo, t::kComPort),
                    Refusal::Binary, std::nullopt},
        RefusalCase{"NoBinaryToTheServer", Say(t::kDont, t::kBinary), Refusal::Binary,
                    std::nullopt},
        RefusalCase{"AnotherRate", kAgreed + Answer(t::kSetBaudRate, {0x00, 0x00, 0x25, 0x80}),
                    Refusal::BaudRate, 9600},
        RefusalCase{"ARateAnswerOfTheWrongLength", kAgreed + Answer(t::kSetBaudRate, {0x25}),
                    Refusal::BaudRate, std::nullopt},
        RefusalCase{"SevenDataBits", kAgreed + kRateAnswer + Answer(t::kSetDataSize, {7}),
                    Refusal::DataSize, 7},
        RefusalCase{"EvenParity", kAgreed + Answer(t::kSetParity, {3}), Refusal::Parity, 3},
        RefusalCase{"TwoStopBits", kAgreed + Answer(t::kSetStopSize, {2}), Refusal::StopSize, 2},
        RefusalCase{"HardwareFlowControl", kAgreed + Answer(t::kSetControl, {3}), Refusal::Control,
                    3}),
    [](const auto& entry) { return std::string(entry.param.name); });

TEST(TelnetClientTest, TakingBackBinaryModeOnceReadyEndsTheLine) {
    TelnetClient client = Ready();
    // Binary mode was agreed, so its withdrawal changes the state and is acknowledged with a DONT.
    // It also ends the line, since without binary mode the server may alter bytes.
    const Fed fed = Feed(client, Say(t::kWont, t::kBinary) + "rs> 0000: 0001\r");
    EXPECT_EQ(fed.reply, Say(t::kDont, t::kBinary));
    EXPECT_EQ(client.State(), Phase::Refused);
    EXPECT_EQ(fed.line, "");
}

struct OfferCase {
    const char* name;
    std::string server;
    std::string reply;
};

class Offers : public ::testing::TestWithParam<OfferCase> {};

TEST_P(Offers, AnOptionTheServerOffersIsAnsweredOnceAndNeverLoops) {
    TelnetClient client = Ready();
    // The reply is compared whole, so an extra acknowledgement fails as surely as a missing one.
    // Two sides that acknowledged each other's acknowledgements would never stop.
    EXPECT_EQ(Feed(client, GetParam().server).reply, GetParam().reply);
    EXPECT_EQ(client.State(), Phase::Ready);
}

constexpr int kTerminalType = 24;

// An answer is due when a request is refused or changes an option's state. WILL echo gets a DONT,
// while the two WONTs after it confirm what is already off and get nothing; a second WILL for an
// option already taken is silent in the same way.
INSTANTIATE_TEST_SUITE_P(
    Options, Offers,
    ::testing::Values(
        // The server's echo would bring the panel's own lines back as the unit's.
        OfferCase{"EchoFromTheServerIsRefused", Say(t::kWill, t::kEcho), Say(t::kDont, t::kEcho)},
        OfferCase{"EchoByTheClientIsRefused", Say(t::kDo, t::kEcho), Say(t::kWont, t::kEcho)},
        OfferCase{"GoAheadsSuppressedByTheServerAreTaken", Say(t::kWill, t::kSuppressGoAhead),
                  Say(t::kDo, t::kSuppressGoAhead)},
        OfferCase{"GoAheadsSuppressedByTheClientAreGranted", Say(t::kDo, t::kSuppressGoAhead),
                  Say(t::kWill, t::kSuppressGoAhead)},
        OfferCase{"AnOfferTakenOnceIsNotAnsweredAgain",
                  Say(t::kWill, t::kSuppressGoAhead) + Say(t::kWill, t::kSuppressGoAhead),
                  Say(t::kDo, t::kSuppressGoAhead)},
        OfferCase{"ARefusalRepeatedIsRefusedEachTimeButNeverAcknowledged",
                  Say(t::kWill, t::kEcho) + Say(t::kWont, t::kEcho) + Say(t::kWont, t::kEcho),
                  Say(t::kDont, t::kEcho)},
        OfferCase{"AnUnknownOptionIsRefusedBothWays",
                  Say(t::kDo, kTerminalType) + Say(t::kWill, kTerminalType),
                  Say(t::kWont, kTerminalType) + Say(t::kDont, kTerminalType)},
        OfferCase{"AnAgreedOptionAskedAgainIsNotAnswered",
                  Say(t::kDo, t::kBinary) + Say(t::kWill, t::kBinary) + Say(t::kDo, t::kComPort),
                  ""}),
    [](const auto& entry) { return std::string(entry.param.name); });

struct StreamCase {
    const char* name;
    std::string server;
    std::string line;
};

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, OnlyTheLinesBytesReachTheFramer) {
    TelnetClient client = Ready();
    EXPECT_EQ(Feed(client, GetParam().server).line, GetParam().line);
    EXPECT_EQ(client.State(), Phase::Ready);
}

// These commands are two bytes long, with no option byte after them. A client that expected one
// would swallow a line byte, such as the '>' that follows the go-ahead in the case below.
constexpr int kNop = 241;
constexpr int kGoAhead = 249;
constexpr int kDataMark = 242;
// This is the number as the server sends it, so the case below subtracts kServerOffset before
// Answer adds it again.
constexpr int kNotifyModemState = 107;

// Inside a subnegotiation a doubled IAC is data, so the 'x' after it is still dropped and the text
// resumes at 'b' after IAC SE. In the case with a command inside, IAC IAC is again data, but IAC
// and kNop then end the subnegotiation, so 'b' is the line's without an SE. The 5000 bytes show
// that an overlong one leaks nothing into the line and its end is still found.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Streams,
    ::testing::Values(
        StreamCase{"PlainBytesPass", "rs> 000E: 0011\r", "rs> 000E: 0011\r"},
        StreamCase{"ADoubledIacIsOneByte", Bytes({'a', 0xFF, 0xFF, 'b'}), Bytes({'a', 0xFF, 'b'})},
        StreamCase{"CommandsBetweenBytesAreDropped",
                   Bytes({'r', t::kIac, kNop, 's', t::kIac, kGoAhead, '>', t::kIac, kDataMark}),
                   "rs>"},
        StreamCase{"AStateReportIsNotTheLines",
                   "rs" + Answer(kNotifyModemState - t::kServerOffset, {0x30}) + "> ", "rs> "},
        StreamCase{
            "ASubnegotiationWithADoubledIacInsideEndsOnlyAtItsEnd",
            "a" + Bytes({t::kIac, t::kSb, t::kComPort, 107, 0xFF, 0xFF, 'x', t::kIac, t::kSe}) +
                "b",
            "ab"},
        StreamCase{"AnOverlongSubnegotiationIsDroppedWhole",
                   "a" + Bytes({t::kIac, t::kSb, t::kComPort}) + std::string(5000, 'x') +
                       Bytes({t::kIac, t::kSe}) + "b",
                   "ab"},
        StreamCase{
            "ACommandInsideASubnegotiationEndsIt",
            "a" + Bytes({t::kIac, t::kSb, t::kComPort, 'x', t::kIac, t::kIac, t::kIac, kNop}) + "b",
            "ab"},
        StreamCase{"AStrayEndOfSubnegotiationIsDropped", Bytes({'a', t::kIac, t::kSe, 'b'}), "ab"}),
    [](const auto& entry) { return std::string(entry.param.name); });

TEST(TelnetClientTest, EscapeDoublesEveryIacAndNothingElse) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string out;
    TelnetClient::Escape(std::span(reinterpret_cast<const std::uint8_t*>(all.data()), all.size()),
                         out);
    // Doubling the one 0xFF amounts to appending another because it is the last of the 256 values,
    // so 257 bytes come out. In another order of bytes this comparison would not hold.
    EXPECT_EQ(out, all + Bytes({0xFF}));
    // Read back through a ready client, the line is what was escaped.
    TelnetClient client = Ready();
    EXPECT_EQ(Feed(client, out).line, all);
}

}  // namespace
}  // namespace kabinvox::serial
