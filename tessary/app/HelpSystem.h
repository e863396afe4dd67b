#pragma once
// Thread: GUI thread.

#include "tessary/app/HelpHomeGenerator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;
class QWidget;

namespace Corvane {
class AbstractApplet;
class AbstractDialog;
class AbstractScreen;
} // namespace Corvane

namespace Tessary {

class Dialog;
class UiController;

/**
 * The instrument's help: its home page and whether help is installed.
 *
 * The home is either a fixed HTML page or a script ("php", "py", "sh") that
 * generates the page: for the home "index.php" the page is "index.html" in
 * the same folder, regenerated from the installed applets. Help is installed
 * exactly while the page URL is valid; any generation failure makes it
 * uninstalled, and start-up goes on. A generated page is made again
 * whenever the application installs or uninstalls an applet.
 *
 * The page that fits what the user looks at comes from "helpUrl" properties
 * of the focused widget and its parents, the open dialogs and the shown
 * screen and its parents; screens take theirs from their settings keys
 * "helpUrl" (the screen) and "helpUrl/<name>/..." (a descendant widget of
 * that object-name path) as they are installed, and so do the screens
 * installed before the controller was given. A local page in the installed
 * tree ("/usr/lib/tessary/...", "/usr/share/tessary/...", "/etc/tessary/...",
 * as the shipped settings name them) is looked for below TESSARY_ROOT when
 * that is set, and so is an applet's help page ("helpUrl" of its settings)
 * that the home script gets. toggleDialog() opens the help
 * dialog on that page, or closes the open one.
 *
 * The dialog comes from the help viewer library, loaded when help first
 * opens so that start-up does not pay for the web engine behind it.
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

    UiController* uiController() const;
    /// Follows @p controller's screen installs and prepares the screens it
    /// has installed already.
    void setUiController(UiController* controller);

    /// What the user looks at: focus widget, dialogs, screen; the page URL
    /// when nothing has a help URL.
    virtual QUrl contextUrl() const;
    QUrl widgetContextUrl(const QWidget* widget, const QWidget* stop) const;
    QUrl screenContextUrl(const Corvane::AbstractScreen* screen) const;
    QUrl dialogContextUrl(const Corvane::AbstractDialog* dialog) const;
    /// Sets the help URLs the screen's "helpUrl" settings name.
    virtual void prepareHelpForScreen(Corvane::AbstractScreen* screen);
    /**
     * Whether @p url is a page of another installed applet than the one of
     * @p screen: a local page in that applet's help folder (the folder its
     * help address names, or the folder of the page it names). The applets
     * share one UI settings file, so a screen of one applet may find the
     * help keys of a namesake screen of another; such a page is not its.
     */
    bool isOtherAppletsPage(const Corvane::AbstractScreen* screen, const QUrl& url) const;

    /// The open help dialog; null while none is open. The program knows it
    /// only as a Dialog: its class is in the viewer library, which the
    /// program does not link.
    Dialog* dialog() const;

    /// The help viewer library: a path without "lib" and suffix, or a plain
    /// name that the runtime linker finds (the default "tessaryhelp").
    QString viewerLibrary() const { return m_viewerLibrary; }
    void setViewerLibrary(const QString& library) { m_viewerLibrary = library; }
    /// The action the help key triggers: toggleDialog().
    QAction* toggleAction() const { return m_toggleAction; }

public slots:
    /// Closes the open help dialog, or opens one on the context page and
    /// runs it (a nested event loop).
    void toggleDialog();
    void onScreenAdded(const QString& screenPath);

    /// Connected to the application's appletInstalled() and
    /// appletUninstalled(): regenerate a generated home page.
    void onAppletInstalled(Corvane::AbstractApplet* applet);
    void onAppletUninstalled(Corvane::AbstractApplet* applet);

private:
    QVector<HelpApplet> applets() const;
    /// A new dialog from the viewer library; null, logged and posted when
    /// the library cannot be loaded.
    Dialog* createDialog();

    QUrl m_home;
    QUrl m_page;
    QString m_homeType;
    QUrl m_uninstalledUrl;
    QString m_uninstalledHtml = QStringLiteral("<html> <body> Help Is Not Installed </body> </html>");
    QPointer<Dialog> m_dialog;
    QPointer<UiController> m_controller;
    HelpHomeGenerator m_generator;
    AppletSource m_appletSource;
    QAction* m_toggleAction;
    QString m_viewerLibrary = QStringLiteral("tessaryhelp");
    Dialog* (*m_createDialog)() = nullptr;
};

} // namespace Tessary
