/*
 * Tests the unit conversion, formatting and parsing done by the static functions of Measurement.
 * Most tests come as a pair: a _data slot fills a table of rows, and the slot of the same name
 * fetches one row and checks it. Conversions are checked against a second calculation made here in
 * 32-bit floats, because the order of multiplying and dividing changes the last bits of a result.
 * The tests share the state behind Measurement: init() resets the default precision and format,
 * but no test takes back the units it adds. A unit name that one test needs to be unknown must
 * therefore not be added by an earlier one.
 */
#include "corvane/lib/core/Measurement.h"

#include "TestMain.h"

#include <cmath>
#include <limits>

using Corvane::Measurement;

namespace {
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// The conversion rule written out: the quotient of the factors first, all in
// 32-bit floats. volatile keeps the compiler from regrouping or widening.
float quotientFirst(float value, float from, float to)
{
    volatile float quotient = from / to;
    volatile float result = value * quotient;
    return result;
}

// The other grouping, used only to prove that a test row can tell the two apart. It must never
// supply an expected value.
float productFirst(float value, float from, float to)
{
    volatile float product = value * from;
    volatile float result = product / to;
    return result;
}

// NaN never equals itself, so two NaNs are accepted explicitly. All other values must match
// exactly, while QCOMPARE on floats allows a small relative difference.
bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, so moving a slot also changes
// which units have been added when it runs.
class TestMeasurement : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row. Without it the
    // defaults changed in toStringUsesChangedDefaults() would leak into later tests, and texts
    // such as "12.346 km" would come out with one decimal.
    void init()
    {
        Measurement::setDefaultPrecision(3);
        Measurement::setDefaultFormat('f');
    }

    void singleInstance()
    {
        QVERIFY(Measurement::instance() != nullptr);
        QCOMPARE(Measurement::instance(), Measurement::instance());
        // These are the values init() has just set, so the check covers the setters and getters,
        // not the defaults Measurement starts with.
        QCOMPARE(Measurement::defaultPrecision(), 3);
        QCOMPARE(Measurement::defaultFormat(), 'f');
    }

    void conversionFactor_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<float>("expected");
        QTest::newRow("km to mile") << "km" << "mile" << 1000.0f / 1609.344f;
        QTest::newRow("km to m") << "km" << "m" << 1000.0f;
        QTest::newRow("ns to us") << "ns" << "us" << 1e-9f / 1e-6f;
        // Both factors are in metres, so the result is 0.3048 / 304.8, about 0.001.
        QTest::newRow("ft to kf") << "ft" << "kf" << 0.3048f / 304.8f;
        QTest::newRow("yard is yd") << "yard" << "yd" << 1.0f;
        QTest::newRow("same unit") << "mi" << "mi" << 1.0f;
        // Seconds and metres both have factor 1, giving 1 / 1. Nothing checks that the two units
        // measure the same kind of quantity.
        QTest::newRow("time to distance uses the factors only") << "s" << "m" << 1.0f;
        // A missing unit on either side gives 0. For a missing target this differs from a plain
        // division, which would give infinity.
        QTest::newRow("missing source") << "furlong" << "m" << 0.0f;
        QTest::newRow("missing target") << "m" << "furlong" << 0.0f;
        // Units such as dB are known to the parser but have no factor, so even converting one to
        // itself gives 0 and not 1.
        QTest::newRow("extra unit") << "dB" << "dB" << 0.0f;
        QTest::newRow("case matters") << "KM" << "m" << 0.0f;
    }

    void conversionFactor()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(float, expected);
        // With an expected value of 0 the fuzzy float comparison of QCOMPARE passes only for an
        // exact 0, so the rows for missing units are strict.
        QCOMPARE(Measurement::conversionFactor(from, to), expected);
    }

    void missingUnitIsNotAddedByUse()
    {
        // Formatting, converting and parsing with an unknown unit must leave
        // the table as it was.
        QCOMPARE(Measurement::toString(5.0f, QStringLiteral("furlong"), QStringLiteral("m")), QStringLiteral("0.000 m"));
        // When formatting, a missing unit counts as factor 0. From furlong to m the quotient is 0
        // / 1, so 5 becomes 0. From m to chain it is 1 / 0, so 5 becomes infinity.
        QCOMPARE(Measurement::toString(5.0f, QStringLiteral("m"), QStringLiteral("chain")), QStringLiteral("inf chain"));
        // Zero times the infinite quotient is NaN, which is printed as "*" without a unit.
        QCOMPARE(Measurement::toString(0.0f, QStringLiteral("m"), QStringLiteral("chain")), QStringLiteral("*"));
        QCOMPARE(Measurement::toString(5.0f, QStringLiteral("furlong"), QStringLiteral("chain")), QStringLiteral("*"));
        QVERIFY(std::isnan(Measurement::fromString(QStringLiteral("0 m"), QStringLiteral("chain"))));
        // These lookups come after the conversions on purpose: they must still report both units
        // as missing once toString() and fromString() have used them.
        QCOMPARE(Measurement::conversionFactor(QStringLiteral("furlong"), QStringLiteral("m")), 0.0f);
        QCOMPARE(Measurement::conversionFactor(QStringLiteral("m"), QStringLiteral("chain")), 0.0f);
        float value = 0;
        QString units;
        QVERIFY(!Measurement::parse(QStringLiteral("1 furlong"), value, units));
    }

    void conversionGroupsTheQuotientFirst_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("from");
        QTest::addColumn<float>("fromFactor");
        QTest::addColumn<QString>("to");
        QTest::addColumn<float>("toFactor");
        // Values for which the other grouping gives a different float.
        QTest::newRow("km to ft") << 11.5f << "km" << 1000.0f << "ft" << 0.3048f;
        QTest::newRow("yd to ft") << 1.5f << "yd" << 0.9144f << "ft" << 0.3048f;
        QTest::newRow("ns to us") << 3.5f << "ns" << 1e-9f << "us" << 1e-6f;
        QTest::newRow("mile to km") << 2.5f << "mile" << 1609.344f << "km" << 1000.0f;
    }

    void conversionGroupsTheQuotientFirst()
    {
        QFETCH(float, value);
        QFETCH(QString, from);
        QFETCH(float, fromFactor);
        QFETCH(QString, to);
        QFETCH(float, toFactor);
        const float expected = quotientFirst(value, fromFactor, toFactor);
        // Guards the test data. If both groupings gave the same float, the row would pass
        // whichever one Measurement used, so a new row has to be chosen to differ here.
        QVERIFY2(expected != productFirst(value, fromFactor, toFactor), "row does not tell the groupings apart");

        // Uses the default of three decimals. The row values have one decimal, so 11.5 becomes
        // "11.500 km" and is read back without loss. A value with more than three decimals would
        // be rounded before fromString() sees it.
        const QString text = Measurement::toString(value, from);
        QCOMPARE(Measurement::fromString(text, to), expected);
        // Nine digits after the point in 'e' format are ten significant digits, enough to show any
        // two different floats as different texts. This makes the check exact down to the last
        // bit.
        QCOMPARE(Measurement::toString(value, from, to, 9, 'e'), Measurement::toString(expected, to, 9, 'e'));
    }

    void toStringFormats_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("units");
        QTest::addColumn<int>("precision");
        QTest::addColumn<char>("format");
        QTest::addColumn<QString>("expected");
        // A precision of -1 and a format of 0 select the defaults from init(), three digits and
        // 'f', so 12.3456 is rounded to 12.346.
        QTest::newRow("defaults") << 12.3456f << "km" << -1 << char(0) << "12.346 km";
        QTest::newRow("precision 1") << 12.3456f << "km" << 1 << 'f' << "12.3 km";
        QTest::newRow("precision 0") << 12.6f << "m" << 0 << 'f' << "13 m";
        QTest::newRow("unit trimmed") << 1.0f << "  dB " << 2 << 'f' << "1.00 dB";
        // The blank between number and unit is written even when the unit is empty. The integer
        // overload without a unit behaves differently, see toStringIntegers().
        QTest::newRow("empty unit keeps the blank") << 1.0f << "" << 1 << 'f' << "1.0 ";
        // 'h' is Measurement's own format: fixed decimals as with 'f', then trailing zeros
        // removed.
        QTest::newRow("h drops zeros") << 1.5f << "km" << 3 << 'h' << "1.5 km";
        QTest::newRow("h drops the point") << 2.0f << "km" << 3 << 'h' << "2 km";
        // Only zeros after the decimal point may go: "100.00" becomes "100", not "1".
        QTest::newRow("h keeps integer zeros") << 100.0f << "m" << 2 << 'h' << "100 m";
        QTest::newRow("h negative") << -0.25f << "dB" << 4 << 'h' << "-0.25 dB";
        // Rounding comes before the zeros are dropped: 0.9996 becomes "1.000" with three decimals,
        // then "1".
        QTest::newRow("h rounds first") << 0.9996f << "km" << 3 << 'h' << "1 km";
        QTest::newRow("e") << 1500.0f << "m" << 2 << 'e' << "1.50e+03 m";
        // For 'g' the precision counts significant digits. 1500 has exponent 3, which is not below
        // the precision of 3, so the exponent form is used and its trailing zero is dropped.
        QTest::newRow("g") << 1500.0f << "m" << 3 << 'g' << "1.5e+03 m";
        QTest::newRow("NaN") << NaN << "km" << 3 << 'f' << "*";
        QTest::newRow("NaN with h") << NaN << "km" << 3 << 'h' << "*";
        // Unlike NaN, infinity keeps its unit.
        QTest::newRow("infinity") << Inf << "m" << 3 << 'f' << "inf m";
    }

    void toStringFormats()
    {
        QFETCH(float, value);
        QFETCH(QString, units);
        QFETCH(int, precision);
        QFETCH(char, format);
        QFETCH(QString, expected);
        QCOMPARE(Measurement::toString(value, units, precision, format), expected);
    }

    void toStringUsesChangedDefaults()
    {
        Measurement::setDefaultPrecision(1);
        Measurement::setDefaultFormat('h');
        QCOMPARE(Measurement::toString(12.0f, QStringLiteral("km")), QStringLiteral("12 km"));
        // Any negative precision means the default, not just -1. With one decimal, 12.34 becomes
        // "12.3", and 'h' finds no zero to drop.
        QCOMPARE(Measurement::toString(12.34f, QStringLiteral("km"), -5, 0), QStringLiteral("12.3 km"));
    }

    void toStringConverting_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("expected");
        QTest::newRow("km to mi") << 1.0f << "km" << "mi" << 2 << "0.62 mi";
        QTest::newRow("m to km") << 1500.0f << "m" << "km" << 3 << "1.500 km";
        QTest::newRow("ns to s") << 250.0f << "ns" << "s" << 9 << "0.000000250 s";
        // The quotient 0.9144 / 0.3048 is taken first and gives 3, then 1.5 * 3 is 4.5.
        // Neighbouring floats near 4.5 are about 0.0000005 apart, so seven decimals are needed to
        // see the other grouping.
        QTest::newRow("yd to ft quotient first") << 1.5f << "yd" << "ft" << 7 << "4.5000000 ft";
        // Without a factor on either side the quotient is 0 / 0, so the result is NaN.
        QTest::newRow("extra unit has no factor") << 3.0f << "dB" << "dB" << 3 << "*";
    }

    void toStringConverting()
    {
        QFETCH(float, value);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, precision);
        QFETCH(QString, expected);
        QCOMPARE(Measurement::toString(value, from, to, precision, 'f'), expected);
    }

    void toStringIntegers()
    {
        // An integer value gives a whole-numbered result, although it is printed with the default
        // three decimals. One km is 3280.84 ft, and the fraction is cut off.
        QCOMPARE(Measurement::toString(1, QStringLiteral("km"), QStringLiteral("ft")), QStringLiteral("3280.000 ft"));
        // The fraction is cut towards zero: -3280.84 gives -3280, where rounding down would give
        // -3281.
        QCOMPARE(Measurement::toString(-1, QStringLiteral("km"), QStringLiteral("ft")), QStringLiteral("-3280.000 ft"));
        QCOMPARE(Measurement::toString(1500, QStringLiteral("m"), QStringLiteral("km")), QStringLiteral("1.000 km"));
        // Cutting off the fraction must let infinity through unchanged, and NaN in the next check,
        // so the result cannot simply be cast to int.
        QCOMPARE(Measurement::toString(1, QStringLiteral("m"), QStringLiteral("chain")), QStringLiteral("inf chain"));
        QCOMPARE(Measurement::toString(3, QStringLiteral("dB"), QStringLiteral("dB")), QStringLiteral("*"));
        QCOMPARE(Measurement::toString(42, QStringLiteral(" m ")), QStringLiteral("42 m"));
        // With no unit given, the integer overload writes the number alone, with no blank after
        // it.
        QCOMPARE(Measurement::toString(-7), QStringLiteral("-7"));
        QCOMPARE(Measurement::join(QStringLiteral(" 12.5 "), QStringLiteral("\tkm ")), QStringLiteral("12.5 km"));
    }

    void removeTrailingZeros_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.500") << "1.500" << "1.5";
        QTest::newRow("2.000") << "2.000" << "2";
        QTest::newRow("no point") << "100" << "100";
        QTest::newRow("nothing to drop") << "0.125" << "0.125";
        QTest::newRow("point only") << "3." << "3";
        QTest::newRow("negative") << "-10.10" << "-10.1";
        QTest::newRow("empty") << "" << "";
    }

    void removeTrailingZeros()
    {
        QFETCH(QString, number);
        QFETCH(QString, expected);
        // Edits the string in place, so the fetched copy is both input and result.
        Measurement::removeTrailingZeros(number);
        QCOMPARE(number, expected);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("units");
        // For rows that do not match, the value and units columns hold what parseValue() and
        // parseUnits() return on failure: 0 and an empty string.
        QTest::newRow("plain") << "12.5 km" << true << 12.5f << "km";
        QTest::newRow("leading words") << "Range 12.5 km" << true << 12.5f << "km";
        QTest::newRow("no blank") << "12.5km" << true << 12.5f << "km";
        QTest::newRow("trailing words") << "12.5 km total" << true << 12.5f << "km";
        QTest::newRow("dB negative") << "-3 dB" << true << -3.0f << "dB";
        // The whole unit has to be read. Stopping at the first known unit that fits would turn dBm
        // into dB, mile into mi, and mm into m.
        QTest::newRow("dBm is not dB") << "-3.5 dBm" << true << -3.5f << "dBm";
        QTest::newRow("mile is not mi") << "2 mile" << true << 2.0f << "mile";
        QTest::newRow("mm is not m") << "4 mm" << true << 4.0f << "mm";
        QTest::newRow("plus sign") << "+7 m" << true << 7.0f << "m";
        QTest::newRow("fraction only") << ".5 us" << true << 0.5f << "us";
        QTest::newRow("percent") << "80 %" << true << 80.0f << "%";
        QTest::newRow("no-break space") << QString::fromUtf8("12\u00a0m") << true << 12.0f << "m";
        QTest::newRow("capital unit") << "12.5 Km" << false << 0.0f << "";
        // An exponent is not part of a number here, and the parser must not skip ahead and read "3
        // m" either.
        QTest::newRow("exponent") << "1e3 m" << false << 0.0f << "";
        QTest::newRow("unknown unit") << "12.5 furlong" << false << 0.0f << "";
        QTest::newRow("no number") << "km" << false << 0.0f << "";
        QTest::newRow("no unit") << "12.5" << false << 0.0f << "";
        QTest::newRow("empty") << "" << false << 0.0f << "";
        QTest::newRow("trailing point") << "12. m" << false << 0.0f << "";
        QTest::newRow("unit glued to a word") << "12 mx" << false << 0.0f << "";
        // Words may follow the unit, as in "12.5 km total", but a later digit makes the whole text
        // fail. Two numbers before the unit fail as well.
        QTest::newRow("digits after the unit") << "12 m 3" << false << 0.0f << "";
        QTest::newRow("two numbers") << "1 2 m" << false << 0.0f << "";
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662 m") << false << 0.0f << "";
        // Fifty nines are well above the largest float, about 3.4e38. The text has a valid form,
        // but the parse must fail instead of returning infinity.
        QTest::newRow("too large for a float") << QString(QString(50, QLatin1Char('9')) + " m") << false << 0.0f << "";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QFETCH(float, value);
        QFETCH(QString, units);

        // Start values that no row expects: they show that a failed parse() leaves both output
        // arguments untouched.
        float parsedValue = -99.0f;
        QString parsedUnits = QStringLiteral("untouched");
        QCOMPARE(Measurement::parse(text, parsedValue, parsedUnits), matches);
        QCOMPARE(parsedValue, matches ? value : -99.0f);
        QCOMPARE(parsedUnits, matches ? units : QStringLiteral("untouched"));

        // Starts as the opposite of the expected result, so the check fails if the function never
        // writes to ok. It is set again before parseUnits() for the same reason.
        bool ok = !matches;
        QCOMPARE(Measurement::parseValue(text, &ok), value);
        QCOMPARE(ok, matches);
        ok = !matches;
        QCOMPARE(Measurement::parseUnits(text, &ok), units);
        QCOMPARE(ok, matches);
        QCOMPARE(Measurement::parseValue(text), value); // a null ok is allowed
    }

    void fromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<float>("expected");
        // Without a target unit the result is in the base unit, the one with factor 1: metres for
        // lengths and seconds for times.
        QTest::newRow("km to metres") << "1.5 km" << true << 1500.0f;
        QTest::newRow("ns to seconds") << "250 ns" << true << quotientFirst(250.0f, 1e-9f, 1.0f);
        QTest::newRow("feet to metres") << "10 ft" << true << quotientFirst(10.0f, 0.3048f, 1.0f);
        // The text parses, so ok is true although the value is NaN. Callers that need a usable
        // number must check the value as well as ok.
        QTest::newRow("dB has no base") << "-3 dB" << true << NaN;
        QTest::newRow("no match") << "furlong" << false << 0.0f;
    }

    void fromString()
    {
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QFETCH(float, expected);
        bool ok = !matches;
        const float value = Measurement::fromString(text, &ok);
        QVERIFY2(sameFloat(value, expected), qPrintable(QString::number(value)));
        QCOMPARE(ok, matches);
    }

    void fromStringToUnits()
    {
        bool ok = false;
        QCOMPARE(Measurement::fromString(QStringLiteral("1500 m"), QStringLiteral("km"), &ok), 1.5f);
        QVERIFY(ok);
        QCOMPARE(Measurement::fromString(QStringLiteral("3 yd"), QStringLiteral("ft"), &ok), quotientFirst(3.0f, 0.9144f, 0.3048f));
        QCOMPARE(Measurement::fromString(QStringLiteral("1 furlong"), QStringLiteral("m"), &ok), 0.0f);
        QVERIFY(!ok);
        // As above, ok only says that the text was read. The unknown target gives 1 / 0, so the
        // value is infinite while ok stays true.
        QVERIFY(std::isinf(Measurement::fromString(QStringLiteral("1 m"), QStringLiteral("chain"), &ok)));
        QVERIFY(ok);
    }

    void lessThan_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("expected");
        QTest::newRow("900 m < 1 km") << "900 m" << "1 km" << true;
        QTest::newRow("1 km < 900 m") << "1 km" << "900 m" << false;
        QTest::newRow("equal") << "1000 m" << "1 km" << false;
        QTest::newRow("ft < m") << "3 ft" << "1 m" << true;
        // Text that does not parse must not count as 0. Otherwise this row would be true, since 0
        // is less than 1000 m.
        QTest::newRow("no number") << "km" << "1 km" << false;
        QTest::newRow("second does not parse") << "1 m" << "far" << false;
        // Both sides become NaN, and every ordered comparison with NaN is false.
        QTest::newRow("extra units compare as NaN") << "-3 dB" << "1 dB" << false;
    }

    void lessThan()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, expected);
        QCOMPARE(Measurement::lessThan(a, b), expected);
    }

    void isMetric_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("metric");
        // Time units count as metric too. Each unit string serves as row name and as test data.
        for (const char* unit : {"ns", "us", "s", "mm", "cm", "m", "km"})
            QTest::newRow(unit) << QString::fromLatin1(unit) << true;
        for (const char* unit : {"ft", "kf", "yard", "yd", "mile", "mi", "dB", "dBm", "%", "KM", ""})
            QTest::newRow(unit) << QString::fromLatin1(unit) << false;
    }

    void isMetric()
    {
        QFETCH(QString, unit);
        QFETCH(bool, metric);
        QCOMPARE(Measurement::isMetric(unit), metric);
    }

    void addUnits()
    {
        float value = 0;
        QString units;
        // This has to come first: it shows that the later success is due to addUnits() and not to
        // a unit known before.
        QVERIFY(!Measurement::parse(QStringLiteral("5 nits"), value, units));
        Measurement::addUnits(QStringLiteral("nits"));
        QVERIFY(Measurement::parse(QStringLiteral("5 nits"), value, units));
        QCOMPARE(units, QStringLiteral("nits"));
        // Accepted by the parser, but no conversion.
        QCOMPARE(Measurement::conversionFactor(QStringLiteral("nits"), QStringLiteral("nits")), 0.0f);
        QVERIFY(std::isnan(Measurement::fromString(QStringLiteral("5 nits"))));
        // Known units change nothing.
        Measurement::addUnits(QStringLiteral("km"));
        // Adding a known unit again must not replace its entry with one that has no factor. The
        // factor of km is therefore checked again below.
        Measurement::addUnits(QStringLiteral("dB"));
        QVERIFY(Measurement::parse(QStringLiteral("2 km"), value, units));
        QCOMPARE(Measurement::conversionFactor(QStringLiteral("km"), QStringLiteral("m")), 1000.0f);
    }

    // These units contain characters that are special in a regular expression and must be matched
    // literally. Unescaped, the dot would accept "3 pxu" and the bar would accept "3 x" as a unit
    // of its own.
    void addUnitsWithPatternCharacters_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("refused");
        QTest::newRow("bracket") << "m(" << "3 m(" << "3 mm(";
        QTest::newRow("dot") << "p.u" << "3 p.u" << "3 pxu";
        QTest::newRow("alternation") << "dB|x" << "3 dB|x" << "3 x";
        QTest::newRow("star") << "W*" << "3 W*" << "3 WWW";
    }

    void addUnitsWithPatternCharacters()
    {
        QFETCH(QString, unit);
        QFETCH(QString, accepted);
        QFETCH(QString, refused);
        Measurement::addUnits(unit);
        float value = 0;
        QString units;
        QVERIFY(Measurement::parse(accepted, value, units));
        QCOMPARE(value, 3.0f);
        QCOMPARE(units, unit);
        QVERIFY(!Measurement::parse(refused, value, units));
        // Everything else still parses.
        QVERIFY(Measurement::parse(QStringLiteral("Range 12.5 km"), value, units));
        QCOMPARE(units, QStringLiteral("km"));
    }

    void addEmptyUnitIsRefused()
    {
        // If the empty unit were accepted, a bare number such as "12.5" would parse as a value
        // with a unit.
        Measurement::addUnits(QString());
        float value = 0;
        QString units;
        QVERIFY(!Measurement::parse(QStringLiteral("12.5"), value, units));
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so the generated moc code has to be
// included after it.
CORVANE_TEST_MAIN(TestMeasurement)
#include "tst_measurement.moc"
