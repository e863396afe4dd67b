// Fibres the analysis was never tuned on, measured as a user measures them:
// the simulated module scans the fibre of a scenario file of the stand-ins,
// the OTDR main screen's keys choose the wavelength and either the range and
// pulse width or automatic mode, the Test key runs the test with the
// live-fibre and connection checks on, and the trace that auto-save wrote is
// read back through the standard blocks of its file by a reader of the
// tests' own. Each fibre's true events stand in the table below; the
// analysis never sees them.
//
// The held tolerances: every true event found within two pulse lengths
// (c tau / 2n), splice and connector losses within 0.1 dB, unsaturated
// reflectances within 2 dB, saturated reflections flagged as saturated, the
// end within one pulse length or two samples (or, for a fibre longer than
// the range, no end and the range's last event marked out of range), ghosts
// not reported or flagged as ghosts, the link loss within
// 0.1 dB of the fibre's true loss, and nothing after the end. Each saved
// file is kept in the build tree beside the screens' images.

#include "OtdrAppletFixture.h"
#include "SimBus.h"
#include "../analysis/SorSample.h"
#include "../platform/LogCapture.h"
#include "SimulatedOtdrApplet.h"

#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"
#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"
#include "tessary/plugins/otdrapplet/OtdrParameterDialog.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "stand-ins/sim/SimOtdrModule.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QStandardPaths>

#include <cmath>
#include <memory>

using namespace Corvane;

namespace {

constexpr double LightKmPerNs = 299792.458e-9;

/// One true event of a fibre: where it lies, what it is, its loss and
/// reflectance, and whether its reflection saturates the receiver.
struct Truth
{
    double km = 0.0;
    /// S splice or bend, C connector (reflective), E the end, G where a
    /// ghost (an echo) falls: not reported, or reported flagged as a ghost
    char kind = 'S';
    double loss = 0.0;
    double reflectance = std::numeric_limits<double>::quiet_NaN();
    bool saturated = false;
};

/// "km:kind:loss[:reflectance[:sat]]" words separated by blanks.
QVector<Truth> parseTruth(const QString& text)
{
    QVector<Truth> truth;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = word.split(QLatin1Char(':'));
        Truth t;
        t.km = f.value(0).toDouble();
        t.kind = f.value(1).isEmpty() ? '?' : f.value(1).at(0).toLatin1();
        t.loss = f.value(2).toDouble();
        if (f.size() > 3 && f.at(3) != QLatin1String("-"))
            t.reflectance = f.at(3).toDouble();
        t.saturated = f.value(4) == QLatin1String("sat");
        truth.append(t);
    }
    return truth;
}

// The level at @p at (km) of the line fitted by least squares to the samples
// of a trace from @p from to @p to (km).
double lineAt(const Trace& trace, double from, double to, double at)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = qMax(0, trace.indexOf(float(from))); i <= qMin(trace.size() - 1, trace.indexOf(float(to))); ++i) {
        const double x = trace.locationOf(i);
        const double y = trace.at(i);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return (sy - slope * sx) / n + slope * at;
}

} // namespace

class TestFibreScenarios : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    OtdrTest::SimulatedOtdrApplet m_applet;
    OtdrTest::SimulatedOtdrPlatform& m_platform = m_applet.platform();
    Tessary::Test::UiHarness* m_harness = nullptr;
    QString m_report;

    OtdrApplet* applet() const { return m_applet.applet(); }
    Tessary::OtdrMainScreen* main() const
    {
        auto* ui = static_cast<Tessary::TessaryUi*>(applet()->ui());
        return qobject_cast<Tessary::OtdrRootScreen*>(ui->rootScreen())->mainScreen();
    }
    QAction* key(const QString& label) const
    {
        return main()->actions(AbstractScreen::SoftKeyTable)->action(label, 0);
    }

    bool pressSoftKey(const QString& label) { return m_harness->pressSoftKey(label); }
    bool stepTo(QListView* list, const QString& text) { return m_harness->stepTo(list, text); }

    // The parameters from the keys: Wavelength until it shows @p wavelength,
    // the scan mode key until the mode is the one asked for, and in manual
    // mode the scan parameters picked in their lists and accepted.
    void chooseParameters(int wavelength, bool automatic, const QString& pulseWidth, const QString& range)
    {
        const QString nm = QStringLiteral("%1 nm").arg(wavelength);
        for (int i = 0; i < 4 && key(QStringLiteral("Wavelength"))->statusTip() != nm; ++i)
            QVERIFY(pressSoftKey(QStringLiteral("Wavelength")));
        QCOMPARE(key(QStringLiteral("Wavelength"))->statusTip(), nm);
        const OtdrApplet::ScanMode mode = automatic ? OtdrApplet::AutoScan : OtdrApplet::ManualScan;
        if (applet()->scanMode() != mode)
            m_harness->press(Qt::Key_F7);
        QTRY_COMPARE(applet()->scanMode(), mode);
        if (automatic) {
            QTRY_COMPARE(key(QStringLiteral("Range & Pulse Width"))->statusTip(), QStringLiteral("Automatic"));
            return;
        }
        bool picked = false;
        m_harness->answerDialogs(
            [&] {
                pressSoftKey(QStringLiteral("Range & Pulse Width"));
                return 0;
            },
            {{QStringLiteral("Scan Parameters"), [&](AbstractDialog* d) {
                  auto* dialog = static_cast<Tessary::OtdrParameterDialog*>(d);
                  picked = stepTo(dialog->pulseWidths(), pulseWidth) && stepTo(dialog->ranges(), range);
                  pressSoftKey(QStringLiteral("Accept"));
              }}});
        QVERIFY2(picked, qPrintable(pulseWidth + QStringLiteral(" / ") + range));
        QTRY_COMPARE(key(QStringLiteral("Range & Pulse Width"))->statusTip(), range + QStringLiteral(" / ") + pulseWidth);
    }

    bool loadScenario(const QString& file)
    {
        Sim::OtdrScenario scenario;
        QString error;
        const QString path = Test::Environment::sourceDir() + QStringLiteral("/stand-ins/sim/scenarios/") + file;
        if (!Sim::OtdrScenario::load(path, scenario, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        scenario.timeScale = 0;
        m_platform.module()->setScenario(scenario);
        return true;
    }

    // The fibre's group index and backscatter coefficient at @p wavelength,
    // as the user enters them in the settings.
    void enterFiber(int wavelength, double groupIndex, double backscatter)
    {
        Fiber fiber(Singlemode);
        fiber.setIor(wavelength, float(groupIndex));
        fiber.setBackscatter(wavelength, float(backscatter));
        applet()->setFiber(fiber);
    }

    // Test pressed, and the wait until the test has ended, its trace
    // analysed and shown with its event table; a test that failed fails
    // with the applet's error.
    void testByKeys()
    {
        QStringList states;
        QObject scope;
        connect(applet(), &AbstractOtdrApplet::stateChanged, &scope,
                [&](int state, int, const QString&) { states << QString::number(state); });
        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QStringLiteral("5")) || states.contains(QStringLiteral("7")), 120000);
        QVERIFY2(!states.contains(QStringLiteral("7")), qPrintable(applet()->errorMessage()));
        QTRY_VERIFY_WITH_TIMEOUT(applet()->state() == AbstractOtdrApplet::Ready
                                     && main()->otdrWidget()->isEventTableViewActive(),
                                 60000);
        QCOMPARE(applet()->traces()->size(), 1);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader commands");
        if (!m_bus.start())
            QSKIP(qPrintable(m_bus.error()));
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.timeScale = 0;
        OtdrTest::OtdrAppletOptions options =
            m_applet.options(scenario, QStringLiteral(SCREENAPPLET_SYSTEM), QStringLiteral(ANALYSIS_PLUGIN));
        options.styleSheet = QStringLiteral(SHIPPED_STYLE_SHEET);
        options.appletSettings.insert(QStringLiteral("singlemode/pulseWidth"), 100);
        options.appletSettings.insert(QStringLiteral("singlemode/range"), 20.0);
        options.appletSettings.insert(QStringLiteral("singlemode/liveFiberCheck"), true);
        options.appletSettings.insert(QStringLiteral("singlemode/connectorCheck"), true);
        const QString failure = m_applet.install(options);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_harness = m_applet.ui();
        QVERIFY(applet()->analyzer());
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        QVERIFY(applet()->isLiveFiberCheckEnabled());
        QVERIFY(applet()->isConnectorCheckEnabled());
        QVERIFY(main()->showScreen());
        QCoreApplication::processEvents();
    }

    void cleanupTestCase()
    {
        if (!m_report.isEmpty())
            qInfo().noquote() << "\n" << m_report;
        m_harness = nullptr;
        m_applet.uninstall();
    }

    void measuredAgainstTheTruth_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("wavelength");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("pulseWidth");
        QTest::addColumn<QString>("range");
        QTest::addColumn<double>("groupIndex");
        QTest::addColumn<double>("backscatter"); // for a 1 ns pulse at the wavelength
        QTest::addColumn<QString>("truth");
        QTest::addColumn<double>("linkLoss"); // NaN: the end lies beyond the range

        const double beyond = std::numeric_limits<double>::quiet_NaN();
        // 82 km at 1550 nm: 0.21 dB/km, splices 0.16, 0.28 and 0.19 dB, a
        // connector of 0.45 dB and -42 dB; 17.22 + 1.08 dB in all. At 10 us
        // the launch saturates the receiver for the first 5 km.
        QTest::newRow("long haul, 10 us, saturated start")
            << "long-haul.ini" << 1550 << false << "10000 ns" << "100 km" << 1.4685 << -81.5
            << "17.4:S:0.16 36.2:C:0.45:-42 49.8:S:0.28 58.6:S:0.19 82:E:0:-14" << 18.30;
        QTest::newRow("long haul, automatic")
            << "long-haul.ini" << 1550 << true << QString() << QString() << 1.4685 << -81.5
            << "17.4:S:0.16 36.2:C:0.45:-42 49.8:S:0.28 58.6:S:0.19 82:E:0:-14" << 18.30;
        // 31 km on 5 km: the splice of 0.22 dB and the connector of 0.38 dB
        // and -47 dB lie within the range, the rest beyond it.
        QTest::newRow("beyond the range, 100 ns")
            << "beyond-range.ini" << 1310 << false << "100 ns" << "5 km" << 1.4677 << -79.4
            << "1.72:S:0.22 3.35:C:0.38:-47" << beyond;
        QTest::newRow("beyond the range, 1550 nm, 50 ns")
            << "beyond-range.ini" << 1550 << false << "50 ns" << "2 km" << 1.4677 << -81.7 << "1.72:S:0.22" << beyond;
        // 640 m at 1310 nm: 0.38 dB/km; connectors 0.35 dB at -52 dB and
        // 0.18 dB at -57 dB, a splice of 0.24 dB, the open end at -45 dB;
        // 0.2432 + 0.77 dB.
        QTest::newRow("short link, 10 ns")
            << "short-link.ini" << 1310 << false << "10 ns" << "1 km" << 1.4670 << -79.3
            << "0.118:C:0.35:-52 0.205:S:0.24 0.412:C:0.18:-57 0.64:E:0:-45" << 1.0132;
        // 14.6 km at 1310 nm: 0.35 dB/km; connectors of 0.55 dB at -27 dB,
        // 0.17 dB at -60 dB and 0.31 dB at -46 dB, a splice of 0.09 dB, a
        // gel end; 5.11 + 1.12 dB.
        QTest::newRow("strong and weak reflections, 100 ns")
            << "reflections.ini" << 1310 << false << "100 ns" << "20 km" << 1.4682 << -79.4
            << "3.9:C:0.55:-27:sat 7.45:C:0.17:-60 9.8:C:0.31:-46 11.9:S:0.09 14.6:E:0" << 6.23;
        QTest::newRow("strong and weak reflections, automatic")
            << "reflections.ini" << 1550 << true << QString() << QString() << 1.4682 << -81.7
            << "3.9:C:0.55:-27:sat 7.45:C:0.17:-60 9.8:C:0.31:-46 11.9:S:0.09 14.6:E:0" << 4.04;
        // 7.4 km at 1310 nm: 0.35 dB/km, a connector of 0.4 dB at -24 dB, a
        // splice of 0.2 dB, the open end; the connector's echo at 5.2 km
        // (the end's lies beyond the range).
        QTest::newRow("ghosts, 100 ns")
            << "ghosts.ini" << 1310 << false << "100 ns" << "20 km" << 1.4682 << -79.4
            << "2.6:C:0.4:-24:sat 4.1:S:0.2 5.2:G:0 7.4:E:0:-14:sat" << 3.19;
    }

    void measuredAgainstTheTruth()
    {
        QFETCH(QString, file);
        QFETCH(int, wavelength);
        QFETCH(bool, automatic);
        QFETCH(QString, pulseWidth);
        QFETCH(QString, range);
        QFETCH(double, groupIndex);
        QFETCH(double, backscatter);
        QFETCH(QString, truth);
        QFETCH(double, linkLoss);
        QVERIFY(loadScenario(file));
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        enterFiber(wavelength, groupIndex, backscatter);
        chooseParameters(wavelength, automatic, pulseWidth, range);
        if (QTest::currentTestFailed())
            return;

        LogCapture log;
        testByKeys();
        if (QTest::currentTestFailed())
            return;
        Trace* shown = applet()->traces()->at(0);
        const QString path = applet()->fileManager()->filePathOf(shown);
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        m_harness->render(QStringLiteral("fibres/") + name);
        const QString kept = Corvane::Test::imageDirectory() + QStringLiteral("/fibres/") + name + QStringLiteral(".sor");
        QFile::remove(kept);
        QVERIFY(QFile::copy(path, kept));

        // The checks ran before the scan and put the module back as they
        // found it.
        QVERIFY2(!log.contains(QStringLiteral("FAILED to write otdr configuration")),
                 qPrintable(log.startingWith(QStringLiteral("FAILED")).join('\n')));

        // The file as another program reads it, and the system's own
        // reading for what the standard blocks cannot say (a ghost).
        Corvane::TraceFileManager files;
        files.setSerializerFactories(sorRegistry());
        std::unique_ptr<Trace> own(files.open(path));
        QVERIFY(own);
        const auto flaggedGhost = [&](double km) {
            for (const TraceEvent* e : own->eventTable()->toList())
                if (std::fabs(e->location() - km) < 1e-4 && e->anomalies().testFlag(TraceEvent::Ghost))
                    return true;
            return false;
        };
        Trace trace;
        SorSample::KeyEvents keys;
        QString error;
        QVERIFY2(SorSample::read(path, &trace, &error, &keys), qPrintable(error));
        const double pulseKm = trace.pulseWidth() * LightKmPerNs / groupIndex / 2.0;
        const QVector<Truth> fibre = parseTruth(truth);

        QString table = QStringLiteral("%1: %2 nm, %3 ns, %4 samples of %5 m, pulse %6 m\n")
                            .arg(QLatin1String(QTest::currentDataTag()))
                            .arg(wavelength)
                            .arg(trace.pulseWidth())
                            .arg(trace.size())
                            .arg(trace.resolution() * 1000.0, 0, 'f', 3)
                            .arg(pulseKm * 1000.0, 0, 'f', 1);
        QStringList faults;
        QVector<SorSample::KeyEvent> unmatched = keys.events;
        // The launch: the first key event, at the start.
        if (!unmatched.isEmpty() && std::fabs(unmatched.first().km) <= 2.0 * pulseKm)
            unmatched.removeFirst();
        else
            faults << QStringLiteral("no event at the start");
        const SorSample::KeyEvent* end = nullptr;
        for (const SorSample::KeyEvent& k : keys.events)
            if (k.placement == 'E')
                end = &k;
        // The end within a pulse length, and where the pulse is shorter than
        // the samples, within two samples: the trace places it no closer.
        const double endTolerance = std::max(pulseKm, 2.0 * double(trace.resolution()));
        for (const Truth& t : fibre) {
            const double tolerance = t.kind == 'E' ? endTolerance : 2.0 * pulseKm;
            int best = -1;
            for (int i = 0; i < unmatched.size(); ++i) {
                if (std::fabs(unmatched.at(i).km - t.km) <= tolerance
                    && (best < 0 || std::fabs(unmatched.at(i).km - t.km) < std::fabs(unmatched.at(best).km - t.km)))
                    best = i;
            }
            QString line = QStringLiteral("  true %1 km %2 loss %3 refl %4%5 | ")
                               .arg(t.km, 8, 'f', 3)
                               .arg(QLatin1Char(t.kind))
                               .arg(t.loss, 5, 'f', 2)
                               .arg(t.reflectance, 6, 'f', 1)
                               .arg(t.saturated ? QStringLiteral(" sat") : QStringLiteral("    "));
            if (t.kind == 'G') {
                if (best < 0) {
                    table += line + QStringLiteral("not reported\n");
                } else if (flaggedGhost(unmatched.at(best).km)) {
                    table += line + QStringLiteral("flagged as a ghost at %1 km\n").arg(unmatched.at(best).km, 0, 'f', 4);
                    unmatched.removeAt(best);
                } else {
                    table += line + QStringLiteral("REPORTED AS AN EVENT\n");
                    faults << QStringLiteral("the ghost at %1 km is reported as an event").arg(t.km);
                    unmatched.removeAt(best);
                }
                continue;
            }
            if (best < 0) {
                table += line + QStringLiteral("MISSED\n");
                faults << QStringLiteral("missed %1 km").arg(t.km);
                continue;
            }
            const SorSample::KeyEvent k = unmatched.takeAt(best);
            line += QStringLiteral("found %1 km %2%3 loss %4 refl %5")
                        .arg(k.km, 8, 'f', 4)
                        .arg(QLatin1Char(k.kind))
                        .arg(QLatin1Char(k.placement))
                        .arg(k.loss, 6, 'f', 3)
                        .arg(k.reflectance, 7, 'f', 2);
            if (t.kind == 'E') {
                if (k.placement != 'E')
                    faults << QStringLiteral("the event at the end %1 km is not the end").arg(k.km);
            } else if (std::fabs(k.loss - t.loss) > 0.1) {
                faults << QStringLiteral("loss %1 dB at %2 km, true %3 dB").arg(k.loss).arg(t.km).arg(t.loss);
            }
            if (!std::isnan(t.reflectance) && t.reflectance > -70.0) {
                if (t.saturated && k.kind != '2')
                    faults << QStringLiteral("reflection at %1 km not flagged saturated").arg(t.km);
                if (!t.saturated && (k.kind == '2' || std::fabs(k.reflectance - t.reflectance) > 2.0))
                    faults << QStringLiteral("reflectance %1 dB at %2 km, true %3 dB").arg(k.reflectance).arg(t.km).arg(t.reflectance);
                if (t.saturated && k.kind == '2' && !(k.reflectance < t.reflectance + 0.5))
                    faults << QStringLiteral("saturated bound %1 dB above the true %2 dB").arg(k.reflectance).arg(t.reflectance);
            }
            table += line + QLatin1Char('\n');
        }
        const bool endInRange = !std::isnan(linkLoss);
        if (endInRange) {
            if (!end)
                faults << QStringLiteral("no end of fibre");
        } else {
            if (end)
                faults << QStringLiteral("an end at %1 km on a fibre longer than the range").arg(end->km);
            const bool marked = !keys.events.isEmpty() && keys.events.last().placement == 'O';
            if (!marked)
                faults << QStringLiteral("the range's end is not marked out of range");
            else if (!unmatched.isEmpty() && unmatched.last().placement == 'O')
                unmatched.removeLast();
        }
        for (const SorSample::KeyEvent& k : unmatched) {
            table += QStringLiteral("  EXTRA %1 km %2%3 loss %4 refl %5\n")
                         .arg(k.km, 8, 'f', 4).arg(QLatin1Char(k.kind)).arg(QLatin1Char(k.placement))
                         .arg(k.loss, 6, 'f', 3).arg(k.reflectance, 7, 'f', 2);
            if (end && k.km > end->km)
                faults << QStringLiteral("an event at %1 km after the end").arg(k.km);
        }
        if (endInRange && end) {
            // The link loss against the fibre's, and against straight lines
            // fitted to the saved trace: the backscatter of the first
            // section carried back to the start, that of the last carried on
            // to the end the file states (each line over the second half of
            // its section, clear of the events' dead zones).
            double first = end->km;
            double last = 0.0;
            for (const SorSample::KeyEvent& k : keys.events) {
                if (k.km > 2.0 * pulseKm && k.km < end->km - 2.0 * pulseKm) {
                    first = std::min(first, k.km);
                    last = std::max(last, k.km);
                }
            }
            const double firstEnd = first - 2.0 * pulseKm;
            const double lastBegin = last + 2.0 * pulseKm;
            const double lastEnd = end->km - 2.0 * double(trace.resolution());
            const double fitted = lineAt(trace, 0.5 * firstEnd, firstEnd, 0.0)
                - lineAt(trace, lastBegin + 0.5 * (lastEnd - lastBegin), lastEnd, end->km);
            table += QStringLiteral("  link loss %1 dB, true %2 dB, fitted %3 dB\n")
                         .arg(keys.totalLoss, 0, 'f', 3).arg(linkLoss, 0, 'f', 3).arg(fitted, 0, 'f', 3);
            if (!(std::fabs(keys.totalLoss - linkLoss) <= 0.1))
                faults << QStringLiteral("link loss %1 dB, true %2 dB").arg(keys.totalLoss).arg(linkLoss);
            if (!(std::fabs(keys.totalLoss - fitted) <= 0.05))
                faults << QStringLiteral("link loss %1 dB, fitted %2 dB").arg(keys.totalLoss).arg(fitted);
            // The event table's loss up to the end, as the screen shows it,
            // is the link loss.
            const OtdrModel* screen = main()->otdrWidget()->model();
            const QModelIndex rows = screen->eventTableRoot(0);
            QString upToEnd;
            for (int row = 0; row < screen->rowCount(rows); ++row) {
                if (screen->index(row, 13, rows).data().toString() == QLatin1String("End Of Fiber"))
                    upToEnd = screen->index(row, 5, rows).data().toString();
            }
            table += QStringLiteral("  cumulative loss at the end %1\n").arg(upToEnd);
            const double cumulative = upToEnd.endsWith(QLatin1String(" dB")) ? upToEnd.chopped(3).toDouble() : NAN;
            if (!(std::fabs(cumulative - double(shown->linkInfo()->loss())) <= 0.0005)
                || !(std::fabs(cumulative - linkLoss) <= 0.1))
                faults << QStringLiteral("cumulative loss at the end %1, link loss %2 dB, true %3 dB")
                              .arg(upToEnd).arg(shown->linkInfo()->loss()).arg(linkLoss);
        } else {
            table += QStringLiteral("  the end lies beyond the range; link loss %1\n").arg(keys.totalLoss);
        }
        m_report += table;
        qInfo().noquote() << "\n" << table;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The demonstration fibre cut to 537 m, its -14 dB open end and its
    // echoes kept, in automatic mode by its keys (F7, then Test): the end's
    // echo at twice its distance rides on the receiver's recovery from the
    // end and is no end; the length read is the fibre's, with nothing
    // listed past its end.
    void aShortFibreInAutomaticMode_data()
    {
        QTest::addColumn<int>("wavelength");
        QTest::newRow("1310 nm") << 1310;
        QTest::newRow("1550 nm") << 1550;
    }
    void aShortFibreInAutomaticMode()
    {
        QFETCH(int, wavelength);
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        scenario.fiber.lengthKm = 0.537;
        scenario.fiber.events.clear();
        scenario.timeScale = 0;
        QVERIFY(scenario.fiber.echoes);
        m_platform.module()->setScenario(scenario);
        // The demonstration fibre's own figures.
        enterFiber(wavelength, 1.4682, wavelength == 1310 ? -79.4 : -81.7);
        chooseParameters(wavelength, true, QString(), QString());
        if (QTest::currentTestFailed())
            return;
        testByKeys();
        if (QTest::currentTestFailed())
            return;
        const Trace* trace = applet()->traces()->at(0);
        m_harness->render(QStringLiteral("fibres/short-automatic-%1").arg(wavelength));
        const double pulseKm = trace->pulseWidth() * LightKmPerNs / double(trace->ior()) / 2.0;
        const double tolerance = pulseKm + double(trace->resolution());
        const QString read = QStringLiteral("%1 ns, length %2 km, loss %3 dB")
                                 .arg(trace->pulseWidth())
                                 .arg(double(trace->linkInfo()->distance()), 0, 'f', 4)
                                 .arg(double(trace->linkInfo()->loss()), 0, 'f', 3);
        QVERIFY2(std::fabs(double(trace->linkInfo()->distance()) - 0.537) <= tolerance, qPrintable(read));
        const TraceEvent* end = nullptr;
        for (const TraceEvent* e : trace->eventTable()->toList()) {
            if (end)
                QFAIL(qPrintable(QStringLiteral("an event past the end: ") + e->toString()));
            if (e->placement() == TraceEvent::EndOfFiber)
                end = e;
        }
        QVERIFY2(end, qPrintable(read));
        QVERIFY2(std::fabs(double(end->location()) - 0.537) <= tolerance, qPrintable(end->toString()));
    }

    // Live light on the fibre: the live-fibre check, on, sees it in its dark
    // acquisition and stops the test before the laser fires; nothing is
    // measured or saved.
    void liveLightStopsTheTest()
    {
        QVERIFY(loadScenario(QStringLiteral("live-light.ini")));
        QCOMPARE(applet()->state(), int(AbstractOtdrApplet::Ready));
        chooseParameters(1310, false, QStringLiteral("100 ns"), QStringLiteral("20 km"));
        if (QTest::currentTestFailed())
            return;
        const int passes = m_platform.module()->passesFinished();
        QStringList states;
        QObject scope;
        // The error is read when it comes: the screen clears it once the
        // applet is back at Ready.
        QString error;
        connect(applet(), &AbstractOtdrApplet::stateChanged, &scope, [&](int state, int, const QString&) {
            states << QString::number(state);
            if (state == 7)
                error = applet()->errorMessage();
        });
        LogCapture log;
        m_harness->press(Qt::Key_F13);
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QStringLiteral("7")) || states.contains(QStringLiteral("5")), 60000);
        QVERIFY2(!states.contains(QStringLiteral("4")) && !states.contains(QStringLiteral("5")), qPrintable(states.join(' ')));
        QCOMPARE(error, QStringLiteral("Live Fiber Check Failed: Live Light On The Fiber"));
        QVERIFY(log.contains(QStringLiteral("diagnostics failed")));
        QVERIFY(!log.contains(QStringLiteral("FAILED to write otdr configuration")));
        // The dark acquisition alone: the connection check never ran.
        QCOMPARE(m_platform.module()->passesFinished(), passes + 1);
        QVERIFY(applet()->traces()->isEmpty() || !QFileInfo::exists(applet()->fileManager()->filePathOf(applet()->traces()->at(0))));
        m_harness->render(QStringLiteral("fibres/live-light"));
    }
};

TESSARY_UI_TEST_MAIN(TestFibreScenarios)
#include "tst_fibrescenarios.moc"
