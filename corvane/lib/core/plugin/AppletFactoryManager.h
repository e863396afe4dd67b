#pragma once
// Thread: GUI thread.

#include "corvane/lib/core/plugin/FactoryManager.h"

namespace Corvane {

/**
 * The registry of applet plug-ins: accepts a loader file whose "targets"
 * (words separated by blanks) name a supported target, and answers the
 * device interfaces an applet requires and its group.
 */
class CORVANE_EXPORT AppletFactoryManager : public FactoryManager
{
    Q_OBJECT

public:
    explicit AppletFactoryManager(QObject* parent = nullptr);

    void addSupportedTarget(const QString& target);
    QSet<QString> supportedTargets() const;

    QStringList requiredInterfaces(const QString& name) const;
    QString group(const QString& name) const;

    bool isValidLoader(FactoryPluginLoader* loader) const override;

private:
    QSet<QString> m_supportedTargets;
};

} // namespace Corvane
