/*
 * Runs the common part of an OTDR measurement applet: it tracks the measurement state, keeps one
 * data set for single mode and one for multimode, and binds the active device. The fibre mode
 * selects the current data set, that set's device becomes the active one, and device reports come
 * back through slots that subclasses override. Mode and device changes pass through setFiberMode()
 * and setActiveDevice(), where the subclass and the UI can each refuse. Both data sets must be
 * installed before setup(), which offers devices first, then restores settings, then configures
 * diagnostics. Commands take the interface lock on demand; queries read without it.
 */
#include "corvane/lib/applet/otdr/AbstractOtdrApplet.h"

#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"
#include "corvane/lib/applet/otdr/TracePostProcessor.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/device/InstalledDevices.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"

#include <cmath>

#include <QCoreApplication>

namespace Corvane {

namespace {

// Log category shared by the messages of this source file.
const char* const logger = "applet-otdr";

// Chooses the settings group from the data set's own mode, not from the applet's current one, so
// both sets can be saved and restored in one pass. Any mode other than Multimode lands under
// "singlemode/".
QString modePrefix(const OtdrAppletData* data)
{
    return data->fiberMode() == Multimode ? QStringLiteral("multimode/") : QStringLiteral("singlemode/");
}

// A stored number in [lowest, highest]; anything else (not a number, NaN,
// out of range) gives 0, the value of a fibre without launch cable or helix,
// with a line naming the key.
template <typename FirstReport>
double storedNumber(const Settings& s, const QString& key, double lowest, double highest, FirstReport first)
{
    const QVariant stored = s.value(key);
    // An absent key is the normal case on a first start, so it gives 0 without a log line.
    if (!stored.isValid())
        return 0;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    // Both bounds are allowed values. With the helix range 0 to 0.999, a stored "0.05" is returned
    // as it is, while "1.5" parses but fails the upper bound and "abc" already fails the
    // conversion; both of these end as 0.
    if (ok && std::isfinite(value) && value >= lowest && value <= highest)
        return value;
    // The caller decides whether this key and value still deserve a warning; the result is 0
    // either way, so only the logging depends on it.
    if (!first(key, stored.toString()))
        return 0;
    CLOG(WARNING, logger) << "the stored value" << qUtf8Printable(s.root().isEmpty() ? key : s.root() + QLatin1Char('/') + key) << "="
                          << qUtf8Printable(stored.toString()) << "is out of range [" << lowest << "," << highest
                          << "] - 0 is used";
    return 0;
}

} // namespace

AbstractOtdrApplet::AbstractOtdrApplet(const Settings& settings, QObject* parent)
    : AbstractApplet(settings, parent)
{
    // Both spellings: the device declares its signals with the short one
    // inside the namespace, the analyzer and the post-processor with the long one.
    qRegisterMetaType<Corvane::Trace*>("Trace*");
    // Qt finds the argument types of string-based connections by name when it has to queue a call,
    // so each spelling used in a SIGNAL or SLOT text needs its own registration.
    qRegisterMetaType<Corvane::Trace*>("Corvane::Trace*");
    qRegisterMetaType<Corvane::FiberMode>("Corvane::FiberMode");
    qRegisterMetaType<Corvane::Fiber>("Corvane::Fiber");
    qRegisterMetaType<Corvane::AbstractDevice*>("Corvane::AbstractDevice*");
}

AbstractOtdrApplet::~AbstractOtdrApplet()
{
    // Before the children go (the analyzer and post-processor are often
    // among them): a running analysis or processing is stopped and no longer
    // reports to this half-destroyed applet.
    setAnalyzer(nullptr);
    setPostProcessor(nullptr);
    // Gives the interface back last, so that another handle can lock the device once this applet
    // is gone.
    m_device.unlock();
}

// --- State machine -----------------------------------------------------------

void AbstractOtdrApplet::setState(int state, Trace* trace, const QString& message)
{
    // A repeated state is dropped together with its trace and message. A caller with a new error
    // text must therefore store it through setErrorMessage() as well, because setState(Error,
    // text) does nothing while the state is already Error.
    if (state == m_state)
        return;
    const int oldState = m_state;
    // Stored before anyone is told, so a receiver that calls state() reads the new value. The
    // event and the signal use the local numbers instead, and so still describe this transition if
    // a receiver moves the state on in the meantime.
    m_state = state;
    CLOG(DEBUG, logger) << "state" << oldState << "->" << state;
    OtdrStateChangeEvent event(state, oldState, trace, message);
    event.setAccepted(false);
    ui()->sendEvent(&event);
    emit stateChanged(state, oldState, message);
}

// The text is emptied before the state moves, so receivers of the Error to Ready change already
// find no message. In any other state only the text goes and nothing is announced.
void AbstractOtdrApplet::clearError()
{
    m_errorMessage.clear();
    if (m_state == Error)
        setState(Ready);
}

// Passing null just lets the present analyzer go. The member is a QPointer, so an analyzer deleted
// elsewhere reads as null here and is neither disconnected nor aborted.
void AbstractOtdrApplet::setAnalyzer(TraceAnalyzer* analyzer)
{
    if (analyzer == m_analyzer.data())
        return;
    if (TraceAnalyzer* old = m_analyzer.data()) {
        // Cut first: an analyzer that ends its run inside abort() must not
        // report to an applet that has already let it go.
        disconnect(old, nullptr, this, nullptr);
        if (old->isAnalyzing())
            old->abort();
    }
    // Replaced only after the old run has been aborted; until then analyzer() still returns the
    // old object.
    m_analyzer = analyzer;
    if (analyzer) {
        connect(analyzer, SIGNAL(started(Corvane::Trace*)), this, SLOT(onAnalyzerStarted(Corvane::Trace*)),
                Qt::UniqueConnection);
        connect(analyzer, SIGNAL(finished(Corvane::Trace*,bool)), this,
                SLOT(onAnalyzerFinished(Corvane::Trace*,bool)), Qt::UniqueConnection);
    }
}

// Follows the same order as setAnalyzer(): disconnect, abort, replace, connect. Because the old
// processor is disconnected first, its aborted() signal does not reach onProcessingAborted() when
// it is swapped out in the middle of a run.
void AbstractOtdrApplet::setPostProcessor(TracePostProcessor* processor)
{
    if (processor == m_postProcessor.data())
        return;
    if (TracePostProcessor* old = m_postProcessor.data()) {
        disconnect(old, nullptr, this, nullptr);
        if (old->isProcessing())
            old->abort();
    }
    m_postProcessor = processor;
    if (processor) {
        connect(processor, SIGNAL(started(Corvane::Trace*)), this, SLOT(onProcessingStarted(Corvane::Trace*)),
                Qt::UniqueConnection);
        connect(processor, SIGNAL(finished(Corvane::Trace*)), this, SLOT(onProcessingFinished(Corvane::Trace*)),
                Qt::UniqueConnection);
        connect(processor, SIGNAL(aborted(Corvane::Trace*)), this, SLOT(onProcessingAborted(Corvane::Trace*)),
                Qt::UniqueConnection);
    }
}

TraceAnalyzer* AbstractOtdrApplet::analyzer() const
{
    return m_analyzer.data();
}

TracePostProcessor* AbstractOtdrApplet::postProcessor() const
{
    return m_postProcessor.data();
}

OtdrAppletData* AbstractOtdrApplet::currentData() const
{
    return m_current.data();
}

// Locks and then reads back the result, so a failed lock shows up as a null interface. The lock
// stays held after the return; a caller that needs it only briefly must release it, as
// configureDiagnostics() does.
IOtdr* AbstractOtdrApplet::lockedOtdr()
{
    m_device.lock();
    return m_device.lockedInterface();
}

// Does not touch the applet's state: a subclass has to set Preparing, Scanning and so on from the
// device handlers or around this call. Unlike abort(), it does not take the lock itself but relies
// on the one already held.
bool AbstractOtdrApplet::scan(Trace* trace)
{
    IOtdr* otdr = m_device.lockedInterface();
    if (!otdr)
        return false;
    if (!otdr->wakeup()) {
        CLOG(WARNING, logger) << "failed to wake the OTDR device up";
        return false;
    }
    // The header is filled before the start so that the trace carries the fibre settings from its
    // first sample on. A null trace skips this and is passed to the device as it is.
    if (trace) {
        trace->header()->setHelixFactor(helixFactor());
        trace->header()->setLaunchOffset(launchDistance());
    }
    otdr->setDiagnosticsEnabled(true);
    return otdr->start(trace);
}

// Does nothing to the state when no interface can be locked or the device is idle, so it can be
// called without checking first. The lock it takes is kept.
void AbstractOtdrApplet::abort()
{
    IOtdr* otdr = lockedOtdr();
    if (otdr && otdr->isScanning()) {
        otdr->quit();
        // The device may also report the abort through onOtdrAborted(). Whichever call comes first
        // sets the state, and setState() drops the second as a repeat, so receivers see one change
        // to Aborted.
        setState(Aborted);
    }
}

void AbstractOtdrApplet::onOtdrDiagnosticsStarted() {}
void AbstractOtdrApplet::onOtdrDiagnosticsFinished(bool, const QString&) {}
void AbstractOtdrApplet::onOtdrPreparingStarted(Trace*) {}
void AbstractOtdrApplet::onOtdrPreparingFinished(Trace*) {}
void AbstractOtdrApplet::onOtdrScanningStarted(Trace*) {}
void AbstractOtdrApplet::onOtdrScanningUpdate(Trace*, int, int) {}
void AbstractOtdrApplet::onOtdrScanningFinished(Trace*) {}

void AbstractOtdrApplet::onOtdrAborted(Trace* trace)
{
    setState(Aborted, trace);
}

void AbstractOtdrApplet::onOtdrErrorOccured(int, const QString& message)
{
    // Stored before the state changes, so that whoever reacts to Error can already read
    // errorMessage(). It also keeps the newest text when a second error arrives while the state is
    // Error.
    setErrorMessage(message);
    setState(Error, message);
}

void AbstractOtdrApplet::onAnalyzerStarted(Trace*) {}
void AbstractOtdrApplet::onAnalyzerFinished(Trace*, bool) {}
void AbstractOtdrApplet::onProcessingStarted(Trace*) {}
void AbstractOtdrApplet::onProcessingFinished(Trace*) {}
void AbstractOtdrApplet::onProcessingAborted(Trace*) {}

void AbstractOtdrApplet::handleApplicationDataInserted(const QString&, const QVariant&) {}
void AbstractOtdrApplet::handleApplicationDataRemoved(const QString&) {}
void AbstractOtdrApplet::handleApplicationDataChanged(const QString&, const QVariant&) {}

// --- Life cycle --------------------------------------------------------------

void AbstractOtdrApplet::setup()
{
    CLOG(TRACE, logger) << "setup";
    const QList<AbstractDevice*> installed = InstalledDevices::list();
    // Devices come before the settings because setFiberMode() refuses a mode whose data set has no
    // device; a stored Multimode would otherwise be lost at each start.
    for (AbstractDevice* device : installed)
        offerDevice(device);
    restore();
    // Needed even after a restore: setFiberMode() configures the diagnostics only when the mode
    // really changes, so restored check flags for an unchanged mode reach the device here.
    configureDiagnostics();
}

void AbstractOtdrApplet::teardown()
{
    CLOG(TRACE, logger) << "teardown";
    close();
    if (QCoreApplication* application = QCoreApplication::instance())
        disconnect(application, nullptr, this, nullptr);
}

bool AbstractOtdrApplet::restoreApplet()
{
    CLOG(TRACE, logger) << "restoreApplet";
    // Looks at the bound interface without locking it. A scan in progress ends the restore before
    // any value is written, so the fibre settings cannot change under a running measurement.
    if (const IOtdr* otdr = m_device.boundInterface()) {
        if (otdr->isScanning()) {
            CLOG(WARNING, logger) << "FAILED to restore the fibre settings: the OTDR device is scanning";
            return false;
        }
    }
    const Settings s = settings();
    const QVariant storedMode = s.value(QStringLiteral("fiberMode"));
    // Only a value of the exact type FiberMode, as saveApplet() writes it, is accepted. A plain
    // integer 1 has another type and gives Singlemode, as a missing key does.
    const FiberMode mode = storedMode.userType() == qMetaTypeId<FiberMode>() ? storedMode.value<FiberMode>()
                                                                             : Singlemode;
    const auto first = [this](const QString& key, const QString& value) { return firstFallback(key, value); };
    // Both sets are filled before the mode is switched, so the values that updateCurrentData()
    // emits on a switch are the restored ones.
    for (OtdrAppletData* data : {m_singlemode.data(), m_multimode.data()}) {
        if (!data)
            continue;
        const QString prefix = modePrefix(data);
        const QVariant fiber = s.value(prefix + QStringLiteral("fiber"));
        // A missing entry or one of another type gives a default Fiber, so no value from before
        // the restore survives.
        data->setFiber(fiber.userType() == qMetaTypeId<Fiber>() ? fiber.value<Fiber>() : Fiber());
        data->setLaunchDistance(float(storedNumber(s, prefix + QStringLiteral("launchDistance"), 0, 1e6, first)));
        data->setHelixFactor(float(storedNumber(s, prefix + QStringLiteral("helixFactor"), 0, 0.999, first)));
        data->setConnectorCheckEnabled(s.value(prefix + QStringLiteral("connectorCheck"), false).toBool());
        data->setLiveFiberCheckEnabled(s.value(prefix + QStringLiteral("liveFiberCheck"), false).toBool());
    }
    setFiberMode(mode);
    // Covers a stored mode that was refused. With Multimode stored and only a single-mode device
    // present, the call above returns without effect, and this one finds Singlemode served and
    // leaves it; with no device at all the mode becomes invalid.
    constrainFiberModeToAvailableDevices();
    return true;
}

bool AbstractOtdrApplet::firstFallback(const QString& key, const QString& value)
{
    // Key and value together form the entry, so "multimode/helixFactor=2" is reported once, while
    // a later value of 3 under the same key is reported again. The set lives as long as the
    // applet.
    const QString fallback = key + QLatin1Char('=') + value;
    if (m_reportedFallbacks.contains(fallback))
        return false;
    m_reportedFallbacks.insert(fallback);
    return true;
}

// Writes both data sets, not just the current one, under the prefixes that restoreApplet() reads.
// The fibre and the mode are stored as typed variants because the restore checks their type.
bool AbstractOtdrApplet::saveApplet()
{
    CLOG(TRACE, logger) << "saveApplet";
    Settings s = settings();
    for (const OtdrAppletData* data : {m_singlemode.data(), m_multimode.data()}) {
        if (!data)
            continue;
        const QString prefix = modePrefix(data);
        s.setValue(prefix + QStringLiteral("fiber"), QVariant::fromValue(data->fiber()));
        // As double: the settings file keeps a readable number, and the float
        // comes back exactly.
        s.setValue(prefix + QStringLiteral("launchDistance"), double(data->launchDistance()));
        s.setValue(prefix + QStringLiteral("helixFactor"), double(data->helixFactor()));
        s.setValue(prefix + QStringLiteral("connectorCheck"), data->isConnectorCheckEnabled());
        s.setValue(prefix + QStringLiteral("liveFiberCheck"), data->isLiveFiberCheckEnabled());
    }
    s.setValue(QStringLiteral("fiberMode"), QVariant::fromValue(m_fiberMode));
    // The applet's values reach the file now; a failed write is the save's.
    return syncSettings(s, &m_settingsSaveFailure);
}

// --- Data sets ---------------------------------------------------------------

OtdrAppletData* AbstractOtdrApplet::singlemode() { return m_singlemode.data(); }
const OtdrAppletData* AbstractOtdrApplet::singlemode() const { return m_singlemode.data(); }
OtdrAppletData* AbstractOtdrApplet::multimode() { return m_multimode.data(); }
const OtdrAppletData* AbstractOtdrApplet::multimode() const { return m_multimode.data(); }

bool AbstractOtdrApplet::hasDevice(const OtdrAppletData* data)
{
    return data && data->device();
}

// The handler is chosen by comparing pointers with the two members, so the set must already be
// stored in its member; a set that is in neither is ignored. Unique connections make repeated
// calls harmless.
void AbstractOtdrApplet::connectDeviceChange(OtdrAppletData* data)
{
    if (data == m_singlemode.data())
        connect(data, SIGNAL(deviceChanged(Corvane::AbstractDevice*)), this,
                SLOT(handleSinglemodeDeviceChange(Corvane::AbstractDevice*)), Qt::UniqueConnection);
    else if (data == m_multimode.data())
        connect(data, SIGNAL(deviceChanged(Corvane::AbstractDevice*)), this,
                SLOT(handleMultimodeDeviceChange(Corvane::AbstractDevice*)), Qt::UniqueConnection);
}

void AbstractOtdrApplet::setSinglemodeData(OtdrAppletData* data)
{
    if (data == m_singlemode.data())
        return;
    // Cuts the device link as well as the forwarded value signals, so a replaced set can no longer
    // move the active device.
    if (m_singlemode)
        disconnect(m_singlemode.data(), nullptr, this, nullptr);
    // Must precede connectDeviceChange(), which recognises the set by this member.
    m_singlemode = data;
    if (data) {
        data->setObjectName(QStringLiteral("singlemode"));
        data->setParent(this);
        connectDeviceChange(data);
    }
    // A set for the other mode is only stored; it takes effect when setFiberMode() switches to it.
    if (m_fiberMode == Singlemode)
        updateCurrentData();
}

void AbstractOtdrApplet::setMultimodeData(OtdrAppletData* data)
{
    if (data == m_multimode.data())
        return;
    if (m_multimode)
        disconnect(m_multimode.data(), nullptr, this, nullptr);
    m_multimode = data;
    if (data) {
        data->setObjectName(QStringLiteral("multimode"));
        data->setParent(this);
        connectDeviceChange(data);
    }
    // As for single mode, the current data follows at once only when this set serves the present
    // mode.
    if (m_fiberMode == Multimode)
        updateCurrentData();
}

void AbstractOtdrApplet::updateCurrentData()
{
    if (OtdrAppletData* old = m_current.data()) {
        // Removes every link from the old set to the applet, including the device link, which is
        // why that one is made again right after.
        disconnect(old, nullptr, this, nullptr);
        // The data set still serves its mode when it is no longer current.
        connectDeviceChange(old);
    }
    // With InvalidFiberMode neither branch applies and the previous set stays current, so its
    // fibre settings remain readable while no device serves a mode.
    if (m_fiberMode == Singlemode)
        m_current = m_singlemode;
    else if (m_fiberMode == Multimode)
        m_current = m_multimode;
    OtdrAppletData* current = m_current.data();
    if (!current)
        return;

    // From here on the current set's signals are passed on as the applet's own; the other set's
    // value changes stay silent.
    connect(current, SIGNAL(fiberChanged(Corvane::Fiber)), this, SIGNAL(fiberChanged(Corvane::Fiber)),
            Qt::UniqueConnection);
    connect(current, SIGNAL(launchDistanceChanged(qreal)), this, SIGNAL(launchDistanceChanged(qreal)),
            Qt::UniqueConnection);
    connect(current, SIGNAL(helixFactorChanged(qreal)), this, SIGNAL(helixFactorChanged(qreal)),
            Qt::UniqueConnection);
    connect(current, SIGNAL(connectorCheckEnableChanged(bool)), this, SIGNAL(connectorCheckEnableChanged(bool)),
            Qt::UniqueConnection);
    connect(current, SIGNAL(liveFiberCheckEnableChanged(bool)), this, SIGNAL(liveFiberCheckEnableChanged(bool)),
            Qt::UniqueConnection);

    // Sent without comparing old and new values, since a listener of the applet cannot tell
    // otherwise that another set now stands behind the properties.
    emit fiberChanged(current->fiber());
    emit launchDistanceChanged(current->launchDistance());
    emit helixFactorChanged(current->helixFactor());
    emit connectorCheckEnableChanged(current->isConnectorCheckEnabled());
    emit liveFiberCheckEnableChanged(current->isLiveFiberCheckEnabled());
    // The hook runs when currentData() is already the new set but the active device is still the
    // previous one; the device change follows and can be refused on its own.
    handleCurrentDataChanged();
    setActiveDevice(current->device());
}

Fiber AbstractOtdrApplet::fiber() const
{
    return m_current ? m_current->fiber() : Fiber();
}

// Without a current data set the value is dropped, and the matching getter returns a default
// Fiber. The launch distance and helix setters behave alike, with 0 as the default.
void AbstractOtdrApplet::setFiber(const Fiber& fiber)
{
    if (m_current)
        m_current->setFiber(fiber);
}

float AbstractOtdrApplet::launchDistance() const
{
    return m_current ? m_current->launchDistance() : 0.0f;
}

void AbstractOtdrApplet::setLaunchDistance(float distance)
{
    if (m_current)
        m_current->setLaunchDistance(distance);
}

float AbstractOtdrApplet::helixFactor() const
{
    return m_current ? m_current->helixFactor() : 0.0f;
}

void AbstractOtdrApplet::setHelixFactor(float factor)
{
    if (m_current)
        m_current->setHelixFactor(factor);
}

bool AbstractOtdrApplet::isConnectorCheckEnabled() const
{
    return m_current && m_current->isConnectorCheckEnabled();
}

void AbstractOtdrApplet::setConnectorCheckEnabled(bool enabled)
{
    if (!m_current)
        return;
    m_current->setConnectorCheckEnabled(enabled);
    // Comes after the store because configureDiagnostics() reads the flag back from the current
    // data.
    configureDiagnostics();
}

bool AbstractOtdrApplet::isLiveFiberCheckEnabled() const
{
    return m_current && m_current->isLiveFiberCheckEnabled();
}

void AbstractOtdrApplet::setLiveFiberCheckEnabled(bool enabled)
{
    if (!m_current)
        return;
    m_current->setLiveFiberCheckEnabled(enabled);
    configureDiagnostics();
}

// --- Devices and fibre mode --------------------------------------------------

AbstractDevice* AbstractOtdrApplet::device() const
{
    return m_current ? m_current->device() : nullptr;
}

QList<FiberMode> AbstractOtdrApplet::installedFiberModes() const
{
    QList<FiberMode> modes;
    if (hasDevice(m_singlemode.data()))
        modes.append(Singlemode);
    if (hasDevice(m_multimode.data()))
        modes.append(Multimode);
    return modes;
}

// Asks the bound device itself, whereas the overload with a mode asks that mode's data set, which
// can hold a device that is not active.
QList<int> AbstractOtdrApplet::installedWavelengths() const
{
    const IOtdr* otdr = m_device.boundInterface();
    return otdr ? otdr->wavelengths() : QList<int>();
}

QList<int> AbstractOtdrApplet::installedWavelengths(FiberMode mode) const
{
    const OtdrAppletData* data = mode == Singlemode ? m_singlemode.data()
                                 : mode == Multimode ? m_multimode.data()
                                                     : nullptr;
    return data ? data->wavelengths() : QList<int>();
}

QList<int> AbstractOtdrApplet::wavelengths() const
{
    return m_current ? m_current->wavelengths() : QList<int>();
}

QList<int> AbstractOtdrApplet::pulseWidths() const
{
    return m_current ? m_current->pulseWidths() : QList<int>();
}

QList<float> AbstractOtdrApplet::ranges(int pulseWidth, const QString& units) const
{
    return m_current ? m_current->ranges(pulseWidth, units) : QList<float>();
}

QList<float> AbstractOtdrApplet::resolutions(int pulseWidth, float range) const
{
    return m_current ? m_current->resolutions(pulseWidth, range) : QList<float>();
}

void AbstractOtdrApplet::offerDevice(AbstractDevice* device)
{
    // Only a device that the list newly accepts goes on to the data sets.
    if (!m_devices.insert(device))
        return;
    // A temporary handle, separate from m_device, is enough to ask for the modes and leaves the
    // active binding alone.
    const Device<IOtdr> handle(device);
    const IOtdr* otdr = handle.boundInterface();
    const QList<FiberMode> modes = otdr ? otdr->modes() : QList<FiberMode>();
    // The first device to serve a mode keeps it. If A offers single mode and B offers both,
    // offering A and then B gives A to the single-mode set and B to the multimode set.
    if (m_singlemode && !m_singlemode->device() && modes.contains(Singlemode))
        m_singlemode->setDevice(device);
    if (m_multimode && !m_multimode->device() && modes.contains(Multimode))
        m_multimode->setDevice(device);
}

void AbstractOtdrApplet::handleDeviceInstalled(AbstractDevice* device)
{
    CLOG(TRACE, logger) << "handleDeviceInstalled";
    offerDevice(device);
    // Gives an applet without a valid mode its first one; a mode that already has a device is
    // kept, whatever the new device offers.
    constrainFiberModeToAvailableDevices();
}

void AbstractOtdrApplet::handleDeviceUninstalled(AbstractDevice* device)
{
    CLOG(TRACE, logger) << "handleDeviceUninstalled";
    if (m_devices.remove(device)) {
        // One device can serve both modes, so both sets are checked.
        if (m_singlemode && m_singlemode->device() == device)
            m_singlemode->setDevice(nullptr);
        if (m_multimode && m_multimode->device() == device)
            m_multimode->setDevice(nullptr);
    }
    constrainFiberModeToAvailableDevices();
}

void AbstractOtdrApplet::handleSinglemodeDeviceChange(AbstractDevice* device)
{
    // A device change in the set of the other mode must not disturb the active device; it is
    // picked up when that mode becomes current.
    if (m_fiberMode == Singlemode)
        setActiveDevice(device);
}

void AbstractOtdrApplet::handleMultimodeDeviceChange(AbstractDevice* device)
{
    if (m_fiberMode == Multimode)
        setActiveDevice(device);
}

void AbstractOtdrApplet::setActiveDevice(AbstractDevice* device)
{
    if (device == m_device.device())
        return;
    // The UI is asked before anything else happens, so that a refusal leaves
    // the applet exactly as it was (the subclass's hook has side effects).
    DeviceAboutToChangeEvent aboutToChange(device);
    aboutToChange.setAccepted(false);
    // The answer is read from isAllowed() below, not from the accepted flag.
    ui()->sendEvent(&aboutToChange);
    if (!aboutToChange.isAllowed()) {
        CLOG(DEBUG, logger) << "device change refused by the user interface";
        return;
    }
    if (!beginActiveDeviceChange(device))
        return;
    emit deviceAboutToChange(device);
    // Runs while the old device is still bound, so a scan is stopped on the device it was started
    // on.
    abort();

    // Only the applet's own connections go: the device's signals to the
    // platform and to other applets stay.
    if (AbstractDevice* old = m_device.device())
        m_device.connections().disconnect(old, this);
    // Released after abort(), which may just have taken the lock, and before the handle moves to
    // another device. The new device starts unlocked, and its lock is taken by the next command.
    m_device.unlock();
    m_device.bindDevice(device);
    // A null device is a valid argument: the applet is then left unbound, with no device signals,
    // and the change is still confirmed below.
    if (device) {
        DeviceConnectionManager& c = m_device.connections();
        const auto type = Qt::UniqueConnection;
        c.connect(device, SIGNAL(diagnosticsStarted()), this, SLOT(onOtdrDiagnosticsStarted()), type);
        c.connect(device, SIGNAL(diagnosticsFinished(bool,QString)), this,
                  SLOT(onOtdrDiagnosticsFinished(bool,QString)), type);
        c.connect(device, SIGNAL(preparingStarted(Trace*)), this, SLOT(onOtdrPreparingStarted(Trace*)), type);
        c.connect(device, SIGNAL(preparingFinished(Trace*)), this, SLOT(onOtdrPreparingFinished(Trace*)), type);
        c.connect(device, SIGNAL(scanningStarted(Trace*)), this, SLOT(onOtdrScanningStarted(Trace*)), type);
        c.connect(device, SIGNAL(scanningFinished(Trace*)), this, SLOT(onOtdrScanningFinished(Trace*)), type);
        c.connect(device, SIGNAL(updateAvailable(Trace*,int,int)), this,
                  SLOT(onOtdrScanningUpdate(Trace*,int,int)), type);
        c.connect(device, SIGNAL(aborted(Trace*)), this, SLOT(onOtdrAborted(Trace*)), type);
        c.connect(device, SIGNAL(errorOccured(int,QString)), this, SLOT(onOtdrErrorOccured(int,QString)), type);
    }
    endActiveDeviceChange(device);

    DeviceChangeEvent changed(device);
    changed.setAccepted(false);
    ui()->sendEvent(&changed);
    emit deviceChanged(device);
}

void AbstractOtdrApplet::setFiberMode(FiberMode mode)
{
    // Normalised first, so that any unknown number compares equal to an already invalid mode and
    // ends as no change.
    if (mode != Singlemode && mode != Multimode)
        mode = InvalidFiberMode;
    if (mode == m_fiberMode)
        return;
    if (mode == Singlemode && !hasDevice(m_singlemode.data()))
        return;
    if (mode == Multimode && !hasDevice(m_multimode.data()))
        return;
    // The subclass is asked before the UI here, the reverse of setActiveDevice(). An override must
    // therefore cope with a UI refusal after it has returned true, in which case
    // endFiberModeChange() is not called.
    if (!beginFiberModeChange(mode))
        return;
    FiberModeAboutToChangeEvent aboutToChange(mode);
    aboutToChange.setAccepted(false);
    ui()->sendEvent(&aboutToChange);
    if (!aboutToChange.isAllowed()) {
        CLOG(DEBUG, logger) << "fibre mode change refused by the user interface";
        return;
    }
    emit fiberModeAboutToChange(mode);
    // updateCurrentData() picks the set by this member, so it is stored first. When the switch
    // also changes the device, the UI receives 1019, then 1017 and 1018 for the device, and
    // finally 1020.
    m_fiberMode = mode;
    updateCurrentData();
    // Follows the device change so that the flags of the new set go to the newly active device.
    configureDiagnostics();
    endFiberModeChange();

    FiberModeChangeEvent changed(m_fiberMode);
    changed.setAccepted(false);
    ui()->sendEvent(&changed);
    emit fiberModeChanged(mode);
}

// Works through setFiberMode(), so a refusal by the subclass or the UI leaves the mode as it was.
// Single mode is preferred when no valid mode is set and both sets have a device.
void AbstractOtdrApplet::constrainFiberModeToAvailableDevices()
{
    const bool single = hasDevice(m_singlemode.data());
    const bool multi = hasDevice(m_multimode.data());
    switch (m_fiberMode) {
    case Singlemode:
        if (!single)
            setFiberMode(multi ? Multimode : InvalidFiberMode);
        break;
    case Multimode:
        if (!multi)
            setFiberMode(single ? Singlemode : InvalidFiberMode);
        break;
    default:
        if (single)
            setFiberMode(Singlemode);
        else if (multi)
            setFiberMode(Multimode);
        break;
    }
}

void AbstractOtdrApplet::configureDiagnostics()
{
    // Remembers whether the lock was held beforehand, since lockedOtdr() hides the difference.
    // Held by a running command, it stays held; free before, it is released again at the end, so
    // the device is not kept from other handles.
    const bool held = m_device.isLocked();
    IOtdr* otdr = lockedOtdr();
    if (!otdr)
        return;
    const QList<OtdrDiagnostic*> diagnostics = otdr->diagnostics();
    for (OtdrDiagnostic* diagnostic : diagnostics) {
        // The kind of diagnostic is found by its class; any other kind keeps its setting. Without
        // current data both flags read as false, which switches both checks off.
        if (auto* detector = qobject_cast<LiveFiberDetector*>(diagnostic))
            detector->setEnabled(isLiveFiberCheckEnabled());
        else if (auto* checker = qobject_cast<ConnectorChecker*>(diagnostic))
            checker->setEnabled(isConnectorCheckEnabled());
    }
    if (!held)
        m_device.unlock();
}

// Allows every change by default. An override that returns false stops the change before the
// signal, the abort and the rebinding.
bool AbstractOtdrApplet::beginActiveDeviceChange(AbstractDevice*)
{
    return true;
}

void AbstractOtdrApplet::endActiveDeviceChange(AbstractDevice*) {}

bool AbstractOtdrApplet::beginFiberModeChange(FiberMode)
{
    return true;
}

void AbstractOtdrApplet::endFiberModeChange() {}
void AbstractOtdrApplet::handleCurrentDataChanged() {}

} // namespace Corvane
