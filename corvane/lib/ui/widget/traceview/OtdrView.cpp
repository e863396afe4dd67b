/*
 * Binds a frame to one OtdrModel and to three selection models over it (traces, cursors, events),
 * and turns their general signals into calls that name the kind of data concerned. Setting a model
 * connects its signals and installs fresh selection models, so each needs the model in place
 * first. Model signals enter through routing slots, which classify the index or parent and forward
 * to a handler. Selection signals go straight to their handlers, which are also called directly
 * when a selection model is swapped. The handlers here are empty, and the current indexes and
 * roots are looked up on each call, not cached.
 */
#include "corvane/lib/ui/widget/traceview/OtdrView.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/core/Easylogging.h"

#include <QItemSelectionModel>

namespace Corvane {

// Describes one of the three selection roles so that a single routine can swap any of them. Each
// handler appears twice, as a slot string for connect() and as a member pointer for direct calls.
// Both forms must name the same method, or a swap would notify a different handler than later
// signals do.
struct OtdrView::SelectionSlot
{
    // Names the field of the view that holds this role's selection model, not its value, so the
    // swap can both read and overwrite it.
    QItemSelectionModel* OtdrView::*member;
    const char* currentSlot;
    const char* selectionSlot;
    // The first argument is the new state and the second the previous one, for both pointers, as
    // in the Qt signals.
    void (OtdrView::*current)(const QModelIndex&, const QModelIndex&);
    void (OtdrView::*selection)(const QItemSelection&, const QItemSelection&);
};

OtdrView::OtdrView(QWidget* parent)
    : QFrame(parent)
{
}

// The new model is stored and connected before the selection models are created, because
// replaceSelectionModel() rejects any whose model is not m_model. Setting the same model again
// returns early and so keeps the present selections.
void OtdrView::setModel(OtdrModel* model)
{
    if (model == m_model)
        return;
    // Null for signal and slot drops every connection from the old model to this view, including
    // those made outside this method.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (!m_model)
        return; // the old selection models stay; their model must outlive their use
    // The signatures are matched as text at run time: a slot renamed or retyped without changing
    // its string still compiles, but the connection fails with a warning. Signals ignore the bool
    // that the routing slots return.
    connect(m_model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this, SLOT(dataChanged(QModelIndex,QModelIndex)));
    connect(m_model, SIGNAL(rowsAboutToBeRemoved(QModelIndex,int,int)), this,
            SLOT(rowsAboutToBeRemoved(QModelIndex,int,int)));
    connect(m_model, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(rowsRemoved(QModelIndex,int,int)));
    connect(m_model, SIGNAL(rowsAboutToBeInserted(QModelIndex,int,int)), this,
            SLOT(rowsAboutToBeInserted(QModelIndex,int,int)));
    connect(m_model, SIGNAL(rowsInserted(QModelIndex,int,int)), this, SLOT(rowsInserted(QModelIndex,int,int)));
    connect(m_model, SIGNAL(rowsAboutToBeMoved(QModelIndex,int,int,QModelIndex,int)), this,
            SLOT(rowsAboutToBeMoved(QModelIndex,int,int,QModelIndex,int)));
    connect(m_model, SIGNAL(rowsMoved(QModelIndex,int,int,QModelIndex,int)), this,
            SLOT(rowsMoved(QModelIndex,int,int,QModelIndex,int)));
    connect(m_model, SIGNAL(flagsChanged(QModelIndex,Qt::ItemFlags,Qt::ItemFlags)), this,
            SLOT(flagsChanged(QModelIndex,Qt::ItemFlags,Qt::ItemFlags)));
    connect(m_model, SIGNAL(distanceUnitsChanged(QString,QString)), this,
            SLOT(traceDistanceUnitsChanged(QString,QString)));
    // Three separate objects let a trace, a cursor and an event be current at the same time within
    // one model. The model is their parent and deletes them with itself; a replaced one is not
    // deleted by this view.
    setTracesSelectionModel(new QItemSelectionModel(m_model, m_model));
    setCursorsSelectionModel(new QItemSelectionModel(m_model, m_model));
    setEventSelectionModel(new QItemSelectionModel(m_model, m_model));
}

// The descriptor is static because it holds only class-level pointers and literals, so one copy
// serves every view.
void OtdrView::setTracesSelectionModel(QItemSelectionModel* selectionModel)
{
    static const SelectionSlot slot{&OtdrView::m_tracesSelectionModel,
                                    SLOT(traceCurrentChanged(QModelIndex,QModelIndex)),
                                    SLOT(traceSelectionChanged(QItemSelection,QItemSelection)),
                                    &OtdrView::traceCurrentChanged, &OtdrView::traceSelectionChanged};
    replaceSelectionModel(slot, selectionModel);
}

void OtdrView::setCursorsSelectionModel(QItemSelectionModel* selectionModel)
{
    static const SelectionSlot slot{&OtdrView::m_cursorsSelectionModel,
                                    SLOT(cursorCurrentChanged(QModelIndex,QModelIndex)),
                                    SLOT(cursorSelectionChanged(QItemSelection,QItemSelection)),
                                    &OtdrView::cursorCurrentChanged, &OtdrView::cursorSelectionChanged};
    replaceSelectionModel(slot, selectionModel);
}

void OtdrView::setEventSelectionModel(QItemSelectionModel* selectionModel)
{
    static const SelectionSlot slot{&OtdrView::m_eventSelectionModel,
                                    SLOT(eventCurrentChanged(QModelIndex,QModelIndex)),
                                    SLOT(eventSelectionChanged(QItemSelection,QItemSelection)),
                                    &OtdrView::eventCurrentChanged, &OtdrView::eventSelectionChanged};
    replaceSelectionModel(slot, selectionModel);
}

// Swaps one role's selection model and makes the handlers see the swap as ordinary changes. With
// row 2 selected and current in the old one and row 5 in the new, the calls are selection(none,
// 2), current(invalid, 2), selection(5, none), current(5, invalid). A null argument is ignored, so
// a role once filled is not emptied here.
void OtdrView::replaceSelectionModel(const SelectionSlot& slot, QItemSelectionModel* selectionModel)
{
    if (!selectionModel)
        return;
    // A selection model over another model would deliver indexes that m_model cannot classify. A
    // rejected one is left untouched with the caller.
    if (selectionModel->model() != static_cast<QAbstractItemModel*>(m_model)) {
        CLOG(WARNING, "ui-traceview") << "failed to set a selection model with a different model than the view";
        return;
    }
    // A reference to the field itself, so the assignment below changes the view and not a local
    // copy.
    QItemSelectionModel*& held = this->*slot.member;
    if (selectionModel == held)
        return;
    // The old state is withdrawn while the field still holds the old selection model, so a handler
    // that asks for the current index gets the one being withdrawn. Disconnecting first keeps
    // later changes to the old selection model from reaching this view.
    if (QItemSelectionModel* old = held) {
        disconnect(old, nullptr, this, nullptr);
        const QItemSelection oldSelection = old->selection();
        if (!oldSelection.isEmpty())
            (this->*slot.selection)(QItemSelection(), oldSelection);
        const QModelIndex oldCurrent = old->currentIndex();
        if (oldCurrent.isValid())
            (this->*slot.current)(QModelIndex(), oldCurrent);
    }
    // Stored and connected before the new state is announced: handlers that ask for the current
    // index already get the new one, and changes they make arrive as signals.
    held = selectionModel;
    connect(selectionModel, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this, slot.currentSlot);
    connect(selectionModel, SIGNAL(selectionChanged(QItemSelection,QItemSelection)), this, slot.selectionSlot);
    const QItemSelection selection = selectionModel->selection();
    if (!selection.isEmpty())
        (this->*slot.selection)(selection, QItemSelection());
    const QModelIndex current = selectionModel->currentIndex();
    if (current.isValid())
        (this->*slot.current)(current, QModelIndex());
}

// Current indexes

QModelIndex OtdrView::currentTraceIndex() const
{
    return m_tracesSelectionModel ? m_tracesSelectionModel->currentIndex() : QModelIndex();
}

QModelIndex OtdrView::currentCursorIndex() const
{
    return m_cursorsSelectionModel ? m_cursorsSelectionModel->currentIndex() : QModelIndex();
}

QModelIndex OtdrView::currentEventIndex() const
{
    return m_eventSelectionModel ? m_eventSelectionModel->currentIndex() : QModelIndex();
}

// An invalid index is passed on, unlike in the cursor and event setters, which ignore it. The
// Current flag alone moves the current index and leaves the selection as it is.
void OtdrView::setCurrentTraceIndex(const QModelIndex& index)
{
    if (m_tracesSelectionModel)
        m_tracesSelectionModel->setCurrentIndex(index, QItemSelectionModel::Current);
}

void OtdrView::setCurrentCursorIndex(const QModelIndex& index)
{
    if (m_cursorsSelectionModel && index.isValid())
        m_cursorsSelectionModel->setCurrentIndex(index, QItemSelectionModel::Current);
}

void OtdrView::setCurrentCursorIndex(int row, int column)
{
    // Without a current trace there is no cursors root, and the row and
    // column would name a trace row instead of a cursor cell.
    const QModelIndex root = currentCursorsRoot();
    // If the model has no such cell and returns an invalid index, the overload drops it and the
    // current cursor stays.
    if (m_model && root.isValid())
        setCurrentCursorIndex(m_model->index(row, column, root));
}

void OtdrView::setCurrentEventIndex(const QModelIndex& index)
{
    if (m_eventSelectionModel && index.isValid())
        m_eventSelectionModel->setCurrentIndex(index, QItemSelectionModel::Current);
}

// Depends on the current trace, so a root fetched earlier may belong to another trace once the
// current one changes. The three lookups below work the same way.
QModelIndex OtdrView::currentEventTableRoot() const
{
    return m_model ? m_model->eventTableRoot(currentTraceIndex()) : QModelIndex();
}

QModelIndex OtdrView::currentCursorsRoot() const
{
    return m_model ? m_model->cursorsRoot(currentTraceIndex()) : QModelIndex();
}

QModelIndex OtdrView::currentMeasurementRoot() const
{
    return m_model ? m_model->measurementRoot(currentTraceIndex()) : QModelIndex();
}

QModelIndex OtdrView::currentLinkRoot() const
{
    return m_model ? m_model->linkInformationRoot(currentTraceIndex()) : QModelIndex();
}

// Routing

bool OtdrView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Only topLeft is classified, and the whole range goes to the first kind that matches, so a
    // range is taken to hold one kind. The result tells a direct caller whether a handler was
    // called.
    if (!m_model)
        return false;
    if (m_model->isMeasurementIndex(topLeft))
        measurementDataChanged(topLeft, bottomRight);
    else if (m_model->isCursorIndex(topLeft))
        cursorDataChanged(topLeft, bottomRight);
    else if (m_model->isDataIndex(topLeft))
        traceDataChanged(topLeft, bottomRight);
    else if (m_model->isHeaderPropertyIndex(topLeft))
        headerDataChanged(topLeft, bottomRight);
    else if (m_model->isEventIndex(topLeft))
        eventDataChanged(topLeft, bottomRight);
    else if (m_model->isLinkInformationIndex(topLeft))
        linkDataChanged(topLeft, bottomRight);
    else
        return false;
    return true;
}

// The parent decides the kind: rows without a parent are traces, rows under an event table root
// are events, and others give false. Inserting rows 3 to 4 under an event table root calls
// eventRowsAboutToBeInserted(parent, 3, 4); both ends are inclusive.
bool OtdrView::rowsAboutToBeInserted(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid())
        traceRowsAboutToBeInserted(parent, start, end);
    else if (m_model && m_model->isEventTableRoot(parent))
        eventRowsAboutToBeInserted(parent, start, end);
    else
        return false;
    return true;
}

bool OtdrView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid())
        traceRowsInserted(parent, start, end);
    else if (m_model && m_model->isEventTableRoot(parent))
        eventRowsInserted(parent, start, end);
    else
        return false;
    return true;
}

// The rows still exist at this point, so a handler can read their data here for the last time.
bool OtdrView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid())
        traceRowsAboutToBeRemoved(parent, start, end);
    else if (m_model && m_model->isEventTableRoot(parent))
        eventRowsAboutToBeRemoved(parent, start, end);
    else
        return false;
    return true;
}

// The rows are gone and start and end are their former positions: after removing 1 to 2 of five
// rows, the former row 3 is row 1.
bool OtdrView::rowsRemoved(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid())
        traceRowsRemoved(parent, start, end);
    else if (m_model && m_model->isEventTableRoot(parent))
        eventRowsRemoved(parent, start, end);
    else
        return false;
    return true;
}

// The source parent alone picks the handler; the destination is only passed along. By Qt's
// convention the destination row counts positions before the move, so moving row 0 to just below
// row 1 under one parent gives 2, not 1.
bool OtdrView::rowsAboutToBeMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                  const QModelIndex& destinationParent, int destinationRow)
{
    if (!sourceParent.isValid())
        traceRowsAboutToBeMoved(sourceParent, sourceStart, sourceEnd, destinationParent, destinationRow);
    else if (m_model && m_model->isEventTableRoot(sourceParent))
        eventRowsAboutToBeMoved(sourceParent, sourceStart, sourceEnd, destinationParent, destinationRow);
    else
        return false;
    return true;
}

bool OtdrView::rowsMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                         const QModelIndex& destinationParent, int destinationRow)
{
    if (!sourceParent.isValid())
        traceRowsMoved(sourceParent, sourceStart, sourceEnd, destinationParent, destinationRow);
    else if (m_model && m_model->isEventTableRoot(sourceParent))
        eventRowsMoved(sourceParent, sourceStart, sourceEnd, destinationParent, destinationRow);
    else
        return false;
    return true;
}

// Only measurement and cursor indexes are routed. Both flag arguments have the same type, so the
// compiler would not notice them being swapped.
bool OtdrView::flagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags previous)
{
    if (!m_model)
        return false;
    if (m_model->isMeasurementIndex(index))
        measurementFlagsChanged(index, current, previous);
    else if (m_model->isCursorIndex(index))
        cursorFlagsChanged(index, current, previous);
    else
        return false;
    return true;
}

// Handlers: nothing in the base.

void OtdrView::traceDistanceUnitsChanged(const QString&, const QString&) {}
// Selection and current handlers for traces, cursors and events also run during a swap of
// selection models, with an empty or invalid argument on one side, so an override must cope with
// either being empty.
void OtdrView::traceSelectionChanged(const QItemSelection&, const QItemSelection&) {}
void OtdrView::traceCurrentChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::eventSelectionChanged(const QItemSelection&, const QItemSelection&) {}
void OtdrView::eventCurrentChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::measurementSelectionChanged(const QItemSelection&, const QItemSelection&) {}
void OtdrView::measurementCurrentChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::cursorSelectionChanged(const QItemSelection&, const QItemSelection&) {}
void OtdrView::cursorCurrentChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::traceRowsAboutToBeInserted(const QModelIndex&, int, int) {}
void OtdrView::traceRowsInserted(const QModelIndex&, int, int) {}
void OtdrView::traceRowsAboutToBeRemoved(const QModelIndex&, int, int) {}
void OtdrView::traceRowsRemoved(const QModelIndex&, int, int) {}
void OtdrView::traceRowsMoved(const QModelIndex&, int, int, const QModelIndex&, int) {}
void OtdrView::traceRowsAboutToBeMoved(const QModelIndex&, int, int, const QModelIndex&, int) {}
void OtdrView::headerDataChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::traceDataChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::eventDataChanged(const QModelIndex&, const QModelIndex&) {}
// The parent may be the event table of a trace that is not current, since routing checks only its
// kind. An override that shows just the current trace has to compare it with
// currentEventTableRoot().
void OtdrView::eventRowsAboutToBeInserted(const QModelIndex&, int, int) {}
void OtdrView::eventRowsInserted(const QModelIndex&, int, int) {}
void OtdrView::eventRowsAboutToBeRemoved(const QModelIndex&, int, int) {}
void OtdrView::eventRowsRemoved(const QModelIndex&, int, int) {}
void OtdrView::eventRowsMoved(const QModelIndex&, int, int, const QModelIndex&, int) {}
void OtdrView::eventRowsAboutToBeMoved(const QModelIndex&, int, int, const QModelIndex&, int) {}
void OtdrView::linkDataChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::measurementDataChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::measurementFlagsChanged(const QModelIndex&, Qt::ItemFlags, Qt::ItemFlags) {}
// As with events, the index can belong to any trace's cursors, not only to those under
// currentCursorsRoot().
void OtdrView::cursorDataChanged(const QModelIndex&, const QModelIndex&) {}
void OtdrView::cursorFlagsChanged(const QModelIndex&, Qt::ItemFlags, Qt::ItemFlags) {}

} // namespace Corvane
