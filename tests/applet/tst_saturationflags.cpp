// The saturation flag of a reflection against what the converter did: the
// OTDR applet, built as its builder does, scans a fibre with one connector
// over the simulated module through the OTDR device plug-in and analyses the
// trace with the analysis plug-in. The module records where its converter
// clipped; a reflection must come out flagged clipped exactly when the
// converter clipped its peak, in all of a sample's readings or in some of
// them only (a pulse shorter than the span one sample sums over), at 10 to
// 1000 ns and reflectances from well above the clip level to well below
// it; and at the pulse widths and ranges where the pulse spans half a
// sample to three, with the connector on a sample's edge and at four
// points a quarter apart within its sample, where a clipped peak may fill
// no sample whole and a faint one may light two samples in part. A
// flagged reflectance is a bound at most 0.5 dB above the truth, a
// measured one lies within 2 dB of it. The record is read here, by the
// test: the analysis sees only the trace. The saturation table goes to the
// log at the end.

#include "../app/ProcessOutput.h"
#include "SimBus.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "stand-ins/sim/SimOtdrModule.h"

#include "FakeOtdrApplet.h"
#include "AnalysingApplet.h"
#include "SimulatedOtdrPlatform.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace Corvane;

namespace {

constexpr int Wavelength = 1310;
constexpr double GroupIndex = 1.4682;

// Where the converter clipped the reflection of pulse width @p pulseWidthNs
// between @p fromKm and @p toKm in the passes of that pulse width: the
// largest share of a word's shots that read the converter's maximum (0 when
// none did), and the number of such passes.
double clippedShare(const QVector<Sim::SimulatedOtdrModule::PassClipping>& record, int pulseWidthNs, double fromKm,
                    double toKm, int* passes)
{
    double share = 0.0;
    *passes = 0;
    for (const Sim::SimulatedOtdrModule::PassClipping& pass : record) {
        if (std::fabs(pass.pulseWidthNs - pulseWidthNs) > 0.5 || pass.shotsPerWord <= 0)
            continue;
        ++*passes;
        for (const auto& word : pass.clippedWords) {
            const double begin = pass.firstKm + word.first * pass.wordKm;
            if (begin + pass.wordKm > fromKm && begin < toKm)
                share = std::max(share, double(word.second) / double(pass.shotsPerWord));
        }
    }
    return share;
}

} // namespace

class TestSaturationFlags : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    OtdrTest::SimulatedOtdrPlatform m_platform;
    OtdrTest::AnalysingApplet m_built;
    int m_case = 0;
    // The saturation table: one line per row, printed at the end.
    QStringList m_table;
    int m_partlyClipped = 0;
    // Per pulse width and range: where the first word of pass memory lies
    // along the fibre and how much of it one word spans (km).
    QHash<QString, QPair<double, double>> m_grids;

    void buildApplet(int pulseWidth, float range)
    {
        Fiber fiber(Singlemode);
        fiber.setIor(Wavelength, float(GroupIndex));
        fiber.setBackscatter(Wavelength, -79.4f);
        const QString failure =
            m_built.build(QDir::current().filePath(QStringLiteral("otdrapplet-%1.settings").arg(++m_case)),
                          OtdrApplet::ManualScan, Wavelength, fiber);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_built.setManualParameters(pulseWidth, range, 4));
    }

    // A fibre twice as long as the connector's distance, at 0.33 dB/km,
    // ending in gel (no reflection); the front connector of -45 dB.
    static Sim::OtdrScenario scenario(double connectorKm, double reflectance)
    {
        Sim::OtdrScenario s = Sim::OtdrScenario::demo();
        s.timeScale = 0;
        s.fiber.lengthKm = 2.0 * connectorKm;
        s.fiber.indexOfRefraction = GroupIndex;
        s.fiber.attenuationDbPerKm = 0.33;
        s.fiber.attenuationByWavelength.clear();
        s.fiber.backscatterDb = -79.4;
        s.fiber.backscatterByWavelength.clear();
        s.fiber.eventLossDbByWavelength.clear();
        s.fiber.frontReflectanceDb = -45.0;
        s.fiber.endReflectanceDb = std::numeric_limits<double>::quiet_NaN();
        s.fiber.echoes = false;
        s.fiber.events = {Tessary::Sim::FiberEvent{connectorKm, 0.3, reflectance}};
        return s;
    }

    // Scans @p fibre at @p pulseWidth on @p range with a fresh applet and a
    // cleared clipping record.
    void scan(int pulseWidth, double range, const Sim::OtdrScenario& fibre, Trace** trace)
    {
        m_platform.module()->setScenario(fibre);
        buildApplet(pulseWidth, float(range));
        if (QTest::currentTestFailed())
            return;
        m_platform.module()->clearClippingRecord();
        QSignalSpy finished(m_built.applet.get(), SIGNAL(scanFinished(Corvane::Trace*)));
        m_built.applet->start();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 || !m_built.applet->isRunning(), 60000);
        QCOMPARE(m_built.applet->errorMessage(), QString());
        QCOMPARE(finished.count(), 1);
        *trace = finished.first().at(0).value<Trace*>();
        QVERIFY(*trace);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader commands");
        if (!m_bus.start())
            QSKIP(qPrintable(m_bus.error()));
        const QString failure = m_platform.install(scenario(1.0, -45.0), QStringLiteral(ANALYSIS_PLUGIN));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void cleanupTestCase()
    {
        m_platform.uninstall();
        // Past the analyzer's own messages, which can exhaust the test's log limit.
        std::fputs(qPrintable(QStringLiteral("\nsaturation table: pulse, range, pulse length in samples, connector, "
                                             "reflectance, share of the peak's shots the converter clipped, flag, "
                                             "reading\n")
                              + m_table.join(QLatin1Char('\n')) + QLatin1Char('\n')),
                   stdout);
        // The table holds peaks that clipped in some of their shots only.
        if (m_table.size() > 1)
            QVERIFY(m_partlyClipped > 0);
    }
    void cleanup()
    {
        m_built.clear();
    }

    void flaggedExactlyWhereTheConverterClipped_data()
    {
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("connectorKm");
        QTest::addColumn<double>("reflectance");
        QTest::addColumn<double>("alignment"); // where the connector starts within its sample; -1: as given
        const struct
        {
            int pulseWidth;
            double range;
            double connectorKm;
            double faintest; // the faintest reflectance of the scan (dB)
        } scans[] = {{10, 1.0, 0.4, -60.0},    {10, 5.0, 2.0, -60.0},     {10, 20.0, 1.0, -50.0},
                     {50, 2.0, 0.8, -60.0},    {50, 20.0, 2.0, -60.0},    {100, 5.0, 2.0, -60.0},
                     {100, 50.0, 20.0, -60.0}, {500, 50.0, 20.0, -60.0},  {1000, 20.0, 8.0, -60.0},
                     {1000, 100.0, 20.0, -60.0}, {100, 200.0, 10.0, -50.0}};
        // From well above the level the receiver clips at to well below it,
        // the peaks that clip in some shots only among them: at 10 ns on the
        // 20 km range a sample sums twice the pulse's length, and the pulse
        // clips in half of a sample's readings. (There a connector of
        // -60 dB is not found at all.)
        for (const auto& scan : scans) {
            for (double reflectance : {-14.0, -30.0, -34.0, -38.0, -42.0, -45.0, -50.0, -60.0}) {
                if (reflectance >= scan.faintest)
                    QTest::addRow("%d ns, %g km, %g dB", scan.pulseWidth, scan.range, reflectance)
                        << scan.pulseWidth << scan.range << scan.connectorKm << reflectance << -1.0;
            }
        }
        // Pulses from half a sample to three samples long along the fibre,
        // where a clipped peak may fill no sample whole and a faint one may
        // light two samples in part: the connector starts on a sample's edge
        // and at four points a quarter apart within it, its reflection
        // clipped or well below the clip level.
        const struct
        {
            int pulseWidth;
            double range;
        } spans[] = {{10, 20.0}, {50, 50.0}, {50, 200.0}, {100, 10.0}, {100, 50.0}, {100, 100.0}, {500, 200.0}};
        for (const auto& span : spans) {
            for (double alignment : {0.0, 0.1, 0.35, 0.6, 0.85}) {
                for (double reflectance : {-20.0, -38.0, -45.0, -50.0})
                    QTest::addRow("%d ns, %g km, %g dB, from %g of a sample", span.pulseWidth, span.range, reflectance,
                                  alignment)
                        << span.pulseWidth << span.range << 2.0 << reflectance << alignment;
            }
        }
    }
    void flaggedExactlyWhereTheConverterClipped()
    {
        QFETCH(int, pulseWidth);
        QFETCH(double, range);
        QFETCH(double, connectorKm);
        QFETCH(double, reflectance);
        QFETCH(double, alignment);
        Sim::SimulatedOtdrModule* module = m_platform.module();
        if (alignment >= 0.0) {
            // The samples' grid along the fibre at this pulse and range, from
            // a scan of the same fibre with a faint connector.
            const QString key = QStringLiteral("%1/%2").arg(pulseWidth).arg(range);
            if (!m_grids.contains(key)) {
                Trace* probe = nullptr;
                scan(pulseWidth, range, scenario(connectorKm, -60.0), &probe);
                if (QTest::currentTestFailed())
                    return;
                const QVector<Sim::SimulatedOtdrModule::PassClipping> record = module->clippingRecord();
                QVERIFY(!record.isEmpty() && record.last().wordKm > 0.0);
                m_grids.insert(key, qMakePair(record.last().firstKm, record.last().wordKm));
            }
            const QPair<double, double> grid = m_grids.value(key);
            connectorKm = grid.first + (std::floor((connectorKm - grid.first) / grid.second) + alignment) * grid.second;
        }
        Trace* trace = nullptr;
        scan(pulseWidth, range, scenario(connectorKm, reflectance), &trace);
        if (QTest::currentTestFailed())
            return;

        // The converter's record of the connector's reflection, one pulse
        // long from the connector on.
        Tessary::Sim::FiberScenario geometry = module->scenario().fiber;
        geometry.pulseWidthNs = pulseWidth;
        const double pulseKm = geometry.pulseLengthM() / 1000.0;
        int passes = 0;
        const double share = clippedShare(module->clippingRecord(), pulseWidth, connectorKm, connectorKm + pulseKm, &passes);
        QVERIFY(passes > 0);
        const bool clipped = share > 0.0;
        // The near connectors' strong reflections clip, and the faint ones
        // nowhere do.
        if (reflectance >= -30.0 && connectorKm <= 2.0)
            QVERIFY(clipped);
        if (reflectance <= -60.0)
            QVERIFY(!clipped);
        if (share > 0.0 && share < 1.0)
            ++m_partlyClipped;

        // Within two pulse lengths, or three samples where they are longer.
        const double tolerance = std::max(2.0 * pulseKm, 3.0 * double(trace->resolution()));
        const TraceEvent* found = nullptr;
        for (const TraceEvent* e : trace->eventTable()->toList()) {
            if (e->placement() == TraceEvent::Internal && std::fabs(e->location() - connectorKm) <= tolerance
                && (!found || std::fabs(e->location() - connectorKm) < std::fabs(found->location() - connectorKm)))
                found = e;
        }
        QString table;
        for (const TraceEvent* e : trace->eventTable()->toList())
            table += QStringLiteral("  %1\n").arg(e->toString());
        qInfo().noquote() << QStringLiteral("the converter clipped %1 of the peak's shots (%2 passes); events:\n%3")
                                 .arg(share, 0, 'f', 4).arg(passes).arg(table);
        QVERIFY2(found, "the connector is not found");
        QCOMPARE(found->type(), TraceEvent::Reflective);
        const bool flagged = found->anomalies().testFlag(TraceEvent::Clipped);
        const double pulseSamples = pulseKm / double(trace->resolution());
        m_table << QStringLiteral("%1 ns | %2 km | %3 samples | %4 km | %5 dB | %6 | %7 | %8%9 dB")
                       .arg(pulseWidth, 4).arg(range, 3).arg(pulseSamples, 5, 'f', 2).arg(connectorKm, 7, 'f', 5)
                       .arg(reflectance, 3)
                       .arg(share, 5, 'f', 3).arg(flagged ? QStringLiteral("saturated") : QStringLiteral("measured "))
                       .arg(flagged ? QStringLiteral("> ") : QString()).arg(double(found->reflectance()), 0, 'f', 1);
        QCOMPARE(flagged, clipped);
        if (clipped)
            QVERIFY2(found->reflectance() <= reflectance + 0.5, qPrintable(QString::number(found->reflectance())));
        else
            QVERIFY2(std::fabs(found->reflectance() - reflectance) <= 2.0, qPrintable(QString::number(found->reflectance())));
    }
};

CORVANE_TEST_MAIN(TestSaturationFlags)
#include "tst_saturationflags.moc"
