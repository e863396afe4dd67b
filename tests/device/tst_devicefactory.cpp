// The device factory base: one device per factory however often create is
// called, destroy and the factory's own end delete it once with one log line
// each, settings shared with the device, and a device deleted elsewhere
// leaves the factory empty.

#include "corvane/lib/device/AbstractDeviceFactory.h"

#include "../platform/LogCapture.h"
#include "FakeDevice.h"
#include "TestMain.h"

#include <QPointer>

namespace {

// Counts builds and can refuse them, so that the tests can tell a device kept by the base class
// from one built again, and a failed build from a successful one.
class Factory : public Corvane::AbstractDeviceFactory
{
    Q_OBJECT

public:
    int built = 0;
    bool refuse = false;
    // Made a child of the factory by each build, as a plug-in's helpers are.
    QList<QPointer<QObject>> helpers;

protected:
    // The count rises before the refusal is looked at, so failed attempts count too. The device is
    // returned without a parent and is the base class's to delete, while the helper is a child of
    // the factory and goes with it.
    Corvane::AbstractDevice* buildDevice(const Corvane::Settings& settings) override
    {
        ++built;
        helpers.append(new QObject(this));
        return refuse ? nullptr : new FakeDevice(settings);
    }
};

Corvane::Settings deviceSettings(const QString& name)
{
    Corvane::Settings settings(name + QStringLiteral(".settings"));
    settings.setValue(QStringLiteral("name"), name);
    return settings;
}

} // namespace

class TestDeviceFactory : public QObject
{
    Q_OBJECT

private slots:
    void hostFindsTheFactoryInterfaces()
    {
        Factory factory;
        QObject* root = &factory;
        QVERIFY(qobject_cast<Corvane::IFactory*>(root));
        QVERIFY(qobject_cast<Corvane::IDeviceFactory*>(root));
        // The interface is a further base class and may lie at another address within the object
        // than QObject. The expected pointer is therefore cast to the interface before it becomes
        // void*; casting &factory directly could give a different address.
        QCOMPARE(root->qt_metacast("com.vexo.IDeviceFactory"),
                 static_cast<void*>(static_cast<Corvane::IDeviceFactory*>(&factory)));
        QCOMPARE(root->qt_metacast("com.vexo.IFactory"),
                 static_cast<void*>(static_cast<Corvane::IFactory*>(&factory)));
        QCOMPARE(root->qt_metacast("Corvane::AbstractDeviceFactory"), static_cast<void*>(&factory));
        QVERIFY(!factory.parent());
        QVERIFY(!factory.device());
        QVERIFY(!factory.settings().isValid());
    }

    void createTwiceBuildsOneDevice()
    {
        LogCapture log;
        Factory factory;
        QVERIFY(factory.create(deviceSettings(QStringLiteral("otdr"))));
        Corvane::AbstractDevice* first = factory.device();
        QVERIFY(first);
        QVERIFY(!first->parent());
        // The second call reports success although it builds nothing. Its settings are ignored, as
        // the unchanged device and the single log line naming otdr show.
        QVERIFY(factory.create(deviceSettings(QStringLiteral("other"))));
        QCOMPARE(factory.device(), first);
        QCOMPARE(factory.built, 1);
        QCOMPARE(log.startingWith(QStringLiteral("creating device:")), QStringList{"creating device: otdr"});
    }

    void settingsShareTheDevicesFile()
    {
        Factory factory;
        QVERIFY(factory.create(deviceSettings(QStringLiteral("otdr"))));
        // A copy held by the caller still works on the device's file: what is written through it
        // is read back through the device's own settings below.
        Corvane::Settings shared = factory.settings();
        QVERIFY(shared.isValid());
        QCOMPARE(shared.fileName(), factory.device()->settings().fileName());
        shared.setValue(QStringLiteral("written/by"), QStringLiteral("factory"));
        QCOMPARE(factory.device()->settings().value(QStringLiteral("written/by")).toString(),
                 QStringLiteral("factory"));
    }

    void destroyDeletesOnce()
    {
        Factory factory;
        {
            LogCapture log;
            factory.destroy();
            QCOMPARE(log.startingWith(QStringLiteral("destroying device:")), QStringList());
        }
        QVERIFY(factory.create(deviceSettings(QStringLiteral("vfl"))));
        // The QPointer turns null when the device is deleted, which proves the deletion; a raw
        // pointer would just dangle. The second destroy() finds no device and must not add another
        // log line.
        const QPointer<Corvane::AbstractDevice> device = factory.device();
        LogCapture log;
        factory.destroy();
        QVERIFY(device.isNull());
        factory.destroy();
        QVERIFY(!factory.device());
        QVERIFY(!factory.settings().isValid());
        // Without a channel the address is -1.
        QCOMPARE(log.startingWith(QStringLiteral("destroying device:")),
                 QStringList{"destroying device: vfl address -1"});
    }

    void deviceDeletedElsewhereLeavesFactoryEmpty()
    {
        Factory factory;
        QVERIFY(factory.create(deviceSettings(QStringLiteral("otdr"))));
        // The factory is not told of this by any call to it. It has to notice the deletion itself,
        // or device() would return freed memory and destroy() would delete the device a second
        // time.
        delete factory.device();
        QVERIFY(!factory.device());
        QVERIFY(!factory.settings().isValid());
        LogCapture log;
        factory.destroy();
        QVERIFY(log.messages().isEmpty());
        QVERIFY(factory.create(deviceSettings(QStringLiteral("otdr"))));
        QCOMPARE(factory.built, 2);
        QVERIFY(factory.device());
    }

    void deletingTheFactoryDestroysItsDeviceAndChildren()
    {
        auto* factory = new Factory;
        QVERIFY(factory->create(deviceSettings(QStringLiteral("otdr"))));
        factory->destroy();
        QVERIFY(factory->create(deviceSettings(QStringLiteral("otdr"))));
        const QPointer<Corvane::AbstractDevice> device = factory->device();
        // The list is copied because the original is a member of the factory and is gone after the
        // delete. It has two entries, one from each build, and both helpers must end with their
        // parent.
        const QList<QPointer<QObject>> helpers = factory->helpers;
        QCOMPARE(helpers.size(), 2);
        // Capturing starts after the explicit destroy(), so the one line expected below can only
        // come from the factory's destructor.
        LogCapture log;
        delete factory;
        QVERIFY(device.isNull());
        for (const QPointer<QObject>& helper : helpers)
            QVERIFY(helper.isNull());
        QCOMPARE(log.startingWith(QStringLiteral("destroying device:")), QStringList{"destroying device: otdr address -1"});
    }

    // A null from buildDevice makes create() return false and leaves the factory as empty as
    // before, so the same factory can build on the next call.
    void failedBuildIsTriedAgain()
    {
        Factory factory;
        factory.refuse = true;
        QVERIFY(!factory.create(deviceSettings(QStringLiteral("otdr"))));
        QVERIFY(!factory.device());
        factory.refuse = false;
        QVERIFY(factory.create(deviceSettings(QStringLiteral("otdr"))));
        QVERIFY(factory.device());
    }
};

CORVANE_TEST_MAIN(TestDeviceFactory)
#include "tst_devicefactory.moc"
