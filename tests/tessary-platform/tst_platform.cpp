/*
 * Drives the platform from its settings and command-line options through install, uninstall and
 * reinstall, with simulated buses, GPIO lines and daemons in place of hardware. initTestCase()
 * registers the simulated nodes once under "sim:" names, and init() gives each case an empty
 * settings file. A test then writes its settings, builds a Platform from them, applies options if
 * it has any, and installs; that order matters, as the node paths must be known when the buses are
 * opened. Later tests put a minimal device on the installed platform to check its channel, its
 * states and its part in sleep.
 */
#include "SimBus.h"
#include "TestMain.h"


#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/hal/bus/i2c/I2cBus.h"
#include "corvane/lib/hal/bus/spi/SpiBus.h"
#include "stand-ins/sim/SimGpio.h"
#include "stand-ins/sim/SimI2cBus.h"
#include "stand-ins/sim/SimSpiDevice.h"
#include "tessary/lib/platform/ApplicationSleepParticipants.h"
#include "tessary/lib/platform/Bus.h"
#include "tessary/lib/platform/DisplayManager.h"
#include "tessary/lib/platform/Platform.h"
#include "tessary/lib/platform/PowerManager.h"
#include "tessary/lib/platform/hal/WheelController.h"

#include <QSignalSpy>

using Corvane::Settings;
using Tessary::Platform;

namespace {

// The least a concrete device needs: it is never busy and its steps succeed at once, so the
// results in the tests come from the base class and the platform. The settings it is given can
// carry the "path" that decides its channel.
class PathDevice : public Corvane::AbstractDevice
{
    Q_OBJECT

public:
    explicit PathDevice(const Settings& settings) : AbstractDevice(settings) {}
    bool isBusy(const QString&) const override { return false; }

protected:
    bool performReset() override { return true; }
    bool performSleep() override { return true; }
    bool performWakeup() override { return true; }
    bool performShutdown() override { return true; }
    bool performKill() override { return true; }
};

// Exposes the product platform's protected steps to the tests.
class OpenPlatform : public Platform
{
    Q_OBJECT

public:
    using Platform::Platform;
    using Platform::addressOf;
};

} // namespace

// The instrument's platform on the simulated buses, GPIO lines and daemons:
// device paths from options and settings, set-up, and device addresses.
class TestPlatform : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    Settings m_system;
    // Raised by init() before each case, data rows included, so the first file is number 1. It
    // also names the device settings file in devicesGoToTheChannelTheirPathNames(), which keeps
    // its rows apart.
    int m_case = 0;

    // The platform sees its keys without the prefix: "platform/bus/spi/device" in the file is
    // "bus/spi/device" to it.
    Settings platformSettings() const { return m_system.rootedAt(QStringLiteral("platform")); }

private slots:
    void initTestCase()
    {
        if (!m_bus.start())
            QSKIP(qPrintable(m_bus.error()));
        // The tests name these nodes in settings and options. A "sim:" name that is not registered
        // here, such as "sim:missing", cannot be opened.
        Sim::registerDevice(QStringLiteral("sim:otdr0"), std::make_shared<Sim::SimulatedSpiDevice>());
        auto i2c = std::make_shared<Sim::SimulatedI2cBus>();
        i2c->attach(0x50, std::make_shared<Sim::SimulatedEeprom>());
        Sim::registerDevice(QStringLiteral("sim:i2c0"), i2c);
        // The returned lines are dropped here; setupBuildsTheHardware() fetches them again by the
        // same constants.
        Sim::SimulatedGpioLine::line(Platform::Channel0Gpio);
        Sim::SimulatedGpioLine::line(Platform::Channel1Gpio);
    }

    void init()
    {
        // A settings file of its own for each case.
        m_system = Settings(QDir::current().filePath(QStringLiteral("system-%1.settings").arg(++m_case)));
        m_system.setValue(QStringLiteral("platform/name"), QStringLiteral("tessary"));
    }

    void identityComesFromTheSettings()
    {
        m_system.setValue(QStringLiteral("platform/modelName"), QStringLiteral("T-100"));
        m_system.setValue(QStringLiteral("platform/serialNumber"), QStringLiteral("0042"));
        m_system.setValue(QStringLiteral("platform/manufacturer"), QStringLiteral("Vexo"));
        Platform platform(platformSettings());
        QCOMPARE(platform.name(), QStringLiteral("tessary"));
        QCOMPARE(platform.modelName(), QStringLiteral("T-100"));
        QCOMPARE(platform.serialNumber(), QStringLiteral("0042"));
        QCOMPARE(platform.manufacturer(), QStringLiteral("Vexo"));
        // Without settings the model name is empty rather than an error. The braces are needed:
        // with parentheses the line would declare a function.
        Platform bare{Settings()};
        QCOMPARE(bare.modelName(), QString());
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("i2c");
        QTest::addColumn<QString>("spi");
        QTest::addColumn<QString>("wheel");
        // Arguments that are not one of the three options, here "--devices" with its value, are
        // passed over and leave the paths empty.
        QTest::newRow("none") << QStringList{"tessaryapp", "--devices", "/d"} << QString() << QString() << QString();
        QTest::newRow("all") << QStringList{"tessaryapp", "--i2c", "sim:i2c0", "--x", "--spi", "sim:otdr0", "--wheel", "/nonexistent/wheel"}
                             << "sim:i2c0" << "sim:otdr0" << "/nonexistent/wheel";
        // An option takes the next argument whatever it looks like. "--spi" becomes the I2C path,
        // so "sim:otdr0" is left as a stray argument and the SPI path stays empty.
        QTest::newRow("value taken as it is") << QStringList{"--i2c", "--spi", "sim:otdr0"} << "--spi" << QString() << QString();
        QTest::newRow("last one wins") << QStringList{"--spi", "a", "--spi", "b"} << QString() << "b" << QString();
        // A final option without a value does not keep the earlier "a"; it clears the path.
        QTest::newRow("option last") << QStringList{"--spi", "a", "--spi"} << QString() << QString() << QString();
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, i2c);
        QFETCH(QString, spi);
        QFETCH(QString, wheel);
        Platform platform(platformSettings());
        platform.applyArguments(arguments);
        // The paths are already readable here, before any install().
        QCOMPARE(platform.i2cBus()->device(), i2c);
        QCOMPARE(platform.spiBus()->device(), spi);
        QCOMPARE(platform.wheelController()->device(), wheel);
    }

    void settingsFillWhatTheOptionsLeftEmpty()
    {
        m_system.setValue(QStringLiteral("platform/bus/spi/device"), QStringLiteral("sim:otdr0"));
        // This name is not registered, so the I2C bus could not be open below if the setting were
        // preferred to the option.
        m_system.setValue(QStringLiteral("platform/bus/i2c/device"), QStringLiteral("sim:unused"));
        Platform platform(platformSettings());
        // An option wins over the setting; "--spi" last leaves the SPI path empty.
        platform.applyArguments({QStringLiteral("--i2c"), QStringLiteral("sim:i2c0"), QStringLiteral("--spi")});
        platform.install();
        QVERIFY(platform.isInstalled());
        QCOMPARE(platform.i2cBus()->device(), QStringLiteral("sim:i2c0"));
        QCOMPARE(platform.spiBus()->device(), QStringLiteral("sim:otdr0"));
        QVERIFY(platform.i2cBus()->isOpen());
        QVERIFY(platform.spiBus()->isOpen());
        // Neither an option nor a setting names the wheel, so its path stays empty, and the
        // install succeeds all the same.
        QCOMPARE(platform.wheelController()->device(), QString());
    }

    void setupBuildsTheHardware()
    {
        m_system.setValue(QStringLiteral("platform/bus/spi/device"), QStringLiteral("sim:otdr0"));
        m_system.setValue(QStringLiteral("platform/bus/i2c/device"), QStringLiteral("sim:i2c0"));
        Platform platform(platformSettings());
        // Cleared just before the install, so that the "Set enabled" call looked for below must
        // come from install() itself.
        m_bus.clearCalls();
        Tessary::Test::LogCapture log("platform");
        platform.install();
        QVERIFY(platform.isInstalled());
        QVERIFY(log.contains(QStringLiteral("finished installing platform")));

        // The cast gives null for any other type, so this also checks that the platform built its
        // own kind of bus.
        auto* bus = qobject_cast<Tessary::Bus*>(platform.bus());
        QVERIFY(bus);
        QVERIFY(bus->isInstalled());
        QCOMPARE(bus->channelCount(), 2);
        QCOMPARE(bus->spiChannel(), 0);
        QVERIFY(bus->controlBus());
        // Only channel 0 has an SPI socket, in line with spiChannel() being 0; callers must expect
        // null for channel 1.
        QVERIFY(bus->spiSocket(0));
        QCOMPARE(bus->spiSocket(1), nullptr);
        auto* channel0 = qobject_cast<Tessary::Channel*>(bus->channel(0));
        auto* channel1 = qobject_cast<Tessary::Channel*>(bus->channel(1));
        QVERIFY(channel0 && channel1);
        QCOMPARE(channel0->index(), 0);
        QCOMPARE(channel1->index(), 1);
        // Each channel's interrupt monitor has its GPIO line prepared.
        QTRY_VERIFY_WITH_TIMEOUT(Sim::SimulatedGpioLine::line(Platform::Channel0Gpio)->isExported(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(Sim::SimulatedGpioLine::line(Platform::Channel1Gpio)->isExported(), 5000);

        QVERIFY(qobject_cast<Tessary::PowerManager*>(platform.power()));
        // As a child of the platform, the power manager is deleted together with it.
        QCOMPARE(platform.power()->parent(), &platform);
        auto* display = qobject_cast<Tessary::DisplayManager*>(platform.display());
        QVERIFY(display);
        // Installing switches the display on; the simulator records the write, and the state is
        // then read back through the client.
        QVERIFY(m_bus.calls().contains(QStringLiteral("/displayManager Set enabled(b) true")));
        QVERIFY(display->isEnabled());
    }

    // Installing again after an uninstall keeps the hardware of the first
    // set-up: one bus, one power manager with one inhibitor.
    void reinstallKeepsTheFirstSetup()
    {
        m_system.setValue(QStringLiteral("platform/bus/spi/device"), QStringLiteral("sim:otdr0"));
        Platform platform(platformSettings());
        platform.install();
        QVERIFY(platform.isInstalled());
        // Kept to compare the addresses after the second install: uninstall() ends the installed
        // state but must not delete or replace these objects.
        Corvane::AbstractBus* bus = platform.bus();
        Corvane::AbstractPowerManager* power = platform.power();
        Corvane::AbstractDisplayManager* display = platform.display();
        QVERIFY(bus && power && display);
        platform.uninstall();
        QVERIFY(!platform.isInstalled());

        m_bus.clearCalls();
        platform.install();
        QVERIFY(platform.isInstalled());
        QCOMPARE(platform.bus(), bus);
        QCOMPARE(platform.power(), power);
        QCOMPARE(platform.display(), display);
        // Counts children at any depth, so a second power manager would be found even if power()
        // still returned the first.
        QCOMPARE(platform.findChildren<Tessary::PowerManager*>().size(), 1);
        // The leading space ties the match to the start of the method name, so that a name merely
        // ending in "inhibit" is not counted. No entry means that the inhibitor was not registered
        // a second time.
        QCOMPARE(m_bus.calls().filter(QStringLiteral(" inhibit(")), QStringList());
        QVERIFY(bus->isInstalled());
    }

    void anUnopenableNodeDoesNotFailTheInstall()
    {
        m_system.setValue(QStringLiteral("platform/bus/spi/device"), QStringLiteral("sim:missing"));
        Platform platform(platformSettings());
        Tessary::Test::LogCapture log("platform");
        platform.install();
        // A node that cannot be opened shows in isOpen() alone; the platform and its bus still
        // count as installed. Code that uses the SPI bus therefore cannot take an installed
        // platform as proof of an open node.
        QVERIFY(platform.isInstalled());
        QVERIFY(!platform.spiBus()->isOpen());
        QVERIFY(platform.bus()->isInstalled());
        QVERIFY(log.contains(QStringLiteral("finished installing platform")));
    }

    void devicesGoToTheChannelTheirPathNames_data()
    {
        QTest::addColumn<QVariant>("path");
        QTest::addColumn<int>("address");
        // The last character of the path is the channel number: "otdr0" gives 0 and "otdr1" gives
        // 1.
        QTest::newRow("ends in 0") << QVariant(QStringLiteral("/usr/lib/tessary/devices/otdr0")) << 0;
        QTest::newRow("ends in 1") << QVariant(QStringLiteral("/usr/lib/tessary/devices/otdr1")) << 1;
        // The bus has channels 0 and 1, so a final 2 gives -1, the address for no channel, just
        // like a letter, an empty path or none.
        QTest::newRow("ends in 2") << QVariant(QStringLiteral("/devices/otdr2")) << -1;
        QTest::newRow("a letter") << QVariant(QStringLiteral("/devices/otdr")) << -1;
        QTest::newRow("empty") << QVariant(QString()) << -1;
        QTest::newRow("absent") << QVariant() << -1;
    }

    void devicesGoToTheChannelTheirPathNames()
    {
        QFETCH(QVariant, path);
        QFETCH(int, address);
        OpenPlatform platform(platformSettings());
        platform.install();
        Settings deviceSettings(QDir::current().filePath(QStringLiteral("device-%1.settings").arg(m_case)));
        deviceSettings.setValue(QStringLiteral("path"), path);
        PathDevice device(deviceSettings);
        // The address follows from the device's settings alone, before the device knows its
        // platform or is installed.
        QCOMPARE(platform.addressOf(&device), address);
        // The platform must be set before install(), which takes the address and channel from it.
        device.setPlatform(&platform);
        device.install();
        QVERIFY(device.isInstalled()); // also without a channel
        QCOMPARE(device.address(), address);
        // For -1 the device must hold whatever the bus returns for an address outside its
        // channels.
        QCOMPARE(device.channel(), platform.bus()->channel(address));
        device.uninstall();
        // Uninstalling lets go of the channel, so the pointer must not be used past this point.
        QCOMPARE(device.channel(), nullptr);
    }

    void sleepParticipantsAreThePlatformsDevices()
    {
        Platform platform(platformSettings());
        platform.install();
        // It has no path and so no channel to go to, yet it is still listed as a participant.
        PathDevice device{Settings()};
        device.setPlatform(&platform);
        device.install();
        QVERIFY(device.isInstalled());

        Tessary::ApplicationSleepParticipants participants(&platform);
        QCOMPARE(participants.devices(), QList<QObject*>{&device});
        // States are passed as plain integers by this interface. An installed device starts out
        // Awake.
        QCOMPARE(participants.deviceState(&device), int(Corvane::IDevice::Awake));
        QVERIFY(participants.deviceCanSleep(&device));
        QVERIFY(participants.sleepDevice(&device));
        // The state is read from the device itself, to show that the call took effect and did not
        // just return true.
        QCOMPARE(device.state(), Corvane::IDevice::Asleep);
        QVERIFY(participants.wakeDevice(&device));
        QCOMPARE(device.state(), Corvane::IDevice::Awake);
        QVERIFY(participants.resetDevice(&device));
        // A reset ends in Idle, not in the Awake state that the device had before it.
        QCOMPARE(device.state(), Corvane::IDevice::Idle);
        // Something that is no device is never put to sleep.
        QObject other;
        QVERIFY(!participants.sleepDevice(&other));
        // The test program has no framework application object: no applets.
        QVERIFY(participants.applets().isEmpty());
        QCOMPARE(participants.systemApplet(), nullptr);
        device.uninstall();
        // The list follows the platform's devices: uninstalling takes the device out without any
        // call on participants.
        QVERIFY(participants.devices().isEmpty());
    }
};

CORVANE_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
