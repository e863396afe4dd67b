#pragma once
// Thread: GUI thread.

#include "corvane/lib/core/plugin/FactoryManager.h"

namespace Corvane {

/**
 * The registry of device plug-ins: accepts a loader file whose "platforms"
 * (words separated by blanks) name a supported platform.
 */
class CORVANE_EXPORT DeviceFactoryManager : public FactoryManager
{
    Q_OBJECT

public:
    explicit DeviceFactoryManager(QObject* parent = nullptr);

    void addPlatform(const QString& platform);
    QSet<QString> platforms() const;

    bool isValidLoader(FactoryPluginLoader* loader) const override;

private:
    QSet<QString> m_platforms;
};

} // namespace Corvane
