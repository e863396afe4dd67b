#pragma once
// Thread: GUI thread.

#include "tessary/app/ShutdownTarget.h"

#include "corvane/lib/platform/AbstractPlatform.h"

#include <QPointer>

namespace Tessary {

/// The shut-down executor's hold on the platform: uninstalling its devices.
class PlatformShutdown : public ShutdownPlatform
{
public:
    explicit PlatformShutdown(Corvane::AbstractPlatform* platform) : m_platform(platform) {}

    void uninstallDevices() override
    {
        if (m_platform)
            m_platform->uninstallDevices();
    }

private:
    QPointer<Corvane::AbstractPlatform> m_platform;
};

} // namespace Tessary
