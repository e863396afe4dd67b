#pragma once
// Thread: GUI thread only; the watcher reports on the model's thread.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/FileSystemPlace.h"

#include <QAbstractItemModel>
#include <QFileIconProvider>

#include <memory>

QT_BEGIN_NAMESPACE
class QFileSystemWatcher;
QT_END_NAMESPACE

namespace Corvane {

/**
 * The storage places: every readable or writable subdirectory of the place
 * directory is a place named after it (a memory card, a USB stick). The
 * directory is watched; places come and go with its subdirectories. Rows are
 * in descending order of name. One column; display and user role give the
 * name, edit and user role + 1 the URL, decoration the icon of the place's
 * directory from the icon provider.
 */
class CORVANE_EXPORT FileSystemPlaceListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit FileSystemPlaceListModel(QObject* parent = nullptr);
    ~FileSystemPlaceListModel() override;

    QString placeDirectory() const { return m_placeDirectory; }
    /// Watches another directory (a model reset); the same path does nothing.
    void setPlaceDirectory(const QString& path);
    FileSystemPlaceList placeList() const { return m_places; }

    /// Adds an existing, readable or writable local directory with a name,
    /// at its name position; false when refused.
    bool insertPlace(const FileSystemPlace& place);
    void removePlace(int row);

    QModelIndex indexOf(const QUrl& url) const;
    QModelIndex indexOf(const QString& name) const;
    /// The row of a usable place with the URL of a usable @p place.
    QModelIndex indexOf(const FileSystemPlace& place) const;
    FileSystemPlace placeAt(const QModelIndex& index) const;
    QUrl urlAt(const QModelIndex& index) const;
    QString nameAt(const QModelIndex& index) const;
    bool containsFilePath(const QString& path) const;

    QFileIconProvider* iconProvider() const { return m_iconProvider; }
    /// Null goes back to the model's own provider. Not owned.
    void setIconProvider(QFileIconProvider* provider);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The name of a place found in the place directory.
    virtual QString createName(const FileSystemPlace& place) const;

public slots:
    void refreshPlaceList(const QString& placesRoot);

private:
    bool hasRow(const QModelIndex& index) const;

    FileSystemPlaceList m_places;
    QString m_placeDirectory;
    QFileSystemWatcher* m_watcher;
    QFileIconProvider* m_iconProvider;
    std::unique_ptr<QFileIconProvider> m_defaultIconProvider;
    bool m_resetting = false; // a reset announces the refresh's row changes
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::FileSystemPlaceListModel*)
