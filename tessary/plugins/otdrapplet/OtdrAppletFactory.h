#pragma once
// Thread: GUI thread (the host calls create and destroy inside a loader command).

#include "corvane/lib/applet/AbstractAppletFactory.h"
#include "corvane/lib/core/Settings.h"

#include <QObject>
#include <QPointer>

namespace Corvane {
class FileWatcher;
}

namespace Corvane {
class OtdrApplet;
}

namespace Tessary {

/**
 * The root object of the OTDR applet plug-in "tracebench": builds the OTDR
 * applet with its auto-save names, scanner manager, analyzer (from the
 * analysis plug-in named by the applet setting "analysisPlugin"), trend-filter
 * post-processor, event qualifier, manual scan mode, UI root with the OTDR
 * root screen, and the watcher of the processing switch file
 * "/etc/tessary/debug/processor". The UI settings are the file "ui.settings"
 * in the working directory, shared with the system applet; when it cannot be
 * opened no applet is built.
 *
 * With the rebuild marker naming "otdr" the default settings are written
 * first (see generateSettings()).
 *
 * Ownership: the applet is the factory's child; the event qualifier is the
 * factory's child too (it outlives an applet); the analyzer and the
 * post-processor have no parent and live as long as the process.
 */
class OtdrAppletFactory : public Corvane::AbstractAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IAppletFactory)

public:
    OtdrAppletFactory();
    ~OtdrAppletFactory() override;

    /**
     * With the rebuild marker naming "otdr": writes the default applet and
     * UI settings. The applet settings keep what the host's loader wrote
     * before create() (the plain keys other than "helpUrl" and "fiberMode":
     * "path", "name", "analysisPlugin" and the other loader variables); of
     * the shared UI settings only the OTDR screens' keys ("helpUrl",
     * "confirmClosingTraces", groups "main", "settings", "singlemode",
     * "multimode", "paths") are replaced. Without the marker nothing is read
     * or written.
     */
    void generateSettings(Corvane::Settings appletSettings, Corvane::Settings uiSettings);

    /**
     * The default keys themselves: the applet's test parameters per fibre
     * mode, fibres and auto-save keys, and the UI's duration and macrobend
     * threshold lists, auto-save symbols and help pages, whose URLs lie in
     * @p pluginPath's "help" folder. Auto-saved traces go to @p storagePath
     * followed by "/".
     */
    static void writeDefaultSettings(Corvane::Settings appletSettings, Corvane::Settings uiSettings,
                                     const QString& pluginPath, const QString& storagePath);

    void buildFileManager(Corvane::OtdrApplet* applet);
    void buildScannerManager(Corvane::OtdrApplet* applet);
    void buildAnalyzer(Corvane::OtdrApplet* applet);
    void buildProcessor(Corvane::OtdrApplet* applet);
    void buildEventQualifier(Corvane::OtdrApplet* applet);
    void buildUi(Corvane::OtdrApplet* applet, Corvane::Settings& uiSettings);

protected:
    Corvane::AbstractApplet* buildApplet(const Corvane::Settings& settings) override;
};

namespace OtdrAppletFactoryHelper {

/**
 * Switches the applet's post-processing from a file: every line that is
 * not a comment ("#" first) is simplified and compared case-sensitively;
 * "enabled", "true" and "1" switch it on, "disabled", "false" and "0" off,
 * anything else is ignored, and the last matching line decides. The file is
 * read again whenever it changes, also when an editor replaced it by a new
 * file (write, then rename). A file that cannot be read changes nothing.
 */
class ProcessorEnabler : public QObject
{
    Q_OBJECT

public:
    /// A child of @p applet.
    explicit ProcessorEnabler(Corvane::OtdrApplet* applet);
    ~ProcessorEnabler() override;

    /// Watches @p path and reads it at once.
    void addFilePath(const QString& path);

public slots:
    void refresh(const QString& filePath);

private:
    Corvane::FileWatcher* m_watcher;
    QPointer<Corvane::OtdrApplet> m_applet;
};

} // namespace OtdrAppletFactoryHelper

} // namespace Tessary
