// One measurement end to end in the main program: the simulated module
// measures a known fibre, the OTDR device plug-in of the built tree turns the
// samples into a trace in dB, the measurement applet analyses it with the
// analysis plug-in and saves it through the ".sor" serializer; the saved file
// read back through the serializer shows the fibre. With the fibre
// disconnected and the connector check on, nothing is measured or saved. On
// a disk too full for the trace the save fails and the earlier file stays.

#include "corvane/lib/core/serializer/SerializerBuilder.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"

#include "FullDisk.h"
#include "SimulatedInstrument.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>

namespace {

// Single-mode fibre: 0.33 dB/km at 1310 nm, a 0.30 dB splice at 3 km, a
// 0.50 dB connector of -45 dB at 6 km and a reflective end at 12 km.
QByteArray scenario(bool connected)
{
    return "[fiber]\nlengthKm=12\ngroupIndex=1.4682\nfrontReflectance=-45\nendReflectance=-14\nconnected="
           + QByteArray(connected ? "true" : "false")
           + "\nechoes=false\n"
             "[attenuation]\n1310=0.33\n1550=0.19\n"
             "[backscatter]\n1310=-79.4\n1550=-81.7\n"
             "[splice]\ndistanceKm=3\nloss=0.3\n"
             "[connector]\ndistanceKm=6\nloss=0.5\nreflectance=-45\n"
             "[receiver]\ntimeScale=0\nseed=7\n";
}

constexpr double LightSpeedKmPerNs = 0.000299792458;

// Least-squares slope of the trace in dB per km between two locations.
double slope(const Corvane::Trace& trace, double fromKm, double toKm)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int first = qMax(0, trace.indexOf(float(fromKm)));
    const int last = qMin(trace.data().size() - 1, trace.indexOf(float(toKm)));
    for (int i = first; i <= last; ++i) {
        const double x = trace.locationOf(i);
        const double y = trace.data().at(i);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

const Corvane::TraceEvent* eventNear(const Corvane::Trace& trace, double km, double tolerance)
{
    const Corvane::TraceEvent* best = nullptr;
    for (const Corvane::TraceEvent* event : trace.eventTable()->toList()) {
        if (std::fabs(event->location() - km) <= tolerance
            && (!best || std::fabs(event->location() - km) < std::fabs(best->location() - km)))
            best = event;
    }
    return best;
}

} // namespace

class TestOtdrMeasurement : public QObject
{
    Q_OBJECT

private:
    // This program's own bus and simulated daemons: the programs it starts
    // find them through the environment they inherit.
    Tessary::Test::SimBus m_bus;
    QTemporaryDir* m_dir = nullptr;
    QString m_root;

    QString tree() const { return Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/lib/tessary"); }
    QString savedFile() const { return m_root + QStringLiteral("/traces/measurement.sor"); }

    // The instrument's tree in the test's root: the OTDR device plug-in, the
    // ".sor" serializer, the analysis plug-in, the test system applet and
    // the measurement applet.
    void prepare(bool connected, bool connectorCheck)
    {
        QVERIFY(AppTest::copyPluginFolder(tree() + QStringLiteral("/devices/otdr0"),
                                          m_root + QStringLiteral("/devices/otdr0")));
        QVERIFY(AppTest::copyPluginFolder(tree() + QStringLiteral("/serializer/bellcore"),
                                          m_root + QStringLiteral("/usr/lib/tessary/serializer/bellcore")));
        QVERIFY(AppTest::copyPluginFolder(tree() + QStringLiteral("/analysis"),
                                          m_root + QStringLiteral("/usr/lib/tessary/analysis")));
        const QString applets = m_root + QStringLiteral("/applets");
        QVERIFY(AppTest::writeSystemAppletLoader(applets, TESTAPPLET_SYSTEM));
        QVERIFY(AppTest::writeFile(applets + QStringLiteral("/measure.applet"),
                                   "name = measure\ntargets = corvane\nrequires = com.vexo.otdr\n"
                                   "wavelength = 1310\npulseWidth = 100\nrange = 20\nduration = 1\n"
                                   "connectorCheck = "
                                       + QByteArray(connectorCheck ? "1" : "0")
                                       + "\nanalysisPlugin = libotdranalysis.so\noutput = " + m_root.toUtf8()
                                       + "/traces\nload = sh load.sh " MEASUREMENT_APPLET
                                         " measure.settings\nunload = sh unload.sh\n"));
        QVERIFY(AppTest::writeFile(m_root + QStringLiteral("/fiber.ini"), scenario(connected)));
        QByteArray conf;
        for (const char* logger : {"tessaryapp", "device", "device-otdr", "platform", "applet-otdr", "default"})
            conf += AppTest::loggerSection(logger);
        QVERIFY(AppTest::writeFile(m_root + QStringLiteral("/verbose.conf"), conf));
    }

    // Runs the program until @p last is logged, then ends it with SIGTERM.
    // With @p fileSizeLimit, no file the program writes grows beyond it, as
    // on a disk that is full.
    QByteArray run(const QByteArray& last, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        AppTest::SimulatedInstrument instrument(QStringLiteral(PROGRAM), QStringLiteral(SIM_HARDWARE), m_root);
        instrument.setVariable(QStringLiteral("TESSARY_SIM_SCENARIO"), m_root + QStringLiteral("/fiber.ini"));
        bool started = false;
        if (fileSizeLimit == RLIM_INFINITY) {
            started = instrument.start();
        } else {
            // The program takes the limit from this process as it starts.
            Corvane::Test::FullDisk full(fileSizeLimit);
            if (!full.isActive())
                return "no file size limit";
            started = instrument.start();
        }
        if (!started)
            return "the program did not start: " + instrument.process().errorString().toUtf8();
        QProcess& program = instrument.process();
        QByteArray out;
        const bool seen = AppTest::waitForOutput(program, out, last, 120000);
        ::kill(pid_t(program.processId()), SIGTERM);
        AppTest::finish(program, out);
        if (!seen)
            out += "\n(never logged: " + last + ")";
        else if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            out += "\n(ended with status " + QByteArray::number(program.exitCode()) + ")";
        return out;
    }

private slots:
    void initTestCase()
    {
        APPTEST_START_SIMULATED_PLATFORM(m_bus);
    }

    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_root = QFileInfo(m_dir->path()).canonicalFilePath();
    }

    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void measuresAnalysesAndSaves()
    {
        prepare(true, true);
        QVERIFY(!QTest::currentTestFailed());
        const QByteArray out = run("saved trace:");
        QVERIFY2(AppTest::inOrder(out, {"installed device otdr on channel 0", "measurement: 1310 nm 100 ns 20 km",
                                        "scanner parameters:", "scan started", "scan finished:", "event 0 :",
                                        "saved trace: " + savedFile().toUtf8(), "destroying device: otdr"}),
                 out.constData());
        QVERIFY2(!out.contains("FAILED") && !out.contains("(ended with") && !out.contains("(never logged"),
                 out.constData());

        // The saved file, read back through the serializer.
        Corvane::SerializerFactoryManager registry;
        registry.addPluginDirectory(m_root + QStringLiteral("/usr/lib/tessary/serializer/bellcore"));
        QFile file(savedFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        Corvane::Trace trace(nullptr);
        QVERIFY(Corvane::SerializerBuilder::read(&file, &trace, registry));
        const Corvane::Trace::Data& data = trace.data();
        QVERIFY(data.size() > 1000);
        QCOMPARE(data.at(data.size() - 2), 0.0f);
        QCOMPARE(data.at(data.size() - 1), -35.0f);
        QCOMPARE(trace.wavelength(), 1310);
        QCOMPARE(trace.pulseWidth(), 100);

        // The backscatter falls by the fibre's attenuation between events.
        for (const auto& span : {qMakePair(0.5, 2.6), qMakePair(3.4, 5.6), qMakePair(6.4, 11.5)}) {
            const double dbPerKm = -slope(trace, span.first, span.second);
            QVERIFY2(std::fabs(dbPerKm - 0.33) <= 0.02,
                     qPrintable(QStringLiteral("%1 dB/km from %2 to %3 km").arg(dbPerKm).arg(span.first).arg(span.second)));
        }

        // Two pulse lengths in the fibre plus one sample.
        const double tolerance = 2.0 * 100.0 * LightSpeedKmPerNs / 1.4682 + double(trace.resolution());
        const Corvane::TraceEvent* splice = eventNear(trace, 3.0, tolerance);
        QVERIFY2(splice, qPrintable(QStringLiteral("no event at 3 km (tolerance %1 km)").arg(tolerance)));
        QVERIFY2(std::fabs(splice->loss() - 0.30) <= 0.1, qPrintable(QString::number(splice->loss())));
        const Corvane::TraceEvent* connector = eventNear(trace, 6.0, tolerance);
        QVERIFY2(connector, "no event at 6 km");
        QVERIFY2(std::fabs(connector->loss() - 0.50) <= 0.1, qPrintable(QString::number(connector->loss())));
        QVERIFY2(std::fabs(connector->reflectance() + 45.0) <= 2.0, qPrintable(QString::number(connector->reflectance())));
        QVERIFY2(eventNear(trace, 12.0, tolerance), "no event at the end");
    }

    // A disk too full for the trace fails the save, says so, and leaves the
    // trace saved before whole.
    void fullDiskKeepsTheSavedTrace()
    {
        prepare(true, false);
        QVERIFY(!QTest::currentTestFailed());
        const QByteArray before(512, 'o');
        QVERIFY(AppTest::writeFile(savedFile(), before));
        // The device's settings are in place already: the loader would
        // otherwise copy its shipped defaults (about 10 KiB) under the limit,
        // fail, and leave the instrument without the device.
        const QString deviceSettings = m_root + QStringLiteral("/etc/tessary/devices/otdr.settings");
        QVERIFY(QDir().mkpath(QFileInfo(deviceSettings).path()));
        QVERIFY(QFile::copy(tree() + QStringLiteral("/devices/otdr0/otdr.defaults"), deviceSettings));
        // Room for the rest the program writes as it starts, not for the
        // trace (about 10 KiB).
        const QByteArray out = run("trace: " + savedFile().toUtf8(), 4096);
        QVERIFY2(out.contains("FAILED to save the trace: " + savedFile().toUtf8()), out.constData());
        QVERIFY2(!out.contains("saved trace:") && !out.contains("(ended with") && !out.contains("(never logged"),
                 out.constData());
        QCOMPARE(Corvane::Test::fileContent(savedFile()), before);
    }

    void disconnectedFibreIsNotMeasured()
    {
        prepare(false, true);
        QVERIFY(!QTest::currentTestFailed());
        const QByteArray out = run("diagnostics:");
        QVERIFY2(out.contains("diagnostics: Connection Check Failed: Fiber Is Not Connected"), out.constData());
        QVERIFY2(out.contains("destroying device: otdr"), out.constData());
        QVERIFY2(!out.contains("scan started") && !out.contains("saved trace:"), out.constData());
        QVERIFY(!QFileInfo::exists(savedFile()));
    }
};

CORVANE_TEST_MAIN(TestOtdrMeasurement)
#include "tst_otdrmeasurement.moc"
