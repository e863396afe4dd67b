#pragma once
// Thread: GUI thread.

#include "tessary/app/HelpHomeGenerator.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace Corvane {
class AbstractApplet;
}

namespace Tessary {

/**
 * The instrument's help: its home page and whether help is installed.
 *
 * The home is either a fixed HTML page or a script ("php", "py", "sh") that
 * generates the page: for the home "index.php" the page is "index.html" in
 * the same folder, regenerated from the installed applets. Help is installed
 * exactly while the page URL is valid; any generation failure makes it
 * uninstalled, and start-up goes on. A generated page is made again
 * whenever the application installs or uninstalls an applet.
 */
class HelpSystem : public QObject
{
    Q_OBJECT

public:
    /// The applets that the generated home page lists, in list order.
    using AppletSource = std::function<QVector<HelpApplet>()>;

    explicit HelpSystem(QObject* parent = nullptr,
                        int scriptTimeoutMs = HelpHomeGenerator::defaultTimeout);

    QUrl home() const { return m_home; }
    void setHome(const QUrl& home);

    /// The page shown as home; invalid while help is not installed.
    QUrl pageUrl() const { return m_page; }
    /// The home file's suffix ("html", "php", "py", "sh"); empty when uninstalled.
    QString homeType() const { return m_homeType; }
    bool isInstalled() const { return m_page.isValid(); }

    QUrl uninstalledUrl() const { return m_uninstalledUrl; }
    void setUninstalledUrl(const QUrl& url) { m_uninstalledUrl = url; }
    QString uninstalledHtml() const { return m_uninstalledHtml; }
    void setUninstalledHtml(const QString& html) { m_uninstalledHtml = html; }

    /// Where buildHomeJsonObject() takes the applets from (none when unset).
    void setAppletSource(AppletSource source) { m_appletSource = std::move(source); }

    /// The JSON text handed to the home script.
    virtual QString buildHomeJsonObject() const;

    /// Runs the home script again (a fixed page needs nothing).
    void refreshHomePageHtml();
    void makeUninstalled();

public slots:
    /// Connected to the application's appletInstalled() and
    /// appletUninstalled(): regenerate a generated home page.
    void onAppletInstalled(Corvane::AbstractApplet* applet);
    void onAppletUninstalled(Corvane::AbstractApplet* applet);

private:
    QVector<HelpApplet> applets() const;

    QUrl m_home;
    QUrl m_page;
    QString m_homeType;
    QUrl m_uninstalledUrl;
    QString m_uninstalledHtml = QStringLiteral("<html> <body> Help Is Not Installed </body> </html>");
    HelpHomeGenerator m_generator;
    AppletSource m_appletSource;
};

} // namespace Tessary
