#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/trace/IOtdrAnalysis.h"
#include "corvane/lib/trace/TraceAnalyzer.h"

#include <QDir>

#include <exception>

namespace Corvane {

namespace {

const QString SettingKey = QStringLiteral("analysisPlugin");
// Where a relative "analysisPlugin" value is looked for.
const QString AnalysisFolder = QStringLiteral("/usr/lib/tessary/analysis");

// The thresholds the instrument analyses with.
constexpr float ReflectanceThreshold = -65.0f;
constexpr float ReflectiveLossThreshold = 0.002f;
constexpr float NonreflectiveLossThreshold = 0.008f;

void logLoadFailure(const QString& reason)
{
    CLOG(ERROR, "default") << "FAILED to load otdr analysis plugin:" << qUtf8Printable(reason);
}

} // namespace

OtdrAnalysisPluginLoader::OtdrAnalysisPluginLoader() = default;

OtdrAnalysisPluginLoader::OtdrAnalysisPluginLoader(const QString& filePath)
    : m_loader(filePath)
{
}

// QPluginLoader's destructor never unloads the library.
OtdrAnalysisPluginLoader::~OtdrAnalysisPluginLoader() = default;

bool OtdrAnalysisPluginLoader::load()
{
    // A library that links the logging library may install a storage of its
    // own while it starts; the process keeps the one it had.
    const el::base::type::StoragePointer storage = el::Helpers::storage();
    const bool loaded = m_loader.load();
    el::Helpers::setStorage(storage);
    return loaded;
}

IOtdrAnalysis* OtdrAnalysisPluginLoader::instance()
{
    load();
    QObject* root = m_loader.instance();
    if (!root)
        return nullptr;
    auto* analysis = qobject_cast<IOtdrAnalysis*>(root);
    if (!analysis)
        return nullptr;
    {
        el::base::type::StoragePointer storage = el::Helpers::storage();
        analysis->setLoggingStorage(storage);
    }
    return analysis;
}

bool OtdrAnalysisPluginLoader::unload()
{
    return m_loader.unload();
}

bool OtdrAnalysisPluginLoader::isLoaded() const
{
    return m_loader.isLoaded();
}

QString OtdrAnalysisPluginLoader::errorString() const
{
    return m_loader.errorString();
}

void OtdrAnalysisPluginLoader::setFilePath(const QString& filePath)
{
    m_loader.setFileName(filePath);
}

QString OtdrAnalysisPluginLoader::filePath() const
{
    return m_loader.fileName();
}

void OtdrAnalysisPluginLoader::setLoadHints(QLibrary::LoadHints hints)
{
    m_loader.setLoadHints(hints);
}

QLibrary::LoadHints OtdrAnalysisPluginLoader::loadHints() const
{
    return m_loader.loadHints();
}

// Qt looks a relative plug-in name up in its library paths (its own plug-in
// folders among them), so a relative value could pick up an unrelated
// library of the same name; it is made absolute here instead.
QString OtdrAnalysisPluginLoader::pluginPath(const QString& settingValue)
{
    if (settingValue.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(settingValue))
        return QDir::cleanPath(systemPath(settingValue));
    // A relative value names a file in the analysis folder and stays there.
    return QDir::cleanPath(systemPath(AnalysisFolder + cleanAbsolutePath(QLatin1Char('/') + settingValue)));
}

TraceAnalyzer* OtdrAnalysisPluginLoader::createAnalyzer(const Settings& appletSettings)
{
    const QString value = appletSettings.value(SettingKey, QString()).toString();
    if (value.trimmed().isEmpty()) {
        logLoadFailure(QStringLiteral("the applet setting \"%1\" is empty").arg(SettingKey));
        return nullptr;
    }
    const QString path = pluginPath(value);

    // The loader is needed for this step only; the library stays loaded.
    OtdrAnalysisPluginLoader loader(path);
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    IOtdrAnalysis* analysis = loader.instance();
    if (!analysis) {
        const QString reason = loader.isLoaded()
            ? QStringLiteral("its root object does not offer %1").arg(QLatin1String(CORVANE_IOTDRANALYSIS_IID))
            : loader.errorString();
        logLoadFailure(QStringLiteral("%1: %2").arg(path, reason));
        return nullptr;
    }

    TraceAnalyzer* analyzer = nullptr;
    try {
        analyzer = analysis->createAnalyzer();
    } catch (const std::exception& e) {
        CLOG(ERROR, "default") << "FAILED to create otdr analyzer: the analysis plugin" << qUtf8Printable(path)
                               << "threw:" << e.what();
        return nullptr;
    } catch (...) {
        CLOG(ERROR, "default") << "FAILED to create otdr analyzer: the analysis plugin" << qUtf8Printable(path)
                               << "threw an unknown exception";
        return nullptr;
    }
    if (!analyzer) {
        CLOG(ERROR, "default") << "FAILED to create otdr analyzer: the analysis plugin" << qUtf8Printable(path)
                               << "gave no analyzer; the applet runs without analysis";
        return nullptr;
    }
    analyzer->setReflectanceThreshold(ReflectanceThreshold);
    analyzer->setReflectiveLossThreshold(ReflectiveLossThreshold);
    analyzer->setNonreflectiveLossThreshold(NonreflectiveLossThreshold);
    return analyzer;
}

} // namespace Corvane
