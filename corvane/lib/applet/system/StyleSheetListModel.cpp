/*
 * Lists style-sheet files under readable names while keeping the file names themselves as the
 * data. setFileNames() and sort() both order the list through sortFileNames(), the first inside a
 * reset, the second as a layout change that carries persistent indexes along. polishString()
 * supplies the shown name and also decides which file counts as the default.
 */
#include "corvane/lib/applet/system/StyleSheetListModel.h"

#include <QFileInfo>

#include <algorithm>

namespace Corvane {

StyleSheetListModel::StyleSheetListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

StyleSheetListModel::StyleSheetListModel(const QStringList& fileNames, QObject* parent)
    : QAbstractListModel(parent), m_fileNames(fileNames)
{
}

void StyleSheetListModel::setFileNames(const QStringList& fileNames)
{
    beginResetModel();
    m_fileNames = fileNames;
    sortFileNames();
    endResetModel();
}

QString StyleSheetListModel::at(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this ? at(index.row()) : QString();
}

QModelIndex StyleSheetListModel::indexOf(const QString& fileName) const
{
    const int row = m_fileNames.indexOf(fileName);
    return row < 0 ? QModelIndex() : index(row, 0);
}

QString StyleSheetListModel::polishString(const QString& fileName) const
{
    // baseName() drops the directory and everything from the first dot on, so
    // "night_vision.dark.qss" also gives "Night Vision".
    QString name = QFileInfo(fileName).baseName();
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Skipping empty parts matters for an empty name: word.at(0) needs at least one character.
    QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words)
        word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

int StyleSheetListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_fileNames.size();
}

QVariant StyleSheetListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_fileNames.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return polishString(m_fileNames.at(index.row()));
    case FileNameRole:
        return m_fileNames.at(index.row());
    default:
        return QVariant();
    }
}

Qt::ItemFlags StyleSheetListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void StyleSheetListModel::sortFileNames()
{
    // Compares whole file names, directory and case included, not the shown names.
    std::sort(m_fileNames.begin(), m_fileNames.end());
    for (int row = 0; row < m_fileNames.size(); ++row) {
        if (polishString(m_fileNames.at(row)) == QLatin1String("Default")) {
            // Moving rather than swapping keeps the others sorted: "blue.qss", "default.qss",
            // "night.qss" becomes "default.qss", "blue.qss", "night.qss".
            m_fileNames.move(row, 0);
            return;
        }
    }
}

void StyleSheetListModel::sort(int column, Qt::SortOrder order)
{
    Q_UNUSED(column)
    Q_UNUSED(order)
    emit layoutAboutToBeChanged();
    // Read after the signal, because views may create persistent indexes in response to it. The
    // names have to be noted before the sort, while the old rows still match.
    const QModelIndexList before = persistentIndexList();
    QStringList persistentNames;
    for (const QModelIndex& index : before)
        persistentNames.append(at(index.row()));

    sortFileNames();

    // A view's current style keeps pointing at the same file. Equal names
    // take their first row, which is the same file either way.
    QModelIndexList after;
    for (const QString& name : persistentNames)
        after.append(indexOf(name));
    // Both lists must pair up entry by entry, which is why the names were collected in the order
    // of the old indexes.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

} // namespace Corvane
