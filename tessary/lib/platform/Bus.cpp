/*
 * Gives each module slot its hardware access: one shared SPI socket, select and reset lines
 * through the control bus, and GPIO interrupts. A Channel holds no bus pointers itself; its calls
 * go to the Bus with the channel's index, which the Bus uses to decide on SPI access and the
 * control bus uses as the address. Interrupts travel the other way, from a monitor in the
 * channel's own thread to handlers by queued connection. The bus pointers must be set before
 * setup() runs, since it opens just those present.
 */
#include "tessary/lib/platform/Bus.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/InterruptMonitor.h"
#include "corvane/lib/hal/bus/i2c/I2cBus.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "tessary/lib/platform/AbstractControlBus.h"

#include <QThread>

namespace Tessary {

namespace {
// How long a channel waits for its monitor thread to end.
constexpr unsigned long MonitorStopTimeoutMs = 5000;
} // namespace

Bus::Bus(QObject* parent)
    : Corvane::AbstractBus(parent)
{
}

Bus::~Bus()
{
    // Only the socket was made here; the SPI, I2C and control buses belong to whoever set them.
    delete m_spiSocket;
}

Corvane::SpiSocket* Bus::spiSocket(int index)
{
    // The socket keeps the SPI bus it was made with, so a later setSpiBus() does not change it.
    if (!m_spiSocket && m_spiBus)
        m_spiSocket = new Corvane::SpiSocket(m_spiBus);
    // While nothing is attached m_spiChannel is -1, so the lower bound keeps index -1 from
    // matching. With channel 0 attached, index 0 gets the socket and index 1 gets null.
    if (index >= 0 && index == m_spiChannel)
        return m_spiSocket;
    return nullptr;
}

QObject* Bus::i2cSocket(int index, int address)
{
    Q_UNUSED(index);
    Q_UNUSED(address);
    return nullptr;
}

void Bus::setup()
{
    if (m_spiBus && !m_spiBus->isOpen())
        m_spiBus->open();
    if (m_i2cBus && !m_i2cBus->isOpen())
        m_i2cBus->open();
}

void Bus::teardown()
{
}

Channel::Channel(int index, int gpio, Bus* bus)
    : Corvane::AbstractChannel(index, bus)
{
    // Made without a parent because moveToThread() refuses an object that has one; the destructor
    // therefore has to delete it.
    m_monitor = new Corvane::InterruptMonitor(gpio);
    m_monitorThread = new QThread(this);
    m_monitor->moveToThread(m_monitorThread);
    // The monitor already lives in the new thread, so start() runs there and not in the caller's.
    // Connecting before the thread starts makes sure started() is not missed.
    connect(m_monitorThread, SIGNAL(started()), m_monitor, SLOT(start()));
    connect(m_monitorThread, SIGNAL(finished()), m_monitor, SLOT(stop()));
    m_monitorThread->start(QThread::InheritPriority);
}

Channel::~Channel()
{
    // The monitor's loop blocks its thread, so it is stopped directly; a
    // thread that does not end in time keeps its monitor rather than having
    // it deleted under the running loop.
    m_monitor->stop();
    // quit() only ends the thread's event loop, which gets control back once the monitor's own
    // loop has returned, hence stop() first.
    m_monitorThread->quit();
    if (m_monitorThread->wait(MonitorStopTimeoutMs)) {
        delete m_monitor;
    } else {
        CLOG(ERROR, "platform") << "FAILED to stop interrupt monitor - gpio =" << m_monitor->gpio();
        m_monitorThread->setParent(nullptr); // a running QThread must not be destroyed
    }
}

Bus* Channel::bus() const
{
    return static_cast<Bus*>(AbstractChannel::bus());
}

Corvane::SpiSocket* Channel::spi()
{
    return bus() ? bus()->spiSocket(index()) : nullptr;
}

QObject* Channel::i2c(int address)
{
    return bus() ? bus()->i2cSocket(index(), address) : nullptr;
}

AbstractControlBus* Channel::control() const
{
    AbstractControlBus* controlBus = bus() ? bus()->controlBus() : nullptr;
    // Covers both a missing bus and a bus without a control bus; the four setters below then do
    // nothing.
    CORVANE_CHECK(controlBus, "platform", return nullptr);
    return controlBus;
}

void Channel::setSelect(int value)
{
    // The cast keeps the low 8 bits: 256 becomes 0 and -1 becomes 255. The toggle methods keep 16
    // bits instead.
    if (AbstractControlBus* c = control())
        c->writeSelect(index(), quint8(value));
}

void Channel::setReset(int value)
{
    if (AbstractControlBus* c = control())
        c->writeReset(index(), quint8(value));
}

void Channel::toggleSelect(int value)
{
    if (AbstractControlBus* c = control())
        c->toggleSelect(index(), quint16(value));
}

void Channel::toggleReset(int value)
{
    if (AbstractControlBus* c = control())
        c->toggleReset(index(), quint16(value));
}

void Channel::connectInterruptHandler(QObject* receiver, const char* slot)
{
    if (!receiver || !slot || !m_monitor)
        return;
    // Connecting the same slot twice makes it run twice per interrupt.
    connect(m_monitor, SIGNAL(interrupted(int)), receiver, slot, Qt::QueuedConnection);
}

void Channel::disconnectInterruptHandler(QObject* receiver, const char* slot)
{
    if (!receiver || !m_monitor)
        return;
    m_monitor->disconnect(receiver, slot);
}

void Channel::disconnectAllInterruptHandlers()
{
    // Drops only connections from the monitor's own signals; those from the thread to its start()
    // and stop() remain.
    if (m_monitor)
        m_monitor->disconnect();
}

} // namespace Tessary
