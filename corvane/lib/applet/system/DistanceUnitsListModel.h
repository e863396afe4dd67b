#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractItemModel>
#include <QStringList>

namespace Corvane {

/**
 * The distance units the user may choose: full name (column 0) and symbol
 * (column 1) per row. No name and no symbol occurs twice.
 */
class CORVANE_EXPORT DistanceUnitsListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit DistanceUnitsListModel(QObject* parent = nullptr);

    /// False when the name or the symbol is already listed.
    bool insert(int row, const QString& name, const QString& symbol);
    bool prepend(const QString& name, const QString& symbol) { return insert(0, name, symbol); }
    bool append(const QString& name, const QString& symbol) { return insert(m_names.size(), name, symbol); }
    /// Whether a row went.
    bool removeName(const QString& name);
    bool removeSymbol(const QString& symbol);
    QModelIndex nameIndex(const QString& name) const;
    QModelIndex symbolIndex(const QString& symbol) const;

    QStringList names() const { return m_names; }
    QStringList symbols() const { return m_symbols; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    QStringList m_names;
    QStringList m_symbols;
    QString m_header = QStringLiteral("Distance Units");
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::DistanceUnitsListModel*)
