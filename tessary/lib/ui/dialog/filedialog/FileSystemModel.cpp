#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"

#include "tessary/lib/ui/DeferredIcon.h"

#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/FileWatcher.h"
#include "corvane/lib/core/MountTable.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <memory>

namespace Tessary {

namespace {

// Qt's provider decodes all the images of a style icon (a folder, a drive)
// the first time it gives it, on the way to the root path and in the
// folder reader's thread. The browsers' icons are made when they are first
// drawn instead, in the GUI thread, by one provider that keeps them.
class DeferredFileIconProvider : public QFileIconProvider
{
public:
    QIcon icon(IconType type) const override
    {
        const std::shared_ptr<QFileIconProvider> made = m_made;
        const Options options = this->options();
        return deferredIcon([made, options, type] {
            made->setOptions(options);
            return made->icon(type);
        });
    }

    QIcon icon(const QFileInfo& info) const override
    {
        const std::shared_ptr<QFileIconProvider> made = m_made;
        const Options options = this->options();
        return deferredIcon([made, options, info] {
            made->setOptions(options);
            return made->icon(info);
        });
    }

private:
    const std::shared_ptr<QFileIconProvider> m_made = std::make_shared<QFileIconProvider>();
};

// The model's folder reader asks the provider in its own thread until the
// model's private part is gone, after this class's destructor: the provider
// stays for the process.
QFileIconProvider* deferredFileIcons()
{
    static auto* const provider = new DeferredFileIconProvider;
    return provider;
}

} // namespace

FileSystemModel::FileSystemModel(QObject* parent)
    : QFileSystemModel(parent)
    , m_mounts(new Corvane::MountWatcher(this))
    , m_watch(new Corvane::FileWatcher(this))
{
    setIconProvider(deferredFileIcons());
    connect(m_mounts, SIGNAL(changed()), this, SLOT(rereadPlaces()));
    connect(m_watch, SIGNAL(directoryChanged(QString)), this, SLOT(rereadFolder(QString)));
    connect(this, SIGNAL(rootPathChanged(QString)), this, SLOT(watchPlaces()));
}

namespace {

// The folders directly in @p root, as the disk holds them now.
QStringList placesIn(const QString& root)
{
    QStringList places;
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        places.append(root + QLatin1Char('/') + name);
    return places;
}

} // namespace

void FileSystemModel::rereadPlaces()
{
    // A stick mounted on a watched place leaves the watch on the folder
    // under it.
    m_watch->renew();
    reread(placesIn(rootPath()));
    watchPlaces();
}

void FileSystemModel::rereadFolder(const QString& folder)
{
    if (testOption(DontWatchForChanges))
        return;
    const QString root = rootPath();
    // A place that went is read again with the root path; only a place
    // that is there can be read.
    if (folder != root && QFileInfo(folder).path() == root && QFileInfo(folder).isDir())
        reread({folder});
    else
        reread({});
    watchPlaces();
}

void FileSystemModel::reread(const QStringList& places)
{
    const QString root = rootPath();
    if (root.isEmpty() || !QDir::isAbsolutePath(root) || !index(root).isValid())
        return;
    const QScopedValueRollback<bool> rereading(m_rereading, true);
    // Changing the root path marks the old root as not read, so that it is
    // read again when next fetched; there is no other way to make the
    // model forget a folder's cached entries. Each step also ends the
    // model's watch on the folder it leaves, whatever it watched before:
    // m_watch stands in for it.
    QStringList ways = places;
    // The root path alone: by way of the folder that holds it, which the
    // browsers do not show.
    const QString above = QFileInfo(root).path();
    if (ways.isEmpty() && above != root)
        ways.append(above);
    for (const QString& folder : qAsConst(ways)) {
        if (!QFileInfo(folder).isDir())
            continue;
        setRootPath(folder);
        setRootPath(root);
        if (folder == above)
            continue;
        const QModelIndex place = index(folder);
        if (place.isValid() && canFetchMore(place))
            fetchMore(place);
    }
}

void FileSystemModel::watchPlaces()
{
    if (m_rereading)
        return;
    const QString root = rootPath();
    QStringList wanted;
    if (QDir::isAbsolutePath(root) && QFileInfo(root).isDir())
        wanted = QStringList{root} + placesIn(root);
    const QStringList watched = m_watch->directories();
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            m_watch->removePath(path);
    }
    for (const QString& path : qAsConst(wanted)) {
        if (!watched.contains(path))
            m_watch->addPath(path);
    }
}

FileSystemModel::~FileSystemModel() = default;

Qt::ItemFlags FileSystemModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QFileSystemModel::flags(index);
    if (index.isValid() && index.siblingAtColumn(0) == this->index(rootPath()))
        result &= ~Qt::ItemIsSelectable;
    return result;
}

void FileSystemModel::setEntryNameFilters(const QStringList& filters)
{
    if (filters == m_entryNameFilters)
        return;
    m_entryNameFilters = filters;
    m_patterns.clear();
    for (const QString& filter : filters) {
        m_patterns.append(QRegularExpression(QRegularExpression::anchoredPattern(
                                                 QRegularExpression::wildcardToRegularExpression(filter)),
                                             QRegularExpression::CaseInsensitiveOption));
    }
    emit entryNameFiltersChanged();
}

bool FileSystemModel::acceptsEntry(const QModelIndex& index) const
{
    if (m_patterns.isEmpty() || !index.isValid() || isDir(index))
        return true;
    // A byte that is not UTF-8 is held as a lone surrogate, which a regular
    // expression refuses to look at: it stands in as the replacement
    // character, so the rest of the name (".sor") decides.
    QString name = fileName(index);
    for (int i = 0; i < name.size(); ++i) {
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (name.at(i).isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    for (const QRegularExpression& pattern : m_patterns) {
        if (pattern.match(name).hasMatch())
            return true;
    }
    return false;
}

QVariant FileSystemModel::data(const QModelIndex& index, int role) const
{
    QVariant value = QFileSystemModel::data(index, role);
    if (role == Qt::DisplayRole && value.userType() == QMetaType::QString)
        value = Corvane::displayedFileName(value.toString());
    return value;
}

} // namespace Tessary
