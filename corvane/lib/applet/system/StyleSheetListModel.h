#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractListModel>
#include <QStringList>

namespace Corvane {

/**
 * Style-sheet files shown by a name made from the file name
 * ("night_vision.qss" shows as "Night Vision"), sorted by file name with the
 * first one named "Default" in front. Role 32 gives the file name.
 */
class CORVANE_EXPORT StyleSheetListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum DataRole { FileNameRole = Qt::UserRole };

    explicit StyleSheetListModel(QObject* parent = nullptr);
    /// Takes @p fileNames in the order given (unsorted).
    StyleSheetListModel(const QStringList& fileNames, QObject* parent = nullptr);

    /// Replaces the list and sorts it.
    void setFileNames(const QStringList& fileNames);
    QStringList fileNames() const { return m_fileNames; }

    /// The file name of a row; empty outside the list.
    QString at(int row) const { return m_fileNames.value(row); }
    QString at(const QModelIndex& index) const;
    bool isEmpty() const { return m_fileNames.isEmpty(); }
    bool contains(const QString& fileName) const { return m_fileNames.contains(fileName); }
    QModelIndex indexOf(const QString& fileName) const;

    /// The display name of @p fileName: its base name with "_" as blanks,
    /// white space simplified, each word with an upper-case first letter.
    QString polishString(const QString& fileName) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Always ascending by file name with "Default" in front, whatever the
    /// column and order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void sortFileNames();

    QStringList m_fileNames;
};

} // namespace Corvane
