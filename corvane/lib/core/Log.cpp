#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Log_p.h"

#include "corvane/lib/core/ConfigurationFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// The library writes a date into a buffer of 30 bytes, its terminating zero
// included, and reads it back as a C string: a date of 30 bytes or more
// overruns the buffer. It takes the format apart byte by byte as the UTF-8
// text it is given: "%" and the byte after it make one specifier, written as
// the longest figures below (the subsecond part at its widest precision); a
// byte it does not know after "%" is dropped with the "%", and the bytes of a
// character that follow are copied one by one. A "%" at the end is copied.
constexpr int DateBufferBytes = 30;

int longestDate(const QString& format)
{
    const QByteArray bytes = format.toUtf8();
    int length = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%' || i + 1 >= bytes.size()) {
            length += 1;
            continue;
        }
        switch (bytes.at(++i)) {
        case '%': length += 1; break;
        case 'Y': length += 4; break;
        case 'a': case 'b': length += 3; break;
        case 'A': case 'B': length += 9; break; // "Wednesday", "September"
        case 'z': case 'g': length += 6; break;
        case 'd': case 'M': case 'y': case 'h': case 'H': case 'm': case 's': case 'F': length += 2; break;
        default: break; // the "%" and this byte are written as nothing
        }
    }
    return length;
}

/// The reason a configuration @p line names a date format the library
/// cannot write (a "%datetime{...}" in a log format or a file name), or "".
QString dateFormatProblem(const QString& line)
{
    const QString specifier = QStringLiteral("%datetime{");
    for (int at = line.indexOf(specifier); at >= 0; at = line.indexOf(specifier, at + 1)) {
        const int from = at + specifier.size();
        const int end = line.indexOf(QLatin1Char('}'), from);
        const QString format = line.mid(from, end < 0 ? -1 : end - from);
        if (format.size() >= DateBufferBytes || longestDate(format) >= DateBufferBytes)
            return QStringLiteral("the date format \"%1\" can be longer than %2 characters")
                .arg(format).arg(DateBufferBytes - 1);
    }
    return QString();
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

namespace {

// Whether @p a and @p b hold the same settings in the same order.
bool sameConfiguration(const el::Configurations& a, const el::Configurations& b)
{
    if (a.size() != b.size())
        return false;
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        if ((*x)->level() != (*y)->level() || (*x)->configurationType() != (*y)->configurationType()
            || (*x)->value() != (*y)->value())
            return false;
    }
    return true;
}

// Makes every logger of loggerIds() that does not exist yet. @p configured
// names loggers with their own configuration: each is made with it, so that
// it is configured once (a logger takes the library's default configuration
// as it is made). The others are made with @p builtIn, which stays the
// default for loggers made later.
void makeLoggers(const el::Configurations& builtIn,
                 const std::vector<std::pair<std::string, el::Configurations>>& configured = {})
{
    el::Loggers::addFlag(el::LoggingFlag::AutoSpacing);
    // Setting the default copies it: loggers configured alike in a row
    // share one copy.
    const el::Configurations* asDefault = nullptr;
    for (const auto& entry : configured) {
        if (el::Loggers::hasLogger(entry.first)) {
            el::Loggers::reconfigureLogger(entry.first, entry.second);
            continue;
        }
        if (!asDefault || !sameConfiguration(*asDefault, entry.second)) {
            el::Loggers::setDefaultConfigurations(entry.second, false);
            asDefault = &entry.second;
        }
        el::Loggers::getLogger(entry.first, true);
    }
    el::Loggers::setDefaultConfigurations(builtIn, false);
    for (const QString& id : loggerIds()) {
        const std::string name = id.toStdString();
        if (!el::Loggers::hasLogger(name))
            el::Loggers::getLogger(name, true);
    }
    // The library's own logger for performance tracking exists already; make
    // sure it writes no file either.
    el::Loggers::reconfigureLogger("performance", builtIn);
}

} // namespace

void registerLoggers()
{
    makeLoggers(builtInConfiguration());
}

bool configure(const QString& fileName, QString* error)
{
    // Whatever the file says, every logger exists afterwards: on the built-in
    // configuration when the file cannot be used.
    const auto refuse = [error](const QString& message) {
        registerLoggers();
        reportError(message, error);
        return false;
    };
    const QFileInfo info(fileName);
    if (!info.exists())
        return refuse(QStringLiteral("\"%1\" does not exist; using the built-in configuration").arg(fileName));
    if (info.isFile() && info.size() > MaxConfigurationBytes)
        return refuse(QStringLiteral("\"%1\" is larger than 1 MiB; using the built-in configuration").arg(fileName));
    QByteArray bytes;
    QString why;
    if (!readConfigurationFile(fileName, &bytes, &why, MaxConfigurationBytes))
        return refuse(QStringLiteral("cannot read \"%1\": %2; using the built-in configuration").arg(fileName, why));

    QString text = QString::fromUtf8(bytes);
    // Read as text: line ends are plain line breaks.
    text.remove(QLatin1Char('\r'));
    // A byte order mark is no part of the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    std::vector<std::pair<std::string, el::Configurations>> parsed;
    QString reason;
    if (!parseConfiguration(text, fileName, &parsed, &reason))
        return refuse(reason);
    makeLoggers(builtInConfiguration(), parsed);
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

    // The library's configurations are copied whole whenever the vector
    // grows: it never has to.
    std::vector<std::pair<std::string, el::Configurations>> result;
    result.reserve(std::size_t(sections.size()));
    // Every section starts from the built-in configuration; it is made once
    // and copied, which costs far less than setting it up per section.
    const el::Configurations builtIn = builtInConfiguration();
    // Sections of the same text configure alike: each text is parsed once.
    QHash<QString, std::size_t> parsedText;
    for (const Section& section : sections) {
        const auto same = parsedText.constFind(section.text);
        if (same != parsedText.constEnd()) {
            // No reallocation (reserved above), so the element stays put.
            result.emplace_back(section.loggerId.toStdString(), result[*same].second);
            continue;
        }
        // The library's parser reports only on the last line it read, so
        // every line is parsed on its own. A line's reading depends only on
        // the level lines ("*") before it: they go with it as its context.
        const QStringList lines = section.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        el::Configurations conf = builtIn;
        QString levels;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1Char('*'))) {
                levels += line + QLatin1Char('\n');
                continue;
            }
            const QString dateProblem = dateFormatProblem(line);
            if (!dateProblem.isEmpty())
                return fail(QStringLiteral("\"%1\": logger \"%2\": %3; using the built-in configuration")
                                .arg(fileName, section.loggerId, dateProblem));
            if (!conf.parseFromText((levels + line + QLatin1Char('\n')).toStdString()))
                return fail(QStringLiteral("\"%1\": logger \"%2\": cannot parse \"%3\"; using the built-in configuration")
                                .arg(fileName, section.loggerId, line));
        }
        parsedText.insert(section.text, result.size());
        result.emplace_back(section.loggerId.toStdString(), std::move(conf));
    }
    if (parsed)
        *parsed = std::move(result);
    return true;
}

bool debugLinesOn(const char* logger)
{
    if (ELPP->hasFlag(el::LoggingFlag::HierarchicalLogging))
        return true;
    const el::Logger* l = el::Loggers::getLogger(logger, false);
    return l && l->enabled(el::Level::Debug);
}

} // namespace Log
} // namespace Corvane
