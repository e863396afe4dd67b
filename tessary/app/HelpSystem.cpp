/*
 * Decides which help page fits what the user looks at and shows it in a dialog. setHome() settles
 * the page URL, running the home script when the home is not plain HTML, and the validity of
 * m_page is the state that tells whether help is installed. Screens receive "helpUrl" properties
 * from their settings as they are added; contextUrl() later searches these properties from the
 * focused widget outwards, when toggleDialog() opens the viewer. The applet list serves twice: as
 * input for the generated page and to reject pages that belong to another applet.
 */
#include "tessary/app/HelpSystem.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/application/CorvaneApplication.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "corvane/lib/ui/screen/AbstractScreen.h"
#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/Dialog.h"
#include "tessary/lib/ui/UiController.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace Tessary {

namespace {

// The folders of the installed tree that shipped settings name help pages in.
const char* const installedFolders[] = {"/usr/lib/tessary/", "/usr/share/tessary/", "/etc/tessary/"};

// A local page named by its place in the installed tree lies below
// TESSARY_ROOT when that is set; every other address is taken as written.
QUrl resolvedHelpUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    const QString path = url.toLocalFile();
    // The folders end in a slash, so "/usr/lib/tessary-old/a.html" does not match
    // "/usr/lib/tessary/".
    const bool installed = std::any_of(std::begin(installedFolders), std::end(installedFolders),
                                       [&path](const char* folder) { return path.startsWith(QLatin1String(folder)); });
    const QString resolved = installed ? Corvane::systemPath(path) : path;
    if (resolved == path)
        return url;
    // fromLocalFile() fills in the path alone, so query and fragment are copied over; without that
    // "a.html#keys" would lose "keys".
    QUrl result = QUrl::fromLocalFile(resolved);
    result.setQuery(url.query());
    result.setFragment(url.fragment());
    return result;
}

} // namespace

HelpSystem::HelpSystem(QObject* parent, int scriptTimeoutMs)
    : QObject(parent)
    , m_generator(scriptTimeoutMs, scriptTimeoutMs)
    , m_toggleAction(new QAction(QStringLiteral("Help"), this))
{
    connect(m_toggleAction, SIGNAL(triggered()), this, SLOT(toggleDialog()));
    // The cast gives null under a plain Qt application; the home page is then not regenerated when
    // applets change.
    if (auto* application = qobject_cast<Corvane::CorvaneApplication*>(QCoreApplication::instance())) {
        connect(application, &Corvane::CorvaneApplication::appletInstalled, this, &HelpSystem::onAppletInstalled);
        connect(application, &Corvane::CorvaneApplication::appletUninstalled, this, &HelpSystem::onAppletUninstalled);
    }
}

void HelpSystem::onAppletInstalled(Corvane::AbstractApplet*)
{
    // A fixed HTML home has m_page equal to m_home, so an applet change does no work for it.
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
    // Stored before the checks, so home() reports the requested address even when help ends up
    // uninstalled.
    m_home = home;
    if (!home.isValid())
        return makeUninstalled();

    const QFileInfo file(home.toLocalFile());
    // toLocalFile() is empty for an address that is not a local file, so a remote home counts as
    // uninstalled, just like a missing file.
    if (home.toLocalFile().isEmpty() || !file.exists())
        return makeUninstalled();

    // suffix() looks at the last dot while the page name below is cut at the first: "index.en.php"
    // has the type "php" and the page "index.html".
    m_homeType = file.suffix();
    if (m_homeType == QLatin1String("html")) {
        m_page = home;
    } else {
        // index.php -> index.html beside it: everything from the first dot.
        const QString name = file.fileName();
        m_page = QUrl::fromLocalFile(file.absolutePath() + QLatin1Char('/')
                                     + name.left(name.indexOf(QLatin1Char('.'))) + QStringLiteral(".html"));
    }
    // m_page is already valid here, before the script has run; a failed run clears it again
    // through makeUninstalled().
    refreshHomePageHtml();
}

QVector<HelpApplet> HelpSystem::applets() const
{
    // Calling an empty std::function throws, hence the test for an unset source.
    QVector<HelpApplet> applets = m_appletSource ? m_appletSource() : QVector<HelpApplet>();
    for (HelpApplet& applet : applets) {
        const QUrl url(applet.url);
        const QUrl resolved = resolvedHelpUrl(url);
        // Only an address that really moved is rewritten, so the others keep the exact text the
        // source gave.
        if (resolved != url)
            applet.url = resolved.toString();
    }
    return applets;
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
    // Waits for the script on the calling thread, at most for the start and finish time-outs
    // together.
    const HelpHomeGenerator::Outcome outcome = m_generator.generate(
        m_home.toLocalFile(), m_homeType, m_page.toLocalFile(), applets(), m_home.toString());
    switch (outcome) {
    // These three outcomes all mean exit code 0 and keep help installed; after NoOutput the page
    // file simply keeps its former content. The other outcomes end in makeUninstalled().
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
    // m_home is kept, so setHome() with the same address still returns early, and help stays
    // uninstalled until a different home is set.
    m_page = QUrl();
    m_homeType.clear();
}

Dialog* HelpSystem::dialog() const
{
    return m_dialog;
}

UiController* HelpSystem::uiController() const
{
    return m_controller;
}

void HelpSystem::setUiController(UiController* controller)
{
    // Connecting the same controller again would make each added screen arrive twice.
    if (controller == m_controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (!controller)
        return;
    connect(controller, SIGNAL(screenAdded(QString)), this, SLOT(onScreenAdded(QString)));

    // The program attaches help after its start-up screens are installed:
    // they would never get their help URLs otherwise.
    QList<Corvane::AbstractScreen*> pending;
    if (Corvane::AbstractScreen* root = controller->rootScreen())
        pending = root->childScreens();
    // Walks the tree breadth first: with children A and B of the root and A1 below A, the order is
    // A, B, A1. A screen that is not installed is passed over, but its children are still visited.
    while (!pending.isEmpty()) {
        Corvane::AbstractScreen* screen = pending.takeFirst();
        if (screen->isInstalled())
            prepareHelpForScreen(screen);
        pending += screen->childScreens();
    }
}

void HelpSystem::onScreenAdded(const QString& screenPath)
{
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    Corvane::AbstractUiController* controller = app ? app->controller() : nullptr;
    if (!controller)
        controller = m_controller;
    Corvane::AbstractScreen* root = controller ? controller->rootScreen() : nullptr;
    // screenAt() needs no check of its own, because prepareHelpForScreen() returns at once on
    // null.
    if (root)
        prepareHelpForScreen(root->screenAt(screenPath));
}

void HelpSystem::prepareHelpForScreen(Corvane::AbstractScreen* screen)
{
    if (!screen)
        return;
    const Corvane::Settings settings = screen->settings();
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        if (!key.startsWith(QLatin1String("helpUrl")))
            continue;
        // The first part names the screen itself, whatever follows
        // "helpUrl" in it; the rest name widgets below it.
        QStringList parts = key.split(QLatin1Char('/'));
        parts.removeFirst();
        const QUrl url = resolvedHelpUrl(settings.value(key).toUrl());
        if (isOtherAppletsPage(screen, url))
            continue;
        QObject* target = screen;
        // For "helpUrl/form/name" this finds "form" below the screen, then "name" below "form".
        // findChild() searches all levels, so a path may leave out widgets in between. A plain
        // "helpUrl" has no parts left and stays on the screen.
        for (const QString& name : qAsConst(parts)) {
            target = target->findChild<QWidget*>(name);
            if (!target)
                break;
        }
        // A key whose widget path leads nowhere is skipped without a log line.
        if (target)
            target->setProperty("helpUrl", url);
    }
}

bool HelpSystem::isOtherAppletsPage(const Corvane::AbstractScreen* screen, const QUrl& url) const
{
    if (!screen || !url.isLocalFile())
        return false;
    const Corvane::AbstractApplet* own = screen->applet();
    // Cleaned paths make the text comparison below valid: "/h/a/../b/p.html" becomes
    // "/h/b/p.html".
    const QString page = QDir::cleanPath(url.toLocalFile());
    const QVector<HelpApplet> installed = applets();
    for (const HelpApplet& applet : installed) {
        // A screen without an applet has no own entry to skip, so a page in any listed applet's
        // folder then counts as foreign.
        if (own && applet.name == own->name())
            continue;
        const QUrl help(applet.url);
        if (!help.isLocalFile() || help.toLocalFile().isEmpty())
            continue;
        const QFileInfo named(QDir::cleanPath(help.toLocalFile()));
        // "/h/echo/index.html" gives the folder "/h/echo". A name without a suffix is taken as a
        // folder even if none exists on disk.
        const QString folder = named.isDir() || named.suffix().isEmpty() ? named.filePath() : named.path();
        // The added slash keeps "/h/echo2/p.html" from counting as a page below "/h/echo".
        if (page == folder || page.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

QUrl HelpSystem::widgetContextUrl(const QWidget* widget, const QWidget* stop) const
{
    // The search ends before @p stop, whose own property is left to the caller; a null widget
    // gives an invalid URL.
    for (const QObject* object = widget; object && object != stop; object = object->parent()) {
        const QUrl url = object->property("helpUrl").toUrl();
        if (url.isValid())
            return url;
    }
    return QUrl();
}

QUrl HelpSystem::screenContextUrl(const Corvane::AbstractScreen* screen) const
{
    for (; screen; screen = screen->parentScreen()) {
        const QUrl url = screen->property("helpUrl").toUrl();
        if (url.isValid())
            return url;
    }
    return QUrl();
}

QUrl HelpSystem::dialogContextUrl(const Corvane::AbstractDialog* dialog) const
{
    const Corvane::AbstractUiController* controller = dialog ? dialog->controller() : nullptr;
    if (!controller)
        return dialog ? dialog->property("helpUrl").toUrl() : QUrl();
    const QVector<Corvane::AbstractDialog*> stack = controller->dialogStack();
    int index = stack.lastIndexOf(const_cast<Corvane::AbstractDialog*>(dialog));
    // Goes from the dialog down to those opened before it: in a stack A, B, C, dialog B looks at B
    // and then A. A dialog missing from the stack has index -1 and yields no URL.
    for (; index >= 0; --index) {
        const QUrl url = stack.at(index)->property("helpUrl").toUrl();
        if (url.isValid())
            return url;
    }
    return QUrl();
}

QUrl HelpSystem::contextUrl() const
{
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    const Corvane::AbstractUiController* controller = app ? app->controller() : nullptr;
    if (!controller)
        controller = m_controller;
    QUrl url;
    Corvane::AbstractScreen* screen = controller ? controller->topScreen() : nullptr;
    if (Corvane::AbstractDialog* dialog = controller ? controller->topDialog() : nullptr) {
        url = widgetContextUrl(dialog->focusWidget(), dialog);
        if (!url.isValid())
            url = dialogContextUrl(dialog);
    } else if (screen) {
        url = widgetContextUrl(screen->focusWidget(), screen);
    }
    // Reached with a dialog open too: when neither its focus widget nor the dialog stack has an
    // address, the screen underneath decides.
    if (!url.isValid())
        url = screenContextUrl(screen);
    if (!url.isValid())
        url = m_page;
    return url;
}

Dialog* HelpSystem::createDialog()
{
    if (!m_createDialog) {
        // Objects of the library may outlive any handle on it: it stays loaded.
        QLibrary library(m_viewerLibrary);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        // resolve() loads the library itself and looks the name up as written, so the function
        // must be exported with C linkage. A failure leaves the pointer null, and the next opening
        // tries again.
        m_createDialog = reinterpret_cast<Dialog* (*)()>(library.resolve("tessaryCreateHelpDialog"));
        if (!m_createDialog) {
            CLOG(ERROR, "tessaryapp") << "FAILED to load the help viewer" << m_viewerLibrary << ":"
                                      << library.errorString();
            if (m_controller)
                m_controller->postError(tr("Help Is Not Installed"));
            return nullptr;
        }
    }
    return m_createDialog();
}

void HelpSystem::toggleDialog()
{
    if (m_dialog) {
        // The first toggleDialog() call is still inside exec(); it deletes the dialog once that
        // returns.
        m_dialog->cancel();
        return;
    }
    Dialog* dialog = createDialog();
    if (!dialog)
        return;
    m_dialog = dialog;
    // By name: the dialog's code is in the viewer library, not in the program.
    const auto call = [dialog](const char* method, QGenericArgument argument) {
        // The method is matched by name and argument type at run time; a mismatch is only logged
        // and the dialog still opens.
        if (!QMetaObject::invokeMethod(dialog, method, argument))
            CLOG(ERROR, "tessaryapp") << "FAILED to call the help dialog's" << method;
    };
    call("setHome", Q_ARG(QUrl, m_page));
    if (isInstalled()) {
        // Asked before exec(), while the help dialog is not yet running.
        const QUrl context = contextUrl();
        call("setCurrent", Q_ARG(QUrl, context.isValid() ? context : m_page));
    } else if (m_uninstalledUrl.isValid()) {
        call("setCurrent", Q_ARG(QUrl, m_uninstalledUrl));
    } else {
        call("setHtml", Q_ARG(QString, m_uninstalledHtml));
    }
    dialog->exec();
    m_dialog = nullptr;
    delete dialog;
}

} // namespace Tessary
