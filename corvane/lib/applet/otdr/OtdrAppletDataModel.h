#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

namespace Corvane {

class DurationListModel;
class FiberListModel;
class MacrobendListModel;
class MacrobendResultsModel;
class OtdrAppletData;
class PulseWidthListModel;
class PulseWidthToRangeListModel;
class StandardOtdrAppletData;
class WavelengthListModel;

/**
 * The acquisition choices of one fibre mode as item models for the pick
 * lists of the OTDR screens: the wavelengths and pulse widths the bound
 * applet data's device offers, one range model per range unit, and the
 * fibres of the mode. The lists are rebuilt on every device change of the
 * applet data and on every rebinding, and named after its fibre mode
 * ("singlemode.wavelengths", "singlemode.ranges.km", ...; unbound the fibre
 * list is "no.fibers").
 *
 * Unbound, the reads answer neutrally (invalid indexes, empty lists) and
 * the writes change nothing.
 */
class CORVANE_EXPORT OtdrAppletDataModel : public QObject
{
    Q_OBJECT

public:
    explicit OtdrAppletDataModel(QObject* parent = nullptr);
    ~OtdrAppletDataModel() override;

    OtdrAppletData* appletData() const;
    void setAppletData(OtdrAppletData* data);

    WavelengthListModel* wavelengths() const { return m_wavelengths; }
    PulseWidthListModel* pulseWidths() const { return m_pulseWidths; }
    FiberListModel* fibers() const { return m_fibers; }
    void setWavelengths(WavelengthListModel* model);
    void setPulseWidths(PulseWidthListModel* model);
    void setFibers(FiberListModel* model);

    /// The range model of @p units; null when none is held.
    PulseWidthToRangeListModel* ranges(const QString& units) const { return m_ranges.value(units); }
    QStringList rangeUnits() const { return m_ranges.keys(); }
    void clearRanges();
    /// Installs (and fills) @p model for @p units; null removes the entry.
    void setRanges(PulseWidthToRangeListModel* model, const QString& units);

    /// The row of the applet data's fibre in the fibre list; invalid when absent.
    QModelIndex fiber() const;
    /// The fibre of the row becomes the applet data's fibre.
    void setFiber(const QModelIndex& index);

protected:
    virtual void handleAppletDataAboutToChange();
    virtual void handleAppletDataChanged();
    /// "singlemode.", "multimode." or "invalid." after the applet data's mode.
    QString prefix() const;

protected slots:
    virtual void handleDeviceChanged();

private:
    void fillRanges(PulseWidthToRangeListModel* model, const QString& units) const;

    QPointer<OtdrAppletData> m_data;
    WavelengthListModel* m_wavelengths;
    FiberListModel* m_fibers;
    PulseWidthListModel* m_pulseWidths;
    QHash<QString, PulseWidthToRangeListModel*> m_ranges;
};

/**
 * The data model the OTDR screens use: adds the acquisition durations, the
 * macrobend thresholds and results, and the choice of range in the
 * distance units the screens show, with conversion to the kilometres the
 * applet data keeps and a cache of the range chosen per pulse width and
 * unit. Each read gives the row of the applet data's value in its list (an
 * invalid index when absent); each write stores the value of a row of that
 * list (other indexes change nothing).
 */
class CORVANE_EXPORT StandardOtdrAppletDataModel : public OtdrAppletDataModel
{
    Q_OBJECT

public:
    explicit StandardOtdrAppletDataModel(QObject* parent = nullptr);
    ~StandardOtdrAppletDataModel() override;

    StandardOtdrAppletData* appletData() const;
    DurationListModel* durations() const { return m_durations; }
    MacrobendListModel* macrobends() const { return m_macrobends; }
    MacrobendResultsModel* macrobendResults() const { return m_macrobendResults; }

    QModelIndex wavelength() const;
    void setWavelength(const QModelIndex& index);
    QModelIndex pulseWidth() const;
    void setPulseWidth(const QModelIndex& index);
    /// The stored duration truncated to whole seconds, then searched.
    QModelIndex duration() const;
    void setDuration(const QModelIndex& index);
    /// The stored threshold searched unchanged.
    QModelIndex macrobend() const;
    void setMacrobend(const QModelIndex& index);
    QModelIndex macrobendResult() const;
    void setMacrobendResult(const QModelIndex& index);

    using OtdrAppletDataModel::ranges;
    /// The range model of the current distance units; null when none.
    PulseWidthToRangeListModel* ranges() const;
    /// The row of the applet data's range (converted) under its pulse width.
    QModelIndex range() const;
    /// A range row of the current range model becomes the applet data's
    /// range, in kilometres.
    void setRange(const QModelIndex& index);
    /// Moves the applet data's range to the nearest offered one; that row.
    QModelIndex resetRangeToNearest();
    /// The range of the current model nearest to the range at @p index of
    /// any range model, under the applet data's pulse width.
    QModelIndex findClosestRange(const QModelIndex& index) const;
    /// The shortest range of the current model, under the applet data's
    /// pulse width, that reaches @p km; the longest when none does.
    QModelIndex findCoveringRange(float km) const;

    QString distanceUnits() const { return m_distanceUnits; }

    void writeCachedRangeIndex(int pulseWidth, const QString& units, const QModelIndex& index);
    void writeCachedRangeIndex();
    QModelIndex readCachedRangeIndex() const;

public slots:
    /// Moves the chosen range to the shortest one offered in the new units
    /// that covers it.
    void setDistanceUnits(const QString& units);

protected slots:
    void handleDeviceChanged() override;

private:
    /// Whether @p index is a row of @p model.
    static bool isRowOf(const QModelIndex& index, const QAbstractItemModel* model);

    DurationListModel* m_durations;
    QString m_distanceUnits;
    /// The distance (km) the last switch of units had to cover, and the
    /// range (km) it chose for it.
    float m_coveredRange = 0.0f;
    float m_switchedRange = -1.0f;
    QHash<QPair<int, QString>, QPersistentModelIndex> m_cache;
    MacrobendListModel* m_macrobends;
    MacrobendResultsModel* m_macrobendResults;
};

} // namespace Corvane
