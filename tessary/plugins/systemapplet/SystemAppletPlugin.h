#pragma once
// Thread: GUI thread (the host calls create and destroy inside a loader command).

#include "corvane/lib/applet/AbstractAppletFactory.h"
#include "corvane/lib/core/Settings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace Corvane {
class FileWatcher;
}

namespace Corvane {
class CorvaneSystemApplet;
}

namespace Tessary {

/**
 * The root object of the system applet plug-in "setupdeck": builds the
 * system applet (Tessary::SystemApplet) with the real-time clock "/dev/rtc",
 * its UI root with the system root screen, and the watcher that applies the
 * default style sheet "/usr/share/tessary/styles/default.qss" again whenever
 * it changes on disk. The UI settings are the file "ui.settings" in the
 * working directory, shared with the other applets; when it cannot be
 * opened no applet is built and nothing is written.
 *
 * With the rebuild marker naming "system" the default settings are written
 * first (see generateSettings()).
 */
class SystemAppletPlugin : public Corvane::AbstractAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IAppletFactory)

public:
    SystemAppletPlugin();
    ~SystemAppletPlugin() override;

    /**
     * With the rebuild marker naming "system": clears the applet settings
     * (protected keys stay) and writes the defaults. Of the shared UI
     * settings only the keys the system screens own ("date/formats",
     * "time/formats") are replaced; the other applets' keys stay. Without
     * the marker nothing is written.
     */
    void generateSettings(Corvane::Settings appletSettings, Corvane::Settings uiSettings);

    /// The default keys themselves, written over whatever the files hold.
    static void writeDefaultSettings(Corvane::Settings appletSettings, Corvane::Settings uiSettings);

    /// The keys of the shared UI settings that the defaults write.
    static QStringList uiKeys();

protected:
    Corvane::AbstractApplet* buildApplet(const Corvane::Settings& settings) override;
};

namespace SystemAppletPluginHelper {

/**
 * Applies a style-sheet file to the application whenever it changes on
 * disk, while it is the system applet's current style. Paths are given in
 * the system's own form ("/usr/share/...") and compared resolved under the
 * system root. The file's folder is watched too, so a file that was deleted
 * and made anew, or replaced by a rename, is noticed and watched again.
 * The text applied is the file's bytes as 8-bit characters up to the first
 * zero byte.
 */
class StyleSheetWatcher : public QObject
{
    Q_OBJECT

public:
    /// A child of @p applet, which it asks for the current style.
    explicit StyleSheetWatcher(Corvane::CorvaneSystemApplet* applet);
    ~StyleSheetWatcher() override;

    /// Watches @p path (and its folder) and applies it at once when current.
    void addFilePath(const QString& path);
    void removeFilePath(const QString& path);

public slots:
    /// @p filePath is the file on disk (resolved under the system root).
    void refresh(const QString& filePath);

private slots:
    void refreshFolder(const QString& folder);

private:
    void watch(const QString& filePath);

    Corvane::FileWatcher* m_watcher;
    QPointer<Corvane::CorvaneSystemApplet> m_applet;
    QStringList m_files; // resolved paths of the watched style files
};

} // namespace SystemAppletPluginHelper

} // namespace Tessary
