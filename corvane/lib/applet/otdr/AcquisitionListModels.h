#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QAbstractListModel>
#include <QList>

namespace Corvane {

/**
 * A flat list of whole-number acquisition choices in one unit, kept in
 * ascending order (duplicates stay). Display role: the value joined with
 * the unit by the unit table; edit role (and role 33 unless told otherwise):
 * the value as an int. Refilling with the list last given, in the same
 * order, resets nothing.
 */
class CORVANE_EXPORT IntegerListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    ~IntegerListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The value of the row; 0 for a row outside the list.
    int at(int row) const { return m_values.value(row, 0); }
    int at(const QModelIndex& index) const { return at(index.row()); }
    /// The first row holding exactly @p value; invalid when none does.
    QModelIndex indexOf(int value) const;
    QList<int> toList() const { return m_values; }

protected:
    IntegerListModel(const QString& unit, const QString& header, bool userRoleGivesValue, QObject* parent);
    /// Nothing for the same list in the same order; otherwise a reset around
    /// taking the list, sorted.
    void setValues(const QList<int>& values);
    /// Announced as a removal of every row; nothing when already empty.
    void clearValues();

private:
    const QString m_unit;
    const QString m_header;
    const bool m_userRoleGivesValue;
    QList<int> m_values;
    // The list as last given, before sorting.
    QList<int> m_given;
};

/// Pulse widths (ns) of one fibre mode.
class CORVANE_EXPORT PulseWidthListModel : public IntegerListModel
{
    Q_OBJECT

public:
    explicit PulseWidthListModel(QObject* parent = nullptr);
    ~PulseWidthListModel() override;
    void setPulseWidths(const QList<int>& pulseWidths) { setValues(pulseWidths); }
};

/// Wavelengths (nm) of one fibre mode.
class CORVANE_EXPORT WavelengthListModel : public IntegerListModel
{
    Q_OBJECT

public:
    explicit WavelengthListModel(QObject* parent = nullptr);
    ~WavelengthListModel() override;
    void setWavelengths(const QList<int>& wavelengths) { setValues(wavelengths); }
    void clear() { clearValues(); }
};

/// Acquisition durations (s); role 33 gives no value.
class CORVANE_EXPORT DurationListModel : public IntegerListModel
{
    Q_OBJECT

public:
    explicit DurationListModel(QObject* parent = nullptr);
    ~DurationListModel() override;
    void setDurations(const QList<int>& durations) { setValues(durations); }
};

} // namespace Corvane
