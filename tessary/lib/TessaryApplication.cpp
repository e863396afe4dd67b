#include "tessary/lib/TessaryApplication.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/plugin/AppletFactoryManager.h"
#include "tessary/lib/ui/UiController.h"

#include <QFile>

namespace Tessary {

namespace {

// Marker files are short lists of plug-in names; anything longer is not one.
constexpr int MaxMarkerLines = 1000;

bool markerNames(const QString& path, const QString& name)
{
    QByteArray bytes;
    if (!Corvane::readConfigurationFile(Corvane::systemPath(path), &bytes))
        return false;
    const QList<QByteArray> lines = bytes.split('\n');
    for (int line = 0; line < MaxMarkerLines && line < lines.size(); ++line) {
        const QString entry = QString::fromUtf8(lines.at(line).left(4096)).trimmed();
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

TessaryApplication::TessaryApplication(int& argc, char** argv)
    : Corvane::CorvaneApplication(argc, argv)
{
    connect(appletFactoryManager(), &Corvane::FactoryManager::debugMessageReceived, this,
            &TessaryApplication::printDebugMessage);
    connect(this, &CorvaneApplication::appletInstalled, this, &TessaryApplication::handleAppletInstalled);
    connect(this, &CorvaneApplication::appletUninstalled, this, &TessaryApplication::handleAppletUninstalled);
}

TessaryApplication::~TessaryApplication() = default;

void TessaryApplication::setController(UiController* controller)
{
    if (!controller || m_controller)
        return;
    m_controller = controller;
    connect(appletFactoryManager(), SIGNAL(messageReceived(QString)), controller, SLOT(postMessage(QString)));
}

UiController* TessaryApplication::controller() const
{
    return m_controller;
}

Corvane::CorvaneSystemApplet* TessaryApplication::systemApplet() const
{
    return m_systemApplet;
}

bool TessaryApplication::rebuildAppletSettings(const QString& name)
{
    return markerNames(QStringLiteral("/etc/tessary/debug/rebuildAppletSettings"), name);
}

bool TessaryApplication::rebuildDeviceSettings(const QString& name)
{
    return markerNames(QStringLiteral("/etc/tessary/debug/rebuildDeviceSettings"), name);
}

void TessaryApplication::handleAppletInstalled(Corvane::AbstractApplet* applet)
{
    if (!m_systemApplet)
        m_systemApplet = qobject_cast<Corvane::CorvaneSystemApplet*>(applet);
}

void TessaryApplication::handleAppletUninstalled(Corvane::AbstractApplet* applet)
{
    if (applet && m_systemApplet == applet)
        m_systemApplet = nullptr;
}

void TessaryApplication::printDebugMessage(const QString& message)
{
    if (m_debugOutput)
        CLOG(DEBUG, "core") << "--->" << qUtf8Printable(message);
}

} // namespace Tessary
