#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"

namespace Tessary {

FileSystemModel::FileSystemModel(QObject* parent)
    : QFileSystemModel(parent)
{
}

FileSystemModel::~FileSystemModel() = default;

Qt::ItemFlags FileSystemModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QFileSystemModel::flags(index);
    if (index.isValid() && index.siblingAtColumn(0) == this->index(rootPath()))
        result &= ~Qt::ItemIsSelectable;
    return result;
}

} // namespace Tessary
