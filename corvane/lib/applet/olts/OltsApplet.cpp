/*
 * Runs a power meter and a light source as one instrument that shares a single wavelength. Device
 * notifications bind the handles and fill the two wavelength lists, which later decide what
 * setWavelength() and setLightSourceEnabled() accept. Opening locks both handles and replays the
 * cache into the devices; closing switches them off, refills the cache and unlocks. Getters and
 * setters ask for the locked interface on each call and fall back to the cache or do nothing
 * without it, so settings can be saved and restored while the applet is closed. Switching the
 * light source also restarts or stops the auto-off timer.
 */
#include "corvane/lib/applet/olts/OltsApplet.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/InstalledDevices.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvane {

namespace {

const char* const logger = "applet-olts";

// std::unique drops only adjacent repeats, so the sort must come first: 1550, 1310, 1550 becomes
// 1310, 1550. restoreApplet() relies on the order when it takes the first entry as the lowest
// wavelength.
QList<int> sortedUnique(QList<int> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

QString referenceKey(int wavelength)
{
    return QStringLiteral("referencePower/%1").arg(wavelength);
}

// Equal within a relative 1e-5 of the smaller magnitude.
bool nearlyEqual(qreal a, qreal b)
{
    // For 10 and 10.00005 the difference 0.00005 is within the tolerance 0.0001. If either value
    // is zero the tolerance is zero too, so only an exact match passes; NaN never matches.
    return std::abs(a - b) <= 1e-5 * std::min(std::abs(a), std::abs(b));
}

} // namespace

OltsApplet::OltsApplet(const Settings& settings, QObject* parent)
    : AbstractApplet(settings, parent)
{
    // This interval, five minutes, is replaced on each start, because resetLightSourceTimer()
    // passes its own value to start().
    m_lightSourceTimer.setInterval(300000);
    m_lightSourceTimer.setSingleShot(true);
}

OltsApplet::~OltsApplet() = default;

// --- Devices ---------------------------------------------------------------

void OltsApplet::handleDeviceInstalled(AbstractDevice* device)
{
    CLOG(TRACE, logger) << "handleDeviceInstalled";
    if (!device)
        return;
    // The first matching device wins; later ones are ignored until it is uninstalled. The two
    // branches are independent, so a device with both interfaces fills both handles.
    if (device->implements(MetaInterface<IPowerMeter>::identifier()) && !m_powerMeter.device()) {
        CLOG(INFO, logger) << "power meter device installed";
        m_powerMeter.bindDevice(device);
        m_powerMeter.connections().connect(device, SIGNAL(powerReadingChanged(qreal,qreal)), this,
                                           SIGNAL(powerReadingChanged(qreal,qreal)));
        // The list is read through the bound interface because a device may arrive while the
        // applet is closed and holds no lock.
        IPowerMeter* bound = m_powerMeter.boundInterface();
        m_powerMeterWavelengths = bound ? sortedUnique(bound->wavelengths()) : QList<int>();
        ui()->update();
    }
    if (device->implements(MetaInterface<ILightSource>::identifier()) && !m_lightSource.device()) {
        CLOG(INFO, logger) << "light source device installed";
        m_lightSource.bindDevice(device);
        ILightSource* bound = m_lightSource.boundInterface();
        m_lightSourceWavelengths = bound ? sortedUnique(bound->wavelengths()) : QList<int>();
        ui()->update();
    }
}

void OltsApplet::handleDeviceUninstalled(AbstractDevice* device)
{
    CLOG(TRACE, logger) << "handleDeviceUninstalled";
    // An unbound handle also has a null device, so a null argument would otherwise match it below
    // and run its branch.
    if (!device)
        return;
    if (device == m_powerMeter.device()) {
        CLOG(INFO, logger) << "power meter device uninstalled";
        m_powerMeter.connections().disconnect(device, this);
        m_powerMeterWavelengths.clear();
        m_powerMeter.bindDevice(nullptr);
        ui()->update();
    }
    if (device == m_lightSource.device()) {
        CLOG(INFO, logger) << "light source device uninstalled";
        m_lightSource.bindDevice(nullptr);
        m_lightSourceWavelengths.clear();
        // With the source gone there is nothing left to switch off, and stopping the timer makes
        // lightSourceRemainingTime() return -1.
        m_lightSourceTimer.stop();
        ui()->update();
    }
}

// --- Life cycle ------------------------------------------------------------

void OltsApplet::setup()
{
    CLOG(TRACE, logger) << "setup";
    qRegisterMetaType<PowerMode>("Corvane::OltsApplet::PowerMode");
    // Devices already present are bound before restore(), because restoreApplet() walks the
    // meter's wavelength list and setWavelength() rejects anything outside it; with an empty list
    // nothing but the power mode would be restored.
    const QList<AbstractDevice*> devices = InstalledDevices::list();
    for (AbstractDevice* device : devices)
        handleDeviceInstalled(device);
    restore();
    // The unique connection keeps a repeated setup() from making one time-out call the slot twice.
    connect(&m_lightSourceTimer, SIGNAL(timeout()), this, SLOT(onLightSourceTimeout()), Qt::UniqueConnection);
}

void OltsApplet::teardown()
{
    CLOG(TRACE, logger) << "teardown";
    save();
}

bool OltsApplet::openApplet()
{
    CLOG(TRACE, logger) << "openApplet";
    // The locks come first: the restore and the enabling below reach the devices through meter()
    // and source(), which give only locked interfaces.
    m_powerMeter.lock();
    m_lightSource.lock();
    restoreStateFromCache();
    setPowerMeterEnabled(true);
    return true;
}

bool OltsApplet::closeApplet()
{
    CLOG(TRACE, logger) << "closeApplet";
    // Everything up to the unlocking needs the devices still held. Once the meter is released,
    // saveStateToCache() would return early and leave the old values in the cache.
    setPowerMeterEnabled(false);
    setLightSourceEnabled(false);
    emit abortCalibration();
    saveStateToCache();
    m_powerMeter.unlock();
    m_lightSource.unlock();
    return true;
}

bool OltsApplet::saveApplet()
{
    CLOG(TRACE, logger) << "saveApplet";
    Settings s = settings();
    s.setValue(QStringLiteral("wavelength"), wavelength());
    s.setValue(QStringLiteral("powerMode"), int(m_powerMode));
    for (int w : qAsConst(m_powerMeterWavelengths)) {
        // Takes the live reference while the meter is held, otherwise the copy made at the last
        // close or restore; a wavelength missing from the cache is stored as 0.
        const float reference = meter() ? float(meter()->referencePower(w)) : m_referenceCache.value(w, 0.0f);
        // Nine significant digits give the single-precision value back exactly.
        s.setValue(referenceKey(w), QString::number(double(reference), 'g', 9));
    }
    return true;
}

bool OltsApplet::restoreApplet()
{
    CLOG(TRACE, logger) << "restoreApplet";
    const Settings s = settings();
    // References go in before the wavelength is set, so that the referencePowerChanged() sent by
    // setWavelength() carries the restored value.
    for (int w : qAsConst(m_powerMeterWavelengths)) {
        const float reference = s.value(referenceKey(w), 0).toFloat();
        if (meter())
            meter()->setReferencePower(w, reference);
        else
            m_referenceCache.insert(w, reference);
    }
    const int fallback = m_powerMeterWavelengths.isEmpty() ? 0 : m_powerMeterWavelengths.first();
    // A stored wavelength the present meter does not offer is dropped by setWavelength(), leaving
    // the current one in place.
    setWavelength(s.value(QStringLiteral("wavelength"), fallback).toInt());
    const int mode = s.value(QStringLiteral("powerMode"), 0).toInt();
    // Only a stored 1 selects Relative; any other number falls back to Absolute instead of being
    // cast to an invalid enum value.
    setPowerMode(mode == int(Relative) ? Relative : Absolute);
    return true;
}

// --- Cache -----------------------------------------------------------------

void OltsApplet::saveStateToCache()
{
    CLOG(TRACE, logger) << "saveStateToCache";
    IPowerMeter* held = meter();
    if (!held)
        return;
    m_cachedWavelength = held->wavelength();
    // Clearing first removes wavelengths of an earlier meter that the present one lacks.
    m_referenceCache.clear();
    const QList<int> all = held->wavelengths();
    for (int w : all)
        m_referenceCache.insert(w, float(held->referencePower(w)));
}

void OltsApplet::restoreStateFromCache()
{
    CLOG(TRACE, logger) << "restoreStateFromCache";
    // Blocks every signal of the applet until return, so listeners hear nothing of the changes
    // made here and must read the state themselves after opening.
    const QSignalBlocker blocker(this);
    IPowerMeter* held = meter();
    const bool meterDiffers = held && held->wavelength() != m_cachedWavelength;
    if (ILightSource* src = source()) {
        if (meterDiffers || src->wavelength() != m_cachedWavelength)
            setWavelength(m_cachedWavelength);
    } else if (meterDiffers) {
        setWavelength(m_cachedWavelength);
    }
    if (held) {
        for (auto it = m_referenceCache.cbegin(); it != m_referenceCache.cend(); ++it) {
            // The cache holds single precision and the meter may hold double, so an exact
            // comparison would rewrite references that differ only by rounding.
            if (!nearlyEqual(held->referencePower(it.key()), it.value()))
                held->setReferencePower(it.key(), it.value());
        }
    }
}

// --- Wavelength ------------------------------------------------------------

int OltsApplet::wavelength() const
{
    return meter() ? meter()->wavelength() : m_cachedWavelength;
}

QList<int> OltsApplet::wavelengths() const
{
    return m_powerMeterWavelengths;
}

void OltsApplet::setWavelength(int wavelength)
{
    CLOG(TRACE, logger) << "setWavelength" << "wavelength =" << wavelength;
    if (!m_powerMeterWavelengths.contains(wavelength))
        return;
    // Must run before the wavelength changes, since setLightSourceEnabled() ignores the call when
    // the source lacks the current wavelength. Going from 1310 to 850 with a source that has only
    // 1310, a later call would return early, leaving the timer running and sending no signal.
    setLightSourceEnabled(false);
    if (IPowerMeter* held = meter())
        held->setWavelength(wavelength);
    else
        m_cachedWavelength = wavelength;
    if (ILightSource* src = source()) {
        if (m_lightSourceWavelengths.contains(wavelength))
            src->setWavelength(wavelength);
        else
            src->setEnabled(false);
    }
    emit wavelengthChanged(wavelength);
    emit lightSourceInstalledChanged(isLightSourceInstalled());
    emit referencePowerChanged(referencePower());
}

// --- Power meter -----------------------------------------------------------

void OltsApplet::setPowerMeterEnabled(bool enabled)
{
    CLOG(TRACE, logger) << "setPowerMeterEnabled" << "enabled =" << enabled;
    IPowerMeter* held = meter();
    if (!held)
        return;
    held->setEnabled(enabled);
    // Reports the state read back from the meter, which may differ from the one requested.
    emit powerMeterEnableChanged(held->isEnabled());
}

bool OltsApplet::isPowerMeterEnabled() const
{
    return meter() && meter()->isEnabled();
}

qreal OltsApplet::absolutePowerReading() const
{
    // NaN compares unequal even to itself, so callers must detect a missing reading with an isnan
    // test.
    return meter() ? meter()->absolutePower() : std::numeric_limits<qreal>::quiet_NaN();
}

qreal OltsApplet::relativePowerReading() const
{
    return meter() ? meter()->relativePower() : std::numeric_limits<qreal>::quiet_NaN();
}

qreal OltsApplet::MeasuredPowerReading() const
{
    return meter() ? meter()->measuredPower() : std::numeric_limits<qreal>::quiet_NaN();
}

qreal OltsApplet::referencePower() const
{
    return meter() ? meter()->referencePower() : qreal(m_referenceCache.value(m_cachedWavelength, 0.0f));
}

qreal OltsApplet::referencePowerAtWavelength(int wavelength) const
{
    return meter() ? meter()->referencePower(wavelength) : qreal(m_referenceCache.value(wavelength, 0.0f));
}

void OltsApplet::setReferencePower(qreal referencePower)
{
    CLOG(TRACE, logger) << "setReferencePower" << "referencePower =" << referencePower;
    if (IPowerMeter* held = meter())
        held->setReferencePower(referencePower);
    else
        m_referenceCache.insert(m_cachedWavelength, float(referencePower));
    emit referencePowerChanged(referencePower);
}

void OltsApplet::setReferencePowerAtWavelength(int wavelength, qreal referencePower)
{
    CLOG(TRACE, logger) << "setReferencePowerAtWavelength" << "wavelength =" << wavelength
                        << "referencePower =" << referencePower;
    // Only the current wavelength's reference is announced, so that case goes through
    // setReferencePower(); references of other wavelengths change without a signal.
    if (wavelength == this->wavelength()) {
        setReferencePower(referencePower);
        return;
    }
    if (IPowerMeter* held = meter())
        held->setReferencePower(wavelength, referencePower);
    else
        m_referenceCache.insert(wavelength, float(referencePower));
}

void OltsApplet::buildCalibrationParameters(qreal slope, qreal intercept)
{
    CLOG(TRACE, logger) << "buildCalibrationParameters" << "slope =" << slope << " intercept =" << intercept;
    if (IPowerMeter* held = meter())
        held->calibrate(wavelength(), slope, intercept);
}

OltsApplet::PowerMode OltsApplet::powerMode() const
{
    return m_powerMode;
}

void OltsApplet::setPowerMode(PowerMode powerMode)
{
    CLOG(TRACE, logger) << "setPowerMode" << "powerMode =" << int(powerMode);
    m_powerMode = powerMode;
    emit powerModeChanged(powerMode);
}

// --- Light source ----------------------------------------------------------

bool OltsApplet::isLightSourceInstalled() const
{
    return m_lightSourceWavelengths.contains(wavelength());
}

bool OltsApplet::isLightSourceAvailable() const
{
    return source() != nullptr;
}

bool OltsApplet::isLightSourceDevice() const
{
    return m_lightSource.device() != nullptr;
}

bool OltsApplet::isLightSourceEnabled() const
{
    return source() && source()->isEnabled();
}

void OltsApplet::setLightSourceEnabled(bool enabled)
{
    CLOG(TRACE, logger) << "setLightSourceEnabled" << "enabled =" << enabled;
    ILightSource* src = source();
    if (!src || !isLightSourceInstalled())
        return;
    // The switch comes before the timer reset, which reads the source's state to decide whether to
    // start. Enabling a source that is already on therefore restarts the full time-out.
    src->setEnabled(enabled);
    resetLightSourceTimer();
    emit lightSourceEnableChanged(enabled);
}

bool OltsApplet::toggleLightSourceEnabled()
{
    CLOG(TRACE, logger) << "toggleLightSourceEnabled";
    setLightSourceEnabled(!isLightSourceEnabled());
    // Read back because the call above does nothing without a held source that offers the current
    // wavelength; the result is then the unchanged state.
    return isLightSourceEnabled();
}

int OltsApplet::lightSourceTimeout() const
{
    return m_lightSourceTimeout;
}

void OltsApplet::setLightSourceTimeout(int seconds)
{
    CLOG(TRACE, logger) << "setLightSourceTimeout" << "seconds =" << seconds;
    m_lightSourceTimeout = seconds;
    // A new time-out counts from now, not from when the source was switched on; zero or less
    // cancels a pending switch-off and leaves the source on.
    resetLightSourceTimer();
}

qint64 OltsApplet::lightSourceRemainingTime() const
{
    // The deadline keeps its old value after the timer stops, so the timer decides whether a
    // switch-off is pending.
    return m_lightSourceTimer.isActive() ? m_lightSourceDeadline.remainingTime() : -1;
}

void OltsApplet::resetLightSourceTimer()
{
    CLOG(TRACE, logger) << "resetLightSourceTimer";
    m_lightSourceTimer.stop();
    if (!isLightSourceEnabled() || m_lightSourceTimeout <= 0)
        return;
    // A time-out beyond the timer's range waits as long as the timer can
    // instead of wrapping to a negative interval that never starts it.
    const qint64 milliseconds = qint64(m_lightSourceTimeout) * 1000;
    // 300 seconds gives 300000 ms; 3000000 seconds would give 3000000000 ms and is cut to
    // 2147483647, about 24.8 days. The deadline takes the same cut value, so the remaining time
    // agrees with the timer.
    const int interval = int(std::min<qint64>(milliseconds, std::numeric_limits<int>::max()));
    m_lightSourceDeadline.setRemainingTime(interval);
    m_lightSourceTimer.start(interval);
}

void OltsApplet::onLightSourceTimeout()
{
    CLOG(TRACE, logger) << "onLightSourceTimeout";
    // Going through the normal switch also sends lightSourceEnableChanged(false), so listeners
    // learn of the automatic switch-off.
    setLightSourceEnabled(false);
}

} // namespace Corvane
