#pragma once
// Thread: GUI thread (plug-ins are loaded while the applets are installed).

#include "corvane/CorvaneExport.h"

#include <QLibrary>
#include <QPluginLoader>
#include <QString>

namespace Corvane {

class IOtdrAnalysis;
class Settings;
class TraceAnalyzer;

/**
 * Loads the outside OTDR analysis plug-in from a file and hands out its
 * interface ("com.vexo.IOtdrAnalysis/1.0").
 *
 * instance() loads the library (keeping the process's logging storage
 * pointer as it was), casts the root object by the interface identifier,
 * gives it the host's logging storage and returns it; null for a missing or
 * unloadable file or a root object without the interface. The loader itself
 * logs nothing; the inner loader's error text is in errorString().
 *
 * Destroying the loader leaves the library loaded, so the interface and the
 * analyzers it made stay valid for the life of the process.
 */
class CORVANE_EXPORT OtdrAnalysisPluginLoader
{
public:
    OtdrAnalysisPluginLoader();
    explicit OtdrAnalysisPluginLoader(const QString& filePath);
    ~OtdrAnalysisPluginLoader();

    bool load();
    IOtdrAnalysis* instance();
    bool unload();
    bool isLoaded() const;
    QString errorString() const;

    void setFilePath(const QString& filePath);
    QString filePath() const;
    void setLoadHints(QLibrary::LoadHints hints);
    QLibrary::LoadHints loadHints() const;

    /**
     * The OTDR applet's analyzer: loads the plug-in named by the applet
     * setting "analysisPlugin" (resolved by pluginPath()) and asks it for an
     * analyzer, with the instrument's thresholds (reflectance -65 dB,
     * reflective loss 0.002 dB, non-reflective loss 0.008 dB). Null, with a
     * "FAILED ..." line on the logger "default", when the setting is empty,
     * the plug-in cannot be loaded, is no analysis plug-in or gives no
     * analyzer; the applet then runs without analysis. The caller owns the
     * analyzer. The library stays loaded.
     */
    static TraceAnalyzer* createAnalyzer(const Settings& appletSettings);

    /**
     * The file named by an "analysisPlugin" value: an absolute path is a
     * system path (see systemPath()), a relative one names a file in the
     * analysis folder "/usr/lib/tessary/analysis" (a system path too) and
     * cannot climb out of it; empty for an empty value.
     */
    static QString pluginPath(const QString& settingValue);

private:
    Q_DISABLE_COPY(OtdrAnalysisPluginLoader)

    QPluginLoader m_loader;
};

} // namespace Corvane
