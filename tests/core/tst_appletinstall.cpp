/*
 * Drives the real application object through passes that load applet plug-ins by shell scripts,
 * install their applets and take them away again, and checks the applet list, signals, loaded
 * plug-ins and log lines that result. Every case gets a new directory of loader files, which the
 * application's plug-in registry watches, and cleanup uninstalls and unloads whatever the case
 * left behind. The load script notes each run in a separate state directory, so a case can tell a
 * repeated load from a kept one. Cases about a single applet, the system applet or the display
 * order use applet objects made in the test instead of plug-ins.
 */
#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/application/AppletSorter.h"
#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/plugin/AppletFactoryManager.h"
#include "corvane/lib/core/serializer/SerializerBuilder.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/platform/AbstractPlatform.h"
#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/UiController.h"

#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"

#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using Corvane::AbstractApplet;
using Corvane::AbstractDevice;
using Corvane::CorvaneApplication;
using Corvane::Settings;
using Tessary::TessaryApplication;

namespace {

// Null if the running application object is of another type; initTestCase() checks this once, and
// the cases rely on it afterwards.
TessaryApplication* application()
{
    return qobject_cast<TessaryApplication*>(QCoreApplication::instance());
}

// Lines logged on "core", "core-plugin" and "core-serializer".
class LogCapture : public el::LogDispatchCallback
{
public:
    // The logging library creates the callback object from its type, so the test has no pointer to
    // it. The lines are therefore kept in a static list, which init() empties for each case.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    // Matches part of any line since the last clear, so a message from an earlier pass of the same
    // case counts as well.
    static bool contains(const QString& text)
    {
        for (const QString& line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

protected:
    void handle(const el::LogDispatchData* data) override
    {
        // Keeps the bare message without level or logger name, so comparisons do not depend on the
        // log format.
        const std::string& id = data->logMessage()->logger()->id();
        if (id == "core" || id == "core-plugin" || id == "core-serializer")
            lines().append(QString::fromStdString(data->logMessage()->message()));
    }
};

// setup() reports success, so install() can succeed without hardware; initTestCase() requires that
// it does.
class FakePlatform : public Corvane::AbstractPlatform
{
public:
    using AbstractPlatform::AbstractPlatform;
    QString modelName() const override { return QString(); }
    QString serialNumber() const override { return QString(); }
    QString manufacturer() const override { return QString(); }

protected:
    bool setup() override { return true; }
    bool teardown() override { return true; }
    int addressOf(const Corvane::AbstractDevice*) const override { return -1; }
};

class IFakeOtdr : public Corvane::Extends<Corvane::IDevice>
{
protected:
    // Protected and not virtual: a device cannot be deleted through this interface, only through
    // its own class.
    ~IFakeOtdr() = default;
};

} // namespace

// The id must stay equal to the one in the "requires" lines of the loader files, since that is how
// an applet's requirement finds this device.
CORVANE_META_INTERFACE(IFakeOtdr, "com.vexo.otdr", "0.1", "OTDR interface of the tests")

class OtdrDevice : public AbstractDevice, public Corvane::Implements<IFakeOtdr>
{
    Q_OBJECT

public:
    // Bound in the constructor, so the interface is in place before install() announces the device
    // and applets are matched against it.
    OtdrDevice() : AbstractDevice(Settings()) { Corvane::Interface<IFakeOtdr>::bind(this); }
    bool isBusy(const QString&) const override { return false; }

protected:
    bool performReset() override { return true; }
    bool performSleep() override { return true; }
    bool performWakeup() override { return true; }
    bool performShutdown() override { return true; }
    bool performKill() override { return true; }
};

namespace {

// An applet takes its name from its settings, so each one gets a file of its own. The counter
// rises before use: the first file is applet1.settings, the next applet2.settings, and two applets
// with the same name still do not share one.
Settings namedSettings(const QString& name)
{
    static int count = 0;
    Settings settings(QDir::current().filePath(QStringLiteral("applet%1.settings").arg(++count)));
    settings.setValue(QStringLiteral("name"), name);
    return settings;
}

} // namespace

// An applet made in the test; it counts what reaches its slots.
class LocalApplet : public AbstractApplet
{
    Q_OBJECT

public:
    explicit LocalApplet(const QString& name, bool throwInSetup = false)
        : AbstractApplet(namedSettings(name)), m_throw(throwInSetup)
    {
    }

    // Both counters rise when the application passes something on, so an unchanged value shows
    // that the applet is no longer connected.
    int devicesSeen = 0;
    int dataSeen = 0;

    // Fires a signal that the application has no part in; cases use it to check that a connection
    // made by someone else survives uninstalling.
    void poke() { emit poked(); }

signals:
    void poked();

public slots:
    void handleDeviceInstalled(Corvane::AbstractDevice*) override { ++devicesSeen; }
    void handleApplicationDataInserted(const QString&, const QVariant&) override { ++dataSeen; }

protected:
    void setup() override
    {
        // The text of the exception matters: failedInstallIsUndone() looks for it in the log
        // behind the applet's name.
        if (m_throw)
            throw std::runtime_error("local applet refuses to set up");
    }
    void teardown() override {}

private:
    bool m_throw;
};

// Deriving from CorvaneSystemApplet is what makes the application track it; LocalApplet objects
// are not tracked, as systemAppletIsTracked() shows.
class LocalSystemApplet : public Corvane::CorvaneSystemApplet
{
    Q_OBJECT

public:
    LocalSystemApplet() : CorvaneSystemApplet(namedSettings(QStringLiteral("system"))) {}

protected:
    void setup() override {}
    void teardown() override {}
};

// The applet install and uninstall passes of the application object, with a
// fake platform, fake devices and the test applet plug-ins; the applet
// order, the system applet, the UI controller link and the serializer
// registry that the application owns.
//
// The platform and the sorter are taken once per process, so the cases run
// in their declared order: first without platform, then with it, the
// sorter last.
class TestAppletInstall : public QObject
{
    Q_OBJECT

private:
    // Replaced for every case. Resetting it deletes the directory with all loader files, scripts
    // and state.
    QScopedPointer<QTemporaryDir> m_dir;
    FakePlatform* m_platform = nullptr;
    // Owned by hand: installDevice() adds to it and cleanup() deletes, also when a failed check
    // has ended the case early.
    QList<OtdrDevice*> m_devices;

    CorvaneApplication* app() const { return application(); }
    Corvane::AppletFactoryManager* registry() const { return app()->appletFactoryManager(); }
    // Loader files and scripts; the watched applet directory.
    QString dir() const { return QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/applets"); }
    // What the load commands write (kept out of the watched directory: a
    // change there rescans and replaces every loader).
    QString state() const { return QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/state"); }

    // Creates the parent directories first, so the first file written also makes the "applets"
    // directory. A short write counts as failure.
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    // A loader file for plug-in @p name built from @p library.
    void writeLoader(const QByteArray& name, const char* library, const QByteArray& extra = QByteArray())
    {
        // The load command passes four arguments to load.sh: the library, the settings file, the
        // plug-in name and the state directory. For "free" the settings file is
        // <state>/free-<library base name>.settings.
        const QByteArray d = dir().toUtf8();
        const QByteArray s = state().toUtf8();
        // The library's base name is part of the settings path, so "system" built first from one
        // library and then from another does not read the other's settings. The extra text is put
        // directly before "load =" and must end with a newline. A failing QVERIFY leaves this
        // helper, not the calling case.
        QVERIFY(writeFile(dir() + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".applet"),
                          "name = " + name + "\ntargets = corvane\n" + extra + "load = sh " + d + "/load.sh " + library
                              + " " + s + "/" + name + "-" + QFileInfo(QString::fromUtf8(library)).baseName().toUtf8()
                              + ".settings " + name + " " + s + "\nunload = sh " + d
                              + "/unload.sh\n"));
    }

    void removeLoader(const QString& name)
    {
        // The directory is already watched when a case calls this, so the registry can see the
        // file go.
        QVERIFY(QFile::remove(dir() + QLatin1Char('/') + name + QStringLiteral(".applet")));
    }

    QStringList loads() const
    {
        QFile file(state() + QStringLiteral("/loads.txt"));
        // No file means that no load script has run in this case, which is an empty answer and not
        // an error.
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        // The script ends each name with a newline; skipping empty parts drops the piece after the
        // last one, so "system\nfree\n" gives two entries.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Keeps the order of the list, which is the display order; sortedNames() is for cases where
    // that order does not matter.
    static QStringList names(const QList<AbstractApplet*>& applets)
    {
        QStringList result;
        for (const AbstractApplet* applet : applets)
            result.append(applet->name());
        return result;
    }

    static QStringList sortedNames(const QList<AbstractApplet*>& applets)
    {
        QStringList result = names(applets);
        result.sort();
        return result;
    }

    AbstractApplet* installed(const QString& name) const
    {
        const QList<AbstractApplet*> applets = app()->applets();
        for (AbstractApplet* applet : applets) {
            if (applet->name() == name)
                return applet;
        }
        return nullptr;
    }

    OtdrDevice* installDevice()
    {
        auto* device = new OtdrDevice;
        // Recorded before it is installed, so cleanup() finds it whatever happens next.
        m_devices.append(device);
        // The platform must be known before install(), as the device's arrival reaches the
        // application through it.
        device->setPlatform(m_platform);
        device->install();
        return device;
    }

    // Sets the platform if no earlier case has, so a case can also be run by itself.
    void usePlatform()
    {
        if (!app()->platform())
            app()->setPlatform(m_platform);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the cases, not just this function.
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader scripts");
        el::Helpers::installLogDispatchCallback<LogCapture>("AppletInstallCapture");
        QVERIFY(app());
        // The test object is its parent and deletes it. It is installed here but not yet given to
        // the application, because the first case needs an application without a platform.
        m_platform = new FakePlatform(app()->settings().rootedAt(QStringLiteral("platform")), this);
        m_platform->install();
        QVERIFY(m_platform->isInstalled());
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        // The script appends the name to loads.txt, creates an empty settings file unless there is
        // one, then sends "@use" and "@load". After each message it waits for a reply line, so the
        // library is not requested before the settings have been answered.
        QVERIFY(writeFile(dir() + QStringLiteral("/load.sh"),
                          "echo \"$3\" >> \"$4/loads.txt\"\n"
                          "[ -f \"$2\" ] || : > \"$2\"\n"
                          "printf '@use %s\\n' \"$2\"\nread -r reply\n"
                          "printf '@load %s\\n' \"$1\"\nread -r reply\n"));
        QVERIFY(writeFile(dir() + QStringLiteral("/unload.sh"), "printf '@unload\\n'\nread -r reply\n"));
        writeLoader("system", TESTAPPLET_A);
        writeLoader("otdr", TESTAPPLET_B, "requires = com.vexo.otdr\n");
        writeLoader("free", TESTAPPLET_C);
        // The two blanks are intended: split at single blanks, the line gives "com.vexo.otdr", an
        // empty part and "com.vexo.device".
        writeLoader("twoblanks", TESTAPPLET_D, "requires = com.vexo.otdr  com.vexo.device\n");
        QVERIFY(QDir().mkpath(state()));
        // Watched only now, so that writing the files above rescans nothing.
        registry()->setDirectory(dir());
        QCOMPARE(registry()->directory(), dir());
        // Cleared last, so messages caused by the preparation cannot satisfy a check in the case.
        LogCapture::lines().clear();
    }

    void cleanup()
    {
        // Applets go before the devices they depend on, so the devices' departure below has no
        // applet left to take away.
        app()->uninstallApplets();
        for (OtdrDevice* device : qAsConst(m_devices)) {
            device->uninstall();
            delete device;
        }
        m_devices.clear();
        // Plug-ins whose applets are not installed stay loaded; unload them
        // too, so that every case starts from new applets.
        const QStringList loaded = registry()->loaded();
        // Walks a copy of the list, since unloading changes what the registry reports as loaded.
        for (const QString& name : loaded)
            registry()->unload(name);
        app()->setAppletBlacklist(QStringList());
        QVERIFY(app()->applets().isEmpty());
        // The directory goes last because the unload commands above still run unload.sh from it.
        m_dir.reset();
    }

    void withoutPlatformOnlyAppletsWithoutRequirementsInstall()
    {
        // Holds only while no case has set the platform, which is why this one is declared first.
        QVERIFY(!app()->platform());
        QVERIFY(app()->devices().isEmpty());
        QSignalSpy installedSpy(app(), &CorvaneApplication::appletInstalled);
        app()->installApplets();
        QCOMPARE(sortedNames(app()->applets()), (QStringList{"free", "system"}));
        QCOMPARE(installedSpy.count(), 2);
        // First emission, first argument: "system" is installed ahead of "free", although it comes
        // later in the alphabet.
        QCOMPARE(installedSpy.first().first().value<AbstractApplet*>()->name(), QStringLiteral("system"));
        QVERIFY(LogCapture::contains(QStringLiteral("Installing Applets...")));
    }

    void platformIsTakenOnce()
    {
        // A null platform is ignored and does not use up the one chance to set it; the real one is
        // still accepted below.
        app()->setPlatform(nullptr);
        QVERIFY(!app()->platform());
        usePlatform();
        QCOMPARE(app()->platform(), m_platform);
        // Lives on the stack, so it must be refused: an application that took it would keep a
        // dangling pointer after this case.
        FakePlatform other(Settings(), nullptr);
        app()->setPlatform(&other);
        QCOMPARE(app()->platform(), m_platform);

        OtdrDevice* device = installDevice();
        QVERIFY(device->isInstalled());
        QCOMPARE(app()->devices(), QList<AbstractDevice*>{device});
    }

    void systemGatesEveryOtherApplet_data()
    {
        // Each row is a different way to keep the system applet out, and the same checks must hold
        // for all of them.
        QTest::addColumn<QString>("situation");
        QTest::newRow("no system plug-in") << "missing";
        QTest::newRow("system blacklisted") << "blacklisted";
        QTest::newRow("system requires an interface nobody offers") << "requirement";
        QTest::newRow("system fails to load") << "load";
        QTest::newRow("system's install throws") << "throws";
    }

    void systemGatesEveryOtherApplet()
    {
        QFETCH(QString, situation);
        usePlatform();
        // Every row changes one thing about the system plug-in and leaves "free" alone, so its
        // absence below can be due to the system applet only.
        if (situation == QLatin1String("missing"))
            removeLoader(QStringLiteral("system"));
        else if (situation == QLatin1String("blacklisted"))
            app()->setAppletBlacklist(QStringList{"system"});
        else if (situation == QLatin1String("requirement"))
            writeLoader("system", TESTAPPLET_A, "requires = com.vexo.nothing\n");
        else if (situation == QLatin1String("load"))
            writeLoader("system", "/no/such/library.so");
        else if (situation == QLatin1String("throws"))
            writeLoader("system", TESTAPPLET_E, "behaviour = throw\n");

        QSignalSpy installedSpy(app(), &CorvaneApplication::appletInstalled);
        QSignalSpy failedSpy(app(), &CorvaneApplication::appletInstallFailed);
        app()->installApplets();
        QVERIFY(app()->applets().isEmpty());
        QCOMPARE(installedSpy.count(), 0);
        QVERIFY(!app()->isSystemAppletInstalled());
        // "free" has no requirements of its own, yet it is not even loaded: the pass stops before
        // it reaches the other plug-ins.
        QVERIFY(!registry()->isLoaded(QStringLiteral("free")));
        QVERIFY(LogCapture::contains(QStringLiteral("no other applet is installed")));
        // Only in this row does an applet object exist and fail. In the others the plug-in is
        // ruled out or does not load, so there is no applet to report and the signal stays silent.
        if (situation == QLatin1String("throws")) {
            QCOMPARE(failedSpy.count(), 1);
            auto* applet = failedSpy.first().first().value<AbstractApplet*>();
            QCOMPARE(applet->name(), QStringLiteral("system"));
            // An index of -1 means that the applet has no place in the display.
            QCOMPARE(applet->index(), -1);
            QVERIFY(LogCapture::contains(QStringLiteral("FAILED to install applet:")));
            // The uninstall pass unloads its plug-in through its own loader.
            // Replacing the loader file of a loaded plug-in instead would
            // leave the library's factory alive, with the settings of every
            // later load of that library, until the process ends.
            app()->uninstallApplets();
            QVERIFY(!registry()->isLoaded(QStringLiteral("system")));
        } else {
            QCOMPARE(failedSpy.count(), 0);
        }

        // Once the system plug-in is sound, the next pass installs it first.
        writeLoader("system", TESTAPPLET_A);
        // Undoes the blacklist row; for the other rows the list is empty already. The rewritten
        // loader file undoes the rest.
        app()->setAppletBlacklist(QStringList());
        app()->installApplets();
        // The spy has counted nothing so far, so both emissions belong to this pass.
        QCOMPARE(installedSpy.count(), 2);
        QCOMPARE(installedSpy.first().first().value<AbstractApplet*>()->name(), QStringLiteral("system"));
        QCOMPARE(sortedNames(app()->applets()), (QStringList{"free", "system"}));
    }

    // A plug-in whose applet failed to install is unloaded with the others:
    // its factory goes now, while the loggers it reports to still exist,
    // not as the process ends.
    void pluginOfAFailedInstallIsUnloaded()
    {
        usePlatform();
        writeLoader("system", TESTAPPLET_E, "behaviour = throw\n");
        QSignalSpy failedSpy(app(), &CorvaneApplication::appletInstallFailed);
        app()->installApplets();
        QVERIFY(app()->applets().isEmpty());
        QCOMPARE(failedSpy.count(), 1);
        // A QPointer becomes null when its object is deleted, so the check at the end does not
        // touch freed memory.
        const QPointer<AbstractApplet> failed = failedSpy.first().first().value<AbstractApplet*>();
        // The failed installation leaves the plug-in loaded; it takes the uninstall pass to remove
        // it.
        QVERIFY(registry()->isLoaded(QStringLiteral("system")));
        app()->uninstallApplets();
        QVERIFY(registry()->loaded().isEmpty());
        // Its factory deleted it as the plug-in went.
        QVERIFY(!failed);
    }

    void appletsFollowTheirDevice()
    {
        usePlatform();
        app()->installApplets();
        QCOMPARE(sortedNames(app()->applets()), (QStringList{"free", "system"}));
        QVERIFY(!registry()->isLoaded(QStringLiteral("otdr")));

        // The device's arrival runs a pass that installs the OTDR applet;
        // the requirement with an empty part is never met.
        QSignalSpy installedSpy(app(), &CorvaneApplication::appletInstalled);
        OtdrDevice* device = installDevice();
        QVERIFY(device->isInstalled());
        QCOMPARE(sortedNames(app()->applets()), (QStringList{"free", "otdr", "system"}));
        // Counts the OTDR applet alone: the pass started by the device must not install "free" and
        // "system" a second time.
        QCOMPARE(installedSpy.count(), 1);
        QPointer<AbstractApplet> otdr = installed(QStringLiteral("otdr"));
        QVERIFY(otdr);
        QVERIFY(otdr->isInstalled());
        QVERIFY(otdr->ui()->property("installed").toBool());
        // Taken as the starting value, so the later comparison asks for exactly one more setup and
        // not for a fixed total.
        const int setups = otdr->property("setupCount").toInt();

        // The applet talks to its UI root through its own connection.
        QVERIFY(QMetaObject::invokeMethod(otdr, "ping"));
        QCOMPARE(otdr->ui()->property("pings").toInt(), 1);

        // The device goes: the applet is uninstalled, its plug-in stays.
        QSignalSpy uninstalledSpy(app(), &CorvaneApplication::appletUninstalled);
        device->uninstall();
        QVERIFY(!device->isInstalled());
        QCOMPARE(uninstalledSpy.count(), 1);
        QCOMPARE(uninstalledSpy.first().first().value<AbstractApplet*>(), otdr.data());
        // The pointer is still set, so the applet object has outlived its uninstallation; it can
        // be installed again without a new load.
        QVERIFY(otdr);
        QVERIFY(!otdr->isInstalled());
        QCOMPARE(otdr->index(), -1);
        QCOMPARE(sortedNames(app()->applets()), (QStringList{"free", "system"}));
        QVERIFY(registry()->isLoaded(QStringLiteral("otdr")));

        // The device returns: the same applet is installed again and still
        // reaches its UI root.
        device->install();
        QVERIFY(device->isInstalled());
        QCOMPARE(installed(QStringLiteral("otdr")), otdr.data());
        QVERIFY(otdr->isInstalled());
        QVERIFY(QMetaObject::invokeMethod(otdr, "ping"));
        // The count goes from 1 to 2. A lost connection would leave it at 1, and one made twice
        // during reinstalling would raise it to 3.
        QCOMPARE(otdr->ui()->property("pings").toInt(), 2);
        QCOMPARE(otdr->property("setupCount").toInt(), setups + 1);
        QVERIFY(!registry()->isLoaded(QStringLiteral("twoblanks")));
    }

    // A later pass keeps the loaders of the plug-ins it loaded before: it
    // runs no load command again and installs nothing twice.
    void laterPassesLoadNothingAgainAndInstallNothingTwice()
    {
        usePlatform();
        installDevice();
        app()->installApplets();
        const QList<AbstractApplet*> before = app()->applets();
        QCOMPARE(sortedNames(before), (QStringList{"free", "otdr", "system"}));
        const int loadsBefore = loads().size();

        QSignalSpy installedSpy(app(), &CorvaneApplication::appletInstalled);
        app()->installApplets();
        QCOMPARE(installedSpy.count(), 0);
        // Compares the pointers and their order, so applets rebuilt under the same names would
        // fail here.
        QCOMPARE(app()->applets(), before);
        // Takes the entries added after the first pass. Comparing lists instead of sizes makes a
        // failure name the plug-in that was loaded again.
        QCOMPARE(loads().mid(loadsBefore), QStringList());
        QCOMPARE(registry()->loaded(), (QStringList{"free", "otdr", "system"}));
    }

    void uninstallingAllUnloadsInDisplayOrder()
    {
        usePlatform();
        app()->installApplets();
        // A second pass rescans; the unloads still reach the factories.
        app()->installApplets();
        // Read from the application instead of written out, since the check is that uninstalling
        // follows the display order, whatever that is.
        const QStringList order = names(app()->applets());
        QCOMPARE(order.size(), 2);
        QPointer<AbstractApplet> system = installed(QStringLiteral("system"));

        // The applets are gone after the pass: take their names as they go.
        QStringList uninstalledOrder;
        const QMetaObject::Connection watch = connect(app(), &CorvaneApplication::appletUninstalled, this,
                                                      [&uninstalledOrder](AbstractApplet* applet) {
                                                          uninstalledOrder.append(applet->name());
                                                      });
        app()->uninstallApplets();
        // The lambda refers to a local list, so the connection must end before the case returns
        // and cleanup() uninstalls again.
        disconnect(watch);
        QVERIFY(app()->applets().isEmpty());
        QCOMPARE(uninstalledOrder, order);
        QVERIFY(registry()->loaded().isEmpty());
        // The factory deleted its applet when the plug-in was unloaded.
        QVERIFY(!system);
        QVERIFY(LogCapture::contains(QStringLiteral("Uninstalling Applets...")));
    }

    // Each plug-in goes by its own name, whatever its applet's settings say
    // (an applet whose settings were not read has no name); an applet that
    // no plug-in built has nothing to unload.
    void appletsGoWithTheirPlugins()
    {
        usePlatform();
        app()->installApplets();
        QCOMPARE(sortedNames(app()->applets()), (QStringList{QStringLiteral("free"), QStringLiteral("system")}));
        // The braces matter: with round brackets, LocalApplet unnamed(QString()) would declare a
        // function.
        LocalApplet unnamed{QString()};
        QVERIFY(app()->installApplet(&unnamed));
        QVERIFY(unnamed.name().isEmpty());
        // Leaves only the lines of the uninstall pass for the loop below.
        LogCapture::lines().clear();
        app()->uninstallApplets();
        QVERIFY(app()->applets().isEmpty());
        QVERIFY(registry()->loaded().isEmpty());
        QStringList unloaded;
        for (const QString& line : qAsConst(LogCapture::lines())) {
            QVERIFY2(!line.contains(QLatin1String("FAILED")), qPrintable(line));
            // Cuts the prefix and trims the rest, so "unloading plugin: free" yields "free". The
            // applet without a plug-in must add no entry.
            if (line.startsWith(QLatin1String("unloading plugin:")))
                unloaded.append(line.mid(int(qstrlen("unloading plugin:"))).trimmed());
        }
        unloaded.sort();
        QCOMPARE(unloaded, (QStringList{QStringLiteral("free"), QStringLiteral("system")}));
    }

    void oneAppletInAndOut()
    {
        usePlatform();
        LocalApplet applet(QStringLiteral("local"));
        QObject receiver;
        int pokes = 0;
        // The receiver is neither the application nor the platform. An uninstall that cut all of
        // the applet's connections would break this one too.
        connect(&applet, &LocalApplet::poked, &receiver, [&pokes]() { ++pokes; });

        QVERIFY(!app()->installApplet(nullptr));
        QSignalSpy aboutSpy(app(), &CorvaneApplication::aboutToInstallApplet);
        QSignalSpy installedSpy(app(), &CorvaneApplication::appletInstalled);
        QVERIFY(app()->installApplet(&applet));
        QVERIFY(applet.isInstalled());
        // No pass has run in this case, so the applet is the first in the list.
        QCOMPARE(applet.index(), 0);
        QCOMPARE(aboutSpy.count(), 1);
        QCOMPARE(installedSpy.count(), 1);
        // Installing an applet that is already installed is refused and emits nothing, which the
        // unchanged count confirms.
        QVERIFY(!app()->installApplet(&applet));
        QCOMPARE(installedSpy.count(), 1);

        // While installed it hears the platform and the resources.
        installDevice();
        QCOMPARE(applet.devicesSeen, 1);
        app()->resources()->insert(QStringLiteral("test/key"), 1);
        QCOMPARE(applet.dataSeen, 1);

        QSignalSpy aboutToUninstallSpy(app(), &CorvaneApplication::aboutToUninstallApplet);
        QVERIFY(app()->uninstallApplet(&applet));
        // The second call returns false and does not announce an uninstall, so the spy stays at
        // one.
        QVERIFY(!app()->uninstallApplet(&applet));
        QCOMPARE(aboutToUninstallSpy.count(), 1);
        QCOMPARE(applet.index(), -1);
        QVERIFY(!app()->applets().contains(&applet));

        // Afterwards it hears neither, but its own connections stay.
        installDevice();
        // Another device and another key are offered after the uninstall; both counters must keep
        // their value of 1.
        app()->resources()->insert(QStringLiteral("test/other"), 2);
        QCOMPARE(applet.devicesSeen, 1);
        QCOMPARE(applet.dataSeen, 1);
        applet.poke();
        QCOMPARE(pokes, 1);
        // The resources belong to the application and outlive the case, so both keys are taken out
        // again.
        app()->resources()->remove(QStringLiteral("test/key"));
        app()->resources()->remove(QStringLiteral("test/other"));
    }

    void failedInstallIsUndone()
    {
        LocalApplet applet(QStringLiteral("broken"), true);
        QObject receiver;
        int pokes = 0;
        connect(&applet, &LocalApplet::poked, &receiver, [&pokes]() { ++pokes; });
        QSignalSpy failedSpy(app(), &CorvaneApplication::appletInstallFailed);
        QVERIFY(!app()->installApplet(&applet));
        QCOMPARE(failedSpy.count(), 1);
        QVERIFY(!applet.isInstalled());
        QCOMPARE(applet.index(), -1);
        QVERIFY(app()->applets().isEmpty());
        QVERIFY(LogCapture::contains(QStringLiteral("FAILED to install applet:")));
        QVERIFY(LogCapture::contains(QStringLiteral("broken - local applet refuses to set up")));
        app()->resources()->insert(QStringLiteral("test/key"), 1);
        // A failed installation must also undo the links to the application, so the inserted value
        // does not reach the applet.
        QCOMPARE(applet.dataSeen, 0);
        applet.poke();
        QCOMPARE(pokes, 1);
        app()->resources()->remove(QStringLiteral("test/key"));
    }

    void deletedAppletLeavesTheList()
    {
        auto* applet = new LocalApplet(QStringLiteral("shortlived"));
        LocalApplet stays(QStringLiteral("stays"));
        QVERIFY(app()->installApplet(applet));
        QVERIFY(app()->installApplet(&stays));
        // Deleted while installed, without an uninstall call: the application has to notice by
        // itself, drop the pointer and renumber, which puts the remaining applet at index 0.
        delete applet;
        QCOMPARE(app()->applets(), QList<AbstractApplet*>{&stays});
        QCOMPARE(stays.index(), 0);
        QVERIFY(app()->uninstallApplet(&stays));
    }

    void systemAppletIsTracked()
    {
        auto* product = application();
        LocalSystemApplet first;
        LocalSystemApplet second;
        LocalSystemApplet third;
        LocalApplet plain(QStringLiteral("plain"));
        QVERIFY(!product->systemApplet());
        QVERIFY(product->installApplet(&plain));
        QVERIFY(!product->systemApplet());
        QVERIFY(product->installApplet(&first));
        QCOMPARE(product->systemApplet(), &first);
        QVERIFY(product->isSystemAppletInstalled());
        QVERIFY(product->installApplet(&second));
        // The first system applet keeps its role while it is installed, even when a second one
        // arrives.
        QCOMPARE(product->systemApplet(), &first);
        QVERIFY(product->uninstallApplet(&first));
        // The second one is still installed but does not move up. The role stays empty until
        // another system applet is installed, which the third then shows.
        QVERIFY(!product->systemApplet());
        QVERIFY(product->installApplet(&third));
        QCOMPARE(product->systemApplet(), &third);
        // The applets are locals, so they are taken out before they go out of scope.
        product->uninstallApplets();
        QVERIFY(!product->systemApplet());
    }

    void controllerAndDebugMessages()
    {
        auto* product = application();
        QVERIFY(!product->controller());
        // A null controller is ignored and does not block a later one. After the first real
        // controller is set, a second has no effect.
        product->setController(static_cast<Tessary::UiController*>(nullptr));
        QVERIFY(!product->controller());
        Tessary::UiController controller(QStringLiteral("root"), Settings());
        Tessary::UiController other(QStringLiteral("root"), Settings());
        product->setController(&controller);
        product->setController(&other);
        QCOMPARE(product->controller(), &controller);

        // A loader command's message becomes a notification of the first.
        emit registry()->messageReceived(QStringLiteral("from a loader command"));
        QVERIFY(controller.notificationShade()->newestPanel());
        QCOMPARE(controller.notificationShade()->newestPanel()->text(), QStringLiteral("from a loader command"));
        QVERIFY(!other.notificationShade()->newestPanel());

        emit registry()->debugMessageReceived(QStringLiteral("debug text"));
        QVERIFY(LogCapture::contains(QStringLiteral("---> debug text")));
    }

    void sorterOrdersTheDisplay()
    {
        Corvane::AppletSorter sorter(QStringList{"otdr", "system"});
        Corvane::AppletSorter ignored(QStringList{"vfl"});
        app()->setAppletSorter(&sorter);
        // Has no effect, as the first sorter stays. Otherwise "vfl" would lead the order checked
        // below.
        app()->setAppletSorter(&ignored);

        LocalSystemApplet system;
        LocalApplet vfl(QStringLiteral("vfl"));
        LocalApplet otdr(QStringLiteral("otdr"));
        // Installed as system, vfl, otdr and shown as otdr, system, vfl: the two listed names
        // follow the sorter, and "vfl", which it does not list, comes last. The index of the
        // system applet therefore goes from 0 to 1, and back to 0 when "otdr" leaves.
        QVERIFY(app()->installApplet(&system));
        QCOMPARE(system.index(), 0);
        QVERIFY(app()->installApplet(&vfl));
        QVERIFY(app()->installApplet(&otdr));
        QCOMPARE(names(app()->applets()), (QStringList{"otdr", "system", "vfl"}));
        QCOMPARE(otdr.index(), 0);
        QCOMPARE(system.index(), 1);
        QCOMPARE(vfl.index(), 2);
        QVERIFY(app()->uninstallApplet(&otdr));
        QCOMPARE(system.index(), 0);
        QCOMPARE(vfl.index(), 1);
        app()->uninstallApplets();
    }

    void serializerRegistryOfTheApplication()
    {
        Corvane::SerializerFactoryManager* registry = CorvaneApplication::serializerFactories();
        QVERIFY(registry);
        // The application is the parent, so it deletes the registry. A second request returns the
        // same object.
        QCOMPARE(registry->parent(), app());
        QCOMPARE(CorvaneApplication::serializerFactories(), registry);
        QCOMPARE(Corvane::SerializerBuilder::newestFormatVersion(QStringLiteral("tst")), QString());

        const QString plugins = QFileInfo(m_dir->path()).canonicalFilePath() + QStringLiteral("/serializer");
        QVERIFY(QDir().mkpath(plugins));
        QVERIFY(QFile::copy(QStringLiteral(SER_P5), plugins + QStringLiteral("/p5.so")));
        // Two kinds of bad file: this one is no library at all, while other.so is one without the
        // wanted interface. Each must leave its own log line and not keep p5.so from loading.
        QVERIFY(writeFile(plugins + QStringLiteral("/junk.so"), QByteArray(512, '\x7f')));
        QVERIFY(QFile::copy(QStringLiteral(NOT_A_SERIALIZER), plugins + QStringLiteral("/other.so")));
        // Deliberately roundabout: the ".." and the trailing slash must be resolved, so that the
        // directory is listed under its plain path.
        registry->addPluginDirectory(plugins + QStringLiteral("/../serializer/"));
        QCOMPARE(registry->pluginDirectories(), QStringList{plugins});
        QCOMPARE(registry->factories(QStringLiteral("tst")).size(), 1);
        QVERIFY(LogCapture::contains(QStringLiteral("FAILED to load serializer factory plugin")));
        QVERIFY(LogCapture::contains(QStringLiteral("it offers no com.vexo.SerializerFactoryInterface")));
        QCOMPARE(Corvane::SerializerBuilder::newestFormatVersion(QStringLiteral("tst")), QStringLiteral("1.0"));

        // A plug-in that appears in the watched directory is loaded...
        QVERIFY(QFile::copy(QStringLiteral(SER_P10), plugins + QStringLiteral("/p10.so")));
        // The registry learns of the new file through its directory watch, which needs the event
        // loop, so the check is repeated until it holds or times out.
        QTRY_COMPARE(registry->factories(QStringLiteral("tst")).size(), 2);
        // The factory with the higher priority comes first, although it was added later.
        QCOMPARE(registry->factories(QStringLiteral("tst")).first()->priority(), 10);
        QCOMPARE(Corvane::SerializerBuilder::newestFormatVersion(QStringLiteral("tst")), QStringLiteral("2.0"));

        // ...and writes and reads through the builder on that registry.
        QString written = QStringLiteral("payload");
        QFile file(state() + QStringLiteral("/trace.tst"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(Corvane::SerializerBuilder::write(&file, &written, QStringLiteral("tst"), *registry));
        // Writing leaves the position at the end of the data; reading has to begin at the start.
        QVERIFY(file.seek(0));
        QString read;
        QVERIFY(Corvane::SerializerBuilder::read(&file, &read, *registry));
        QCOMPARE(read, QStringLiteral("payload"));
        file.close();

        // One whose file goes is dropped.
        QVERIFY(QFile::remove(plugins + QStringLiteral("/p10.so")));
        QTRY_COMPARE(registry->factories(QStringLiteral("tst")).size(), 1);
        QCOMPARE(Corvane::SerializerBuilder::newestFormatVersion(QStringLiteral("tst")), QStringLiteral("1.0"));
        // The registry lives on with the application while the temporary directory is deleted, so
        // the directory is taken out and its last factory with it.
        registry->removePluginDirectory(plugins);
        QVERIFY(registry->factories(QStringLiteral("tst")).isEmpty());
    }
};

int main(int argc, char* argv[])
{
    // Declared before the application, so it is set up first and torn down last.
    Corvane::Test::Environment environment;
    TessaryApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestAppletInstall test;
    // The test object is destroyed before app, so the platform it owns goes while the application
    // object still exists.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appletinstall.moc"
