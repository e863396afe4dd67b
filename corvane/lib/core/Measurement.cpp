/*
 * Turns numbers with units into text, reads them back and converts between units, all on one
 * shared instance that the static methods reach through instance(). The constructor fills the
 * lookup tables from a fixed list and then builds the regular expression from their keys, so the
 * expression must be rebuilt whenever a unit is added. Text is read through parse(), and convert()
 * follows where the value is wanted in another unit. A change of the default precision or format
 * affects later calls everywhere in the process.
 */
#include "corvane/lib/core/Measurement.h"

#include "corvane/lib/core/Log.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Corvane {

namespace {

struct UnitRow
{
    const char* unit;
    // How many base units one of this unit makes: 5 km are 5 * 1000 m.
    float factor;
    const char* baseUnit;
    // Feeds isMetric() only; conversion takes no notice of it.
    bool metric;
};

const UnitRow unitTable[] = {
    {"ns", 1e-9f, "s", true},
    {"us", 1e-6f, "s", true},
    {"s", 1.0f, "s", true},
    {"mm", 0.001f, "m", true},
    {"cm", 0.01f, "m", true},
    {"m", 1.0f, "m", true},
    {"km", 1000.0f, "m", true},
    {"ft", 0.3048f, "m", false},
    {"kf", 304.8f, "m", false},
    {"yard", 0.9144f, "m", false},
    {"yd", 0.9144f, "m", false},
    {"mile", 1609.344f, "m", false},
    {"mi", 1609.344f, "m", false},
};

} // namespace

Measurement* Measurement::instance()
{
    // Defined once, in the shared library, so every module of the process
    // uses this one instance. Never deleted: users may format values during
    // static destruction.
    static Measurement* const s_instance = new Measurement;
    return s_instance;
}

Measurement::Measurement()
    : m_joinPattern(QStringLiteral("%1 %2"))
    , m_defaultPrecision(3)
    , m_defaultFormat('f')
{
    for (const UnitRow& row : unitTable)
        m_factors.insert(QLatin1String(row.unit), row.factor);
    for (const UnitRow& row : unitTable)
        m_baseUnits.insert(QLatin1String(row.unit), QLatin1String(row.baseUnit));
    for (const UnitRow& row : unitTable) {
        if (row.metric)
            m_metricUnits.insert(QLatin1String(row.unit));
    }
    // These have no factor, so the parser accepts them but they cannot be converted.
    m_extraUnits.insert(QStringLiteral("dB"));
    m_extraUnits.insert(QStringLiteral("dBm"));
    m_extraUnits.insert(QStringLiteral("%"));
    // Must come last: the pattern is made from the keys gathered above.
    rebuildParser();
}

float Measurement::factor(const QString& unit) const
{
    // value(), never operator[]: a missing unit must not enter the table.
    return m_factors.value(unit, 0.0f);
}

// The base units are not compared here, so callers must pass two units of one kind. From mi to km
// the quotient is 1609.344 / 1000 = 1.609344, and 2 mi become about 3.2187 km.
float Measurement::convert(float value, const QString& from, const QString& to) const
{
    const float quotient = factor(from) / factor(to);
    return value * quotient;
}

void Measurement::rebuildParser()
{
    // Longest units first, so that a unit containing another one is tried
    // first and the pattern does not depend on hash order.
    QStringList units = m_factors.keys();
    QStringList extras = m_extraUnits.values();
    const auto byLength = [](const QString& a, const QString& b) {
        // Equal lengths fall back to text order, which gives one fixed sequence: mile, yard, then
        // cm, ft, kf and so on down to m, s.
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    };
    std::sort(units.begin(), units.end(), byLength);
    std::sort(extras.begin(), extras.end(), byLength);
    units += extras;
    // Escaped after sorting, so that the lengths compared are those of the units themselves. A
    // unit holding a character such as ^ or . is then matched literally.
    for (QString& unit : units)
        unit = QRegularExpression::escape(unit);

    // Digits are ASCII only, so every matched number converts; white space is
    // Unicode white space as before.
    const QString pattern = QStringLiteral("^[a-zA-Z\\s]*"
                                           "((?:\\-|\\+)?(?:[0-9]+|[0-9]*\\.[0-9]+))"
                                           "\\s*"
                                           "(%1)"
                                           "(?:\\s[a-zA-Z\\s]*)?$")
                                .arg(units.join(QLatin1Char('|')));
    // Compiled at the first parse, not here: every program that converts a
    // unit builds the parser, and most never parse a text.
    m_parser.setPattern(QRegularExpression::anchoredPattern(pattern));
    m_parser.setPatternOptions(QRegularExpression::UseUnicodePropertiesOption);
}

float Measurement::conversionFactor(const QString& from, const QString& to)
{
    const Measurement* self = instance();
    // Tested first because factor() gives 0 for a missing unit, which would turn the quotient into
    // 0, infinity or NaN.
    if (!self->m_factors.contains(from) || !self->m_factors.contains(to))
        return 0.0f;
    return self->factor(from) / self->factor(to);
}

void Measurement::setDefaultPrecision(int precision)
{
    instance()->m_defaultPrecision = precision;
}

int Measurement::defaultPrecision()
{
    return instance()->m_defaultPrecision;
}

void Measurement::setDefaultFormat(char format)
{
    instance()->m_defaultFormat = format;
}

char Measurement::defaultFormat()
{
    return instance()->m_defaultFormat;
}

bool Measurement::isMetric(const QString& unit)
{
    // False for a unit that is unknown or has no conversion, as well as for feet, yards and miles.
    return instance()->m_metricUnits.contains(unit);
}

QString Measurement::toString(float value, const QString& units, int precision, char format)
{
    const Measurement* self = instance();
    if (precision < 0)
        precision = self->m_defaultPrecision;
    if (format == 0)
        format = self->m_defaultFormat;
    // Leaves before the join, so the star stands without a unit.
    if (std::isnan(value))
        return QStringLiteral("*");

    QString number;
    // QString::number does not know 'h', so the number is first written as 'f'.
    if (format == 'h') {
        number = QString::number(value, 'f', precision);
        removeTrailingZeros(number);
    } else {
        number = QString::number(value, format, precision);
    }
    // One arg() call fills both places at once, so a % in the unit text is not taken for a place
    // marker.
    return self->m_joinPattern.arg(number, units.trimmed());
}

QString Measurement::toString(float value, const QString& fromUnits, const QString& toUnits,
                              int precision, char format)
{
    return toString(instance()->convert(value, fromUnits, toUnits), toUnits, precision, format);
}

// An int argument selects this overload instead of the float one. 1500 m to km gives 1.5, cut to 1
// and written as "1.000 km" with the initial defaults; 1500.0f would give "1.500 km".
QString Measurement::toString(int value, const QString& fromUnits, const QString& toUnits)
{
    const Measurement* self = instance();
    const float quotient = self->factor(fromUnits) / self->factor(toUnits);
    // std::trunc keeps NaN and infinity (a cast to int would be undefined).
    const float whole = std::trunc(quotient * float(value));
    return toString(whole, toUnits, self->m_defaultPrecision, self->m_defaultFormat);
}

QString Measurement::toString(int value, const QString& units)
{
    return instance()->m_joinPattern.arg(QString::number(value), units.trimmed());
}

QString Measurement::toString(int value)
{
    // With an empty unit the pattern leaves a blank after the number, which the trim takes off.
    return instance()->m_joinPattern.arg(QString::number(value), QString()).trimmed();
}

QString Measurement::join(const QString& value, const QString& units)
{
    return instance()->m_joinPattern.arg(value.trimmed(), units.trimmed());
}

bool Measurement::parse(const QString& text, float& value, QString& units)
{
    const QRegularExpression& parser = instance()->m_parser;
    CORVANE_CHECK(parser.isValid(), "core", return false);
    const QRegularExpressionMatch match = parser.match(text);
    if (!match.hasMatch())
        return false;
    bool converted = false;
    // Group 1 is the number with its sign, group 2 the unit: "Range 12.5 km" gives 12.5 and km.
    // ".5 m" is accepted too, but "5. m" is not, as digits must follow the point.
    const float number = match.capturedRef(1).toFloat(&converted);
    // A number too large for a float is refused rather than read as 0.
    if (!converted || !std::isfinite(number))
        return false;
    value = number;
    units = match.captured(2);
    return true;
}

// The number as written, with no conversion: "12.5 km" gives 12.5. Only ok tells a failed text
// from a real "0 km".
float Measurement::parseValue(const QString& text, bool* ok)
{
    float value = 0.0f;
    QString units;
    const bool matched = parse(text, value, units);
    if (ok)
        *ok = matched;
    return matched ? value : 0.0f;
}

QString Measurement::parseUnits(const QString& text, bool* ok)
{
    float value = 0.0f;
    QString units;
    const bool matched = parse(text, value, units);
    if (ok)
        *ok = matched;
    return matched ? units : QString();
}

// Reads the text, then converts from its unit to that unit's base: "12.5 km" gives 12.5 * (1000 /
// 1) = 12500, in metres.
float Measurement::fromString(const QString& text, bool* ok)
{
    float value = 0.0f;
    QString units;
    const bool matched = parse(text, value, units);
    if (ok)
        *ok = matched;
    if (!matched)
        return 0.0f;
    // An extra unit has the empty base unit (factor 0), so its value is NaN.
    const Measurement* self = instance();
    return self->convert(value, units, self->m_baseUnits.value(units));
}

float Measurement::fromString(const QString& text, const QString& toUnits, bool* ok)
{
    float value = 0.0f;
    QString units;
    const bool matched = parse(text, value, units);
    // Reports the match alone: with an unknown target unit ok is still true while the result is
    // infinity or NaN.
    if (ok)
        *ok = matched;
    if (!matched)
        return 0.0f;
    return instance()->convert(value, units, toUnits);
}

// "900 m" is less than "1 km", since 900 < 1000. Units without conversion give NaN, so two dB
// values compare false in either order.
bool Measurement::lessThan(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const float valueA = fromString(a, &okA);
    const float valueB = fromString(b, &okB);
    return okA && okB && valueA < valueB;
}

void Measurement::addUnits(const QString& unit)
{
    Measurement* self = instance();
    if (unit.isEmpty()) {
        // An empty alternative would let every bare number parse.
        CLOG(WARNING, "core") << "FAILED to add a unit: the unit text is empty";
        return;
    }
    // A repeated call ends here and spares the rebuild, which is needed only when the list of
    // units grows.
    if (self->m_factors.contains(unit) || self->m_extraUnits.contains(unit))
        return;
    self->m_extraUnits.insert(unit);
    self->rebuildParser();
}

// Walks back from the end and stops just after the point. In "1.500" the end moves from 5 to 3,
// leaving "1.5"; in "2.000" it reaches the point, which is then dropped too.
void Measurement::removeTrailingZeros(QString& number)
{
    const QLocale locale;
    const QChar point = locale.decimalPoint();
    const QChar zero = locale.zeroDigit();
    const int at = number.indexOf(point);
    // Without a point the zeros belong to the whole number, as in "100", and must stay.
    if (at < 0)
        return;
    int end = number.size();
    while (end > at + 1 && number.at(end - 1) == zero)
        --end;
    if (end == at + 1)
        end = at;
    number.truncate(end);
}

} // namespace Corvane
