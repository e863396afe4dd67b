/*
 * Drives device objects through their public calls and checks which states, return values, signals
 * and step sequences come out. Fake devices and a fake host write each step they run into a log
 * and can be told to fail a step by name, so a test can compare the whole order of an install or
 * uninstall, including the abort path. Table-driven tests take their rows from the matching _data
 * function. The remaining tests cover interface lookup by name or identifier, identity read from
 * settings, and who deletes interfaces and cast objects.
 */
#include "corvane/lib/device/AbstractDevice.h"

#include "FakeDevice.h"
#include "TestMain.h"

#include <QSignalSpy>

#include <stdexcept>

using Corvane::AbstractDevice;
using Corvane::DeviceInterface;
using Corvane::IDevice;

// An interface of the tests' own, offered only by ProbeDevice.
class IProbe : public Corvane::Extends<IDevice>
{
public:
    virtual int probeValue() const = 0;

protected:
    // Protected, so outside code cannot delete an object through an IProbe pointer; a probe goes
    // away with the device that implements it.
    ~IProbe() = default;
};
// The name and version given here are what lookups use: the identifier is the two joined by a
// colon, "com.vexo.testprobe:0.2".
CORVANE_META_INTERFACE(IProbe, "com.vexo.testprobe", "0.2", "probe interface of the tests")

class ProbeDevice : public FakeDevice, public Corvane::Implements<IProbe>
{
    Q_OBJECT

public:
    // Passing this as a ProbeDevice pointer lets bind() know the concrete class, which the
    // registered cast later needs to get from a device back to IProbe. The FakeDevice part is
    // already constructed at this point.
    ProbeDevice() { Corvane::Interface<IProbe>::bind(this); }
    int probeValue() const override { return 42; }
};

// A plug-in device whose own install or uninstall step throws.
class ThrowingDevice : public FakeDevice
{
    Q_OBJECT

public:
    QString throwing; // "setup" or "teardown"

protected:
    bool setup() override
    {
        // Throws before FakeDevice::setup() is reached, so "setup" does not appear in the log.
        // That is why the "setup throws" row expects abortInstall directly after prepareToInstall.
        if (throwing == QLatin1String("setup"))
            throw std::runtime_error("setup exploded");
        return FakeDevice::setup();
    }
    bool teardown() override
    {
        // As in setup(), the throw comes before the base step, so the log goes from
        // prepareToUninstall straight to abortUninstall.
        if (throwing == QLatin1String("teardown"))
            throw std::runtime_error("teardown exploded");
        return FakeDevice::teardown();
    }
};

// Records the host steps a device calls, and can refuse any of them.
class FakeHost : public Corvane::DeviceHost
{
public:
    // The host's own state, not the device's. With false, install() and uninstall() on a device
    // are expected to do nothing at all.
    bool installed = true;
    // Keyed by step name. A name that is missing reads as false through value(), so steps succeed
    // unless a test says otherwise.
    QHash<QString, bool> fails;
    // Not owned, and may be null, in which case steps go unrecorded. Most install tests point it
    // at the device's own log, so that host and device steps end up interleaved in one list in the
    // order they ran.
    QStringList* log = nullptr;

    bool isInstalled() const override { return installed; }
    bool prepareToInstall(AbstractDevice*) override { return step(QStringLiteral("prepareToInstall")); }
    bool completeInstall(AbstractDevice*) override { return step(QStringLiteral("completeInstall")); }
    // An abort has no result to report, so what step() returns is dropped and a fails entry for an
    // abort step has no effect.
    void abortInstall(AbstractDevice*) override { step(QStringLiteral("abortInstall")); }
    bool prepareToUninstall(AbstractDevice*) override { return step(QStringLiteral("prepareToUninstall")); }
    bool completeUninstall(AbstractDevice*) override { return step(QStringLiteral("completeUninstall")); }
    void abortUninstall(AbstractDevice*) override { step(QStringLiteral("abortUninstall")); }

private:
    bool step(const QString& name)
    {
        // Logged before the outcome is looked up, so a refused step is in the list too: with
        // prepareToInstall failing, the log reads prepareToInstall, abortInstall.
        if (log)
            log->append(name);
        return !fails.value(name);
    }
};

// Lets the state travel through QVariant, which the test table columns and QFETCH rely on.
Q_DECLARE_METATYPE(IDevice::State)

class TestDeviceModel : public QObject
{
    Q_OBJECT

private:
    // Brings a fresh device into a state through the public steps.
    static void driveTo(FakeDevice& device, IDevice::State state)
    {
        // A check that fails in here returns from driveTo() alone; the test is marked as failed,
        // but the calling function goes on.
        switch (state) {
        case IDevice::Idle: break;
        case IDevice::Awake: QVERIFY(device.wakeup()); break;
        case IDevice::Asleep: QVERIFY(device.sleep()); break;
        case IDevice::ShutDown: QVERIFY(device.shutdown()); break;
        case IDevice::Killed: QVERIFY(device.kill()); break;
        }
        QCOMPARE(device.state(), state);
        // Forgets the steps used to get here, so that a test counts its own operation alone. The
        // row "awake wakeup: no step" expects 0 although reaching Awake took one wakeup.
        device.calls.clear();
    }

private slots:
    void newDeviceOffersTheBaseInterface()
    {
        FakeDevice device;
        QCOMPARE(device.state(), IDevice::Idle);
        QVERIFY(!device.isInstalled());
        QCOMPARE(device.channel(), nullptr);
        QCOMPARE(Corvane::MetaInterface<IDevice>::identifier(), QStringLiteral("com.vexo.device:0.1"));
        // The list holds plain names, without the version that identifier() appends.
        QCOMPARE(device.interfaces(), QStringList{QStringLiteral("com.vexo.device")});
        QVERIFY(device.implements(QStringLiteral("com.vexo.device")));
        QVERIFY(device.implements(QStringLiteral("com.vexo.device:0.1")));
        QCOMPARE(device.interfaceVersion(QStringLiteral("com.vexo.device")), QStringLiteral("0.1"));
        // The version is found through the name part alone. The 9.9 in the key is ignored and the
        // registered 0.1 comes back, whereas implements() does compare the version.
        QCOMPARE(device.interfaceVersion(QStringLiteral("com.vexo.device:9.9")), QStringLiteral("0.1"));
        // An empty key and an unknown name both give an empty string, not an error.
        QVERIFY(device.interfaceVersion(QString()).isEmpty());
        QVERIFY(device.interfaceVersion(QStringLiteral("com.vexo.otdr")).isEmpty());

        DeviceInterface* base = device.interface(QStringLiteral("com.vexo.device:0.1"));
        QVERIFY(base);
        QCOMPARE(base->info().name, QStringLiteral("com.vexo.device"));
        QCOMPARE(base->info().version, QStringLiteral("0.1"));
        QCOMPARE(base->info().description, QStringLiteral("base interface for all devices"));
        QVERIFY(base->isBound());
        // The lock object exists from the start and is free as long as nobody holds it.
        QVERIFY(base->lock());
        QVERIFY(base->lock()->isFree());
        // A name is not an identifier.
        QCOMPARE(device.interface(QStringLiteral("com.vexo.device")), nullptr);
    }

    void implementsWithVersion_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("expected");

        QTest::newRow("empty key") << QString() << QStringLiteral("0.1") << false;
        // An empty version means no version check, so the answer is the same as that of
        // implements() with the key alone.
        QTest::newRow("empty version is plain implements") << QStringLiteral("com.vexo.device") << QString() << true;
        QTest::newRow("name, right version") << QStringLiteral("com.vexo.device") << QStringLiteral("0.1") << true;
        QTest::newRow("name, other version") << QStringLiteral("com.vexo.device") << QStringLiteral("0.2") << false;
        QTest::newRow("identifier, right version") << QStringLiteral("com.vexo.device:0.1") << QStringLiteral("0.1") << true;
        // An identifier already carries a version, and the separate version has to agree with it:
        // 0.1 in the key against 0.2 beside it is refused.
        QTest::newRow("identifier, other version") << QStringLiteral("com.vexo.device:0.1") << QStringLiteral("0.2") << false;
        // Here key and version agree with each other, but the device registered 0.1, so agreement
        // alone is not enough.
        QTest::newRow("identifier not registered") << QStringLiteral("com.vexo.device:0.2") << QStringLiteral("0.2") << false;
        QTest::newRow("probe name, its version") << QStringLiteral("com.vexo.testprobe") << QStringLiteral("0.2") << true;
        QTest::newRow("unknown name") << QStringLiteral("com.vexo.otdr") << QStringLiteral("0.1") << false;
        // Two colons: a name, which no interface carries.
        QTest::newRow("two colons") << QStringLiteral("com.vexo.device:0.1:x") << QStringLiteral("0.1") << false;
    }

    void implementsWithVersion()
    {
        QFETCH(QString, key);
        QFETCH(QString, version);
        QFETCH(bool, expected);
        // A ProbeDevice rather than a plain FakeDevice, because the probe row needs the second
        // interface to be registered.
        ProbeDevice device;
        QCOMPARE(device.implements(key, version), expected);
    }

    void implementsTreatsTwoColonsAsName()
    {
        FakeDevice device;
        QVERIFY(!device.implements(QStringLiteral("com.vexo.device:0.1:0")));
        QVERIFY(!device.implements(QString()));
        auto* odd = new DeviceInterface;
        // The fields are identifier, name, version and description. Using "a:b:c" as the name
        // shows that a key with two colons is looked up as a name and is not split at a colon.
        odd->setInfo({QStringLiteral("a:b:c"), QStringLiteral("a:b:c"), QStringLiteral("1"), QString()});
        odd->bindToDevice(&device);
        QVERIFY(device.implements(QStringLiteral("a:b:c")));
    }

    void registeredInterfacesAndCasts()
    {
        ProbeDevice device;
        QCOMPARE(device.interfaces(),
                 (QStringList{QStringLiteral("com.vexo.device"), QStringLiteral("com.vexo.testprobe")}));
        DeviceInterface* probe = device.interface(QStringLiteral("com.vexo.testprobe:0.2"));
        QVERIFY(probe);
        // cast() returns the untyped base. The dynamic_cast recovers the typed one, and gives null
        // if the interface had been registered for another type than IProbe.
        auto* cast = dynamic_cast<Corvane::AbstractInterfaceCast<IProbe>*>(probe->cast());
        QVERIFY(cast);
        // toInterface() goes by the runtime class of the device it is given, so a null device or
        // one of another class gives null instead of a bad pointer.
        IProbe* asProbe = cast->toInterface(&device);
        QVERIFY(asProbe);
        QCOMPARE(asProbe->probeValue(), 42);
        QCOMPARE(cast->toInterface(nullptr), nullptr);
        // A device of another class is not a ProbeDevice.
        FakeDevice plain;
        QCOMPARE(cast->toInterface(&plain), nullptr);
        // One IDevice part shared by both interfaces.
        QCOMPARE(static_cast<IDevice*>(asProbe), static_cast<IDevice*>(&device));
    }

    void secondRegistrationIsIgnored()
    {
        ProbeDevice device;
        DeviceInterface* first = device.interface(QStringLiteral("com.vexo.testprobe:0.2"));
        // The constructor has already bound the probe. The first object must stay, since callers
        // may hold pointers to it or to its lock.
        Corvane::Interface<IProbe>::bind(&device);
        QCOMPARE(device.interface(QStringLiteral("com.vexo.testprobe:0.2")), first);

        // This one can live on the stack because the device refuses it; an interface the device
        // accepts is deleted along with the device.
        DeviceInterface refused;
        refused.setInfo({QStringLiteral("com.vexo.device:0.1"), QStringLiteral("com.vexo.device"),
                         QStringLiteral("0.1"), QString()});
        refused.bindToDevice(&device);
        QVERIFY(device.interface(QStringLiteral("com.vexo.device:0.1")) != &refused);
        // A null interface must leave no entry behind, or implements() would answer true for
        // something that cannot be fetched.
        device.bindInterface(QStringLiteral("x:1"), nullptr);
        QVERIFY(!device.implements(QStringLiteral("x:1")));
        // Binding to a null device has to be harmless. The template argument is spelled out
        // because nullptr gives the compiler no class to deduce.
        Corvane::Interface<IProbe>::bind<ProbeDevice>(nullptr);
    }

    void identityFromSettings()
    {
        const QString file = QDir::current().filePath(QStringLiteral("device.settings"));
        Corvane::Settings settings(file);
        settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
        settings.setValue(QStringLiteral("model"), QStringLiteral("M1"));
        settings.setValue(QStringLiteral("serial"), QStringLiteral("S-7"));
        FakeDevice device(settings);
        QCOMPARE(device.name(), QStringLiteral("otdr"));
        QCOMPARE(device.modelName(), QStringLiteral("M1"));
        QCOMPARE(device.serialNumber(), QStringLiteral("S-7"));
        // The description has not been set yet, and a missing key reads as an empty string.
        QVERIFY(device.description().isEmpty());
        QCOMPARE(device.errorCode(), 0);
        QVERIFY(device.errorString().isNull());
        // The device shares the factory's block.
        settings.setValue(QStringLiteral("description"), QStringLiteral("d"));
        // Set after the device was built and still visible, so the device reads its settings on
        // demand and keeps no copy of the description.
        QCOMPARE(device.description(), QStringLiteral("d"));
    }

    void transitions_data()
    {
        QTest::addColumn<IDevice::State>("from");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("stepFails");
        QTest::addColumn<bool>("result");
        QTest::addColumn<IDevice::State>("to");
        // How often the device's own step runs, which tells a call that succeeded without work
        // from one that did the work again.
        QTest::addColumn<int>("stepRuns");

        using S = IDevice;
        const QString reset = QStringLiteral("reset"), sleep = QStringLiteral("sleep"),
                      wakeup = QStringLiteral("wakeup"), shutdown = QStringLiteral("shutdown"),
                      kill = QStringLiteral("kill");

        QTest::newRow("idle wakeup") << S::Idle << wakeup << false << true << S::Awake << 1;
        QTest::newRow("idle sleep") << S::Idle << sleep << false << true << S::Asleep << 1;
        // Unlike wakeup() on an awake device, a reset while idle is carried out again, although
        // the state stays the same.
        QTest::newRow("idle reset runs again") << S::Idle << reset << false << true << S::Idle << 1;
        QTest::newRow("awake wakeup: no step") << S::Awake << wakeup << false << true << S::Awake << 0;
        QTest::newRow("awake sleep") << S::Awake << sleep << false << true << S::Asleep << 1;
        // A step that fails leaves the device in the state it came from.
        QTest::newRow("awake sleep fails") << S::Awake << sleep << true << false << S::Awake << 1;
        QTest::newRow("awake reset") << S::Awake << reset << false << true << S::Idle << 1;
        QTest::newRow("awake reset fails") << S::Awake << reset << true << false << S::Awake << 1;
        QTest::newRow("asleep sleep: no step") << S::Asleep << sleep << false << true << S::Asleep << 0;
        QTest::newRow("asleep wakeup") << S::Asleep << wakeup << false << true << S::Awake << 1;
        QTest::newRow("asleep wakeup fails") << S::Asleep << wakeup << true << false << S::Asleep << 1;
        QTest::newRow("awake shutdown") << S::Awake << shutdown << false << true << S::ShutDown << 1;
        QTest::newRow("shutdown again runs step") << S::ShutDown << shutdown << false << true << S::ShutDown << 1;
        // The step runs and fails, yet the call returns true: the device is already shut down, and
        // a repeated shutdown cannot undo that.
        QTest::newRow("shutdown again fails, still shut down") << S::ShutDown << shutdown << true << true << S::ShutDown << 1;
        QTest::newRow("shut down cannot wake") << S::ShutDown << wakeup << false << false << S::ShutDown << 0;
        QTest::newRow("shut down cannot sleep") << S::ShutDown << sleep << false << false << S::ShutDown << 0;
        // Of the operations tried from ShutDown, reset is the way back to use; wakeup and sleep
        // are refused before their step runs.
        QTest::newRow("shut down reset") << S::ShutDown << reset << false << true << S::Idle << 1;
        QTest::newRow("shut down kill") << S::ShutDown << kill << false << true << S::Killed << 1;
        QTest::newRow("kill fails") << S::Awake << kill << true << false << S::Awake << 1;
        // Killed is final. Another kill() counts as done, and the rows below show the other
        // operations refused without running a step.
        QTest::newRow("killed kill: true, no step") << S::Killed << kill << false << true << S::Killed << 0;
        QTest::newRow("killed refuses reset") << S::Killed << reset << false << false << S::Killed << 0;
        QTest::newRow("killed refuses sleep") << S::Killed << sleep << false << false << S::Killed << 0;
        QTest::newRow("killed refuses wakeup") << S::Killed << wakeup << false << false << S::Killed << 0;
        QTest::newRow("killed refuses shutdown") << S::Killed << shutdown << false << false << S::Killed << 0;
    }

    void transitions()
    {
        QFETCH(IDevice::State, from);
        QFETCH(QString, operation);
        QFETCH(bool, stepFails);
        QFETCH(bool, result);
        QFETCH(IDevice::State, to);
        QFETCH(int, stepRuns);

        FakeDevice device;
        driveTo(device, from);
        // Set after driveTo(), which may need the same operation to succeed first: the "shutdown
        // again fails" row gets into ShutDown through a working shutdown().
        device.fails.insert(operation, stepFails);
        // Created after driveTo() too, so the signals sent on the way to the start state are not
        // counted.
        QSignalSpy changed(&device, SIGNAL(stateChanged(int)));
        QSignalSpy reseted(&device, SIGNAL(reseted()));

        // Through the slot, as the rest of the system calls it.
        bool ok = false;
        // The QVERIFY covers finding and calling the slot by its name; the operation's own result
        // arrives in ok and is compared separately.
        QVERIFY(QMetaObject::invokeMethod(&device, operation.toLatin1().constData(), Q_RETURN_ARG(bool, ok)));
        QCOMPARE(ok, result);
        QCOMPARE(device.state(), to);
        QCOMPARE(device.calls.value(operation), stepRuns);
        // The signal follows the state, not the step. For "idle reset runs again" the step runs
        // once, stateChanged stays silent and reseted is sent once.
        QCOMPARE(changed.count(), from == to ? 0 : 1);
        if (from != to)
            QCOMPARE(changed.first().first().toInt(), int(to));
        QCOMPARE(reseted.count(), (operation == QLatin1String("reset") && result) ? 1 : 0);
    }

    void sleepRefusedWhenDeviceCannotSleep()
    {
        FakeDevice device;
        QVERIFY(device.wakeup());
        device.sleepAllowed = false;
        device.calls.clear();
        QVERIFY(!device.sleep());
        // The refusal comes before the step, so the device's own sleep code is not entered.
        QCOMPARE(device.calls.value(QStringLiteral("sleep")), 0);
        QCOMPARE(device.state(), IDevice::Awake);
    }

    void installWithoutUsableHostDoesNothing()
    {
        FakeDevice device;
        // No platform has been set yet, so there is no host to ask.
        device.install();
        QVERIFY(!device.isInstalled());
        QVERIFY(device.log.isEmpty());

        FakeHost host;
        // Kept apart from the device's log, so that both sides can be shown to have stayed idle.
        QStringList log;
        host.log = &log;
        host.installed = false;
        device.setPlatform(&host);
        device.install();
        QVERIFY(!device.isInstalled());
        QVERIFY(log.isEmpty());
        QVERIFY(device.log.isEmpty());
    }

    void installAndUninstall_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("installSteps");
        QTest::addColumn<bool>("installed");

        const auto steps = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
        QTest::newRow("all succeed")
            << QString() << steps("prepareToInstall setup reset wakeup completeInstall") << true;
        QTest::newRow("prepare fails")
            << QStringLiteral("prepareToInstall") << steps("prepareToInstall abortInstall") << false;
        QTest::newRow("setup fails")
            << QStringLiteral("setup") << steps("prepareToInstall setup abortInstall") << false;
        // The steps run in a fixed order and stop at the first failure, after which abortInstall
        // closes the sequence.
        QTest::newRow("reset fails: no wakeup")
            << QStringLiteral("reset") << steps("prepareToInstall setup reset abortInstall") << false;
        // The device is already awake when the host refuses here; it still must not count as
        // installed.
        QTest::newRow("complete fails")
            << QStringLiteral("completeInstall")
            << steps("prepareToInstall setup reset wakeup completeInstall abortInstall") << false;
    }

    void installAndUninstall()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, installSteps);
        QFETCH(bool, installed);

        FakeDevice device;
        FakeHost host;
        host.log = &device.log;
        // The failing name goes to both host and device, as the table does not say whose step it
        // is. Each looks up its own step names, so the other entry has no effect.
        host.fails.insert(failing, true);
        device.fails.insert(failing, true);
        device.setPlatform(&host);
        device.install();
        QCOMPARE(device.log, installSteps);
        QCOMPARE(device.isInstalled(), installed);
        if (installed)
            QCOMPARE(device.state(), IDevice::Awake);

        // A second install of an installed device does nothing.
        device.log.clear();
        device.install();
        if (installed)
            QVERIFY(device.log.isEmpty());
    }

    void uninstallSteps_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("stillInstalled");

        const auto steps = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
        // teardown comes before shutdown, so the device's own cleanup runs while it is still
        // awake.
        QTest::newRow("all succeed")
            << QString() << steps("prepareToUninstall teardown shutdown completeUninstall") << false;
        QTest::newRow("prepare fails")
            << QStringLiteral("prepareToUninstall") << steps("prepareToUninstall abortUninstall") << true;
        QTest::newRow("teardown fails")
            << QStringLiteral("teardown") << steps("prepareToUninstall teardown abortUninstall") << true;
        // The device has already run its shutdown step by then, yet it remains installed because
        // the host did not complete the removal.
        QTest::newRow("complete fails")
            << QStringLiteral("completeUninstall")
            << steps("prepareToUninstall teardown shutdown completeUninstall abortUninstall") << true;
    }

    void uninstallSteps()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, steps);
        QFETCH(bool, stillInstalled);

        FakeDevice device;
        FakeHost host;
        host.log = &device.log;
        device.setPlatform(&host);
        device.install();
        QVERIFY(device.isInstalled());
        // Drops the install steps, so that the comparison below sees the uninstall alone.
        device.log.clear();
        host.fails.insert(failing, true);
        device.fails.insert(failing, true);
        device.uninstall();
        QCOMPARE(device.log, steps);
        QCOMPARE(device.isInstalled(), stillInstalled);
        if (!stillInstalled)
            QCOMPARE(device.state(), IDevice::ShutDown);

        // Not installed, or host gone away: nothing.
        device.log.clear();
        // For the rows that failed above, the device is still installed, and the absent host is
        // what keeps uninstall() from doing anything.
        host.installed = false;
        device.uninstall();
        QVERIFY(device.log.isEmpty());
    }

    void killedDeviceStillUninstalls()
    {
        // The kill path stops devices before they are uninstalled; a killed
        // device refuses shutdown() but its teardown must not fail.
        FakeDevice device;
        FakeHost host;
        host.log = &device.log;
        device.setPlatform(&host);
        device.install();
        QVERIFY(device.isInstalled());
        QVERIFY(device.kill());
        QVERIFY(!device.shutdown());
        device.log.clear();
        device.calls.clear();

        device.uninstall();
        // No shutdown between teardown and completeUninstall: calling it would return false on a
        // killed device and could be mistaken for a failed uninstall.
        QCOMPARE(device.log, QStringList({"prepareToUninstall", "teardown", "completeUninstall"}));
        QVERIFY(!device.isInstalled());
        QCOMPARE(device.state(), IDevice::Killed);
        QCOMPARE(device.calls.value(QStringLiteral("shutdown")), 0);
    }

    void throwingStepTakesTheAbortPath_data()
    {
        QTest::addColumn<QString>("throwing");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("installed");
        QTest::newRow("setup throws") << QStringLiteral("setup")
                                      << QStringList({"prepareToInstall", "abortInstall"}) << false;
        // The installation runs through first, since setup does not throw in this row; the device
        // stays installed after the aborted removal.
        QTest::newRow("teardown throws")
            << QStringLiteral("teardown")
            << QStringList({"prepareToInstall", "setup", "reset", "wakeup", "completeInstall", "prepareToUninstall",
                            "abortUninstall"})
            << true;
    }

    void throwingStepTakesTheAbortPath()
    {
        QFETCH(QString, throwing);
        QFETCH(QStringList, steps);
        QFETCH(bool, installed);

        ThrowingDevice device;
        device.throwing = throwing;
        FakeHost host;
        host.log = &device.log;
        device.setPlatform(&host);
        device.install();
        // Called in both rows. After a failed setup the device is not installed, so this adds
        // nothing to the log. Neither call may let the exception out, or the test would fail here.
        device.uninstall();
        QCOMPARE(device.log, steps);
        QCOMPARE(device.isInstalled(), installed);
    }

    void deviceDeletesItsInterfaces()
    {
        auto* device = new ProbeDevice;
        // A QPointer turns null when its object is deleted, which makes the end of the lock
        // visible after the device is gone.
        QPointer<Corvane::InterfaceLock> lock = device->interface(QStringLiteral("com.vexo.testprobe:0.2"))->lock();
        QVERIFY(lock);
        delete device;
        QVERIFY(lock.isNull());
    }

    void replacingTheCastDeletesTheOldOne()
    {
        // The cast object is owned; a replaced one must go, not leak.
        struct CountingCast : Corvane::InterfaceCastBase
        {
            explicit CountingCast(int* alive) : alive(alive) { ++*alive; }
            // Counts down when the owner deletes the object through its InterfaceCastBase pointer,
            // so alive is the number of casts that still exist.
            ~CountingCast() override { --*alive; }
            int* alive;
        };
        int alive = 0;
        {
            DeviceInterface deviceInterface;
            deviceInterface.setCast(new CountingCast(&alive));
            deviceInterface.setCast(new CountingCast(&alive));
            // Two casts were created, so 1 means the first was deleted at the moment of
            // replacement. The other one goes with deviceInterface at the end of the block, which
            // gives 0.
            QCOMPARE(alive, 1);
        }
        QCOMPARE(alive, 0);
    }
};

// The moc file is included after this because the Q_OBJECT classes are defined in this source file
// and not in a header.
CORVANE_TEST_MAIN(TestDeviceModel)
#include "tst_devicemodel.moc"
