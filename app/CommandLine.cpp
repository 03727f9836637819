#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

namespace kabinvox::app {

namespace {

// One list for the parser and the help text.
struct Options {
    QCommandLineOption record{QStringLiteral("record"),
                              QStringLiteral("Record the traffic with the unit into FILE."),
                              QStringLiteral("FILE")};
    QCommandLineOption lang{QStringLiteral("lang"),
                            QStringLiteral("The window's language: en or ru (default: the "
                                           "settings file's unit::Language=, else the system's)."),
                            QStringLiteral("LANGUAGE")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Start on PORT instead of the saved port; it is saved "
                                           "at exit like a chosen one."),
                            QStringLiteral("PORT")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringLiteral("version"),
                               QStringLiteral("Show the version and exit.")};

    void AddTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(
            QStringLiteral("Kabinvox 205: the control and diagnostics panel of the unit."));
        for (const QCommandLineOption* option : {&port, &record, &lang, &help, &version})
            parser.addOption(*option);
        parser.addPositionalArgument(QStringLiteral("PORT"),
                                     QStringLiteral("The same as --port PORT."),
                                     QStringLiteral("[PORT]"));
    }
};

// A port is never a regular file: a file handed over by "Open with" is no port name.
bool NamesAFile(const QString& argument) { return QFileInfo(argument).isFile(); }

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    const Options options;
    QCommandLineParser parser;
    options.AddTo(parser);
    CommandLine line;
    QStringList errors;
    if (!parser.parse(arguments)) errors << parser.errorText();
    if (parser.isSet(options.help)) {
        line.request = CommandLine::Request::Help;
    } else if (parser.isSet(options.version)) {
        line.request = CommandLine::Request::Version;
    }
    if (parser.isSet(options.record)) {
        const QString path = parser.value(options.record);
        if (path.isEmpty())
            errors << QStringLiteral("--record wants a file name");
        else
            line.recordPath = QFileInfo(path).filesystemFilePath();
    }
    if (parser.isSet(options.lang)) {
        const QString value = parser.value(options.lang);
        line.language = unit::LanguageByName(value.toStdString());
        if (!line.language)
            errors << QStringLiteral("--lang wants en or ru, not \"%1\"").arg(value);
    }
    QStringList ports;
    if (parser.isSet(options.port)) ports << parser.value(options.port);
    for (const QString& argument : parser.positionalArguments()) {
        if (NamesAFile(argument))
            errors << QStringLiteral("\"%1\" is a file, not a port").arg(argument);
        else
            ports << argument;
    }
    if (ports.size() > 1)
        errors << QStringLiteral("One port, not %1").arg(ports.join(QStringLiteral(", ")));
    else if (ports.size() == 1 && ports.front().isEmpty())
        errors << QStringLiteral("--port wants a port name");
    else if (ports.size() == 1)
        line.portName = ports.front().toStdString();
    line.error = errors.join(QLatin1Char('\n'));
    return line;
}

QString HelpText() {
    const Options options;
    QCommandLineParser parser;
    options.AddTo(parser);
    // The parser's usage line names the program by its path, or by nothing before Qt starts.
    const QString help = parser.helpText();
    return QStringLiteral("Usage: kabinvox [options] [PORT]") +
           help.mid(help.indexOf(QLatin1Char('\n')));
}

QString VersionText() { return QStringLiteral("kabinvox " KABINVOX_VERSION "\n"); }

unit::Language LanguageForLocale(const QString& localeName) {
    const QString language = localeName.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0);
    const bool english = !language.isEmpty() &&
                         language.compare(QLatin1String("ru"), Qt::CaseInsensitive) != 0 &&
                         language != QLatin1String("C") && language != QLatin1String("POSIX");
    return english ? unit::Language::English : unit::Language::Russian;
}

}  // namespace kabinvox::app
