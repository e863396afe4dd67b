// The settings codec against QSettings itself: random maps of nested
// groups, keys with every special character, lists and the value types
// settings hold are written by each and read by the other; text written by
// hand, in forms neither writer makes, reads the same through both.

#include "corvane/lib/core/IniCodec.h"

#include "SettingsOracle.h"
#include "TestMain.h"

#include <QRandomGenerator>

// Each test hands the same data to the codec and to QSettings and fails on a difference between
// the two results. Two tests start from values: they build a map and leave the writing and reading
// to compareWithQSettings, which returns a text that is empty when both sides agree. The other two
// start from raw text, fixed or drawn at random, and pass it to compareRead, which reads it both
// ways and compares descriptions of the results. Qt Test fills the rows from the slot with the
// _data suffix before it runs the test of that name.
class TestSettingsOracle : public QObject
{
    Q_OBJECT

private slots:
    void randomMapsReadTheSame_data()
    {
        // The type streamed into a row must match the column's type, so the loop counter below is
        // a quint32 too.
        QTest::addColumn<quint32>("seed");
        // Fixed seeds give the same maps on every run, so a failing row can be repeated by its
        // name alone.
        for (quint32 seed = 1; seed <= 8; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void randomMapsReadTheSame()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        // A bound of 0 is raised to 1, so a pick from nothing yields 0 and the generator never
        // gets an empty range.
        const Corvane::Test::Pick pick = [&random](quint32 bound) { return random.bounded(qMax(bound, 1u)); };
        // The seed is part of the file name, so rows do not share files: seed 3 works under
        // "oracle-3-" in the directory the test runs in.
        const QString stem = QDir::current().filePath(QStringLiteral("oracle-%1-").arg(seed));
        for (int i = 0; i < 100; ++i) {
            // One generator runs through all 100 maps, so each map depends on the picks made
            // before it. Reaching a later map again means running the row from its start.
            const QMap<QString, QVariant> values = Corvane::Test::oracleMap(pick);
            const QString difference = Corvane::Test::compareWithQSettings(values, stem);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // Lists of every length and item kind: whether one is written as its
    // items or kept whole decides what it reads back as.
    void listsAreWrittenAsQSettingsWritesThem_data()
    {
        QTest::addColumn<QVariant>("value");
        // Each list is wrapped in a QVariant of its own because the column holds QVariant and a
        // bare QStringList would not match it.
        QTest::newRow("no texts") << QVariant(QStringList{});
        QTest::newRow("one text") << QVariant(QStringList{QStringLiteral("a")});
        QTest::newRow("one empty text") << QVariant(QStringList{QString()});
        QTest::newRow("one text with a comma") << QVariant(QStringList{QStringLiteral("a,b")});
        QTest::newRow("two texts") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("two empty texts") << QVariant(QStringList{QString(), QString()});
        QTest::newRow("no values") << QVariant(QVariantList{});
        QTest::newRow("one number") << QVariant(QVariantList{1});
        QTest::newRow("one text value") << QVariant(QVariantList{QStringLiteral("a")});
        QTest::newRow("one invalid value") << QVariant(QVariantList{QVariant()});
        QTest::newRow("one empty list") << QVariant(QVariantList{QVariant(QVariantList{})});
        QTest::newRow("a number and a text") << QVariant(QVariantList{1, QStringLiteral("b")});
        QTest::newRow("two invalid values") << QVariant(QVariantList{QVariant(), QVariant()});
        QTest::newRow("lists in a list")
            << QVariant(QVariantList{QVariant(QVariantList{}), QVariant(QStringList{QStringLiteral("x")})});
        QTest::newRow("a size and a point") << QVariant(QVariantList{QSize(1, 2), QPoint(3, 4)});
    }

    void listsAreWrittenAsQSettingsWritesThem()
    {
        QFETCH(QVariant, value);
        // The value is stored twice, once at the top level and once inside group g, so both places
        // are checked in a single file.
        const QMap<QString, QVariant> values{{QStringLiteral("k"), value}, {QStringLiteral("g/k"), value}};
        const QString difference =
            Corvane::Test::compareWithQSettings(values, QDir::current().filePath(QStringLiteral("lists-")));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void handWrittenFormsReadTheSame_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Sections
        QTest::newRow("%general") << QByteArray("[%general]\nk=1\n");
        QTest::newRow("%GENERAL") << QByteArray("[%GENERAL]\nk=1\n");
        QTest::newRow("general in small letters") << QByteArray("[general]\nk=1\n");
        QTest::newRow("blanks around %general") << QByteArray("[ %general ]\nk=1\n");
        // newRow takes its name as it stands, so both percent signs stay; addRow would treat the
        // name as a format.
        QTest::newRow("%% before General") << QByteArray("[%%General]\nk=1\n");
        QTest::newRow("% before another name") << QByteArray("[%gen]\nk=1\n");
        QTest::newRow("%general with a subgroup") << QByteArray("[%general/x]\nk=1\n");
        // The b after %41 is a hex digit too, so the row shows where the escape stops: after two
        // digits the name is "Ab".
        QTest::newRow("escape in a section") << QByteArray("[%41b]\nk=1\n");
        // Escapes in keys
        QTest::newRow("%+1x") << QByteArray("%+1x=v\n");
        // Qt's general number conversion accepts a leading sign, blanks or a 0x prefix, while a
        // decoder that takes only hex digits does not. The rows around this one pin down which of
        // these count as an escape.
        QTest::newRow("%-1x") << QByteArray("%-1x=v\n");
        QTest::newRow("% 1x") << QByteArray("% 1x=v\n");
        QTest::newRow("%1 x") << QByteArray("%1 x=v\n");
        QTest::newRow("%+f") << QByteArray("%+f=v\n");
        QTest::newRow("%+ alone") << QByteArray("a%+=v\n");
        QTest::newRow("%++1") << QByteArray("%++1=v\n");
        QTest::newRow("%0x1") << QByteArray("%0x1=v\n");
        QTest::newRow("%U+123x") << QByteArray("%U+123x=v\n");
        QTest::newRow("%U 12ax") << QByteArray("%U 12ax=v\n");
        QTest::newRow("%U-001x") << QByteArray("%U-001x=v\n");
        QTest::newRow("%U0x12") << QByteArray("%U0x12=v\n");
        QTest::newRow("%U0X12") << QByteArray("%U0X12=v\n");
        QTest::newRow("%U12+4") << QByteArray("%U12+4=v\n");
        // Only three digits stand between %U and the equals sign, one short of a full four-digit
        // escape.
        QTest::newRow("%U004 at the end") << QByteArray("%U004=v\n");
        QTest::newRow("% at the end") << QByteArray("a%1=v\nb%=w\n");
        QTest::newRow("%u in small letters") << QByteArray("%u0041=v\n");
        QTest::newRow("escaped group") << QByteArray("[g]\n%2Bx\\y=v\n");
        // Quotes and blanks in values
        QTest::newRow("quoted then a word and blanks") << QByteArray("k=\"a\" b  \n");
        QTest::newRow("word and blanks") << QByteArray("k=a b  \n");
        QTest::newRow("quoted then a word") << QByteArray("k=\"a\"b\n");
        QTest::newRow("quoted with blanks around") << QByteArray("k= \"a\" \n");
        QTest::newRow("quoted in the middle") << QByteArray("k=a \"b\" c\n");
        QTest::newRow("two words after quotes") << QByteArray("k=\"a\"  b  c  \n");
        QTest::newRow("quoted blanks") << QByteArray("k=\" a \"  \n");
        QTest::newRow("tabs after quotes") << QByteArray("k=\"a\"\tb\t\n");
        QTest::newRow("tabs") << QByteArray("k=a\tb\t\n");
        QTest::newRow("empty quotes after a word") << QByteArray("k=x \"\" \n");
        // The doubled backslashes leave one in the text, so the reader meets the escapes \x20 and
        // \t, each followed by a plain blank that ends the line.
        QTest::newRow("escaped blank at the end") << QByteArray("k=a\\x20 \nj=a \\t \n");
        QTest::newRow("escaped quote") << QByteArray("k=a \"b\\\" c\" d \n");
        QTest::newRow("quoted comma") << QByteArray("k=a \",\" b\n");
        QTest::newRow("comment after quotes") << QByteArray("k=\"a\"x ;y\nj=a  ;c\n");
        QTest::newRow("list with quotes") << QByteArray("k=a, \"b\" c , d  \n");
        QTest::newRow("list, quotes in the first") << QByteArray("k=\" a\" b ,c  \n");
        QTest::newRow("list, quotes in the last") << QByteArray("k=a  , \"b\"  \n");
        // A blank item, a lone comma and a quoted empty item are three ways to write emptiness in
        // a list, each under its own key.
        QTest::newRow("list of empty items") << QByteArray("k=a, ,b\nj= ,\ni=a,\"\",b\n");
        QTest::newRow("continued after quotes") << QByteArray("k=\"a\"\\\n b  \n");
        QTest::newRow("continued after quotes and a blank") << QByteArray("k=\"a\" \\\n  b \n");
        QTest::newRow("continued") << QByteArray("k=a \\\n b  \n");
        // The first continuation is followed by an empty line, the second by the end of the text.
        QTest::newRow("blanks before a continuation") << QByteArray("k=a   \\\n\nj=aab\t\\\n");
        QTest::newRow("quote not closed") << QByteArray("k=\" \nj=\"a\\\n");
        QTest::newRow("line end in quotes") << QByteArray("k=\"a\nb\"\nj=1\n");
    }

    // Each form reads as QSettings reads it.
    void handWrittenFormsReadTheSame()
    {
        QFETCH(QByteArray, text);
        compareRead(text);
    }

    void randomLinesReadTheSame_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 4; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    // Lines of the characters that matter to the format, in any order.
    void randomLinesReadTheSame()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        // The upper bound is exclusive, so the terminating null is never picked. A character
        // repeated in the set is drawn more often: % fills 4 of the 16 places in the key set
        // below, one pick in four.
        auto pickFrom = [&random](const char* characters) {
            return characters[random.bounded(int(qstrlen(characters)))];
        };
        for (int i = 0; i < 300; ++i) {
            QByteArray text;
            // About one text in three gets a section line. Its name has zero to five characters,
            // so "[]" occurs, but the seven letters of "general" never fit.
            if (random.bounded(3) == 0) {
                text += '[';
                for (int n = random.bounded(6); n > 0; --n)
                    text += pickFrom("%% GgEeNnRrAaLl+-U0123");
                text += "]\n";
            }
            // The start value is drawn once per loop, giving one to three lines, with keys of one
            // to six characters and values of zero to eleven. Neither set contains an equals sign,
            // so the one added between them is the only one on its line.
            for (int line = 1 + random.bounded(3); line > 0; --line) {
                for (int n = 1 + random.bounded(6); n > 0; --n)
                    text += pickFrom("%%%%U+- \t0x1AfgZ");
                text += '=';
                for (int n = random.bounded(12); n > 0; --n)
                    text += pickFrom("ab  \t\t\"\",;x4\\\\");
                text += '\n';
            }
            compareRead(text);
        }
    }

private:
    // Reads the text both ways and fails with the text and both results if they differ. Only the
    // QSettings side is filtered, so a key the codec should have passed over still shows up as a
    // difference.
    void compareRead(const QByteArray& text)
    {
        QMap<QString, QVariant> read;
        Corvane::Ini::read(text, &read);
        // The codec passes over keys no caller can name; QSettings lists them.
        QMap<QString, QVariant> oracle =
            Corvane::Test::readByQSettings(QDir::current().filePath(QStringLiteral("hand-%1.ini").arg(++m_files)), text);
        // erase returns the entry after the removed one, so the iterator advances by hand only
        // when the entry is kept.
        for (auto it = oracle.begin(); it != oracle.end();) {
            if (Corvane::Ini::normalizedKey(it.key()) != it.key() || it.key().isEmpty())
                it = oracle.erase(it);
            else
                ++it;
        }
        const QStringList codec = Corvane::Test::oracleDescription(read);
        const QStringList qsettings = Corvane::Test::oracleDescription(oracle);
        // All three texts go into one arg call, which fills the places in a single pass. The input
        // is full of percent signs, and with chained calls a key such as "%1 x" would itself be
        // taken for a place to fill.
        QVERIFY2(codec == qsettings, qPrintable(QStringLiteral("%1\ncodec:\n%2\nQSettings:\n%3")
                                                     .arg(QString::fromLatin1(text), codec.join(QLatin1Char('\n')),
                                                          qsettings.join(QLatin1Char('\n')))));
    }

    // Raised before each read, so the first file is hand-1.ini and no two texts share a name. The
    // count runs on across rows and across both tests that use compareRead; one row of random
    // lines takes 300 numbers.
    int m_files = 0;
};

CORVANE_TEST_MAIN(TestSettingsOracle)
#include "tst_settingsoracle.moc"
