#pragma once
// The panel's command line: what main is asked to do besides its usual start.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "unit/Settings.h"

namespace kabinvox::app {

struct CommandLine {
    enum class Request : std::uint8_t { Run, Help, Version };
    Request request = Request::Run;
    std::filesystem::path recordPath;        // empty: no recording
    std::optional<unit::Language> language;  // none: the settings file's, else the system's
    std::string portName;                    // empty: the saved one
    // Not empty: what the panel could not use and where to look, for the operator; it starts
    // without it.
    QString error;
};

// The arguments with the program's name first, as QCoreApplication::arguments() gives them;
// what cannot be used is told in the language --lang names, else in the one shown.
CommandLine ParseCommandLine(const QStringList& arguments, unit::Language shown);

// How the help lays out its options: in two columns for a console's fixed-pitch face, or each on
// a line of its own for a message box's proportional one, in which no column would hold.
enum class HelpLayout : std::uint8_t { Columns, Lines };

// What --help and --version print.
QString HelpText(unit::Language language, HelpLayout layout);
QString VersionText();

// The window's language for a locale's name ("ru_RU", "en-US", "C"): Russian for a Russian
// locale and for one that names no language, English for any other.
unit::Language LanguageForLocale(const QString& localeName);

}  // namespace kabinvox::app
