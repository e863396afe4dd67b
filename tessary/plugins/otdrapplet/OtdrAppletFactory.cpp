#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"
#include "corvane/lib/core/FileWatcher.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/plugins/otdrapplet/OtdrRootScreen.h"

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/applet/otdr/TrendFilterTraceProcessor.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceFileNameGenerator.h"
#include "corvane/lib/trend/TrendFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QUrl>

using namespace Corvane;

namespace Tessary {

namespace {

const QString AppletName = QStringLiteral("otdr");

// The applet keys that the defaults write at the top level; every other
// plain key was put there by the host's loader.
const QStringList DefaultTopLevelKeys = {QStringLiteral("helpUrl"), QStringLiteral("fiberMode")};

// The OTDR screens' part of the UI settings file the system applet shares.
const QStringList UiKeys = {QStringLiteral("helpUrl"),  QStringLiteral("confirmClosingTraces"),
                            QStringLiteral("main"),     QStringLiteral("settings"),
                            QStringLiteral("singlemode"), QStringLiteral("multimode"),
                            QStringLiteral("paths")};

// Where traces are auto-saved when no system applet names its storage.
const QString DefaultStoragePath = QStringLiteral("/media/mmc/data");

// Longest line taken from the processing switch file; its words are short.
constexpr qint64 MaxSwitchLineBytes = 4096;

// A help page in the plug-in's folder. The anchor is the URL's fragment: a
// "#" inside a local file name would name a file that does not exist.
QVariant helpUrl(const QString& pluginPath, const char* page, const char* anchor = nullptr)
{
    QUrl url = QUrl::fromLocalFile(pluginPath + QLatin1String(page));
    if (anchor)
        url.setFragment(QLatin1String(anchor));
    return url;
}

struct WavelengthParameters
{
    int wavelength;
    float ior;
    float backscatter;
};

// A fibre of 125 um cladding with its index of refraction and backscatter
// at each wavelength given.
QVariant fiberValue(FiberMode mode, const QString& type, const QString& manufacturer, float core,
                    std::initializer_list<WavelengthParameters> parameters)
{
    Fiber fiber(mode, type, manufacturer, core, 125.0f);
    for (const WavelengthParameters& p : parameters) {
        fiber.setIor(p.wavelength, p.ior);
        fiber.setBackscatter(p.wavelength, p.backscatter);
    }
    return QVariant::fromValue(fiber);
}

QVariantMap autoSaveSymbols()
{
    const char* const pairs[][2] = {
        {"Wavelength", "<wlen>"},
        {"Pulse Width", "<pw>"},
        {"Range", "<range>"},
        {"Duration", "<duration>"},
        {"Fiber Type", "<fiber type>"},
        {"Short Date", "<short date>"},
        {"Long Date", "<long date>"},
        {"Time", "<time>"},
        {"Fiber ID", "<fiber id>"},
        {"Cable ID", "<cable id>"},
        {"From Location", "<from>"},
        {"To Location", "<to>"},
        {"OTDR Manufacturer", "<mfg>"},
        {"OTDR Mainframe Model", "<mf model>"},
        {"OTDR Mainframe Serial Number", "<mf serial>"},
        {"OTDR Module Model", "<mod model>"},
        {"OTDR Module Serial Number", "<mod serial>"},
        {"Operator", "<operator>"},
    };
    QVariantMap map;
    for (const auto& pair : pairs)
        map.insert(QLatin1String(pair[0]), QLatin1String(pair[1]));
    return map;
}

QString storagePath()
{
    auto* application = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    CorvaneSystemApplet* system = application ? application->systemApplet() : nullptr;
    const QString path = system ? system->internalStoragePath() : QString();
    return path.isEmpty() ? DefaultStoragePath : path;
}

} // namespace

OtdrAppletFactory::OtdrAppletFactory() = default;

OtdrAppletFactory::~OtdrAppletFactory()
{
    // The applet and what it holds go before the event qualifier.
    destroy();
}

AbstractApplet* OtdrAppletFactory::buildApplet(const Settings& settings)
{
    // The base's create() made this process's logging storage ours already:
    // it lives once per process, in the shared framework library.
    Settings uiSettings(QStringLiteral("ui.settings"));
    if (!uiSettings.isValid()) {
        CLOG(ERROR, "default") << "FAILED to open the OTDR UI settings \"ui.settings\" in"
                               << qUtf8Printable(QDir::currentPath());
        return nullptr;
    }
    // A file refused as a whole runs on what this plug-in ships, as a first
    // run does; the file itself is left as it is.
    Settings appletSettings = settings;
    const QString folder = settings.value(QStringLiteral("path")).toString();
    useShippedDefaults(appletSettings, folder + QStringLiteral("/otdr.defaults"));
    useShippedDefaults(uiSettings, folder + QStringLiteral("/ui.defaults"));

    auto* applet = new OtdrApplet(settings, this);
    CLOG(DEBUG, "default") << "otdrApplet.objectName =" << qUtf8Printable(applet->objectName());

    generateSettings(applet->settings(), uiSettings);
    buildFileManager(applet);
    buildScannerManager(applet);
    buildAnalyzer(applet);
    buildProcessor(applet);
    buildEventQualifier(applet);
    applet->setScanMode(OtdrApplet::ManualScan);
    buildUi(applet, uiSettings);

    auto* enabler = new OtdrAppletFactoryHelper::ProcessorEnabler(applet);
    enabler->addFilePath(systemPath(QStringLiteral("/etc/tessary/debug/processor")));

    applet->setAnalysisEnabled(true);
    return applet;
}

// --- Default settings --------------------------------------------------------

void OtdrAppletFactory::generateSettings(Settings appletSettings, Settings uiSettings)
{
    if (!TessaryApplication::rebuildAppletSettings(AppletName))
        return;
    CLOG(DEBUG, "default") << "regenerating settings...";

    // What the loader wrote just before create() stays: the plug-in's folder
    // names the help pages, "analysisPlugin" the analyzer.
    QList<QPair<QString, QVariant>> loaderKeys;
    for (const QString& key : appletSettings.keys()) {
        if (!key.contains(QLatin1Char('/')) && !DefaultTopLevelKeys.contains(key))
            loaderKeys.append(qMakePair(key, appletSettings.value(key)));
    }
    appletSettings.clear();
    for (const auto& entry : qAsConst(loaderKeys))
        appletSettings.setValue(entry.first, entry.second);

    // The file is the system applet's too: only the screens' own keys go.
    for (const QString& key : UiKeys)
        uiSettings.remove(key);

    writeDefaultSettings(appletSettings, uiSettings, appletSettings.value(QStringLiteral("path")).toString(),
                         storagePath());
}

void OtdrAppletFactory::writeDefaultSettings(Settings appletSettings, Settings uiSettings, const QString& pluginPath,
                                             const QString& storagePath)
{
    Settings& a = appletSettings;
    a.setValue(QStringLiteral("helpUrl"), helpUrl(pluginPath, "/help"));
    a.setValue(QStringLiteral("fiberMode"), 0);
    a.setValue(QStringLiteral("singlemode/wavelength"), 1550);
    a.setValue(QStringLiteral("singlemode/pulseWidth"), 50);
    a.setValue(QStringLiteral("singlemode/range"), 5.0);
    a.setValue(QStringLiteral("singlemode/duration"), 10.0);
    a.setValue(QStringLiteral("singlemode/resolution"), 1.0);
    a.setValue(QStringLiteral("singlemode/launchDistance"), 0.0);
    a.setValue(QStringLiteral("singlemode/helixFactor"), 0.0);
    a.setValue(QStringLiteral("singlemode/connectorCheck"), false);
    a.setValue(QStringLiteral("singlemode/fiber"),
               fiberValue(Singlemode, QStringLiteral("SMF-28e"), QStringLiteral("Corning"), 9.0f,
                          {{1310, 1.4677f, -80.0f}, {1550, 1.4682f, -83.0f}}));
    a.setValue(QStringLiteral("multimode/wavelength"), 850);
    a.setValue(QStringLiteral("multimode/pulseWidth"), 100);
    a.setValue(QStringLiteral("multimode/range"), 1.0);
    // 10 s, as in single-mode: the duration list offers no 15 s, and a
    // default it lacks would be refused at every start.
    a.setValue(QStringLiteral("multimode/duration"), 10.0);
    a.setValue(QStringLiteral("multimode/resolution"), 1.0);
    a.setValue(QStringLiteral("multimode/launchDistance"), 0.0);
    a.setValue(QStringLiteral("multimode/helixFactor"), 0.0);
    a.setValue(QStringLiteral("multimode/connectorCheck"), false);
    a.setValue(QStringLiteral("multimode/fiber"),
               fiberValue(Multimode, QStringLiteral("Other"), QString(), 50.0f,
                          {{850, 1.48f, -82.0f}, {1300, 1.46f, -82.0f}}));
    a.setValue(QStringLiteral("autosave/enabled"), true);
    a.setValue(QStringLiteral("autosave/directory"), storagePath + QLatin1Char('/'));
    // The wavelength in the name: traces of one fibre at both wavelengths
    // (the two scans of a macrobend test) are told apart by their names.
    a.setValue(QStringLiteral("autosave/filename"),
               QStringLiteral("<range>/<pw>/<duration>/trace_<wlen>_<range>_<pw>_<duration>.sor"));

    Settings& u = uiSettings;
    const QVariantList durations = {10, 30, 60, 120, 180, 240, 360};
    u.setValue(QStringLiteral("settings/autoSaveSymbols"), autoSaveSymbols());
    u.setValue(QStringLiteral("singlemode/durations"), durations);
    u.setValue(QStringLiteral("multimode/durations"), durations);
    // The macrobend test offers the third threshold first; without a list
    // its dialog would be empty and the test would give no result.
    // Written as the decimals they are (a double would read 0.10000000000000001).
    const QStringList macrobends = {QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("0.5"),
                                    QStringLiteral("1")};
    u.setValue(QStringLiteral("singlemode/macrobends"), macrobends);
    u.setValue(QStringLiteral("multimode/macrobends"), macrobends);
    u.setValue(QStringLiteral("helpUrl"), helpUrl(pluginPath, "/help/index.html", "main"));
    u.setValue(QStringLiteral("main/helpUrl"), helpUrl(pluginPath, "/help/index.html", "main"));
    u.setValue(QStringLiteral("main/helpUrl/otdrView"), helpUrl(pluginPath, "/help/index.html", "main"));
    u.setValue(QStringLiteral("settings/helpUrl"), helpUrl(pluginPath, "/help/settings.html"));
    u.setValue(QStringLiteral("settings/helpUrl/fiber"), helpUrl(pluginPath, "/help/settings.html", "fiber"));
    u.setValue(QStringLiteral("settings/helpUrl/storage"), helpUrl(pluginPath, "/help/settings.html", "storage"));
    u.setValue(QStringLiteral("settings/helpUrl/events"), helpUrl(pluginPath, "/help/settings.html", "events"));
}

// --- Building steps ------------------------------------------------------------

void OtdrAppletFactory::buildFileManager(OtdrApplet* applet)
{
    TraceFileManager* files = applet->fileManager();
    files->setAutoSaveGenerator(AutoSaveGeneratorFactory().create(files));
    // Saves keep to the storage places that are there; the place folder is
    // set (a model reset) when the system applet restores its settings.
    auto* app = qobject_cast<TessaryApplication*>(QCoreApplication::instance());
    CorvaneSystemApplet* system = app ? app->systemApplet() : nullptr;
    FileSystemPlaceListModel* places = system ? system->fileSystemPlaces() : nullptr;
    if (!places)
        return;
    const QPointer<FileSystemPlaceListModel> guarded(places);
    const auto follow = [files, guarded] {
        if (guarded)
            files->setPlaceDirectory(guarded->placeDirectory());
    };
    follow();
    QObject::connect(places, &QAbstractItemModel::modelReset, files, follow);
}

void OtdrAppletFactory::buildScannerManager(OtdrApplet* applet)
{
    applet->setScannerManager(new OtdrAppletScannerManager(nullptr));
}

void OtdrAppletFactory::buildAnalyzer(OtdrApplet* applet)
{
    // Null, with a "FAILED to load otdr analysis plugin" line, when the
    // plug-in is missing; the applet then measures without analysis. The
    // applet is its parent, so that it goes with the applet; the applet lets
    // go of it (stopping a running analysis) before its children are deleted.
    TraceAnalyzer* analyzer = OtdrAnalysisPluginLoader::createAnalyzer(applet->settings());
    if (analyzer)
        analyzer->setParent(applet);
    applet->setAnalyzer(analyzer);
}

void OtdrAppletFactory::buildProcessor(OtdrApplet* applet)
{
    auto* processor = new TrendFilterTraceProcessor(applet);
    TrendFilter* filter = processor->filter();
    filter->lambda = 0.01;
    filter->lambdaF = 0.01f;
    filter->maxIterations = 80;
    applet->setPostProcessor(processor);
}

void OtdrAppletFactory::buildEventQualifier(OtdrApplet* applet)
{
    applet->setEventQualifier(new EventQualifier(this));
}

void OtdrAppletFactory::buildUi(OtdrApplet* applet, Settings& uiSettings)
{
    auto* root = new OtdrRootScreen(applet, uiSettings);
    auto* ui = new TessaryUi(applet, root);
    ui->setIcon(QIcon::fromTheme(QStringLiteral("applets-otdr"), QIcon()));
}

// --- Processing switch -----------------------------------------------------------

namespace OtdrAppletFactoryHelper {

ProcessorEnabler::ProcessorEnabler(OtdrApplet* applet)
    : QObject(applet)
    , m_watcher(new Corvane::FileWatcher(this))
    , m_applet(applet)
{
    connect(m_watcher, SIGNAL(fileChanged(QString)), this, SLOT(refresh(QString)));
}

ProcessorEnabler::~ProcessorEnabler() = default;

void ProcessorEnabler::addFilePath(const QString& path)
{
    if (QFile::exists(path))
        m_watcher->addPath(path);
    refresh(path);
}

void ProcessorEnabler::refresh(const QString& filePath)
{
    // An editor that writes a new file and renames it over the old one ends
    // the watch on the old file: the new one is watched again.
    if (QFile::exists(filePath) && !m_watcher->files().contains(filePath))
        m_watcher->addPath(filePath);

    QByteArray bytes;
    if (!m_applet || !Corvane::readConfigurationFile(filePath, &bytes))
        return;
    for (const QByteArray& whole : bytes.split('\n')) {
        const QByteArray line = whole.left(int(MaxSwitchLineBytes));
        if (line.startsWith('#'))
            continue;
        const QByteArray word = line.simplified();
        if (word == "enabled" || word == "true" || word == "1")
            m_applet->setProcessingEnabled(true);
        else if (word == "disabled" || word == "false" || word == "0")
            m_applet->setProcessingEnabled(false);
    }
}

} // namespace OtdrAppletFactoryHelper

} // namespace Tessary
