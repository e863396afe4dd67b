/*
 * Checks how a bus keeps its channels by index and how often its setup and teardown hooks run.
 * Each test builds its own bus on the stack, hands it channels from the heap and compares what the
 * bus then reports. The order of calls matters: a channel counts only when it is added before
 * install().
 */
#include "corvane/lib/hal/AbstractBus.h"

#include "TestMain.h"

#include <QPointer>

using Corvane::AbstractBus;
using Corvane::AbstractChannel;

namespace {

class CountingBus : public AbstractBus
{
public:
    // Counted instead of flagged, so a hook that runs twice shows as 2.
    int setups = 0;
    int teardowns = 0;

protected:
    void setup() override { ++setups; }
    void teardown() override { ++teardowns; }
};

} // namespace

class TestAbstractBus : public QObject
{
    Q_OBJECT

private slots:
    void channelsByIndex()
    {
        CountingBus bus;
        auto* channel = new AbstractChannel(3, &bus);
        bus.addChannel(channel);
        QCOMPARE(bus.channelCount(), 4);
        // Index 3 alone makes the count 4, so 0 to 2 are empty slots that answer with null.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!bus.hasChannel(i));
            QCOMPARE(bus.channel(i), static_cast<AbstractChannel*>(nullptr));
        }
        QCOMPARE(bus.channel(3), channel);
        QCOMPARE(bus.channel(-1), static_cast<AbstractChannel*>(nullptr));
        QCOMPARE(bus.channel(4), static_cast<AbstractChannel*>(nullptr));
        QCOMPARE(channel->parent(), &bus);
        QCOMPARE(channel->bus(), &bus);
        QCOMPARE(channel->index(), 3);
    }

    void replaceChannel()
    {
        CountingBus bus;
        auto* first = new AbstractChannel(1, &bus);
        auto* second = new AbstractChannel(1, &bus);
        bus.addChannel(first);
        bus.addChannel(second);
        QCOMPARE(bus.channelCount(), 2);
        QCOMPARE(bus.channel(1), second);
    }

    void channelAddedAfterInstallIsIgnored()
    {
        CountingBus bus;
        bus.install();
        QObject owner;
        // The channel has a parent from elsewhere, so the last check shows that a refused channel
        // is not adopted.
        auto* channel = new AbstractChannel(0, nullptr);
        channel->setParent(&owner);
        bus.addChannel(channel);
        QCOMPARE(bus.channelCount(), 0);
        QCOMPARE(channel->parent(), &owner);
    }

    void negativeIndexIsRejected()
    {
        CountingBus bus;
        // The rejected channel has no parent to delete it, so the test does so itself.
        QPointer<AbstractChannel> channel = new AbstractChannel(-1, nullptr);
        bus.addChannel(channel);
        QCOMPARE(bus.channelCount(), 0);
        QVERIFY(channel->parent() == nullptr);
        delete channel;
    }

    void installAndUninstallRunOnce()
    {
        CountingBus bus;
        QVERIFY(!bus.isInstalled());
        // Uninstalling a bus that was never installed must not reach teardown().
        bus.uninstall();
        QCOMPARE(bus.teardowns, 0);
        bus.install();
        bus.install();
        QVERIFY(bus.isInstalled());
        QCOMPARE(bus.setups, 1);
        bus.uninstall();
        bus.uninstall();
        QVERIFY(!bus.isInstalled());
        QCOMPARE(bus.teardowns, 1);
    }
};

CORVANE_TEST_MAIN(TestAbstractBus)
#include "tst_abstractbus.moc"
