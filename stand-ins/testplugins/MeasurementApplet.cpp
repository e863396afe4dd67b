// An applet plug-in for the program-level measurement tests, installed only
// in a test's own TESSARY_ROOT (its loader file requires "com.vexo.otdr").
// It does what the OTDR applet does for one measurement, no more: once
// installed it locks the OTDR device, sets up a manual scanner from its
// settings and starts; when the scan has finished it runs the analysis
// plug-in, saves the trace through the ".sor" serializer and logs each
// event and the file's path on "applet-otdr". Diagnostic failures and scan
// errors are logged as they come.
//
// Settings (loader variables): "wavelength" (nm), "pulseWidth" (ns),
// "range" (km), "duration" (s), "backscatter" (dB, the fibre's backscatter
// coefficient at the wavelength), "connectorCheck" (1 runs the pre-scan
// diagnostics), "output" (the folder of the saved file, made when missing)
// and "analysisPlugin" (as the OTDR applet's setting).

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/AbstractAppletFactory.h"
#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/application/CorvaneApplication.h"
#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/serializer/SerializerBuilder.h"
#include "corvane/lib/device/DeviceHandle.h"
#include "corvane/lib/device/otdr/IOtdr.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"

#include <QDataStream>
#include <QDir>
#include <QPointer>

#include <memory>

using Corvane::Trace;

namespace {

class MeasurementApplet : public Corvane::AbstractApplet
{
    Q_OBJECT

public:
    explicit MeasurementApplet(const Corvane::Settings& settings)
        : AbstractApplet(settings)
    {
    }

protected:
    void setup() override
    {
        auto* application = qobject_cast<Corvane::CorvaneApplication*>(QCoreApplication::instance());
        const QList<Corvane::AbstractDevice*> devices = application ? application->devices() : QList<Corvane::AbstractDevice*>();
        for (Corvane::AbstractDevice* device : devices) {
            if (device->implements(Corvane::MetaInterface<Corvane::IOtdr>::identifier())) {
                m_otdr.bindDevice(device);
                break;
            }
        }
        if (!m_otdr.lock()) {
            CLOG(WARNING, "applet-otdr") << "FAILED measurement: no OTDR device to lock";
            return;
        }
        Corvane::AbstractDevice* device = m_otdr.device();
        Corvane::DeviceConnectionManager& connections = m_otdr.connections();
        connections.connect(device, SIGNAL(diagnosticsFinished(bool,QString)), this,
                            SLOT(onDiagnosticsFinished(bool,QString)));
        connections.connect(device, SIGNAL(scanningStarted(Trace*)), this, SLOT(onScanningStarted(Trace*)));
        connections.connect(device, SIGNAL(scanningFinished(Trace*)), this, SLOT(onScanningFinished(Trace*)));
        connections.connect(device, SIGNAL(aborted(Trace*)), this, SLOT(onAborted(Trace*)));
        connections.connect(device, SIGNAL(errorOccured(int,QString)), this, SLOT(onErrorOccured(int,QString)));
        // The install pass goes on first; the measurement starts from the event loop.
        QMetaObject::invokeMethod(this, "measure", Qt::QueuedConnection);
    }

    void teardown() override
    {
        if (Corvane::IOtdr* otdr = m_otdr.lockedInterface()) {
            if (otdr->isScanning())
                otdr->quit();
            otdr->setScanner(nullptr);
        }
        m_otdr.unlock();
    }

private slots:
    void measure()
    {
        Corvane::IOtdr* otdr = m_otdr.lockedInterface();
        if (!otdr)
            return;
        const int wavelength = settings().value(QStringLiteral("wavelength"), 1310).toInt();
        const int pulseWidth = settings().value(QStringLiteral("pulseWidth"), 100).toInt();
        const float range = settings().value(QStringLiteral("range"), 20).toFloat();
        const float duration = settings().value(QStringLiteral("duration"), 1).toFloat();
        const bool connectorCheck = settings().value(QStringLiteral("connectorCheck"), 0).toInt() != 0;
        const Corvane::FiberMode mode = otdr->wavelengths(Corvane::Multimode).contains(wavelength)
                                            ? Corvane::Multimode
                                            : Corvane::Singlemode;

        m_scanner = qobject_cast<Corvane::ManualOtdrScanner*>(otdr->createManualScanner(this));
        if (!m_scanner) {
            CLOG(WARNING, "applet-otdr") << "FAILED measurement: the device gives no manual scanner";
            return;
        }
        Corvane::Fiber fiber(mode);
        fiber.setIor(wavelength, 1.4682f);
        fiber.setBackscatter(wavelength, settings().value(QStringLiteral("backscatter"), -79.4).toFloat());
        m_scanner->setFiber(fiber);
        m_scanner->setWavelength(wavelength);
        m_scanner->setPulseWidth(pulseWidth);
        m_scanner->setRange(range);
        m_scanner->setDuration(duration);
        m_scanner->setResolution(otdr->resolutions(mode, pulseWidth, range).value(0, 1.0f));
        m_scanner->setUpdatesEnabled(false);
        // The diagnostics come disabled; the connector check is switched on
        // as the OTDR applet's setting would.
        for (Corvane::OtdrDiagnostic* diagnostic : otdr->diagnostics()) {
            if (qobject_cast<Corvane::ConnectorChecker*>(diagnostic))
                diagnostic->setEnabled(connectorCheck);
        }
        otdr->setDiagnosticsEnabled(connectorCheck);
        if (!otdr->setScanner(m_scanner)) {
            CLOG(WARNING, "applet-otdr") << "FAILED measurement: the device refuses the scanner";
            return;
        }
        m_trace = new Trace(this);
        CLOG(INFO, "applet-otdr") << "measurement:" << wavelength << "nm" << pulseWidth << "ns" << range << "km";
        if (!otdr->start(m_trace))
            CLOG(WARNING, "applet-otdr") << "measurement did not start";
    }

    void onDiagnosticsFinished(bool passed, const QString& message)
    {
        if (!passed)
            CLOG(WARNING, "applet-otdr") << "diagnostics:" << qUtf8Printable(message);
    }

    void onScanningStarted(Trace*) { CLOG(INFO, "applet-otdr") << "scan started"; }

    void onAborted(Trace*) { CLOG(WARNING, "applet-otdr") << "scan aborted"; }

    void onErrorOccured(int code, const QString& message)
    {
        CLOG(WARNING, "applet-otdr") << "scan error" << code << ":" << qUtf8Printable(message);
    }

    void onScanningFinished(Trace* trace)
    {
        CLOG(INFO, "applet-otdr") << "scan finished:" << (trace ? trace->data().size() : 0) << "samples";
        if (!trace)
            return;
        m_analyzer.reset(Corvane::OtdrAnalysisPluginLoader::createAnalyzer(settings()));
        if (!m_analyzer) {
            saveTrace(trace);
            return;
        }
        connect(m_analyzer.get(), SIGNAL(finished(Corvane::Trace*,bool)), this,
                SLOT(onAnalysisFinished(Corvane::Trace*,bool)));
        m_analyzer->analyze(trace);
    }

    void onAnalysisFinished(Corvane::Trace* trace, bool success)
    {
        if (!success)
            CLOG(WARNING, "applet-otdr") << "analysis failed";
        const QList<Corvane::TraceEvent*> events = trace->eventTable()->toList();
        for (int i = 0; i < events.size(); ++i) {
            const Corvane::TraceEvent* event = events.at(i);
            CLOG(INFO, "applet-otdr") << "event" << i << ":" << int(event->type()) << "at" << event->location()
                                      << "km, loss" << event->loss() << "dB, reflectance" << event->reflectance()
                                      << "dB";
        }
        saveTrace(trace);
    }

private:
    void saveTrace(Trace* trace)
    {
        const QString folder = settings().value(QStringLiteral("output"), QStringLiteral(".")).toString();
        QDir().mkpath(folder);
        const QString path = QDir(folder).absoluteFilePath(QStringLiteral("measurement.sor"));
        Corvane::SerializerFactoryManager* registry = Corvane::CorvaneApplication::serializerFactories();
        // The old file stays whole unless the new one is on the disk whole.
        Corvane::AtomicFile file(path);
        bool saved = registry && file.open();
        if (saved) {
            QDataStream stream(file.device());
            saved = Corvane::SerializerBuilder::write(stream, trace, QStringLiteral("sor"), *registry)
                    && stream.status() == QDataStream::Ok;
            saved = saved ? file.commit() : (file.cancel(), false);
        }
        if (saved)
            CLOG(INFO, "applet-otdr") << "saved trace:" << qUtf8Printable(path);
        else
            CLOG(WARNING, "applet-otdr") << "FAILED to save the trace:" << qUtf8Printable(path);
    }

    Corvane::Device<Corvane::IOtdr> m_otdr;
    QPointer<Corvane::ManualOtdrScanner> m_scanner;
    QPointer<Trace> m_trace;
    std::unique_ptr<Corvane::TraceAnalyzer> m_analyzer;
};

} // namespace

class MeasurementAppletFactory : public Corvane::AbstractAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)

protected:
    Corvane::AbstractApplet* buildApplet(const Corvane::Settings& settings) override
    {
        return new MeasurementApplet(settings);
    }
};

#include "MeasurementApplet.moc"
