#pragma once
// Thread: the caller's; each operation is one blocking call on the system bus.

#include "tessary/TessaryExport.h"
#include "tessary/lib/platform/AbstractControlBus.h"

#include <QDBusMessage>
#include <QObject>

namespace Tessary {

class DaemonProxy;
class DaemonWatcher;

/**
 * The module slots' control lines through the platform's module manager
 * ("com.vexo.Tessary.ModuleManager", object "/moduleManager" on the system
 * bus). Each operation except setPowerEnabled() is one synchronous D-Bus
 * call; nothing is cached or retried. A call the module manager fails or does
 * not answer is logged as "FAILED ..." on the "platform" logger; read() then
 * gives 255 and enabledPower() the empty set.
 */
class TESSARY_EXPORT ControlBus : public QObject, public AbstractControlBus
{
    Q_OBJECT
public:
    explicit ControlBus(QObject* parent = nullptr);
    ~ControlBus() override;

    quint8 read(int address) override;
    void write(int address, quint8 value) override;
    void toggle(int address, quint8 value) override;
    void writeSelect(int address, quint8 value) override;
    void toggleSelect(int address, quint16 value) override;
    void writeReset(int address, quint8 value) override;
    void toggleReset(int address, quint16 value) override;
    /// Switching rails is not done through the module manager: no effect.
    void setPowerEnabled(int address, PowerRails rails, bool enabled) override;
    PowerRails enabledPower(int address) const override;

    DaemonProxy* moduleManager() const { return m_moduleManager; }
    /// Reports the module manager leaving and returning to the bus.
    DaemonWatcher* daemonWatcher() const { return m_watcher; }

private:
    QDBusMessage call(const QString& method, int address, const QList<QVariant>& arguments) const;

    // The watcher first: it follows the daemon's name before the proxy asks
    // the bus for the name's owner.
    DaemonWatcher* m_watcher = nullptr;
    DaemonProxy* m_moduleManager = nullptr;
};

} // namespace Tessary
