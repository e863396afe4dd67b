// The main program: builds the running system in a fixed order, runs the
// event loop through the shut-down executor and ends in order.

#include "corvane/lib/application/AppletSorter.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"
#include "tessary/app/ApplicationExecutor.h"
#include "tessary/app/ApplicationShutdown.h"
#include "tessary/app/HelpSystem.h"
#include "tessary/app/MessageHandler.h"
#include "tessary/app/PlatformShutdown.h"
#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/TessaryGlobal.h"
#include "tessary/lib/platform/Platform.h"

#include "corvane/lib/application/CorvaneApplication.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace {

void processEvents()
{
    QCoreApplication::processEvents();
}

// Qt 5 runs no window server inside the program; the platform plug-in
// paints the screen background itself.
void setWindowServerBackground() {}

// Plug-ins name these types in queued connections and stored values before
// any trace exists.
void registerMetaTypes()
{
    Corvane::registerTraceMetaTypes();
}

// The program's one platform, made by createPlatform(); never deleted.
Tessary::Platform*& thePlatform()
{
    static Tessary::Platform* platform = nullptr;
    return platform;
}

void createPlatform(Tessary::ApplicationExecutor& executor)
{
    auto* app = qobject_cast<Corvane::CorvaneApplication*>(QCoreApplication::instance());
    if (!app) {
        CLOG(ERROR, "tessaryapp") << "failed to create the platform: no application object";
        return;
    }
    auto* platform = new Tessary::Platform(app->settings().rootedAt(QStringLiteral("platform")));
    platform->setDeviceDirectory(app->location(Corvane::CorvaneApplication::DevicesLocation));
    thePlatform() = platform;
    static Tessary::PlatformShutdown shutdown(platform);
    executor.setPlatform(&shutdown);
}

void setApplicationFont(QApplication& app)
{
    QFont font(QStringLiteral("DejaVu Sans"), 12, QFont::Normal, false);
    font.setStyleStrategy(QFont::PreferAntialias);
    app.setFont(font);
}

void showSplashScreen()
{
    // Filled by the main window: the splash screen on
    // "/usr/share/tessary/images/splash.png", kept on top and shown.
    processEvents();
}

void installDecoration()
{
    // Filled by the main window: Tessary::TessaryDecoration.
}

void logStart(const QApplication& app)
{
    CLOG(INFO, "tessaryapp") << "Starting Application";
    CLOG(DEBUG, "tessaryapp") << "qApp.font ="
                              << QStringLiteral("%1 %2").arg(app.font().family()).arg(int(app.font().style()));
}

void setIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    paths.prepend(QDir(Corvane::systemPath(QStringLiteral("/usr/share/tessary/icons"))).absolutePath());
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("corvane"));
}

void addSerializerDirectories()
{
    Corvane::SerializerFactoryManager* registry = Tessary::TessaryApplication::serializerFactories();
    CORVANE_CHECK(registry, "tessaryapp", return);
    const char* const directories[] = {
        "/usr/lib/tessary/serializer/fiberlist",
        "/usr/lib/tessary/serializer/bellcore",
        "/usr/lib/tessary/serializer/varnex",
        "/usr/lib/tessary/serializer/projectserializer",
    };
    for (const char* directory : directories)
        registry->addPluginDirectory(QDir(Corvane::systemPath(QLatin1String(directory))).absolutePath());
}

void installPlatform()
{
    if (Tessary::Platform* platform = thePlatform())
        platform->install();
}

void createUiController()
{
    // Filled by the UI framework: Tessary::UiController "root" on the "ui" subtree.
}

// The display order of the applets: the system setting "appletOrder" (an
// empty list when the key is absent).
std::unique_ptr<Corvane::AppletSorter> createAppletSorter(const Tessary::TessaryApplication& app)
{
    const QStringList order = app.settings().value(QStringLiteral("appletOrder")).toStringList();
    return std::make_unique<Corvane::AppletSorter>(order);
}

void giveApplicationItsParts(Tessary::TessaryApplication& app, Corvane::AppletSorter* sorter)
{
    app.setAppletSorter(sorter);
    app.setPlatform(thePlatform());
    // Filled by the UI framework: setController, after the platform.
}

void createQuickLauncher()
{
    // Filled by the applet order: Tessary::OtdrQuickLauncher on the controller.
}

void routePlatformMessages()
{
    // Filled by the UI framework: the platform's message, warning and error
    // signals to the controller's notifications.
}

void installDevices()
{
    // Each device installed here runs an applet install pass once the
    // application has the platform.
    if (Tessary::Platform* platform = thePlatform())
        platform->installDevices();
}

void showMainWindow()
{
    // Filled by the main window: Tessary::MainWindow on the controller, its
    // power indicator on the platform's power manager, shown.
}

// The last pass installs whatever is still missing; with no device
// installed, this is where the applets that need none come in.
void installApplets(Tessary::TessaryApplication& app)
{
    app.installApplets();
}

std::unique_ptr<Tessary::HelpSystem> attachHelpSystem(const Tessary::TessaryApplication& app)
{
    auto help = std::make_unique<Tessary::HelpSystem>();
    help->setAppletSource([&app] { return Tessary::installedHelpApplets(&app); });
    help->setHome(QUrl::fromLocalFile(Corvane::systemPath(QStringLiteral("/usr/share/tessary/help/index.html"))));
    // Filled by the UI framework: setUiController() and hard key 4 bound to
    // an action that calls toggleDialog().
    return help;
}

// The value of the first "--start-at" (empty when absent or last); the
// arguments up to and including it are taken off the list.
QString startScreen(QStringList arguments)
{
    while (!arguments.isEmpty()) {
        if (arguments.takeFirst() == QLatin1String("--start-at"))
            return arguments.isEmpty() ? QString() : arguments.takeFirst();
    }
    return QString();
}

void showStartScreen(const QString& path)
{
    // Filled by the UI framework: showHome() for an empty path, showScreen()
    // when the tree contains it, else the warning "startup screen does not
    // exist" and showHome().
    Q_UNUSED(path)
}

void finishSplashScreen()
{
    // Filled by the main window: the splash screen finishes on the window.
}

} // namespace

int main(int argc, char* argv[])
{
    setWindowServerBackground();
    el::Helpers::setArgs(argc, argv);
    Tessary::MessageHandler::install();

    // Parses the options, configures logging and opens the system settings.
    Tessary::TessaryApplication app(argc, argv);
    app.setApplicationName(Tessary::applicationName());

    Tessary::ApplicationExecutor& executor = *Tessary::ApplicationExecutor::instance();
    Tessary::ApplicationShutdown shutdown(&app);
    executor.setApplication(&shutdown);
    registerMetaTypes();
    createPlatform(executor);
    setApplicationFont(app);
    showSplashScreen();
    installDecoration();
    logStart(app);
    processEvents();

    setIconTheme();
    addSerializerDirectories();
    processEvents();
    installPlatform();
    processEvents();

    createUiController();
    const std::unique_ptr<Corvane::AppletSorter> sorter = createAppletSorter(app);
    giveApplicationItsParts(app, sorter.get());
    createQuickLauncher();
    routePlatformMessages();
    processEvents();
    installDevices();
    processEvents();

    showMainWindow();
    processEvents();
    installApplets(app);
    processEvents();
    const std::unique_ptr<Tessary::HelpSystem> help = attachHelpSystem(app);
    processEvents();

    showStartScreen(startScreen(app.arguments()));
    finishSplashScreen();

    return executor.execute();
}
