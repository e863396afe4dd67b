// The analysis plug-in's analyzer on public sample traces from three other
// instruments, against the key events each file records.

#include "AnalysisFixture.h"
#include "SorSample.h"
#include "stand-ins/analysis/OtdrEventAnalyzer.h"

#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/TraceListModel.h"

#include "TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

using Corvane::TraceEvent;

class TestSorSamples : public QObject
{
    Q_OBJECT

private slots:
    void keyEvents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("sample-01") << QStringLiteral("sample-01");
        QTest::newRow("sample-02") << QStringLiteral("sample-02");
        QTest::newRow("sample-03") << QStringLiteral("sample-03");
    }

    void keyEvents()
    {
        QFETCH(QString, name);
        const QString dir = QStringLiteral(ANALYSIS_TEST_DATA "/");
        Corvane::Trace trace;
        QString error;
        QVERIFY2(SorSample::read(dir + name + QStringLiteral(".sor"), &trace, &error), qPrintable(error));

        QFile json(dir + name + QStringLiteral(".ref.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject keyEvents = QJsonDocument::fromJson(json.readAll()).object().value("KeyEvents").toObject();
        struct Key { double km; double loss; double reflectance; bool end; };
        QVector<Key> keys;
        for (int i = 1; keyEvents.contains(QStringLiteral("event %1").arg(i)); ++i) {
            const QJsonObject e = keyEvents.value(QStringLiteral("event %1").arg(i)).toObject();
            keys.append({e.value("distance").toString().toDouble(), e.value("splice loss").toString().toDouble(),
                         e.value("refl loss").toString().toDouble(),
                         e.value("type").toString().mid(1, 1) == QLatin1String("E")});
        }
        QVERIFY(keys.size() >= 3);

        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        QVERIFY(AnalysisFixture::analyze(&analyzer, &trace));

        // Within two pulse lengths (and at least three samples).
        const double pulseKm = trace.pulseWidth() * 299792.458e-9 / trace.ior() / 2.0;
        const double tolerance = std::max(2.0 * pulseKm, 3.0 * trace.resolution());
        QList<TraceEvent*> unmatched = trace.eventTable()->toList();
        int matches = 0;
        QString table = QStringLiteral("  %1 samples, %2 m per sample, pulse %3 ns, tolerance %4 m\n")
                            .arg(trace.size()).arg(trace.resolution() * 1000.0, 0, 'f', 3)
                            .arg(trace.pulseWidth()).arg(tolerance * 1000.0, 0, 'f', 1);
        bool endMatched = false;
        for (const Key& k : keys) {
            TraceEvent* best = AnalysisFixture::nearest(unmatched, k.km, tolerance);
            const bool near = best != nullptr;
            table += QStringLiteral("  key %1 km loss %2 refl %3 | ").arg(k.km, 7, 'f', 3).arg(k.loss, 6, 'f', 3)
                         .arg(k.reflectance, 7, 'f', 2);
            if (near) {
                ++matches;
                endMatched = endMatched || (k.end && best->placement() == TraceEvent::EndOfFiber);
                table += QStringLiteral("MATCH %1 km loss %2 refl %3 %4\n").arg(best->location(), 7, 'f', 3)
                             .arg(best->loss(), 6, 'f', 3).arg(best->reflectance(), 7, 'f', 2)
                             .arg(QString::fromLatin1(QMetaEnum::fromType<TraceEvent::Placement>().valueToKey(best->placement())));
                unmatched.removeOne(best);
            } else {
                table += QStringLiteral("MISSED\n");
            }
        }
        for (TraceEvent* e : unmatched)
            table += QStringLiteral("  EXTRA %1 km loss %2 refl %3\n").arg(e->location(), 7, 'f', 3)
                         .arg(e->loss(), 6, 'f', 3).arg(e->reflectance(), 7, 'f', 2);
        qInfo().noquote() << "\n" << table;
        QVERIFY(trace.eventTable()->initial());
        QVERIFY2(endMatched, "the fibre end was not found at the recorded end");
        QCOMPARE(matches, keys.size());
        QVERIFY2(unmatched.size() <= 1, "more than one event the file does not record");
    }

    // Another instrument's 537 m fibre at 10 ns, whose receiver takes some
    // 2 us to recover from the -21 dB end: its tail stands 7.7 dB above the
    // backscatter 8 m past the end and reaches the noise floor some 220 m
    // on, wandering by dBs on the way, while the fibre stands less than
    // 4 dB above that floor. The end is the end's reflection, nothing is
    // listed past it, and every event before it has a loss that is a
    // number and no gain.
    void receiversRecoveryIsNoFibre()
    {
        const QString dir = QStringLiteral(ANALYSIS_TEST_DATA "/");
        Corvane::Trace trace;
        QString error;
        SorSample::KeyEvents keys;
        QVERIFY2(SorSample::read(dir + QStringLiteral("sample-10.sor"), &trace, &error, &keys), qPrintable(error));
        // The file's last key event is its end.
        QVERIFY(!keys.events.isEmpty());
        const double endKm = keys.events.last().km;

        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        QVERIFY(AnalysisFixture::analyze(&analyzer, &trace));
        const QString table = AnalysisFixture::eventList(trace);
        const TraceEvent* end = trace.eventTable()->endOfFiber();
        QVERIFY2(end, qPrintable(table));
        const double pulseKm = trace.pulseWidth() * 299792.458e-9 / trace.ior() / 2.0;
        QVERIFY2(std::fabs(end->location() - endKm) <= pulseKm + trace.resolution(), qPrintable(table));
        QCOMPARE(end->type(), TraceEvent::Reflective);
        for (TraceEvent* e : trace.eventTable()->toList()) {
            QVERIFY2(e->location() <= end->location(), qPrintable(QStringLiteral("after the end:\n") + table));
            if (e != end)
                QVERIFY2(e->loss() >= 0.0f, qPrintable(QStringLiteral("a gain or no number:\n") + table));
        }
    }

    // The cumulative losses of the analysed trace as the event table shows
    // them: the end's is the link loss, and both agree with what the
    // file's own key events add up to (each section's attenuation over its
    // length and the loss of every event before the end, the end's own
    // being its drop into the noise), from the start of the analysed link.
    void cumulativeLossOfTheAnalysis_data() { keyEvents_data(); }

    void cumulativeLossOfTheAnalysis()
    {
        QFETCH(QString, name);
        const QString dir = QStringLiteral(ANALYSIS_TEST_DATA "/");
        auto* trace = new Corvane::Trace;
        Corvane::TraceListModel model;
        model.append(trace);
        QString error;
        QVERIFY2(SorSample::read(dir + name + QStringLiteral(".sor"), trace, &error), qPrintable(error));
        QFile json(dir + name + QStringLiteral(".ref.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject keyEvents = QJsonDocument::fromJson(json.readAll()).object().value("KeyEvents").toObject();

        Tessary::Analysis::OtdrEventAnalyzer analyzer;
        AnalysisFixture::applyInstrumentThresholds(&analyzer);
        QVERIFY(AnalysisFixture::analyze(&analyzer, trace));
        const Corvane::EventTable* events = trace->eventTable();
        QVERIFY(events->initial());
        QVERIFY(events->endOfFiber());
        // The link starts at the user's zero; the events there are its start.
        const double start = trace->linkInfo()->initialLocation();
        double previous = start;
        double sum = 0.0;
        for (int i = 1; keyEvents.contains(QStringLiteral("event %1").arg(i)); ++i) {
            const QJsonObject e = keyEvents.value(QStringLiteral("event %1").arg(i)).toObject();
            const double km = e.value("distance").toString().toDouble();
            if (km <= start + 0.001)
                continue;
            sum += e.value("slope").toString().toDouble() * (km - previous);
            if (e.value("type").toString().mid(1, 1) != QLatin1String("E"))
                sum += e.value("splice loss").toString().toDouble();
            previous = km;
        }
        const QModelIndex root = model.eventTableRoot(0);
        const int end = events->indexOf(events->endOfFiber());
        const QString shown = model.index(end, 5, root).data().toString();
        QVERIFY2(shown.endsWith(QStringLiteral(" dB")), qPrintable(shown));
        const double cumulative = shown.chopped(3).toDouble();
        const double link = trace->linkInfo()->loss();
        QString table;
        for (int row = 0; row < events->size(); ++row)
            table += QStringLiteral("  %1 km %2 loss %3 cumulative %4\n")
                         .arg(events->at(row)->location(), 7, 'f', 3)
                         .arg(model.index(row, 13, root).data().toString())
                         .arg(events->at(row)->loss(), 6, 'f', 3)
                         .arg(model.index(row, 5, root).data().toString());
        qInfo().noquote() << "\n" << table << " link loss" << link << "dB, key events" << sum << "dB";
        QVERIFY2(std::abs(cumulative - link) <= 0.0005, qPrintable(QString::number(link)));
        QVERIFY2(std::abs(cumulative - sum) <= 0.1, qPrintable(shown));
    }
};

CORVANE_TEST_MAIN(TestSorSamples)
#include "tst_sorsamples.moc"
