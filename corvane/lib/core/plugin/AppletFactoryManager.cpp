/*
 * Narrows the plug-in registry to applets: the base class asks isValidLoader() about each
 * readable, unfiltered loader file during a scan, and one shared target is enough. Targets must
 * therefore be added before the scan; a file refused earlier is judged again only by the next one.
 */
#include "corvane/lib/core/plugin/AppletFactoryManager.h"

#include "corvane/lib/core/plugin/FactoryPluginLoader.h"

namespace Corvane {

AppletFactoryManager::AppletFactoryManager(QObject* parent)
    : FactoryManager(parent)
{
}

void AppletFactoryManager::addSupportedTarget(const QString& target)
{
    m_supportedTargets.insert(target);
}

QSet<QString> AppletFactoryManager::supportedTargets() const
{
    return m_supportedTargets;
}

QStringList AppletFactoryManager::requiredInterfaces(const QString& name) const
{
    const QString requires = value(name, QStringLiteral("requires"));
    // Splitting an empty text would give a list of one empty string, not an empty list.
    if (requires.isEmpty())
        return QStringList();
    return requires.split(QLatin1Char(' '));
}

QString AppletFactoryManager::group(const QString& name) const
{
    return value(name, QStringLiteral("group"));
}

bool AppletFactoryManager::isValidLoader(FactoryPluginLoader* loader) const
{
    const QString value = loader->variableValue(QStringLiteral("targets"));
    if (value.isEmpty())
        return false;
    const QStringList targets = value.split(QLatin1Char(' '));
    for (const QString& target : targets) {
        if (m_supportedTargets.contains(target.trimmed()))
            return true;
    }
    return false;
}

} // namespace Corvane
