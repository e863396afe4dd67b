/*
 * Finds loader files under a watched directory and keeps one loader for each plug-in name, through
 * which plug-ins are loaded and unloaded. A scan, started by a caller or by the watcher, walks the
 * directory tree, picks files by suffix and hands each to insertLoader(), which drops it,
 * registers it or weighs it against the loader already there. Suffixes, filters and system
 * settings are read while scanning, so they must be set before the first refresh. The other
 * queries only look a name up in the resulting map.
 */
#include "corvane/lib/core/plugin/FactoryManager.h"

#include "corvane/lib/core/DottedVersion.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/plugin/FactoryPluginLoader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QVector>

namespace Corvane {

FactoryManager::FactoryManager(QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    // The slot is virtual, so a subclass that overrides refresh(path) also gets the watcher's
    // scans.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            qOverload<const QString&>(&FactoryManager::refresh));
}

FactoryManager::~FactoryManager() = default;

void FactoryManager::setDirectory(const QString& path)
{
    m_directory = FactoryPluginLoader::makeAbsolute(path);
    // A path that is no directory leaves nothing watched, and refresh() then does nothing.
    if (!QFileInfo(m_directory).isDir())
        m_directory.clear();
    const QStringList watched = m_watcher->directories();
    // The old directory has to go first: refresh() scans every watched path and directory()
    // answers the first, so two at once would mix.
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    // The watch covers this directory alone. A file added in a subdirectory raises no signal and
    // is found by the next scan.
    if (!m_directory.isEmpty())
        m_watcher->addPath(m_directory);
}

QString FactoryManager::directory() const
{
    // Asked of the watcher rather than m_directory, so the answer is what refresh() would really
    // scan. The watcher drops a directory that is deleted; after that setDirectory() must be
    // called again.
    const QStringList watched = m_watcher->directories();
    return watched.isEmpty() ? QString() : watched.first();
}

void FactoryManager::setSystemSettings(const Settings& settings)
{
    // Registered loaders are not handed the new settings; insertLoader() gives them to the loaders
    // it makes from now on.
    m_systemSettings = settings;
}

Settings FactoryManager::systemSettings() const
{
    return m_systemSettings;
}

namespace {

// A pattern matched as a directory listing's name filter matches it: the
// whole name, wildcards as in file names, case ignored.
QRegularExpression suffixExpression(const QString& pattern)
{
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                              QRegularExpression::CaseInsensitiveOption);
}

bool hasWildcard(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('['));
}

} // namespace

void FactoryManager::addSuffix(const QString& suffix)
{
    // The suffix comes without its dot: "device" is stored as "*.device". removeSuffix() must be
    // given the same spelling to find it.
    m_suffixPatterns.insert(QStringLiteral("*.") + suffix);
    updateSuffixMatchers();
}

void FactoryManager::removeSuffix(const QString& suffix)
{
    m_suffixPatterns.remove(QStringLiteral("*.") + suffix);
    updateSuffixMatchers();
}

void FactoryManager::updateSuffixMatchers()
{
    // "*.device" matches a name as the name's ending ".device" does; only a
    // suffix with wildcards of its own needs an expression, which costs a
    // compilation at its first use.
    m_plainSuffixes.clear();
    m_suffixExpressions.clear();
    for (const QString& pattern : qAsConst(m_suffixPatterns)) {
        // The leading star is cut off before the test, or every pattern would count as one with
        // wildcards: "*.device" leaves ".device", a plain ending, while "*.dev?" leaves ".dev?"
        // and needs an expression.
        const QString ending = pattern.mid(1);
        if (hasWildcard(ending))
            m_suffixExpressions.append(suffixExpression(pattern));
        else
            m_plainSuffixes.append(ending);
    }
}

bool FactoryManager::hasLoaderSuffix(const QString& fileName) const
{
    for (const QString& ending : m_plainSuffixes) {
        if (fileName.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    for (const QRegularExpression& expression : m_suffixExpressions) {
        if (expression.match(fileName).hasMatch())
            return true;
    }
    return false;
}

void FactoryManager::setFilters(const QList<Filter>& filters)
{
    // The set drops duplicates and the order, so filters() may list them differently. Loaders
    // already registered are not tested again.
    m_filters = QSet<Filter>(filters.cbegin(), filters.cend());
}

QList<FactoryManager::Filter> FactoryManager::filters() const
{
    return m_filters.values();
}

void FactoryManager::refresh()
{
    const QStringList watched = m_watcher->directories();
    for (const QString& path : watched)
        refresh(path);
}

void FactoryManager::refresh(const QString& path)
{
    CVLOG(2, "core-plugin") << "path =" << qUtf8Printable(path);
    searchForPlugins(QDir(path));
}

void FactoryManager::searchForPlugins(const QDir& directory)
{
    m_skippedNow.clear();
    QSet<QString> visited;
    searchForPlugins(directory, visited);
    // A file of this directory that is read now, or gone, is told again
    // when it is skipped once more.
    const QString top = directory.absolutePath() + QLatin1Char('/');
    // The slash closing the prefix keeps neighbours apart: scanning /a/plug must not forget what
    // was skipped in /a/plugins. Entries outside the scanned directory stay, since this scan did
    // not look at them.
    for (auto it = m_skipped.begin(); it != m_skipped.end();)
        it = it.key().startsWith(top) && !m_skippedNow.contains(it.key()) ? m_skipped.erase(it) : std::next(it);
    m_skippedNow.clear();
}

bool FactoryManager::isNewSkip(const QString& path, const QString& reason)
{
    // Noted even when the skip was told before; otherwise the clean-up after the scan would forget
    // the file and every second scan would log it again.
    m_skippedNow.insert(path);
    const auto told = m_skipped.constFind(path);
    if (told != m_skipped.cend() && *told == reason)
        return false;
    m_skipped.insert(path, reason);
    return true;
}

// Links to directories are followed; a directory reached a second time
// (through a link cycle or two links to one place) is not searched again.
void FactoryManager::searchForPlugins(const QDir& directory, QSet<QString>& visited)
{
    // The canonical path resolves links, so two ways to one directory compare equal. It is empty
    // for a directory that does not exist.
    const QString canonical = directory.canonicalPath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);

    if (!m_suffixPatterns.isEmpty()) {
        // System entries too: a FIFO, a device or a link to nothing under a
        // loader's name is passed over, and the log says so.
        const QFileInfoList files =
            directory.entryInfoList(QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
        // Hidden entries are not asked for, so names that begin with a dot never get here. The
        // listing is sorted, which makes the order of registration repeatable.
        for (const QFileInfo& file : files) {
            if (!hasLoaderSuffix(file.fileName()))
                continue;
            // This follows links, so a link to a regular file is read like the file itself.
            if (file.isFile()) {
                insertLoader(file.absoluteFilePath());
                continue;
            }
            const QString path = file.absoluteFilePath();
            const QString reason = file.exists() ? QStringLiteral("it is not a regular file")
                                                 : QStringLiteral("it is a link to nothing");
            if (isNewSkip(path, reason))
                CLOG(WARNING, "core-plugin") << "FAILED to read loader file" << qUtf8Printable(path) << ":"
                                             << qUtf8Printable(reason) << "- skipped";
        }
    }

    const QFileInfoList subdirectories =
        directory.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Subdirectories come after the directory's own files, so on a full tie in preferredLoader()
    // the file found deeper replaces the one above it.
    for (const QFileInfo& subdirectory : subdirectories)
        searchForPlugins(QDir(subdirectory.absoluteFilePath()), visited);
}

void FactoryManager::insertLoader(const QString& path)
{
    CVLOG(2, "core-plugin") << "path =" << qUtf8Printable(path);
    // The registry is the parent, so a loader that is not registered has to be deleted on its way
    // out below, or each scan would leave more of them until the registry ends.
    auto* loader = new FactoryPluginLoader(this, commandTimeout());
    loader->setSystemSettings(m_systemSettings);
    loader->setPath(path);

    if (!loader->fileError().isEmpty()) {
        if (isNewSkip(path, loader->fileError()))
            CLOG(WARNING, "core-plugin") << "FAILED to read loader file" << qUtf8Printable(path) << ":"
                                         << qUtf8Printable(loader->fileError());
        delete loader;
        return;
    }
    // A blacklisted file only fails to register now: a loader registered under its name by an
    // earlier scan stays.
    if (isFiltered(loader)) {
        if (isNewSkip(path, QStringLiteral("blacklisted")))
            CLOG(INFO, "core-plugin") << "blacklisted loader file dropped:" << qUtf8Printable(path);
        delete loader;
        return;
    }
    // The file is readable and unfiltered now, so a later failure counts as new and is logged
    // again, even for the same reason.
    m_skipped.remove(path);

    // Connected once here for the loader's whole life; the text of a loader command's "fail"
    // reaches the registry's listeners this way.
    connect(loader, &FactoryPluginLoader::messageReceived, this, &FactoryManager::messageReceived);
    connect(loader, &FactoryPluginLoader::debugMessageReceived, this, &FactoryManager::debugMessageReceived);

    // A loader file without "name" registers under the empty name.
    const QString name = loader->variableValue(QStringLiteral("name"));
    const bool valid = isValidLoader(loader);
    CVLOG(2, "core-plugin") << "name =" << qUtf8Printable(name) << " isValidLoader =" << valid;
    // Unlike the skips above, this refusal is not remembered and shows only in the verbose log.
    if (!valid) {
        delete loader;
        return;
    }

    // A registered loader whose command is running (a factory that handles
    // events while it creates lets the watcher rescan) is kept: deleting it
    // would pull it from under that command. So is one whose plug-in is
    // loaded while its loader file is unchanged: it alone holds the
    // plug-in's state, and the unload must go through it to reach the
    // factory's destroy().
    FactoryPluginLoader* registered = m_loaders.value(name);
    if (!registered) {
        m_loaders.insert(name, loader);
    } else if (!registered->isCommandRunning()
               && !(registered->isPluginLoaded() && isSameLoaderFile(registered, loader))
               && preferredLoader(registered, loader) == loader) {
        // The map takes the new loader before the old one is deleted, so it never holds a dangling
        // pointer.
        m_loaders.insert(name, loader);
        delete registered;
    } else {
        delete loader;
        // Lets the log line below name the loader that stays.
        loader = registered;
    }

    CVLOG(2, "core-plugin") << "emit inserted(" << qUtf8Printable(name) << ") loader =" << static_cast<void*>(loader);
    // Emitted for every accepted file, even when the registered loader was kept, so listeners get
    // known names again at each rescan.
    emit inserted(name);
}

bool FactoryManager::isSameLoaderFile(const FactoryPluginLoader* first, const FactoryPluginLoader* second)
{
    if (first->path() != second->path())
        return false;
    const QStringList names = first->variableNames();
    // The names are compared before the values because an undefined variable reads as empty: a
    // file that gains a variable with no value would otherwise look unchanged.
    if (names != second->variableNames())
        return false;
    for (const QString& variable : names) {
        if (first->variableValue(variable) != second->variableValue(variable))
            return false;
    }
    return true;
}

bool FactoryManager::isFiltered(FactoryPluginLoader* loader) const
{
    for (const Filter& filter : m_filters) {
        // The match is exact and case-sensitive. An undefined variable reads as empty, so a filter
        // with an empty value would hit every file lacking that variable; filtersFromLines() makes
        // no such filter.
        if (loader->variableValue(filter.first) == filter.second)
            return true;
    }
    return false;
}

QList<FactoryManager::Filter> FactoryManager::filtersFromLines(const QStringList& lines,
                                                              const QString& singleVariable, QStringList* ignored)
{
    QList<Filter> filters;
    for (const QString& line : lines) {
        // "group = tools" gives ("group", "tools") and "clock" gives (singleVariable, "clock").
        // "a=b=c" has three parts and "group=" an empty second one, so both are ignored. A blank
        // line is dropped without being reported.
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() == 1) {
            const QString value = parts.first().trimmed();
            if (!value.isEmpty())
                filters.append(qMakePair(singleVariable, value));
            continue;
        }
        if (parts.size() == 2) {
            const QString variable = parts.at(0).trimmed();
            const QString value = parts.at(1).trimmed();
            if (!variable.isEmpty() && !value.isEmpty()) {
                filters.append(qMakePair(variable, value));
                continue;
            }
        }
        if (ignored)
            ignored->append(line);
    }
    return filters;
}

int FactoryManager::commandTimeout() const
{
    bool ok = false;
    const int ms = m_systemSettings.value(QStringLiteral("loaderTimeout")).toInt(&ok);
    // The setting can only shorten the wait: a missing or non-numeric value, 0, a negative number
    // or one at or above the limit all give CommandTimeout.
    return ok && ms > 0 && ms < FactoryPluginLoader::CommandTimeout ? ms : FactoryPluginLoader::CommandTimeout;
}

int FactoryManager::compareVersions(const QString& a, const QString& b)
{
    return compareDottedVersions(a, b);
}

FactoryPluginLoader* FactoryManager::preferredLoader(FactoryPluginLoader* first, FactoryPluginLoader* second) const
{
    const QString versionKey = QStringLiteral("version");
    // insertLoader() passes the registered loader first and the scanned one second. Parts compare
    // as numbers, so "1.10" wins over "1.9".
    const int order = compareVersions(first->variableValue(versionKey), second->variableValue(versionKey));
    if (order > 0)
        return first;
    if (order < 0)
        return second;
    // Equal versions: the loader file changed later wins, the newer scan on a tie.
    const QDateTime firstTime = QFileInfo(first->path()).metadataChangeTime();
    const QDateTime secondTime = QFileInfo(second->path()).metadataChangeTime();
    // The metadata change time also moves when a file is renamed or its permissions change. A
    // rescan of the same file compares equal, so the fresh loader wins and brings the file's
    // current variables.
    return secondTime < firstTime ? first : second;
}

bool FactoryManager::load(const QString& name)
{
    CLOG(INFO, "core-plugin") << "loading plugin: " << qUtf8Printable(name);
    FactoryPluginLoader* loader = m_loaders.value(name);
    // A loaded plug-in is not loaded twice, so its factory's create() is not repeated. The pointer
    // survives a rescan during load(), because insertLoader() keeps a loader whose command is
    // running.
    if (loader && (loader->isPluginLoaded() || loader->load())) {
        CLOG(INFO, "core-plugin") << qUtf8Printable(name) << "plugin loaded";
        return true;
    }
    CLOG(WARNING, "core-plugin") << "FAILED TO LOAD PLUGIN: " << qUtf8Printable(name) << " loader =" << static_cast<void*>(loader);
    return false;
}

bool FactoryManager::unload(const QString& name)
{
    CLOG(INFO, "core-plugin") << "unloading plugin: " << qUtf8Printable(name);
    // Success means that no plug-in is loaded afterwards: a loaded one whose file has no unload
    // command stays loaded and gives false.
    FactoryPluginLoader* loader = m_loaders.value(name);
    // A plug-in that was never loaded is unloaded all the same: its unload
    // command still runs.
    if (loader && loader->unload()) {
        CLOG(INFO, "core-plugin") << qUtf8Printable(name) << "plugin unloaded";
        return true;
    }
    CLOG(WARNING, "core-plugin") << "FAILED TO UNLOAD PLUGIN: " << qUtf8Printable(name) << " loader =" << static_cast<void*>(loader);
    return false;
}

bool FactoryManager::isLoaded(const QString& name) const
{
    const FactoryPluginLoader* loader = m_loaders.value(name);
    return loader && loader->isPluginLoaded();
}

QObject* FactoryManager::plugin(const QString& name)
{
    const FactoryPluginLoader* loader = m_loaders.value(name);
    // Null for an unknown name and for a plug-in that is not loaded.
    return loader ? loader->plugin() : nullptr;
}

QStringList FactoryManager::loaded() const
{
    QStringList names;
    // The map is ordered by key, so the names come out sorted; each registered name is in either
    // this list or that of unloaded().
    for (auto it = m_loaders.cbegin(); it != m_loaders.cend(); ++it) {
        if (it.value()->isPluginLoaded())
            names.append(it.key());
    }
    return names;
}

QStringList FactoryManager::unloaded() const
{
    QStringList names;
    for (auto it = m_loaders.cbegin(); it != m_loaders.cend(); ++it) {
        if (!it.value()->isPluginLoaded())
            names.append(it.key());
    }
    return names;
}

QString FactoryManager::value(const QString& name, const QString& variable) const
{
    const FactoryPluginLoader* loader = m_loaders.value(name);
    // An unknown name and an undefined variable read alike, as a string that is empty but not
    // null; callers cannot tell them apart by the value.
    return loader ? loader->variableValue(variable) : QString(QLatin1String(""));
}

QString FactoryManager::version(const QString& name) const
{
    return value(name, QStringLiteral("version"));
}

} // namespace Corvane
