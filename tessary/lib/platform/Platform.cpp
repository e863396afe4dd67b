/*
 * Builds the platform's parts and hands them to the base class: the bus with two channels, power
 * management and the display. The device paths for I2C, SPI and the wheel come from the command
 * line first and from the settings where that gave none. The parts are built once, in the first
 * setup(), and stay until the destructor. The remaining methods read identity values from the
 * settings and work out a device's slot from its path.
 */
#include "tessary/lib/platform/Platform.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/plugin/DeviceFactoryManager.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/hal/bus/i2c/I2cBus.h"
#include "corvane/lib/hal/bus/spi/SpiBus.h"
#include "tessary/lib/platform/ApplicationSleepParticipants.h"
#include "tessary/lib/platform/Bus.h"
#include "tessary/lib/platform/ControlBus.h"
#include "tessary/lib/platform/DisplayManager.h"
#include "tessary/lib/platform/PowerManager.h"
#include "tessary/lib/platform/hal/WheelController.h"

#include <QCoreApplication>

namespace Tessary {

Platform::Platform(const Corvane::Settings& settings, QObject* parent)
    : AbstractPlatform(settings, parent)
    , m_spiBus(new Corvane::SpiBus)
    , m_i2cBus(new Corvane::I2cBus)
    , m_wheelController(new WheelController(this))
{
    connect(deviceFactoryManager(), &Corvane::FactoryManager::debugMessageReceived, this,
            &Platform::printDebugMessage);
}

// The power manager is a child of this object and would otherwise be deleted by the QObject
// destructor, after the members it depends on are gone. Both pointers are null if setup() never
// ran, which delete accepts.
Platform::~Platform()
{
    // The power manager asks the sleep participants until it goes; the bus
    // and its channels use the SPI and I2C buses.
    delete m_powerManager;
    delete m_ownBus;
}

QString Platform::modelName() const
{
    return settings().value(QStringLiteral("modelName")).toString();
}

QString Platform::serialNumber() const
{
    return settings().value(QStringLiteral("serialNumber")).toString();
}

QString Platform::manufacturer() const
{
    return settings().value(QStringLiteral("manufacturer")).toString();
}

// Unknown arguments, including the program's name, are skipped one at a time, and a repeated
// option overrides the earlier one. The word after a known option is taken as its value whatever
// it looks like: in "--i2c --spi x" the I2C device becomes "--spi" and "x" is skipped.
void Platform::applyArguments(const QStringList& arguments)
{
    QStringList rest = arguments;
    while (!rest.isEmpty()) {
        const QString option = rest.takeFirst();
        if (option != QLatin1String("--i2c") && option != QLatin1String("--spi") && option != QLatin1String("--wheel"))
            continue;
        // An option that comes last gets an empty value instead of reading past the end of the
        // list.
        const QString value = rest.isEmpty() ? QString() : rest.takeFirst();
        if (option == QLatin1String("--i2c"))
            m_i2cBus->setDevice(value);
        else if (option == QLatin1String("--spi"))
            m_spiBus->setDevice(value);
        else
            m_wheelController->setDevice(value);
    }
}

bool Platform::setup()
{
    // install() after uninstall() calls this again. teardown() closes
    // nothing, so what the first call built is still in place and stays: a
    // second bus would monitor the same GPIO lines, and replacing the sleep
    // participants would delete them under the first power manager, which
    // still answers the daemon's suspend requests.
    if (m_ownBus)
        return true;
    // Runs before the settings are consulted, because the checks below fill in only devices that
    // are still empty; this is what gives the command line precedence.
    applyArguments(QCoreApplication::arguments());
    const Corvane::Settings own = settings();
    if (m_i2cBus->device().isEmpty())
        m_i2cBus->setDevice(own.value(QStringLiteral("bus/i2c/device")).toString());
    if (m_spiBus->device().isEmpty())
        m_spiBus->setDevice(own.value(QStringLiteral("bus/spi/device")).toString());
    if (m_wheelController->device().isEmpty())
        m_wheelController->setDevice(own.value(QStringLiteral("input/wheel/device")).toString());
    CVLOG(2, "platform") << "i2c opened =" << m_i2cBus->isOpen();

    // A non-null m_ownBus is also what marks the setup as done for later calls.
    m_ownBus = new Bus;
    installBus(m_ownBus);
    // Must exist before the power manager, which is given a plain pointer to it.
    m_sleepParticipants.reset(new ApplicationSleepParticipants(this));
    m_powerManager = new PowerManager(m_sleepParticipants.get(), this);
    installPower(m_powerManager);
    installDisplay(new DisplayManager(this));
    return true;
}

bool Platform::teardown()
{
    return true;
}

void Platform::installBus(Bus* bus)
{
    // The pointers go in before install(), because Bus::setup() skips a bus that is not set.
    bus->setSpiBus(m_spiBus.get());
    bus->setI2cBus(m_i2cBus.get());
    bus->setControlBus(new ControlBus(this));
    // Each channel starts its interrupt monitor thread as soon as it is constructed, before the
    // bus is installed.
    bus->addChannel(new Channel(0, Channel0Gpio, bus));
    bus->addChannel(new Channel(1, Channel1Gpio, bus));
    // Only channel 0 gets the SPI socket; spi() on channel 1 returns null.
    bus->attachSpiBus(0);
    bus->install();
    setBus(bus);
    CVLOG(2, "platform") << "install bus:" << (this->bus() && this->bus()->isInstalled() ? "true" : "false");
}

void Platform::installPower(PowerManager* manager)
{
    setPower(manager);
    CVLOG(2, "platform") << "install power manager:" << static_cast<const void*>(manager);
}

void Platform::installDisplay(DisplayManager* manager)
{
    // A blocking write to the daemon; if it fails, that is logged and the manager is installed all
    // the same.
    manager->setEnabled(true);
    setDisplay(manager);
    CVLOG(2, "platform") << "install display manager:" << static_cast<const void*>(manager);
}

// The slot is the last character of the device's "path" setting: a path ending in "1" gives 1, one
// ending in "2" or a letter gives -1. Only that one character counts, so an ending of "10" gives
// 0.
int Platform::addressOf(const Corvane::AbstractDevice* device) const
{
    if (!device)
        return -1;
    const QString path = device->settings().value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return -1;
    bool ok = false;
    const int index = path.right(1).toInt(&ok, 10);
    return ok && (index == 0 || index == 1) ? index : -1;
}

void Platform::printDebugMessage(const QString& message)
{
    CLOG(DEBUG, "platform") << qUtf8Printable(message);
}

} // namespace Tessary
