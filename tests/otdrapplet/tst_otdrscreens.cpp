// The OTDR applet's screens on the product's user interface: the root
// screen's model and shared data, the screen bases' event delivery and
// settings switch, and the screens as images. The system applet is the UI
// tests' screen applet; the OTDR applet is built in this process by the
// plug-in's factory and installed by the application.

#include "OtdrAppletFixture.h"
#include "../platform/LogCapture.h"

#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/widget/otdr/TraceEventIconProvider.h"
#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "tessary/plugins/otdrapplet/OtdrMainScreen.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"
#include "tessary/plugins/otdrapplet/OtdrSettingsScreen.h"
#include "tessary/plugins/otdrapplet/OtdrSettingsSection.h"

#include "corvane/lib/applet/otdr/AcquisitionListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletData.h"
#include "corvane/lib/applet/otdr/MacrobendListModels.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/core/FileSystemPlace.h"
#include "corvane/lib/trace/FiberListModel.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"

#include <QLayout>
#include <QSettings>

#include <memory>

using namespace Corvane;
using Tessary::OtdrMainScreen;
using Tessary::OtdrRootScreen;
using Tessary::OtdrScreen;
using Tessary::OtdrSettingsScreen;

namespace {

// A screen below the main screen that records the OTDR events reaching it
// and accepts them or not.
class ProbeScreen : public OtdrScreen
{
    Q_OBJECT

public:
    ProbeScreen(const QString& name, AbstractScreen* parent) : OtdrScreen(name, parent, 0) {}

    // False until a test sets it, so a new probe only records an event and leaves it to the
    // screens above.
    bool accepting = false;
    // Event types in order of arrival. Nothing clears the list, so the sizes a test compares count
    // every send since the probe was built.
    QList<int> received;

protected:
    // The four overrides do not call the base class, so whether an event goes on is decided by the
    // accepting flag alone.
    void stateChangeEvent(OtdrStateChangeEvent* event) override { handle(event); }
    void deviceAboutToChangeEvent(DeviceAboutToChangeEvent* event) override { handle(event); }
    void deviceChangeEvent(DeviceChangeEvent* event) override { handle(event); }
    void fiberModeChangeEvent(FiberModeChangeEvent* event) override { handle(event); }

private:
    // Sets the flag in both directions. A Qt event normally starts out accepted, so a refusal has
    // to be written into it as well.
    void handle(QEvent* event)
    {
        received.append(int(event->type()));
        event->setAccepted(accepting);
    }
};

// Builds a fresh event for each send, because the accepted flag left by one delivery would
// otherwise be carried into the next. The payloads are mostly null, as the tests look at the type
// and the flag only. A type without its own case becomes a fibre mode event, so a new row in the
// event table needs a case here or its type comparison fails.
std::unique_ptr<QEvent> makeEvent(int type)
{
    switch (type) {
    case OtdrStateChangeEvent::Type:
        return std::make_unique<OtdrStateChangeEvent>(4, 1, nullptr, QString());
    case DeviceAboutToChangeEvent::Type:
        return std::make_unique<DeviceAboutToChangeEvent>(nullptr);
    case DeviceChangeEvent::Type:
        return std::make_unique<DeviceChangeEvent>(nullptr);
    default:
        return std::make_unique<FiberModeChangeEvent>(Multimode);
    }
}

} // namespace

// Qt Test runs the slots in declaration order, with initTestCase first and cleanupTestCase last
// wherever they stand. All tests work on one installed applet and one settings file, so order
// matters: sharedDataFromTheSettings expects an empty last directory, and
// stateSurvivesTeardownAndSetup later leaves one stored.
class TestOtdrScreens : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Tessary::Test::UiHarness> m_harness;
    std::unique_ptr<Tessary::OtdrAppletFactory> m_factory;
    std::unique_ptr<FakeOtdr> m_otdr;
    // The OTDR device the applet binds at setup, so that it opens.
    std::unique_ptr<OtdrTest::InstalledOtdr> m_installed;
    // Not owned here; it is taken from the application once the system applet is installed.
    CorvaneSystemApplet* m_system = nullptr;
    // The parent of the system applet's single-mode fibre list, noted before the OTDR applet is
    // installed, so that a later test can tell whether the list was given a new one.
    QObject* m_singlemodeFibersParent = nullptr;

    // Asks the factory on each call, so it may be used only while m_factory exists. It gives null
    // if the factory's applet is of another type.
    OtdrApplet* applet() const { return qobject_cast<OtdrApplet*>(m_factory->applet()); }
    // The user interface is cast without a check, but a root screen of another type gives null,
    // which initTestCase tests for once on behalf of the later slots.
    OtdrRootScreen* root() const
    {
        return qobject_cast<OtdrRootScreen*>(static_cast<Tessary::TessaryUi*>(applet()->ui())->rootScreen());
    }

private slots:
    void initTestCase()
    {
        m_harness = std::make_unique<Tessary::Test::UiHarness>();
        // An empty text means success; otherwise the text is the reason, printed with the failed
        // check.
        const QString failure =
            OtdrTest::installSystemApplet(QStringLiteral(SCREENAPPLET_SYSTEM), OtdrTest::Places::Default);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_system = Tessary::Test::UiHarness::application()->systemApplet();
        QVERIFY(m_system);
        QVERIFY(m_system->singlemodeFibers());
        m_singlemodeFibersParent = m_system->singlemodeFibers()->QObject::parent();

        // The UI settings in the working directory, as the user left them:
        // three single-mode durations and a last place that is no place.
        {
            // The inner block ends the life of this object, and QSettings writes its changes out
            // when destroyed. The values are therefore in the file before the applet is installed
            // and reads them.
            QSettings ui(QStringLiteral("ui.settings"), QSettings::IniFormat);
            ui.setValue(QStringLiteral("singlemode/durations"), QStringList({"10", "30", "60"}));
            ui.setValue(QStringLiteral("paths/lastPlace"), QStringLiteral("mmc"));
        }

        m_otdr = std::make_unique<FakeOtdr>(QStringLiteral("otdr"));
        // Has to come before installApplet below, since the applet looks for its device during
        // setup. The installation holds a plain pointer to the fake device, which must outlive it.
        m_installed = std::make_unique<OtdrTest::InstalledOtdr>(m_otdr.get());

        const QString settingsFile = Test::Environment::instance()->root() + QStringLiteral("/otdr.settings");
        Settings settings(settingsFile);
        settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
        settings.setValue(QStringLiteral("analysisPlugin"), QStringLiteral(OTDR_ANALYSIS_PLUGIN));
        m_factory = std::make_unique<Tessary::OtdrAppletFactory>();
        QVERIFY(m_factory->create(settings));
        QVERIFY(applet());
        QVERIFY(Tessary::Test::UiHarness::application()->installApplet(applet()));
        // Lets work that the installation posted to the event loop run before the screens are
        // looked at.
        QCoreApplication::processEvents();
        QVERIFY(root());
        QVERIFY(root()->isInstalled());
    }

    // A stored duration the duration list does not offer (an hour, from a
    // hand-edited file) is not used for the tests: the default duration is,
    // and the log names the key. An offered one stays.
    void storedDurationNotOffered_data()
    {
        QTest::addColumn<float>("stored");
        QTest::addColumn<float>("used");
        // One hour is not among 10, 30 and 60, so 10 is used in its place; 30 is in the list and
        // stays 30.
        QTest::newRow("an hour") << 3600.0f << 10.0f;
        QTest::newRow("offered") << 30.0f << 30.0f;
    }
    void storedDurationNotOffered()
    {
        QFETCH(float, stored);
        QFETCH(float, used);
        auto* data = qobject_cast<StandardOtdrAppletData*>(applet()->singlemode());
        QVERIFY(data);
        // Put straight into the data, as a loaded file would leave it. The log capture starts only
        // afterwards, so it holds nothing but the messages of the setup call that follows.
        data->setDuration(stored);
        LogCapture log;
        // Runs the setup step by hand, which checks the stored value again without a new
        // installation.
        root()->setupSinglemodeModel();
        QCOMPARE(data->duration(), used);
        const QStringList refused = log.startingWith(QStringLiteral("the stored test parameter"));
        // A message must appear exactly when the value was replaced: for 3600 the two sides are
        // both false, for 30 both true. The guard on the next check is needed because an empty
        // list has no first entry.
        QCOMPARE(refused.isEmpty(), stored == used);
        if (!refused.isEmpty())
            QVERIFY2(refused.first().contains(QStringLiteral("singlemode/duration")), qPrintable(refused.first()));
        QVERIFY(root()->model()->singlemode()->duration().isValid());
        // The data object outlives this test, so the default is put back for the next row and the
        // next slots.
        data->setDuration(10.0f);
    }

    // The order counts. The applet is uninstalled while the factory can still supply it, and the
    // factory goes before the harness. The fake device goes last because the installation refers
    // to it.
    void cleanupTestCase()
    {
        Tessary::Test::UiHarness::application()->uninstallApplet(applet());
        m_factory.reset();
        m_harness.reset();
        m_installed.reset();
        m_otdr.reset();
    }

    void rootFillsTheModel()
    {
        StandardOtdrAppletModel* model = root()->model();
        QVERIFY(model);
        QCOMPARE(model->parent(), root());
        QCOMPARE(model->applet(), applet());
        // The texts "10", "30" and "60" written by initTestCase arrive as numbers in the same
        // order. No multimode list was written, so the next one is empty.
        QCOMPARE(model->singlemode()->durations()->toList(), QList<int>({10, 30, 60}));
        QCOMPARE(model->multimode()->durations()->toList(), QList<int>());
        QCOMPARE(model->singlemode()->macrobends()->rowCount(), 0);
        QCOMPARE(model->multimode()->macrobends()->rowCount(), 0);

        // The system applet lends its fibre lists and keeps them.
        QCOMPARE(model->singlemode()->fibers(), m_system->singlemodeFibers());
        QCOMPARE(model->multimode()->fibers(), m_system->multimodeFibers());
        // Compared with the parent noted before installation; a changed parent would mean the list
        // could be deleted along with the OTDR model.
        QCOMPARE(m_system->singlemodeFibers()->QObject::parent(), m_singlemodeFibersParent);
        QCOMPARE(model->distanceUnits(), m_system->distanceUnits());
        // Changed on the system applet only, so the model must follow without being told by the
        // test. The unit is set to km again afterwards.
        m_system->setDistanceUnits(QStringLiteral("ft"));
        QCOMPARE(model->distanceUnits(), QStringLiteral("ft"));
        m_system->setDistanceUnits(QStringLiteral("km"));
    }

    void screensShareTheRootsData()
    {
        auto* main = qobject_cast<OtdrMainScreen*>(root()->childScreen(QStringLiteral("main")));
        auto* settings = qobject_cast<OtdrSettingsScreen*>(root()->childScreen(QStringLiteral("settings")));
        QVERIFY(main);
        QVERIFY(settings);
        // These comparisons are of pointers: the screens must hold the very same objects as the
        // root, not equal copies.
        QCOMPARE(main->model(), root()->model());
        QCOMPARE(settings->model(), root()->model());
        QCOMPARE(main->applet(), applet());
        QCOMPARE(main->sharedData(), root()->sharedData());
        QCOMPARE(settings->sharedData(), root()->sharedData());
        QCOMPARE(root()->relatedScreen(AbstractScreen::SettingsRole), settings);
        QCOMPARE(main->relatedScreen(AbstractScreen::SettingsRole), settings);
        // QIcon has no equality operator, but copies of one icon share a cache key. Two null icons
        // would also match, with a key of 0, so the next line rules that out.
        QCOMPARE(main->icon().cacheKey(), applet()->ui()->icon().cacheKey());
        QVERIFY(!applet()->ui()->icon().isNull());

        // The provider on the trace list, made by the first factory; the
        // shared factory is now the root screen's own.
        TraceListModel* traces = root()->model()->traces();
        auto* provider = qobject_cast<Tessary::TraceEventIconProvider*>(traces->eventIconProvider());
        QVERIFY(provider);
        // As a child of the trace list, the provider is deleted together with it.
        QCOMPARE(provider->parent(), traces);
        QVERIFY(root()->sharedData()->iconProviderFactory());
        QCOMPARE(root()->sharedData()->iconProviderFactory()->parent(), root());
        QVERIFY(root()->sharedData()->traceViewStyle());
    }

    void sharedDataFromTheSettings()
    {
        const Tessary::OtdrUiSharedData* shared = root()->sharedData();
        QVERIFY(shared->isClosingConfirmed());
        QVERIFY(shared->fileDialogInitializer()->lastDirectory.isEmpty());
        // "paths/lastPlace" holds a text, not a place.
        QVERIFY(!shared->fileDialogInitializer()->lastPlace.isUsable());
        QVERIFY(shared->fileDialogInitializer()->lastPlace.name().isEmpty());
        QCOMPARE(shared->fileDialogInitializer()->places, m_system->fileDialogInitializer()->places);
        QCOMPARE(shared->fileDialogInitializer()->defaultDirectory,
                 m_system->fileDialogInitializer()->defaultDirectory);
    }

    void stateSurvivesTeardownAndSetup()
    {
        Tessary::OtdrUiSharedData* shared = root()->sharedData();
        const FileSystemPlace place(QStringLiteral("mmc"), QStringLiteral("file:///media/mmc"));
        // The opposite of the value read at first setup, so finding false again later proves that
        // it was stored.
        shared->setClosingConfirmed(false);
        shared->fileDialogInitializer()->lastDirectory = QStringLiteral("/media/mmc/data/site-4");
        shared->fileDialogInitializer()->lastPlace = place;

        // Teardown is the step that has to write the three values; no call here saves them
        // explicitly.
        QVERIFY(Tessary::Test::UiHarness::application()->uninstallApplet(applet()));
        QVERIFY(!root()->isInstalled());
        // Nothing left from the run in memory: the next setup reads the file.
        shared->setClosingConfirmed(true);
        shared->fileDialogInitializer()->lastDirectory.clear();
        shared->fileDialogInitializer()->lastPlace = FileSystemPlace();

        QVERIFY(Tessary::Test::UiHarness::application()->installApplet(applet()));
        QCoreApplication::processEvents();
        // Fetched again so that the checks look at what the root holds after the new setup.
        shared = root()->sharedData();
        QVERIFY(!shared->isClosingConfirmed());
        QCOMPARE(shared->fileDialogInitializer()->lastDirectory, QStringLiteral("/media/mmc/data/site-4"));
        QCOMPARE(shared->fileDialogInitializer()->lastPlace.name(), QStringLiteral("mmc"));
        QCOMPARE(shared->fileDialogInitializer()->lastPlace.url(), QUrl(QStringLiteral("file:///media/mmc")));
        // One provider on the list, not one per installation.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Objects released with deleteLater remain children until their deferred deletion is
        // delivered, so without the flush above an old provider could still be counted.
        QCOMPARE(root()->model()->traces()->findChildren<Tessary::TraceEventIconProvider*>().size(), 1);
        // Setup must replace the durations and not append to them; a second fill on top of the
        // first would give six entries.
        QCOMPARE(root()->model()->singlemode()->durations()->toList(), QList<int>({10, 30, 60}));

        // The way back, from false to true. Memory is not altered between the two calls this time,
        // but if teardown failed to write, setup would read the false stored earlier. It also
        // leaves the flag true for later tests.
        shared->setClosingConfirmed(true);
        QVERIFY(Tessary::Test::UiHarness::application()->uninstallApplet(applet()));
        QVERIFY(Tessary::Test::UiHarness::application()->installApplet(applet()));
        QCoreApplication::processEvents();
        QVERIFY(root()->sharedData()->isClosingConfirmed());
    }

    // Installed again, the settings screen keeps the widgets, layouts and
    // keys it made the first time instead of making a second set.
    void settingsScreenBuiltOnce()
    {
        auto* settings = qobject_cast<OtdrSettingsScreen*>(root()->childScreen(QStringLiteral("settings")));
        QVERIFY(settings);
        // Counts all descendants at every depth, layouts and actions included where they are
        // children. Pending deferred deletions are delivered first, so that objects on their way
        // out do not inflate the number.
        const auto objects = [settings] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return settings->findChildren<QObject*>().size();
        };
        // Taken from the screen as it stands now, so the loop looks for growth from one
        // installation to the next. The number of keys is also held to a fixed value of 2.
        const int before = objects();
        const int keys = settings->actions(0)->size();
        QCOMPARE(keys, 2);
        for (int round = 0; round < 2; ++round) {
            QVERIFY(Tessary::Test::UiHarness::application()->uninstallApplet(applet()));
            QVERIFY(Tessary::Test::UiHarness::application()->installApplet(applet()));
            QCoreApplication::processEvents();
            QCOMPARE(objects(), before);
            QCOMPARE(settings->actions(0)->size(), keys);
        }
        // Every row of both sections is inside its section.
        for (QWidget* section : settings->findChildren<Tessary::OtdrSettingsSection*>()) {
            QVERIFY(section->layout());
            for (int i = 0; i < section->layout()->count(); ++i) {
                // A layout item that is a spacer or a nested layout has no widget and is passed
                // over.
                if (QWidget* widget = section->layout()->itemAt(i)->widget())
                    QCOMPARE(widget->parentWidget(), section);
            }
        }
    }

    void eventsClimbUntilAccepted_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("state change") << int(OtdrStateChangeEvent::Type);
        QTest::newRow("device about to change") << int(DeviceAboutToChangeEvent::Type);
        QTest::newRow("device changed") << int(DeviceChangeEvent::Type);
        QTest::newRow("fibre mode changed") << int(FiberModeChangeEvent::Type);
    }

    // Two nested probes under the root give the path inner, outer, root. Three sends cover
    // acceptance halfway up, by nobody, and at the first screen.
    void eventsClimbUntilAccepted()
    {
        QFETCH(int, type);
        // Below the root: the main screen keeps the state changes it handles.
        auto* outer = new ProbeScreen(QStringLiteral("probe"), root());
        auto* inner = new ProbeScreen(QStringLiteral("inner"), outer);

        outer->accepting = true;
        std::unique_ptr<QEvent> event = makeEvent(type);
        // The result of sendEvent is what the receiving screen returns, so true here means that
        // the acceptance by the outer probe came back down to the inner one.
        QVERIFY(QCoreApplication::sendEvent(inner, event.get()));
        QVERIFY(event->isAccepted());
        QCOMPARE(inner->received, QList<int>({type}));
        QCOMPARE(outer->received, QList<int>({type}));

        // Nobody above accepts: the root refuses, the answer is false.
        outer->accepting = false;
        event = makeEvent(type);
        QVERIFY(!QCoreApplication::sendEvent(inner, event.get()));
        QVERIFY(!event->isAccepted());
        // One entry from the first send and one from this one: the outer probe was asked again,
        // though it refused.
        QCOMPARE(outer->received.size(), 2);
        event = makeEvent(type);
        // Sent directly to the root, with no screen below involved, the event must be refused in
        // the same way.
        QVERIFY(!QCoreApplication::sendEvent(root(), event.get()));

        // An accepting screen ends the climb at once.
        inner->accepting = true;
        event = makeEvent(type);
        QVERIFY(QCoreApplication::sendEvent(inner, event.get()));
        // Still 2, so the third event never reached the outer probe.
        QCOMPARE(outer->received.size(), 2);

        // The root lives on after this test, so the probes are removed by hand, the inner one
        // first because the outer one is its parent. The next row builds new ones under the same
        // names.
        delete inner;
        delete outer;
    }

    void settingsSwitch()
    {
        AbstractScreen* settings = root()->childScreen(QStringLiteral("settings"));
        // Placed below the main screen, so the settings screen is not its sibling and has to be
        // found further up, at the root.
        auto* probe = new ProbeScreen(QStringLiteral("probe"), root()->childScreen(QStringLiteral("main")));
        probe->setSettingsEnabled(false);
        QVERIFY(!settings->isEnabled());
        // Checks the way back and also leaves the settings screen enabled for the tests that
        // follow.
        probe->setSettingsEnabled(true);
        QVERIFY(settings->isEnabled());
        delete probe;

        // A screen with no settings screen anywhere above changes nothing.
        ProbeScreen lonely(QStringLiteral("lonely"), nullptr);
        // With no parent there is nothing to search, so the call must return without effect and
        // without reaching the applet's settings screen by another route.
        lonely.setSettingsEnabled(false);
        QVERIFY(settings->isEnabled());
    }

    void images()
    {
        // Returns the paths of the screens it drew, applet name first. The same path with .png
        // added, below the image directory, is the file checked for each screen. The whole list is
        // printed if the main screen is absent.
        const QStringList shown = m_harness->renderScreens();
        QVERIFY2(shown.contains(QStringLiteral("/otdr/main")), qPrintable(shown.join(QLatin1Char(','))));
        QVERIFY(shown.contains(QStringLiteral("/otdr/settings")));
        QVERIFY(QFile::exists(Test::imageDirectory() + QStringLiteral("/otdr/main.png")));
        QVERIFY(QFile::exists(Test::imageDirectory() + QStringLiteral("/otdr/settings.png")));
    }
};

// The classes with Q_OBJECT are defined in this source file and not in a header, so the moc output
// has to be included after them, as the last line does.
TESSARY_UI_TEST_MAIN(TestOtdrScreens)
#include "tst_otdrscreens.moc"
