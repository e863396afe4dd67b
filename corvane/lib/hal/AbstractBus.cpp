#include "corvane/lib/hal/AbstractBus.h"

#include "corvane/lib/core/Log.h"

namespace Corvane {

AbstractBus::AbstractBus(QObject* parent)
    : QObject(parent)
{
}

AbstractBus::~AbstractBus() = default;

AbstractChannel* AbstractBus::channel(int index) const
{
    if (index < 0 || index >= m_channels.size())
        return nullptr;
    return m_channels.at(index);
}

void AbstractBus::addChannel(AbstractChannel* channel)
{
    if (m_installed)
        return;
    CORVANE_CHECK(channel, "platform", return);
    if (channel->index() < 0) {
        CLOG(ERROR, "platform") << "FAILED to add channel - negative index =" << channel->index();
        return;
    }
    channel->setParent(this);
    while (channel->index() >= m_channels.size())
        m_channels.append(nullptr);
    AbstractChannel* previous = m_channels.at(channel->index());
    m_channels[channel->index()] = channel;
    // A replaced channel stays a child of the bus and goes with it.
    Q_UNUSED(previous);
}

void AbstractBus::install()
{
    if (m_installed)
        return;
    setup();
    m_installed = true;
}

void AbstractBus::uninstall()
{
    if (!m_installed)
        return;
    teardown();
    m_installed = false;
}

AbstractChannel::AbstractChannel(int index, AbstractBus* bus)
    : QObject(bus)
    , m_bus(bus)
    , m_index(index)
{
}

AbstractChannel::~AbstractChannel() = default;

} // namespace Corvane
