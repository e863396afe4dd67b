#include "corvane/lib/applet/otdr/OtdrApplet.h"

#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/applet/otdr/TracePostProcessor.h"
#include "corvane/lib/core/FuzzyCompare.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/device/otdr/scanner/AutoOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvane {

namespace {

const char* const logger = "applet-otdr";

// The event pass/fail limits as the settings keep them, below
// "event/qualifier/": the limits the OTDR settings screen shows and edits.
// The file may also hold limits per cause ("loss/bend", "loss/connector",
// "reflectance/splitter", ...): no screen shows or edits those, and a cause's
// limit goes before its type's, so a forgotten one would decide verdicts
// behind the user's back. They are neither read nor written.
struct LimitKey
{
    const char* key;
    int type; ///< TraceEvent::Type of a loss limit; -1 for the reflectance
};
const LimitKey limitKeys[] = {
    {"loss/nonreflective", TraceEvent::Nonreflective},
    {"loss/reflective", TraceEvent::Reflective},
    {"reflectance/reflective", -1},
};

float limitOf(const EventQualifier* q, const LimitKey& k)
{
    return k.type < 0 ? q->maximumReflectance() : q->maximumLoss(TraceEvent::Type(k.type));
}

QString qualifierKey(const char* key)
{
    return QStringLiteral("event/qualifier/") + QLatin1String(key);
}

QString modePrefix(FiberMode mode)
{
    return mode == Multimode ? QStringLiteral("multimode/") : QStringLiteral("singlemode/");
}

// A stored limit: absent is no limit (NaN); a value that is no number is
// logged with its key and is no limit either.
float readLimit(const Settings& s, const QString& key)
{
    const QVariant stored = s.value(key);
    if (!stored.isValid())
        return std::numeric_limits<float>::quiet_NaN();
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (ok)
        return float(value);
    CLOG(WARNING, logger) << "the stored event limit" << qUtf8Printable(s.root().isEmpty() ? key : s.root() + QLatin1Char('/') + key)
                          << "=" << qUtf8Printable(stored.toString()) << "is not a number - no limit is used";
    return std::numeric_limits<float>::quiet_NaN();
}

// A stored test parameter: the number under @p key when it converts and lies
// in [lowest, highest], else @p fallback; a stored value refused so is
// logged with its key, the first time @p first allows. An absent key gives
// @p fallback quietly.
template <typename FirstReport>
double readParameter(const Settings& s, const QString& key, double lowest, double highest, double fallback,
                     FirstReport first)
{
    const QVariant stored = s.value(key);
    if (!stored.isValid())
        return fallback;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (ok && std::isfinite(value) && value >= lowest && value <= highest)
        return value;
    if (!first(key, stored.toString()))
        return fallback;
    CLOG(WARNING, logger) << "the stored test parameter" << qUtf8Printable(s.root().isEmpty() ? key : s.root() + QLatin1Char('/') + key) << "="
                          << qUtf8Printable(stored.toString()) << "is out of range [" << lowest << "," << highest
                          << "] - the default" << fallback << "is used";
    return fallback;
}

// What a test starts from when its stored parameters are missing or out of
// range: the values the applet's settings are made with.
struct ModeDefaults
{
    int wavelength;
    int pulseWidth;
    double range;    ///< km
    double duration; ///< s
    double resolution;
};
constexpr ModeDefaults SinglemodeDefaults = {1550, 50, 5.0, 10.0, 1.0};
constexpr ModeDefaults MultimodeDefaults = {850, 100, 1.0, 10.0, 1.0};

QString fullKey(const Settings& s, const QString& key)
{
    return s.root().isEmpty() ? key : s.root() + QLatin1Char('/') + key;
}

// @p value when the module offers it, else the default when offered, else
// the first offer; a value refused so is logged with its key (once, as
// @p first decides). Nothing is checked while no module tells its offers
// (an empty list).
template <typename T, typename Same, typename FirstReport>
T offered(const Settings& s, const QString& key, T value, T fallback, const QList<T>& offers, Same same,
          FirstReport first)
{
    if (offers.isEmpty())
        return value;
    const auto isOffered = [&](T candidate) {
        return std::any_of(offers.cbegin(), offers.cend(), [&](T offer) { return same(offer, candidate); });
    };
    if (isOffered(value))
        return value;
    const T used = isOffered(fallback) ? fallback : offers.first();
    if (!first(key, QString::number(value)))
        return used;
    CLOG(WARNING, logger) << "the stored test parameter" << qUtf8Printable(fullKey(s, key)) << "=" << value
                          << "is not offered by the OTDR module - " << used << "is used";
    return used;
}

} // namespace

OtdrApplet::OtdrApplet(const Settings& settings, QObject* parent)
    : AbstractOtdrApplet(settings, parent)
{
    qRegisterMetaType<Corvane::OtdrApplet::ScanMode>("Corvane::OtdrApplet::ScanMode");
    registerTraceMetaTypes();
    setSinglemodeData(new StandardOtdrAppletData(Singlemode));
    setMultimodeData(new StandardOtdrAppletData(Multimode));
    m_fileManager = new TraceFileManager(this);
    m_fileManager->traces()->setObjectName(QStringLiteral("otdr applet traces"));
}

OtdrApplet::~OtdrApplet() = default;

// --- Test parameters ---------------------------------------------------------

StandardOtdrAppletData* OtdrApplet::data() const
{
    return qobject_cast<StandardOtdrAppletData*>(currentData());
}

int OtdrApplet::wavelength() const
{
    return data() ? data()->wavelength() : 0;
}

int OtdrApplet::pulseWidth() const
{
    return data() ? data()->pulseWidth() : 0;
}

float OtdrApplet::range() const
{
    return data() ? data()->range() : 0.0f;
}

float OtdrApplet::resolution() const
{
    return data() ? data()->resolution() : 0.0f;
}

float OtdrApplet::duration() const
{
    return data() ? data()->duration() : 0.0f;
}

float OtdrApplet::macrobend() const
{
    return data() ? data()->macrobend() : 0.0f;
}

float OtdrApplet::macrobendResult() const
{
    return data() ? data()->macrobendResult() : 0.0f;
}

void OtdrApplet::setWavelength(int wavelength)
{
    if (StandardOtdrAppletData* d = data())
        d->setWavelength(wavelength);
}

void OtdrApplet::setPulseWidth(int pulseWidth)
{
    if (StandardOtdrAppletData* d = data())
        d->setPulseWidth(pulseWidth);
}

void OtdrApplet::setRange(qreal range)
{
    if (StandardOtdrAppletData* d = data())
        d->setRange(range);
}

void OtdrApplet::setDuration(qreal duration)
{
    if (StandardOtdrAppletData* d = data())
        d->setDuration(duration);
}

void OtdrApplet::setMacrobend(qreal macrobend)
{
    if (StandardOtdrAppletData* d = data())
        d->setMacrobend(macrobend);
}

void OtdrApplet::setMacrobendResult(qreal result)
{
    if (StandardOtdrAppletData* d = data())
        d->setMacrobendResult(result);
}

void OtdrApplet::setResolution(qreal resolution)
{
    if (StandardOtdrAppletData* d = data())
        d->setResolution(resolution);
}

void OtdrApplet::handleCurrentDataChanged()
{
    StandardOtdrAppletData* d = data();
    if (!d)
        return;
    connect(d, SIGNAL(wavelengthChanged(int)), this, SIGNAL(wavelengthChanged(int)), Qt::UniqueConnection);
    connect(d, SIGNAL(pulseWidthChanged(int)), this, SIGNAL(pulseWidthChanged(int)), Qt::UniqueConnection);
    connect(d, SIGNAL(rangeChanged(qreal)), this, SIGNAL(rangeChanged(qreal)), Qt::UniqueConnection);
    connect(d, SIGNAL(resolutionChanged(qreal)), this, SIGNAL(resolutionChanged(qreal)), Qt::UniqueConnection);
    connect(d, SIGNAL(durationChanged(qreal)), this, SIGNAL(durationChanged(qreal)), Qt::UniqueConnection);
    connect(d, SIGNAL(macrobendChanged(qreal)), this, SIGNAL(macrobendChanged(qreal)), Qt::UniqueConnection);
    connect(d, SIGNAL(macrobendResultChanged(qreal)), this, SIGNAL(macrobendResultChanged(qreal)),
            Qt::UniqueConnection);
    emit wavelengthChanged(d->wavelength());
    emit pulseWidthChanged(d->pulseWidth());
    emit rangeChanged(d->range());
    emit resolutionChanged(d->resolution());
    emit durationChanged(d->duration());
    emit macrobendChanged(d->macrobend());
    emit macrobendResultChanged(d->macrobendResult());
}

// --- Modes and switches --------------------------------------------------------

void OtdrApplet::setScanMode(ScanMode mode)
{
    if (mode == m_scanMode)
        return;
    if (isRunning())
        abort();
    m_scanMode = mode;
    emit scanModeChanged(mode);
}

void OtdrApplet::setMeasurementMode(TraceMeasurementMode mode)
{
    if (mode == m_measurementMode)
        return;
    m_measurementMode = mode;
    emit measurementModeChanged(mode);
}

bool OtdrApplet::isRealtime() const
{
    return m_scannerManager && m_scannerManager->isRealtimeEnabled();
}

void OtdrApplet::setRealtime(bool realtime)
{
    CORVANE_CHECK(m_scannerManager, logger, return);
    // Every set is reported, a repeated one too: the screens take the
    // signal as the mode in force, not as a change.
    m_scannerManager->setRealtimeEnabled(realtime);
    emit realtimeChanged(realtime);
}

float OtdrApplet::realtimeRate() const
{
    return m_scannerManager ? m_scannerManager->realtimeRate() : 0.0f;
}

void OtdrApplet::setRealTimeRate(float rate)
{
    CORVANE_CHECK(m_scannerManager, logger, return);
    m_scannerManager->setRealtimeRate(rate);
}

bool OtdrApplet::isAnalysisEnabled() const
{
    return m_analysis && analyzer();
}

void OtdrApplet::setAnalysisEnabled(bool enabled)
{
    m_analysis = enabled;
    emit analysisEnabledChanged(enabled);
}

bool OtdrApplet::isProcessingEnabled() const
{
    return m_processing && postProcessor();
}

void OtdrApplet::setProcessingEnabled(bool enabled)
{
    CLOG(TRACE, logger) << "enabled =" << enabled;
    m_processing = enabled;
    emit processingEnabledChanged(enabled);
}

bool OtdrApplet::isAutoSaveEnabled() const
{
    return m_fileManager && m_autoSave;
}

void OtdrApplet::setScannerManager(OtdrAppletScannerManager* manager)
{
    if (manager == m_scannerManager.data())
        return;
    delete m_scannerManager.data();
    m_scannerManager = manager;
    if (manager) {
        manager->setApplet(this);
        manager->setParent(this);
    }
}

OtdrAppletScannerManager* OtdrApplet::scannerManager() const
{
    return m_scannerManager.data();
}

EventQualifier* OtdrApplet::eventQualifier() const
{
    return m_eventQualifier.data();
}

TraceListModel* OtdrApplet::traces() const
{
    return m_fileManager->traces();
}

void OtdrApplet::setEventQualifier(EventQualifier* qualifier)
{
    m_eventQualifier = qualifier;
    traces()->setEventQualifier(qualifier);
}

bool OtdrApplet::isRunning() const
{
    switch (state()) {
    case Diagnosing:
    case Preparing:
    case Scanning:
    case Processing:
    case Analyzing:
        return true;
    default:
        return false;
    }
}

// --- The test ------------------------------------------------------------------

void OtdrApplet::makeReady()
{
    setState(Ready);
}

void OtdrApplet::reportStartFailure(const char* reason)
{
    CLOG(WARNING, logger) << "FAILED to start the OTDR scan:" << reason;
    ui()->postMessage(QStringLiteral("The OTDR scan could not be started"), 0, false);
}

void OtdrApplet::start()
{
    CLOG(TRACE, logger) << "start";
    if (state() != Ready)
        return;
    // Nobody is there any more to see the test, and the device may already
    // be shut down: a start now would only fail, or outlive the program.
    if (m_closing) {
        CLOG(DEBUG, logger) << "no test begins: the applet is closing";
        return;
    }
    IOtdr* otdr = lockedOtdr();
    if (!otdr)
        return;
    AbstractOtdrScanner* scanner = m_scannerManager ? m_scannerManager->scanner(m_scanMode) : nullptr;
    // The device is never given a null scanner: it would drop the one it has.
    if (!scanner) {
        reportStartFailure("no scanner for the scan mode");
        return;
    }
    if (!otdr->setScanner(scanner)) {
        reportStartFailure("the device refused the scanner");
        return;
    }
    if (!m_scannerManager->configureScanner(m_scanMode)) {
        reportStartFailure("the scanner could not be configured");
        return;
    }
    auto* trace = new Trace(this);
    const float r = resolution();
    trace->setResolution(std::abs(r) <= 1e-5f ? 1.0f : r);
    traces()->append(trace);
    const QPointer<Trace> made = trace;
    if (scan(trace))
        return;
    // A start that failed takes its trace back: it holds no measurement,
    // and left in the list it would be saved as an empty file later.
    // Removing it from the list may already delete it.
    if (made)
        traces()->remove(made);
    if (made)
        made->deleteLater();
    // A failed diagnostic or scanner start has put the state to Error and
    // says so itself. A device that fails without telling (no wake-up,
    // already scanning, a start that timed out) reports nothing more, so a
    // running state it left behind is ended here, and the user is told.
    if (state() == Error)
        return;
    if (isRunning())
        makeReady();
    if (state() == Ready)
        reportStartFailure("the device did not start");
}

void OtdrApplet::abort()
{
    CLOG(TRACE, logger) << "abort";
    IOtdr* otdr = lockedOtdr();
    if (otdr && otdr->isScanning())
        otdr->quit();
    if (TracePostProcessor* processor = postProcessor()) {
        if (processor->isProcessing())
            processor->abort();
    }
    if (TraceAnalyzer* a = analyzer()) {
        if (a->isAnalyzing())
            a->abort();
    }
}

bool OtdrApplet::isFinishedMeasurement(const Trace* trace) const
{
    if (!trace)
        return false;
    for (const QPointer<Trace>& finished : m_finishedTraces) {
        if (finished.data() == trace)
            return true;
    }
    return false;
}

void OtdrApplet::finish(Trace* trace)
{
    if (trace && !isFinishedMeasurement(trace)) {
        m_finishedTraces.removeAll(QPointer<Trace>());
        m_finishedTraces.append(trace);
    }
    setState(Finished, trace);
    {
        QDebug dump = qDebug().nospace();
        dump << "IN OTDRAPPLET FINISH (TRACE)  ";
        const EventTable* events = trace ? trace->eventTable() : nullptr;
        const int n = events ? events->size() : 0;
        // Every event, the end of the fibre included.
        for (int i = 0; i < n; ++i) {
            const TraceEvent* event = events->at(i);
            dump << "\ni/type/placement/start/peak/end " << i << " " << int(event->type()) << " "
                 << int(event->placement()) << " " << event->location();
        }
    }
    if (isAutoSaveEnabled() && trace) {
        if (!m_fileManager->autoSave(trace)) {
            // The name the save tried: with the generated one taken, that is
            // another file, which this failure did not touch.
            const QString path = m_fileManager->lastSaveFilePath();
            CLOG(WARNING, logger) << "FAILED to save the trace automatically to" << qUtf8Printable(path) << "-"
                                  << qUtf8Printable(m_fileManager->errorString());
        }
    }
    emit scanFinished(trace);
}

// --- Device and processing reports ---------------------------------------------

void OtdrApplet::onOtdrDiagnosticsStarted()
{
    setState(Diagnosing);
}

void OtdrApplet::onOtdrDiagnosticsFinished(bool success, const QString& message)
{
    if (success)
        return;
    setErrorMessage(message);
    setState(Error, message);
}

void OtdrApplet::onOtdrPreparingStarted(Trace* trace)
{
    setState(Preparing, trace);
}

void OtdrApplet::onOtdrScanningStarted(Trace* trace)
{
    setState(Scanning, trace);
    emit scanStarted(trace);
}

void OtdrApplet::onOtdrScanningUpdate(Trace* trace, int current, int total)
{
    emit scanUpdated(trace, current, total);
}

void OtdrApplet::onOtdrScanningFinished(Trace* trace)
{
    // Nothing to process or analyse: the test ends here, without a trace
    // (neither processor nor analyzer would ever answer for it).
    if (!trace) {
        CLOG(WARNING, logger) << "the scan ended without its trace";
        finish(trace);
        return;
    }
    CLOG(TRACE, logger) << "processing enabled =" << isProcessingEnabled()
                        << " analysis enabled =" << isAnalysisEnabled();
    if (isProcessingEnabled())
        postProcessor()->process(trace);
    else if (isAnalysisEnabled())
        analyzer()->analyze(trace);
    else
        finish(trace);
}

void OtdrApplet::onOtdrAborted(Trace* trace)
{
    setState(Aborted, trace);
}

void OtdrApplet::onOtdrErrorOccured(int, const QString& message)
{
    abort();
    setErrorMessage(message);
    setState(Error, message);
}

void OtdrApplet::onProcessingStarted(Corvane::Trace* trace)
{
    if (state() == Scanning)
        setState(Processing, trace);
}

void OtdrApplet::onProcessingFinished(Corvane::Trace* trace)
{
    if (state() != Processing)
        return;
    if (isAnalysisEnabled())
        analyzer()->analyze(trace);
    else
        finish(trace);
}

void OtdrApplet::onProcessingAborted(Corvane::Trace* trace)
{
    if (state() == Processing)
        setState(Aborted, trace);
}

void OtdrApplet::onAnalyzerStarted(Corvane::Trace* trace)
{
    if (state() == Scanning || state() == Processing)
        setState(Analyzing, trace);
}

void OtdrApplet::onAnalyzerFinished(Corvane::Trace* trace, bool success)
{
    if (state() != Analyzing)
        return;
    if (!success) {
        // A trace the analysis refused (rather than one whose analysis was
        // aborted) ends the test without events: the user is told why.
        TraceAnalyzer* a = analyzer();
        QString message;
        if (a && !a->isAborted()) {
            const QString reason = a->failureReason();
            message = reason.isEmpty() ? QStringLiteral("No Events: Trace Not Analysed") : reason;
            CLOG(WARNING, logger) << "the analysis refused the trace:" << qUtf8Printable(reason);
        }
        setState(Aborted, trace, message);
        return;
    }
    finish(trace);
    if (trace && trace->eventTable())
        CLOG(DEBUG, logger) << trace->eventTable()->toString(false);
}

// --- Devices -------------------------------------------------------------------

bool OtdrApplet::beginActiveDeviceChange(AbstractDevice*)
{
    if (m_scannerManager) {
        m_scannerManager->setAutoScanner(nullptr);
        m_scannerManager->setManualScanner(nullptr);
    }
    return true;
}

void OtdrApplet::endActiveDeviceChange(AbstractDevice* device)
{
    const IOtdr* otdr = deviceHandle().boundInterface();
    if (!device || !m_scannerManager || !otdr)
        return;
    AbstractOtdrScanner* made = otdr->createAutoScanner(this);
    auto* automatic = qobject_cast<AutoOtdrScanner*>(made);
    if (!automatic || !m_scannerManager->setAutoScanner(automatic))
        delete made;
    made = otdr->createManualScanner(this);
    auto* manual = qobject_cast<ManualOtdrScanner*>(made);
    if (!manual || !m_scannerManager->setManualScanner(manual))
        delete made;
}

// --- Life cycle ----------------------------------------------------------------

void OtdrApplet::setup()
{
    CLOG(TRACE, logger) << "setup";
    m_closing = false;
    m_fileManager->setSerializerFactories(SerializerFactoryManager::applicationRegistry());
    AbstractOtdrApplet::setup();
    setState(Ready);
    restore();
}

void OtdrApplet::teardown()
{
    m_closing = true;
    AbstractOtdrApplet::teardown();
    if (QCoreApplication* application = QCoreApplication::instance())
        disconnect(application, nullptr, this, nullptr);
}

void OtdrApplet::shutdown()
{
    // Before the close: closing may run pending work (a key's wait that
    // ends, a test that was waited for), which must find nothing to begin.
    m_closing = true;
    AbstractOtdrApplet::shutdown();
}

void OtdrApplet::kill()
{
    m_closing = true;
    AbstractOtdrApplet::kill();
}

bool OtdrApplet::openApplet()
{
    CLOG(TRACE, logger) << "openApplet";
    if (traces()->isEmpty())
        m_fileManager->open(systemPath(QStringLiteral("/media/mmc/data/test.sor")));
    if (lockedOtdr())
        return true;
    ui()->postMessage(QStringLiteral("The OTDR module is currently busy"), 0, false);
    return false;
}

bool OtdrApplet::closeApplet()
{
    CLOG(TRACE, logger) << "closeApplet";
    IOtdr* otdr = lockedOtdr();
    if (otdr && otdr->isScanning()) {
        if (!m_abortOnClose) {
            ui()->postMessage(QStringLiteral("The OTDR module is currently scanning"), 0, false);
            return false;
        }
        abort();
    }
    save();
    deviceHandle().unlock();
    return true;
}

bool OtdrApplet::restoreApplet()
{
    CLOG(TRACE, logger) << "restoreApplet";
    const Settings s = settings();
    const auto first = [this](const QString& key, const QString& value) { return firstFallback(key, value); };
    for (FiberMode mode : {Singlemode, Multimode}) {
        auto* d = qobject_cast<StandardOtdrAppletData*>(mode == Singlemode ? singlemode() : multimode());
        if (!d)
            continue;
        const QString prefix = modePrefix(mode);
        const ModeDefaults& defaults = mode == Multimode ? MultimodeDefaults : SinglemodeDefaults;
        // Bounds no module goes beyond: a value outside them (a hand-edited
        // file, a sign lost) would leave the test without a setting to run.
        const QString wavelengthKey = prefix + QStringLiteral("wavelength");
        const QString pulseWidthKey = prefix + QStringLiteral("pulseWidth");
        const QString rangeKey = prefix + QStringLiteral("range");
        int wavelength = int(readParameter(s, wavelengthKey, 600, 1700, defaults.wavelength, first));
        int pulseWidth = int(readParameter(s, pulseWidthKey, 1, 100000, defaults.pulseWidth, first));
        float range = float(readParameter(s, rangeKey, 0.01, 1000, defaults.range, first));
        // A file carried over from an instrument with another module may
        // name settings this one lacks; a test on them could only fail.
        const auto sameInt = [](int a, int b) { return a == b; };
        wavelength = offered(s, wavelengthKey, wavelength, defaults.wavelength, d->wavelengths(), sameInt, first);
        pulseWidth = offered(s, pulseWidthKey, pulseWidth, defaults.pulseWidth, d->pulseWidths(), sameInt, first);
        range = offered(s, rangeKey, range, float(defaults.range), d->ranges(pulseWidth, QStringLiteral("km")),
                        fuzzyEqual, first);
        d->setWavelength(wavelength);
        d->setPulseWidth(pulseWidth);
        d->setRange(range);
        d->setDuration(float(readParameter(s, prefix + QStringLiteral("duration"), 0.1, 3600, defaults.duration, first)));
        d->setMacrobend(float(readParameter(s, prefix + QStringLiteral("macrobend"), 0, 100, 0, first)));
        d->setMacrobendResult(float(readParameter(s, prefix + QStringLiteral("macrobendResult"), -100, 100, 0, first)));
        d->setResolution(float(readParameter(s, prefix + QStringLiteral("resolution"), 0.001, 1000, defaults.resolution, first)));
    }
    m_autoSave = s.value(QStringLiteral("autosave/enabled"), false).toBool();
    m_fileManager->setAutoSaveDirectory(s.value(QStringLiteral("autosave/directory")).toString());
    const QString fileTemplate = s.value(QStringLiteral("autosave/filename")).toString();
    const QString problem = m_fileManager->autoSaveTemplateProblem(fileTemplate);
    if (problem.isEmpty()) {
        m_fileManager->setAutoSaveTemplate(fileTemplate);
    } else {
        CLOG(WARNING, logger) << "the auto-save file name template is refused:" << qUtf8Printable(problem)
                              << "- auto-save keeps the template" << qUtf8Printable(m_fileManager->autoSaveTemplate());
    }
    if (EventQualifier* q = m_eventQualifier.data()) {
        for (const LimitKey& k : limitKeys) {
            const float limit = readLimit(s, qualifierKey(k.key));
            if (k.type < 0)
                q->setMaximumReflectance(limit);
            else
                q->setMaximumLoss(limit, TraceEvent::Type(k.type));
        }
    }
    return AbstractOtdrApplet::restoreApplet();
}

bool OtdrApplet::saveApplet()
{
    CLOG(TRACE, logger) << "saveApplet";
    Settings s = settings();
    // Reals as double: readable in the file, and the float comes back exactly.
    for (FiberMode mode : {Singlemode, Multimode}) {
        auto* d = qobject_cast<StandardOtdrAppletData*>(mode == Singlemode ? singlemode() : multimode());
        if (!d)
            continue;
        const QString prefix = modePrefix(mode);
        s.setValue(prefix + QStringLiteral("wavelength"), d->wavelength());
        s.setValue(prefix + QStringLiteral("pulseWidth"), d->pulseWidth());
        s.setValue(prefix + QStringLiteral("range"), double(d->range()));
        s.setValue(prefix + QStringLiteral("duration"), double(d->duration()));
        s.setValue(prefix + QStringLiteral("macrobend"), double(d->macrobend()));
        s.setValue(prefix + QStringLiteral("macrobendResult"), double(d->macrobendResult()));
        s.setValue(prefix + QStringLiteral("resolution"), double(d->resolution()));
    }
    s.setValue(QStringLiteral("autosave/enabled"), isAutoSaveEnabled());
    s.setValue(QStringLiteral("autosave/directory"), m_fileManager->autoSaveDirectory());
    s.setValue(QStringLiteral("autosave/filename"), m_fileManager->autoSaveTemplate());
    if (const EventQualifier* q = m_eventQualifier.data()) {
        // A limit not set is no key: an absent key reads as no limit.
        for (const LimitKey& k : limitKeys) {
            const float limit = limitOf(q, k);
            if (std::isnan(limit))
                s.remove(qualifierKey(k.key));
            else
                s.setValue(qualifierKey(k.key), double(limit));
        }
    }
    return AbstractOtdrApplet::saveApplet();
}

} // namespace Corvane
