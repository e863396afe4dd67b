#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractListModel>
#include <QStringList>

namespace Corvane {

/**
 * Date or time formats, each shown as the current date and time written in
 * it, so that the user picks a format by example. The edit role and role 33
 * give the format itself.
 */
class CORVANE_EXPORT DateTimeFormatList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum DataRole { FormatRole = Qt::UserRole + 1 };

    explicit DateTimeFormatList(QObject* parent = nullptr);

    void setFormats(const QStringList& formats);
    QStringList formats() const { return m_formats; }

    /// The format of a row; empty outside the list.
    QString at(int row) const { return m_formats.value(row); }
    QString at(const QModelIndex& index) const;
    /// The first row holding @p format, or an invalid index.
    QModelIndex indexOf(const QString& format) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList m_formats;
};

} // namespace Corvane
