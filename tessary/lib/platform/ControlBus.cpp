/*
 * Turns each select, reset, read and write request for a slot into one blocking D-Bus method call
 * on the module manager. The operations pass through call(), which logs failed calls in one place
 * and hands the reply back. Writers ignore that reply, so their callers learn of a failure only
 * from the log, while read() and enabledPower() also check the reply's type before using it. A
 * watcher made alongside the proxy tracks whether the daemon is there, but no operation consults
 * it first.
 */
#include "tessary/lib/platform/ControlBus.h"

#include "tessary/lib/platform/DaemonProxy.h"
#include "tessary/lib/platform/DaemonWatcher.h"

#include "corvane/lib/core/Log.h"

namespace Tessary {

namespace {
const QString moduleManagerService = QStringLiteral("com.vexo.Tessary.ModuleManager");
}

ControlBus::ControlBus(QObject* parent)
    : QObject(parent)
    , m_watcher(new DaemonWatcher(moduleManagerService, QStringLiteral("module manager"),
                                  QDBusConnection::systemBus(), this))
    , m_moduleManager(new DaemonProxy(moduleManagerService, QStringLiteral("/moduleManager"),
                                      "com.vexo.Tessary.ModuleManager",
                                      QDBusConnection::systemBus(), this))
{
    // Needs both objects, so it runs in the body, after the watcher and then the proxy have been
    // made.
    m_watcher->takeAvailabilityFrom(m_moduleManager);
}

ControlBus::~ControlBus() = default;

// The address is used for the log text only; a method that needs it on the wire must also put it
// in the arguments, as enabledPower() deliberately does not.
QDBusMessage ControlBus::call(const QString& method, int address,
                              const QList<QVariant>& arguments) const
{
    const QDBusMessage reply = m_moduleManager->callMethod(method, arguments);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        CLOG(ERROR, "platform") << QStringLiteral("FAILED module manager call %1 for address %2: %3: %4")
                                       .arg(method)
                                       .arg(address)
                                       .arg(reply.errorName(), reply.errorMessage());
    }
    return reply;
}

quint8 ControlBus::read(int address)
{
    const QDBusMessage reply = call(QStringLiteral("read"), address, {address});
    // call() has already logged this failure, so nothing is added here. 255 is also a valid byte,
    // so a caller cannot tell it from a real reading.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return 255;
    // The type must match exactly: a reply holding the int32 7 is logged with signature "i" and
    // gives 255, not 7.
    if (reply.arguments().size() != 1
        || reply.arguments().constFirst().userType() != QMetaType::UChar) {
        CLOG(ERROR, "platform")
            << QStringLiteral("FAILED module manager call read for address %1: the reply is (%2), not one byte")
                   .arg(address)
                   .arg(reply.signature());
        return 255;
    }
    return reply.arguments().constFirst().value<uchar>();
}

void ControlBus::write(int address, quint8 value)
{
    // The value is widened so that it travels as an int32; a bare quint8 in a QVariant would be
    // sent as a D-Bus byte and change the call's signature from "ii". The other calls that send a
    // value do the same.
    call(QStringLiteral("write"), address, {address, int(value)});
}

void ControlBus::toggle(int address, quint8 value)
{
    call(QStringLiteral("toggle"), address, {address, int(value)});
}

void ControlBus::writeSelect(int address, quint8 value)
{
    call(QStringLiteral("writeSelect"), address, {address, int(value)});
}

void ControlBus::toggleSelect(int address, quint16 value)
{
    call(QStringLiteral("toggleSelect"), address, {address, int(value)});
}

void ControlBus::writeReset(int address, quint8 value)
{
    CLOG(TRACE, "platform") << QStringLiteral(" value %1 at address %2").arg(value).arg(address);
    // The value selects the method and is not sent: 1 and 255 both call setReset, 0 calls
    // clearReset.
    call(value != 0 ? QStringLiteral("setReset") : QStringLiteral("clearReset"), address,
         {address});
}

void ControlBus::toggleReset(int address, quint16 value)
{
    call(QStringLiteral("toggleReset"), address, {address, int(value)});
}

void ControlBus::setPowerEnabled(int address, PowerRails rails, bool enabled)
{
    Q_UNUSED(address)
    Q_UNUSED(rails)
    Q_UNUSED(enabled)
}

AbstractControlBus::PowerRails ControlBus::enabledPower(int address) const
{
    // The static makes the registration run once, on the first call; the name lets the flag type
    // be used where Qt looks types up by name.
    static const int railsType =
        qRegisterMetaType<PowerRails>("Tessary::AbstractControlBus::PowerRails");
    Q_UNUSED(railsType)

    // The rails are the same for every slot: the address is not sent.
    const QDBusMessage reply = call(QStringLiteral("enabledPowerRails"), address, {});
    // An empty set therefore means either no rails on or a failed call; the log tells them apart.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return PowerRails();
    if (reply.arguments().size() != 1
        || reply.arguments().constFirst().userType() != QMetaType::Int) {
        CLOG(ERROR, "platform")
            << QStringLiteral("FAILED module manager call enabledPowerRails: the reply is (%1), "
                              "not one int32 flag word")
                   .arg(reply.signature());
        return PowerRails();
    }
    // The word is taken over bit for bit without masking, so 5 sets bits 0 and 2 even if
    // PowerRails names no such flags.
    return PowerRails(QFlag(reply.arguments().constFirst().toInt()));
}

} // namespace Tessary
