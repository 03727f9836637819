/*
 * Turns the arguments after the program's name into an Invocation, or into a UsageError whose
 * message is worded in the language in use. ParseArguments lets os::ReadOptions split the line by
 * the kOptions table, takes the option values, finds the command in one of three word tables and
 * passes the remaining words to ApplyArguments for checking. LanguageAsked makes an earlier pass
 * over the same arguments for --lang alone, because the messages of the main pass depend on the
 * language already being set. The word tables also serve the other way round, giving CommandName
 * and ChannelName the typed form of a value.
 */
#include "tools/ctl/Options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "os/Options.h"
#include "protocol/HexDigits.h"
#include "protocol/IntegerText.h"
#include "protocol/Sequences.h"
#include "serial/NetPort.h"

namespace kabinvox::ctl {

// The limits here are plain text: -40 to 6 dB, 1 to 30 minutes, the default of 2 seconds and the
// exit codes repeat values that the checks, Invocation and ExitCode hold, so a change there needs
// the same change in both languages. The extern declaration in the header gives this const object
// external linkage; without it a const at namespace scope would be private to this file.
const Text kUsage = {
    "Usage: kabinvox-ctl [--port PORT]... [OPTION]... COMMAND [ARGUMENT]...\n"
    "Reads and sets the Kabinvox 205 voice unit over its serial port, sending the lines the\n"
    "panel sends; given several ports, every unit at once, each on its own connection.\n"
    "\n"
    "Commands:\n"
    "  status                   the unit's state after one poll, then exit\n"
    "  watch                    poll every 300 ms and print the state at each change, until\n"
    "                           interrupted (Ctrl+C, SIGTERM or SIGHUP)\n"
    "  set volume CHANNEL DB    CHANNEL: driver-speaker, driver-handset, passenger-speaker or\n"
    "                           passenger-handset; DB: -40 to 6\n"
    "  set max-talk MINUTES     the maximum talk time, 1 to 30 minutes\n"
    "  set handsets WHICH       the fitted handsets: NONE, DRIVER, PASSENGER or BOTH\n"
    "  mute on|off              switch the mute line\n"
    "  store                    tell the unit to store its settings\n"
    "  reset-overload           reset the amplifier overload indication\n"
    "  reset-talk               set the talk timer to 0:00\n"
    "  send LINE                send one command line and print its answer\n"
    "  ports                    list the serial ports the panel's port list offers\n"
    "  profile save FILE        save the unit's volumes, maximum talk time and fitted\n"
    "                           handsets to a profile file\n"
    "  profile diff FILE        compare the unit with a profile and list the differences\n"
    "  profile apply FILE       set the unit up from a profile, each value read back; with\n"
    "                           --store, then tell the unit to store its settings\n"
    "Words (channels, handsets, on and off) may be given in any case. The set commands print\n"
    "nothing when the unit reads back what was asked, unless --verbose.\n"
    "\n"
    "Options (before or after the command; -- ends them):\n"
    "  -p, --port PORT          the serial port, such as /dev/ttyUSB0 or COM3, or a network\n"
    "                           port, tcp://HOST:PORT or rfc2217://HOST:PORT; more than once\n"
    "                           for several units; without it KABINVOX_PORT, else the port\n"
    "                           the panel saved\n"
    "      --ports-from FILE    more ports, one a line\n"
    "  -j, --json               JSON instead of text: one object, or with several ports one\n"
    "                           line per port with its port, exit code and result; an error\n"
    "                           is an object too; the keys do not change with the language,\n"
    "                           a value not known is null\n"
    "      --meter              status and watch: switch the level meter on and show the\n"
    "                           microphone levels\n"
    "  -t, --timeout SECONDS    how long to wait for answers (default 2)\n"
    "      --key HEX4           the command key of the unit's controller commands\n"
    "      --settings FILE      take the command key, and without --port the port, from the\n"
    "                           panel's settings file (without --key and --settings: A5C3)\n"
    "      --store              profile apply: store the settings in the unit at the end,\n"
    "                           unless a value was refused or not done; a value the unit\n"
    "                           cannot take now (a volume while it waits) does not hold it back\n"
    "  -v, --verbose            set: print the value read back\n"
    "      --lang en|ru         the language of the messages and the text form (default:\n"
    "                           Russian where the system's language is, else English)\n"
    "  -h, --help               this text\n"
    "      --version            the version\n"
    "\n"
    "Exit status:\n"
    "    0  done; a change was read back as asked; profile diff: the unit matches the file\n"
    "    1  the output could not be written (a full disk, a closed pipe)\n"
    "    2  bad usage, or a profile or settings file that cannot be used\n"
    "    3  the port cannot be opened (the reason on standard error)\n"
    "    4  no well-formed answer within the timeout, or the line hung up\n"
    "    5  the unit answered but did not take the change; profile diff: the unit differs\n"
    "    6  a profile command left values undone (each named, with why); profile save\n"
    "       wrote nothing\n"
    "  130  interrupted before a command other than watch was done\n"
    "With several ports: 0 when every port's was 0, else the highest of them.\n",
    "Использование: kabinvox-ctl [--port ПОРТ]... [ПАРАМЕТР]... КОМАНДА [АРГУМЕНТ]...\n"
    "Читает и задаёт настройки речевого блока Kabinvox 205 через его последовательный порт,\n"
    "посылая те же строки, что и пульт; с несколькими портами — все блоки сразу, каждый по\n"
    "своему соединению.\n"
    "\n"
    "Команды:\n"
    "  status                   состояние блока после одного опроса\n"
    "  watch                    опрос каждые 300 мс и состояние при каждом изменении, пока\n"
    "                           не прервут (Ctrl+C, SIGTERM или SIGHUP)\n"
    "  set volume КАНАЛ ДБ      КАНАЛ: driver-speaker, driver-handset, passenger-speaker или\n"
    "                           passenger-handset; ДБ: от -40 до 6\n"
    "  set max-talk МИНУТЫ      максимальное время разговора, от 1 до 30 минут\n"
    "  set handsets КАКИЕ       трубки в системе: NONE, DRIVER, PASSENGER или BOTH\n"
    "  mute on|off              включить или выключить цепь MUTE\n"
    "  store                    сохранить настройки в блоке\n"
    "  reset-overload           сбросить индикацию перегрузки усилителя\n"
    "  reset-talk               обнулить таймер разговора (0:00)\n"
    "  send СТРОКА              послать одну командную строку и вывести ответ\n"
    "  ports                    перечислить последовательные порты из списка пульта\n"
    "  profile save ФАЙЛ        сохранить громкости, максимальное время разговора и трубки\n"
    "                           блока в файл профиля\n"
    "  profile diff ФАЙЛ        сравнить блок с профилем и перечислить различия\n"
    "  profile apply ФАЙЛ       настроить блок по профилю, читая обратно каждое значение; с\n"
    "                           --store затем сохранить настройки в блоке\n"
    "Слова (каналы, трубки, on и off) можно писать в любом регистре. Команды set ничего не\n"
    "выводят, если блок прочитал обратно заданное, кроме как с --verbose.\n"
    "\n"
    "Параметры (до или после команды; -- завершает их):\n"
    "  -p, --port ПОРТ          последовательный порт, например /dev/ttyUSB0 или COM3;\n"
    "                           несколько раз — для нескольких блоков; без него —\n"
    "                           KABINVOX_PORT, иначе порт, сохранённый пультом\n"
    "      --ports-from ФАЙЛ    ещё порты, по одному в строке\n"
    "  -j, --json               JSON вместо текста: один объект, а с несколькими портами —\n"
    "                           строка на порт с портом, кодом возврата и результатом; ошибка\n"
    "                           — тоже объект; ключи не зависят от языка, неизвестное\n"
    "                           значение — null\n"
    "      --meter              status и watch: включить индикатор уровня и показать\n"
    "                           уровни микрофонов\n"
    "  -t, --timeout СЕКУНДЫ    сколько ждать ответов (по умолчанию 2)\n"
    "      --key HEX4           ключ команд контроллера блока\n"
    "      --settings ФАЙЛ      взять ключ команд, а без --port и порт, из файла настроек\n"
    "                           пульта (без --key и --settings: A5C3)\n"
    "      --store              profile apply: в конце сохранить настройки в блоке, если\n"
    "                           ни одно значение не отвергнуто и не осталось невыполненным;\n"
    "                           значение, которое блок сейчас не принимает (громкость в\n"
    "                           режиме ожидания), сохранению не мешает\n"
    "  -v, --verbose            set: вывести прочитанное обратно значение\n"
    "      --lang en|ru         язык сообщений и текстового вывода (по умолчанию русский,\n"
    "                           если это язык системы, иначе английский)\n"
    "  -h, --help               эта справка\n"
    "      --version            версия программы\n"
    "\n"
    "Код возврата:\n"
    "    0  выполнено; изменение прочитано обратно, как задано; profile diff: блок совпадает\n"
    "       с файлом\n"
    "    1  не удалось записать вывод (диск полон, канал закрыт)\n"
    "    2  неверный вызов, или файл профиля или настроек не годится\n"
    "    3  порт не открывается (причина — в стандартном потоке ошибок)\n"
    "    4  нет правильного ответа за время ожидания, или линия оборвалась\n"
    "    5  блок ответил, но не принял изменение; profile diff: блок отличается\n"
    "    6  команда профиля оставила значения несделанными (каждое названо, с причиной);\n"
    "       profile save ничего не записал\n"
    "  130  прервано до завершения команды (кроме watch)\n"
    "С несколькими портами: 0, если у каждого порта 0, иначе наибольший из кодов.\n",
};

namespace {

// The position in this array is the numeric value of protocol::Channel: ApplyArguments casts an
// index to the enum and ChannelName casts back. Reordering the names would make a command address
// another channel without any error.
constexpr std::array<std::string_view, 4> kChannelNames = {
    "driver-speaker", "driver-handset", "passenger-speaker", "passenger-handset"};

// Inclusive: 3600 is accepted and 3601 is not. The bound also keeps the value in milliseconds at
// 3,600,000 or less, and the error text for --timeout repeats the number.
constexpr double kLongestTimeoutSeconds = 3600;
constexpr std::size_t kLongestLine = 254;  // the panel's send buffer, less the CR

// One row of a command table. The argument count leaves out the command's own name and the "set"
// or "profile" before it, so "set volume CHANNEL DB" counts 2.
struct Words {
    std::string_view name;
    Command command;
    std::size_t arguments;
};
// Commands typed as a single word. "set" and "profile" are absent because ParseArguments looks for
// them first and then switches to a table of their own. A new row may name a count of at most 2
// unless kTakes in ParseArguments grows with it.
constexpr Words kCommands[] = {
    {"status", Command::Status, 0},
    {"watch", Command::Watch, 0},
    {"mute", Command::Mute, 1},
    {"store", Command::Store, 0},
    {"reset-overload", Command::ResetOverload, 0},
    {"reset-talk", Command::ResetTalk, 0},
    {"send", Command::Send, 1},
    {"ports", Command::Ports, 0},
};
constexpr Words kProfileCommands[] = {
    {"save", Command::ProfileSave, 1},
    {"diff", Command::ProfileDiff, 1},
    {"apply", Command::ProfileApply, 1},
};
constexpr Words kSetCommands[] = {
    {"volume", Command::SetVolume, 2},
    {"max-talk", Command::SetMaxTalk, 1},
    {"handsets", Command::SetHandsets, 1},
};

// Accepts a decimal number of seconds that fills the whole text, so "2.5" gives 2500 ms, while
// "2s", " 2" and an empty text give nothing.
std::optional<std::chrono::milliseconds> ParseTimeout(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The comparison is written as a negation so that "nan", which from_chars can parse, is
    // refused too: every ordered comparison with NaN is false. An infinite value falls to the
    // upper bound.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !(seconds > 0) || seconds > kLongestTimeoutSeconds)
        return std::nullopt;
    // Rounding up keeps a tiny positive value from becoming a wait of zero: 0.0001 s is 0.1 ms and
    // becomes 1 ms.
    return std::chrono::milliseconds(std::llround(std::ceil(seconds * 1000)));
}

// Words on the command line are taken in any case.
bool SameWord(std::string_view a, std::string_view b) {
    // Texts of different length compare unequal, so a prefix such as "driver" does not match
    // "driver-speaker". The casts to unsigned char are required because std::tolower is undefined
    // for a negative char other than EOF, which bytes of UTF-8 text can be where char is signed.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string Quote(std::string_view text) { return os::QuotedArgument(text); }

// What was wrong with a value, in the wording kabinvox-sim uses too.
UsageError Wants(std::string_view what, const Text& wanted, std::string_view value) {
    return {std::string(what) + std::string(Say({" wants ", ": нужно "})) +
            std::string(Say(wanted)) + std::string(Say({", not ", ", а не "})) + Quote(value)};
}
UsageError Wants(const Text& what, const Text& wanted, std::string_view value) {
    return Wants(Say(what), wanted, value);
}
// For a word that matches nothing in a table, where Wants would have to list the choices.
UsageError Unknown(const Text& what, std::string_view value) {
    return {std::string(Say(what)) + ' ' + Quote(value)};
}

// Subjects for the translating form of Wants. They open the message, which is why the English ones
// carry their article: "the volume wants a whole number of dB from -40 to 6, not ...".
constexpr Text kTheVolume{"the volume", "громкость"};
constexpr Text kTheChannel{"the channel", "канал"};
constexpr Text kTheMinutes{"the maximum talk time", "максимальное время разговора"};
constexpr Text kTheHandsets{"the handsets", "трубки"};
constexpr Text kTheLine{"the line", "строка"};

// The command's own arguments into the invocation; a message when one is wrong.
std::optional<UsageError> ApplyArguments(Invocation& invocation,
                                         std::span<const std::string_view> arguments) {
    switch (invocation.command) {
        case Command::SetVolume: {
            bool known = false;
            for (std::size_t i = 0; i < kChannelNames.size(); ++i) {
                if (SameWord(arguments[0], kChannelNames[i])) {
                    invocation.channel = static_cast<protocol::Channel>(i);
                    known = true;
                }
            }
            if (!known)
                return Wants(kTheChannel,
                             {"driver-speaker, driver-handset, passenger-speaker or "
                              "passenger-handset",
                              "driver-speaker, driver-handset, passenger-speaker или "
                              "passenger-handset"},
                             arguments[0]);
            const auto db = protocol::ParseInteger(arguments[1]);
            // The protocol's limits are shifted by its offset to get limits in dB, and the
            // invocation keeps the value in dB, not in the shifted form. Both ends are included.
            // The null test has to come first, since reading an empty optional is undefined.
            if (!db || *db < protocol::kVolumeMin - protocol::kVolumeOffset ||
                *db > protocol::kVolumeMax - protocol::kVolumeOffset)
                return Wants(kTheVolume,
                             {"a whole number of dB from -40 to 6", "целое число дБ от -40 до 6"},
                             arguments[1]);
            invocation.volumeDb = *db;
            return std::nullopt;
        }
        case Command::SetMaxTalk: {
            const auto minutes = protocol::ParseInteger(arguments[0]);
            if (!minutes || !protocol::IsMaxTalkTimeMinutes(*minutes))
                return Wants(
                    kTheMinutes,
                    {"a whole number of minutes from 1 to 30", "целое число минут от 1 до 30"},
                    arguments[0]);
            invocation.minutes = *minutes;
            return std::nullopt;
        }
        case Command::SetHandsets: {
            const auto word = std::ranges::find_if(
                kHandsetWords, [&](std::string_view name) { return SameWord(name, arguments[0]); });
            if (word == kHandsetWords.end())
                return Wants(
                    kTheHandsets,
                    {"NONE, DRIVER, PASSENGER or BOTH", "NONE, DRIVER, PASSENGER или BOTH"},
                    arguments[0]);
            // The word's position in kHandsetWords is read as a bit mask, one bit for the driver's
            // handset and one for the passenger's. The order of that table is therefore tied to
            // the protocol's presence bits, and a word put in the middle would shift the meaning
            // of those after it.
            const auto presence = word - kHandsetWords.begin();
            invocation.driverFitted = (presence & protocol::kPresenceDriver) != 0;
            invocation.passengerFitted = (presence & protocol::kPresencePassenger) != 0;
            return std::nullopt;
        }
        case Command::Mute:
            if (!SameWord(arguments[0], "on") && !SameWord(arguments[0], "off"))
                return Wants("mute", {"on or off", "on или off"}, arguments[0]);
            // The check above leaves just "on" and "off" in some mix of cases, so anything that is
            // not "on" here means off.
            invocation.muteOn = SameWord(arguments[0], "on");
            return std::nullopt;
        case Command::Send: {
            const std::string_view line = arguments[0];
            // The length is counted without the line end: 254 characters pass and 255 do not. An
            // empty line is refused here because the loop below would never run for it and so
            // would let it through.
            bool printable = !line.empty() && line.size() <= kLongestLine;
            // The range from space to tilde shuts out control characters, so a CR or LF inside the
            // argument cannot split it into two command lines. Bytes of non-ASCII text fail
            // whether char is signed or not: they are either negative, below the space, or above
            // the tilde.
            for (const char c : line) printable = printable && c >= ' ' && c <= '~';
            if (!printable)
                return Wants(
                    kTheLine,
                    {"1 to 254 printable ASCII characters", "от 1 до 254 печатных знаков ASCII"},
                    line);
            invocation.line = line;
            return std::nullopt;
        }
        case Command::ProfileSave:
        case Command::ProfileDiff:
        case Command::ProfileApply:
            // Just the presence of a name is checked; whether the file can be read or written
            // comes out later, when the command runs.
            if (arguments[0].empty())
                return UsageError{
                    std::string(Say({"profile needs a file name", "profile: нужно имя файла"}))};
            invocation.profileFile = arguments[0];
            return std::nullopt;
        // Commands without arguments are listed by name instead of under a default label, so a
        // compiler that checks switches over enums can point out a Command added without a case
        // here. The return after the switch is for a value outside the enum.
        case Command::Status:
        case Command::Watch:
        case Command::Ports:
        case Command::Store:
        case Command::ResetOverload:
        case Command::ResetTalk:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Searches the three tables together with the word typed before each, so Command::ProfileApply is
// found in the last one and gives "profile apply". A command that stands in no table gives an
// empty string, so a new one needs its row for its name as well as for parsing.
std::string CommandName(Command command) {
    for (const auto& [prefix, table] :
         {std::pair<std::string_view, std::span<const Words>>{"", kCommands},
          {"set ", kSetCommands},
          {"profile ", kProfileCommands}}) {
        for (const Words& entry : table)
            if (entry.command == command) return std::string(prefix) + std::string(entry.name);
    }
    return {};
}

std::string_view ChannelName(protocol::Channel channel) {
    return kChannelNames[static_cast<std::size_t>(channel)];
}

namespace {

// These values are positions in kOptions, and ReadOptions reports a found option by that position.
// The two lists must keep the same order; an entry added to one alone would make the switch in
// ParseArguments treat one option as another. The enum is unscoped so that its values compare
// directly with the index.
enum Option : std::size_t {
    Help,
    Version,
    Port,
    PortsFrom,
    Json,
    Meter,
    Timeout,
    Key,
    Settings,
    Store,
    Lang,
    Verbose
};
// Long name, short letter or 0 for none, and whether the option takes a value. With "port" marked
// as taking one, the word after --port is its value and does not land among the command's words.
constexpr os::OptionForm kOptions[] = {
    {"help", 'h', false},  {"version", 0, false}, {"port", 'p', true},    {"ports-from", 0, true},
    {"json", 'j', false},  {"meter", 0, false},   {"timeout", 't', true}, {"key", 0, true},
    {"settings", 0, true}, {"store", 0, false},   {"lang", 0, true},      {"verbose", 'v', false},
};

// The os layer words its problems through one function per language instead of a Text, so the
// choice that Say makes elsewhere is made here by hand.
std::string Said(const os::OptionProblem& problem) {
    return UsedLanguage() == Language::Russian ? os::ProblemTextRussian(problem)
                                               : os::ProblemText(problem);
}

}  // namespace

std::optional<UsageError> BadPortName(std::string_view what, std::string_view name) {
    // Passes in two cases: the name has no network scheme, or it has one and its address parses.
    // What remains is a network name with an unusable address.
    if (!serial::NetKindOf(name) || serial::ParseNetAddress(name)) return std::nullopt;
    return Wants(
        what, {"tcp://HOST:PORT or rfc2217://HOST:PORT", "tcp://ХОСТ:ПОРТ или rfc2217://ХОСТ:ПОРТ"},
        name);
}

std::optional<Language> LanguageAsked(std::span<const std::string_view> arguments) {
    std::optional<Language> asked;
    // Problems in the line are ignored at this stage, since ParseArguments meets them again and
    // reports them. The last --lang decides, even when its word is unknown: "--lang ru --lang xx"
    // ends with no language, and ParseArguments then refuses "xx".
    for (const os::OptionFound& option : os::ReadOptions(arguments, kOptions).found)
        if (option.index == Lang) asked = LanguageNamed(option.value);
    return asked;
}

// Stops at the first thing wrong, so the order of the steps decides which message a line with
// several mistakes gets: malformed options, then option values from left to right, then the
// command and its arguments, and last the options that do not go with that command. Words are kept
// as views into the caller's arguments while parsing, but the invocation's strings are copies.
std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string_view> arguments) {
    Invocation invocation;
    const os::OptionsRead read = os::ReadOptions(arguments, kOptions);
    // Help and the version win, as with the usual tools, over whatever else the line holds.
    if (read.Has(Help)) {
        invocation.help = true;
        return invocation;
    }
    if (read.Has(Version)) {
        invocation.version = true;
        return invocation;
    }
    if (!read.problems.empty()) return UsageError{Said(read.problems.front())};
    std::vector<std::string_view> words;
    for (const os::OptionFound& found : read.found) {
        const std::string_view value = found.value;
        // The option as typed in its long form, to open an error message; "-t 0" is reported as
        // "--timeout" too. A plain word carries kWord, which is no position in kOptions, so the
        // test keeps it from being used as an index.
        const std::string option =
            "--" +
            std::string(found.index == os::OptionFound::kWord ? "" : kOptions[found.index].name);
        switch (found.index) {
            case os::OptionFound::kWord:
                words.push_back(value);
                break;
            case Json:
                invocation.json = true;
                break;
            case Meter:
                invocation.meter = true;
                break;
            case Store:
                invocation.store = true;
                break;
            case Verbose:
                invocation.verbose = true;
                break;
            case Port:
                if (value.empty()) return Wants(option, {"a port name", "имя порта"}, value);
                // Comes after the test for an empty name, which would otherwise pass as a name
                // without a network scheme.
                if (auto bad = BadPortName(option, value)) return *bad;
                // Repeated --port options add up in the order given, duplicates included. For the
                // other options that take a value, the last one replaces those before it.
                invocation.ports.emplace_back(value);
                break;
            case PortsFrom:
                if (value.empty()) return Wants(option, {"a file name", "имя файла"}, value);
                invocation.portsFrom = value;
                break;
            case Timeout: {
                const auto timeout = ParseTimeout(value);
                if (!timeout)
                    return Wants(option,
                                 {"seconds above 0, up to 3600", "секунды больше 0, до 3600"},
                                 value);
                invocation.timeout = *timeout;
                break;
            }
            case Key: {
                const auto key = protocol::ParseHex4(value, protocol::HexLetters::Either);
                if (!key)
                    return Wants(option,
                                 {"four hexadecimal digits", "четыре шестнадцатеричные цифры"},
                                 value);
                // Stored as an optional, so a key of 0000 remains distinct from no --key at all.
                invocation.key = key;
                break;
            }
            case Lang: {
                const auto language = LanguageNamed(value);
                if (!language) return Wants(option, {"en or ru", "en или ru"}, value);
                invocation.language = language;
                break;
            }
            case Settings:
                // An empty name would fall back to the default key without a word.
                if (value.empty())
                    return Wants(option, {"a settings file's name", "имя файла настроек"}, value);
                invocation.settingsPath = value;
                break;
            // Help and Version end up here in principle, but both have already returned above.
            default:
                break;
        }
    }

    if (words.empty())
        return UsageError{std::string(Say({"no command given", "не задана команда"}))};
    // `rest` is narrowed from the front as words are used up, and `table` follows the first word.
    // For "set volume driver-speaker 6", "set" selects kSetCommands, "volume" finds its row, and
    // two words are left for ApplyArguments. The span points into `words`, which must not grow
    // from here on.
    std::span<const Words> table = kCommands;
    std::span<const std::string_view> rest(words);
    // Command words are compared exactly, unlike the channels, handsets and on or off: "Set" is
    // not taken as "set" and ends as an unknown command.
    if (rest.front() == "set") {
        rest = rest.subspan(1);
        if (rest.empty())
            return UsageError{std::string(Say({"set needs volume, max-talk or handsets",
                                               "set: нужно volume, max-talk или handsets"}))};
        table = kSetCommands;
    } else if (rest.front() == "profile") {
        rest = rest.subspan(1);
        if (rest.empty())
            return UsageError{std::string(
                Say({"profile needs save, diff or apply", "profile: нужно save, diff или apply"}))};
        table = kProfileCommands;
    }
    const Words* found = nullptr;
    for (const Words& entry : table) {
        if (entry.name == rest.front()) found = &entry;
    }
    if (found == nullptr) return Unknown({"unknown command", "неизвестная команда"}, rest.front());
    rest = rest.subspan(1);
    // Must stay ahead of ApplyArguments, which relies on this count when it indexes the arguments.
    if (rest.size() != found->arguments) {
        // Indexed by the number of arguments a table row asks for, 0 to 2. A command with three
        // arguments would need a fourth text here, or the lookup would run past the end.
        constexpr std::array<Text, 3> kTakes = {{
            {" takes no arguments", " не принимает аргументов"},
            {" takes 1 argument", " принимает 1 аргумент"},
            {" takes 2 arguments", " принимает 2 аргумента"},
        }};
        return UsageError{std::string(found->name) + std::string(Say(kTakes[found->arguments]))};
    }
    invocation.command = found->command;
    if (auto error = ApplyArguments(invocation, rest)) return *error;

    // These checks wait until the command is known, because an option may stand before it: in
    // "--meter store" the option is read first. They cover --meter, --verbose, --store and the
    // port options; --json, --timeout, --key, --settings and --lang are accepted with any command.
    const bool shows =
        invocation.command == Command::Status || invocation.command == Command::Watch;
    if (!shows && invocation.meter)
        return UsageError{std::string(Say(
            {"--meter goes with status and watch only", "--meter — только для status и watch"}))};
    if (invocation.verbose && !IsSetCommand(invocation.command))
        return UsageError{
            std::string(Say({"--verbose goes with set only", "--verbose — только для set"}))};
    // Listing the ports works on no particular one, so a port named directly and a file of ports
    // are refused alike, with the same message.
    if (invocation.command == Command::Ports &&
        (!invocation.ports.empty() || !invocation.portsFrom.empty()))
        return UsageError{std::string(Say({"ports takes no --port", "ports: --port не нужен"}))};
    if (invocation.store && invocation.command != Command::ProfileApply)
        return UsageError{std::string(
            Say({"--store goes with profile apply only", "--store — только для profile apply"}))};
    return invocation;
}

}  // namespace kabinvox::ctl
