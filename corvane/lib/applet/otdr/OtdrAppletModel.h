#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"

#include <QItemSelectionModel>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QStringList>



namespace Corvane {

class AbstractOtdrApplet;
class FiberListModel;
class OtdrApplet;
class OtdrAppletDataModel;
class PulseWidthListModel;
class PulseWidthToRangeListModel;

class Trace;
class TraceHeaderListModel;
class TraceListModel;
class WavelengthListModel;

/**
 * The OTDR applet's acquisition choices for the OTDR screens: one data
 * model per fibre mode, bound to the applet's data of that mode, and the one
 * of the applet's fibre mode as the current data model, to which the choice
 * operations go. refresh() follows a fibre-mode change.
 *
 * Without an applet or a current data model the operations answer neutrally
 * (null, invalid indexes, empty lists) and change nothing.
 */
class CORVANE_EXPORT OtdrAppletModel : public QObject
{
    Q_OBJECT

public:
    explicit OtdrAppletModel(QObject* parent = nullptr);
    ~OtdrAppletModel() override;

    virtual OtdrAppletDataModel* singlemode() const;
    virtual OtdrAppletDataModel* multimode() const;
    /// Binds both data models to the applet's data sets; null unbinds them.
    virtual void setApplet(AbstractOtdrApplet* applet);
    AbstractOtdrApplet* abstractApplet() const;
    OtdrAppletDataModel* currentDataModel() const { return m_current; }

    /// Installs a data model (not null); the object becomes its parent.
    void setSinglemodeDataModel(OtdrAppletDataModel* model);
    void setMultimodeDataModel(OtdrAppletDataModel* model);

    WavelengthListModel* wavelengths() const;
    QModelIndex fiber() const;
    void setFiber(const QModelIndex& index);
    PulseWidthListModel* pulseWidths() const;
    PulseWidthToRangeListModel* ranges(const QString& units) const;
    QStringList rangeUnits() const;
    FiberListModel* fibers() const;

public slots:
    /// The current data model follows the applet's fibre mode.
    virtual void refresh();

private:
    void followFiberMode();

    QPointer<OtdrAppletDataModel> m_singlemode;
    QPointer<OtdrAppletDataModel> m_multimode;
    OtdrAppletDataModel* m_current = nullptr;
    QPointer<AbstractOtdrApplet> m_applet;
};

/**
 * The applet model of the OTDR screens: standard data models, the applet's
 * trace list with a selection of the current trace (the first trace that
 * arrives while none is current becomes current), the table of the traces'
 * headers, and the distance units shown everywhere, passed on to the trace
 * list, the auto-save names and both data models.
 */
class CORVANE_EXPORT StandardOtdrAppletModel : public OtdrAppletModel
{
    Q_OBJECT

public:
    explicit StandardOtdrAppletModel(QObject* parent = nullptr);
    ~StandardOtdrAppletModel() override;

    StandardOtdrAppletDataModel* singlemode() const override;
    StandardOtdrAppletDataModel* multimode() const override;
    /// Anything but an OtdrApplet is logged and counts as none.
    void setApplet(AbstractOtdrApplet* applet) override;

    StandardOtdrAppletDataModel* current() const;
    OtdrApplet* applet() const;
    TraceListModel* traces() const;
    QItemSelectionModel* traceSelection() const { return m_traceSelection.data(); }
    TraceHeaderListModel* headers() const { return m_headers; }
    /// The trace of the selection's current row; null when none.
    Trace* currentTrace() const;
    QString distanceUnits() const { return m_distanceUnits; }

    QModelIndex wavelength() const;
    void setWavelength(const QModelIndex& index);
    QModelIndex pulseWidth() const;
    void setPulseWidth(const QModelIndex& index);
    QModelIndex duration() const;
    void setDuration(const QModelIndex& index);
    QModelIndex macrobend() const;
    void setMacrobend(const QModelIndex& index);
    QModelIndex macrobendResult() const;
    void setMacrobendResult(const QModelIndex& index);
    using OtdrAppletModel::ranges;
    PulseWidthToRangeListModel* ranges() const;
    QModelIndex range() const;
    void setRange(const QModelIndex& index);
    QModelIndex resetRangeToNearest();

public slots:
    /// Stores the units and hands them to the trace list, the auto-save
    /// names and both data models; emits every time.
    void setDistanceUnits(const QString& units);

signals:
    void distanceUnitsChanged(QString units);

protected slots:
    void onTraceListRowsInserted(const QModelIndex& parent, int first, int last);
    void onTraceListRowsRemoved(const QModelIndex& parent, int first, int last);

private:
    QPointer<QItemSelectionModel> m_traceSelection;
    TraceHeaderListModel* m_headers;
    QString m_distanceUnits;
};

} // namespace Corvane
