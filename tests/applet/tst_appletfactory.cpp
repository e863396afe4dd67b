// The applet factory base: one applet per factory however often create is
// called, destroy and the factory's own end delete it once, and an applet
// deleted elsewhere leaves the factory empty.

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/AbstractAppletFactory.h"

#include "../platform/LogCapture.h"
#include "TestMain.h"

#include <QPointer>

namespace {

// Raises an int it does not own when it is destroyed, so a test can still read how many applets
// were deleted after the applet itself has gone. One count tells a single deletion from none or
// from two.
class CountedApplet : public Corvane::AbstractApplet
{
    Q_OBJECT

public:
    CountedApplet(const Corvane::Settings& settings, int* deleted)
        : AbstractApplet(settings)
        , m_deleted(deleted)
    {
    }
    ~CountedApplet() override { ++*m_deleted; }

protected:
    void setup() override {}
    void teardown() override {}

private:
    int* m_deleted;
};

class Factory : public Corvane::AbstractAppletFactory
{
    Q_OBJECT

public:
    int built = 0;
    int deleted = 0;
    bool refuse = false;

protected:
    // The count goes up before refuse is looked at, so a refused call is counted as well. A null
    // return stands for a build that failed.
    Corvane::AbstractApplet* buildApplet(const Corvane::Settings& settings) override
    {
        ++built;
        return refuse ? nullptr : new CountedApplet(settings, &deleted);
    }
};

// The name ends up in two places: the file becomes "olts.settings" and the "name" key holds
// "olts", which is the text the log lines are checked for.
Corvane::Settings appletSettings(const QString& name)
{
    Corvane::Settings settings(name + QStringLiteral(".settings"));
    settings.setValue(QStringLiteral("name"), name);
    return settings;
}

} // namespace

class TestAppletFactory : public QObject
{
    Q_OBJECT

private slots:
    void hostFindsTheFactoryInterfaces()
    {
        Factory factory;
        // The casts start from a plain QObject pointer, so they pass only if the interfaces are
        // known to the meta-object system. C++ inheritance alone would not do.
        QObject* root = &factory;
        QVERIFY(qobject_cast<Corvane::IFactory*>(root));
        QVERIFY(qobject_cast<Corvane::IAppletFactory*>(root));
        QVERIFY(root->qt_metacast("com.vexo.IAppletFactory"));
        QVERIFY(root->qt_metacast("com.vexo.IFactory"));
        QVERIFY(!factory.parent());
        QVERIFY(!factory.applet());
    }

    void createTwiceBuildsOneApplet()
    {
        LogCapture log;
        Factory factory;
        QVERIFY(factory.create(appletSettings(QStringLiteral("olts"))));
        Corvane::AbstractApplet* first = factory.applet();
        QVERIFY(first);
        QCOMPARE(first->parent(), &factory);
        // The second call asks for other settings and still reports success, but the applet, its
        // settings and the single log line remain those of "olts".
        QVERIFY(factory.create(appletSettings(QStringLiteral("other"))));
        QCOMPARE(factory.applet(), first);
        QCOMPARE(factory.built, 1);
        QCOMPARE(log.startingWith(QStringLiteral("creating applet:")), QStringList{"creating applet: olts"});
        QCOMPARE(factory.settings().fileName(), first->settings().fileName());
    }

    void destroyDeletesOnce()
    {
        Factory factory;
        {
            // With no applet yet, destroy must be silent. The block ends this capture before the
            // next one starts.
            LogCapture log;
            factory.destroy();
            QCOMPARE(log.startingWith(QStringLiteral("destroying applet:")), QStringList());
        }
        QVERIFY(factory.create(appletSettings(QStringLiteral("vfl"))));
        LogCapture log;
        factory.destroy();
        // The repeated call finds nothing left: the counter stays at 1 and no second line is
        // logged.
        factory.destroy();
        QCOMPARE(factory.deleted, 1);
        QVERIFY(!factory.applet());
        QCOMPARE(log.startingWith(QStringLiteral("destroying applet:")), QStringList{"destroying applet: vfl"});
    }

    void appletDeletedElsewhereLeavesFactoryEmpty()
    {
        Factory factory;
        QVERIFY(factory.create(appletSettings(QStringLiteral("olts"))));
        delete factory.applet();
        QVERIFY(!factory.applet());
        QVERIFY(!factory.settings().isValid());
        // The next create builds a new applet.
        QVERIFY(factory.create(appletSettings(QStringLiteral("olts"))));
        QCOMPARE(factory.built, 2);
    }

    void deletingTheFactoryDestroysItsApplet()
    {
        auto* factory = new Factory;
        QVERIFY(factory->create(appletSettings(QStringLiteral("videoprobe"))));
        // A QPointer turns null when its object is destroyed, so it can be asked after the factory
        // has gone.
        const QPointer<Corvane::AbstractApplet> applet = factory->applet();
        LogCapture log;
        delete factory;
        QVERIFY(applet.isNull());
        QCOMPARE(log.startingWith(QStringLiteral("destroying applet:")), QStringList{"destroying applet: videoprobe"});
    }

    void failedBuildIsTriedAgain()
    {
        LogCapture log;
        Factory factory;
        factory.refuse = true;
        QVERIFY(!factory.create(appletSettings(QStringLiteral("olts"))));
        QVERIFY(!factory.applet());
        factory.refuse = false;
        QVERIFY(factory.create(appletSettings(QStringLiteral("olts"))));
        QVERIFY(factory.applet());
        // The creating line is logged for the refused attempt too, hence two lines for one applet.
        QCOMPARE(log.startingWith(QStringLiteral("creating applet:")).size(), 2);
    }
};

CORVANE_TEST_MAIN(TestAppletFactory)
#include "tst_appletfactory.moc"
