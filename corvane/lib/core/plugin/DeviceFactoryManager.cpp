/*
 * Narrows the plug-in registry to devices: a loader file passes when one of its platforms is in
 * the set held here. The set is read during a scan, so platforms must be added before it.
 */
#include "corvane/lib/core/plugin/DeviceFactoryManager.h"

#include "corvane/lib/core/plugin/FactoryPluginLoader.h"

namespace Corvane {

DeviceFactoryManager::DeviceFactoryManager(QObject* parent)
    : FactoryManager(parent)
{
}

void DeviceFactoryManager::addPlatform(const QString& platform)
{
    m_platforms.insert(platform);
}

QSet<QString> DeviceFactoryManager::platforms() const
{
    return m_platforms;
}

bool DeviceFactoryManager::isValidLoader(FactoryPluginLoader* loader) const
{
    const QString value = loader->variableValue(QStringLiteral("platforms"));
    if (value.isEmpty())
        return false;
    const QStringList platforms = value.split(QLatin1Char(' '));
    for (const QString& platform : platforms) {
        // The comparison is case-sensitive, and the first match decides.
        if (m_platforms.contains(platform.trimmed()))
            return true;
    }
    return false;
}

} // namespace Corvane
