// The figures of a measured link where strong reflections overdrive the
// receiver: the OTDR applet, built as its builder does, scans fibres of the
// simulated module through the OTDR device plug-in and analyses the trace
// with the analysis plug-in. The true figures come from the fibre's own
// description: the ORL from its backscatter and reflections, the launch
// reflectance from its front connector.

#include "../app/ProcessOutput.h"
#include "SimBus.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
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

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Corvane;

Q_DECLARE_METATYPE(Sim::OtdrScenario)

namespace {

// The fibre's true ORL (dB) at one wavelength: the backscatter of every
// stretch and every reflection, the front connector's and the end's
// included, each returning through the losses before it.
double trueOrl(const Tessary::Sim::FiberScenario& f)
{
    QVector<Tessary::Sim::FiberEvent> events = f.events;
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.distanceKm < b.distanceKm; });
    // Backscatter returned per km of fibre at the start: the coefficient is
    // that of a 1 ns pulse, which covers half its length of fibre.
    const double perKm = std::pow(10.0, f.backscatterDb / 10.0) * 2.0
        / AnalysisUtilities::pulseLength(1.0, f.indexOfRefraction);
    const double alpha = f.attenuationDbPerKm;
    double returned = std::isnan(f.frontReflectanceDb) ? 0.0 : std::pow(10.0, f.frontReflectanceDb / 10.0);
    double lossDb = 0.0; // one way, to the start of the stretch
    double from = 0.0;
    auto stretch = [&](double to) {
        // The integral of 10^(-2 (loss + alpha x) / 10) over the stretch.
        const double k = 2.0 * alpha * std::log(10.0) / 10.0;
        const double length = to - from;
        const double integral = k > 0.0 ? (1.0 - std::exp(-k * length)) / k : length;
        returned += perKm * std::pow(10.0, -2.0 * lossDb / 10.0) * integral;
        lossDb += alpha * length;
        from = to;
    };
    for (const auto& e : events) {
        if (e.distanceKm > f.lengthKm)
            break;
        stretch(e.distanceKm);
        if (!std::isnan(e.reflectanceDb))
            returned += std::pow(10.0, (e.reflectanceDb - 2.0 * lossDb) / 10.0);
        lossDb += e.lossDb;
    }
    stretch(f.lengthKm);
    if (!std::isnan(f.endReflectanceDb))
        returned += std::pow(10.0, (f.endReflectanceDb - 2.0 * lossDb) / 10.0);
    return -10.0 * std::log10(returned);
}

Sim::OtdrScenario shipped(const QString& name)
{
    Sim::OtdrScenario s;
    QString error;
    const QString path = Test::Environment::sourceDir() + QStringLiteral("/stand-ins/sim/scenarios/%1.ini").arg(name);
    if (!Sim::OtdrScenario::load(path, s, &error))
        qWarning() << error;
    s.timeScale = 0;
    return s;
}

// The fibre's backscatter at @p atKm: the trace's level between @p fromKm
// and @p toKm (its mean in linear power), less the fibre's attenuation and
// losses from the middle of that stretch on.
double backscatterAt(const Trace* trace, const Tessary::Sim::FiberScenario& f, double fromKm, double toKm,
                     double atKm)
{
    double power = 0.0;
    const int a = trace->indexOf(float(fromKm)), b = trace->indexOf(float(toKm));
    for (int i = a; i < b; ++i)
        power += std::pow(10.0, double(trace->at(i)) / 5.0);
    const double middle = 0.5 * (fromKm + toKm);
    double level = 5.0 * std::log10(power / double(b - a)) - f.attenuationDbPerKm * (atKm - middle);
    for (const auto& e : f.events)
        if (e.distanceKm > middle && e.distanceKm < atKm)
            level -= e.lossDb;
    return level;
}

QString eventList(const Trace* trace)
{
    QString table;
    for (const TraceEvent* e : trace->eventTable()->toList())
        table += QStringLiteral("  %1 reflectance %2 anomalies %3\n")
                     .arg(e->toString())
                     .arg(double(e->reflectance()))
                     .arg(int(e->anomalies()));
    return table;
}

} // namespace

class TestLinkFigures : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    OtdrTest::SimulatedOtdrPlatform m_platform;
    OtdrTest::AnalysingApplet m_built;
    int m_case = 0;

    // The applet as its builder makes it; a manual scan when @p pulseWidth
    // is given, else an automatic one.
    void buildApplet(int wavelength, const Sim::OtdrScenario& scenario, int pulseWidth = 0, float range = 0.0f,
                     qreal duration = 4)
    {
        const Tessary::Sim::FiberScenario f = scenario.fiber.atWavelength(wavelength);
        Fiber fiber(Singlemode);
        fiber.setIor(wavelength, float(f.indexOfRefraction));
        fiber.setBackscatter(wavelength, float(f.backscatterDb));
        const QString failure =
            m_built.build(QDir::current().filePath(QStringLiteral("otdrapplet-%1.settings").arg(++m_case)),
                          pulseWidth > 0 ? OtdrApplet::ManualScan : OtdrApplet::AutoScan, wavelength, fiber);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (pulseWidth > 0)
            QVERIFY(m_built.setManualParameters(pulseWidth, range, duration));
        else
            m_built.applet->setDuration(duration);
    }

    Trace* scan(int wavelength, const Sim::OtdrScenario& scenario, int pulseWidth = 0, float range = 0.0f,
                qreal duration = 4)
    {
        m_platform.module()->setScenario(scenario);
        buildApplet(wavelength, scenario, pulseWidth, range, duration);
        if (QTest::currentTestFailed())
            return nullptr;
        return start();
    }

    // A test with the applet as it stands.
    Trace* start()
    {
        QSignalSpy finished(m_built.applet.get(), SIGNAL(scanFinished(Corvane::Trace*)));
        m_built.applet->start();
        if (!QTest::qWaitFor([&] { return finished.count() == 1 || !m_built.applet->isRunning(); }, 120000))
            return nullptr;
        if (finished.count() != 1)
            return nullptr;
        Trace* trace = finished.first().at(0).value<Trace*>();
        if (trace)
            qInfo().noquote() << QStringLiteral("%1 ns, %2 km, resolution %3 km; events:\n%4")
                                     .arg(trace->pulseWidth())
                                     .arg(double(trace->range()))
                                     .arg(double(trace->resolution()))
                                     .arg(eventList(trace));
        return trace;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader commands");
        if (!m_bus.start())
            QSKIP(qPrintable(m_bus.error()));
        const QString failure = m_platform.install(shipped(QStringLiteral("demo")), QStringLiteral(ANALYSIS_PLUGIN));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void cleanupTestCase() { m_platform.uninstall(); }
    void cleanup()
    {
        m_built.clear();
    }

    // Where a reflection of the link saturated the receiver the link
    // returns more light than the trace shows: its ORL is at most the
    // figure, and the figure reads as that bound. Where nothing saturated
    // the figure is the fibre's ORL within a dB.
    void orlOfTheLink_data()
    {
        QTest::addColumn<Sim::OtdrScenario>("scenario");
        QTest::addColumn<int>("wavelength");
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<double>("range");
        QTest::addColumn<bool>("clips");
        Sim::OtdrScenario quiet = shipped(QStringLiteral("demo"));
        quiet.fiber.endReflectanceDb = -50.0;
        for (Tessary::Sim::FiberEvent& e : quiet.fiber.events)
            if (!std::isnan(e.reflectanceDb))
                e.reflectanceDb = -55.0;
        quiet.fiber.echoes = false;
        QTest::newRow("demo fibre, automatic") << shipped(QStringLiteral("demo")) << 1550 << 0 << 0.0 << true;
        QTest::newRow("-27 dB connector at 3.9 km, automatic")
            << shipped(QStringLiteral("reflections")) << 1550 << 0 << 0.0 << true;
        QTest::newRow("faint reflections, 1000 ns") << quiet << 1550 << 1000 << 50.0 << false;
        QTest::newRow("faint reflections, 100 ns") << quiet << 1310 << 100 << 50.0 << false;
    }
    void orlOfTheLink()
    {
        QFETCH(Sim::OtdrScenario, scenario);
        QFETCH(int, wavelength);
        QFETCH(int, pulseWidth);
        QFETCH(double, range);
        QFETCH(bool, clips);
        Trace* trace = scan(wavelength, scenario, pulseWidth, float(range));
        QVERIFY(trace);
        const LinkInformation* link = trace->linkInfo();
        const double truth = trueOrl(scenario.fiber.atWavelength(wavelength));
        const QModelIndex orlIndex = m_built.applet->traces()->linkInformationIndex(
            "orl", m_built.applet->traces()->index(3, 0, m_built.applet->traces()->find(trace)));
        const QString shown = orlIndex.data(Qt::DisplayRole).toString();
        qInfo().noquote() << QStringLiteral("ORL: true %1 dB, shown \"%2\"").arg(truth).arg(shown);
        bool clipped = false;
        const EventTable* table = trace->eventTable();
        for (const TraceEvent* e : table->toList())
            clipped = clipped || e->anomalies().testFlag(TraceEvent::Clipped);
        QCOMPARE(clipped, clips);
        QVERIFY(std::isfinite(link->orl()));
        QCOMPARE(link->isOrlBound(), clipped);
        if (clipped) {
            QVERIFY2(shown.startsWith(QStringLiteral("< ")), qPrintable(shown));
            QVERIFY2(truth < link->orl(), qPrintable(QString::number(double(link->orl()))));
        } else {
            QVERIFY2(!shown.startsWith(QLatin1Char('<')), qPrintable(shown));
            QVERIFY2(std::fabs(link->orl() - truth) <= 1.0, qPrintable(QString::number(double(link->orl()))));
        }
    }

    // The reflection of the front connector at every pulse width: measured
    // within 2 dB of its reflectance, a bound that the reflectance does not
    // pass, or no figure; never a figure below the backscatter, which no
    // reflection reads.
    void launchReflectance_data()
    {
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<double>("range");
        for (double range : {20.0, 50.0}) {
            for (int pulseWidth : {10, 30, 50, 100, 300, 1000})
                QTest::addRow("%d ns, %g km", pulseWidth, range) << pulseWidth << range;
        }
    }
    void launchReflectance()
    {
        QFETCH(int, pulseWidth);
        QFETCH(double, range);
        const Sim::OtdrScenario demo = shipped(QStringLiteral("demo"));
        Trace* trace = scan(1310, demo, pulseWidth, float(range));
        QVERIFY(trace);
        const TraceEvent* launch = trace->eventTable()->initial();
        QVERIFY(launch);
        const double truth = demo.fiber.frontReflectanceDb;
        const double backscatter = demo.fiber.atWavelength(1310).backscatterDb + 10.0 * std::log10(double(pulseWidth));
        const double r = launch->reflectance();
        const bool clipped = launch->anomalies().testFlag(TraceEvent::Clipped);
        qInfo().noquote() << QStringLiteral("launch: %1 dB%2, backscatter %3 dB")
                                 .arg(r).arg(clipped ? QStringLiteral(" (clipped)") : QString()).arg(backscatter);
        if (std::isnan(r))
            return;
        QVERIFY2(r > backscatter, qPrintable(QString::number(r)));
        if (clipped)
            QVERIFY2(r <= truth + 0.5, qPrintable(QString::number(r)));
        else
            QVERIFY2(std::fabs(r - truth) <= 2.0, qPrintable(QString::number(r)));
    }

    // A reflection where the backscatter has sunk into the noise before it
    // (a connector or the open end past the backscatter's reach): placed at
    // its rise, within two pulse lengths and three samples; its reflectance
    // within 2 dB of the fibre's, or no figure where the backscatter there
    // cannot be told (a connector of unknown loss before it, tens of dB of
    // fibre between), never one above 0 dB. Where the fibre before it is
    // measured over tens of km and falls by less than 10 dB to it, a figure
    // is due. One that saturated the receiver
    // is flagged, its figure a bound: not above the reflectance, and within
    // 2 dB (the tolerance of a figure) of the least reflectance that reaches
    // the converter's limit there, the limit's height above the fibre's
    // backscatter at the reflection.
    void reflectionBeyondTheBackscatter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("wavelength");
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("seed");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("reflectance");
        QTest::addColumn<bool>("measurable");
        QTest::addColumn<double>("connector"); // km of a -40 dB connector added to the fibre; 0 for none
        const auto row = [](const char* name, int wavelength, int pulseWidth, double range, int seed, double distance,
                            double reflectance, bool measurable = true, double connector = 0.0) {
            QTest::addRow("%s%s, %d nm, %d ns, %g km, seed %d: %g km", name, connector > 0.0 ? " + connector" : "",
                          wavelength, pulseWidth, range, seed, distance)
                << QString::fromLatin1(name) << wavelength << pulseWidth << range << seed << distance << reflectance
                << measurable << connector;
        };
        // The -14 dB end of the 82 km link.
        for (int seed = 1; seed <= 5; ++seed)
            row("long-haul", 1550, 50, 200.0, seed, 82.0, -14.0);
        for (int seed : {1, 3})
            row("long-haul", 1550, 100, 100.0, seed, 82.0, -14.0);
        row("long-haul", 1550, 30, 200.0, 1, 82.0, -14.0);
        // ... in the last stretch before the backscatter's reach ends, where
        // its readings spread by decibels.
        for (int seed = 1; seed <= 5; ++seed)
            row("long-haul", 1550, 500, 100.0, seed, 82.0, -14.0);
        // ... beyond the connector, itself past the backscatter's reach.
        row("long-haul", 1310, 10, 100.0, 1, 82.0, -14.0, false);
        // ... 46 km and 16 dB of fibre past the backscatter's reach.
        row("long-haul", 1310, 50, 200.0, 1, 82.0, -14.0, false);
        // Its -42 dB connector at 36.2 km.
        row("long-haul", 1310, 10, 100.0, 1, 36.2, -42.0);
        row("long-haul", 1310, 30, 200.0, 1, 36.2, -42.0);
        // A second one past the reach, beyond the first: found all the same.
        row("long-haul", 1310, 10, 100.0, 1, 45.0, -40.0, false, 45.0);
        // The demo fibre's -14 dB end at 25 km, which saturates the receiver.
        for (int seed = 1; seed <= 3; ++seed)
            row("demo", 1310, 10, 100.0, seed, 25.0, -14.0);
    }
    void reflectionBeyondTheBackscatter()
    {
        QFETCH(QString, name);
        QFETCH(int, wavelength);
        QFETCH(int, pulseWidth);
        QFETCH(double, range);
        QFETCH(int, seed);
        QFETCH(double, distance);
        QFETCH(double, reflectance);
        QFETCH(bool, measurable);
        QFETCH(double, connector);
        Sim::OtdrScenario s = shipped(name);
        s.seed = quint64(seed);
        if (connector > 0.0)
            s.fiber.events.append(Tessary::Sim::FiberEvent{connector, 0.5, -40.0});
        Trace* trace = scan(wavelength, s, pulseWidth, float(range), 10);
        QVERIFY(trace);
        const Tessary::Sim::FiberScenario f = s.fiber.atWavelength(wavelength);
        const double pulseKm = AnalysisUtilities::pulseLength(double(pulseWidth), f.indexOfRefraction) / 2.0;
        const double tolerance = 2.0 * pulseKm + 3.0 * double(trace->resolution());
        const TraceEvent* found = nullptr;
        for (const TraceEvent* e : trace->eventTable()->toList())
            if (e->type() == TraceEvent::Reflective && std::fabs(double(e->location()) - distance) <= tolerance)
                found = e;
        QVERIFY2(found, qPrintable(eventList(trace)));
        const double r = found->reflectance();
        const bool clipped = found->anomalies().testFlag(TraceEvent::Clipped);
        if (std::isnan(r) && !measurable)
            return;
        QVERIFY2(r <= 0.0, qPrintable(QString::number(r)));
        if (!clipped) {
            QVERIFY2(std::fabs(r - reflectance) <= 2.0, qPrintable(QString::number(r)));
            return;
        }
        QVERIFY2(r <= reflectance + 0.5, qPrintable(QString::number(r)));
        // The limit: the trace's highest reading (its end marks aside). The
        // backscatter at the reflection: the trace's level 1 to 3 km out,
        // carried on with the fibre's attenuation and losses.
        float top = -HUGE_VALF;
        for (int i = 0; i + 2 < trace->size(); ++i)
            top = std::max(top, trace->at(i));
        const double backscatter = backscatterAt(trace, f, 1.0, 3.0, distance);
        const double reaching = 10.0 * std::log10((std::pow(10.0, (double(top) - backscatter) / 5.0) - 1.0)
                                                  * double(pulseWidth))
            - std::fabs(f.backscatterDb);
        qInfo().noquote() << QStringLiteral("bound %1 dB, the limit reached from %2 dB").arg(r).arg(reaching);
        QVERIFY2(r >= reaching - 2.0, qPrintable(QString::number(r)));
    }

    // Long pulses (3 to 10 us), averaged for 10 s, over fibres with
    // reflections and losses, whose backscatter near the start saturates
    // the receiver: the end stands at the fibre's end (within a quarter of
    // the pulse), nothing is reported beyond it, an event where an echo of
    // a strong reflection falls (twice its distance, within a pulse) and
    // the fibre has none is flagged as a ghost, and no reflectance passes
    // 0 dB (all the light returned).
    void longPulses_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("wavelength");
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<double>("range");
        // The -46 dB connector 4.8 km before the end is not the end.
        QTest::newRow("reflections, 1550 nm, 10 us, 20 km") << "reflections" << 1550 << 10000 << 20.0;
        QTest::newRow("reflections, 1550 nm, 10 us, 50 km") << "reflections" << 1550 << 10000 << 50.0;
        QTest::newRow("reflections, 1550 nm, 5 us, 20 km") << "reflections" << 1550 << 5000 << 20.0;
        // The saturated end reflection is the end, not its echo beyond it.
        QTest::newRow("ghosts, 1550 nm, 10 us, 20 km") << "ghosts" << 1550 << 10000 << 20.0;
        // The echo of the saturated connector at 2.6 km, just after a
        // splice, is a ghost, not a gainer or a connector.
        QTest::newRow("ghosts, 1310 nm, 3 us, 10 km") << "ghosts" << 1310 << 3000 << 10.0;
        QTest::newRow("ghosts, 1310 nm, 3 us, 20 km") << "ghosts" << 1310 << 3000 << 20.0;
        QTest::newRow("ghosts, 1550 nm, 3 us, 10 km") << "ghosts" << 1550 << 3000 << 10.0;
        QTest::newRow("ghosts, 1550 nm, 3 us, 20 km") << "ghosts" << 1550 << 3000 << 20.0;
        // The splice is too close to the echo to be told apart: the line
        // beside the echo tilts, and the echo reads a gain, no loss.
        QTest::newRow("ghosts, 1550 nm, 5 us, 20 km") << "ghosts" << 1550 << 5000 << 20.0;
    }
    void longPulses()
    {
        QFETCH(QString, scenario);
        QFETCH(int, wavelength);
        QFETCH(int, pulseWidth);
        QFETCH(double, range);
        const Sim::OtdrScenario s = shipped(scenario);
        Trace* trace = scan(wavelength, s, pulseWidth, float(range), 10);
        QVERIFY(trace);
        QCOMPARE(trace->pulseWidth(), pulseWidth);
        const Tessary::Sim::FiberScenario f = s.fiber.atWavelength(wavelength);
        const double pulseKm = AnalysisUtilities::pulseLength(double(pulseWidth), f.indexOfRefraction) / 2.0;
        const double tolerance = pulseKm + 3.0 * double(trace->resolution());
        // The fibre's own places, and where the echoes of its strong
        // reflections fall.
        std::vector<double> real{0.0, f.lengthKm};
        std::vector<double> echoes;
        const auto echo = [&](double km, double reflectance) {
            if (f.echoes && reflectance >= f.echoReflectanceDb)
                echoes.push_back(2.0 * km);
        };
        for (const Tessary::Sim::FiberEvent& e : f.events) {
            real.push_back(e.distanceKm);
            echo(e.distanceKm, e.reflectanceDb);
        }
        echo(f.lengthKm, f.endReflectanceDb);
        const auto near = [tolerance](double km, const std::vector<double>& places) {
            return std::any_of(places.begin(), places.end(),
                               [&](double p) { return std::fabs(km - p) <= tolerance; });
        };
        const QList<TraceEvent*> events = trace->eventTable()->toList();
        const TraceEvent* end = nullptr;
        for (const TraceEvent* e : events) {
            if (e->placement() == TraceEvent::EndOfFiber)
                end = e;
            QVERIFY2(!(e->reflectance() > 0.0f), qPrintable(e->toString()));
            if (near(double(e->location()), echoes) && !near(double(e->location()), real))
                QVERIFY2(e->anomalies().testFlag(TraceEvent::Ghost), qPrintable(e->toString()));
        }
        QVERIFY2(end, "no end of fibre");
        QVERIFY2(std::fabs(double(end->location()) - f.lengthKm) <= pulseKm / 4.0 + 3.0 * double(trace->resolution()),
                 qPrintable(end->toString()));
        for (const TraceEvent* e : events)
            QVERIFY2(e->location() <= end->location(), qPrintable(e->toString()));
    }

    // 82 km at 0.19 dB/km with a splice of 0.04 dB every 4 km and one of
    // 0.30 dB at 61.5 km, measured at 1000 ns on the 200 km range for 10 s:
    // every event the analysis reports stands where the fibre has one, none
    // where the noise near the far end only wanders, whatever its draw. The
    // draws after the first few raise a bump of the noise between 65 and
    // 80 km a little over six spreads of the smoothed trace above the line
    // before it. A test repeated at the same settings averages the same
    // noise over more shots: on the second one of seed 114 the splices
    // after 48 km are lost in the noise, and their losses tilt the long
    // span after the last splice found.
    void noStepWhereTheFibreHasNone_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("tests");
        for (int seed : {1, 2, 3, 4, 5, 6, 99, 363, 679, 850})
            QTest::addRow("noise seed %d", seed) << seed << 1;
        QTest::newRow("noise seed 114, second test") << 114 << 2;
    }
    void noStepWhereTheFibreHasNone()
    {
        QFETCH(int, seed);
        QFETCH(int, tests);
        Sim::OtdrScenario s = shipped(QStringLiteral("demo"));
        s.seed = quint64(seed);
        Tessary::Sim::FiberScenario& f = s.fiber;
        f.lengthKm = 82.0;
        f.attenuationByWavelength.insert(1550, 0.19);
        f.eventLossDbByWavelength.clear();
        f.events.clear();
        for (int km = 4; km < 82; km += 4)
            f.events.append(Tessary::Sim::FiberEvent{double(km), 0.04});
        f.events.append(Tessary::Sim::FiberEvent{61.5, 0.30});
        f.echoes = false;
        Trace* trace = scan(1550, s, 1000, 200.0f, 10);
        // Again at the same settings, as the main screen leaves the applet
        // ready after a test.
        for (int test = 2; trace && test <= tests; ++test) {
            m_built.applet->makeReady();
            trace = start();
        }
        QVERIFY(trace);
        const double pulseKm = AnalysisUtilities::pulseLength(1000.0, f.indexOfRefraction) / 2.0;
        const double tolerance = 2.0 * pulseKm + 3.0 * double(trace->resolution());
        bool found = false;
        for (const TraceEvent* e : trace->eventTable()->toList()) {
            if (e->placement() != TraceEvent::Internal)
                continue;
            double nearest = HUGE_VAL;
            for (const auto& real : f.events)
                nearest = std::min(nearest, std::fabs(double(e->location()) - real.distanceKm));
            QVERIFY2(nearest <= tolerance, qPrintable(e->toString()));
            found = found || std::fabs(double(e->location()) - 61.5) <= tolerance;
        }
        QVERIFY2(found, "the 0.30 dB splice is not found");
    }

    // The demo fibre where its end lies beyond the backscatter's reach (at
    // 10 ns at 1310 nm, at 30 ns at 1300 nm) and the range runs far past
    // it, every noise draw: the end is the fibre's, at its reflection, and
    // nothing follows it, neither a peak of the noise nor the end's echo.
    // Where the end's reflection saturated the receiver its reflectance is
    // a bound, no higher than the truth, and as high as the receiver's
    // limit allows: that limit stands some 21 dB above the backscatter at
    // the end, short of the -14 dB end's 28 dB at 10 ns, so the best bound
    // lies some 13 dB below the truth; the bound is held to the one the
    // limit gives against the fibre's backscatter there, within 1 dB of
    // height (the backscatter next to the end is measured over a few
    // samples of noise). An end that did not saturate (1300 nm, 30 ns) is
    // measured against the backscatter carried to it from the fibre
    // before, or has no figure where a reflection of unknown loss (the
    // connector at 12 km, itself beyond the backscatter there) lies between.
    void endBeyondTheBackscatter_data()
    {
        QTest::addColumn<int>("wavelength");
        QTest::addColumn<int>("pulseWidth");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("seed");
        for (int seed = 1; seed <= 8; ++seed) {
            QTest::addRow("1310 nm, 10 ns, 50 km, seed %d", seed) << 1310 << 10 << 50.0 << seed;
            QTest::addRow("1310 nm, 10 ns, 100 km, seed %d", seed) << 1310 << 10 << 100.0 << seed;
            QTest::addRow("1300 nm, 30 ns, 100 km, seed %d", seed) << 1300 << 30 << 100.0 << seed;
            QTest::addRow("1300 nm, 30 ns, 200 km, seed %d", seed) << 1300 << 30 << 200.0 << seed;
        }
    }
    void endBeyondTheBackscatter()
    {
        QFETCH(int, wavelength);
        QFETCH(int, pulseWidth);
        QFETCH(double, range);
        QFETCH(int, seed);
        Sim::OtdrScenario s = shipped(QStringLiteral("demo"));
        s.seed = quint64(seed);
        Trace* trace = scan(wavelength, s, pulseWidth, float(range), 10);
        QVERIFY(trace);
        const Tessary::Sim::FiberScenario f = s.fiber.atWavelength(wavelength);
        const QString table = eventList(trace);
        const TraceEvent* end = trace->eventTable()->endOfFiber();
        QVERIFY2(end, qPrintable(table));
        QCOMPARE(trace->eventTable()->toList().last(), end);
        const double tolerance = AnalysisUtilities::pulseLength(pulseWidth, f.indexOfRefraction)
            + 3.0 * double(trace->resolution());
        QVERIFY2(std::fabs(double(end->location()) - f.lengthKm) <= tolerance, qPrintable(table));
        QCOMPARE(end->type(), TraceEvent::Reflective);
        const double r = double(end->reflectance());
        if (!end->anomalies().testFlag(TraceEvent::Clipped)) {
            QVERIFY2(std::isnan(r) || std::fabs(r - f.endReflectanceDb) <= 2.0, qPrintable(table));
            return;
        }
        QVERIFY2(std::isfinite(r), qPrintable(table));
        // The backscatter at the end: as the trace shows it between 1 and
        // 2 km, less the fibre's losses from there.
        const double backscatter = backscatterAt(trace, f, 1.0, 2.0, f.lengthKm);
        float limit = trace->at(trace->indexOf(end->location()));
        for (int i = trace->indexOf(end->location()) - 5; i <= trace->indexOf(end->location()) + 5; ++i)
            limit = std::max(limit, trace->at(i));
        const double bound = double(limit) - backscatter;
        const double height = double(AnalysisUtilities::reflectionHeight(trace, float(r)));
        qInfo().noquote() << QStringLiteral("end: %1 dB, its height %2 dB, the limit's %3 dB").arg(r).arg(height).arg(bound);
        QVERIFY2(r <= f.endReflectanceDb, qPrintable(table));
        QVERIFY2(std::fabs(height - bound) <= 1.0, qPrintable(table));
    }
};

CORVANE_TEST_MAIN(TestLinkFigures)
#include "tst_linkfigures.moc"
