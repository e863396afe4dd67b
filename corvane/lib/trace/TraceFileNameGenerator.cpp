/*
 * Builds file names, directories and paths for traces from templates holding tokens such as
 * "<wavelength>". Each symbol maps to a property of the trace's header and, optionally, to a
 * formatter that turns the value into text. A template passes through substitution, removal of
 * leftover tokens, white space replacement and cleaning, in that order; file names then get a
 * suffix if they lack a known one. The generator owns its formatters, and one formatter may serve
 * several symbols. The factory at the end sets up a generator with the standard symbols.
 */
#include "corvane/lib/trace/TraceFileNameGenerator.h"

#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/trace/Trace.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace Corvane {

namespace {

// An empty value stays empty instead of becoming a bare unit, so the caller can still tell that
// there was nothing to show: "1550" gives "1550nm", "" gives "".
QString withUnit(const QVariant& value, const char* unit)
{
    const QString text = value.toString();
    return text.isEmpty() ? text : text + QLatin1String(unit);
}

// Taken out of both single values and whole names. The slash is absent because templates use it to
// separate folders; sanitizeValue() deals with slashes inside values.
const char* const removedCharacters[] = {"<", ">", "\"", "|", "?", "*", ":"};

} // namespace

TraceFileNameGenerator::Formatter::~Formatter() = default;

// Used for symbols without a formatter of their own. An empty result from this or another
// formatter means there is no usable value, and substituteTokens() then writes "no " and the
// symbol in its place.
QString TraceFileNameGenerator::Formatter::format(const QVariant& value, const Trace*) const
{
    return value.toString();
}

QString WavelengthFormatter::format(const QVariant& value, const Trace*) const
{
    return withUnit(value, "nm");
}

QString PulseWidthFormatter::format(const QVariant& value, const Trace*) const
{
    return withUnit(value, "ns");
}

QString DurationFormatter::format(const QVariant& value, const Trace*) const
{
    return withUnit(value, "s");
}

DistanceFormatter::DistanceFormatter(const QString& units)
    : m_units(units)
{
}

// Takes the value as kilometres and rounds to whole target units: with a factor of 1, 19.6 in "km"
// gives "20km". Text that is not a number, a zero factor and a result that is not finite all yield
// an empty text.
QString DistanceFormatter::format(const QVariant& value, const Trace*) const
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return QString();
    const float factor = Measurement::conversionFactor(QStringLiteral("km"), m_units);
    if (factor == 0.0f)
        return QString();
    const float distance = float(number) * factor;
    if (!std::isfinite(distance))
        return QString();
    return QString::number(qRound(distance)) + m_units;
}

QString ShortDateFormatter::format(const QVariant& value, const Trace*) const
{
    const QDate date = value.toDate();
    return date.isValid() ? date.toString(QStringLiteral("ddMMyy")) : QString();
}

QString LongDateFormatter::format(const QVariant& value, const Trace*) const
{
    const QDate date = value.toDate();
    // Month names of the C locale: file names do not change with the language.
    return date.isValid() ? QLocale::c().toString(date, QStringLiteral("MMM-dd-yyyy")) : QString();
}

QString TimeFormatter::format(const QVariant& value, const Trace*) const
{
    const QTime time = value.toTime();
    // Hyphens, because sanitizeValue() strips colons: 14:05:09 would shrink to 140509.
    return time.isValid() ? time.toString(QStringLiteral("hh-mm-ss")) : QString();
}

// Values that do not convert to an integer give an empty text, while a number outside the listed
// ones still gives "Unknown".
QString FiberTypeFormatter::format(const QVariant& value, const Trace*) const
{
    bool ok = false;
    const int type = value.toInt(&ok);
    if (!ok)
        return QString();
    if (type == 651)
        return QStringLiteral("Multimode");
    if (type >= 652 && type <= 656)
        return QStringLiteral("Singlemode");
    return QStringLiteral("Unknown");
}

TraceFileNameGenerator::TraceFileNameGenerator(QObject* parent)
    : QObject(parent)
    , m_defaultFormatter(new Formatter)
    , m_distanceFormatter(new DistanceFormatter(QStringLiteral("km")))
{
}

TraceFileNameGenerator::~TraceFileNameGenerator()
{
    // The set makes sure that a formatter registered under several symbols, or one of the two
    // built-in ones registered as well, is deleted only once.
    QSet<Formatter*> owned;
    for (Formatter* formatter : qAsConst(m_formatters))
        owned.insert(formatter);
    owned.insert(m_defaultFormatter);
    owned.insert(m_distanceFormatter);
    qDeleteAll(owned);
}

QString TraceFileNameGenerator::generateFileName(const Trace* trace, const QString& fileTemplate) const
{
    if (!trace || fileTemplate.isEmpty())
        return QString();
    QString name = generateFromTemplate(trace, fileTemplate);
    attachSuffix(name);
    return name;
}

QString TraceFileNameGenerator::generateDirectory(const Trace* trace, const QString& directoryTemplate) const
{
    if (!trace || directoryTemplate.isEmpty())
        return QString();
    return generateFromTemplate(trace, directoryTemplate);
}

QString TraceFileNameGenerator::generateFilePath(const Trace* trace, const QString& directoryTemplate,
                                                 const QString& fileTemplate) const
{
    return QDir::cleanPath(generateDirectory(trace, directoryTemplate) + QLatin1Char('/')
                           + generateFileName(trace, fileTemplate));
}

// The order matters. Tokens must be filled in before the leftovers are removed, and white space is
// replaced after that so that spaces inside values are covered too. Cleaning comes last and also
// drops forbidden characters that the white space substitute brought in.
QString TraceFileNameGenerator::generateFromTemplate(const Trace* trace, const QString& nameTemplate) const
{
    QString text = nameTemplate;
    substituteTokens(trace, text);
    removeTokens(text);
    transformWhiteSpace(text);
    cleanString(text);
    return text;
}

// Slashes become underscores so that a value cannot add a folder level: "A/B" gives "A_B".
QString TraceFileNameGenerator::sanitizeValue(const QString& value)
{
    QString text = value;
    text.replace(QLatin1Char('/'), QLatin1Char('_'));
    text.replace(QLatin1Char('\\'), QLatin1Char('_'));
    for (const char* character : removedCharacters)
        text.remove(QLatin1String(character));
    // Tested after the removal, since a value such as ".:." only turns into ".." there. The empty
    // result is replaced by the caller.
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        return QString();
    return text;
}

// Copies the text between tokens unchanged and swaps each resolvable token for its formatted
// value. With wavelength 1550 and an empty fiber ID, "<wlen>_<fid>" becomes "1550nm_no fid".
void TraceFileNameGenerator::substituteTokens(const Trace* trace, QString& text) const
{
    if (!trace)
        return;
    const QObject* header = trace->header();
    // One pass over the template's tokens: substituted values are never
    // looked at again.
    static const QRegularExpression token(QStringLiteral("<([^<>]*)>"));
    QString result;
    int position = 0;
    QRegularExpressionMatchIterator it = token.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString symbol = match.captured(1);
        result += text.midRef(position, match.capturedStart() - position);
        position = match.capturedEnd();
        const auto property = m_properties.constFind(symbol);
        const QVariant value = property != m_properties.constEnd() && header
            ? header->property(property->constData()) : QVariant();
        // An unknown symbol, a missing header or a property the header does not have leaves the
        // token as it stands, for removeTokens() to handle. A property that exists but is empty
        // goes on to the "no ..." text below.
        if (!value.isValid() || makeToken(symbol) != match.captured(0)) {
            result += match.captured(0);
            continue;
        }
        const Formatter* formatter = m_formatters.value(symbol, m_defaultFormatter);
        QString formatted = sanitizeValue(formatter->format(value, trace));
        if (formatted.isEmpty())
            formatted = QStringLiteral("no ") + symbol;
        result += formatted;
    }
    result += text.midRef(position);
    text = result;
}

void TraceFileNameGenerator::removeTokens(QString& text) const
{
    static const QRegularExpression leftover(QStringLiteral("<.*>"));
    text.remove(leftover);
}

void TraceFileNameGenerator::transformWhiteSpace(QString& text) const
{
    // A null substitute keeps white space as it is; an empty but not null one deletes it.
    if (m_whiteSpaceSubstitute.isNull())
        return;
    static const QRegularExpression space(QStringLiteral("\\s"));
    text.replace(space, m_whiteSpaceSubstitute);
}

void TraceFileNameGenerator::cleanString(QString& text) const
{
    for (const char* character : removedCharacters)
        text.remove(QLatin1String(character));
    text = text.trimmed();
    if (!text.isEmpty())
        text = QDir::cleanPath(text);
}

QString TraceFileNameGenerator::makeToken(const QString& symbol) const
{
    return QLatin1Char('<') + symbol + QLatin1Char('>');
}

void TraceFileNameGenerator::addSymbol(const QString& symbol, const char* propertyName)
{
    m_properties.insert(symbol, QByteArray(propertyName));
}

// The generator takes ownership of the formatter, which must not be deleted elsewhere.
void TraceFileNameGenerator::addSymbol(const QString& symbol, const char* propertyName, Formatter* formatter)
{
    addSymbol(symbol, propertyName);
    setFormatter(symbol, formatter);
}

// Only the property mapping goes. The formatter stays registered, so adding the symbol again
// without a formatter picks it up once more.
void TraceFileNameGenerator::removeSymbol(const QString& symbol)
{
    m_properties.remove(symbol);
}

// Deletes a formatter once no symbol uses it. The built-in ones are spared, as they live until the
// destructor.
void TraceFileNameGenerator::releaseFormatter(Formatter* formatter)
{
    if (!formatter || formatter == m_distanceFormatter || formatter == m_defaultFormatter)
        return;
    for (Formatter* other : qAsConst(m_formatters)) {
        if (other == formatter)
            return;
    }
    delete formatter;
}

void TraceFileNameGenerator::setFormatter(const QString& symbol, Formatter* formatter)
{
    // The old entry is taken out first, otherwise releaseFormatter() would find it still in use.
    // Passing null returns the symbol to the default formatter.
    Formatter* previous = m_formatters.take(symbol);
    if (formatter)
        m_formatters.insert(symbol, formatter);
    if (previous != formatter)
        releaseFormatter(previous);
}

TraceFileNameGenerator::Formatter* TraceFileNameGenerator::formatter(const QString& symbol) const
{
    return m_formatters.value(symbol, nullptr);
}

// A former default remains among the known suffixes, so names carrying it are still left alone by
// attachSuffix().
void TraceFileNameGenerator::setDefaultSuffix(const QString& suffix)
{
    m_defaultSuffix = suffix;
    if (!suffix.isEmpty())
        m_traceSuffixes.insert(suffix);
}

QList<QString> TraceFileNameGenerator::traceSuffixes() const
{
    return m_traceSuffixes.values();
}

void TraceFileNameGenerator::setTraceSuffixes(const QList<QString>& suffixes)
{
    m_traceSuffixes = QSet<QString>(suffixes.begin(), suffixes.end());
    // The default suffix stays known even when the new list omits it.
    if (!m_defaultSuffix.isEmpty())
        m_traceSuffixes.insert(m_defaultSuffix);
}

bool TraceFileNameGenerator::containsSuffix(const QString& name) const
{
    // Only the part after the last dot counts, and case matters: "span.2" has the unknown suffix
    // "2" and becomes "span.2.sor" when the default is "sor".
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty())
        return false;
    return suffix == m_defaultSuffix || m_traceSuffixes.contains(suffix);
}

// An empty name turns into the bare suffix, such as ".sor".
void TraceFileNameGenerator::attachSuffix(QString& name) const
{
    if (!containsSuffix(name) && !m_defaultSuffix.isEmpty())
        name += QLatin1Char('.') + m_defaultSuffix;
}

AutoSaveGeneratorFactory::~AutoSaveGeneratorFactory() = default;

TraceFileNameGenerator* AutoSaveGeneratorFactory::create(QObject* parent) const
{
    auto* generator = new TraceFileNameGenerator(parent);
    // Shared by both spellings of the symbol; releaseFormatter() keeps it alive until the last of
    // them lets go.
    auto* wavelength = new WavelengthFormatter;
    generator->addSymbol(QStringLiteral("wavelength"), "wavelength", wavelength);
    generator->addSymbol(QStringLiteral("wlen"), "wavelength", wavelength);
    auto* pulseWidth = new PulseWidthFormatter;
    generator->addSymbol(QStringLiteral("pulse width"), "pulseWidth", pulseWidth);
    generator->addSymbol(QStringLiteral("pw"), "pulseWidth", pulseWidth);
    // The generator's own distance formatter is lent here, not handed over anew.
    generator->addSymbol(QStringLiteral("range"), "range", generator->distanceFormatter());
    generator->addSymbol(QStringLiteral("resolution"), "resolution", generator->distanceFormatter());
    generator->addSymbol(QStringLiteral("fiber type"), "fiberType", new FiberTypeFormatter);
    generator->addSymbol(QStringLiteral("duration"), "duration", new DurationFormatter);
    auto* shortDate = new ShortDateFormatter;
    generator->addSymbol(QStringLiteral("date"), "date", shortDate);
    generator->addSymbol(QStringLiteral("short date"), "date", shortDate);
    generator->addSymbol(QStringLiteral("long date"), "date", new LongDateFormatter);
    generator->addSymbol(QStringLiteral("time"), "time", new TimeFormatter);
    // These symbols have no formatter, so their property text is used as it is, apart from
    // sanitizing. Several symbols may read the same property, as "user" and "operator" do.
    const struct
    {
        const char* symbol;
        const char* property;
    } plain[] = {
        {"fiber id", "fiberID"}, {"fid", "fiberID"}, {"cable id", "cableID"}, {"cid", "cableID"},
        {"from", "locationA"}, {"to", "locationB"}, {"cable code", "cableCode"}, {"mfg", "manufacturer"},
        {"mf model", "mainframeModel"}, {"mf serial", "mainframeSerial"}, {"mod model", "moduleModel"},
        {"mod serial", "moduleSerial"}, {"user", "user"}, {"operator", "user"},
    };
    for (const auto& entry : plain)
        generator->addSymbol(QLatin1String(entry.symbol), entry.property);
    generator->setDefaultSuffix(QStringLiteral("sor"));
    return generator;
}

} // namespace Corvane
