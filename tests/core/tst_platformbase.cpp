/*
 * Checks how a platform and its devices work together when devices are installed, uninstalled,
 * deleted or fail. TestPlatform and SimpleDevice are minimal subclasses whose hooks return fixed
 * or switchable results, so a test can make one step fail. A device is first given its platform
 * with setPlatform(), then its own install() or uninstall() makes the platform update its device
 * list, emit its signals and start or stop relaying messages. The platform has to be installed
 * before its devices can be. Further tests cover the platform name, the device blacklist and the
 * device directory.
 */
#include "corvane/lib/core/plugin/DeviceFactoryManager.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/platform/AbstractPlatform.h"

#include "TestMain.h"

#include <QSignalSpy>

#include <stdexcept>

using Corvane::AbstractDevice;
using Corvane::AbstractPlatform;
using Corvane::Settings;

class TestPlatform : public AbstractPlatform
{
    Q_OBJECT

public:
    using AbstractPlatform::AbstractPlatform;
    QString modelName() const override { return QString(); }
    QString serialNumber() const override { return QString(); }
    QString manufacturer() const override { return QString(); }
    // Set to false before install() to make the platform's setup fail.
    bool setupResult = true;

protected:
    bool setup() override { return setupResult; }
    bool teardown() override { return true; }
    int addressOf(const Corvane::AbstractDevice*) const override { return -1; }
};

// The protected, non-virtual destructor prevents deleting a device through an interface pointer.
// The interface does not own the object.
class IFirst : public Corvane::Extends<Corvane::IDevice>
{
protected:
    ~IFirst() = default;
};
// The id given here is the string that installedInterfaces() lists and the tests look for.
CORVANE_META_INTERFACE(IFirst, "com.vexo.first", "0.1", "")

class ISecond : public Corvane::Extends<Corvane::IDevice>
{
protected:
    ~ISecond() = default;
};
CORVANE_META_INTERFACE(ISecond, "com.vexo.second", "0.1", "")

class SimpleDevice : public AbstractDevice, public Corvane::Implements<IFirst>, public Corvane::Implements<ISecond>
{
    Q_OBJECT

public:
    // Inheriting Implements<ISecond> is not enough for the interface to be offered: it also has to
    // be bound. With second set to false the device offers IFirst but not ISecond, which lets the
    // tests tell two devices of one class apart.
    explicit SimpleDevice(bool second) : AbstractDevice(Settings())
    {
        Corvane::Interface<IFirst>::bind(this);
        if (second)
            Corvane::Interface<ISecond>::bind(this);
    }
    bool isBusy(const QString&) const override { return false; }
    bool failTeardown = false;
    // Emits the device's own signal. The tests use it to see whether the platform passes messages
    // on.
    void say(const QString& text) { emit messagePosted(text); }

protected:
    bool performReset() override { return true; }
    bool performSleep() override { return true; }
    bool performWakeup() override { return true; }
    bool performShutdown() override { return true; }
    bool performKill() override { return true; }
    bool teardown() override { return !failTeardown; }
};

// The platform base as the application object uses it: installing and
// uninstalling devices through the host steps, the installed interfaces,
// the device blacklist and the platform name.
class TestPlatformBase : public QObject
{
    Q_OBJECT

private slots:
    void nameIsReadFromTheSettingsAndProtected()
    {
        Settings systemSettings(QDir::current().filePath(QStringLiteral("system.settings")));
        systemSettings.setValue(QStringLiteral("platform/name"), QStringLiteral("corvane"));
        // The platform sees only the "platform" group, so the key written as "platform/name" is
        // plain "name" to it.
        TestPlatform platform(systemSettings.rootedAt(QStringLiteral("platform")));
        QCOMPARE(platform.name(), QStringLiteral("corvane"));
        QVERIFY(platform.deviceFactoryManager()->platforms().contains(QStringLiteral("corvane")));
        Settings own = platform.settings();
        // Writing to the settings handed out by the platform must not rename it.
        own.setValue(QStringLiteral("name"), QStringLiteral("other"));
        QCOMPARE(platform.name(), QStringLiteral("corvane"));
    }

    void installRunsSetupOnce()
    {
        // The braces matter: with parentheses, TestPlatform failing(Settings()) would declare a
        // function instead of an object.
        TestPlatform failing{Settings()};
        failing.setupResult = false;
        failing.install();
        QVERIFY(!failing.isInstalled());
        TestPlatform platform{Settings()};
        platform.install();
        QVERIFY(platform.isInstalled());
    }

    void deviceDeletedElsewhereLeavesTheList()
    {
        TestPlatform platform{Settings()};
        platform.install();
        // Declared after the platform, so it is destroyed before it. The other tests keep the same
        // order, as devices may still be installed when the test ends.
        SimpleDevice kept(true);
        auto* deleted = new SimpleDevice(false);
        kept.setPlatform(&platform);
        deleted->setPlatform(&platform);
        kept.install();
        deleted->install();
        QCOMPARE(platform.devices().size(), 2);
        // Deleted while still installed, without uninstall(). The platform must drop the pointer
        // by itself, or its list would hold a dangling one.
        delete deleted;
        QCOMPARE(platform.devices(), QList<AbstractDevice*>{&kept});
        QVERIFY(platform.installedInterfaces().contains(QStringLiteral("com.vexo.first")));
    }

    void devicesComeAndGo()
    {
        TestPlatform platform{Settings()};
        SimpleDevice first(true);
        SimpleDevice second(false);
        first.setPlatform(&platform);
        second.setPlatform(&platform);
        first.install();
        QVERIFY(!first.isInstalled()); // the platform is not installed yet
        platform.install();

        // The spies are created after the refused attempt above, so the counts cover just the two
        // installs that follow.
        QSignalSpy about(&platform, &AbstractPlatform::aboutToInstallDevice);
        QSignalSpy installed(&platform, &AbstractPlatform::deviceInstalled);
        QSignalSpy messages(&platform, &AbstractPlatform::messagePosted);
        first.install();
        second.install();
        QCOMPARE(about.count(), 2);
        QCOMPARE(installed.count(), 2);
        QCOMPARE(platform.devices(), (QList<AbstractDevice*>{&first, &second}));
        // Both offer "com.vexo.first" (and the base interface): listed once,
        // in the order the devices came.
        const QStringList interfaces = platform.installedInterfaces();
        QCOMPARE(interfaces.count(QStringLiteral("com.vexo.first")), 1);
        QCOMPARE(interfaces.count(QStringLiteral("com.vexo.second")), 1);
        // Putting the list into a set removes duplicates. Equal sizes prove that no id at all is
        // listed twice, including the base interface.
        QCOMPARE(interfaces.count(), QSet<QString>(interfaces.begin(), interfaces.end()).size());
        first.say(QStringLiteral("hello"));
        QCOMPARE(messages.count(), 1);

        QSignalSpy aboutToUninstall(&platform, &AbstractPlatform::aboutToUninstallDevice);
        QSignalSpy uninstalled(&platform, &AbstractPlatform::deviceUninstalled);
        first.uninstall();
        QCOMPARE(aboutToUninstall.count(), 1);
        QCOMPARE(uninstalled.count(), 1);
        QCOMPARE(platform.devices(), QList<AbstractDevice*>{&second});
        // Only the first device had bound this interface, so it disappears with that device even
        // though another SimpleDevice remains.
        QVERIFY(!platform.installedInterfaces().contains(QStringLiteral("com.vexo.second")));
        first.say(QStringLiteral("not relayed"));
        QCOMPARE(messages.count(), 1);

        QSignalSpy failed(&platform, &AbstractPlatform::deviceUninstallFailed);
        second.failTeardown = true;
        second.uninstall();
        QVERIFY(second.isInstalled());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(platform.devices(), QList<AbstractDevice*>{&second});
        // After the failed uninstall the count must go from 1 to exactly 2. It would stay at 1 if
        // the relay had been cut, and reach 3 if it had been connected a second time.
        second.say(QStringLiteral("still relayed once"));
        QCOMPARE(messages.count(), 2);
    }

    void throwingReceiverAbortsTheInstall()
    {
        TestPlatform platform{Settings()};
        platform.install();
        SimpleDevice device(false);
        device.setPlatform(&platform);
        // Sender and receiver are in the same thread, so the lambda runs inside the emit and its
        // exception passes back into the running install. install() must catch it, report the
        // failure and take the device out of the list again.
        connect(&platform, &AbstractPlatform::deviceInstalled, this,
                [](AbstractDevice*) { throw std::runtime_error("receiver refuses"); });
        QSignalSpy failed(&platform, &AbstractPlatform::deviceInstallFailed);
        device.install();
        QVERIFY(!device.isInstalled());
        QCOMPARE(failed.count(), 1);
        QVERIFY(platform.devices().isEmpty());
    }

    void deviceBlacklist_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("listed");
        // A line without "=" is taken as a product filter, and blanks around it are removed.
        QTest::newRow("one word filters the product") << QStringList{" otdr "} << QStringList{"product = otdr"};
        // The listing differs from the input here: a bare word in the listing stands for a name
        // filter, while a bare word given as a line filters the product.
        QTest::newRow("a name filter is listed bare") << QStringList{"name = vfl"} << QStringList{"vfl"};
        QTest::newRow("other variables") << QStringList{"model=X1"} << QStringList{"model = X1"};
        // A filter needs exactly one "=" with text on both sides, so "a=b=c", "=x" and "y=" are
        // all dropped without affecting other lines.
        QTest::newRow("junk is ignored")
            << QStringList{"", "a=b=c", "=x", "y=", "  ", "\x01="} << QStringList();
        // Both lines become the same filter, so duplicates are found after parsing and not by
        // comparing the text.
        QTest::newRow("duplicates collapse") << QStringList{"otdr", "product = otdr"} << QStringList{"product = otdr"};
    }

    void deviceBlacklist()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, listed);
        TestPlatform platform{Settings()};
        platform.setDeviceBlacklist(lines);
        QStringList result = platform.deviceBlacklist();
        // Both lists are sorted because the test makes no demand on the order of the filters.
        result.sort();
        listed.sort();
        QCOMPARE(result, listed);
    }

    void deviceDirectory()
    {
        TestPlatform platform{Settings()};
        // The directory must exist first, since a missing one is not accepted. mkpath() also
        // succeeds if an earlier run has left it behind.
        QVERIFY(QDir().mkpath(QStringLiteral("devices")));
        platform.setDeviceDirectory(QStringLiteral("devices/../devices/"));
        // The path is stored absolute and cleaned: the ".." step and the trailing slash are gone.
        QCOMPARE(platform.deviceFactoryManager()->directory(), QDir::current().filePath(QStringLiteral("devices")));
        platform.setDeviceDirectory(QStringLiteral("missing"));
        // A directory that does not exist clears the earlier setting instead of leaving it in
        // force.
        QCOMPARE(platform.deviceFactoryManager()->directory(), QString());
    }
};

CORVANE_TEST_MAIN(TestPlatformBase)
#include "tst_platformbase.moc"
