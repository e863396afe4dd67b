/*
 * Drives a platform through finding, installing, uninstalling and unloading device plug-ins, with
 * failures provoked on purpose. Each test writes loader files into a temporary tree; the commands
 * in them run shell scripts that print requests and wait for a reply to each. The platform itself
 * has to be installed before a device pass can succeed. Outcomes are read from the platform's
 * device list, its signals, the plug-in manager and the captured log. Devices belong to their
 * plug-ins' factories, so a device pointer is good only until its plug-in is unloaded.
 */
#include "corvane/lib/core/plugin/DeviceFactoryManager.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/hal/AbstractBus.h"
#include "corvane/lib/platform/AbstractPlatform.h"

#include "LogCapture.h"
#include "TestMain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using Corvane::AbstractDevice;
using Corvane::AbstractPlatform;
using Corvane::Settings;

namespace {

// The hooks do nothing, as the tests need this bus only for its two channels.
class HostBus : public Corvane::AbstractBus
{
public:
    using AbstractBus::AbstractBus;

protected:
    void setup() override {}
    void teardown() override {}
};

// A platform with one bus of two channels; a device's address is its
// setting "slot" (-1 when absent).
class HostPlatform : public AbstractPlatform
{
    Q_OBJECT

public:
    using AbstractPlatform::AbstractPlatform;
    QString modelName() const override { return QStringLiteral("model"); }
    QString serialNumber() const override { return QStringLiteral("serial"); }
    QString manufacturer() const override { return QStringLiteral("maker"); }
    bool teardownResult = true;
    // Lets a test tell that teardown() was not reached while a device stayed, or that it ran just
    // once.
    int teardowns = 0;

protected:
    bool setup() override
    {
        // The channels go in before install(), because a bus ignores channels added later; the
        // platform gets the bus when it is complete.
        auto* bus = new HostBus(this);
        bus->addChannel(new Corvane::AbstractChannel(0, bus));
        bus->addChannel(new Corvane::AbstractChannel(1, bus));
        bus->install();
        setBus(bus);
        return true;
    }
    bool teardown() override
    {
        ++teardowns;
        return teardownResult;
    }
    int addressOf(const AbstractDevice* device) const override
    {
        // The value comes from the extra lines of the loader file: "slot = 1" gives address 1 and
        // so puts the device on channel 1.
        return device->settings().value(QStringLiteral("slot"), -1).toInt();
    }
};

// Keeps the order of the list, so comparing the result checks the sequence of the devices as well
// as their presence.
QStringList names(const QList<AbstractDevice*>& devices)
{
    QStringList result;
    for (const AbstractDevice* device : devices)
        result.append(device->name());
    return result;
}

// The spy holds device pointers, not names, and they are followed only now. Call this while the
// devices still exist, that is, before their plug-ins are unloaded.
QStringList names(const QSignalSpy& spy)
{
    QStringList result;
    for (const QList<QVariant>& arguments : spy)
        result.append(arguments.at(0).value<AbstractDevice*>()->name());
    return result;
}

} // namespace

// Device plug-ins found through loader files, loaded, installed, uninstalled
// and unloaded by the platform base; failures are reported and skipped.
class TestDeviceHosting : public QObject
{
    Q_OBJECT

private:
    // Has to outlast m_platform, whose device directory lies inside it; cleanup() therefore resets
    // the platform first.
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<HostPlatform> m_platform;

    // Resolves symbolic links in the temporary path, so the loader files and the platform are
    // given the same real path. The result is empty when the folder does not exist, so it is of
    // use only between init() and cleanup().
    QString root() const { return QFileInfo(m_dir->path()).canonicalFilePath(); }
    QString devicesDir() const { return root() + QStringLiteral("/devices"); }

    // Creates missing parent folders first and replaces a file that is already there. A short
    // write counts as a failure just like a failed open.
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // The loader file of plug-in @p name in a folder of its own (its
    // settings file is made there, outside the watched directory's entries).
    void writeLoader(const QByteArray& name, const char* library, const QByteArray& extra = QByteArray())
    {
        // For name "a" and extra "slot = 1\n" the file is devices/a/a.device, and its load command
        // passes the library as the first argument of load.sh and a.settings as the second. The
        // text in extra must end in a newline, because the load line follows it directly.
        const QByteArray scripts = root().toUtf8() + "/scripts";
        // A failed QVERIFY returns from this helper only: the test is marked as failed, but the
        // caller goes on without the loader.
        QVERIFY(writeFile(devicesDir() + QLatin1Char('/') + QString::fromUtf8(name) + QLatin1Char('/')
                              + QString::fromUtf8(name) + QStringLiteral(".device"),
                          "name = " + name + "\nplatforms = other hostplatform\n" + extra + "load = sh " + scripts
                              + "/load.sh " + library + " " + name + ".settings\nunload = sh " + scripts
                              + "/unload.sh\n"));
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips all tests of the class, since the load and unload commands are run
        // through sh.
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader commands");
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // The settings file is created empty only if it is missing, so existing settings survive
        // another load. It is announced with @use before the library is named with @load, and each
        // read holds the script until a reply line comes, so the two requests are answered one
        // after the other.
        QVERIFY(writeFile(root() + QStringLiteral("/scripts/load.sh"),
                          "[ -f \"$2\" ] || : > \"$2\"\n"
                          "printf '@use %s\\n' \"$2\"\nread -r reply\n"
                          "printf '@load %s\\n' \"$1\"\nread -r reply\n"));
        // Unloading takes a single request, and the script ends after the reply to it.
        QVERIFY(writeFile(root() + QStringLiteral("/scripts/unload.sh"), "printf '@unload\\n'\nread -r reply\n"));
        QVERIFY(QDir().mkpath(devicesDir()));
        // The platform gets the settings below "platform", so the key platform/name lies at its
        // root as name. The value is the second word in the platforms line that writeLoader()
        // writes.
        Settings systemSettings(root() + QStringLiteral("/system.settings"));
        systemSettings.setValue(QStringLiteral("platform/name"), QStringLiteral("hostplatform"));
        m_platform.reset(new HostPlatform(systemSettings.rootedAt(QStringLiteral("platform"))));
        m_platform->setDeviceDirectory(devicesDir());
    }

    void cleanup()
    {
        // Devices that stayed (a failed tear-down) go with their plug-ins
        // here, not when the libraries' instances are deleted at exit.
        m_platform->uninstallDevices();
        // Taken as a copy before the loop, because each unload changes what the manager counts as
        // loaded.
        const QStringList loaded = m_platform->deviceFactoryManager()->loaded();
        for (const QString& name : loaded)
            m_platform->deviceFactoryManager()->unload(name);
        m_platform.reset();
        m_dir.reset();
    }

    void nothingHappensBeforeTheInstall()
    {
        writeLoader("a", TESTDEVICE_A);
        LogCapture log;
        // On a platform that is not installed both passes report failure and no plug-in is loaded.
        // The install pass still logs its opening line, but not the closing one.
        QVERIFY(!m_platform->installDevices());
        QVERIFY(!m_platform->uninstallDevices());
        QVERIFY(m_platform->devices().isEmpty());
        QVERIFY(!m_platform->deviceFactoryManager()->isLoaded(QStringLiteral("a")));
        QVERIFY(log.contains(QStringLiteral("Installing Devices...")));
        QVERIFY(!log.contains(QStringLiteral("finished installing all devices")));
    }

    void emptyDirectoryInstallsNothing()
    {
        m_platform->install();
        LogCapture log;
        // Having nothing to install counts as success, so the pass returns true and logs its
        // closing line.
        QVERIFY(m_platform->installDevices());
        QVERIFY(m_platform->devices().isEmpty());
        QVERIFY(log.contains(QStringLiteral("finished installing all devices")));
    }

    void throwingFactoryIsReportedAndSkipped()
    {
        // With "fail = device" the factory throws when it is asked for its device. The exception
        // must not leave the pass, or d would not be installed.
        writeLoader("a", TESTDEVICE_A, "fail = device\n");
        writeLoader("d", TESTDEVICE_D);
        m_platform->install();
        LogCapture log;
        // The return value is left unchecked; this test rests on the log and on d being there.
        m_platform->installDevices();
        QVERIFY(log.contains(QStringLiteral("FAILED to install the device of a : the factory threw")));
        QCOMPARE(names(m_platform->devices()), QStringList{QStringLiteral("d")});
    }

    void failuresAreReportedAndSkipped()
    {
        // Four plug-ins with four outcomes: a installs on channel 1, b cannot be created, c is
        // created but fails to install, and d installs without a slot.
        writeLoader("a", TESTDEVICE_A, "slot = 1\n");
        writeLoader("b", TESTDEVICE_B, "fail = create\n");
        writeLoader("c", TESTDEVICE_C, "fail = install\nslot = 0\n");
        writeLoader("d", TESTDEVICE_D);
        m_platform->install();
        // Connected before the pass, as a spy records only what is emitted after its construction.
        QSignalSpy about(m_platform.data(), &AbstractPlatform::aboutToInstallDevice);
        QSignalSpy installed(m_platform.data(), &AbstractPlatform::deviceInstalled);
        QSignalSpy failed(m_platform.data(), &AbstractPlatform::deviceInstallFailed);
        LogCapture log;

        // A plug-in that cannot be made fails the pass; the others install.
        QVERIFY(!m_platform->installDevices());
        QVERIFY(log.contains(QStringLiteral("FAILED to install all devices")));
        QVERIFY(log.contains(QStringLiteral("FAILED to load device plugin b")));
        QVERIFY(log.contains(QStringLiteral("FAILED to install device c")));
        QCOMPARE(names(m_platform->devices()), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
        // b never became a device, so no signal names it. c is announced like the others, then
        // ends up among the failed instead of the installed: three announcements, two installs,
        // one failure.
        QCOMPARE(names(about), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
        QCOMPARE(names(installed), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
        QCOMPARE(names(failed), QStringList{QStringLiteral("c")});
        QVERIFY(m_platform->installedInterfaces().contains(QStringLiteral("com.vexo.testdevice")));

        // Each device sits on the channel its address names; the failed
        // one was detached again, and one without an address has none.
        const QList<AbstractDevice*> devices = m_platform->devices();
        QCOMPARE(devices.at(0)->address(), 1);
        QCOMPARE(devices.at(0)->channel(), m_platform->bus()->channel(1));
        QCOMPARE(devices.at(1)->address(), -1);
        // c is missing from devices(), so its pointer is taken from the failure signal. Its
        // plug-in is still loaded at this point, which is why the device can still be asked.
        AbstractDevice* c = failed.at(0).at(0).value<AbstractDevice*>();
        QVERIFY(!c->isInstalled());
        QCOMPARE(c->channel(), nullptr);
    }

    void aFailedInstallCutsEveryConnection()
    {
        writeLoader("a", TESTDEVICE_A);
        writeLoader("c", TESTDEVICE_C, "fail = install\n");
        m_platform->install();
        // Connections that others make while the device installs.
        QHash<QString, int> resets;
        // The signal comes before the install attempt, so the connection exists by the time c
        // fails. The device is both sender and context object, so the connection would last as
        // long as the device does unless it is cut.
        connect(m_platform.data(), &AbstractPlatform::aboutToInstallDevice, this, [&resets](AbstractDevice* device) {
            const QString name = device->name();
            connect(device, &AbstractDevice::reseted, device, [&resets, name] { ++resets[name]; });
        });
        m_platform->installDevices();
        // Drops resets that the install itself may have caused, so that only the two explicit
        // calls below are counted.
        resets.clear();
        AbstractDevice* a = m_platform->devices().value(0);
        QVERIFY(a);
        // A device whose install failed is not in devices(), so it is fetched from the factory
        // that its plug-in provides.
        AbstractDevice* c = qobject_cast<Corvane::IDeviceFactory*>(
                                m_platform->deviceFactoryManager()->plugin(QStringLiteral("c")))
                                ->device();
        QVERIFY(c);
        QVERIFY(a->reset());
        QVERIFY(c->reset());
        // Both reset() calls returned true, so the 0 for c comes from the cut connection and not
        // from a reset that did not happen. The 1 for a proves that the counting itself works.
        QCOMPARE(resets.value(QStringLiteral("a")), 1);
        QCOMPARE(resets.value(QStringLiteral("c")), 0);
    }

    void uninstallGoesInOrderAndUnloads()
    {
        writeLoader("a", TESTDEVICE_A, "slot = 0\n");
        writeLoader("d", TESTDEVICE_D);
        m_platform->install();
        QVERIFY(m_platform->installDevices());
        // Turns null when the device is deleted, which the last check uses to see that the unload
        // reached the factory.
        QPointer<AbstractDevice> a = m_platform->devices().value(0);
        QVERIFY(a);
        int resetsAfterUninstall = 0;
        // Stands for an outside receiver that connected after the install. The reset() call in the
        // deviceUninstalled handler below must no longer reach it.
        connect(a.data(), &AbstractDevice::reseted, this, [&resetsAfterUninstall] { ++resetsAfterUninstall; });
        QString messages;
        connect(m_platform.data(), &AbstractPlatform::messagePosted, this,
                [&messages](const QString& text) { messages += text; });

        // The devices go with their plug-ins: names are taken as they come.
        QStringList aboutToGo;
        QStringList gone;
        connect(m_platform.data(), &AbstractPlatform::aboutToUninstallDevice, this,
                [&aboutToGo](AbstractDevice* device) { aboutToGo.append(device->name()); });
        // In deviceUninstalled every connection of the device is cut already.
        connect(m_platform.data(), &AbstractPlatform::deviceUninstalled, this, [&gone](AbstractDevice* device) {
            gone.append(device->name());
            // A failed check returns from this lambda only, but still marks the test as failed.
            QVERIFY(!device->channel());
            // Probes the device from inside the signal: if a connection were left,
            // resetsAfterUninstall would not stay 0.
            device->reset();
        });
        LogCapture log;
        QVERIFY(m_platform->uninstallDevices());
        // Devices go in the order of the device list, a before d, and not in reverse.
        QCOMPARE(aboutToGo, (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
        QCOMPARE(gone, (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
        QCOMPARE(resetsAfterUninstall, 0);
        QVERIFY(m_platform->devices().isEmpty());
        QVERIFY(log.contains(QStringLiteral("finished uninstalling all devices")));
        // The plug-ins are unloaded; their factories deleted the devices.
        QVERIFY(!m_platform->deviceFactoryManager()->isLoaded(QStringLiteral("a")));
        QVERIFY(!m_platform->deviceFactoryManager()->isLoaded(QStringLiteral("d")));
        QVERIFY(a.isNull());
    }

    void aFailedTeardownKeepsTheDevice()
    {
        writeLoader("a", TESTDEVICE_A, "fail = teardown\n");
        writeLoader("d", TESTDEVICE_D);
        m_platform->install();
        QVERIFY(m_platform->installDevices());
        QSignalSpy failed(m_platform.data(), &AbstractPlatform::deviceUninstallFailed);
        // One device that stays makes the whole pass return false, yet d after it is still
        // uninstalled and unloaded.
        QVERIFY(!m_platform->uninstallDevices());
        QCOMPARE(names(failed), QStringList{QStringLiteral("a")});
        QCOMPARE(names(m_platform->devices()), QStringList{QStringLiteral("a")});
        // The plug-in of a kept device has to stay loaded, because unloading it would delete the
        // device.
        QVERIFY(m_platform->deviceFactoryManager()->isLoaded(QStringLiteral("a")));
        QVERIFY(!m_platform->deviceFactoryManager()->isLoaded(QStringLiteral("d")));

        // The platform stays installed and teardown() is not asked.
        m_platform->uninstall();
        QVERIFY(m_platform->isInstalled());
        QCOMPARE(m_platform->teardowns, 0);
    }

    void platformUninstallTearsDownOnceTheDevicesWent()
    {
        writeLoader("a", TESTDEVICE_A);
        m_platform->install();
        QVERIFY(m_platform->installDevices());
        // No uninstallDevices() comes before this call: uninstall() removes the devices itself and
        // then calls teardown() once.
        m_platform->uninstall();
        QVERIFY(!m_platform->isInstalled());
        QCOMPARE(m_platform->teardowns, 1);
        QVERIFY(m_platform->devices().isEmpty());
    }

    void aRescanLeavesInstalledDevicesAlone()
    {
        writeLoader("a", TESTDEVICE_A);
        m_platform->install();
        QVERIFY(m_platform->installDevices());
        QPointer<AbstractDevice> a = m_platform->devices().value(0);
        // Created after the first pass, so it records only what the second one announces. That
        // pass meets both loaders, but a is already installed and must not be announced again.
        QSignalSpy about(m_platform.data(), &AbstractPlatform::aboutToInstallDevice);
        writeLoader("d", TESTDEVICE_D);
        QVERIFY(m_platform->installDevices());
        QCOMPARE(names(about), QStringList{QStringLiteral("d")});
        // Comparing pointers shows that the device was kept, where a name alone would also match a
        // new device made in its place.
        QCOMPARE(m_platform->devices().value(0), a.data());
        QCOMPARE(names(m_platform->devices()), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));

        // The plug-in of the installed device is still known as loaded, so
        // its unload reaches the factory, which deletes the device.
        QVERIFY(m_platform->deviceFactoryManager()->isLoaded(QStringLiteral("a")));
        LogCapture log;
        QVERIFY(m_platform->uninstallDevices());
        QVERIFY(a.isNull());
        QVERIFY(log.contains(QStringLiteral("a plugin unloaded")));
        // Only messages that start with the prefix are found, so this rules out lines that begin
        // with FAILED, not the word further on in a line.
        QVERIFY(!log.contains(QStringLiteral("FAILED")));
    }

    // Unloading one plug-in while the devices go (here from a receiver of
    // the uninstall signal) deletes a device still to come in the pass.
    void aDeviceDeletedDuringTheUninstallPassIsNotTouched()
    {
        writeLoader("a", TESTDEVICE_A);
        writeLoader("d", TESTDEVICE_D);
        m_platform->install();
        QVERIFY(m_platform->installDevices());
        QPointer<AbstractDevice> d = m_platform->devices().value(1);
        QVERIFY(d);
        // Sender and receiver live in the same thread, so the slot runs at once, inside the pass.
        // When the pass moves on from a, the device of d no longer exists.
        connect(m_platform.data(), &AbstractPlatform::deviceUninstalled, this, [this](AbstractDevice* device) {
            if (device->name() == QLatin1String("a"))
                m_platform->deviceFactoryManager()->unload(QStringLiteral("d"));
        });
        QStringList aboutToGo;
        connect(m_platform.data(), &AbstractPlatform::aboutToUninstallDevice, this,
                [&aboutToGo](AbstractDevice* device) { aboutToGo.append(device->name()); });
        LogCapture log;

        QVERIFY(m_platform->uninstallDevices());
        QVERIFY(d.isNull());
        // d was deleted before its turn, so it is not announced either; touching it would mean
        // using a dangling pointer.
        QCOMPARE(aboutToGo, QStringList{QStringLiteral("a")});
        // Counts the unload messages whose last word is d. The slot above accounts for one; a 2
        // would mean that the pass unloaded the same plug-in again.
        int unloadsOfD = 0;
        for (const QString& message : log.startingWith(QStringLiteral("unloading plugin:")))
            unloadsOfD += message.endsWith(QLatin1String(" d")) ? 1 : 0;
        QCOMPARE(unloadsOfD, 1);
        QVERIFY(m_platform->devices().isEmpty());
        QVERIFY(log.contains(QStringLiteral("finished uninstalling all devices")));
    }

    void aLoaderAddedAtRunTimeInstallsItsDevice()
    {
        writeLoader("a", TESTDEVICE_A);
        m_platform->install();
        QVERIFY(m_platform->installDevices());
        QSignalSpy installed(m_platform.data(), &AbstractPlatform::deviceInstalled);
        // The registry watches the device directory: a new plug-in folder
        // rescans it, and the new device installs without another pass.
        writeLoader("d", TESTDEVICE_D);
        // wait() runs the event loop, which the directory watch needs to deliver its change, and
        // gives false after 10 seconds without the signal. The folder and its loader file are both
        // written before the loop runs.
        QVERIFY(installed.wait(10000));
        QCOMPARE(names(m_platform->devices()), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    }

    void blacklistedPluginsAreNotFound()
    {
        writeLoader("a", TESTDEVICE_A, "product = meter\n");
        writeLoader("d", TESTDEVICE_D);
        // The entry matches the product line of a loader, not the plug-in's name: "meter" stands
        // only in a's file, so a is left out and d is installed. The list is set before the
        // platform is installed.
        m_platform->setDeviceBlacklist({QStringLiteral("meter")});
        m_platform->install();
        QVERIFY(m_platform->installDevices());
        QCOMPARE(names(m_platform->devices()), QStringList{QStringLiteral("d")});
    }
};

// The moc include has to follow the classes, because HostPlatform and the test class use Q_OBJECT
// in a source file and not in a header.
CORVANE_TEST_MAIN(TestDeviceHosting)
#include "tst_devicehosting.moc"
