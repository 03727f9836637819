#pragma once
// The client's side of a Telnet connection with the COM port control option: a plain class fed
// the server's bytes. It agrees the binary mode both ways and the COM port option, asks for the
// unit's line settings and checks the server's answers, answers or refuses the options a server
// offers, and takes the Telnet commands out of what it hands on as the line's bytes. Owned by
// the port of one connection; fed by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kabinvox::serial {

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPort = 44;

// The COM port option's commands from the client; the server answers each with its own
// number plus kServerOffset.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kSetLineStateMask = 10;
inline constexpr std::uint8_t kSetModemStateMask = 11;
inline constexpr std::uint8_t kServerOffset = 100;

inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kOneStopBit = 1;
inline constexpr std::uint8_t kNoFlowControl = 1;
}  // namespace telnet

class TelnetClient {
  public:
    enum class Phase {
        Agreeing,  // the options and the line settings are not all agreed yet
        Ready,     // the line is the unit's: the bytes handed on are its bytes
        Refused,   // the server will not give the line as the unit needs it
    };
    // What the server would not take.
    enum class Refusal { None, Binary, ComPort, BaudRate, DataSize, Parity, StopSize, Control };

    explicit TelnetClient(std::uint32_t baudRate);

    // What the client says first, to be sent as it is.
    std::string Start();
    // Takes the server's bytes: the line's bytes among them go to `line` (only once Ready; what
    // came before belongs to no command of this connection), the answers the client owes the
    // server to `reply`, to be sent as they are.
    void Feed(std::span<const std::uint8_t> bytes, std::string& line, std::string& reply);
    // The line's bytes as they go to the server: every 0xFF doubled.
    static void Escape(std::span<const std::uint8_t> bytes, std::string& out);

    Phase State() const { return phase_; }
    Refusal Refused() const { return refusal_; }
    // What the server answered for the setting it refused, when it named one.
    std::optional<std::uint32_t> RefusedValue() const { return refusedValue_; }

  private:
    // One side of one option, after RFC 1143 without its queue.
    enum class Side : std::uint8_t { No, Yes, WantYes, WantNo };
    struct Option {
        Side us = Side::No;   // we perform it (WILL)
        Side him = Side::No;  // the server performs it (DO)
    };
    static constexpr std::size_t kMaxSubnegotiation = 64;

    void Command(std::uint8_t verb, std::uint8_t option, std::string& reply);
    void Subnegotiation();
    void SendSettings(std::string& reply);
    void Refuse(Refusal refusal, std::optional<std::uint32_t> value = std::nullopt);
    void CheckReady();
    static bool WeWant(std::uint8_t option);
    static bool WeLetHim(std::uint8_t option);

    enum class Parse : std::uint8_t { Data, Iac, Verb, Sb, SbIac };
    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    std::string sb_;
    bool sbOverlong_ = false;

    Option options_[256]{};
    std::uint32_t baudRate_;
    bool settingsSent_ = false;
    // The settings whose answer has come and matched, one bit per command number.
    unsigned confirmed_ = 0;
    Phase phase_ = Phase::Agreeing;
    Refusal refusal_ = Refusal::None;
    std::optional<std::uint32_t> refusedValue_;
};

}  // namespace kabinvox::serial
