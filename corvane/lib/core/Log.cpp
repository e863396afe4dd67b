#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Log_p.h"

#include "corvane/lib/core/ConfigurationFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>


namespace Corvane {
namespace Log {

namespace {

// Larger configuration files are refused.
constexpr qint64 MaxConfigurationBytes = 1024 * 1024;

struct Section
{
    QString loggerId;
    QString text;
};

el::Configurations builtInConfiguration()
{
    el::Configurations conf;
    conf.setToDefault();
    conf.set(el::Level::Global, el::ConfigurationType::Format,
             "%datetime{%Y-%M-%d %H:%m:%s.%g} %level [%logger] %msg");
    conf.set(el::Level::Global, el::ConfigurationType::ToFile, "false");
    conf.set(el::Level::Global, el::ConfigurationType::ToStandardOutput, "true");
    conf.set(el::Level::Global, el::ConfigurationType::PerformanceTracking, "false");
    return conf;
}

void reportError(const QString& message, QString* error)
{
    std::fprintf(stderr, "tessary: logging configuration: %s\n", qPrintable(message));
    std::fflush(stderr);
    if (error)
        *error = message;
}

} // namespace

const QStringList& loggerIds()
{
    static const QStringList ids = {
        QStringLiteral("tessaryapp"),     QStringLiteral("core"),
        QStringLiteral("core-plugin"),    QStringLiteral("core-serializer"),
        QStringLiteral("core-navigator"), QStringLiteral("core-trend"),
        QStringLiteral("core-video"),     QStringLiteral("platform"),
        QStringLiteral("ui"),             QStringLiteral("ui-screen"),
        QStringLiteral("ui-traceview"),   QStringLiteral("applet"),
        QStringLiteral("applet-otdr"),    QStringLiteral("applet-olts"),
        QStringLiteral("applet-vfl"),     QStringLiteral("applet-videoprobe"),
        QStringLiteral("applet-system"),  QStringLiteral("systemapplet"),
        QStringLiteral("device"),         QStringLiteral("device-otdr"),
        QStringLiteral("default"),
    };
    return ids;
}

void registerLoggers()
{
    el::Loggers::addFlag(el::LoggingFlag::AutoSpacing);
    const el::Configurations conf = builtInConfiguration();
    // A new logger is configured with the library's default configuration as
    // it is made; with the built-in one as that default it is configured
    // once instead of twice, which start-up notices.
    el::Loggers::setDefaultConfigurations(conf, false);
    for (const QString& id : loggerIds()) {
        const std::string name = id.toStdString();
        if (!el::Loggers::hasLogger(name))
            el::Loggers::getLogger(name, true);
    }
    // The library's own logger for performance tracking exists already; make
    // sure it writes no file either.
    el::Loggers::reconfigureLogger("performance", conf);
}

bool configure(const QString& fileName, QString* error)
{
    registerLoggers();

    const QFileInfo info(fileName);
    if (!info.exists())
        return reportError(QStringLiteral("\"%1\" does not exist; using the built-in configuration").arg(fileName), error), false;
    if (info.isFile() && info.size() > MaxConfigurationBytes)
        return reportError(QStringLiteral("\"%1\" is larger than 1 MiB; using the built-in configuration").arg(fileName), error), false;
    QByteArray bytes;
    QString why;
    if (!readConfigurationFile(fileName, &bytes, &why, MaxConfigurationBytes))
        return reportError(QStringLiteral("cannot read \"%1\": %2; using the built-in configuration")
                               .arg(fileName, why), error), false;

    QString text = QString::fromUtf8(bytes);
    // Read as text: line ends are plain line breaks.
    text.remove(QLatin1Char('\r'));
    // A byte order mark is no part of the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    std::vector<std::pair<std::string, el::Configurations>> parsed;
    QString reason;
    if (!parseConfiguration(text, fileName, &parsed, &reason))
        return reportError(reason, error), false;
    for (auto& entry : parsed)
        el::Loggers::reconfigureLogger(entry.first, entry.second);
    return true;
}

bool parseConfiguration(const QString& text, const QString& fileName,
                        std::vector<std::pair<std::string, el::Configurations>>* parsed, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };

    // Split into "-- logger" sections and check every one before applying any,
    // so a broken file never leaves the loggers half configured.
    QList<Section> sections;
    QString copy = text;
    QTextStream in(&copy, QIODevice::ReadOnly);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1String("##")) || line.startsWith(QLatin1String("//")))
            continue;
        if (line.startsWith(QLatin1String("--"))) {
            const QString id = line.mid(2).trimmed();
            if (id.isEmpty() || !el::Logger::isValidId(id.toStdString()))
                return fail(QStringLiteral("\"%1\" line %2: invalid logger name \"%3\"; using the built-in configuration")
                                .arg(fileName).arg(lineNumber).arg(id));
            sections.append(Section{id, QString()});
            continue;
        }
        if (sections.isEmpty())
            return fail(QStringLiteral("\"%1\" line %2: configuration outside a \"-- logger\" section; using the built-in configuration")
                            .arg(fileName).arg(lineNumber));
        sections.last().text += line + QLatin1Char('\n');
    }
    if (sections.isEmpty())
        return fail(QStringLiteral("\"%1\" defines no logger; using the built-in configuration").arg(fileName));

    std::vector<std::pair<std::string, el::Configurations>> result;
    // Every section starts from the built-in configuration; it is made once
    // and copied, which costs far less than setting it up per section.
    const el::Configurations builtIn = builtInConfiguration();
    for (const Section& section : sections) {
        // The library's parser reports only on the last line it read, so
        // every line is checked on its own. A line's reading depends only on
        // the level lines ("*") before it: they go with it as its context.
        const QStringList lines = section.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QString levels;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1Char('*'))) {
                levels += line + QLatin1Char('\n');
                continue;
            }
            el::Configurations probe;
            if (!probe.parseFromText((levels + line + QLatin1Char('\n')).toStdString()))
                return fail(QStringLiteral("\"%1\": logger \"%2\": cannot parse \"%3\"; using the built-in configuration")
                                .arg(fileName, section.loggerId, line));
        }
        el::Configurations conf = builtIn;
        if (!lines.isEmpty())
            conf.parseFromText(section.text.toStdString());
        result.emplace_back(section.loggerId.toStdString(), conf);
    }
    if (parsed)
        *parsed = std::move(result);
    return true;
}

} // namespace Log
} // namespace Corvane
