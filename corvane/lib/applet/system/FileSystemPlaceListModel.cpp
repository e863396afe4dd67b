/*
 * Keeps a flat, one-column list of storage directories in step with the subdirectories of one
 * root. setPlaceDirectory() moves the watch to a new root and calls refreshPlaceList() inside a
 * model reset; later the watcher's signal runs the same slot when that directory changes. The
 * refresh drops places whose directory has gone and hands new ones to insertPlace(), which decides
 * whether a place is accepted and at which row. m_resetting tells these methods whether they have
 * to announce row changes themselves.
 */
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace Corvane {

FileSystemPlaceListModel::FileSystemPlaceListModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_defaultIconProvider(new QFileIconProvider)
{
    // Set in the body, not in the initializer list: m_iconProvider is declared before
    // m_defaultIconProvider, so there it would read the owning pointer before that is constructed.
    m_iconProvider = m_defaultIconProvider.get();
    // The watcher only ever holds the place directory, so the path it reports can serve directly
    // as the root to refresh.
    connect(m_watcher, SIGNAL(directoryChanged(QString)), this, SLOT(refreshPlaceList(QString)));
}

FileSystemPlaceListModel::~FileSystemPlaceListModel() = default;

void FileSystemPlaceListModel::setPlaceDirectory(const QString& path)
{
    if (path == m_placeDirectory)
        return;
    beginResetModel();
    if (!m_placeDirectory.isEmpty())
        m_watcher->removePath(m_placeDirectory);
    m_placeDirectory = path;
    // A path that is no existing directory is remembered but not watched, and the refresh below
    // then empties the list.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        m_watcher->addPath(path);
    // The reset covers every row change of the refresh.
    m_resetting = true;
    refreshPlaceList(path);
    m_resetting = false;
    endResetModel();
}

bool FileSystemPlaceListModel::insertPlace(const FileSystemPlace& place)
{
    if (place.name().isEmpty() || !place.url().isValid())
        return false;
    if (place.url().scheme() != QLatin1String("file"))
        return false;
    // The checks look at the disk at the time of the call. Duplicates are not refused here;
    // refreshPlaceList() tests for them before it calls.
    const QFileInfo info(place.url().toLocalFile());
    if (!info.exists() || !info.isDir() || !(info.isReadable() || info.isWritable()))
        return false;
    // Finds the first row whose name is not greater, which keeps the order descending. With rows
    // "usb" and "card", "disk" passes "usb", stops at "card" and gets row 1. A name equal to an
    // existing one goes in front of it.
    int row = 0;
    while (row < m_places.size() && m_places.at(row).name() > place.name())
        ++row;
    // Inside a reset the begin and end calls must be left out, since the reset already tells views
    // to reread the whole model.
    if (!m_resetting)
        beginInsertRows(QModelIndex(), row, row);
    m_places.insert(row, place);
    if (!m_resetting)
        endInsertRows();
    return true;
}

void FileSystemPlaceListModel::removePlace(int row)
{
    if (row < 0 || row >= m_places.size())
        return;
    if (!m_resetting)
        beginRemoveRows(QModelIndex(), row, row);
    m_places.removeAt(row);
    if (!m_resetting)
        endRemoveRows();
}

void FileSystemPlaceListModel::refreshPlaceList(const QString& placesRoot)
{
    const QDir root(placesRoot);
    // The empty path needs its own test because QDir takes it as the current directory, whose
    // subdirectories would otherwise turn up as places.
    if (placesRoot.isEmpty() || !root.exists()) {
        // An empty list has no valid row range to announce: the last row would be -1.
        if (!m_places.isEmpty()) {
            if (!m_resetting)
                beginRemoveRows(QModelIndex(), 0, m_places.size() - 1);
            m_places.clear();
            if (!m_resetting)
                endRemoveRows();
        }
        return;
    }
    // Runs from the last row up, so that a removal does not shift the rows still to be checked.
    for (int row = m_places.size() - 1; row >= 0; --row) {
        if (!QFileInfo::exists(m_places.at(row).url().toLocalFile()))
            removePlace(row);
    }
    const QFileInfoList entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.filePath();
        // Known directories are skipped, so a place keeps its row and a name given through
        // setData(). The comparison is by path text, not by resolved directory.
        if (containsFilePath(path))
            continue;
        // The place starts without a name because createName() derives the name from its URL.
        // insertPlace() may still refuse it, for instance when it is neither readable nor
        // writable; the entry is then passed over and tried again at the next refresh.
        FileSystemPlace place(QString(), QUrl::fromLocalFile(path));
        place.setName(createName(place));
        insertPlace(place);
    }
}

// Virtual, so a subclass can choose other names; an empty result makes insertPlace() refuse the
// directory.
QString FileSystemPlaceListModel::createName(const FileSystemPlace& place) const
{
    return place.createNameFromUrl();
}

QModelIndex FileSystemPlaceListModel::indexOf(const QUrl& url) const
{
    for (int row = 0; row < m_places.size(); ++row) {
        if (m_places.at(row).url() == url)
            return index(row, 0);
    }
    return QModelIndex();
}

QModelIndex FileSystemPlaceListModel::indexOf(const QString& name) const
{
    for (int row = 0; row < m_places.size(); ++row) {
        if (m_places.at(row).name() == name)
            return index(row, 0);
    }
    return QModelIndex();
}

QModelIndex FileSystemPlaceListModel::indexOf(const FileSystemPlace& place) const
{
    if (!place.isUsable())
        return QModelIndex();
    for (int row = 0; row < m_places.size(); ++row) {
        if (m_places.at(row).isUsable() && m_places.at(row).url() == place.url())
            return index(row, 0);
    }
    return QModelIndex();
}

// The common guard of the accessors, data() and setData(). It also turns away indexes of other
// models, such as a proxy's, whose row numbers could mean a different place here.
bool FileSystemPlaceListModel::hasRow(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.column() == 0 && index.row() >= 0
        && index.row() < m_places.size();
}

FileSystemPlace FileSystemPlaceListModel::placeAt(const QModelIndex& index) const
{
    return hasRow(index) ? m_places.at(index.row()) : FileSystemPlace();
}

QUrl FileSystemPlaceListModel::urlAt(const QModelIndex& index) const
{
    return hasRow(index) ? m_places.at(index.row()).url() : QUrl();
}

QString FileSystemPlaceListModel::nameAt(const QModelIndex& index) const
{
    return hasRow(index) ? m_places.at(index.row()).name() : QString();
}

bool FileSystemPlaceListModel::containsFilePath(const QString& path) const
{
    for (const FileSystemPlace& place : m_places) {
        if (place.url().toLocalFile() == path)
            return true;
    }
    return false;
}

void FileSystemPlaceListModel::setIconProvider(QFileIconProvider* provider)
{
    // data() uses this pointer without a null test, so it must always point at a provider; one
    // passed in has to stay alive while it is set.
    m_iconProvider = provider ? provider : m_defaultIconProvider.get();
}

QModelIndex FileSystemPlaceListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= m_places.size())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex FileSystemPlaceListModel::parent(const QModelIndex& index) const
{
    Q_UNUSED(index)
    return QModelIndex();
}

int FileSystemPlaceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_places.size();
}

int FileSystemPlaceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant FileSystemPlaceListModel::data(const QModelIndex& index, int role) const
{
    if (!hasRow(index))
        return QVariant();
    const FileSystemPlace& place = m_places.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::UserRole:
        return place.name();
    case Qt::DecorationRole:
        return m_iconProvider->icon(QFileInfo(place.url().toLocalFile()));
    case Qt::EditRole:
    case Qt::UserRole + 1:
        return place.url();
    default:
        return QVariant();
    }
}

bool FileSystemPlaceListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!hasRow(index))
        return false;
    // The non-const access gives a reference into the model's own list, so the setters below
    // change the stored place.
    FileSystemPlace& place = m_places[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::UserRole:
        place.setName(value.toString());
        break;
    case Qt::EditRole:
    case Qt::UserRole + 1:
        place.setUrl(value.toUrl());
        break;
    default:
        return false;
    }
    // No roles are named, so views reread them all; a new URL also changes the icon.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags FileSystemPlaceListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace Corvane
