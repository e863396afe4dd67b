#pragma once
// Thread: GUI thread only; the unit table takes no lock.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace Corvane {

/**
 * The process-wide table of measurement units: conversion between units,
 * numbers written with their unit and read back from text.
 *
 * There is one instance per process, made on first use and kept to the end
 * of the process; it lives in the corvane shared library, so the program and
 * every plug-in see the same table (a unit added anywhere is seen
 * everywhere).
 *
 * Conversions are value * (factor(from) / factor(to)) in 32-bit floats, the
 * quotient taken first. A unit missing from the factor table counts as factor
 * 0 and is never added to it: a missing source unit converts to 0, a missing
 * target unit to infinity (NaN for 0), both missing to NaN. Only
 * conversionFactor() checks presence and answers 0.
 *
 * Text form: "<number> <unit>" (join pattern "%1 %2"). The parser accepts
 * leading words, a decimal number without exponent, optional blanks, one
 * known unit (case-sensitive) and trailing words separated by white space,
 * e.g. "Range 12.5 km" or "12.5km"; "12.5 Km" and "1e3 m" are refused.
 */
class CORVANE_EXPORT Measurement
{
public:
    static Measurement* instance();

    /// factor(from) / factor(to); 0 when either unit is not in the table.
    static float conversionFactor(const QString& from, const QString& to);

    static void setDefaultPrecision(int precision);
    static int defaultPrecision();
    static void setDefaultFormat(char format);
    static char defaultFormat();

    static bool isMetric(const QString& unit);

    /**
     * The value with its unit. A negative precision and a format of 0 mean the
     * defaults. NaN gives "*". Format 'h' is 'f' with trailing zeros removed;
     * any other format is one of QString::number's formats.
     */
    static QString toString(float value, const QString& units, int precision = -1, char format = 0);
    /// The value converted from @p fromUnits to @p toUnits, then formatted.
    static QString toString(float value, const QString& fromUnits, const QString& toUnits,
                            int precision = -1, char format = 0);
    /// The value converted, truncated toward zero, formatted with the defaults.
    static QString toString(int value, const QString& fromUnits, const QString& toUnits);
    static QString toString(int value, const QString& units);
    static QString toString(int value);

    /// Both texts trimmed and joined with the join pattern.
    static QString join(const QString& value, const QString& units);

    /**
     * Reads a value and its unit from @p text. Returns false and leaves both
     * outputs untouched when the text does not match or its number does not
     * fit a float.
     */
    static bool parse(const QString& text, float& value, QString& units);
    static float parseValue(const QString& text, bool* ok = nullptr);
    static QString parseUnits(const QString& text, bool* ok = nullptr);
    /// The value of the text in the base unit of its unit (NaN for units
    /// without conversion such as "dB"); 0 when the text does not match.
    static float fromString(const QString& text, bool* ok = nullptr);
    /// The value of the text converted to @p toUnits; 0 when it does not match.
    static float fromString(const QString& text, const QString& toUnits, bool* ok = nullptr);
    /// Both texts parse and @p a is less than @p b in base units.
    static bool lessThan(const QString& a, const QString& b);

    /// Makes the parser accept another unit (without conversion). A unit
    /// already known, or empty, changes nothing.
    static void addUnits(const QString& unit);

    /// Removes trailing zeros after the default locale's decimal point, and
    /// the point when nothing remains after it ("1.500" -> "1.5", "2.000" -> "2").
    static void removeTrailingZeros(QString& number);

private:
    Measurement();
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    float factor(const QString& unit) const;
    float convert(float value, const QString& from, const QString& to) const;
    void rebuildParser();

    QHash<QString, float> m_factors;
    QHash<QString, QString> m_baseUnits;
    QSet<QString> m_metricUnits;
    QSet<QString> m_extraUnits;
    QRegularExpression m_parser;
    QString m_joinPattern;
    int m_defaultPrecision;
    char m_defaultFormat;
};

} // namespace Corvane
