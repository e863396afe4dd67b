#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace Corvane {

/// How the range models show and hold distances: the units the values are
/// held in, the units they are shown in, and the decimals of each unit.
class CORVANE_EXPORT RangeUnits
{
public:
    RangeUnits();

    QString distanceUnits;
    QString displayDistanceUnits;
    QHash<QString, int> precisions;

    /// The decimals shown for @p units; 3 when none are stored.
    int precisionOf(const QString& units) const { return precisions.value(units, 3); }
    /// The range's display text, converted to the display units.
    QString text(float range) const;

    // Each answers whether the shown ranges changed.
    bool setDistanceUnits(const QString& units);
    bool setDisplayDistanceUnits(const QString& units);
    bool assignPrecision(const QString& units, int decimals);
};

/**
 * The ranges an OTDR scan can cover, one list per pulse width: the top
 * rows are the pulse widths in the order they were first given, their
 * children the ranges offered for them in ascending order, in one distance
 * unit. Display role: a pulse width with "ns", a range converted to the
 * display units with their precision; edit role and role 33: the value
 * (a range unconverted). Ranges match by value within a relative 1e-5.
 */
class CORVANE_EXPORT PulseWidthToRangeListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit PulseWidthToRangeListModel(QObject* parent = nullptr);
    ~PulseWidthToRangeListModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool isRangeListRoot(const QModelIndex& index) const;
    /// The top row of @p pulseWidth; invalid when it has no list.
    QModelIndex rangeListRoot(int pulseWidth) const;
    /// A known pulse width's list is replaced (rows that come or go are
    /// announced, the others change in place); a new one is appended as the
    /// last top row.
    void setRanges(int pulseWidth, const QList<float>& ranges);
    /// The range at a range index; NaN for any other index.
    float at(const QModelIndex& index) const;
    /// The first range of @p pulseWidth equal to @p value within 1e-5 of the
    /// smaller magnitude; invalid when none.
    QModelIndex indexOf(int pulseWidth, float value) const;
    /// The range nearest to @p value; a tie keeps the shorter one.
    QModelIndex findNearestRange(const QModelIndex& root, float value) const;
    QModelIndex findNearestRange(int pulseWidth, float value) const;
    QList<float> toList(const QModelIndex& root) const;
    QList<float> toList(int pulseWidth) const;
    QList<int> pulseWidths() const { return m_pulseWidths; }

    QString distanceUnits() const { return m_units.distanceUnits; }
    void setDistanceUnits(const QString& units);
    QString displayDistanceUnits() const { return m_units.displayDistanceUnits; }
    void setDisplayDistanceUnits(const QString& units);
    int precisionOf(const QString& units) const { return m_units.precisionOf(units); }
    int currentPrecision() const { return precisionOf(m_units.displayDistanceUnits); }
    void assignPrecision(const QString& units, int decimals);

private:
    void emitDataChangedForAllRangeLists();
    bool isRangeIndex(const QModelIndex& index) const;

    QHash<int, int> m_rowOfPulseWidth;
    QList<QList<float>> m_ranges;
    QList<int> m_pulseWidths;
    RangeUnits m_units;
};

/**
 * One flat list of ranges with the units and precision of
 * PulseWidthToRangeListModel. Not used by the system itself.
 */
class CORVANE_EXPORT RangeListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit RangeListModel(QObject* parent = nullptr);
    ~RangeListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRanges(const QList<float>& ranges);
    void setRanges(const QList<float>& ranges, const QString& units);
    void clear();
    /// NaN outside the list.
    float at(int row) const;
    float at(const QModelIndex& index) const { return at(index.row()); }
    QModelIndex indexOf(float value) const;
    QList<float> toList() const { return m_ranges; }

    QString distanceUnits() const { return m_units.distanceUnits; }
    void setDistanceUnits(const QString& units);
    QString displayDistanceUnits() const { return m_units.displayDistanceUnits; }
    void setDisplayDistanceUnits(const QString& units);
    int precisionOf(const QString& units) const { return m_units.precisionOf(units); }
    void assignPrecision(const QString& units, int decimals);

private:
    void emitDataChangedForAllRows();

    QList<float> m_ranges;
    RangeUnits m_units;
};

} // namespace Corvane
