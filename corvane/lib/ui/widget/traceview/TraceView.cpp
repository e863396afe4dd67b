/*
 * Shows the traces of an OtdrModel in a graphics view and keeps plot and model in step in both
 * directions. Model signals insert, remove and refresh panes and event markers, and pane n has to
 * stand for model row n, since both are looked up by number. A cursor move runs through one slot
 * per line to writeBack(), which edits the current trace's cells; changed cells return through
 * applyCursorCell(). Two flags keep either direction from answering the other, and a third holds
 * back selection changes while trace rows are being removed.
 */
#include "corvane/lib/ui/widget/traceview/TraceView.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/ui/FocusFrame.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/ui/widget/traceview/PlotGrid.h"
#include "corvane/lib/ui/widget/traceview/StyleSheetableTraceViewStyle.h"
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace Corvane {

namespace {

/// Cursors by model cell: row 0 set A, 1 set B; column 0 the position, 1 to
/// 4 the leading begin and end and the lagging begin and end offsets.
PlotCursor* cursorOfCell(const TracePlot* plot, int row, int column)
{
    return plot->plotCursors()->cursorAt(row, column);
}

/// The event type a marker was built for (a dynamic property of the marker).
const char* const builtForType = "eventTypeBuiltFor";

// The plot's view, which shows the focus as every control does: a frame in
// the highlight colour along its edge.
class FocusFramedView : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override
    {
        // Qt's raster engine (5.15) draws cosmetic lines (the grid, the
        // axes, the cursors) tens of times faster when the painter has a
        // clip rectangle than when it has no clip at all; the rectangle
        // being drawn clips nothing away. The items are drawn by the same
        // painter, so the clip holds for them too.
        if (!painter->hasClipping())
            painter->setClipRect(rect);
        QGraphicsView::drawBackground(painter, rect);
    }

    void drawForeground(QPainter* painter, const QRectF& rect) override
    {
        QGraphicsView::drawForeground(painter, rect);
        painter->save();
        // The frame is given in viewport pixels, while the painter still maps scene coordinates
        // here, so the transform is dropped for the frame alone and put back afterwards.
        painter->resetTransform();
        drawFocusFrame(painter, this, viewport()->rect());
        painter->restore();
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QGraphicsView::focusInEvent(event);
        // The frame belongs to no item, and with minimal viewport updates a focus change alone
        // need not repaint it, so the whole viewport is redrawn.
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QGraphicsView::focusOutEvent(event);
        viewport()->update();
    }
};

} // namespace

TraceView::TraceView(QWidget* parent)
    : OtdrView(parent)
    , m_view(new FocusFramedView(this))
    , m_plot(new TracePlot)
{
    // The string connections spell the type with its namespace, so it is registered under exactly
    // that name, which Qt looks up when such a signal has to be queued.
    qRegisterMetaType<TraceMeasurementMode>("Corvane::TraceMeasurementMode");
    auto* scene = new QGraphicsScene(this);
    scene->setBackgroundBrush(QColor(0, 0, 0, 255));
    m_view->setScene(scene);
    m_view->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    m_view->setOptimizationFlag(QGraphicsView::DontSavePainterState, true);
    m_view->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setContentsMargins(0, 0, 0, 0);
    scene->addItem(m_plot);
    // Without sticky focus, a click on an empty spot of the scene would clear the focus item and
    // the plot would stop getting keys.
    scene->setStickyFocus(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 0);
    m_plot->setViewWidget(this);
    m_plot->setContentsMargins(0, 0, 0, 0);
    m_plot->setFocus(Qt::OtherFocusReason);
    setTraceViewStyle(new StyleSheetableTraceViewStyle(this));
    m_viewportManager = new ViewportManager(m_plot, m_plot);
    updatePlotVisibility();
    setFrameStyle(6);
    // Focus given to this frame goes on to the graphics view, which draws the focus frame and
    // passes keys to the scene's focus item.
    setFocusProxy(m_view);
    // Wheel events reach the view through its viewport.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
}

TraceView::~TraceView()
{
    // The plot's items refer to the style, a child of this view.
    delete m_plot;
}

// Forwarding

TraceViewStyle* TraceView::traceViewStyle() const
{
    return m_plot->traceViewStyle();
}

void TraceView::setTraceViewStyle(TraceViewStyle* style)
{
    if (style == m_plot->traceViewStyle())
        return;
    m_plot->setTraceViewStyle(style);
    // The widget style sets this view up afresh once the plot has its new trace view style.
    // Passing the style already in use returns before this work.
    this->style()->unpolish(this);
    this->style()->polish(this);
}

ViewportManager::ViewMode TraceView::viewMode() const
{
    return m_viewportManager->viewMode();
}

void TraceView::setViewMode(ViewportManager::ViewMode mode)
{
    m_viewportManager->setViewMode(mode);
    // The signal goes out on each call, even when the mode was already set.
    emit viewModeChanged(mode);
}

ViewportManager::KeyMode TraceView::keyMode() const
{
    return m_viewportManager->keyMode();
}

void TraceView::setKeyMode(ViewportManager::KeyMode mode)
{
    m_viewportManager->setKeyMode(mode);
}

QRectF TraceView::emptyContentsRect() const
{
    return m_viewportManager->emptyContentsRect();
}

void TraceView::setEmptyContentsRect(const QRectF& rect)
{
    m_viewportManager->setEmptyContentsRect(rect);
}

void TraceView::setViewRect(const QRectF& rect)
{
    m_viewportManager->reset(rect);
}

QRectF TraceView::viewRect() const
{
    // The answer is the union of the visible panes, not the rectangle last given to setViewRect().
    return m_plot->contentsRect();
}

void TraceView::setEventMarkersVisible(bool visible)
{
    m_plot->setEventPaneVisible(visible);
}

bool TraceView::isEventMarkersVisible() const
{
    return m_plot->isEventPaneVisible();
}

int TraceView::measurementMode() const
{
    return m_plot->measurementMode();
}

bool TraceView::canZoomOut() const
{
    return m_viewportManager->canZoomOut();
}

bool TraceView::canZoomOutHorizontally() const
{
    return m_viewportManager->canZoomOutHorizontally();
}

bool TraceView::canZoomOutVertically() const
{
    return m_viewportManager->canZoomOutVertically();
}

TracePane* TraceView::paneAt(const QModelIndex& index) const
{
    // An index inside a trace is first led up to that trace's own row, which is also the number of
    // its pane. An invalid root has row -1, for which the plot's list lookup gives null.
    return model() ? m_plot->paneAt(model()->traceRoot(index).row()) : nullptr;
}

void TraceView::zoomInHorizontally()
{
    m_viewportManager->zoomInHorizontally();
}

void TraceView::zoomOutHorizontally()
{
    m_viewportManager->zoomOutHorizontally();
}

void TraceView::zoomInVertically()
{
    m_viewportManager->zoomInVertically();
}

void TraceView::zoomOutVertically()
{
    m_viewportManager->zoomOutVertically();
}

void TraceView::centerOnLeftCursor()
{
    m_viewportManager->centerOnLeftCursor();
}

void TraceView::centerOnRightCursor()
{
    m_viewportManager->centerOnRightCursor();
}

void TraceView::setMeasurementMode(TraceMeasurementMode measurementMode)
{
    // The plot changes first, so that during the repolish measurementMode() already gives the new
    // mode.
    m_plot->setMeasurementMode(measurementMode);
    style()->unpolish(this);
    style()->polish(this);
}

// The model

void TraceView::connectCursors(bool connected)
{
    // The table is indexed by cursor set and line, the same pair as the row and column of the
    // model cell: handlers[1][3] is the slot that writes cell (1, 3). The order of the entries
    // therefore has to match the write-back slots further down.
    static const char* const handlers[2][5] = {
        {SLOT(cursorLeftPositionChanged(qreal)), SLOT(cursorLeftLeadingBeginChanged(qreal)),
         SLOT(cursorLeftLeadingEndChanged(qreal)), SLOT(cursorLeftLaggingBeginChanged(qreal)),
         SLOT(cursorLeftLaggingEndChanged(qreal))},
        {SLOT(cursorRightPositionChanged(qreal)), SLOT(cursorRightLeadingBeginChanged(qreal)),
         SLOT(cursorRightLeadingEndChanged(qreal)), SLOT(cursorRightLaggingBeginChanged(qreal)),
         SLOT(cursorRightLaggingEndChanged(qreal))}};
    PlotCursors* cursors = m_plot->plotCursors();
    for (int pane = 0; pane < 2; ++pane) {
        for (int line = 0; line < 5; ++line) {
            PlotCursor* cursor = cursors->cursorAt(pane, line);
            const char* signal = line == 0 ? SIGNAL(valueChanged(qreal)) : SIGNAL(offsetChanged(qreal));
            if (connected)
                connect(cursor, signal, this, handlers[pane][line], Qt::UniqueConnection);
            else
                disconnect(cursor, signal, this, handlers[pane][line]);
        }
    }
    const char* current = SIGNAL(currentChanged(Corvane::PlotCursor*,Corvane::PlotCursor*));
    if (connected)
        connect(cursors, current, this, SLOT(currentCursorChanged(Corvane::PlotCursor*)), Qt::UniqueConnection);
    else
        disconnect(cursors, current, this, SLOT(currentCursorChanged(Corvane::PlotCursor*)));
}

void TraceView::setModel(OtdrModel* newModel)
{
    if (newModel == model())
        return;
    // The cursors are cut off before the new model's values are applied and joined again only
    // after that. Otherwise placing them would write half-loaded positions into the new model.
    // With a null model they stay unconnected.
    connectCursors(false);
    if (model())
        disconnect(model(), SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this,
                   SLOT(setMeasurementMode(Corvane::TraceMeasurementMode)));
    OtdrView::setModel(newModel);
    if (newModel) {
        loadTraces();
        m_plot->setDistanceUnits(newModel->distanceUnits());
        connect(newModel, SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this,
                SLOT(setMeasurementMode(Corvane::TraceMeasurementMode)));
        setMeasurementMode(newModel->measurementMode());
        // Without a current trace the root is invalid, and each of the cells then resets its
        // cursor to 0.
        const QModelIndex root = currentCursorsRoot();
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 5; ++column)
                applyCursorCell(row, column, root.isValid() ? newModel->index(row, column, root) : QModelIndex());
        }
        connectCursors(true);
        updateAllCursorsFromFlags();
    }
    updatePlotVisibility();
}

// Places one cursor from one model cell. Rows other than 0 and 1 are ignored, and an invalid cell
// counts as 0. The write-back is not held off here: setModel() does that by disconnecting the
// cursors, traceCurrentChanged() and cursorDataChanged() by clearing the flag.
void TraceView::applyCursorCell(int row, int column, const QModelIndex& cell)
{
    PlotCursor* cursor = row >= 0 && row < 2 ? cursorOfCell(m_plot, row, column) : nullptr;
    if (!cursor)
        return;
    const qreal value = cell.isValid() ? cell.data(Qt::EditRole).toReal() : 0.0;
    // The casts rest on the layout of the cursor sets: column 0 holds a main cursor, the columns
    // after it offset cursors.
    if (column == 0)
        static_cast<MainPlotCursor*>(cursor)->setValue(value);
    else
        static_cast<OffsetPlotCursor*>(cursor)->setOffset(value);
}

void TraceView::insertEventMarker(TracePane* pane, const QModelIndex& eventIndex)
{
    if (!pane || !pane->eventsPane())
        return;
    const int k = eventIndex.row();
    auto* event = eventIndex.data(38).value<TraceEvent*>();
    pane->eventsPane()->insert(k, event);
    if (TraceEventMarker* marker = pane->eventsPane()->marker(k)) {
        // The type is noted on the marker so that eventDataChanged() can later tell a real change
        // of type from a mere change of icon. Without an event there is nothing to note, and the
        // first one seen there leads to a rebuild.
        if (event)
            marker->setProperty(builtForType, int(event->type()));
        marker->setEventIcon(eventIndex.data(Qt::DecorationRole).value<QIcon>());
        marker->setEventIndex(k);
    }
}

// Each marker carries its own event row, which goes stale when markers before it come or go. The
// markers from the given one to the last are numbered anew by their place in the pane.
void TraceView::renumberMarkers(TracePane* pane, int from)
{
    if (!pane || !pane->eventsPane())
        return;
    for (int k = from; k < pane->eventsPane()->count(); ++k)
        pane->eventsPane()->marker(k)->setEventIndex(k);
}

// Makes the pane for a model row that already exists, then a marker for each event the trace
// brings along; later events arrive through eventRowsInserted(). Rows have to be inserted in
// ascending order, so that the pane lands at its row's number.
void TraceView::insertTraceRow(int row)
{
    const QModelIndex traceIndex = model()->index(row, 0);
    auto* trace = traceIndex.data(34).value<Trace*>();
    m_plot->insertTrace(row, trace);
    TracePane* pane = m_plot->paneAt(row);
    const QModelIndex events = model()->eventTableRoot(traceIndex);
    for (int k = 0; events.isValid() && k < model()->rowCount(events); ++k)
        insertEventMarker(pane, model()->index(k, 0, events));
}

// A pane is visible while its trace is current or selected. Without a selection model its
// visibility is left as it is.
void TraceView::showPaneFor(int row)
{
    QItemSelectionModel* selection = tracesSelectionModel();
    TracePane* pane = m_plot->paneAt(row);
    if (!selection || !pane)
        return;
    const QModelIndex traceIndex = model()->index(row, 0);
    const bool current = selection->currentIndex() == traceIndex;
    if (current)
        m_plot->setCurrentTrace(row);
    pane->setVisible(current || selection->isSelected(traceIndex));
}

void TraceView::loadTraces()
{
    // The old panes go first, so that numbering starts at 0 and pane and row numbers agree from
    // the first insertion on.
    m_plot->clearTraces();
    if (!model())
        return;
    for (int row = 0; row < model()->rowCount(); ++row) {
        insertTraceRow(row);
        showPaneFor(row);
    }
}

void TraceView::setTracesSelectionModel(QItemSelectionModel* selectionModel)
{
    if (selectionModel == tracesSelectionModel())
        return;
    OtdrView::setTracesSelectionModel(selectionModel);
    // The base class has the last word on the new selection model. If it kept another one, the
    // panes already match that one and nothing is shown or hidden.
    if (tracesSelectionModel() != selectionModel || !model())
        return;
    for (int row = 0; row < model()->rowCount(); ++row)
        showPaneFor(row);
}

void TraceView::traceSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // While rows go, the announced rows are numbered as before the removal
    // and the panes already as after it; traceRowsRemoved() catches up.
    if (!model() || m_removingTraces)
        return;
    // A selection lists cells of each selected column and may include rows of nested tables, whose
    // numbers would hit the wrong pane; only trace indexes count. Hiding comes before showing, so
    // a trace found in both lists ends up visible.
    for (const QModelIndex& index : deselected.indexes()) {
        if (model()->isTraceIndex(index)) {
            if (TracePane* pane = m_plot->paneAt(index.row()))
                pane->hide();
        }
    }
    for (const QModelIndex& index : selected.indexes()) {
        if (model()->isTraceIndex(index)) {
            if (TracePane* pane = m_plot->paneAt(index.row()))
                pane->show();
        }
    }
}

void TraceView::traceCurrentChanged(const QModelIndex& current, const QModelIndex&)
{
    if (m_removingTraces)
        return;
    // Here -1 stands for no current trace. The cursors keep their places, as there are no cells to
    // read.
    if (!current.isValid()) {
        m_plot->setCurrentTrace(-1);
        return;
    }
    m_plot->setCurrentTrace(current.row());
    // The plot's cursors are one set for every trace: they show the
    // newly current trace's own places, not those the last trace left.
    // Nothing is written back, since the model holds these places already.
    const bool writeBack = m_cursorWriteBackEnabled;
    // The former value is put back at the end, not simply true, so a caller that had already
    // switched the write-back off finds it still off.
    m_cursorWriteBackEnabled = false;
    const QModelIndex root = currentCursorsRoot();
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column)
            applyCursorCell(row, column, root.isValid() ? model()->index(row, column, root) : QModelIndex());
    }
    m_cursorWriteBackEnabled = writeBack;
    // The flags belong to the cells, so another trace can have other cursors enabled, editable or
    // selectable.
    updateAllCursorsFromFlags();
}

void TraceView::traceRowsInserted(const QModelIndex&, int start, int end)
{
    updatePlotVisibility();
    // Going upwards keeps panes and rows aligned: with rows 1 and 2 new, the old pane 1 moves to 2
    // and then to 3, where its trace now is.
    for (int row = start; row <= end; ++row) {
        insertTraceRow(row);
        showPaneFor(row);
    }
    m_plot->plotCursors()->show();
}

void TraceView::traceRowsAboutToBeRemoved(const QModelIndex&, int start, int end)
{
    // The selection model may hear of the removal after this view: when the
    // current row goes, it then names its successor in the old numbering
    // (row 1 for the row that is about to become row 0), which the panes
    // left here no longer follow.
    m_removingTraces = true;
    // Going downwards keeps the remaining numbers valid. For rows 1 to 2, pane 2 goes and then
    // pane 1; the other way round, removing 1 would turn the old pane 3 into pane 2, and the wrong
    // trace would vanish.
    for (int row = end; row >= start; --row)
        m_plot->removeTrace(row);
}

void TraceView::traceRowsRemoved(const QModelIndex&, int, int)
{
    // The flag has to fall before the call at the end, since traceCurrentChanged() returns at once
    // while it is set.
    m_removingTraces = false;
    updatePlotVisibility();
    // The selection model's indexes are persistent: by now they name the
    // rows as they are, and so do the panes.
    if (!model())
        return;
    for (int row = 0; row < model()->rowCount(); ++row)
        showPaneFor(row);
    // Current changes announced during the removal were dropped, so the final one is applied here,
    // along with the cursor places of its trace.
    traceCurrentChanged(currentTraceIndex(), QModelIndex());
}

void TraceView::updatePlotVisibility()
{
    if (m_plot->grid())
        m_plot->grid()->show();
    m_plot->globalView()->hide();
    // Cursors need a trace to measure: they are shown only when the model has at least one row.
    m_plot->plotCursors()->setVisible(model() && model()->rowCount() > 0);
}

// Events

void TraceView::eventRowsInserted(const QModelIndex& parent, int start, int end)
{
    TracePane* pane = paneAt(parent);
    if (!pane)
        return;
    for (int k = start; k <= end; ++k)
        insertEventMarker(pane, model()->index(k, 0, parent));
    // The old markers behind the new ones have moved up. With rows 2 to 3 inserted, the former
    // marker 2 is now number 4, which is where renumbering starts.
    renumberMarkers(pane, end + 1);
}

void TraceView::eventRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The markers go with their rows, and the following ones close up.
    TracePane* pane = paneAt(parent);
    if (!pane || !pane->eventsPane())
        return;
    // The highest marker goes first so that the lower numbers still fit. With rows 2 to 3 of six
    // removed, the former marker 4 becomes 2 and renumbering starts there. The model still holds
    // the rows at this point, so the markers are ahead of it until the removal is done.
    for (int k = end; k >= start; --k)
        pane->eventsPane()->remove(k);
    renumberMarkers(pane, start);
}

void TraceView::eventDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    TracePane* pane = paneAt(topLeft);
    if (!pane || !pane->eventsPane())
        return;
    for (const QModelIndex& index : QItemSelection(topLeft, bottomRight).indexes()) {
        const int row = index.row();
        if (!pane->eventsPane()->marker(row))
            continue;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // The marker is fetched again for each cell, because an earlier cell of the same range may
        // have had it rebuilt.
        TraceEventMarker* marker = pane->eventsPane()->marker(row);
        switch (index.column()) {
        case 0:
            // The model announces the type column for every change that
            // alters the icon (placement, cause, anomalies as well): only a
            // new type builds a new marker.
            if (marker->traceEvent() && marker->property(builtForType) != int(marker->traceEvent()->type())) {
                pane->eventsPane()->rebuild(row);
                // The old pointer is not used after the rebuild. The new marker lacks the noted
                // type and the event row, so both are set again; without the type, the next change
                // would rebuild it once more.
                marker = pane->eventsPane()->marker(row);
                marker->setProperty(builtForType, int(marker->traceEvent()->type()));
                marker->setEventIndex(row);
            }
            marker->setEventIcon(icon);
            break;
        case 13:
        case 14:
        case 15:
            marker->setEventIcon(icon);
            break;
        default:
            break;
        }
    }
}

// Gives an empty current trace a sensible view: the range cell of its header sets the width. A
// range of 40 makes the view 0 to 40 across and 0 to 35 down. A trace that has data keeps its
// view.
void TraceView::headerDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    const int r = OtdrModel::headerRow("range");
    if (r < topLeft.row() || r > bottomRight.row() || !model())
        return;
    const QModelIndex traceIndex = model()->traceRoot(topLeft.parent());
    if (traceIndex != currentTraceIndex())
        return;
    const Trace* trace = model()->at(traceIndex);
    if (!trace || !trace->isEmpty())
        return;
    const qreal range = model()->index(r, 0, topLeft.parent()).data(Qt::EditRole).toReal();
    setViewRect(QRectF(0, 0, range, 35.0));
}

void TraceView::traceDistanceUnitsChanged(const QString& current, const QString&)
{
    // The plot learns the units first; then the cells are read again, so that the cursors stand
    // where the model now reports them.
    m_plot->setDistanceUnits(current);
    const QModelIndex root = currentCursorsRoot();
    if (model() && root.isValid()) {
        for (int row = 0; row < model()->rowCount(root); ++row) {
            for (int column = 0; column < model()->columnCount(root); ++column)
                applyCursorCell(row, column, model()->index(row, column, root));
        }
    }
    update();
}

// Cursors

void TraceView::cursorDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Moving a cursor makes it signal its new place, which would be written straight back into the
    // model while it is still announcing the change.
    m_cursorWriteBackEnabled = false;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            const QModelIndex cell = row == topLeft.row() && column == topLeft.column()
                                         ? topLeft
                                         : model()->index(row, column, topLeft.parent());
            applyCursorCell(row, column, cell);
        }
    }
    m_cursorWriteBackEnabled = true;
}

// A cursor move goes to the current trace, whichever it is at that moment. It is dropped when
// there is no current trace or while model values are being applied.
void TraceView::writeBack(int row, int column, qreal value)
{
    const QModelIndex root = currentCursorsRoot();
    if (!m_cursorWriteBackEnabled || !model() || !root.isValid())
        return;
    model()->setData(model()->index(row, column, root), QVariant(value), Qt::EditRole);
}

// The cursor signals carry only a number, not which line moved, so each line has its own slot that
// supplies the cell: the row is the set, left 0 and right 1, and the column is the line.
void TraceView::cursorLeftPositionChanged(qreal value)
{
    writeBack(0, 0, value);
}

void TraceView::cursorLeftLeadingBeginChanged(qreal offset)
{
    writeBack(0, 1, offset);
}

void TraceView::cursorLeftLeadingEndChanged(qreal offset)
{
    writeBack(0, 2, offset);
}

void TraceView::cursorLeftLaggingBeginChanged(qreal offset)
{
    writeBack(0, 3, offset);
}

void TraceView::cursorLeftLaggingEndChanged(qreal offset)
{
    writeBack(0, 4, offset);
}

void TraceView::cursorRightPositionChanged(qreal value)
{
    writeBack(1, 0, value);
}

void TraceView::cursorRightLeadingBeginChanged(qreal offset)
{
    writeBack(1, 1, offset);
}

void TraceView::cursorRightLeadingEndChanged(qreal offset)
{
    writeBack(1, 2, offset);
}

void TraceView::cursorRightLaggingBeginChanged(qreal offset)
{
    writeBack(1, 3, offset);
}

void TraceView::cursorRightLaggingEndChanged(qreal offset)
{
    writeBack(1, 4, offset);
}

void TraceView::currentCursorChanged(PlotCursor* cursor)
{
    // The model answers only a write-back that changes its current cell;
    // the flag waits for that answer and for nothing else.
    const QModelIndex root = currentCursorsRoot();
    const QModelIndex cell = cursor && model() && root.isValid()
                                 ? model()->index(cursor->index().pane(), cursor->index().line(), root)
                                 : QModelIndex();
    // Asking for the cell that is already current would bring no answer, and the flag would then
    // swallow a later, real change.
    if (!cell.isValid() || cell == currentCursorIndex())
        return;
    // The flag is raised before the call because the answer can arrive within it;
    // cursorCurrentChanged() lowers it again.
    m_skipNextCursorCurrentChange = true;
    setCurrentCursorIndex(cell);
}

void TraceView::cursorCurrentChanged(const QModelIndex& current, const QModelIndex&)
{
    if (m_skipNextCursorCurrentChange) {
        m_skipNextCursorCurrentChange = false;
        return;
    }
    m_plot->plotCursors()->setCurrent(current.isValid() ? cursorOfCell(m_plot, current.row(), current.column())
                                                        : nullptr);
}

void TraceView::cursorSelectionChanged(const QItemSelection&, const QItemSelection&)
{
}

void TraceView::updateCursorFromFlags(const QModelIndex& index, Qt::ItemFlags flags)
{
    PlotCursor* cursor = cursorOfCell(m_plot, index.row(), index.column());
    if (!cursor)
        return;
    // Each of the three states is set both ways, so a flag missing from the cell also switches the
    // cursor's state off.
    cursor->setEnabled(flags & Qt::ItemIsEnabled);
    cursor->setEditable(flags & Qt::ItemIsEditable);
    cursor->setSelectable(flags & Qt::ItemIsSelectable);
}

void TraceView::updateCursorFromFlags(const QModelIndex& index)
{
    // Without a model the flags are empty, which leaves the cursor disabled, read-only and not
    // selectable.
    updateCursorFromFlags(index, model() ? model()->flags(index) : Qt::ItemFlags());
}

void TraceView::updateAllCursorsFromFlags()
{
    const QModelIndex root = currentCursorsRoot();
    if (!model() || !root.isValid())
        return;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column)
            updateCursorFromFlags(model()->index(row, column, root));
    }
}

void TraceView::cursorFlagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags)
{
    updateCursorFromFlags(index, current);
}

// Widget

bool TraceView::eventFilter(QObject* watched, QEvent* event)
{
    // One notch, one step: a wheel event that moved the current cursor is
    // taken here, so the scene does not scroll the cursor a second time.
    if ((watched == m_view || watched == m_view->viewport()) && event->type() == QEvent::Wheel) {
        // One notch is 120 units, and the division drops the remainder: 240 gives 2 steps, -120
        // gives -1 and 60 gives 0. If no cursor was moved, the event takes its normal way to the
        // view.
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        if (m_plot->plotCursors()->scrollCursor(steps))
            return true;
    }
    return OtdrView::eventFilter(watched, event);
}

void TraceView::showEvent(QShowEvent* event)
{
    OtdrView::showEvent(event);
    // Keys reach the plot only while it is the scene's focus item, so it is made that again
    // whenever the view is shown.
    m_view->scene()->setFocusItem(m_plot, Qt::OtherFocusReason);
}

void TraceView::resizeEvent(QResizeEvent* event)
{
    OtdrView::resizeEvent(event);
    const int w = m_view->width();
    const int h = m_view->height();
    // The plot stays 4 units short of the view in both directions, while the scene covers it
    // fully: at 800 by 600 the plot is 796 by 596.
    m_plot->resize(w - 4, h - 4);
    m_view->scene()->setSceneRect(0, 0, w, h);
    m_view->centerOn(m_plot);
    // A fit requested while the view was hidden waits here for the first resize that finds it
    // visible, when the plot has its real size.
    if (isVisible() && !m_pendingFitIndexes.isEmpty())
        fitInView(m_pendingFitIndexes, m_pendingFitOrientations);
}

// Fitting

void TraceView::fitInView(const QList<QPersistentModelIndex>& indexes, Qt::Orientations orientations)
{
    if (!isVisible()) {
        m_pendingFitIndexes = indexes;
        m_pendingFitOrientations = orientations;
        return;
    }
    // A null rectangle adds nothing to a union, so a first pane from 10 to 20 gives 10 to 20, not
    // 0 to 20.
    QRectF r(0, 0, 0, 0);
    for (const QPersistentModelIndex& index : indexes) {
        // Rows may have gone while the request waited; their persistent indexes are invalid by now
        // and are passed over.
        if (index.isValid())
            r = uniteIndexRect(index, r);
    }
    // When resizeEvent() calls, the list passed in is this very member, so it may be emptied only
    // after the loop. The orientations came by value and survive the reset.
    m_pendingFitIndexes.clear();
    m_pendingFitOrientations = Qt::Horizontal | Qt::Vertical;
    if (r.width() > 0 && r.height() > 0)
        m_viewportManager->fitInWindow(r, orientations);
}

void TraceView::fitInView(const QModelIndexList& indexes, Qt::Orientations orientations)
{
    if (!isVisible()) {
        m_pendingFitIndexes.clear();
        // Plain indexes would go stale if rows moved before the view is shown; persistent ones
        // follow their rows.
        for (const QModelIndex& index : indexes)
            m_pendingFitIndexes << QPersistentModelIndex(index);
        m_pendingFitOrientations = orientations;
        return;
    }
    QRectF r(0, 0, 0, 0);
    for (const QModelIndex& index : indexes)
        r = uniteIndexRect(index, r);
    m_pendingFitIndexes.clear();
    m_pendingFitOrientations = Qt::Horizontal | Qt::Vertical;
    m_viewportManager->fitInWindow(r, orientations);
}

void TraceView::fitInView(const QModelIndex& index, Qt::Orientations orientations)
{
    fitInView(QModelIndexList{index}, orientations);
}

void TraceView::fitAllTracesInView(Qt::Orientations orientations)
{
    // Hidden panes do not count, as the contents rectangle unites only the visible ones.
    m_viewportManager->fitInWindow(m_plot->contentsRect(), orientations);
}

// Extends the rectangle by the area of a trace or event, in canvas coordinates. An index the model
// does not have is logged; that one, a hidden pane and an index of another kind return the
// rectangle unchanged.
QRectF TraceView::uniteIndexRect(const QModelIndex& index, const QRectF& rect) const
{
    if (!model() || !model()->hasIndex(index.row(), index.column(), index.parent())) {
        CLOG(WARNING, "ui-traceview") << "traces model does not contain index"
                                      << QStringLiteral("(%1, %2)").arg(index.row()).arg(index.column());
        return rect;
    }
    const TracePane* pane = paneAt(index);
    if (!pane || !pane->isVisible())
        return rect;
    // Panes hang under a root that turns y over, so their rectangles have to be mapped to the
    // canvas before they can be united.
    if (model()->isTraceIndex(index))
        return rect | pane->mapRectToItem(m_plot->canvas(), pane->boundingRect());
    if (model()->isEventIndex(index) && pane->eventsPane()) {
        if (const TraceEventMarker* marker = pane->eventsPane()->marker(index.row()))
            return rect | marker->mapRectToItem(m_plot->canvas(), marker->boundingRect());
    }
    return rect;
}

// Brings an event's marker into the viewport with as small a move as its position allows: a shift
// along one axis where that is enough, a larger viewport where it is not. A marker already fully
// inside changes nothing.
void TraceView::ensureEventIsVisible(const QModelIndex& eventIndex)
{
    if (!model() || !model()->isEventIndex(eventIndex))
        return;
    const TracePane* pane = paneAt(eventIndex);
    const TraceEventMarker* marker =
        pane && pane->eventsPane() ? pane->eventsPane()->marker(eventIndex.row()) : nullptr;
    // An item also counts as invisible while its parent is hidden, so an event of a hidden trace
    // stops here.
    if (!marker || !marker->isVisible())
        return;
    QRectF v = m_plot->viewportRect();
    const QRectF m = marker->mapRectToItem(m_plot->canvas(), marker->boundingRect());
    if (v.contains(m))
        return;
    if (v.intersects(m)) {
        // The marker fits across and sticks out above or below, so only y changes.
        if (v.left() <= m.left() && m.right() <= v.right()) {
            if (v.height() < m.height()) {
                v.setTop(m.top());
                v.setHeight(m.height());
            } else if (m.top() >= v.top()) {
                // It sticks out at the far end, so the far edges are aligned: with the view at 0
                // to 30 and the marker at 25 to 35, the top moves to 5. In the other case the near
                // edges are aligned.
                v.moveTop(m.bottom() - v.height());
            } else {
                v.moveTop(m.top());
            }
        } else if (v.top() <= m.top() && m.bottom() <= v.bottom()) {
            if (v.width() < m.width()) {
                v.setLeft(m.left());
                v.setWidth(m.width());
            } else if (v.left() <= m.left()) {
                // The same rule across: a view of 0 to 100 and a marker of 95 to 105 move the left
                // edge to 5.
                v.moveLeft(m.right() - v.width());
            } else {
                v.moveLeft(m.left());
            }
        } else {
            // The marker crosses a corner or spans the view, so the viewport grows to hold both.
            v |= m;
        }
    } else {
        // There is no overlap at all, so each axis moves only if the marker lies wholly beyond it.
        // A view of 0 to 100 and a marker at 150 to 160 give 60 to 160.
        v.setWidth(std::max(v.width(), m.width()));
        if (m.left() >= v.left() + v.width())
            v.moveLeft(m.right() - v.width());
        else if (v.left() >= m.right())
            v.moveLeft(m.left());
        if (m.top() >= v.bottom()) {
            v.setHeight(std::max(v.height(), m.height()));
            // The height was settled first because the top is counted back from the marker's
            // bottom: 0 to 30 with a marker at 40 to 44 becomes 14 to 44.
            v.moveTop(m.bottom() - v.height());
        } else if (v.top() >= m.bottom()) {
            v.setHeight(std::max(v.height(), m.height()));
            v.moveTop(m.top());
        }
    }
    // The result is cut to the visible panes, so it can come out smaller than computed: 60 to 160
    // with contents ending at 155 is passed on as 60 to 155.
    m_plot->setViewportRect(v & m_plot->contentsRect());
}

} // namespace Corvane
