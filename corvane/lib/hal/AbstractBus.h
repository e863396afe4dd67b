#pragma once
// Thread: GUI thread (buses and channels are created and used there).

#include "corvane/CorvaneExport.h"

#include <QList>
#include <QObject>

namespace Corvane {

class AbstractChannel;

/**
 * A group of module slots (channels). Channels are added before install();
 * the position of a channel in the list is its index, and positions without
 * a channel hold null.
 */
class CORVANE_EXPORT AbstractBus : public QObject
{
    Q_OBJECT

public:
    explicit AbstractBus(QObject* parent = nullptr);
    ~AbstractBus() override;

    /// The channel at @p index; null for a negative index, one past the end or a hole.
    virtual AbstractChannel* channel(int index) const;
    /**
     * Adds @p channel at the position of its index and makes the bus its
     * parent. Ignored once the bus is installed, and for a null channel or a
     * negative index.
     */
    virtual void addChannel(AbstractChannel* channel);

    /// Runs setup() once and marks the bus installed, whatever the hardware did.
    void install();
    /// Runs teardown() when installed and marks the bus not installed.
    void uninstall();
    bool isInstalled() const { return m_installed; }

    bool hasChannel(int index) const { return channel(index) != nullptr; }
    /// Length of the channel list, holes included.
    int channelCount() const { return m_channels.size(); }

protected:
    virtual void setup() = 0;
    virtual void teardown() = 0;

private:
    bool m_installed = false;
    QList<AbstractChannel*> m_channels;
};

/// One module slot of a bus; its index is the address of the device attached to it.
class CORVANE_EXPORT AbstractChannel : public QObject
{
    Q_OBJECT

public:
    /// The bus becomes the channel's parent.
    AbstractChannel(int index, AbstractBus* bus);
    ~AbstractChannel() override;

    AbstractBus* bus() const { return m_bus; }
    int index() const { return m_index; }

private:
    AbstractBus* m_bus;
    int m_index;
};

} // namespace Corvane
