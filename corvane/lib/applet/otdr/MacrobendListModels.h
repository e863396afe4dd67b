#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractListModel>
#include <QList>

namespace Corvane {

/**
 * The macrobend loss-difference thresholds (dB) to pick from, kept in
 * ascending order. Display role: the threshold with "dB" by the unit table;
 * edit role: the float.
 */
class CORVANE_EXPORT MacrobendListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit MacrobendListModel(QObject* parent = nullptr);
    ~MacrobendListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// Nothing for an equal list; otherwise a reset around the sorted list.
    void setMacrobends(const QList<float>& thresholds);
    /// The threshold of the row; NaN for a row outside the list.
    float at(int row) const;
    float at(const QModelIndex& index) const { return at(index.row()); }
    /// The first row whose threshold equals @p threshold exactly; invalid when none.
    QModelIndex indexOf(float threshold) const;
    QList<float> toList() const { return m_values; }

protected:
    QList<float> m_values;
};

/**
 * The result of the last macrobend test, one code per event in event
 * order, shown as text. Codes: 1234 the first event, 1235 the last, and
 * for event E (from 1) 100 x E plus the loss difference when it reached the
 * threshold, else exactly 100 x E. A code reads as event floor(code / 100)
 * with the rest as the loss difference, so a difference of 1 dB or more
 * reads as a bend of its full size. A bend is shown with its excess over the
 * threshold the result was found with, formatted as the system formats dB.
 */
class CORVANE_EXPORT MacrobendResultsModel : public MacrobendListModel
{
    Q_OBJECT

public:
    explicit MacrobendResultsModel(QObject* parent = nullptr);
    ~MacrobendResultsModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Keeps the given order; nothing for an equal list and threshold.
    void setMacrobendResults(const QList<float>& results, float threshold = 0.0f);
    /// The threshold (dB) the result was found with.
    float threshold() const { return m_threshold; }

    /// The text of one result code found with @p threshold (dB).
    static QString text(float code, float threshold = 0.0f);

private:
    float m_threshold = 0.0f;
};

} // namespace Corvane
