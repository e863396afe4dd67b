#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"

#include "tessary/lib/ui/DeferredIcon.h"

#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/core/MountTable.h"

#include <QFileIconProvider>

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
{
    setIconProvider(deferredFileIcons());
    connect(m_mounts, SIGNAL(changed()), this, SLOT(rereadPlaces()));
}

void FileSystemModel::rereadPlaces()
{
    const QString root = rootPath();
    const QModelIndex top = index(root);
    if (root.isEmpty() || !top.isValid())
        return;
    QStringList folders;
    for (int row = 0; row < rowCount(top); ++row) {
        const QModelIndex entry = index(row, 0, top);
        if (isDir(entry))
            folders.append(filePath(entry));
    }
    // Changing the root path marks the old root as not read, so that it is
    // read again when next fetched; there is no other way to make the
    // model forget a folder's cached entries.
    for (const QString& folder : qAsConst(folders)) {
        setRootPath(folder);
        setRootPath(root);
        const QModelIndex place = index(folder);
        if (place.isValid() && canFetchMore(place))
            fetchMore(place);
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
