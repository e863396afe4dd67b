/*
 * Builds the system applet with its screens and style sheet watcher, and writes the default
 * settings. buildApplet() needs the shared UI settings open before it creates anything, and puts
 * shipped defaults in place before the applet and its root screen are made. In the watcher, file
 * and folder changes both lead to refresh(), which renews the file's watch and then applies its
 * text if it is the applet's current style.
 */
#include "tessary/plugins/systemapplet/SystemAppletPlugin.h"
#include "corvane/lib/core/FileWatcher.h"

#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/plugins/systemapplet/SystemApplet.h"
#include "tessary/plugins/systemapplet/SystemScreens.h"

#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/FileSystemPlace.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/SystemPath.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Corvane;

namespace Tessary {

namespace {

const char* const logger = "systemapplet";
const QString AppletName = QStringLiteral("system");
const QString DefaultStyle = QStringLiteral("/usr/share/tessary/styles/default.qss");
const QString InternalStorage = QStringLiteral("/media/mmc/data");

const QString DateFormatsKey = QStringLiteral("date/formats");
const QString TimeFormatsKey = QStringLiteral("time/formats");

// A style sheet is small; a file beyond this is not one.

QString resolved(const QString& path)
{
    // One cleaned form under the system root lets paths from callers, the applet and the file
    // watcher be compared as plain strings.
    return QDir::cleanPath(systemPath(path));
}

} // namespace

SystemAppletPlugin::SystemAppletPlugin() = default;

SystemAppletPlugin::~SystemAppletPlugin()
{
    // Called while this object is still whole: once a base destructor runs, virtual calls no
    // longer reach this class's overrides.
    destroy();
}

AbstractApplet* SystemAppletPlugin::buildApplet(const Settings& settings)
{
    Settings uiSettings(QStringLiteral("ui.settings"));
    // Checked before any object is created, so the early return has nothing to free.
    if (!uiSettings.isValid()) {
        CLOG(ERROR, logger) << "FAILED to open the system UI settings \"ui.settings\" in"
                            << qUtf8Printable(QDir::currentPath());
        return nullptr;
    }
    // A file refused as a whole runs on what this plug-in ships, as a first
    // run does; the file itself is left as it is. The shipped UI file holds
    // the keys of every applet's screens.
    Settings appletSettings = settings;
    const QString folder = settings.value(QStringLiteral("path")).toString();
    useShippedDefaults(appletSettings, folder + QStringLiteral("/system.defaults"));
    useShippedDefaults(uiSettings, folder + QStringLiteral("/ui.defaults"));

    auto* applet = new SystemApplet(settings, nullptr);
    applet->setRealtimeClockDevice(QByteArrayLiteral("/dev/rtc"));
    auto* root = new SystemRootScreen(applet, uiSettings);
    new TessaryUi(applet, root);
    generateSettings(applet->settings(), uiSettings);

    // The applet becomes the watcher's parent and deletes it, so the pointer need not be kept.
    auto* watcher = new SystemAppletPluginHelper::StyleSheetWatcher(applet);
    watcher->addFilePath(DefaultStyle);
    return applet;
}

// --- Default settings --------------------------------------------------------

QStringList SystemAppletPlugin::uiKeys()
{
    // A UI key added to writeDefaultSettings() belongs here too, because generateSettings()
    // removes just the keys in this list.
    return {DateFormatsKey, TimeFormatsKey};
}

void SystemAppletPlugin::generateSettings(Settings appletSettings, Settings uiSettings)
{
    if (!TessaryApplication::rebuildAppletSettings(AppletName))
        return;
    CLOG(DEBUG, logger) << "regenerating settings...";
    // writeDefaultSettings() overwrites only the keys it names; clearing first is what drops
    // leftover ones.
    appletSettings.clear();
    // The file is the other applets' too: only the system screens' keys go.
    for (const QString& key : uiKeys())
        uiSettings.remove(key);
    writeDefaultSettings(appletSettings, uiSettings);
}

void SystemAppletPlugin::writeDefaultSettings(Settings appletSettings, Settings uiSettings)
{
    // Comes before the place values below, since QSettings needs a custom type registered to store
    // it.
    FileSystemPlace::registerMetaType();
    Settings& a = appletSettings;
    Settings& u = uiSettings;
    // The first entry of each list also becomes the current format, here "d/M/yy" and "h:mm ap",
    // so reordering a list changes the default.
    const QStringList dateFormats = {QStringLiteral("d/M/yy"),   QStringLiteral("M/d/yy"),
                                     QStringLiteral("d MMM"),    QStringLiteral("MMM d"),
                                     QStringLiteral("ddd MMM d"), QStringLiteral("ddd d MMM")};
    const QStringList timeFormats = {QStringLiteral("h:mm ap"), QStringLiteral("h:mm")};

    a.setValue(QStringLiteral("fibers/singlemode"), QStringLiteral("/usr/share/tessary/singlemode.fiberlist"));
    a.setValue(QStringLiteral("fibers/multimode"), QStringLiteral("/usr/share/tessary/multimode.fiberlist"));
    a.setValue(QStringLiteral("style"), DefaultStyle);
    a.setValue(QStringLiteral("paths/internalStorage"), InternalStorage);
    a.setValue(QStringLiteral("paths/lastDirectory"), QString());
    a.setValue(QStringLiteral("paths/lastPlace"), QVariant::fromValue(FileSystemPlace(QString())));
    a.setValue(QStringLiteral("paths/defaultDirectory"), InternalStorage);
    a.setValue(QStringLiteral("paths/defaultPlace"),
               QVariant::fromValue(FileSystemPlace(QStringLiteral("Data"), InternalStorage)));
    a.setValue(QStringLiteral("distanceUnits/current"), QStringLiteral("km"));
    u.setValue(DateFormatsKey, dateFormats);
    a.setValue(QStringLiteral("date/format"), dateFormats.first());
    u.setValue(TimeFormatsKey, timeFormats);
    a.setValue(QStringLiteral("time/format"), timeFormats.first());
    // The full and abbreviated names match by position: the second entries, "kilometers" and "km",
    // are one unit. Add or move entries in both lists alike. The current unit above is given in
    // its abbreviated form.
    a.setValue(QStringLiteral("distanceUnits/available/fullName"),
               QStringList{QStringLiteral("meters"), QStringLiteral("kilometers"), QStringLiteral("feet"),
                           QStringLiteral("kilofeet"), QStringLiteral("miles")});
    a.setValue(QStringLiteral("distanceUnits/available/abbreviated"),
               QStringList{QStringLiteral("m"), QStringLiteral("km"), QStringLiteral("ft"), QStringLiteral("kf"),
                           QStringLiteral("mi")});
    // One folder whose subfolders are the storage places (mmc, usb, test):
    // the applet reads this key as a single directory.
    a.setValue(QStringLiteral("paths/placeGroups"), QStringLiteral("/media"));
    a.setValue(QStringLiteral("display/brightness"), 0.8);
}

// --- Style sheet watcher -------------------------------------------------------

namespace SystemAppletPluginHelper {

StyleSheetWatcher::StyleSheetWatcher(CorvaneSystemApplet* applet)
    : QObject(applet)
    , m_watcher(new Corvane::FileWatcher(this))
    , m_applet(applet)
{
    // The slots are named as strings, so renaming one or changing its QString parameter breaks the
    // connection at run time, not at compile time.
    connect(m_watcher, SIGNAL(fileChanged(QString)), this, SLOT(refresh(QString)));
    connect(m_watcher, SIGNAL(directoryChanged(QString)), this, SLOT(refreshFolder(QString)));
}

StyleSheetWatcher::~StyleSheetWatcher() = default;

// The file need not exist yet: its path is remembered and its folder watched, so refreshFolder()
// can pick it up when it appears. If the folder is missing as well, only the path is remembered.
// Adding a path twice leaves one entry.
void StyleSheetWatcher::addFilePath(const QString& path)
{
    const QString file = resolved(path);
    if (!m_files.contains(file))
        m_files.append(file);
    const QString folder = QFileInfo(file).path();
    if (QFileInfo(folder).isDir() && !m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
    refresh(file);
}

void StyleSheetWatcher::removeFilePath(const QString& path)
{
    const QString file = resolved(path);
    m_files.removeAll(file);
    if (m_watcher->files().contains(file))
        m_watcher->removePath(file);
    const QString folder = QFileInfo(file).path();
    // Runs after the file has left m_files, so it does not count itself. If "a.qss" is removed
    // while "b.qss" of the same folder is still listed, the folder stays watched.
    const bool folderStillNeeded = std::any_of(m_files.cbegin(), m_files.cend(), [&](const QString& other) {
        return QFileInfo(other).path() == folder;
    });
    if (!folderStillNeeded && m_watcher->directories().contains(folder))
        m_watcher->removePath(folder);
}

void StyleSheetWatcher::watch(const QString& filePath)
{
    // A file replaced by a new one (an editor's rename, a delete and a new
    // file) ends the watch on the old one: the new one is watched again.
    if (QFileInfo::exists(filePath) && !m_watcher->files().contains(filePath))
        m_watcher->addPath(filePath);
}

void StyleSheetWatcher::refresh(const QString& filePath)
{
    const QString file = QDir::cleanPath(filePath);
    // Renewed ahead of the style check, so a listed file stays watched even while another style is
    // in use.
    if (m_files.contains(file))
        watch(file);
    // The applet may hold its style in the system's own form, so it is resolved before the
    // comparison with the path on disk.
    if (!m_applet || m_applet->styleFileName().isEmpty() || resolved(m_applet->styleFileName()) != file)
        return;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    QByteArray bytes;
    // When the file cannot be read, the style sheet already applied stays in place.
    if (!application || !Corvane::readConfigurationFile(file, &bytes, nullptr, Corvane::StyleSheetFileLimit))
        return;
    // For the bytes "QLabel{}\0x" the index is 8 and the first eight characters are kept. A zero
    // at index 0 counts too and gives an empty style sheet.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // Latin-1 turns each byte into one character, so a letter stored as two UTF-8 bytes arrives as
    // two characters.
    const QString text = QString::fromLatin1(bytes);
    // Both the file and its folder report one change; one polish is enough.
    if (text != application->styleSheet())
        application->setStyleSheet(text);
}

void StyleSheetWatcher::refreshFolder(const QString& folder)
{
    const QString changed = QDir::cleanPath(folder);
    // Handles just the listed files that exist in this folder but are not watched, such as one
    // that was deleted and made anew. Changes to a file still watched arrive through fileChanged.
    for (const QString& file : qAsConst(m_files)) {
        if (QFileInfo(file).path() == changed && !m_watcher->files().contains(file) && QFileInfo::exists(file))
            refresh(file);
    }
}

} // namespace SystemAppletPluginHelper

} // namespace Tessary
