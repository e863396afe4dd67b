// The application object's part in the shut-down (applets in display order
// with the system applet last, devices in the platform's order, then the
// uninstall of every applet), driven directly and through the executor, and
// the installed applets as the help system lists them.

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/application/AppletSorter.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/AbstractDevice.h"
#include "corvane/lib/platform/AbstractPlatform.h"
#include "tessary/app/ApplicationExecutor.h"
#include "tessary/app/ApplicationShutdown.h"
#include "tessary/app/HelpSystem.h"
#include "tessary/app/PlatformShutdown.h"
#include "tessary/lib/TessaryApplication.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

using Corvane::AbstractApplet;
using Corvane::Settings;
using Tessary::ApplicationShutdown;
using Tessary::ShutdownTarget;
using Tessary::TessaryApplication;

namespace {

// The cast gives null when the running application object is of another class, so initTestCase
// checks the result before the other slots rely on it. main() must therefore create a
// TessaryApplication and not a plain QApplication.
TessaryApplication* application()
{
    return qobject_cast<TessaryApplication*>(QCoreApplication::instance());
}

// Every stop, in the order it happened: "shutdown alpha", "kill otdr0", ...
QStringList& steps()
{
    // One list shared by the recording applets and devices, so the order between the two kinds can
    // be compared as well as the order within each. It outlives the single test, which is why
    // init() clears it.
    static QStringList list;
    return list;
}

// Gives each object a settings file of its own. The counter runs on through the whole program, so
// an "alpha" made for a later test gets a new file name (object1.settings, object2.settings, ...)
// and reads nothing an earlier one stored.
Settings namedSettings(const QString& name, const QString& helpUrl = QString())
{
    static int count = 0;
    Settings settings(QDir::current().filePath(QStringLiteral("object%1.settings").arg(++count)));
    settings.setValue(QStringLiteral("name"), name);
    // Without a URL the key is left out rather than stored empty, so the object looks like one
    // whose settings never mention help.
    if (!helpUrl.isEmpty())
        settings.setValue(QStringLiteral("helpUrl"), helpUrl);
    return settings;
}

// A platform with no hardware behind it: setup and teardown simply succeed, and no device has an
// address. The tests need it only to hold installed devices, whose order decides the order in
// which they are stopped.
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

} // namespace

// A template so that an ordinary applet and the system applet record in the same way. The stop
// steps only append to steps() and do not call the base class, and setup and teardown are empty,
// so installing or uninstalling such an applet adds no steps of its own.
template<class Base>
class RecordingApplet : public Base
{
public:
    explicit RecordingApplet(const QString& name, const QString& helpUrl = QString())
        : Base(namedSettings(name, helpUrl))
    {
    }
    // name() comes from a base that depends on the template parameter, so it needs the this-> to
    // be found.
    void shutdown() override { steps().append(QStringLiteral("shutdown ") + this->name()); }
    void kill() override { steps().append(QStringLiteral("kill ") + this->name()); }

protected:
    void setup() override {}
    void teardown() override {}
};

using Applet = RecordingApplet<AbstractApplet>;

// An applet plug-in whose stop steps throw (after recording them).
class ThrowingApplet : public Applet
{
public:
    using Applet::Applet;
    void shutdown() override
    {
        // Recording before the throw shows that the step was reached; the test can then tell an
        // applet that failed from one that was skipped.
        Applet::shutdown();
        throw std::runtime_error("shutdown exploded");
    }
    void kill() override
    {
        Applet::kill();
        throw std::runtime_error("kill exploded");
    }
};
using SystemApplet = RecordingApplet<Corvane::CorvaneSystemApplet>;

// A device whose stop steps record themselves and can be made to fail through the throws flag. The
// other steps succeed without recording, so only shutdown and kill appear in steps().
class RecordingDevice : public Corvane::AbstractDevice
{
    Q_OBJECT

public:
    explicit RecordingDevice(const QString& name) : AbstractDevice(namedSettings(name)) {}
    bool isBusy(const QString&) const override { return false; }

protected:
    bool performReset() override { return true; }
    bool performSleep() override { return true; }
    bool performWakeup() override { return true; }
    bool performShutdown() override
    {
        steps().append(QStringLiteral("shutdown ") + name());
        if (throws)
            throw std::runtime_error("shutdown exploded");
        return true;
    }
    bool performKill() override
    {
        steps().append(QStringLiteral("kill ") + name());
        if (throws)
            throw std::runtime_error("kill exploded");
        return true;
    }

public:
    // Read at the moment of the stop, so a test can switch the failure on for an installed device
    // and off again before cleanup.
    bool throws = false;
};

class TestApplicationShutdown : public QObject
{
    Q_OBJECT

private:
    FakePlatform* m_platform = nullptr;
    // "system" stands in the middle on purpose: display order is beta, system, alpha, while the
    // expected stop order is beta, alpha, system. The two could not be told apart if it were
    // listed last.
    Corvane::AppletSorter m_sorter{QStringList{"beta", "system", "alpha"}};
    // Owns the applets. Uninstalling does not delete them, so tests may still ask an uninstalled
    // applet for its state until cleanup() frees it.
    QList<AbstractApplet*> m_applets;
    QList<RecordingDevice*> m_devices;

    // Installs applets in the order given; the sorter shows them as beta,
    // system, alpha (unlisted names after those).
    void installApplets(const QList<AbstractApplet*>& applets)
    {
        for (AbstractApplet* applet : applets) {
            // Appended before the install is checked, so that cleanup() also frees an applet whose
            // install failed.
            m_applets.append(applet);
            QVERIFY(application()->installApplet(applet));
        }
    }

    void installDevice(const QString& name)
    {
        auto* device = new RecordingDevice(name);
        m_devices.append(device);
        // The device has to know its platform before install(), since installing is what enters it
        // there.
        device->setPlatform(m_platform);
        device->install();
        QVERIFY(device->isInstalled());
    }

    static QStringList names(const QList<AbstractApplet*>& applets)
    {
        QStringList result;
        for (const AbstractApplet* applet : applets)
            result.append(applet->name());
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(application());
        application()->setAppletSorter(&m_sorter);
        // Created once and shared by the whole run; only the devices on it are replaced between
        // tests.
        m_platform = new FakePlatform(application()->settings().rootedAt(QStringLiteral("platform")), this);
        m_platform->install();
        application()->setPlatform(m_platform);
    }

    // Runs before each test and each data row. The applets go in as alpha, system, beta, which is
    // neither the display order nor the stop order, so a result that merely followed installation
    // would fail.
    void init()
    {
        steps().clear();
        installApplets({new Applet(QStringLiteral("alpha")), new SystemApplet(QStringLiteral("system")), new Applet(QStringLiteral("beta"))});
        installDevice(QStringLiteral("otdr0"));
        installDevice(QStringLiteral("meter0"));
        QCOMPARE(names(application()->applets()), (QStringList{"beta", "system", "alpha"}));
        QVERIFY(application()->systemApplet());
    }

    // Uninstalls before deleting, so that neither the application nor the platform is left holding
    // a deleted object. It also runs after tests that have already uninstalled everything.
    void cleanup()
    {
        application()->uninstallApplets();
        qDeleteAll(m_applets);
        m_applets.clear();
        for (RecordingDevice* device : qAsConst(m_devices))
            device->uninstall();
        qDeleteAll(m_devices);
        m_devices.clear();
    }

    void stopsAppletsSystemLastThenDevices_data()
    {
        // The enum travels as an int, which a test column takes without a metatype declaration.
        // The verb is the first word of the steps that the stop is expected to record.
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("verb");
        QTest::newRow("shutdown") << int(ShutdownTarget::Stop::Shutdown) << "shutdown";
        QTest::newRow("kill") << int(ShutdownTarget::Stop::Kill) << "kill";
    }

    void stopsAppletsSystemLastThenDevices()
    {
        QFETCH(int, stop);
        QFETCH(QString, verb);
        ApplicationShutdown shutdown(application());
        shutdown.stopApplets(ShutdownTarget::Stop(stop));
        shutdown.stopDevices(ShutdownTarget::Stop(stop));
        // The display order beta, system, alpha with the system applet moved to the end, then the
        // devices in the order init() installed them.
        const QStringList expected = {verb + " beta", verb + " alpha", verb + " system", verb + " otdr0",
                                      verb + " meter0"};
        QCOMPARE(steps(), expected);
        // Stopping leaves the applets installed; the uninstall is a step of its own.
        QCOMPARE(application()->applets().size(), 3);
        shutdown.uninstallApplets();
        QVERIFY(application()->applets().isEmpty());
        for (const AbstractApplet* applet : qAsConst(m_applets))
            QVERIFY(!applet->isInstalled());
    }

    void throwingObjectDoesNotEndTheShutdown_data() { stopsAppletsSystemLastThenDevices_data(); }

    void throwingObjectDoesNotEndTheShutdown()
    {
        // "gamma" is not in the order: it comes after alpha and before the
        // system applet; otdr0 is the first device.
        QFETCH(int, stop);
        QFETCH(QString, verb);
        installApplets({new ThrowingApplet(QStringLiteral("gamma"))});
        m_devices.first()->throws = true;
        // Drops whatever was recorded so far, leaving only the steps of the stop under test.
        steps().clear();
        ApplicationShutdown shutdown(application());
        shutdown.stopApplets(ShutdownTarget::Stop(stop));
        shutdown.stopDevices(ShutdownTarget::Stop(stop));
        // Reset before the comparison, because a failed QCOMPARE leaves the function at once.
        // cleanup() uninstalls the device, which can run its shut-down step again, and that must
        // not throw.
        m_devices.first()->throws = false;
        const QStringList expected = {verb + " beta", verb + " alpha", verb + " gamma", verb + " system",
                                      verb + " otdr0", verb + " meter0"};
        QCOMPARE(steps(), expected);
    }

    void appletNamedSystemOfAnotherClassKeepsItsPlace()
    {
        // Only the tracked system applet goes last; an applet that merely
        // carries the name stays in display order.
        application()->uninstallApplets();
        QVERIFY(!application()->systemApplet());
        steps().clear();
        // Both are plain applets, so no system applet is tracked. The sorter puts "system" ahead
        // of "alpha", and the stop is expected to keep that order.
        installApplets({new Applet(QStringLiteral("alpha")), new Applet(QStringLiteral("system"))});
        ApplicationShutdown(application()).stopApplets(ShutdownTarget::Stop::Shutdown);
        QCOMPARE(steps(), (QStringList{"shutdown system", "shutdown alpha"}));
    }

    // "quit" is only a marker for ending the event loop from outside; the other two are the names
    // of executor slots, called by name.
    void executorRunsTheShutdownPath_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("verb");
        QTest::newRow("event loop ended by other code") << QByteArray("quit") << "shutdown";
        QTest::newRow("platform shut-down") << QByteArray("onPlatformShutdown") << "shutdown";
        QTest::newRow("platform kill") << QByteArray("onPlatformKill") << "kill";
    }

    void executorRunsTheShutdownPath()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, verb);
        ApplicationShutdown shutdown(application());
        Tessary::PlatformShutdown platformShutdown(m_platform);
        Tessary::ApplicationExecutor executor;
        executor.setApplication(&shutdown);
        executor.setPlatform(&platformShutdown);
        // A timer started after the executor's own one fires after it, so
        // the slot runs while the executor is running. (QTimer::singleShot
        // with 0 ms posts an event instead, which would come first.)
        QTimer trigger;
        trigger.setSingleShot(true);
        connect(&trigger, &QTimer::timeout, &executor, [&executor, slot] {
            QVERIFY(executor.isRunning());
            if (slot == "quit")
                QCoreApplication::quit();
            else
                QMetaObject::invokeMethod(&executor, slot.constData(), Qt::DirectConnection);
        });
        trigger.start(0);
        // Blocks until the trigger has ended the loop and the shut-down has run. All three ways
        // out are expected to give status 0; reason() is what tells them apart.
        QCOMPARE(executor.execute(), 0);
        QCOMPARE(int(executor.reason()), slot == "quit" ? int(Tessary::ApplicationExecutor::Quit)
                                         : slot == "onPlatformKill" ? int(Tessary::ApplicationExecutor::PlatformKill)
                                                                    : int(Tessary::ApplicationExecutor::PlatformShutdown));
        QStringList expected = {verb + " beta", verb + " alpha", verb + " system", verb + " otdr0",
                                verb + " meter0"};
        // Uninstalling tears each device down: a shut-down device runs its
        // shut-down step again, a killed one runs no step.
        if (verb == QLatin1String("shutdown"))
            expected << QStringLiteral("shutdown otdr0") << QStringLiteral("shutdown meter0");
        QCOMPARE(steps(), expected);
        QVERIFY(application()->applets().isEmpty());
        // Shut down or killed, every device leaves the platform.
        QVERIFY(m_platform->devices().isEmpty());
        for (const RecordingDevice* device : qAsConst(m_devices))
            QVERIFY(!device->isInstalled());
    }

    // With a null application each call must return without touching the objects init() installed:
    // nothing is recorded and all three applets stay.
    void shutdownWithoutApplicationDoesNothing()
    {
        ApplicationShutdown shutdown(nullptr);
        shutdown.stopApplets(ShutdownTarget::Stop::Shutdown);
        shutdown.stopDevices(ShutdownTarget::Stop::Kill);
        shutdown.uninstallApplets();
        QVERIFY(steps().isEmpty());
        QCOMPARE(application()->applets().size(), 3);
    }

    void helpListsInstalledAppletsInDisplayOrder()
    {
        // The applets from init() have no help URL, so they are replaced by a set in which only
        // alpha has one. beta must still be listed, with an empty URL.
        application()->uninstallApplets();
        installApplets({new Applet(QStringLiteral("alpha"), QStringLiteral("file:///help/alpha.html")),
                        new SystemApplet(QStringLiteral("system")), new Applet(QStringLiteral("beta"))});
        const QVector<Tessary::HelpApplet> listed = Tessary::installedHelpApplets(application());
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed.at(0).name, QStringLiteral("beta"));
        QCOMPARE(listed.at(0).url, QString());
        QCOMPARE(listed.at(1).name, QStringLiteral("system"));
        QCOMPARE(listed.at(2).name, QStringLiteral("alpha"));
        QCOMPARE(listed.at(2).url, QStringLiteral("file:///help/alpha.html"));
        QVERIFY(Tessary::installedHelpApplets(nullptr).isEmpty());
    }

    void generatedHelpPageFollowsTheApplets()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the help script");
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("index.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Prints its first argument with no newline added, so the generated page holds exactly the
        // text handed to the script and can be compared as a whole.
        QVERIFY(file.write("printf '%s' \"$1\"\n") > 0); // $0 is the script
        file.close();

        Tessary::HelpSystem help;
        // The source is a function and not a fixed list, so the applets can be read afresh each
        // time the page is made.
        help.setAppletSource([] { return Tessary::installedHelpApplets(application()); });
        help.setHome(QUrl::fromLocalFile(script));
        QVERIFY(help.isInstalled());
        const QString page = dir.filePath(QStringLiteral("index.html"));
        // Opens the page anew on each call to see its latest content; a page that cannot be opened
        // reads as empty text.
        auto pageText = [&page] {
            QFile file(page);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // Three applets are installed here, but none has a help URL, so the page is expected to
        // equal the one for an empty list.
        QCOMPARE(pageText(), Tessary::HelpHomeGenerator::homeJson({}));

        auto* gamma = new Applet(QStringLiteral("gamma"), QStringLiteral("file:///help/gamma.html"));
        installApplets({gamma});
        // Nothing asks for a new page between the install and this read: the change of applets
        // itself must have regenerated it. The same holds for the uninstall below.
        QVERIFY2(pageText().contains(QStringLiteral("gamma.html")), qPrintable(pageText()));
        QVERIFY(application()->uninstallApplet(gamma));
        QVERIFY2(!pageText().contains(QStringLiteral("gamma")), qPrintable(pageText()));
    }
};

int main(int argc, char* argv[])
{
    // Constructed before the application and so destroyed after it, which keeps the test
    // environment in place for the application's whole life.
    Corvane::Test::Environment environment;
    TessaryApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestApplicationShutdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationshutdown.moc"
