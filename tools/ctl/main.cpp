#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/Options.h"
#include "os/ProcessText.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Fleet.h"
#include "tools/ctl/Options.h"
#include "tools/ctl/PanelSettings.h"
#include "tools/ctl/PortNames.h"
#include "tools/ctl/StandardFiles.h"
#include "tools/ctl/StopRequest.h"
#include "unit/Settings.h"
#include "unit/SettingsFile.h"

namespace ctl = kabinvox::ctl;

namespace {

using ctl::ExitCode;

// --json is seen also on a command line that cannot run, so that its error is JSON too.
bool JsonAsked(const std::vector<std::string_view>& arguments) {
    for (const std::string_view argument : arguments) {
        if (argument == "--") break;
        if (argument == "--json" || argument == "-j") return true;
    }
    return false;
}

// A problem before any port is worked: on the error stream, and under --json as a JSON error
// object on the output too.
int Fail(ExitCode code, const std::string& message, bool json, bool usage) {
    std::string text = "kabinvox-ctl: " + message + '\n';
    if (usage)
        text += (ctl::UsedLanguage() == ctl::Language::Russian
                     ? kabinvox::os::TryHelpTextRussian("kabinvox-ctl")
                     : kabinvox::os::TryHelpText("kabinvox-ctl")) +
                '\n';
    std::cerr << text;
    if (json) std::cout << ctl::ErrorJson(code, message) << '\n' << std::flush;
    return static_cast<int>(code);
}

// The settings file's text, or none when it cannot be read.
std::optional<kabinvox::unit::Settings> ReadSettings(const std::filesystem::path& path) {
    std::string text;
    if (kabinvox::unit::ReadSettingsText(path, text) != kabinvox::unit::FileState::Read)
        return std::nullopt;
    return kabinvox::unit::SettingsFromText(text);
}

}  // namespace

int main(int argc, char* argv[]) {
    ctl::HoldClosedStandardFiles();
    const std::vector<std::string> given = kabinvox::os::ArgumentsAfterName(argc, argv);
    const std::vector<std::string_view> arguments(given.begin(), given.end());
    ctl::UseLanguage(ctl::LanguageAsked(arguments).value_or(ctl::SystemLanguage()));
    const auto parsed = ctl::ParseArguments(arguments);
    // Text in a pipe or a file as the console's other commands write theirs, unless UTF-8 is
    // asked for; JSON always in UTF-8, as jq and ConvertFrom-Json read it.
    using kabinvox::os::PipeText;
    const char* utf8 = std::getenv("KABINVOX_CTL_UTF8");
    const PipeText pipes = utf8 != nullptr && std::string_view(utf8) == "1"
                               ? PipeText::Utf8
                               : PipeText::ConsoleCodePage;
    const auto* asked = std::get_if<ctl::Invocation>(&parsed);
    const bool jsonOut =
        asked != nullptr ? asked->json && !asked->help && !asked->version : JsonAsked(arguments);
    kabinvox::os::WriteConsolesAsCharacters(jsonOut ? PipeText::Utf8 : pipes, pipes);
    if (const auto* error = std::get_if<ctl::UsageError>(&parsed))
        return Fail(ExitCode::Usage, error->message, jsonOut, true);
    ctl::Invocation invocation = std::get<ctl::Invocation>(parsed);
    if (invocation.help) {
        std::cout << ctl::Say(ctl::kUsage);
        return static_cast<int>(ExitCode::Done);
    }
    if (invocation.version) {
        std::cout << "kabinvox-ctl " KABINVOX_VERSION "\n";
        return static_cast<int>(ExitCode::Done);
    }
    const bool json = invocation.json;
    const auto usage = [&](const ctl::Text& text, const std::string& detail = {}) {
        return Fail(ExitCode::Usage,
                    std::string(ctl::Say(text)) + kabinvox::os::ShownArgument(detail), json, false);
    };

    if (invocation.command == ctl::Command::Ports) {
        std::cout << ctl::PortsText(json);
        return static_cast<int>(std::cout.flush() ? ExitCode::Done : ExitCode::OutputFailed);
    }

    std::uint16_t key = kabinvox::protocol::kDefaultCommandKey;
    std::optional<kabinvox::unit::Settings> settings;
    if (!invocation.settingsPath.empty()) {
        // A settings file that is not there, or no file at all (a folder, a FIFO, a device),
        // would silently give the default key, or hang the start.
        settings = ReadSettings(kabinvox::os::PathFromArgument(invocation.settingsPath));
        if (!settings)
            return usage({"cannot read the settings file ", "не читается файл настроек "},
                         invocation.settingsPath);
        key = settings->commandKey;
    }
    if (invocation.key) key = *invocation.key;

    if (!invocation.portsFrom.empty()) {
        if (!ctl::ReadPortsFile(invocation.portsFrom, invocation.ports))
            return usage({"cannot read the ports file ", "не читается файл портов "},
                         invocation.portsFrom);
        for (const std::string& port : invocation.ports)
            if (const auto bad = ctl::BadPortName(
                    "--ports-from " + kabinvox::os::ShownArgument(invocation.portsFrom), port))
                return Fail(ExitCode::Usage, bad->message, json, false);
    }
    const bool fleet = invocation.ports.size() > 1 || !invocation.portsFrom.empty();
    if (invocation.ports.empty() && !invocation.portsFrom.empty())
        return usage({"no port in ", "нет портов в "}, invocation.portsFrom);
    if (invocation.ports.empty()) {
        // The environment's, then the one the panel saved last.
        if (const char* port = std::getenv("KABINVOX_PORT"); port != nullptr && *port != '\0') {
            if (const auto bad = ctl::BadPortName("KABINVOX_PORT", port))
                return Fail(ExitCode::Usage, bad->message, json, false);
            invocation.ports.emplace_back(port);
        } else {
            if (!settings) settings = ReadSettings(ctl::PanelSettingsFile());
            if (settings && !settings->portName.empty())
                invocation.ports.push_back(settings->portName);
        }
    }
    if (invocation.ports.empty())
        return usage(
            {"no port given: name one with --port PORT (kabinvox-ctl ports lists "
             "them), set KABINVOX_PORT, or choose one in the panel",
             "не задан порт: укажите --port ПОРТ (список — kabinvox-ctl ports), "
             "задайте KABINVOX_PORT или выберите порт в пульте"});
    std::set<std::string> seen;
    for (const std::string& port : invocation.ports)
        if (!seen.insert(port).second)
            return usage({"a port given twice: ", "порт задан дважды: "}, port);
    if (fleet && invocation.command == ctl::Command::ProfileSave)
        return usage({"profile save works one port", "profile save — только для одного порта"});

    ctl::CatchStopRequests();
    const ctl::PortRun run = [&](const ctl::Invocation& one, std::ostream& out, std::ostream& err) {
        return ctl::Run(one, key, out, err, ctl::StopRequested, ctl::OutputReaderGone);
    };
    ExitCode code = ExitCode::Done;
    if (fleet) {
        code = ctl::RunFleet(invocation, run, std::cout, std::cerr);
    } else {
        invocation.port = invocation.ports.front();
        if (json) {
            // One stream for a script: the result, or else the error as JSON. A watch's
            // changes go out as they come.
            std::ostringstream err;
            std::ostringstream result;
            const bool watch = invocation.command == ctl::Command::Watch;
            code = run(invocation, watch ? std::cout : result, err);
            std::cerr << err.str();
            if (!result.str().empty())
                std::cout << result.str();
            else if (code != ExitCode::Done)
                std::cout << ctl::ErrorJson(code, err.str()) << '\n';
        } else {
            code = run(invocation, std::cout, std::cerr);
        }
    }
    // A state or a read-back that never reached its reader (a full disk, a closed pipe) is no
    // success; watch ends at the first such write, or once the reader is gone.
    if (!std::cout.flush()) {
        std::cerr << "kabinvox-ctl: "
                  << ctl::Say({"cannot write the output\n", "не удаётся записать вывод\n"});
        return static_cast<int>(ExitCode::OutputFailed);
    }
    return static_cast<int>(code);
}
