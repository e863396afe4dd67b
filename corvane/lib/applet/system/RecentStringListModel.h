#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractListModel>
#include <QStringList>

namespace Corvane {

/**
 * A most-recently-used list of texts, newest first. Only the first
 * mostRecentCount() texts are rows; the others are kept (and saved) but
 * hidden. Inserting a text that is present moves it to the front; nothing
 * ever drops a text except remove() and removeRows().
 */
class CORVANE_EXPORT RecentStringListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit RecentStringListModel(QObject* parent = nullptr);
    explicit RecentStringListModel(const QStringList& strings, QObject* parent = nullptr);

    void setStringList(const QStringList& strings);
    /// Every text, hidden ones included.
    QStringList stringList() const { return m_strings; }

    /// Puts the text in front; true when it was not in the list yet.
    bool insert(const QString& text);
    bool remove(const QString& text);
    bool contains(const QString& text) const { return m_strings.contains(text); }
    /// The row showing the text; invalid when it is absent or hidden.
    QModelIndex indexOf(const QString& text) const;

    int mostRecentCount() const { return m_mostRecentCount; }
    void setMostRecentCount(int count);
    int allStringsCount() const { return m_strings.size(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    static QStringList unique(const QStringList& strings);
    int shownCount() const;

    QStringList m_strings;
    int m_mostRecentCount = 10;
    int m_shownLimit = -1; // fewer rows while a removal is announced
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::RecentStringListModel*)
