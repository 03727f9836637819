#pragma once
// The panel's command line: what main is asked to do besides its usual start.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "app/Settings.h"

namespace kabinvox::app {

struct CommandLine {
    std::string recordPath;            // empty: no recording
    std::optional<Language> language;  // none: the settings file's, else Russian
    QString error;                     // not empty: the command line cannot be served
};

// The arguments with the program's name first, as QCoreApplication::arguments() gives them.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace kabinvox::app
