/*
 * Presents a visual fault locator as one state with separate switches for light, flashing and
 * flashing period. Queries read the bound interface without taking the lock, and state() derives
 * its answer from the active and flashing flags at each call. Single commands go through
 * withLock(), and the device's own reports then raise the applet's signals. setState() may change
 * both flags in one step, so it mutes those reports, compares the flags before and after, and
 * emits the signals itself once the lock is given back.
 */
#include "corvane/lib/applet/vfl/VflApplet.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/InstalledDevices.h"

#include <QSignalBlocker>

namespace Corvane {

namespace {
const char* const logger = "applet-vfl";
} // namespace

VflApplet::VflApplet(const Settings& settings, QObject* parent)
    : AbstractApplet(settings, parent)
{
}

VflApplet::~VflApplet() = default;

// --- Queries ---------------------------------------------------------------

bool VflApplet::isEnabled() const
{
    const IVisibleFaultLocator* vfl = m_device.boundInterface();
    return vfl && vfl->isActive();
}

bool VflApplet::isModulated() const
{
    const IVisibleFaultLocator* vfl = m_device.boundInterface();
    return vfl && vfl->isFlashing();
}

int VflApplet::modulationPeriod() const
{
    const IVisibleFaultLocator* vfl = m_device.boundInterface();
    return vfl ? vfl->flashingPeriod() : 0;
}

VflApplet::State VflApplet::state() const
{
    const IVisibleFaultLocator* vfl = m_device.boundInterface();
    if (!vfl)
        return Unknown;
    // The active flag is tested first: a device that is set to flash but not active counts as Off,
    // and the flashing flag only separates Modulated from Constant.
    if (!vfl->isActive())
        return Off;
    return vfl->isFlashing() ? Modulated : Constant;
}

// --- Commands --------------------------------------------------------------

template<class Command>
void VflApplet::withLock(Command command)
{
    if (!m_device.lock())
        return;
    IVisibleFaultLocator* vfl = m_device.lockedInterface();
    if (vfl)
        command(vfl);
    // A command that changes nothing may bring no report, so the lock is given back here and not
    // left to acceptReport().
    m_device.unlock();
}

void VflApplet::setEnabled(bool enabled)
{
    CLOG(TRACE, logger) << "setEnabled" << "enabled =" << enabled;
    withLock([enabled](IVisibleFaultLocator* vfl) { vfl->setActive(enabled); });
}

void VflApplet::toggleEnabled()
{
    // With no device bound isEnabled() is false, so the toggle then asks for on.
    setEnabled(!isEnabled());
}

void VflApplet::setModulated(bool modulate)
{
    CLOG(TRACE, logger) << "setModulated" << "modulate =" << modulate;
    withLock([modulate](IVisibleFaultLocator* vfl) { vfl->setFlashing(modulate); });
}

void VflApplet::toggleModulated()
{
    setModulated(!isModulated());
}

void VflApplet::enable()
{
    setEnabled(true);
}

void VflApplet::disable()
{
    setEnabled(false);
}

void VflApplet::setModulationPeriod(int milliseconds)
{
    CLOG(TRACE, logger) << "setModulationPeriod" << "milliseconds =" << milliseconds;
    withLock([milliseconds](IVisibleFaultLocator* vfl) { vfl->setFlashingPeriod(milliseconds); });
}

void VflApplet::setState(State newState)
{
    CLOG(TRACE, logger) << "setState" << "state =" << int(newState);
    // Unknown describes a missing device and cannot be requested; asking for the current state
    // emits nothing and leaves the lock alone.
    if (newState == Unknown || newState == state())
        return;
    if (!m_device.lock())
        return;
    IVisibleFaultLocator* vfl = m_device.lockedInterface();
    bool wasEnabled = false;
    bool wasModulated = false;
    {
        const QSignalBlocker blocker(this);
        // A report that arrives during the switch would make acceptReport() unlock the device
        // between the two calls below; this flag makes it return early instead.
        m_changing = true;
        // The flags are read before the switch, as the comparison after it decides which signals
        // are emitted.
        wasEnabled = isEnabled();
        wasModulated = isModulated();
        switch (newState) {
        case Constant:
            // Flashing is set before the light goes on, here and for Modulated, so the light does
            // not start in the previous mode.
            vfl->setFlashing(false);
            vfl->setActive(true);
            break;
        case Modulated:
            vfl->setFlashing(true);
            vfl->setActive(true);
            break;
        case Off:
            // The flashing setting is left alone, so going from Modulated to Off changes the
            // active flag only, unless the device clears the other itself.
            vfl->setActive(false);
            break;
        case Unknown:
            break;
        }
        m_changing = false;
    }
    // Read back from the device while the lock is still held; the signals wait until it is
    // released, so a slot they call can issue its own command. From Off with flashing unset to
    // Modulated, that gives enabledChanged(true), modulatedChanged(true), then
    // stateChanged(Modulated).
    const bool enabled = isEnabled();
    const bool modulated = isModulated();
    m_device.unlock();
    if (enabled != wasEnabled)
        emit enabledChanged(enabled);
    if (modulated != wasModulated)
        emit modulatedChanged(modulated);
    emit stateChanged(newState);
}

void VflApplet::cycleState()
{
    CLOG(TRACE, logger) << "cycleState";
    // The cycle runs Constant, Modulated, Off and back to Constant; without a device there is
    // nothing to step.
    switch (state()) {
    case Unknown:
        return;
    case Constant:
        setState(Modulated);
        return;
    case Modulated:
        setState(Off);
        return;
    case Off:
        setState(Constant);
        return;
    }
}

// --- Device reports ----------------------------------------------------------

bool VflApplet::acceptReport()
{
    if (m_changing)
        return false;
    m_device.unlock();
    return true;
}

void VflApplet::handleActiveChanged(bool active)
{
    if (!acceptReport())
        return;
    emit enabledChanged(active);
    // The state is read afresh because one flag does not determine it: active = true means
    // Modulated when the device is also flashing and Constant otherwise.
    emit stateChanged(state());
}

void VflApplet::handleFlashingChanged(bool flashing)
{
    if (!acceptReport())
        return;
    emit modulatedChanged(flashing);
    emit stateChanged(state());
}

void VflApplet::handleFlashingPeriodChanged(int milliseconds)
{
    if (!acceptReport())
        return;
    // The period is no part of State, so no stateChanged follows.
    emit modulationPeriodChanged(milliseconds);
}

// --- Devices -----------------------------------------------------------------

void VflApplet::handleDeviceInstalled(AbstractDevice* device)
{
    // The first matching device stays bound; later ones are ignored until it is uninstalled.
    if (!device || m_device.device() || !device->implements(MetaInterface<IVisibleFaultLocator>::identifier()))
        return;
    CLOG(INFO, logger) << "vfl device installed" << static_cast<const void*>(device);
    m_device.bindDevice(device);
    // AbstractDevice is the static type here, so the signals are named by string and looked up on
    // the actual device at run time.
    connect(device, SIGNAL(visibleFaultLocatorActiveChanged(bool)), this, SLOT(handleActiveChanged(bool)));
    connect(device, SIGNAL(flashingChanged(bool)), this, SLOT(handleFlashingChanged(bool)));
    connect(device, SIGNAL(flashingPeriodChanged(int)), this, SLOT(handleFlashingPeriodChanged(int)));
    ui()->update();
}

void VflApplet::handleDeviceUninstalled(AbstractDevice* device)
{
    if (!device || device != m_device.device())
        return;
    CLOG(INFO, logger) << "vfl device uninstalled";
    m_device.connections().disconnect(device, this);
    m_device.bindDevice(nullptr);
    ui()->update();
}

// --- Applet ------------------------------------------------------------------

void VflApplet::setup()
{
    qRegisterMetaType<State>("Corvane::VflApplet::State");
    const QList<AbstractDevice*> devices = InstalledDevices::list();
    for (AbstractDevice* device : devices)
        handleDeviceInstalled(device);
    restore();
    // This request has to follow the loop above, since it acts on the device bound there.
    setState(Off);
}

void VflApplet::teardown()
{
    save();
}

bool VflApplet::openApplet()
{
    CLOG(TRACE, logger) << "openApplet";
    return true;
}

bool VflApplet::closeApplet()
{
    CLOG(TRACE, logger) << "closeApplet";
    return true;
}

bool VflApplet::saveApplet()
{
    return true;
}

bool VflApplet::restoreApplet()
{
    return true;
}

QDataStream& operator<<(QDataStream& stream, VflApplet::State state)
{
    return stream << qint32(state);
}

QDataStream& operator>>(QDataStream& stream, VflApplet::State& state)
{
    qint32 value = 0;
    stream >> value;
    // Values outside 1 to 3 become Unknown, so a stored 7 never turns into an invalid enumerator;
    // a failed read leaves 0, which is Unknown too.
    state = (value >= VflApplet::Off && value <= VflApplet::Modulated) ? VflApplet::State(value) : VflApplet::Unknown;
    return stream;
}

} // namespace Corvane
