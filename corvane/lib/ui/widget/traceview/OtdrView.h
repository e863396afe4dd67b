#pragma once
// Thread: GUI thread only; the model and the selection models live there too.

#include "corvane/CorvaneExport.h"

#include <QFrame>
#include <QItemSelection>
#include <QModelIndex>

class QItemSelectionModel;

namespace Corvane {

class OtdrModel;

/**
 * The base of every widget that shows the OTDR model. It holds the model
 * and three selection models (traces, cursor cells, events) and turns the
 * model's generic item-model signals into one virtual handler per kind of
 * node that changed: trace rows, trace data, header properties, events,
 * link information, cursors and measurements. Every handler here is empty;
 * a subclass overrides those it needs and never inspects node kinds itself.
 *
 * Setting a model creates three fresh selection models on it (owned by the
 * model) and hands them to the virtual setters, which replay their state:
 * the outgoing selection model's state is retracted and the incoming one's
 * announced through the same handlers as a live change. A subclass that
 * overrides setModel() and needs the selection models calls the base first.
 *
 * The routing slots return true when they called a handler, false when the
 * index is of no routed kind. A change whose range spans several kinds is
 * classified by its top-left index alone.
 */
class CORVANE_EXPORT OtdrView : public QFrame
{
    Q_OBJECT

public:
    explicit OtdrView(QWidget* parent = nullptr);

    virtual void setModel(OtdrModel* model);
    virtual void setTracesSelectionModel(QItemSelectionModel* selectionModel);
    virtual void setCursorsSelectionModel(QItemSelectionModel* selectionModel);
    virtual void setEventSelectionModel(QItemSelectionModel* selectionModel);

    OtdrModel* model() const { return m_model; }
    QItemSelectionModel* tracesSelectionModel() const { return m_tracesSelectionModel; }
    QItemSelectionModel* cursorsSelectionModel() const { return m_cursorsSelectionModel; }
    QItemSelectionModel* eventSelectionModel() const { return m_eventSelectionModel; }

    QModelIndex currentTraceIndex() const;
    QModelIndex currentCursorIndex() const;
    QModelIndex currentEventIndex() const;
    /// Current with the Current flag alone; an invalid index is passed on.
    void setCurrentTraceIndex(const QModelIndex& index);
    /// Current with the Current flag alone; an invalid index is ignored.
    void setCurrentCursorIndex(const QModelIndex& index);
    /// The cell (row 0 A, 1 B; column 0 position to 4 lagging end) under
    /// the current trace's cursors root; nothing without a model or a current trace.
    void setCurrentCursorIndex(int row, int column);
    void setCurrentEventIndex(const QModelIndex& index);

    QModelIndex currentEventTableRoot() const;
    QModelIndex currentCursorsRoot() const;
    QModelIndex currentMeasurementRoot() const;
    QModelIndex currentLinkRoot() const;

protected slots:
    virtual bool dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    virtual bool rowsAboutToBeInserted(const QModelIndex& parent, int start, int end);
    virtual bool rowsInserted(const QModelIndex& parent, int start, int end);
    virtual bool rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end);
    virtual bool rowsRemoved(const QModelIndex& parent, int start, int end);
    virtual bool rowsAboutToBeMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                    const QModelIndex& destinationParent, int destinationRow);
    virtual bool rowsMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                           const QModelIndex& destinationParent, int destinationRow);
    virtual bool flagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags previous);
    virtual void traceDistanceUnitsChanged(const QString& current, const QString& previous);
    virtual void traceSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    virtual void traceCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    virtual void eventSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    virtual void eventCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    /// Kept for views that show measurements as a selectable list; the base
    /// holds no selection model of measurements and connects neither.
    virtual void measurementSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    virtual void measurementCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    virtual void cursorSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    virtual void cursorCurrentChanged(const QModelIndex& current, const QModelIndex& previous);

protected:
    virtual void traceRowsAboutToBeInserted(const QModelIndex& parent, int start, int end);
    virtual void traceRowsInserted(const QModelIndex& parent, int start, int end);
    virtual void traceRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end);
    virtual void traceRowsRemoved(const QModelIndex& parent, int start, int end);
    virtual void traceRowsMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                const QModelIndex& destinationParent, int destinationRow);
    virtual void traceRowsAboutToBeMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                         const QModelIndex& destinationParent, int destinationRow);
    virtual void headerDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    virtual void traceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    virtual void eventDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    virtual void eventRowsAboutToBeInserted(const QModelIndex& parent, int start, int end);
    virtual void eventRowsInserted(const QModelIndex& parent, int start, int end);
    virtual void eventRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end);
    virtual void eventRowsRemoved(const QModelIndex& parent, int start, int end);
    virtual void eventRowsMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                const QModelIndex& destinationParent, int destinationRow);
    virtual void eventRowsAboutToBeMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                         const QModelIndex& destinationParent, int destinationRow);
    virtual void linkDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    virtual void measurementDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    virtual void measurementFlagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags previous);
    virtual void cursorDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    virtual void cursorFlagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags previous);

private:
    /// Which of the three selection models, with its two handler slots.
    struct SelectionSlot;
    void replaceSelectionModel(const SelectionSlot& slot, QItemSelectionModel* selectionModel);

    OtdrModel* m_model = nullptr;
    QItemSelectionModel* m_tracesSelectionModel = nullptr;
    QItemSelectionModel* m_cursorsSelectionModel = nullptr;
    QItemSelectionModel* m_eventSelectionModel = nullptr;
};

} // namespace Corvane
