/*
 * Answers questions about wall power by asking the power daemon afresh each time.
 */
#include "tessary/lib/platform/LinePower.h"

#include "tessary/lib/platform/DaemonProxy.h"

namespace Tessary {

LinePower::LinePower(QObject* parent)
    : Corvane::AbstractLinePower(parent)
    , m_proxy(new DaemonProxy(QStringLiteral("com.vexo.Tessary.PowerManager"),
                              QStringLiteral("/powerManager/linePower"),
                              "com.vexo.Tessary.PowerSource", QDBusConnection::systemBus(), this))
{
}

LinePower::~LinePower() = default;

bool LinePower::isPresent() const
{
    // An unreadable property is an invalid QVariant, which toBool() turns into false, so an absent
    // daemon looks the same as missing wall power.
    return m_proxy->readProperty(QStringLiteral("present")).toBool();
}

QString LinePower::remoteObjectPath() const
{
    return m_proxy->path();
}

} // namespace Tessary
