// The main program's start-up and run: builds the running system in a
// fixed order, runs the event loop through the shut-down executor and ends
// in order.

#include "tessary/app/TessaryAppMain.h"

#include "corvane/lib/application/AppletSorter.h"
#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/FixedWait.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SaveCopies.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"
#include "tessary/app/ApplicationExecutor.h"
#include "tessary/app/ApplicationShutdown.h"
#include "tessary/app/CommandLine.h"
#include "tessary/app/HelpSystem.h"
#include "tessary/app/MainWindow.h"
#include "tessary/app/MessageHandler.h"
#include "tessary/app/OtdrQuickLauncher.h"
#include "tessary/app/PlatformShutdown.h"
#include "tessary/app/SettingsNotice.h"
#include "tessary/app/StartupHeapReserve.h"
#include "tessary/app/StartupImages.h"
#include "tessary/app/TessaryDecoration.h"
#include "tessary/app/TessarySplashScreen.h"
#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/TessaryGlobal.h"
#include "tessary/lib/platform/Platform.h"
#include "tessary/lib/ui/HardKeyController.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/widget/battery/PowerIndicator.h"

#include "corvane/lib/ui/screen/AbstractScreen.h"

#include "corvane/lib/application/CorvaneApplication.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// About what the start-up allocates from the heap, up to the start screen
// (the application object, the screens, style sheets, images and the
// windows' backing stores), and the part of it allocated before the OTDR
// module's settle wait.
constexpr std::size_t kStartupHeap = 8u << 20;
constexpr std::size_t kStartupHeapAtOnce = 2u << 20;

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

// The start-up image, from before the platform installs until the start
// screen is up.
std::unique_ptr<Tessary::TessarySplashScreen> showSplashScreen()
{
    const QPixmap image =
        Tessary::StartupImages::readPng(Corvane::systemPath(QStringLiteral("/usr/share/tessary/images/splash.png")));
    auto splash = std::make_unique<Tessary::TessarySplashScreen>(image);
    splash->setWindowFlags(splash->windowFlags() | Qt::WindowStaysOnTopHint);
    if (Tessary::Platform* platform = thePlatform())
        QObject::connect(platform, SIGNAL(aboutToInstallDevice(Corvane::AbstractDevice*)), splash.get(),
                         SLOT(onInstallingDevice(Corvane::AbstractDevice*)));
    splash->show();
    processEvents();
    return splash;
}

// The frame of the popup windows, kept for the whole run; Qt 5 has no
// window server to hand it to, so a framer draws it behind each of them.
// Both go before the application object: the decoration's style-sheet
// adapter and the frames are widgets.
struct Decoration
{
    Tessary::TessaryDecoration decoration;
    Tessary::DecorationFramer framer{&decoration};
};

std::unique_ptr<Decoration> installDecoration()
{
    return std::make_unique<Decoration>();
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

Tessary::UiController* createUiController(const Tessary::TessaryApplication& app)
{
    return new Tessary::UiController(QStringLiteral("root"), app.settings().rootedAt(QStringLiteral("ui")));
}

// The display order of the applets: the system setting "appletOrder" (an
// empty list when the key is absent).
std::unique_ptr<Corvane::AppletSorter> createAppletSorter(const Tessary::TessaryApplication& app)
{
    const QStringList order = app.settings().value(QStringLiteral("appletOrder")).toStringList();
    return std::make_unique<Corvane::AppletSorter>(order);
}

void giveApplicationItsParts(Tessary::TessaryApplication& app, Corvane::AppletSorter* sorter,
                             Tessary::UiController* controller)
{
    app.setAppletSorter(sorter);
    app.setPlatform(thePlatform());
    app.setController(controller);
}

std::unique_ptr<Tessary::OtdrQuickLauncher> createQuickLauncher(Tessary::UiController* controller)
{
    auto launcher = std::make_unique<Tessary::OtdrQuickLauncher>();
    launcher->setController(controller);
    return launcher;
}

void routePlatformMessages(Tessary::UiController* controller)
{
    Tessary::Platform* platform = thePlatform();
    if (!platform)
        return;
    QObject::connect(platform, SIGNAL(messagePosted(QString)), controller, SLOT(postMessage(QString)));
    QObject::connect(platform, SIGNAL(warningPosted(QString)), controller, SLOT(postWarning(QString)));
    QObject::connect(platform, SIGNAL(errorPosted(QString)), controller, SLOT(postError(QString)));
}

void installDevices()
{
    // Each device installed here runs an applet install pass once the
    // application has the platform.
    if (Tessary::Platform* platform = thePlatform())
        platform->installDevices();
}

std::unique_ptr<Tessary::MainWindow> showMainWindow(Tessary::UiController* controller)
{
    auto window = std::make_unique<Tessary::MainWindow>();
    window->setController(controller);
    if (Tessary::Platform* platform = thePlatform())
        window->powerIndicator()->setPowerManager(platform->power());
    window->show();
    // The window shows itself when it is made, before its power indicator
    // has a power manager to watch: the indicator starts now that it has.
    Corvane::PowerIndicator* power = window->powerIndicator();
    if (power->powerManager() && !power->isRunning())
        power->start();
    return window;
}

// The last pass installs whatever is still missing; with no device
// installed, this is where the applets that need none come in.
void installApplets(Tessary::TessaryApplication& app)
{
    app.installApplets();
    // An instrument without applets shows nothing but the frame: say so.
    if (app.applets().isEmpty())
        CLOG(ERROR, "tessaryapp") << "no applet is installed: the instrument has nothing to show"
                                  << "(the plug-in messages above say why)";
}

std::unique_ptr<Tessary::HelpSystem> attachHelpSystem(const Tessary::TessaryApplication& app,
                                                       Tessary::UiController* controller)
{
    auto help = std::make_unique<Tessary::HelpSystem>();
    help->setAppletSource([&app] { return Tessary::installedHelpApplets(&app); });
    help->setUiController(controller);
    // The viewer library sits with the program's other libraries.
    help->setViewerLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tessaryhelp"));
    help->setHome(QUrl::fromLocalFile(Corvane::systemPath(QStringLiteral("/usr/share/tessary/help/index.html"))));
    controller->hardKeys()->bindKey(Tessary::UiController::HelpKey, help.get(), help->toggleAction());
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

Tessary::CommandLine::Check givenCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return Tessary::CommandLine::check(arguments);
}

// Help goes to standard output, and the program ends with status 0.
int printHelp(int argc, char** argv)
{
    const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QStringLiteral("tessaryapp");
    const QByteArray usage = Tessary::CommandLine::usage(program).toLocal8Bit();
    std::fputs(usage.constData(), stdout);
    std::fflush(stdout);
    return 0;
}

void showStartScreen(Tessary::UiController* controller, const QString& path)
{
    Corvane::AbstractScreen* root = controller->rootScreen();
    Corvane::AbstractScreen* screen = root && !path.isEmpty() ? root->screenAt(path) : nullptr;
    if (!screen || !screen->showScreen()) {
        if (!path.isEmpty())
            CLOG(WARNING, "tessaryapp") << "startup screen does not exist" << path;
        controller->showHome();
    }
    Corvane::AbstractScreen* shown = controller->topScreen();
    // The modules' fixed pauses (reset pulses, settle times) on the way: the
    // rest of the start-up is the program's own work.
    CLOG(DEBUG, "tessaryapp") << "fixed waits ="
                              << QStringLiteral("%1 ms").arg(Corvane::fixedWaitTotal().count() / 1000.0, 0, 'f', 3);
    CLOG(DEBUG, "tessaryapp") << "start screen =" << (shown ? shown->path() : QString());
}

// Settings files refused as a whole were logged when they were refused; the
// user is told once, over the start screen, that this run keeps to defaults
// and leaves them alone. The box stays until a key answers it.
void showSettingsRefusals(Tessary::UiController* controller, const QString& settingsFolder)
{
    const QString text = Tessary::settingsRefusalNotice(Corvane::refusedSettingsFiles(), settingsFolder);
    if (text.isEmpty())
        return;
    CLOG(WARNING, "tessaryapp") << "notice:" << qUtf8Printable(text);
    QTimer::singleShot(0, controller, [text] { Tessary::MessageBox::warning(text, Tessary::Dialog::Okay, QString()); });
}

// One program runs on a tree: two would save the same settings and traces
// at the same moment, each screen claiming the file the other wrote. The
// lock is a lock on a file in the tree's run folder, which holds the
// owner's process id; the system lets go of it when the owner ends in any
// way, a kill included.
const char* const InstanceLockPath = "/var/run/tessaryapp.lock";

enum class InstanceLock { Held, HeldElsewhere, Unavailable };

// Without the lock nothing tells a second program on the tree from the
// first: the program does not start, and says why.
InstanceLock lockUnavailable(const QByteArray& name, const char* reason)
{
    std::fprintf(stderr,
                 "FAILED to start: cannot take the instance lock %s (%s); without it a second program could run on "
                 "this tree\n",
                 name.constData(), reason);
    std::fflush(stderr);
    return InstanceLock::Unavailable;
}

// The name of the program running as @p pid, or an empty text.
QString programName(long long pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readLine(256).trimmed()) : QString();
}

InstanceLock lockInstance(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    // Kept open for the whole run; loader commands and other children do
    // not inherit it. A link is not followed: whoever made it would choose
    // the file this program writes its id into, and two links could lead
    // two programs to two locks.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A lock file on a read-only run folder still locks: a lock needs no
    // write access. Why it cannot be written is kept: the id it holds then
    // is an earlier program's, not the holder's.
    int error = errno;
    int unwritable = 0;
    if (fd < 0 && (error == EROFS || error == EACCES || error == EPERM)) {
        unwritable = error;
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno != ENOENT)
            error = errno;
    }
    if (fd < 0)
        return lockUnavailable(name, error == ELOOP ? "it is a symbolic link" : std::strerror(error));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return lockUnavailable(name, "it is not a regular file");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (unwritable != 0)
            error = unwritable;
        else if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
            error = errno;
        else
            error = 0;
        if (error != 0)
            std::fprintf(stderr, "tessaryapp: cannot write the process id into the instance lock %s (%s)\n",
                         name.constData(), std::strerror(error));
        return InstanceLock::Held;
    }
    error = errno;
    if (error != EWOULDBLOCK) {
        ::close(fd);
        return lockUnavailable(name, std::strerror(error));
    }
    if (unwritable != 0) {
        // The holder could not write its id either: the one in the file
        // belongs to whichever program last could.
        ::close(fd);
        std::fprintf(stderr,
                     "FAILED to start: another program is already running on this tree, %s; only one may run at a "
                     "time (the instance lock %s cannot be written (%s), so it does not name the program)\n",
                     qUtf8Printable(Corvane::systemPath(QStringLiteral("/"))), name.constData(),
                     std::strerror(unwritable));
        std::fflush(stderr);
        return InstanceLock::HeldElsewhere;
    }
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    const long long pid = n > 0 ? std::atoll(text) : 0;
    const QString program = pid > 0 ? programName(pid) : QString();
    std::fprintf(stderr,
                 "FAILED to start: %s (process %lld) is already running on this tree, %s; only one may run at a "
                 "time\n",
                 qUtf8Printable(program.isEmpty() ? QStringLiteral("tessaryapp") : program), pid,
                 qUtf8Printable(Corvane::systemPath(QStringLiteral("/"))));
    std::fflush(stderr);
    return InstanceLock::HeldElsewhere;
}

} // namespace

namespace Tessary {

int runTessaryApp(int& argc, char** argv, const std::function<void()>& running)
{
    // Help needs no display: it is answered before Qt starts when it can be.
    const CommandLine::Check given = givenCommandLine(argc, argv);
    if (given.verdict == CommandLine::Verdict::Help)
        return printHelp(argc, argv);
    // Before anything is read or written: a second program stops here.
    const InstanceLock locked = lockInstance(Corvane::systemPath(QLatin1String(InstanceLockPath)));
    if (locked != InstanceLock::Held)
        return 1;
    setWindowServerBackground();
    el::Helpers::setArgs(argc, argv);
    Tessary::MessageHandler::install();
    // File names that are not UTF-8 list, open and copy under their own
    // bytes; before Qt decodes the first one (the arguments).
    Corvane::installFileNameCodec();

    // What the start-up allocates: the part before the first long wait in
    // place at once, the rest faulted in while it waits. Qt's image plug-ins
    // are loaded in that wait too: the splash image is read without them.
    Tessary::StartupHeapReserve heapReserve(kStartupHeap, kStartupHeapAtOnce);
    heapReserve.start(&Tessary::StartupImages::loadPlugins);

    // Parses the options, configures logging and opens the system settings.
    Tessary::TessaryApplication app(argc, argv);
    app.setApplicationName(Tessary::applicationName());
    // Qt has taken its own options off the command line by now: whatever is
    // left and not the program's was dropped by every reader of the list.
    const CommandLine::Check command = CommandLine::check(app.arguments().mid(1));
    if (command.verdict == CommandLine::Verdict::Help)
        return printHelp(argc, argv);
    for (const QString& dropped : command.dropped)
        CLOG(WARNING, "tessaryapp") << "unknown argument dropped:" << dropped;
    // Copies left by saves that a kill cut short, in the settings and in the
    // storage places: with this program the only one on the tree, none of
    // them belongs to a save still running. Only copies marked as its own go.
    // The records of the saves under way name them, so the start does not
    // look through the traces kept; only where no records can be kept does
    // it look through every folder saves write into.
    if (!Corvane::removeRecordedUnfinishedSaves()) {
        for (const QString& folder : Corvane::saveFolders())
            Corvane::removeUnfinishedSaves(folder);
    }

    Tessary::ApplicationExecutor& executor = *Tessary::ApplicationExecutor::instance();
    Tessary::ApplicationShutdown shutdown(&app);
    executor.setApplication(&shutdown);
    registerMetaTypes();
    createPlatform(executor);
    setApplicationFont(app);
    const std::unique_ptr<Tessary::TessarySplashScreen> splash = showSplashScreen();
    const std::unique_ptr<Decoration> decoration = installDecoration();
    logStart(app);
    processEvents();

    setIconTheme();
    addSerializerDirectories();
    processEvents();
    installPlatform();
    processEvents();

    // The controller belongs to the main window once it is laid out there.
    Tessary::UiController* controller = createUiController(app);
    const std::unique_ptr<Corvane::AppletSorter> sorter = createAppletSorter(app);
    giveApplicationItsParts(app, sorter.get(), controller);
    const std::unique_ptr<Tessary::OtdrQuickLauncher> launcher = createQuickLauncher(controller);
    routePlatformMessages(controller);
    processEvents();
    installDevices();
    processEvents();

    const std::unique_ptr<Tessary::MainWindow> window = showMainWindow(controller);
    processEvents();
    installApplets(app);
    processEvents();
    const std::unique_ptr<Tessary::HelpSystem> help = attachHelpSystem(app, controller);
    processEvents();

    showStartScreen(controller, startScreen(app.arguments()));
    showSettingsRefusals(controller, QFileInfo(app.settings().fileName()).absolutePath());
    heapReserve.finish();
    splash->finish(window.get());

    if (running)
        QTimer::singleShot(0, &app, running);
    return executor.execute();
}

} // namespace Tessary
