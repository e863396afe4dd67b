/*
 * A flat list of format strings whose display text is computed from the clock on request, while
 * the stored strings change only through setFormats(). Lookups by index accept only indexes of
 * this very model.
 */
#include "corvane/lib/applet/system/DateTimeFormatList.h"

#include <QDateTime>

namespace Corvane {

DateTimeFormatList::DateTimeFormatList(QObject* parent)
    : QAbstractListModel(parent)
{
}

void DateTimeFormatList::setFormats(const QStringList& formats)
{
    // The whole list is swapped inside a model reset, so indexes and selections that views held
    // before the call are no longer valid afterwards.
    beginResetModel();
    m_formats = formats;
    endResetModel();
}

QString DateTimeFormatList::at(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this ? at(index.row()) : QString();
}

QModelIndex DateTimeFormatList::indexOf(const QString& format) const
{
    const int row = m_formats.indexOf(format);
    return row < 0 ? QModelIndex() : index(row, 0);
}

int DateTimeFormatList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_formats.size();
}

QVariant DateTimeFormatList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_formats.size())
        return QVariant();
    const QString& format = m_formats.at(index.row());
    switch (role) {
    // No signal is sent as time passes; a view shows the newer time only when it asks for the text
    // again.
    case Qt::DisplayRole:
        // Taken at each call, so that an open list follows the clock.
        return QDateTime::currentDateTime().toString(format);
    case Qt::EditRole:
    case FormatRole:
        return format;
    default:
        return QVariant();
    }
}

Qt::ItemFlags DateTimeFormatList::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace Corvane
