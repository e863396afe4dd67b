/*
 * Runs a device's power states, its installation on a host and its table of interfaces. The power
 * slots check the current state, call the subclass's perform step and change state through
 * setState(), which emits the signal. Installing runs setup(), a reset followed by a wakeup,
 * between the host's prepare and complete calls, and uninstalling runs teardown() in the same way.
 * A step that fails or throws leads to the host's abort call.
 */
#include "corvane/lib/device/AbstractDevice.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/AbstractBus.h"

#include <exception>

namespace Corvane {

namespace {

// An identifier is "name:version": exactly one colon.
bool isIdentifier(const QString& text)
{
    return text.count(QLatin1Char(':')) == 1;
}

// Runs a device's own install or uninstall step. Devices come from plug-ins:
// an exception out of their step is that step's failure, so the device goes
// down the abort path instead of leaving the host half-way through.
template<class Step>
bool runStep(const AbstractDevice* device, const char* what, Step step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        CLOG(WARNING, "device") << "FAILED" << what << "of device" << qUtf8Printable(device->name()) << ":"
                                << e.what();
    } catch (...) {
        CLOG(WARNING, "device") << "FAILED" << what << "of device" << qUtf8Printable(device->name())
                                << ": an exception that is no standard exception";
    }
    return false;
}

} // namespace

AbstractDevice::AbstractDevice(const Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    // The template deduces AbstractDevice for D, so the registered cast works for every subclass,
    // and IDevice is on offer before a subclass constructor runs.
    Interface<IDevice>::bind(this);
}

AbstractDevice::~AbstractDevice()
{
    // The table owns its interfaces. qDeleteAll() leaves the dead pointers in the map, hence the
    // clear().
    qDeleteAll(m_interfaces);
    m_interfaces.clear();
}

QString AbstractDevice::name() const
{
    return m_settings.value(QStringLiteral("name")).toString();
}

QString AbstractDevice::modelName() const
{
    return m_settings.value(QStringLiteral("model")).toString();
}

QString AbstractDevice::serialNumber() const
{
    return m_settings.value(QStringLiteral("serial")).toString();
}

QString AbstractDevice::description() const
{
    return m_settings.value(QStringLiteral("description")).toString();
}

IDevice::State AbstractDevice::state() const
{
    return m_state;
}

bool AbstractDevice::canSleep() const
{
    return true;
}

int AbstractDevice::errorCode() const
{
    return 0;
}

QString AbstractDevice::errorString() const
{
    return QString();
}

AbstractChannel* AbstractDevice::channel() const
{
    return m_channel;
}

int AbstractDevice::address() const
{
    // Goes through the virtual channel(), so a subclass that supplies its own channel also
    // determines the address.
    const AbstractChannel* attached = channel();
    return attached ? attached->index() : -1;
}

bool AbstractDevice::setup()
{
    // The order matters: a successful reset leaves the device Idle, from which wakeup() is
    // allowed. A killed device fails at reset() and so cannot be set up.
    return reset() && wakeup();
}

bool AbstractDevice::teardown()
{
    // A killed device is stopped for good: there is nothing left to shut
    // down, and shutdown() refuses it. Tearing it down must still succeed,
    // or a device stopped on the kill path could never be uninstalled and
    // would stay listed by its platform with its plug-in loaded.
    if (m_state == Killed)
        return true;
    return shutdown();
}

void AbstractDevice::setState(IDevice::State state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so directly connected slots already read the new state. They run
    // before the calling power slot returns, and a change they make shows in its result.
    m_state = state;
    emit stateChanged(int(state));
}

bool AbstractDevice::reset()
{
    if (m_state == Killed || !performReset())
        return false;
    // Receivers of reseted() still see the state from before the reset. Resetting an Idle device
    // emits this signal but no stateChanged().
    emit reseted();
    setState(Idle);
    return true;
}

bool AbstractDevice::sleep()
{
    // The state and canSleep() are tested first, so performSleep() runs only when sleeping is
    // allowed. A device already Asleep skips the step and gets true.
    if ((m_state == Awake || m_state == Idle) && canSleep() && performSleep())
        setState(Asleep);
    return m_state == Asleep;
}

bool AbstractDevice::wakeup()
{
    // A device that is ShutDown is refused here and needs reset() first; one already Awake gets
    // true without another step.
    if ((m_state == Asleep || m_state == Idle) && performWakeup())
        setState(Awake);
    return m_state == Awake;
}

bool AbstractDevice::shutdown()
{
    // Unlike sleep() and wakeup(), this repeats its step when the target state already holds: a
    // second call runs performShutdown() again, and the result stays true even if that step fails.
    if (m_state != Killed && performShutdown())
        setState(ShutDown);
    return m_state == ShutDown;
}

bool AbstractDevice::kill()
{
    // A failed performKill() leaves the old state and gives false. Once Killed, none of the power
    // slots leads out of it.
    if (m_state != Killed && performKill())
        setState(Killed);
    return m_state == Killed;
}

void AbstractDevice::install()
{
    if (m_installed || !m_platform || !m_platform->isInstalled())
        return;
    // The chain stops at the first failure: if setup() throws, runStep() gives false,
    // completeInstall() is skipped and abortInstall() follows. The host also gets the abort when
    // its own prepareToInstall() refused. isInstalled() stays false until the whole chain has
    // succeeded.
    m_installed = m_platform->prepareToInstall(this) && runStep(this, "setup", [this] { return setup(); })
        && m_platform->completeInstall(this);
    if (!m_installed)
        m_platform->abortInstall(this);
}

void AbstractDevice::uninstall()
{
    if (!m_installed || !m_platform || !m_platform->isInstalled())
        return;
    const bool done = m_platform->prepareToUninstall(this)
        && runStep(this, "teardown", [this] { return teardown(); }) && m_platform->completeUninstall(this);
    // A failed uninstall leaves the device marked as installed, so uninstall() can be tried again.
    m_installed = !done;
    if (!done)
        m_platform->abortUninstall(this);
}

DeviceInterface* AbstractDevice::interface(const QString& identifier) const
{
    return m_interfaces.value(identifier, nullptr);
}

QStringList AbstractDevice::interfaces() const
{
    QStringList names;
    // A name appears once per registered version, so "cam:1.0" and "cam:2.0" would list "cam"
    // twice.
    for (const DeviceInterface* deviceInterface : m_interfaces)
        names.append(deviceInterface->info().name);
    return names;
}

bool AbstractDevice::implements(const QString& nameOrIdentifier) const
{
    if (nameOrIdentifier.isEmpty())
        return false;
    if (isIdentifier(nameOrIdentifier))
        return m_interfaces.contains(nameOrIdentifier);
    for (const DeviceInterface* deviceInterface : m_interfaces) {
        if (deviceInterface->info().name == nameOrIdentifier)
            return true;
    }
    return false;
}

bool AbstractDevice::implements(const QString& nameOrIdentifier, const QString& version) const
{
    if (nameOrIdentifier.isEmpty())
        return false;
    if (version.isEmpty())
        return implements(nameOrIdentifier);
    // An identifier carries its own version, which must equal the argument: a registered "cam:1.0"
    // matches "1.0" but not "2.0".
    if (isIdentifier(nameOrIdentifier)) {
        return m_interfaces.contains(nameOrIdentifier)
            && nameOrIdentifier.section(QLatin1Char(':'), 1) == version;
    }
    // QMap iterates in ascending identifier order: the first match counts.
    for (const DeviceInterface* deviceInterface : m_interfaces) {
        // With "cam:1.0" and "cam:2.0" registered, asking for "cam" in version "2.0" gives false,
        // because "cam:1.0" comes first and decides.
        if (deviceInterface->info().name == nameOrIdentifier)
            return deviceInterface->info().version == version;
    }
    return false;
}

QString AbstractDevice::interfaceVersion(const QString& nameOrIdentifier) const
{
    if (nameOrIdentifier.isEmpty())
        return QString();
    // A version in the argument is dropped, so "cam:2.0" looks up "cam". Identifiers sort as text,
    // which puts "cam:10.0" ahead of "cam:2.0".
    const QString name = nameOrIdentifier.section(QLatin1Char(':'), 0, 0);
    for (const DeviceInterface* deviceInterface : m_interfaces) {
        if (deviceInterface->info().name == name)
            return deviceInterface->info().version;
    }
    return QString();
}

void AbstractDevice::bindInterface(const QString& identifier, DeviceInterface* deviceInterface)
{
    // Inserting under a taken identifier would overwrite the only pointer through which the
    // destructor deletes the earlier interface.
    if (!deviceInterface || m_interfaces.contains(identifier))
        return;
    m_interfaces.insert(identifier, deviceInterface);
}

void AbstractDevice::makeMutuallyExclusive(const QString& first, const QString& second)
{
    Q_UNUSED(first)
    Q_UNUSED(second)
}

} // namespace Corvane
