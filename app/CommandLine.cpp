#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace kabinvox::app {

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Records the traffic into FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("The window's language: en or ru."),
                                  QStringLiteral("LANGUAGE"));
    parser.addOption(record);
    parser.addOption(lang);
    CommandLine line;
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        line.error = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().front();
        return line;
    }
    if (parser.isSet(record)) {
        line.recordPath = parser.value(record).toStdString();
        if (line.recordPath.empty()) line.error = QStringLiteral("--record wants a file name");
    }
    if (parser.isSet(lang)) {
        const QString value = parser.value(lang);
        line.language = LanguageByName(value.toStdString());
        if (!line.language)
            line.error = QStringLiteral("--lang wants en or ru, not \"%1\"").arg(value);
    }
    return line;
}

}  // namespace kabinvox::app
