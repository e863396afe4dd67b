/*
 * Checks the handle through which code reaches a device, and the connection manager inside it. A
 * handle binds to a device without claiming it; lock() claims the interface for that handle and
 * its copies and switches the recorded signal connections on, while unlock() cuts them but keeps
 * the records. The tests therefore bind, record connections, lock, and then emit a signal to see
 * who hears it. The later tests use the manager alone, where setEnabled() takes the place of the
 * lock. A new device and receiver are made for each test and shared through two members.
 */
#include "corvane/lib/device/DeviceHandle.h"

#include "FakeDevice.h"
#include "TestMain.h"

#include <QSignalSpy>

using Corvane::Device;
using Corvane::DeviceConnectionManager;
using Corvane::IDevice;

// The user of a device: counts what reaches it.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QList<int> values;
    QStringList order;

public slots:
    void onMeasured(int value) { values.append(value); order.append(QStringLiteral("first")); }
    void onMeasuredAgain(int) { order.append(QStringLiteral("second")); }
};

class TestDeviceHandle : public QObject
{
    Q_OBJECT

private:
    FakeDevice* m_device = nullptr;
    Receiver* m_receiver = nullptr;

    // Reaches the lock through the device's own interface and not through a handle, so a test sees
    // its real state whatever a handle reports. The device must exist, as the pointer is used
    // unchecked.
    Corvane::InterfaceLock* baseLock() const
    {
        return m_device->interface(Corvane::MetaInterface<IDevice>::identifier())->lock();
    }

private slots:
    void init()
    {
        m_device = new FakeDevice;
        m_receiver = new Receiver;
    }

    // QtTest calls this after a failed test as well, so nothing carries over to the next one. A
    // test that deletes the device itself has to set the member to null, or the device would be
    // deleted twice.
    void cleanup()
    {
        delete m_device;
        delete m_receiver;
        m_device = nullptr;
        m_receiver = nullptr;
    }

    void unboundHandle()
    {
        Device<IDevice> handle;
        QCOMPARE(handle.device(), nullptr);
        QCOMPARE(handle.boundInterface(), nullptr);
        QVERIFY(!handle.lock());
        QVERIFY(!handle.isLocked());
        QCOMPARE(handle.interface(nullptr, QStringLiteral("com.vexo.device:0.1")), nullptr);
    }

    void bindingFindsInterfaceWithoutLocking()
    {
        Device<IDevice> handle(m_device);
        QCOMPARE(handle.device(), m_device);
        QCOMPARE(handle.boundInterface(), static_cast<IDevice*>(m_device));
        QCOMPARE(handle.lockedInterface(), nullptr);
        QVERIFY(!handle.isLocked());
        QVERIFY(baseLock()->isFree());
    }

    void lockSwitchesConnectionsOn()
    {
        Device<IDevice> handle(m_device);
        // The false does not mean refused: no live connection exists yet because the handle is not
        // locked, but the record is kept and takes effect with lock().
        QVERIFY(!handle.connections().connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int))));
        m_device->emitMeasured(1);
        QVERIFY(m_receiver->values.isEmpty());

        QVERIFY(handle.lock());
        QVERIFY(handle.isLocked());
        QCOMPARE(handle.lockedInterface(), static_cast<IDevice*>(m_device));
        QVERIFY(!baseLock()->isFree());
        m_device->emitMeasured(2);
        QCOMPARE(m_receiver->values, QList<int>{2});

        // Locking again changes nothing (no second connection).
        QVERIFY(handle.lock());
        m_device->emitMeasured(3);
        QCOMPARE(m_receiver->values, (QList<int>{2, 3}));

        handle.unlock();
        QVERIFY(!handle.isLocked());
        QVERIFY(baseLock()->isFree());
        m_device->emitMeasured(4);
        QCOMPARE(m_receiver->values, (QList<int>{2, 3}));
        QCOMPARE(handle.connections().records().size(), 1);
    }

    void twoHandlesContend()
    {
        Receiver other;
        Device<IDevice> first(m_device);
        Device<IDevice> second(m_device);
        first.connections().connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        second.connections().connect(m_device, SIGNAL(measured(int)), &other, SLOT(onMeasured(int)));

        QVERIFY(first.lock());
        // The lock has one owner at a time. A failed lock() must leave the second handle's
        // connections off, or both receivers would hear the device.
        QVERIFY(!second.lock());
        QCOMPARE(second.lockedInterface(), nullptr);
        QVERIFY(!second.connections().isEnabled());
        m_device->emitMeasured(1);
        QCOMPARE(m_receiver->values, QList<int>{1});
        QVERIFY(other.values.isEmpty());

        // Not the owner: unlocking the second leaves the first's lock alone.
        second.unlock();
        QVERIFY(first.isLocked());
        QVERIFY(!second.lock());

        first.unlock();
        QVERIFY(second.lock());
        m_device->emitMeasured(2);
        QCOMPARE(m_receiver->values, QList<int>{1});
        QCOMPARE(other.values, QList<int>{2});
    }

    // A copy shares ownership and connections with its source, so lock() on it succeeds where the
    // separately bound handle in twoHandlesContend fails. The inner block ends the copy's life
    // while the source still holds the lock.
    void copiesAreOneOwner()
    {
        Device<IDevice> holder(m_device);
        holder.connections().connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        QVERIFY(holder.lock());
        {
            Device<IDevice> copy = holder;
            QVERIFY(copy.isLocked());
            QVERIFY(copy.lock());
        }
        // The copy went; the lock and the connections stay.
        QVERIFY(holder.isLocked());
        QVERIFY(!baseLock()->isFree());
        m_device->emitMeasured(5);
        QCOMPARE(m_receiver->values, QList<int>{5});
    }

    // Unlocking, rebinding and destroying a handle that owns nothing must not touch the lock. That
    // a further handle still fails to lock shows the claim stands in the device itself.
    void shortLivedHandleNeverClearsAnotherLock()
    {
        Device<IDevice> holder(m_device);
        QVERIFY(holder.lock());
        {
            Device<IDevice> query(m_device);
            QVERIFY(query.boundInterface());
            query.unlock();
            query.bindDevice(nullptr);
        }
        QVERIFY(holder.isLocked());
        QVERIFY(!baseLock()->isFree());
        Device<IDevice> another(m_device);
        QVERIFY(!another.lock());
    }

    // No unlock() is called: the end of the inner block destroys the last owning handle, which has
    // to free the lock and cut its connections. m_receiver is still alive afterwards, so its
    // silence is not due to Qt dropping a deleted receiver.
    void lastOwningHandleReleasesLockAndConnections()
    {
        Receiver other;
        {
            Device<IDevice> holder(m_device);
            holder.connections().connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
            QVERIFY(holder.lock());
        }
        QVERIFY(baseLock()->isFree());
        Device<IDevice> next(m_device);
        next.connections().connect(m_device, SIGNAL(measured(int)), &other, SLOT(onMeasured(int)));
        QVERIFY(next.lock());
        m_device->emitMeasured(7);
        // Only the holder of the lock hears the device.
        QVERIFY(m_receiver->values.isEmpty());
        QCOMPARE(other.values, QList<int>{7});
    }

    void rebindingACopyLeavesTheOthersAlone()
    {
        FakeDevice otherDevice;
        Device<IDevice> holder(m_device);
        holder.connections().connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        QVERIFY(holder.lock());
        Device<IDevice> copy = holder;
        // Rebinding separates the copy from the state it shared. It starts on the other device
        // with no lock and no records, while the holder keeps both.
        copy.bindDevice(&otherDevice);
        QCOMPARE(copy.device(), &otherDevice);
        QVERIFY(!copy.isLocked());
        QVERIFY(copy.connections().records().isEmpty());
        QCOMPARE(holder.device(), m_device);
        QVERIFY(holder.isLocked());
        m_device->emitMeasured(8);
        QCOMPARE(m_receiver->values, QList<int>{8});
    }

    void bindDeviceSameDeviceDoesNothingNullReleases()
    {
        Device<IDevice> handle(m_device);
        handle.connections().connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        QVERIFY(handle.lock());
        // Binding the device that is already bound must not go through a release and a new bind,
        // which would lose the lock and the records.
        handle.bindDevice(m_device);
        QVERIFY(handle.isLocked());
        QCOMPARE(handle.connections().records().size(), 1);

        handle.bindDevice(nullptr);
        QCOMPARE(handle.device(), nullptr);
        QVERIFY(!handle.isLocked());
        QVERIFY(baseLock()->isFree());
        QVERIFY(handle.connections().records().isEmpty());
        m_device->emitMeasured(9);
        QVERIFY(m_receiver->values.isEmpty());
    }

    void deviceDeletedWhileHandlesExist()
    {
        Device<IDevice> holder(m_device);
        Device<IDevice> waiting(m_device);
        holder.connections().connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        waiting.connections().connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasuredAgain(int)));
        QVERIFY(holder.lock());

        delete m_device;
        m_device = nullptr;

        for (Device<IDevice>* handle : {&holder, &waiting}) {
            QCOMPARE(handle->device(), nullptr);
            QCOMPARE(handle->boundInterface(), nullptr);
            QCOMPARE(handle->lockedInterface(), nullptr);
            QVERIFY(!handle->isLocked());
            QVERIFY(!handle->lock());
            handle->unlock();
            // No record of a deleted sender remains.
            QVERIFY(handle->connections().records().isEmpty());
            // With no records left, the switch has nothing to connect. A record that had survived
            // the device would hand a deleted sender to Qt here.
            handle->connections().setEnabled(true);
            handle->connections().setEnabled(false);
        }
        holder.bindDevice(nullptr);
        QCOMPARE(holder.device(), nullptr);

        // A new device at whatever address binds normally.
        m_device = new FakeDevice;
        // The new device may get the address of the deleted one. A handle that still remembered
        // the old address could take the two for the same device and skip the bind.
        waiting.bindDevice(m_device);
        QCOMPARE(waiting.device(), m_device);
        QVERIFY(waiting.lock());
    }

    void receiverDeletedLeavesNoDanglingRecord()
    {
        DeviceConnectionManager manager;
        auto* receiver = new Receiver;
        manager.connect(m_device, SIGNAL(measured(int)), receiver, SLOT(onMeasured(int)));
        manager.setEnabled(true);
        // Qt cuts the connections of a deleted receiver by itself, but the manager's record has to
        // go as well. Its pointer would otherwise be used again by the switching and clear()
        // below.
        delete receiver;
        QVERIFY(manager.records().isEmpty());
        manager.setEnabled(false);
        manager.setEnabled(true);
        manager.clear();
        m_device->emitMeasured(1);
    }

    // A false from connect() has two meanings here. With a null sender or receiver nothing is
    // recorded; with the manager switched off the connection is recorded for later. The number of
    // records tells the two apart.
    void connectRefusesNullAndRecordsWhenDisabled()
    {
        DeviceConnectionManager manager;
        QVERIFY(!manager.isEnabled());
        QVERIFY(!manager.connect(nullptr, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int))));
        QVERIFY(!manager.connect(m_device, SIGNAL(measured(int)), nullptr, SLOT(onMeasured(int))));
        QVERIFY(manager.records().isEmpty());

        QVERIFY(!manager.connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int))));
        QCOMPARE(manager.records().size(), 1);
        m_device->emitMeasured(1);
        QVERIFY(m_receiver->values.isEmpty());

        manager.setEnabled(true);
        m_device->emitMeasured(2);
        QCOMPARE(m_receiver->values, QList<int>{2});
        // Enabled: connect makes it at once.
        QVERIFY(manager.connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasuredAgain(int))));

        manager.setEnabled(false);
        m_device->emitMeasured(3);
        QCOMPARE(m_receiver->values, QList<int>{2});
        QCOMPARE(manager.records().size(), 2);
    }

    void switchingOnRemakesInReverseOrder()
    {
        DeviceConnectionManager manager;
        manager.connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        manager.connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasuredAgain(int)));
        manager.setEnabled(true);
        m_device->emitMeasured(1);
        // Qt calls slots in the order in which they were connected, so hearing the second slot
        // first means that the last record was connected first. Code that needs its slots called
        // in the order of its connect() calls cannot rely on that after a switch on.
        QCOMPARE(m_receiver->order, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    }

    void connectionCutElsewhereIsForgotten()
    {
        DeviceConnectionManager manager;
        manager.connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        // reseted() carries no argument but the slot needs an int. While the manager is off this
        // is recorded without being tried. The attempt fails at setEnabled(true), and its record
        // is dropped, which leaves one.
        manager.connect(m_device, SIGNAL(reseted()), m_receiver, SLOT(onMeasuredAgain(int)));  // fails on switch on
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QObject::connect: Incompatible sender/receiver arguments")));
        manager.setEnabled(true);
        QCOMPARE(manager.records().size(), 1);

        QObject::disconnect(m_device, nullptr, nullptr, nullptr);  // as the platform does on uninstall
        // Qt has already cut the connection, so there is nothing left to disconnect. The manager
        // then drops the record instead of keeping it for the next switch on.
        manager.setEnabled(false);
        QVERIFY(manager.records().isEmpty());
    }

    void disconnectSenderCutsUnrecordedToo()
    {
        DeviceConnectionManager manager;
        manager.connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        manager.setEnabled(true);
        QObject::connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasuredAgain(int)));
        // The direct QObject::connect above left no record, so working through the records alone
        // would miss it. Given just a sender, disconnect also cuts such connections, including
        // ones that other code made from the same device.
        QVERIFY(manager.disconnect(m_device));
        QVERIFY(manager.records().isEmpty());
        m_device->emitMeasured(1);
        QVERIFY(m_receiver->order.isEmpty());
        QVERIFY(!manager.disconnect(static_cast<QObject*>(nullptr)));
    }

    // Three records exist: measured to each of the two slots, and reseted to the other receiver.
    // Forms 0 to 2 name no slot, so they remove both measured records and leave one. Forms 3 and 4
    // name the first slot, so two records stay and the second slot is still heard.
    void disconnectForms_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("recordsLeft");
        QTest::addColumn<QStringList>("stillHeard");

        const QString first = QStringLiteral("first"), second = QStringLiteral("second");
        QTest::newRow("sender, signal") << 0 << 1 << QStringList{};
        QTest::newRow("sender, receiver") << 1 << 1 << QStringList{};
        QTest::newRow("sender, signal, receiver") << 2 << 1 << QStringList{};
        QTest::newRow("sender, receiver, method") << 3 << 2 << QStringList{second};
        QTest::newRow("all four") << 4 << 2 << QStringList{second};
    }

    void disconnectForms()
    {
        QFETCH(int, form);
        QFETCH(int, recordsLeft);
        QFETCH(QStringList, stillHeard);

        // Both texts are kept in variables so that connect and disconnect are given the same
        // addresses. The test after this one shows that equal text at another address does not
        // find the record.
        const char* measured = SIGNAL(measured(int));
        const char* onFirst = SLOT(onMeasured(int));
        Receiver other;
        DeviceConnectionManager manager;
        manager.connect(m_device, measured, m_receiver, onFirst);
        manager.connect(m_device, measured, m_receiver, SLOT(onMeasuredAgain(int)));
        manager.connect(m_device, SIGNAL(reseted()), &other, SLOT(deleteLater()));
        manager.setEnabled(true);

        bool ok = false;
        switch (form) {
        case 0: ok = manager.disconnect(m_device, measured); break;
        case 1: ok = manager.disconnect(m_device, static_cast<const QObject*>(m_receiver)); break;
        case 2: ok = manager.disconnect(m_device, measured, m_receiver); break;
        case 3: ok = manager.disconnect(m_device, m_receiver, onFirst); break;
        case 4: ok = manager.disconnect(static_cast<const QObject*>(m_device), measured, m_receiver, onFirst); break;
        }
        QVERIFY(ok);
        QCOMPARE(manager.records().size(), recordsLeft);
        m_device->emitMeasured(1);
        QCOMPARE(m_receiver->order, stillHeard);
    }

    void disconnectByEqualTextAtOtherAddressKeepsRecord()
    {
        DeviceConnectionManager manager;
        const char* signal = SIGNAL(measured(int));
        const char* slot = SLOT(onMeasured(int));
        manager.connect(m_device, signal, m_receiver, slot);
        manager.setEnabled(true);

        const QByteArray signalCopy(signal);
        const QByteArray slotCopy(slot);
        // Qt compares the text and cuts the live connection, hence true. The manager finds its
        // record by the address of the text, and the copies lie elsewhere, so the record stays. A
        // true from disconnect thus does not prove that the record is gone.
        QVERIFY(manager.disconnect(static_cast<const QObject*>(m_device), signalCopy.constData(), m_receiver,
                                   slotCopy.constData()));
        QCOMPARE(manager.records().size(), 1);
        m_device->emitMeasured(1);
        QVERIFY(m_receiver->values.isEmpty());

        // Done while switched off, the kept record is made again on the next
        // switch on.
        manager.setEnabled(false);
        // Switching off has dropped the record, as its connection was already cut, so this call
        // adds the single one counted below. While off there is no live connection for Qt to cut
        // either, and the next disconnect returns false.
        manager.connect(m_device, signal, m_receiver, slot);
        QVERIFY(!manager.disconnect(static_cast<const QObject*>(m_device), signalCopy.constData(), m_receiver,
                                    slotCopy.constData()));
        QCOMPARE(manager.records().size(), 1);
        manager.setEnabled(true);
        m_device->emitMeasured(2);
        QCOMPARE(m_receiver->values, QList<int>{2});
    }

    void clearCutsEveryRecord()
    {
        DeviceConnectionManager manager;
        manager.connect(m_device, SIGNAL(measured(int)), m_receiver, SLOT(onMeasured(int)));
        manager.setEnabled(true);
        // Unlike switching off, which keeps the records for the next switch on, clear() cuts the
        // live connections and forgets them, so a later setEnabled(true) would have nothing to
        // restore.
        manager.clear();
        QVERIFY(manager.records().isEmpty());
        m_device->emitMeasured(1);
        QVERIFY(m_receiver->values.isEmpty());
    }
};

CORVANE_TEST_MAIN(TestDeviceHandle)
#include "tst_devicehandle.moc"
