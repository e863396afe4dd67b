/*
 * Keeps a separate set of acquisition choices for singlemode and multimode and routes reads and
 * writes to the set of the applet's present fibre mode. Binding an applet first hands each data
 * model its part of the applet's data and then picks the current one; fiberModeChanged later leads
 * to refresh(), which picks again. The standard variant installs its two data models on
 * construction, then adds a selection over the applet's trace list and feeds the header table from
 * that list. Its choice methods look up current() on each call, so they follow a mode change
 * without further wiring.
 */
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"

#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletDataModel.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceFileNameGenerator.h"
#include "corvane/lib/trace/TraceHeaderListModel.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <QItemSelectionModel>

namespace Corvane {

// --- OtdrAppletModel -----------------------------------------------------------

OtdrAppletModel::OtdrAppletModel(QObject* parent)
    : QObject(parent)
{
}

OtdrAppletModel::~OtdrAppletModel() = default;

OtdrAppletDataModel* OtdrAppletModel::singlemode() const
{
    return m_singlemode.data();
}

OtdrAppletDataModel* OtdrAppletModel::multimode() const
{
    return m_multimode.data();
}

AbstractOtdrApplet* OtdrAppletModel::abstractApplet() const
{
    return m_applet.data();
}

void OtdrAppletModel::followFiberMode()
{
    if (!m_applet)
        return;
    // A mode that is neither of the two leaves the current data model as it was.
    if (m_applet->fiberMode() == Singlemode)
        m_current = m_singlemode.data();
    else if (m_applet->fiberMode() == Multimode)
        m_current = m_multimode.data();
}

void OtdrAppletModel::setApplet(AbstractOtdrApplet* applet)
{
    if (applet == m_applet.data())
        return;
    // Drops all connections from the old applet to this object, so that a mode change there can no
    // longer call refresh() here.
    if (m_applet)
        disconnect(m_applet.data(), nullptr, this, nullptr);
    m_applet = applet;
    if (applet) {
        // Both data models get their data before one is made current, so the current one already
        // speaks for the new applet.
        if (m_singlemode)
            m_singlemode->setAppletData(applet->singlemode());
        if (m_multimode)
            m_multimode->setAppletData(applet->multimode());
        followFiberMode();
    } else {
        if (m_singlemode)
            m_singlemode->setAppletData(nullptr);
        if (m_multimode)
            m_multimode->setAppletData(nullptr);
        // m_current is a plain pointer that the choice methods test for null, so clearing it is
        // what turns them off.
        m_current = nullptr;
    }
}

void OtdrAppletModel::refresh()
{
    followFiberMode();
}

void OtdrAppletModel::setSinglemodeDataModel(OtdrAppletDataModel* model)
{
    // Null is refused, so a data model can be exchanged through this method but not taken away.
    if (!model || model == m_singlemode.data())
        return;
    m_singlemode = model;
    // Without an applet the model starts with null data; setApplet() binds it later.
    model->setAppletData(m_applet ? m_applet->singlemode() : nullptr);
    // The current data model changes only if the applet is in this mode. Replacing the singlemode
    // model while the applet is in multimode leaves the multimode one current.
    if (m_applet && m_applet->fiberMode() == Singlemode)
        m_current = model;
    model->setParent(this);
}

void OtdrAppletModel::setMultimodeDataModel(OtdrAppletDataModel* model)
{
    if (!model || model == m_multimode.data())
        return;
    m_multimode = model;
    model->setAppletData(m_applet ? m_applet->multimode() : nullptr);
    // Mirrors the singlemode case: the new model becomes current at once only when the applet is
    // already in multimode.
    if (m_applet && m_applet->fiberMode() == Multimode)
        m_current = model;
    model->setParent(this);
}

WavelengthListModel* OtdrAppletModel::wavelengths() const
{
    return m_current ? m_current->wavelengths() : nullptr;
}

QModelIndex OtdrAppletModel::fiber() const
{
    return m_current ? m_current->fiber() : QModelIndex();
}

void OtdrAppletModel::setFiber(const QModelIndex& index)
{
    if (m_current)
        m_current->setFiber(index);
}

PulseWidthListModel* OtdrAppletModel::pulseWidths() const
{
    return m_current ? m_current->pulseWidths() : nullptr;
}

PulseWidthToRangeListModel* OtdrAppletModel::ranges(const QString& units) const
{
    return m_current ? m_current->ranges(units) : nullptr;
}

QStringList OtdrAppletModel::rangeUnits() const
{
    return m_current ? m_current->rangeUnits() : QStringList();
}

FiberListModel* OtdrAppletModel::fibers() const
{
    return m_current ? m_current->fibers() : nullptr;
}

// --- StandardOtdrAppletModel -----------------------------------------------------

StandardOtdrAppletModel::StandardOtdrAppletModel(QObject* parent)
    : OtdrAppletModel(parent)
    , m_headers(new TraceHeaderListModel(this))
{
    // No applet is bound yet, so both models start with null data and there is no current one
    // until setApplet() has run.
    setSinglemodeDataModel(new StandardOtdrAppletDataModel(this));
    setMultimodeDataModel(new StandardOtdrAppletDataModel(this));
}

StandardOtdrAppletModel::~StandardOtdrAppletModel() = default;

StandardOtdrAppletDataModel* StandardOtdrAppletModel::singlemode() const
{
    // Null when a data model of another type was installed through the base class setter.
    return qobject_cast<StandardOtdrAppletDataModel*>(OtdrAppletModel::singlemode());
}

StandardOtdrAppletDataModel* StandardOtdrAppletModel::multimode() const
{
    return qobject_cast<StandardOtdrAppletDataModel*>(OtdrAppletModel::multimode());
}

StandardOtdrAppletDataModel* StandardOtdrAppletModel::current() const
{
    // The choices below exist in the standard type only. If the cast fails they behave as if no
    // data model were current.
    return qobject_cast<StandardOtdrAppletDataModel*>(currentDataModel());
}

OtdrApplet* StandardOtdrAppletModel::applet() const
{
    return qobject_cast<OtdrApplet*>(abstractApplet());
}

void StandardOtdrAppletModel::setApplet(AbstractOtdrApplet* applet)
{
    if (applet == abstractApplet())
        return;
    if (AbstractOtdrApplet* old = abstractApplet())
        disconnect(old, nullptr, this, nullptr);
    // Has to come before the base class switches applets: traces() goes through the bound applet
    // and would afterwards name the new list.
    if (TraceListModel* list = traces())
        disconnect(list, nullptr, this, nullptr);
    OtdrApplet* otdr = qobject_cast<OtdrApplet*>(applet);
    // The cast pointer is handed on, not the argument, so an applet of the wrong type unbinds the
    // data models just as null does.
    OtdrAppletModel::setApplet(otdr);
    if (applet && !otdr)
        CLOG(WARNING, "default") << "attempting to set applet to a type that cannot be converted to OtdrApplet  "
                                 << static_cast<const void*>(applet);
    // Deletion waits for the event loop, so a call still running in the old selection model can
    // finish.
    if (m_traceSelection)
        m_traceSelection->deleteLater();
    // The guarded pointer would keep naming the old selection until its deferred deletion, so it
    // is cleared by hand.
    m_traceSelection = nullptr;
    if (otdr) {
        // A selection model belongs to one item model, hence a new one per applet. It starts
        // without a current index, even when the list already holds traces.
        m_traceSelection = new QItemSelectionModel(otdr->traces(), this);
        m_headers->setSourceModel(otdr->traces());
        // The trace list's rowsInserted is left to the screen that shows the
        // list: it connects onTraceListRowsInserted after its own OTDR model,
        // so that a trace made current already has its cursor rows.
        connect(otdr, SIGNAL(fiberModeChanged(Corvane::FiberMode)), this, SLOT(refresh()), Qt::UniqueConnection);
    } else {
        m_headers->setSourceModel(nullptr);
    }
}

TraceListModel* StandardOtdrAppletModel::traces() const
{
    const OtdrApplet* otdr = applet();
    return otdr ? otdr->traces() : nullptr;
}

Trace* StandardOtdrAppletModel::currentTrace() const
{
    const TraceListModel* list = traces();
    if (!m_traceSelection || !list)
        return nullptr;
    // The current index counts here, not the set of selected rows.
    return list->value(m_traceSelection->currentIndex(), nullptr);
}

void StandardOtdrAppletModel::onTraceListRowsInserted(const QModelIndex& parent, int first, int)
{
    TraceListModel* list = traces();
    // A valid parent means rows were added inside a trace, not that a trace arrived.
    if (parent.isValid() || !m_traceSelection || !list)
        return;
    // An existing current trace is kept. With none, the first new row wins: when rows 2 to 4
    // arrive, row 2 becomes current and selected.
    if (!m_traceSelection->currentIndex().isValid())
        m_traceSelection->setCurrentIndex(list->index(first, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Current);
}

// Nothing to do here: QItemSelectionModel adjusts its own current index when rows go.
void StandardOtdrAppletModel::onTraceListRowsRemoved(const QModelIndex&, int, int) {}

void StandardOtdrAppletModel::setDistanceUnits(const QString& units)
{
    m_distanceUnits = units;
    if (OtdrApplet* otdr = applet()) {
        otdr->traces()->setDistanceUnits(units);
        // The generator and its formatter are both optional, so each is tested before use.
        if (TraceFileNameGenerator* generator = otdr->fileManager()->autoSaveGenerator()) {
            if (DistanceFormatter* formatter = generator->distanceFormatter())
                formatter->setUnits(units);
        }
    }
    if (StandardOtdrAppletDataModel* model = singlemode())
        model->setDistanceUnits(units);
    if (StandardOtdrAppletDataModel* model = multimode())
        model->setDistanceUnits(units);
    // Emitted last, so that a receiver finds the list, the file names and both data models already
    // in the new units.
    emit distanceUnitsChanged(units);
}

QModelIndex StandardOtdrAppletModel::wavelength() const
{
    return current() ? current()->wavelength() : QModelIndex();
}

void StandardOtdrAppletModel::setWavelength(const QModelIndex& index)
{
    // The choice goes to the current mode alone; the other mode's data model keeps its own.
    if (current())
        current()->setWavelength(index);
}

QModelIndex StandardOtdrAppletModel::pulseWidth() const
{
    return current() ? current()->pulseWidth() : QModelIndex();
}

void StandardOtdrAppletModel::setPulseWidth(const QModelIndex& index)
{
    if (current())
        current()->setPulseWidth(index);
}

QModelIndex StandardOtdrAppletModel::duration() const
{
    return current() ? current()->duration() : QModelIndex();
}

void StandardOtdrAppletModel::setDuration(const QModelIndex& index)
{
    if (current())
        current()->setDuration(index);
}

QModelIndex StandardOtdrAppletModel::macrobend() const
{
    return current() ? current()->macrobend() : QModelIndex();
}

void StandardOtdrAppletModel::setMacrobend(const QModelIndex& index)
{
    if (current())
        current()->setMacrobend(index);
}

QModelIndex StandardOtdrAppletModel::macrobendResult() const
{
    return current() ? current()->macrobendResult() : QModelIndex();
}

void StandardOtdrAppletModel::setMacrobendResult(const QModelIndex& index)
{
    if (current())
        current()->setMacrobendResult(index);
}

PulseWidthToRangeListModel* StandardOtdrAppletModel::ranges() const
{
    return current() ? current()->ranges() : nullptr;
}

QModelIndex StandardOtdrAppletModel::range() const
{
    return current() ? current()->range() : QModelIndex();
}

void StandardOtdrAppletModel::setRange(const QModelIndex& index)
{
    if (current())
        current()->setRange(index);
}

QModelIndex StandardOtdrAppletModel::resetRangeToNearest()
{
    // An invalid index may also mean that there is no current data model.
    return current() ? current()->resetRangeToNearest() : QModelIndex();
}

} // namespace Corvane
