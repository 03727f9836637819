/*
 * Speaks the client's side of Telnet with a serial port server: it agrees on binary transfer both
 * ways and on the COM port option, sends the line's settings and lets data through once the server
 * has confirmed them. Start gives the opening requests; Feed then takes the server's bytes, passes
 * option commands to Command and finished subnegotiations to Subnegotiation, and collects the
 * answers to send in reply. Both end in CheckReady, which moves Agreeing to Ready, or in Refuse,
 * which stops the agreement. The parse state outlives a Feed call, so a command may arrive split
 * over several.
 */
#include "serial/TelnetClient.h"

namespace kabinvox::serial {

namespace t = telnet;

namespace {

constexpr std::uint8_t kDataBits = 8;

void Say(std::string& out, std::uint8_t verb, std::uint8_t option) {
    out += static_cast<char>(t::kIac);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

// One COM port command with its value, 0xFF doubled inside as anywhere else.
void SayComPort(std::string& out, std::uint8_t command, std::span<const std::uint8_t> value) {
    out += static_cast<char>(t::kIac);
    out += static_cast<char>(t::kSb);
    out += static_cast<char>(t::kComPort);
    out += static_cast<char>(command);
    TelnetClient::Escape(value, out);
    out += static_cast<char>(t::kIac);
    out += static_cast<char>(t::kSe);
}

}  // namespace

TelnetClient::TelnetClient(std::uint32_t baudRate) : baudRate_(baudRate) {}

// Suppress-go-ahead is accepted when the server asks for it, though Start does not request it.
bool TelnetClient::WeWant(std::uint8_t option) {
    return option == t::kBinary || option == t::kComPort || option == t::kSuppressGoAhead;
}

// Never the server's echo: what it echoed would reach the framer as the unit's words.
bool TelnetClient::WeLetHim(std::uint8_t option) {
    return option == t::kBinary || option == t::kSuppressGoAhead;
}

// Each request is marked WantYes, so that Command takes the server's consent as the answer to it.
// Left at No, the consent would look like a new request and be answered once more.
std::string TelnetClient::Start() {
    std::string out;
    options_[t::kBinary].us = Side::WantYes;
    Say(out, t::kWill, t::kBinary);
    options_[t::kBinary].him = Side::WantYes;
    Say(out, t::kDo, t::kBinary);
    options_[t::kComPort].us = Side::WantYes;
    Say(out, t::kWill, t::kComPort);
    return out;
}

void TelnetClient::Escape(std::span<const std::uint8_t> bytes, std::string& out) {
    for (const std::uint8_t byte : bytes) {
        out += static_cast<char>(byte);
        if (byte == t::kIac) out += static_cast<char>(t::kIac);
    }
}

void TelnetClient::Feed(std::span<const std::uint8_t> bytes, std::string& line,
                        std::string& reply) {
    for (const std::uint8_t byte : bytes) {
        switch (parse_) {
            case Parse::Data:
                // Line bytes are kept only in Ready; those that come before the settings are
                // confirmed, or after a refusal, are dropped.
                if (byte == t::kIac)
                    parse_ = Parse::Iac;
                else if (phase_ == Phase::Ready)
                    line += static_cast<char>(byte);
                break;
            case Parse::SbIac:
                if (byte == t::kIac) {
                    if (sb_.size() < kMaxSubnegotiation) sb_ += static_cast<char>(byte);
                    parse_ = Parse::Sb;
                    break;
                }
                if (byte == t::kSe) {
                    // One marked overlong is skipped whole, since its value was cut short.
                    if (!sbOverlong_) Subnegotiation();
                    parse_ = Parse::Data;
                    break;
                }
                // A command inside a subnegotiation ends it unheard; the command counts.
                [[fallthrough]];
            case Parse::Iac:
                if (byte == t::kIac) {
                    if (phase_ == Phase::Ready) line += static_cast<char>(byte);
                    parse_ = Parse::Data;
                } else if (byte >= t::kWill && byte <= t::kDont) {
                    // Telnet numbers the four verbs in a row, from WILL to DONT, and one option
                    // byte follows each.
                    verb_ = byte;
                    parse_ = Parse::Verb;
                } else if (byte == t::kSb) {
                    sb_.clear();
                    sbOverlong_ = false;
                    parse_ = Parse::Sb;
                } else {
                    parse_ = Parse::Data;  // a go-ahead, a no-op, a mark: nothing of the line's
                }
                break;
            case Parse::Verb:
                Command(verb_, byte, reply);
                parse_ = Parse::Data;
                break;
            case Parse::Sb:
                if (byte == t::kIac)
                    parse_ = Parse::SbIac;
                else if (sb_.size() < kMaxSubnegotiation)
                    sb_ += static_cast<char>(byte);
                else
                    sbOverlong_ = true;
                break;
        }
    }
}

// Each option has a separate state for either side. An answer goes out only to a request that
// would change that state, so a DO for an option already at Yes gets none and the two ends cannot
// keep answering each other.
void TelnetClient::Command(std::uint8_t verb, std::uint8_t option, std::string& reply) {
    Option& o = options_[option];
    const bool offer = verb == t::kWill || verb == t::kWont;  // about the server's side
    Side& side = offer ? o.him : o.us;
    const bool on = verb == t::kWill || verb == t::kDo;
    // The answer comes from the opposite pair: a WILL for an option not let in gets DONT, a DO for
    // one not wanted gets WONT.
    const std::uint8_t yes = offer ? t::kDo : t::kWill;
    const std::uint8_t no = offer ? t::kDont : t::kWont;
    const bool wanted = offer ? WeLetHim(option) : WeWant(option);
    if (on) {
        switch (side) {
            case Side::No:
                if (wanted) {
                    side = Side::Yes;
                    Say(reply, yes, option);
                } else {
                    Say(reply, no, option);
                }
                break;
            case Side::Yes:
                break;
            case Side::WantNo:
                side = Side::No;
                break;
            case Side::WantYes:
                side = Side::Yes;
                break;
        }
    } else {
        // Only an option in force is acknowledged as ended; from WantYes, the server's no is
        // itself the answer to our request.
        if (side == Side::Yes) Say(reply, no, option);
        side = Side::No;
    }

    // The settings may go out only once the server has agreed to the option, and go out once even
    // if it is turned off and on again.
    if (!offer && option == t::kComPort && side == Side::Yes && !settingsSent_) SendSettings(reply);
    // The first refusal is kept. A server that withdraws one of these options after Ready ends up
    // here too, which stops the data.
    if (phase_ != Phase::Refused) {
        if (option == t::kBinary && side == Side::No) Refuse(Refusal::Binary);
        if (!offer && option == t::kComPort && side == Side::No) Refuse(Refusal::ComPort);
    }
    CheckReady();
}

void TelnetClient::SendSettings(std::string& reply) {
    settingsSent_ = true;
    // The rate travels as four bytes, highest first: 9600 is 00 00 25 80 in hexadecimal.
    const std::uint8_t rate[] = {
        static_cast<std::uint8_t>(baudRate_ >> 24), static_cast<std::uint8_t>(baudRate_ >> 16),
        static_cast<std::uint8_t>(baudRate_ >> 8), static_cast<std::uint8_t>(baudRate_)};
    SayComPort(reply, t::kSetBaudRate, rate);
    const std::uint8_t dataSize[] = {kDataBits};
    SayComPort(reply, t::kSetDataSize, dataSize);
    const std::uint8_t parity[] = {t::kParityNone};
    SayComPort(reply, t::kSetParity, parity);
    const std::uint8_t stopSize[] = {t::kOneStopBit};
    SayComPort(reply, t::kSetStopSize, stopSize);
    const std::uint8_t control[] = {t::kNoFlowControl};
    SayComPort(reply, t::kSetControl, control);
    // No reports of the line's or the modem's state: nothing here would read them.
    const std::uint8_t none[] = {0};
    SayComPort(reply, t::kSetLineStateMask, none);
    SayComPort(reply, t::kSetModemStateMask, none);
}

void TelnetClient::Subnegotiation() {
    // The shortest useful content is the option and a command; the value follows from the third
    // byte.
    if (sb_.size() < 2 || static_cast<std::uint8_t>(sb_[0]) != t::kComPort) return;
    if (phase_ != Phase::Agreeing || !settingsSent_) return;
    const auto command = static_cast<std::uint8_t>(sb_[1]);
    // The server answers with the command's own code plus this offset. Anything not above it is no
    // answer, and the subtraction below would wrap.
    if (command <= t::kServerOffset) return;
    const std::uint8_t asked = command - t::kServerOffset;
    const std::string_view value = std::string_view(sb_).substr(2);
    std::uint32_t got = 0;
    // A value of over four bytes loses its first ones here, but the size check below rejects it
    // before got is used.
    for (const char byte : value) got = (got << 8) | static_cast<std::uint8_t>(byte);

    Refusal setting = Refusal::None;
    std::size_t size = 1;
    std::uint32_t wanted = 0;
    switch (asked) {
        case t::kSetBaudRate:
            setting = Refusal::BaudRate;
            size = 4;
            wanted = baudRate_;
            break;
        case t::kSetDataSize:
            setting = Refusal::DataSize;
            wanted = kDataBits;
            break;
        case t::kSetParity:
            setting = Refusal::Parity;
            wanted = t::kParityNone;
            break;
        case t::kSetStopSize:
            setting = Refusal::StopSize;
            wanted = t::kOneStopBit;
            break;
        case t::kSetControl:
            setting = Refusal::Control;
            wanted = t::kNoFlowControl;
            break;
        default:
            return;  // the state reports and the masks' answers
    }
    // A wrong length is refused without a value, because got would mean nothing.
    if (value.size() != size) {
        Refuse(setting);
        return;
    }
    // The answer tells the setting the server really uses: if 19200 was asked for and 9600 comes
    // back, the refusal carries 9600.
    if (got != wanted) {
        Refuse(setting, got);
        return;
    }
    // One bit for each setting, so the answers may come in any order and a repeated one changes
    // nothing.
    confirmed_ |= 1U << asked;
    CheckReady();
}

// Nothing here leads out of Refused again: CheckReady acts only in Agreeing.
void TelnetClient::Refuse(Refusal refusal, std::optional<std::uint32_t> value) {
    phase_ = Phase::Refused;
    refusal_ = refusal;
    refusedValue_ = value;
}

// Called after option commands and confirmed settings alike, since either can be the last piece
// missing.
void TelnetClient::CheckReady() {
    if (phase_ != Phase::Agreeing) return;
    constexpr unsigned kAll = (1U << t::kSetBaudRate) | (1U << t::kSetDataSize) |
                              (1U << t::kSetParity) | (1U << t::kSetStopSize) |
                              (1U << t::kSetControl);
    // Exact equality works because Subnegotiation sets bits for these five settings only.
    if (options_[t::kBinary].us == Side::Yes && options_[t::kBinary].him == Side::Yes &&
        options_[t::kComPort].us == Side::Yes && confirmed_ == kAll)
        phase_ = Phase::Ready;
}

}  // namespace kabinvox::serial
