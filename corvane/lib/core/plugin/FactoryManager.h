#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QFileSystemWatcher;

namespace Corvane {

class FactoryPluginLoader;

/**
 * A registry of the plug-ins described by the loader files in one plug-in
 * directory (and its subdirectories), keyed by plug-in name.
 *
 * refresh() scans: every loader file (found by suffix) gets a new
 * FactoryPluginLoader that replaces the registered one of its name unless
 * preferredLoader() keeps the old one. Refused are loader files that are not
 * sound (unreadable, binary, over-long lines, a name defined twice), that a
 * filter (blacklist entry) matches, that give no name, or that
 * isValidLoader() rejects. A scan never removes a name, and every scan
 * replaces loaders: callers refer to plug-ins by name, never by loader.
 *
 * A loader whose plug-in is loaded is kept by every scan that finds its
 * loader file unchanged, so that its unload command reaches the factory
 * that created.
 *
 * load() and unload() run the plug-in's loader commands and block for up to
 * commandTimeout(). Deleting the registry unloads nothing.
 */
class CORVANE_EXPORT FactoryManager : public QObject
{
    Q_OBJECT

public:
    /// A loader-file variable and the value that blacklists a loader file.
    using Filter = QPair<QString, QString>;

    explicit FactoryManager(QObject* parent = nullptr);
    ~FactoryManager() override;

    void setDirectory(const QString& path);
    QString directory() const;

    void setSystemSettings(const Settings& settings);
    Settings systemSettings() const;
    /// The wait for each loader command of the loaders made from now on:
    /// the system settings' "loaderTimeout" (ms) when it is shorter than
    /// FactoryPluginLoader::CommandTimeout, else that.
    int commandTimeout() const;

    void addSuffix(const QString& suffix);
    void removeSuffix(const QString& suffix);

    void setFilters(const QList<Filter>& filters);
    /**
     * Filters from blacklist lines: a line split at every "=" into one part,
     * trimmed and not empty, gives (@p singleVariable, text); into two parts,
     * both trimmed and not empty, gives (first, second). Every other line is
     * appended to @p ignored.
     */
    static QList<Filter> filtersFromLines(const QStringList& lines, const QString& singleVariable,
                                          QStringList* ignored);
    QList<Filter> filters() const;

    /// Scans the watched directory (if any).
    void refresh();

    bool load(const QString& name);
    bool unload(const QString& name);
    bool isLoaded(const QString& name) const;
    QObject* plugin(const QString& name);
    QStringList loaded() const;
    QStringList unloaded() const;
    QString value(const QString& name, const QString& variable) const;
    QString version(const QString& name) const;

    virtual bool isValidLoader(FactoryPluginLoader* loader) const = 0;
    virtual FactoryPluginLoader* preferredLoader(FactoryPluginLoader* first, FactoryPluginLoader* second) const;

    /// Dotted version comparison: parts compared as integers from the left,
    /// missing parts counting as 0. Negative, 0 or positive like strcmp.
    static int compareVersions(const QString& a, const QString& b);

public slots:
    /// Scans the directory at @p path and its subdirectories.
    virtual void refresh(const QString& path);

signals:
    void inserted(const QString& name);
    void removed(const QString& name);
    void messageReceived(const QString& message);
    void debugMessageReceived(const QString& message);

protected:
    void searchForPlugins(const QDir& directory);
    void insertLoader(const QString& path);
    bool isFiltered(FactoryPluginLoader* loader) const;
    /// Same path and same variables.
    static bool isSameLoaderFile(const FactoryPluginLoader* first, const FactoryPluginLoader* second);

private:
    void searchForPlugins(const QDir& directory, QSet<QString>& visited);
    /// Whether the loader file at @p path, skipped for @p reason, is to be
    /// logged: not when it was skipped for that reason before.
    bool isNewSkip(const QString& path, const QString& reason);
    bool hasLoaderSuffix(const QString& fileName) const;
    void updateSuffixMatchers();

    QMap<QString, FactoryPluginLoader*> m_loaders;
    QString m_directory;
    QFileSystemWatcher* m_watcher = nullptr;
    Settings m_systemSettings;
    QSet<QString> m_suffixPatterns;
    /// The patterns as the directory listing would match them, made once: a
    /// listing with name filters compiles its patterns again for every
    /// directory it lists. Plain suffixes are matched as endings (".device"),
    /// the others by expression.
    QStringList m_plainSuffixes;
    QVector<QRegularExpression> m_suffixExpressions;
    QSet<Filter> m_filters;
    /// The loader files skipped, each with why, as the last scan found
    /// them: every install pass scans again, and a file told once is not
    /// told at every pass.
    QHash<QString, QString> m_skipped;
    /// The loader files the running scan skipped.
    QSet<QString> m_skippedNow;
};

} // namespace Corvane
