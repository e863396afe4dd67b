/*
 * Checks how a generator turns a template such as "<range>/trace_<range>" plus the values of a
 * trace header into a file name or path. The data functions supply rows of template, header values
 * and expected text; the matching test fills a Trace through setHeader, runs the generator and
 * compares the whole result. The remaining tests cover absent input, suffixes, blanks and the
 * formatters behind the tokens. They change settings on the generator itself, which is why init
 * builds a new one before each test and each data row.
 */
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceFileNameGenerator.h"
#include "corvane/lib/trace/TraceHeader.h"

#include "TestMain.h"

#include <QDate>
#include <QTime>

#include <memory>

using Corvane::Trace;
using Corvane::TraceFileNameGenerator;

namespace {

// Header values by property name.
using Values = QList<QPair<QByteArray, QVariant>>;

// Applies the values in list order through the typed setters, so a later entry with the same name
// wins. A name outside the chain fails the test instead of leaving the header at its defaults
// unnoticed. QFAIL returns from this helper only, not from the calling test.
void setHeader(Trace& trace, const Values& values)
{
    Corvane::TraceHeader* h = trace.header();
    for (const auto& value : values) {
        const QByteArray& name = value.first;
        const QVariant& v = value.second;
        if (name == "range") h->setRange(v.toFloat());
        else if (name == "resolution") h->setResolution(v.toFloat());
        else if (name == "duration") h->setDuration(v.toFloat());
        else if (name == "pulseWidth") h->setPulseWidth(v.toInt());
        else if (name == "wavelength") h->setWavelength(v.toInt());
        else if (name == "fiberType") h->setFiberType(v.toInt());
        else if (name == "date") h->setDate(v.toDate());
        else if (name == "time") h->setTime(v.toTime());
        else if (name == "fiberID") h->setFiberID(v.toString());
        else if (name == "cableID") h->setCableID(v.toString());
        else if (name == "user") h->setUser(v.toString());
        else QFAIL(name.constData());
    }
}

} // namespace

// Needed so that a Values list can be a column of the data table and be read back with QFETCH. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Values)

class TestTraceFileNameGenerator : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row; the reset also
    // deletes the previous generator.
    void init()
    {
        m_generator.reset(Corvane::AutoSaveGeneratorFactory().create(nullptr));
    }

    // Header values a row leaves out keep the defaults of a new Trace. The units column affects
    // distances only: pulse width and duration bring their own units.
    void names_data()
    {
        QTest::addColumn<QString>("nameTemplate");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("name");
        const Values standard = {{"range", 20.0f}, {"pulseWidth", 100}, {"duration", 15.0f}};
        // Slashes written in the template stay as directory separators, unlike slashes that come
        // from a header value.
        QTest::newRow("default template") << "<range>/<pw>/<duration>/trace_<range>_<pw>_<duration>.sor" << standard
                                          << "km" << "20km/100ns/15s/trace_20km_100ns_15s.sor";
        QTest::newRow("no suffix") << "trace" << Values() << "km" << "trace.sor";
        // The suffix is added even when the name already ends in another one, so "trace.txt"
        // becomes "trace.txt.sor".
        QTest::newRow("other suffix") << "trace.txt" << Values() << "km" << "trace.txt.sor";
        QTest::newRow("singlemode") << "<fiber type>" << Values{{"fiberType", 652}} << "km" << "Singlemode.sor";
        QTest::newRow("multimode") << "<fiber type>" << Values{{"fiberType", 651}} << "km" << "Multimode.sor";
        QTest::newRow("unknown type 0") << "<fiber type>" << Values{{"fiberType", 0}} << "km" << "Unknown.sor";
        QTest::newRow("unknown type 657") << "<fiber type>" << Values{{"fiberType", 657}} << "km" << "Unknown.sor";
        // A token without a usable value becomes "no " followed by the token's own name, so the
        // file name shows which value was absent. An invalid date is treated the same way.
        QTest::newRow("empty cable id") << "<cid>" << Values() << "km" << "no cid.sor";
        QTest::newRow("invalid long date") << "<long date>" << Values{{"date", QDate()}} << "km" << "no long date.sor";
        QTest::newRow("long date") << "<long date>" << Values{{"date", QDate(2024, 3, 7)}} << "km" << "Mar-07-2024.sor";
        // Day, month and two-digit year are each padded to two digits: 7 March 2024 gives 070324,
        // and 9:05:01 gives 09-05-01.
        QTest::newRow("short date and time") << "<date>_<time>" << Values{{"date", QDate(2024, 3, 7)}, {"time", QTime(9, 5, 1)}}
                                             << "km" << "070324_09-05-01.sor";
        QTest::newRow("wavelength") << "<wlen>" << Values{{"wavelength", 1550}} << "km" << "1550nm.sor";
        // The header value is in kilometres and is rounded to a whole number after conversion:
        // 0.0005 is 0km, but as 0.5 m it rounds up to 1m.
        QTest::newRow("half a metre in km") << "<resolution>" << Values{{"resolution", 0.0005f}} << "km" << "0km.sor";
        QTest::newRow("half a metre in m") << "<resolution>" << Values{{"resolution", 0.0005f}} << "m" << "1m.sor";
        QTest::newRow("forbidden characters") << "<fid>" << Values{{"fiberID", "A:B?C"}} << "km" << "ABC.sor";
        // Slashes inside a value turn into underscores, so a value cannot add directory levels;
        // only the slash of the template still separates.
        QTest::newRow("value with a slash") << "<fid>/t" << Values{{"fiberID", "../../etc/x"}} << "km" << ".._.._etc_x/t.sor";
        QTest::newRow("backslash") << "<fid>" << Values{{"fiberID", "a\\b"}} << "km" << "a_b.sor";
        // A value that is just ".." or "." would act as a path step, so it counts as having no
        // value.
        QTest::newRow("dot dot") << "<fid>/t" << Values{{"fiberID", ".."}} << "km" << "no fid/t.sor";
        QTest::newRow("dot") << "<fid>/t" << Values{{"fiberID", "."}} << "km" << "no fid/t.sor";
        // Inserted values are not expanded again. The fiber ID "<pw>" only loses its angle
        // brackets, while the token in the template becomes 100ns.
        QTest::newRow("value that looks like a token") << "<fid>_<pw>" << Values{{"fiberID", "<pw>"}, {"pulseWidth", 100}}
                                                       << "km" << "pw_100ns.sor";
        QTest::newRow("unknown token") << "a<bogus>b" << Values() << "km" << "ab.sor";
        QTest::newRow("two unknown tokens") << "a<x>b<y>c" << Values() << "km" << "ac.sor";
        // Blanks at both ends of the result are trimmed; those inside a value or between words
        // stay.
        QTest::newRow("blanks") << "  <user> x  " << Values{{"user", "Jo Ann"}} << "km" << "Jo Ann x.sor";
        // A token is the shortest "<...>" with no "<" inside: a stray "<" or
        // ">" before it stays text, and the forbidden characters go later.
        QTest::newRow("stray < before a token") << "a<b<fid>c" << Values{{"fiberID", "F"}} << "km" << "abFc.sor";
        QTest::newRow("stray > before a token") << "a>b<fid>" << Values{{"fiberID", "F"}} << "km" << "abF.sor";
        QTest::newRow("empty token") << "a<>b" << Values() << "km" << "ab.sor";
        // Leftovers go from the first "<" to the last ">" of their line.
        QTest::newRow("leftover spans text") << "a<x>b>c" << Values() << "km" << "ac.sor";
        // Only "<x>" is closed and removed as a leftover; the last "<" is then dropped as a
        // forbidden character, leaving "abc".
        QTest::newRow("leftover open at the end") << "a<x>b<c" << Values() << "km" << "abc.sor";
        // The first line has no ">", so it just loses its "<". On the second, "<z>" is removed and
        // the ">" before it is dropped, which leaves "ybc".
        QTest::newRow("leftover on its line only") << "a<x\ny>b<z>c" << Values() << "km" << "ax\nybc.sor";
    }
    void names()
    {
        QFETCH(QString, nameTemplate);
        QFETCH(Values, values);
        QFETCH(QString, units);
        QFETCH(QString, name);
        Trace trace;
        setHeader(trace, values);
        m_generator->distanceFormatter()->setUnits(units);
        QCOMPARE(m_generator->generateFileName(&trace, nameTemplate), name);
    }

    // Tab, line feed, vertical tab, form feed, carriage return and space are
    // white space; other blanks (a no-break space, an ideographic space) stay.
    void whiteSpaceSubstitute()
    {
        Trace trace;
        // The two control characters are added as QChar because a hex escape directly before the
        // "E" would take that letter as another digit.
        const QString user = QStringLiteral("J\tA\u00a0B\u3000C\rD") + QChar(0x0b) + QChar(0x0c) + QStringLiteral("E F");
        setHeader(trace, {{"user", user}});
        // The substitute looks like a regular expression back-reference but has to appear
        // literally. Its backslash also survives, although a backslash in a header value becomes
        // an underscore.
        m_generator->setWhiteSpaceSubstitute(QStringLiteral("_\\1"));
        QCOMPARE(m_generator->generateFileName(&trace, QStringLiteral("<user> x")),
                 QStringLiteral("J_\\1A\u00a0B\u3000C_\\1D_\\1_\\1E_\\1F_\\1x.sor"));
    }

    void paths_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("path");
        // The directory's trailing slash is not doubled, and the slash in the file template adds a
        // subdirectory below it.
        QTest::newRow("auto-save directory") << "/media/mmc/data/" << "<range>/trace_<range>" << "/media/mmc/data/20km/trace_20km.sor";
        // An empty directory still gets the separator, so the path starts at the root. An empty
        // file template gives the directory alone, with no suffix added.
        QTest::newRow("no directory") << "" << "trace" << "/trace.sor";
        QTest::newRow("no name") << "/media/mmc/data" << "" << "/media/mmc/data";
    }
    void paths()
    {
        QFETCH(QString, directory);
        QFETCH(QString, file);
        QFETCH(QString, path);
        Trace trace;
        setHeader(trace, Values{{"range", 20.0f}});
        QCOMPARE(m_generator->generateFilePath(&trace, directory, file), path);
    }

    // Without a trace or a template the result is empty, not a bare ".sor" or a default name.
    void nothingWithoutTraceOrTemplate()
    {
        Trace trace;
        QVERIFY(m_generator->generateFileName(nullptr, QStringLiteral("trace")).isEmpty());
        QVERIFY(m_generator->generateFileName(&trace, QString()).isEmpty());
        QVERIFY(m_generator->generateDirectory(nullptr, QStringLiteral("/a")).isEmpty());
    }

    // Suffix matching is case-sensitive. "sor" stays recognised after other trace suffixes are set
    // and after the default changes; attachSuffix edits its argument in place and uses the new
    // default.
    void suffixes()
    {
        QVERIFY(m_generator->containsSuffix(QStringLiteral("a/b.sor")));
        QVERIFY(!m_generator->containsSuffix(QStringLiteral("a.SOR")));
        m_generator->setTraceSuffixes({QStringLiteral("trc")});
        QVERIFY(m_generator->containsSuffix(QStringLiteral("x.trc")));
        QVERIFY(m_generator->containsSuffix(QStringLiteral("x.sor")));
        m_generator->setDefaultSuffix(QStringLiteral("dat"));
        QVERIFY(m_generator->containsSuffix(QStringLiteral("x.sor")));
        QString name = QStringLiteral("x");
        m_generator->attachSuffix(name);
        QCOMPARE(name, QStringLiteral("x.dat"));
    }

    // Replacing the formatter of "pw" must not disturb "pulse width", which shows the same header
    // value: the first then prints 100s, the second still 100ns.
    void sharedFormatterSurvivesReplacement()
    {
        Trace trace;
        setHeader(trace, Values{{"pulseWidth", 100}});
        auto* own = new Corvane::DurationFormatter;
        m_generator->setFormatter(QStringLiteral("pw"), own);
        QCOMPARE(m_generator->formatter(QStringLiteral("pw")), own);
        QCOMPARE(m_generator->generateFileName(&trace, QStringLiteral("<pw>_<pulse width>")), QStringLiteral("100s_100ns.sor"));
        // A null formatter keeps the symbol but prints the bare number. Removing the symbol makes
        // the token unknown, so it vanishes from the name.
        m_generator->setFormatter(QStringLiteral("pw"), nullptr);
        QCOMPARE(m_generator->generateFileName(&trace, QStringLiteral("<pw>")), QStringLiteral("100.sor"));
        m_generator->removeSymbol(QStringLiteral("pw"));
        QCOMPARE(m_generator->generateFileName(&trace, QStringLiteral("a<pw>")), QStringLiteral("a.sor"));
    }

private:
    std::unique_ptr<TraceFileNameGenerator> m_generator;
};

// The test class has Q_OBJECT in a .cpp file, so its moc output has to be included after the
// class.
CORVANE_TEST_MAIN(TestTraceFileNameGenerator)
#include "tst_tracefilenamegenerator.moc"
