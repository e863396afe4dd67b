#include "corvane/lib/applet/AbstractAppletFactory.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/core/Log.h"

namespace Corvane {

AbstractAppletFactory::AbstractAppletFactory() = default;

AbstractAppletFactory::~AbstractAppletFactory()
{
    destroy();
}

bool AbstractAppletFactory::create(const Settings& settings)
{
    if (m_applet)
        return true;
    // The plug-in logs through the host's repository without a step here:
    // the logging storage lives once per process, in this shared library.
    CLOG(INFO, "applet") << "creating applet:" << qUtf8Printable(settings.value(QStringLiteral("name")).toString());
    m_applet = buildApplet(settings);
    if (m_applet)
        m_applet->setParent(this);
    return !m_applet.isNull();
}

void AbstractAppletFactory::destroy()
{
    if (!m_applet)
        return;
    if (Log::isAvailable())
        CLOG(INFO, "applet") << "destroying applet:" << qUtf8Printable(m_applet->name());
    delete m_applet.data();
    m_applet = nullptr;
}

AbstractApplet* AbstractAppletFactory::applet() const
{
    return m_applet.data();
}

Settings AbstractAppletFactory::settings() const
{
    return m_applet ? m_applet->settings() : Settings();
}

} // namespace Corvane
