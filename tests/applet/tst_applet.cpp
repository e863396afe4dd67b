/*
 * Tests the applet base class by driving it with fakes. FakeApplet counts the calls of its hooks
 * and can make one fail, while FakeUi records the events sent to it and can refuse an
 * announcement. A step such as open() first announces itself to the UI, then calls the hook, then
 * reports that it is done, so the two records together show how far it came. UI and applet can
 * write to one shared log, which gives the install order. For device contention, another applet
 * ties opening and closing to a device lock, and two of them compete for it.
 */
#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/AbstractUi.h"
#include "corvane/lib/applet/AppletEvents.h"
#include "corvane/lib/device/DeviceHandle.h"

#include "TestMain.h"

#include <stdexcept>

using Corvane::AbstractApplet;
using Corvane::AbstractUi;
using Corvane::CorvaneEvent;
using Corvane::Settings;

// A UI root that records what reaches it and can refuse any about-to event.
class FakeUi : public AbstractUi
{
    Q_OBJECT

public:
    // Handing the applet to the base class makes this object the applet's UI root and child, so
    // the test doesn't delete a FakeUi it made with new for an applet.
    explicit FakeUi(AbstractApplet* applet, QStringList* log = nullptr) : AbstractUi(applet), log(log) {}

    // When given, this is the applet's own log, so that UI and applet entries stand in one list in
    // the order they happened. Not owned; null records nothing.
    QStringList* log;
    bool installed = false;
    bool visible = true;
    bool enabled = true;
    QSet<int> refused;
    QList<int> received;
    int installs = 0;
    bool throwOnInstall = false;

    void install() override
    {
        // Throws before anything changes, so a failed install leaves the flag, the counter and the
        // log as they were.
        if (throwOnInstall)
            throw std::runtime_error("ui install failed");
        ++installs;
        installed = true;
        if (log)
            log->append(QStringLiteral("ui install"));
    }
    void uninstall() override
    {
        installed = false;
        if (log)
            log->append(QStringLiteral("ui uninstall"));
    }
    bool isInstalled() const override { return installed; }
    bool isVisible() const override { return visible; }
    bool isEnabled() const override { return enabled; }
    void setVisible(bool v) override { visible = v; }
    void setEnabled(bool e) override { enabled = e; }
    void update() override {}
    void postMessage(const QString&, int, bool) override {}
    void postWarning(const QString&, int, bool) override {}
    void postError(const QString&, int, bool) override {}
    // Delivers only while installed and shown, as the product's UI root does.
    bool sendEvent(QEvent* event) override
    {
        if (!installed || !visible)
            return false;
        received.append(int(event->type()));
        if (refused.contains(int(event->type()))) {
            // The refusal goes back through the event, not through the return value, which only
            // says that the event was delivered. An event that has no veto is left as it is, even
            // if its type is in refused.
            auto* veto = dynamic_cast<Corvane::AppletVetoEvent*>(event);
            if (veto)
                veto->setAllowed(false);
        }
        return true;
    }
    void postEvent(QEvent* event) override { delete event; }
};

class FakeApplet : public AbstractApplet
{
    Q_OBJECT

public:
    explicit FakeApplet(const Settings& settings = Settings(), QObject* parent = nullptr)
        : AbstractApplet(settings, parent)
    {
    }

    QStringList log;
    QHash<QString, bool> fails;
    QHash<QString, int> calls;

protected:
    void setup() override { log.append(QStringLiteral("setup")); }
    void teardown() override { log.append(QStringLiteral("teardown")); }
    // Counts the call first and then gives the result, so a hook set to fail is still counted. A
    // name missing from fails yields false from value(), hence success by default.
    bool hook(const QString& name)
    {
        ++calls[name];
        return !fails.value(name);
    }
    bool openApplet() override { return hook(QStringLiteral("open")); }
    bool closeApplet() override { return hook(QStringLiteral("close")); }
    bool saveApplet() override { return hook(QStringLiteral("save")); }
    bool restoreApplet() override { return hook(QStringLiteral("restore")); }
};

class FakeSaver : public Corvane::AbstractAppletSaver
{
public:
    int saves = 0;
    int restores = 0;
    bool result = true;
    bool save() override { ++saves; return result; }
    bool restore() override { ++restores; return result; }
};

// A device that speaks, and applets that take it when they open.
class SpeakingDevice : public Corvane::AbstractDevice
{
    Q_OBJECT

public:
    SpeakingDevice() : AbstractDevice(Settings()) {}
    // Never busy by its own account, so an applet that cannot open in the contention test is
    // stopped by the lock the other applet holds.
    bool isBusy(const QString&) const override { return false; }
    void speak(int value) { emit spoke(value); }

signals:
    void spoke(int value);

protected:
    bool performReset() override { return true; }
    bool performSleep() override { return true; }
    bool performWakeup() override { return true; }
    bool performShutdown() override { return true; }
    bool performKill() override { return true; }
};

// The device lock decides whether this applet opens: opening takes it, closing gives it back. The
// handle also carries the signal connection, and the contention test shows the values arriving at
// the applet that holds the lock and not at the other.
class DeviceApplet : public AbstractApplet
{
    Q_OBJECT

public:
    DeviceApplet() : AbstractApplet(Settings()) {}

    Corvane::Device<Corvane::IDevice> device;
    QList<int> heard;

public slots:
    void handleDeviceInstalled(Corvane::AbstractDevice* d) override
    {
        device.bindDevice(d);
        // Connected through the handle's connections rather than QObject::connect(), which ties
        // delivery to the handle. The string form is needed because spoke() is declared in
        // SpeakingDevice while d is known only as an AbstractDevice; the signal is looked up at
        // run time in the actual object.
        device.connections().connect(d, SIGNAL(spoke(int)), this, SLOT(onSpoke(int)));
    }
    void handleDeviceUninstalled(Corvane::AbstractDevice*) override { device.bindDevice(nullptr); }
    void onSpoke(int value) { heard.append(value); }

protected:
    void setup() override {}
    void teardown() override {}
    // Refuses to open without the device's lock: the device is busy.
    bool openApplet() override { return device.lock(); }
    // Reports success whatever the handle is bound to, so the applet can still be closed after its
    // device was deleted.
    bool closeApplet() override
    {
        device.unlock();
        return true;
    }
};

// Tells when it is deleted.
class TracedEvent : public QEvent
{
public:
    explicit TracedEvent(bool* deleted) : QEvent(QEvent::User), deleted(deleted) {}
    // Writes through the pointer on destruction, so the flag must outlive the event.
    ~TracedEvent() override { *deleted = true; }
    bool* deleted;
};

class TestApplet : public QObject
{
    Q_OBJECT

private:
    // The values index the names array in hookOf(), so a new step must take the same position in
    // both, and run() needs a case for it.
    enum Step { Open, Close, Save, Restore };

    static bool run(AbstractApplet& applet, int step)
    {
        switch (step) {
        case Open: return applet.open();
        case Close: return applet.close();
        case Save: return applet.save();
        default: return applet.restore();
        }
    }

    static QString hookOf(int step)
    {
        static const char* names[] = {"open", "close", "save", "restore"};
        return QString::fromLatin1(names[step]);
    }

    QString settingsFile() const
    {
        return QDir::current().filePath(QStringLiteral("%1.settings").arg(QTest::currentTestFunction()));
    }

private slots:
    void construction()
    {
        Settings factory(settingsFile());
        factory.setValue(QStringLiteral("group"), QStringLiteral("system"));
        factory.setValue(QStringLiteral("name"), QStringLiteral("system"));
        factory.setValue(QStringLiteral("helpUrl"), QStringLiteral("file:///help/index.html"));
        FakeApplet applet(factory);
        QCOMPARE(applet.objectName(), QStringLiteral("system-system"));
        QCOMPARE(applet.name(), QStringLiteral("system"));
        QCOMPARE(applet.group(), QStringLiteral("system"));
        QCOMPARE(applet.helpUrl(), QUrl(QStringLiteral("file:///help/index.html")));
        QCOMPARE(applet.index(), -1);
        QVERIFY(!applet.isInstalled());
        QVERIFY(!applet.isOpen());
        QVERIFY(qobject_cast<Corvane::EmptyUi*>(applet.ui()));
        QCOMPARE(applet.saver(), nullptr);

        // Name and group are protected in the shared block now.
        factory.setValue(QStringLiteral("name"), QStringLiteral("other"));
        factory.setValue(QStringLiteral("group"), QStringLiteral("other"));
        QCOMPARE(applet.name(), QStringLiteral("system"));
        QCOMPARE(applet.group(), QStringLiteral("system"));
        // An ordinary setValue() on the protected keys had no effect, but this call gets through.
        // The applet shows the new name at once because it reads the shared settings rather than a
        // copy made at construction.
        factory.setProtectedValue(QStringLiteral("name"), QStringLiteral("renamed"));
        QCOMPARE(applet.name(), QStringLiteral("renamed"));
    }

    void slotsForStringConnections_data()
    {
        QTest::addColumn<QByteArray>("signature");
        for (const char* slot : {"open()", "close()", "save()", "restore()",
                                 "handleDeviceInstalled(Corvane::AbstractDevice*)",
                                 "handleDeviceUninstalled(Corvane::AbstractDevice*)",
                                 "handleApplicationDataInserted(QString,QVariant)",
                                 "handleApplicationDataChanged(QString,QVariant)",
                                 "handleApplicationDataRemoved(QString)"})
            QTest::newRow(slot) << QByteArray(slot);
    }

    // String-based connections are resolved at run time, so a renamed slot or a changed parameter
    // type would compile and then fail to connect. The signatures must be in Qt's normalized form,
    // such as QString for a const QString& parameter, or indexOfSlot() gives -1.
    void slotsForStringConnections()
    {
        QFETCH(QByteArray, signature);
        QVERIFY(AbstractApplet::staticMetaObject.indexOfSlot(signature.constData()) >= 0);
    }

    void emptyUi()
    {
        Corvane::EmptyUi ui;
        QCOMPARE(ui.parent(), nullptr);
        QVERIFY(ui.isInstalled());
        QVERIFY(!ui.isVisible());
        QVERIFY(!ui.isEnabled());
        QVERIFY(ui.icon().isNull());
        bool deleted = false;
        auto* event = new TracedEvent(&deleted);
        // A new QEvent starts out accepted, so the flag is cleared first; the check after
        // sendEvent() then shows that the empty UI didn't accept it.
        event->setAccepted(false);
        QVERIFY(!ui.sendEvent(event));
        QVERIFY(!deleted);
        QVERIFY(!event->isAccepted());
        // sendEvent() leaves the event with the sender, so the test deletes it. That deletion sets
        // the flag, which is why it is reset before the posted event.
        delete event;
        deleted = false;
        // A posted event belongs to the receiver: the empty UI frees it.
        ui.postEvent(new TracedEvent(&deleted));
        QVERIFY(deleted);
        // Slots with the trailing arguments left out exist.
        QVERIFY(QMetaObject::invokeMethod(&ui, "postMessage", Q_ARG(QString, QStringLiteral("x"))));
        QVERIFY(QMetaObject::invokeMethod(&ui, "postError", Q_ARG(QString, QStringLiteral("x")), Q_ARG(int, 5)));
    }

    void stepsAnnounceAndReport_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("startOpen");
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<bool>("openAfter");

        QTest::newRow("open") << int(Open) << false
                              << QList<int>{CorvaneEvent::AppletAboutToOpen, CorvaneEvent::AppletOpen} << true;
        QTest::newRow("close") << int(Close) << true
                               << QList<int>{CorvaneEvent::AppletAboutToClose, CorvaneEvent::AppletClose} << false;
        QTest::newRow("save while closed") << int(Save) << false
                                           << QList<int>{CorvaneEvent::AppletAboutToSave, CorvaneEvent::AppletSave} << false;
        QTest::newRow("restore while open") << int(Restore) << true
                                            << QList<int>{CorvaneEvent::AppletAboutToRestore, CorvaneEvent::AppletRestore}
                                            << true;
    }

    void stepsAnnounceAndReport()
    {
        QFETCH(int, step);
        QFETCH(bool, startOpen);
        QFETCH(QList<int>, events);
        QFETCH(bool, openAfter);

        FakeApplet applet;
        auto* ui = new FakeUi(&applet);
        QCOMPARE(applet.ui(), ui);
        QCOMPARE(ui->parent(), &applet);
        applet.install();
        if (startOpen)
            QVERIFY(applet.open());
        // Drops what the preparation left behind. In the "close" row the preceding open() has
        // already sent two events, which would otherwise stand before the two expected ones.
        ui->received.clear();
        applet.calls.clear();

        QVERIFY(run(applet, step));
        QCOMPARE(ui->received, events);
        QCOMPARE(applet.calls.value(hookOf(step)), 1);
        QCOMPARE(applet.isOpen(), openAfter);
    }

    void uiRefusesStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("startOpen");
        QTest::addColumn<int>("refusedEvent");

        QTest::newRow("open") << int(Open) << false << int(CorvaneEvent::AppletAboutToOpen);
        QTest::newRow("close") << int(Close) << true << int(CorvaneEvent::AppletAboutToClose);
        QTest::newRow("save") << int(Save) << true << int(CorvaneEvent::AppletAboutToSave);
        QTest::newRow("restore") << int(Restore) << false << int(CorvaneEvent::AppletAboutToRestore);
    }

    void uiRefusesStep()
    {
        QFETCH(int, step);
        QFETCH(bool, startOpen);
        QFETCH(int, refusedEvent);

        FakeApplet applet;
        auto* ui = new FakeUi(&applet);
        applet.install();
        if (startOpen)
            QVERIFY(applet.open());
        ui->received.clear();
        applet.calls.clear();
        ui->refused.insert(refusedEvent);

        QVERIFY(!run(applet, step));
        // Only the announcement went out; the step did not happen.
        QCOMPARE(ui->received, QList<int>{refusedEvent});
        QCOMPARE(applet.calls.value(hookOf(step)), 0);
        // A refused step leaves the open state alone: still closed after a refused open, still
        // open after a refused close.
        QCOMPARE(applet.isOpen(), startOpen);
    }

    void stepsProceedWithoutDeliveringUi_data()
    {
        QTest::addColumn<int>("ui");  // 0 none (built-in empty), 1 hidden, 2 not installed
        QTest::newRow("missing UI") << 0;
        QTest::newRow("hidden UI") << 1;
        QTest::newRow("uninstalled UI") << 2;
    }

    // A UI that doesn't receive the announcement can't refuse it, so the steps go ahead. The fake
    // is set to refuse all four announcements; a single delivery would therefore stop a step and
    // fail the test.
    void stepsProceedWithoutDeliveringUi()
    {
        QFETCH(int, ui);
        FakeApplet applet;
        FakeUi* fake = nullptr;
        if (ui > 0) {
            fake = new FakeUi(&applet);
            fake->refused = {CorvaneEvent::AppletAboutToOpen, CorvaneEvent::AppletAboutToClose,
                             CorvaneEvent::AppletAboutToSave, CorvaneEvent::AppletAboutToRestore};
            fake->visible = ui != 1;
        }
        if (ui != 2)
            applet.install();
        // The order matters: open comes before close, since closing a closed applet succeeds
        // without doing anything and the hook count of 1 would fail.
        for (int step : {int(Open), int(Save), int(Restore), int(Close)}) {
            QVERIFY2(run(applet, step), qPrintable(hookOf(step)));
            QCOMPARE(applet.calls.value(hookOf(step)), 1);
        }
        QVERIFY(!applet.isOpen());
        if (fake)
            QVERIFY(fake->received.isEmpty());
    }

    void repeatedOpenAndCloseSendNothing()
    {
        FakeApplet applet;
        auto* ui = new FakeUi(&applet);
        applet.install();
        // Closing a closed applet succeeds and sends nothing. The same holds below for opening an
        // open one, where the hook count stays at 1.
        QVERIFY(applet.close());
        QVERIFY(ui->received.isEmpty());
        QVERIFY(applet.open());
        ui->received.clear();
        QVERIFY(applet.open());
        QVERIFY(ui->received.isEmpty());
        QCOMPARE(applet.calls.value(QStringLiteral("open")), 1);
    }

    void failingHookSendsNoDoneEvent_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("startOpen");
        QTest::newRow("open") << int(Open) << false;
        QTest::newRow("close") << int(Close) << true;
        QTest::newRow("save") << int(Save) << false;
        QTest::newRow("restore") << int(Restore) << false;
    }

    // Unlike a refusal, a failure comes after the announcement was let through. The UI then gets
    // no done event and the state doesn't change: an applet whose close hook fails stays open.
    void failingHookSendsNoDoneEvent()
    {
        QFETCH(int, step);
        QFETCH(bool, startOpen);
        FakeApplet applet;
        auto* ui = new FakeUi(&applet);
        applet.install();
        if (startOpen)
            QVERIFY(applet.open());
        ui->received.clear();
        applet.fails.insert(hookOf(step), true);
        QVERIFY(!run(applet, step));
        QCOMPARE(ui->received.size(), 1);  // the announcement only
        QCOMPARE(applet.isOpen(), startOpen);
    }

    // shutdown() tries to close and then saves even though the UI refused. The events show it: the
    // close is announced and refused, then the save is announced and reported, and no AppletClose
    // appears.
    void shutdownSavesEvenWhenCloseRefused()
    {
        FakeApplet applet;
        auto* ui = new FakeUi(&applet);
        applet.install();
        QVERIFY(applet.open());
        ui->refused.insert(CorvaneEvent::AppletAboutToClose);
        ui->received.clear();
        applet.shutdown();
        QVERIFY(applet.isOpen());
        QCOMPARE(applet.calls.value(QStringLiteral("save")), 1);
        QCOMPARE(ui->received, (QList<int>{CorvaneEvent::AppletAboutToClose, CorvaneEvent::AppletAboutToSave,
                                           CorvaneEvent::AppletSave}));
    }

    void saverTakesThePlaceOfTheHooks()
    {
        FakeApplet applet;
        FakeSaver saver;
        applet.setSaver(&saver);
        QVERIFY(applet.save());
        QVERIFY(applet.restore());
        QCOMPARE(saver.saves, 1);
        QCOMPARE(saver.restores, 1);
        QCOMPARE(applet.calls.value(QStringLiteral("save")), 0);
        saver.result = false;
        QVERIFY(!applet.save());
    }

    void uiThatThrowsOnInstallIsTornDown()
    {
        FakeApplet applet;
        auto* ui = new FakeUi(&applet, &applet.log);
        ui->throwOnInstall = true;
        // install() runs setup() before the UI's install, so when the UI throws, the applet has to
        // undo its setup, and the exception still reaches the caller. The log has no UI entry
        // because the fake throws before it writes one.
        QVERIFY_EXCEPTION_THROWN(applet.install(), std::runtime_error);
        QVERIFY(!applet.isInstalled());
        QCOMPARE(applet.log, (QStringList{QStringLiteral("setup"), QStringLiteral("teardown")}));
    }

    void installOrder()
    {
        FakeApplet applet;
        new FakeUi(&applet, &applet.log);
        applet.install();
        // The second call does nothing, and neither does the second uninstall() below, so the log
        // holds four entries. The UI goes in after setup() and comes out before teardown().
        applet.install();
        QVERIFY(applet.isInstalled());
        applet.uninstall();
        applet.uninstall();
        QVERIFY(!applet.isInstalled());
        QCOMPARE(applet.log, (QStringList{QStringLiteral("setup"), QStringLiteral("ui install"),
                                          QStringLiteral("ui uninstall"), QStringLiteral("teardown")}));
    }

    void replacingTheUiRoot()
    {
        FakeApplet applet;
        applet.install();
        QPointer<FakeUi> first = new FakeUi(&applet);
        // Made for an installed applet: installed once it is complete.
        QVERIFY(!first->installed);
        // The installation is queued, as install() is virtual and would not reach FakeUi while its
        // base class is still being constructed. No event loop runs here, so the test delivers the
        // queued call by hand.
        QCoreApplication::sendPostedEvents(first, QEvent::MetaCall);
        QVERIFY(first->installed);
        QCOMPARE(first->installs, 1);

        // Made without an applet, so setUi() does the whole job: it becomes the parent's child, is
        // installed at once, and the first root is uninstalled.
        QPointer<FakeUi> second = new FakeUi(nullptr);
        applet.setUi(second);
        QCOMPARE(applet.ui(), second.data());
        QCOMPARE(second->parent(), &applet);
        QVERIFY(second->installed);
        // The old root left the tree before it was scheduled for deletion.
        QVERIFY(first);
        QVERIFY(!first->installed);
        // Deferred deletions wait for the event loop, so they are carried out explicitly. Before
        // this line the first root must still exist; after it, the QPointer must be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        applet.setUi(second);  // the current root: nothing
        QVERIFY(second);

        applet.setUi(nullptr);
        QVERIFY(qobject_cast<Corvane::EmptyUi*>(applet.ui()));
        QVERIFY(!second->installed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(second.isNull());
    }

    void uiOfUninstalledAppletIsNotInstalled()
    {
        FakeApplet applet;
        auto* ui = new FakeUi(&applet);
        QCoreApplication::sendPostedEvents(ui, QEvent::MetaCall);
        QVERIFY(!ui->installed);
    }

    // Deleting the root directly must not leave the applet with a dangling pointer: ui() then
    // gives an EmptyUi, and open() goes ahead as it does with a missing UI.
    void uiDeletedBehindTheAppletsBack()
    {
        FakeApplet applet;
        auto* ui = new FakeUi(&applet);
        delete ui;
        QVERIFY(qobject_cast<Corvane::EmptyUi*>(applet.ui()));
        QVERIFY(applet.open());
    }

    void appletsContendForOneDevice()
    {
        auto* device = new SpeakingDevice;
        DeviceApplet first;
        DeviceApplet second;
        first.handleDeviceInstalled(device);
        second.handleDeviceInstalled(device);

        QVERIFY(first.open());
        QVERIFY(!second.open());  // busy
        QVERIFY(!second.isOpen());
        device->speak(1);
        QCOMPARE(first.heard, QList<int>{1});
        QVERIFY(second.heard.isEmpty());

        {
            // A short-lived copy of the holder's handle, and a query handle.
            Corvane::Device<Corvane::IDevice> copy = first.device;
            // Neither handle takes the lock, and their destruction at the end of the block must
            // not release the one that first holds through its own handle. Otherwise second could
            // open, or first could miss the value 2.
            Corvane::Device<Corvane::IDevice> query(device);
            QVERIFY(query.boundInterface());
        }
        QVERIFY(first.device.isLocked());
        QVERIFY(!second.open());
        device->speak(2);
        QCOMPARE(first.heard, (QList<int>{1, 2}));

        QVERIFY(first.close());
        QVERIFY(second.open());
        device->speak(3);
        QCOMPARE(first.heard, (QList<int>{1, 2}));
        QCOMPARE(second.heard, QList<int>{3});

        // The device goes while both applets hold handles to it.
        delete device;
        // The handles notice the deletion by themselves: both give null, and the one that held the
        // lock counts as unlocked, before handleDeviceUninstalled() is called.
        QCOMPARE(first.device.device(), nullptr);
        QCOMPARE(second.device.device(), nullptr);
        QVERIFY(!second.device.isLocked());
        QVERIFY(second.close());
        // lock() gives false on a handle without a device, so this applet can't be opened once the
        // device is gone, while the close above still succeeds.
        QVERIFY(!first.open());
        first.handleDeviceUninstalled(nullptr);
        second.handleDeviceUninstalled(nullptr);
    }
};

CORVANE_TEST_MAIN(TestApplet)
#include "tst_applet.moc"
