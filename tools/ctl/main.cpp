#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/ProcessText.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Options.h"
#include "tools/ctl/StandardFiles.h"
#include "tools/ctl/StopRequest.h"
#include "unit/Settings.h"
#include "unit/SettingsFile.h"

namespace ctl = kabinvox::ctl;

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
    const bool json = asked != nullptr && asked->json && !asked->help && !asked->version;
    kabinvox::os::WriteConsolesAsCharacters(json ? PipeText::Utf8 : pipes, pipes);
    if (const auto* error = std::get_if<ctl::UsageError>(&parsed)) {
        std::cerr << "kabinvox-ctl: " << error->message
                  << ctl::Say({"\nTry 'kabinvox-ctl --help' for more information.\n",
                               "\nПодробнее: kabinvox-ctl --help\n"});
        return static_cast<int>(ctl::ExitCode::Usage);
    }
    const auto& invocation = std::get<ctl::Invocation>(parsed);
    if (invocation.help) {
        std::cout << ctl::Say(ctl::kUsage);
        return static_cast<int>(ctl::ExitCode::Done);
    }
    if (invocation.version) {
        std::cout << "kabinvox-ctl " KABINVOX_VERSION "\n";
        return static_cast<int>(ctl::ExitCode::Done);
    }

    std::uint16_t key = kabinvox::protocol::kDefaultCommandKey;
    if (invocation.key) {
        key = *invocation.key;
    } else if (!invocation.settingsPath.empty()) {
        // A settings file that is not there, or no file at all (a folder, a FIFO, a device),
        // would silently give the default key, or hang the start.
        std::string text;
        if (kabinvox::unit::ReadSettingsText(
                kabinvox::os::PathFromArgument(invocation.settingsPath), text) !=
            kabinvox::unit::FileState::Read) {
            std::cerr << "kabinvox-ctl: "
                      << ctl::Say({"cannot read the settings file ", "не читается файл настроек "})
                      << invocation.settingsPath << '\n';
            return static_cast<int>(ctl::ExitCode::Usage);
        }
        key = kabinvox::unit::SettingsFromText(text).commandKey;
    }

    ctl::CatchStopRequests();
    const ctl::ExitCode code =
        ctl::Run(invocation, key, std::cout, std::cerr, ctl::StopRequested, ctl::OutputReaderGone);
    // A state or a read-back that never reached its reader (a full disk, a closed pipe) is no
    // success; watch ends at the first such write, or once the reader is gone.
    if (!std::cout.flush()) {
        std::cerr << "kabinvox-ctl: "
                  << ctl::Say({"cannot write the output\n", "не удаётся записать вывод\n"});
        return static_cast<int>(ctl::ExitCode::OutputFailed);
    }
    return static_cast<int>(code);
}
