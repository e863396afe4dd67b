// The real-number validator: what it calls final, the canonical form its
// fixup writes, and its text functions.

#include "TestMain.h"

#include "corvane/lib/ui/keyboard/RealValidator.h"

#include <limits>

using Corvane::RealValidator;

namespace {

// Used for both ends of the range, so that rows not about the limits can't fail on them.
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

// Both data-driven tests share five configuration columns: addColumns() declares them and
// configure() fetches them by name. The modes are written as plain ints. In the rows, decimals
// mode 1 fills or cuts to the set number of decimals and mode 2 strips trailing zeros; sign mode 1
// is used where a plus is dropped and mode 2 forces a minus when the top is not positive.
class TestRealValidator : public QObject
{
    Q_OBJECT

private:
    // Being a private method and not a slot, it isn't run by Qt Test as a test. Call it before
    // adding further columns, since rows are filled in column order.
    void addColumns()
    {
        QTest::addColumn<int>("decimalsFixup");
        QTest::addColumn<int>("signFixup");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
    }

    // QFETCH reads the current row, so this works only inside a test whose data function called
    // addColumns().
    static void configure(RealValidator& validator)
    {
        QFETCH(int, decimalsFixup);
        QFETCH(int, signFixup);
        QFETCH(double, top);
        QFETCH(int, decimals);
        validator.setRange(-infinity, top, decimals);
        // QDoubleValidator starts out with scientific notation, which would let exponents through.
        validator.setNotation(QDoubleValidator::StandardNotation);
        validator.setDecimalsFixup(RealValidator::DecimalsFixup(decimalsFixup));
        validator.setSignFixup(RealValidator::SignFixup(signFixup));
    }

private slots:
    // Validators take the default locale, so this fixes the decimal separator as a point whatever
    // the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void validate_data()
    {
        addColumns();
        QTest::addColumn<int>("state");
        // Intermediate means that the text is not final yet but can still become so, by more
        // typing or by fixup().
        const int intermediate = QValidator::Intermediate, acceptable = QValidator::Acceptable;
        // These are numbers in a form that fixup() would rewrite, such as 0.50 to 0.5, so they
        // must not count as final.
        for (const char* text : {".5", "5.", "05", "0.50", "-05", "1.50"})
            QTest::newRow(text) << 2 << 1 << infinity << 4 << text << intermediate;
        for (const char* text : {"0.5", "5", "0", "-0.5", "1.5"})
            QTest::newRow(text) << 2 << 1 << infinity << 4 << text << acceptable;
        QTest::newRow("trailing zeros are final without decimals fixup 2") << 1 << 0 << infinity << 4 << "0.50"
                                                                            << acceptable;
        // With a top of 0 the number 5 is out of range, yet it is not invalid, because fixup() can
        // turn it into -5.
        QTest::newRow("forced sign missing") << 0 << 2 << 0.0 << 2 << "5" << intermediate;
        QTest::newRow("forced sign present") << 0 << 2 << 0.0 << 2 << "-5" << acceptable;
        // With a top of 10 the number 5 is in range, so sign mode 2 asks for nothing.
        QTest::newRow("sign not forced over a positive top") << 0 << 2 << 10.0 << 2 << "5" << acceptable;
    }

    void validate()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        RealValidator validator;
        configure(validator);
        // validate() takes text and position by reference and could change them; the copy proves
        // that judging a text leaves both alone.
        const QString before = text;
        int position = text.size();
        QCOMPARE(int(validator.validate(text, position)), state);
        QCOMPARE(text, before);
        QCOMPARE(position, before.size());
    }

    void fixup_data()
    {
        addColumns();
        QTest::addColumn<QString>("fixed");
        QTest::newRow("+5") << 2 << 1 << infinity << 4 << "+5" << "5";
        QTest::newRow(".5") << 2 << 1 << infinity << 4 << ".5" << "0.5";
        // Both ends are trimmed in one call: 007.50 loses two leading zeros and one trailing zero.
        QTest::newRow("007.50") << 2 << 1 << infinity << 4 << "007.50" << "7.5";
        QTest::newRow("5.") << 2 << 1 << infinity << 4 << "5." << "5";
        QTest::newRow("2.000") << 2 << 1 << infinity << 4 << "2.000" << "2";
        // The zeros are counted after the sign, and one stays in front of the point.
        QTest::newRow("-00.5") << 2 << 1 << infinity << 4 << "-00.5" << "-0.5";
        // Two decimals are set, so 5 gains a point and two zeros, while 5.123 further down loses
        // its third decimal.
        QTest::newRow("pad 5") << 1 << 0 << infinity << 2 << "5" << "5.00";
        QTest::newRow("pad .5") << 1 << 0 << infinity << 2 << ".5" << "0.50";
        QTest::newRow("pad 5.1") << 1 << 0 << infinity << 2 << "5.1" << "5.10";
        QTest::newRow("cut 5.123") << 1 << 0 << infinity << 2 << "5.123" << "5.12";
        QTest::newRow("force the sign") << 0 << 2 << 0.0 << 2 << "5" << "-5";
        QTest::newRow("a forced sign once") << 0 << 2 << 0.0 << 2 << "-5" << "-5";
        // An empty text stays empty; a lone minus would not be a number.
        QTest::newRow("no sign on an empty text") << 0 << 2 << 0.0 << 2 << "" << "";
        // A number made only of zeros keeps one.
        QTest::newRow("00") << 0 << 0 << infinity << 2 << "00" << "0";
        QTest::newRow("-00") << 0 << 0 << infinity << 2 << "-00" << "-0";
        QTest::newRow("000.5") << 0 << 0 << infinity << 2 << "000.5" << "0.5";
        // The leading zeros shrink to one before the decimals are filled up.
        QTest::newRow("pad 00") << 1 << 0 << infinity << 2 << "00" << "0.00";
    }

    void fixup()
    {
        QFETCH(QString, text);
        QFETCH(QString, fixed);
        RealValidator validator;
        configure(validator);
        validator.fixup(text);
        QCOMPARE(text, fixed);
    }

    void textFunctions()
    {
        // A leading zero is one followed by another digit, with a sign in front skipped. So 00 has
        // one, while 0 and 0.5 have none.
        for (const char* text : {"05", "-05", "00", "+007"})
            QVERIFY2(RealValidator::hasLeadingZeros(QString::fromLatin1(text)), text);
        for (const char* text : {"0.5", "0", "-0", "50", "", "-0.5"})
            QVERIFY2(!RealValidator::hasLeadingZeros(QString::fromLatin1(text)), text);

        QVERIFY(RealValidator::hasTrailingZeros(QStringLiteral("1.50")));
        // Without a decimal point the last zero belongs to the value: removing it would turn 150
        // into 15.
        QVERIFY(!RealValidator::hasTrailingZeros(QStringLiteral("150")));
        QCOMPARE(RealValidator::countTrailingZeros(QStringLiteral("1.500")), 2);
        QCOMPARE(RealValidator::countTrailingZeros(QStringLiteral("2.")), 0);
        // When all decimals are zeros the point goes with them, but 2. has no zero to remove and
        // keeps its point. Dropping a bare point, as in the 5. row above, is left to fixup().
        for (const auto& pair : {qMakePair(QStringLiteral("1.500"), QStringLiteral("1.5")),
                                 qMakePair(QStringLiteral("2.000"), QStringLiteral("2")),
                                 qMakePair(QStringLiteral("2"), QStringLiteral("2")),
                                 qMakePair(QStringLiteral("2."), QStringLiteral("2."))}) {
            QString text = pair.first;
            RealValidator::removeTrailingZeros(text);
            QCOMPARE(text, pair.second);
        }
        // The result is the index of the first character after the signs, here the 5.
        QCOMPARE(RealValidator::skipPositiveAndNegativeSigns(QStringLiteral("+-5")), 2);
        int start = -1, end = -1;
        // Both indexes are positions in the whole text and both are inclusive: in -007.5 the sign
        // is at 0, the zeros are at 1 and 2.
        QCOMPARE(RealValidator::findLeadingZeros(QStringLiteral("-007.5"), start, end), 2);
        QCOMPARE(start, 1);
        QCOMPARE(end, 2);
        start = end = -1;
        QCOMPARE(RealValidator::findLeadingZeros(QStringLiteral("0"), start, end), 0);
        // With nothing found, start keeps the -1 it was given, so callers should set it beforehand
        // or go by the returned count.
        QCOMPARE(start, -1);
    }
};

CORVANE_TEST_MAIN(TestRealValidator)
#include "tst_realvalidator.moc"
