#include "tessary/app/HelpSystem.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/application/CorvaneApplication.h"
#include "corvane/lib/core/Log.h"

#include <QFileInfo>

namespace Tessary {

HelpSystem::HelpSystem(QObject* parent, int scriptTimeoutMs)
    : QObject(parent)
    , m_generator(scriptTimeoutMs, scriptTimeoutMs)
{
    if (auto* application = qobject_cast<Corvane::CorvaneApplication*>(QCoreApplication::instance())) {
        connect(application, &Corvane::CorvaneApplication::appletInstalled, this, &HelpSystem::onAppletInstalled);
        connect(application, &Corvane::CorvaneApplication::appletUninstalled, this, &HelpSystem::onAppletUninstalled);
    }
}

void HelpSystem::onAppletInstalled(Corvane::AbstractApplet*)
{
    if (m_home != m_page)
        refreshHomePageHtml();
}

void HelpSystem::onAppletUninstalled(Corvane::AbstractApplet*)
{
    if (m_home != m_page)
        refreshHomePageHtml();
}

void HelpSystem::setHome(const QUrl& home)
{
    if (home == m_home)
        return;
    m_home = home;
    if (!home.isValid())
        return makeUninstalled();

    const QFileInfo file(home.toLocalFile());
    if (home.toLocalFile().isEmpty() || !file.exists())
        return makeUninstalled();

    m_homeType = file.suffix();
    if (m_homeType == QLatin1String("html")) {
        m_page = home;
    } else {
        // index.php -> index.html beside it: everything from the first dot.
        const QString name = file.fileName();
        m_page = QUrl::fromLocalFile(file.absolutePath() + QLatin1Char('/')
                                     + name.left(name.indexOf(QLatin1Char('.'))) + QStringLiteral(".html"));
    }
    refreshHomePageHtml();
}

QVector<HelpApplet> HelpSystem::applets() const
{
    return m_appletSource ? m_appletSource() : QVector<HelpApplet>();
}

QString HelpSystem::buildHomeJsonObject() const
{
    const QString json = HelpHomeGenerator::homeJson(applets());
    CLOG(DEBUG, "tessaryapp") << json;
    return json;
}

void HelpSystem::refreshHomePageHtml()
{
    if (!m_home.isValid() || m_homeType == QLatin1String("html"))
        return;
    const HelpHomeGenerator::Outcome outcome = m_generator.generate(
        m_home.toLocalFile(), m_homeType, m_page.toLocalFile(), applets(), m_home.toString());
    switch (outcome) {
    case HelpHomeGenerator::Outcome::Generated:
    case HelpHomeGenerator::Outcome::NoOutput:
    case HelpHomeGenerator::Outcome::NotWritten:
        break;
    default:
        makeUninstalled();
    }
}

void HelpSystem::makeUninstalled()
{
    m_page = QUrl();
    m_homeType.clear();
}

} // namespace Tessary
