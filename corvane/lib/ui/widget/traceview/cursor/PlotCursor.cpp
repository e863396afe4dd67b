/*
 * Places the measurement cursors of a trace plot and keeps value, offset and item position in
 * step. Setters and movers store the new value or offset, record a source and call place(), which
 * leads to itemChange(); the signals are sent there and the source is reset. A drag reaches
 * itemChange() with no source recorded, so its value is worked out from the position instead.
 * Offset cursors are child items of their main cursor, so the main cursor has to be placed before
 * them. A pane numbers its five cursors and stretches them to its own height.
 */
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"

#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvane {

namespace {

// The tolerance is relative to the smaller magnitude: 100 and 100.0005 match because the limit
// there is 0.001, while 0 matches only itself.
bool fuzzyEqual(qreal a, qreal b)
{
    return std::fabs(a - b) <= 1e-5 * std::min(std::fabs(a), std::fabs(b));
}

} // namespace

// PlotCursor

PlotCursor::PlotCursor(PlotCursorPane* pane, QGraphicsItem* parent)
    : TracePlotWidget(pane ? pane->plot() : nullptr, parent)
    , m_pane(pane)
{
    setCursor(Qt::SizeHorCursor);
    setFlag(ItemIsMovable, true);
    setFlag(ItemHasNoContents, true);
    setFlag(ItemIsFocusable, false);
    // Qt reports position changes to itemChange() only with this flag set. Without it neither
    // drags nor place() would update values or send signals.
    setFlag(ItemSendsGeometryChanges, true);
}

bool PlotCursor::isCurrent() const
{
    return m_pane && m_pane->cursors() && m_pane->cursors()->current() == this;
}

float PlotCursor::power() const
{
    const TracePane* pane = plot() ? plot()->currentPane() : nullptr;
    if (!pane || !pane->curve())
        return std::numeric_limits<float>::quiet_NaN();
    // The power is looked up at the stored value, not at the item's position, so it does not
    // depend on the cursor having been placed yet.
    return pane->curve()->powerAt(m_value);
}

void PlotCursor::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    // Dragging needs both properties, so each of the two setters recomputes the flag from the
    // pair. The signal follows last, when the flag already agrees with the new state.
    setFlag(ItemIsMovable, m_editable && m_selectable);
    emit editableChanged(editable);
}

void PlotCursor::setSelectable(bool selectable)
{
    if (selectable == m_selectable)
        return;
    m_selectable = selectable;
    setFlag(ItemIsMovable, m_editable && m_selectable);
    emit selectableChanged(selectable);
}

void PlotCursor::setLineItem(QGraphicsItem* item)
{
    // Replacing or clearing the item only changes this pointer; the item set before keeps its
    // parent and is not deleted here.
    m_line = item;
    if (item) {
        item->setParentItem(this);
        item->setPos(0, 0);
    }
}

void PlotCursor::setHeaderItem(QGraphicsItem* item)
{
    m_header = item;
    if (item) {
        item->setParentItem(this);
        item->setPos(0, 0);
    }
}

void PlotCursor::setIntersectionItem(QGraphicsItem* item)
{
    m_intersection = item;
    if (item) {
        item->setParentItem(this);
        // Unlike the line and the header, the mark has no fixed place in the cursor; it depends on
        // the value and the current curve, so it is positioned at once.
        updateIntersectionItem();
    }
}

void PlotCursor::updateIntersectionItem()
{
    const TracePane* pane = plot() ? plot()->currentPane() : nullptr;
    if (!m_intersection || !pane)
        return;
    const float level = power();
    // Without a level there is no point on the curve to mark, so the mark is hidden, and it is
    // shown again by the first update that finds one.
    m_intersection->setVisible(!std::isnan(level));
    if (std::isnan(level))
        return;
    // On the drawn curve: the pane root turns y over, the launch offset
    // shifts the curve.
    m_intersection->setPos(mapCanvasToThis(QPointF(m_value, -(level + pane->launchOffset()))));
}

void PlotCursor::commitValue(qreal value)
{
    // Only one earlier value is kept, and it has to be saved before the overwrite: going from 3 to
    // 5 lets moved() report 5 and 3.
    m_valueBeforeLastMove = m_value;
    m_value = value;
}

QPair<qreal, qreal> PlotCursor::viewportSpan() const
{
    const QRectF vp = plot() ? plot()->viewportRect() : QRectF();
    return qMakePair(vp.x(), vp.x() + vp.width());
}

bool PlotCursor::isInViewport(qreal value) const
{
    const QPair<qreal, qreal> span = viewportSpan();
    // The fuzzy tests let a cursor that was clamped onto an edge still count as inside after
    // rounding, so the move policies treat its next move as starting from within.
    return (span.first < value || fuzzyEqual(span.first, value))
        && (value <= span.second || fuzzyEqual(value, span.second));
}

QPointF PlotCursor::mapCanvasToThis(const QPointF& point) const
{
    return plot() ? mapFromItem(plot()->canvas(), point) : point;
}

QPointF PlotCursor::mapThisToCanvas(const QPointF& point) const
{
    return plot() ? mapToItem(plot()->canvas(), point) : point;
}

QPointF PlotCursor::mapCanvasToParent(const QPointF& point) const
{
    // Item positions are in the parent's coordinates, so placing a cursor uses this mapping rather
    // than mapCanvasToThis(). With no plot or no parent the point comes back unchanged.
    return plot() && parentItem() ? parentItem()->mapFromItem(plot()->canvas(), point) : point;
}

QPointF PlotCursor::mapParentToCanvas(const QPointF& point) const
{
    return plot() && parentItem() ? parentItem()->mapToItem(plot()->canvas(), point) : point;
}

void PlotCursor::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    TracePlotWidget::mousePressEvent(event);
    if (m_selectable && m_pane && m_pane->cursors())
        m_pane->cursors()->setCurrent(this);
}

void PlotCursor::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // No source is recorded here, so itemChange() sees an external change and derives the value
    // from the position. Using the scene position puts the cursor under the pointer, and y stays
    // 0.
    if (m_selectable && m_editable && parentItem())
        setPos(parentItem()->mapFromScene(event->scenePos()).x(), 0);
}

// MainPlotCursor

MainPlotCursor::MainPlotCursor(PlotCursorPane* pane, QGraphicsItem* parent)
    : PlotCursor(pane, parent)
{
    m_leading = new CursorRange(this);
    m_lagging = new CursorRange(this);
}

MainPlotCursor::~MainPlotCursor()
{
    // QGraphicsWidget's destructor still moves and reparents the child items;
    // by then this is no longer a MainPlotCursor, so the offset cursors go
    // while it still is.
    for (CursorRange* range : {m_leading, m_lagging}) {
        delete range->beginCursor();
        delete range->endCursor();
    }
}

qreal MainPlotCursor::mapToValue(const QPointF& position) const
{
    return mapParentToCanvas(position).x();
}

qreal MainPlotCursor::mapToPosition(qreal value) const
{
    return mapCanvasToParent(QPointF(value, 0)).x();
}

qreal MainPlotCursor::adjustValueForMovePolicy(qreal value, MovePolicies policies) const
{
    // The test uses the value held before the move, so this must run before commitValue(). With a
    // viewport of 0 to 100 and KeepInViewport, a move from 40 to 130 ends at 100; one starting at
    // 120 is left alone unless MoveIntoViewport is set.
    const bool inside = isInViewport(this->value());
    if ((policies.testFlag(KeepInViewport) && inside) || (policies.testFlag(MoveIntoViewport) && !inside)) {
        const QPair<qreal, qreal> span = viewportSpan();
        return std::max(span.first, std::min(value, span.second));
    }
    return value;
}

void MainPlotCursor::setValue(qreal value)
{
    // The value is stored as given, with no move policy applied. It must be committed before
    // place(), which computes the target from value().
    commitValue(value);
    setPositionChangedSource(SetSource);
    place();
}

void MainPlotCursor::moveToValue(qreal value)
{
    commitValue(adjustValueForMovePolicy(value, movePolicies()));
    setPositionChangedSource(MoveSource);
    place();
}

void MainPlotCursor::moveBy(qreal distance)
{
    moveToValue(value() + distance);
}

void MainPlotCursor::refreshPosition()
{
    setPositionChangedSource(RefreshSource);
    place();
}

void MainPlotCursor::place()
{
    const QPointF target(mapToPosition(value()), 0);
    // setPos() reports nothing when the position is the same. Without the direct call the signals
    // would be lost and the recorded source would be left over, so the next drag would be mistaken
    // for it.
    if (target == pos())
        itemChange(ItemPositionHasChanged, target); // unmoved, but the source is spent all the same
    else
        setPos(target);
}

QVariant MainPlotCursor::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Qt asks here before it applies a position, and the returned point is the one it uses, which
    // keeps the cursor at y 0. Switching the source to a move makes the second stage below send
    // moved().
    if (change == ItemPositionChange && positionChangeSource() == ExternalSource) {
        const QPointF position = value.toPointF();
        setPositionChangedSource(MoveSource);
        commitValue(adjustValueForMovePolicy(mapToValue(position), movePolicies()));
        return QPointF(position.x(), 0);
    }
    if (change == ItemPositionHasChanged) {
        const int source = positionChangeSource();
        if (source == MoveSource)
            emit moved(this->value(), valueBeforeLastMove());
        if (source == MoveSource || source == SetSource) {
            emit valueChanged(this->value());
            // The offset cursors ride along as child items, so their own positions do not change
            // and Qt does not call their itemChange(); their values have to be refreshed by hand.
            // Listeners to the valueChanged() above run before this.
            for (CursorRange* range : {m_leading, m_lagging}) {
                range->beginCursor()->refreshValue();
                range->endCursor()->refreshValue();
            }
        }
        // Back to external, so that the next position change that nobody announces is treated as a
        // drag.
        setPositionChangedSource(ExternalSource);
        updateIntersectionItem();
    }
    return PlotCursor::itemChange(change, value);
}

// OffsetPlotCursor

OffsetPlotCursor::OffsetPlotCursor(MainPlotCursor* mainCursor)
    : PlotCursor(mainCursor->pane(), mainCursor)
{
}

MainPlotCursor* OffsetPlotCursor::mainCursor() const
{
    // The cast relies on the parent item being the main cursor given at construction; an offset
    // cursor must not be moved under another kind of item.
    return static_cast<MainPlotCursor*>(parentItem());
}

qreal OffsetPlotCursor::mapToOffset(const QPointF& position) const
{
    return mapParentToCanvas(position).x() - mainCursor()->value();
}

qreal OffsetPlotCursor::mapToPosition(qreal offset) const
{
    return mapCanvasToParent(QPointF(mainCursor()->value() + offset, 0)).x();
}

qreal OffsetPlotCursor::adjustOffsetForMovePolicy(qreal offset, MovePolicies policies) const
{
    const bool inside = isInViewport(value());
    if ((policies.testFlag(KeepInViewport) && inside) || (policies.testFlag(MoveIntoViewport) && !inside)) {
        const QPair<qreal, qreal> span = viewportSpan();
        const qreal base = mainCursor()->value();
        // The viewport edges are turned into offsets from the main cursor. With a viewport of 0 to
        // 100 and the main cursor at 70, an offset of 50 is cut to 30, which is value 100.
        return std::max(span.first - base, std::min(offset, span.second - base));
    }
    return offset;
}

void OffsetPlotCursor::setOffset(qreal offset)
{
    m_offset = offset;
    setPositionChangedSource(SetSource);
    place();
}

void OffsetPlotCursor::moveToOffset(qreal offset)
{
    m_offset = adjustOffsetForMovePolicy(offset, movePolicies());
    setPositionChangedSource(MoveSource);
    place();
}

void OffsetPlotCursor::moveBy(qreal distance)
{
    moveToOffset(m_offset + distance);
}

void OffsetPlotCursor::refreshPosition()
{
    setPositionChangedSource(RefreshSource);
    place();
    updateIntersectionItem();
}

void OffsetPlotCursor::refreshValue()
{
    // Called when the main cursor's value changes. Only valueChanged() is sent, because the offset
    // is the same as before.
    commitValue(mainCursor()->value() + m_offset);
    emit valueChanged(value());
    updateIntersectionItem();
}

void OffsetPlotCursor::place()
{
    const QPointF target(mapToPosition(m_offset), 0);
    if (target == pos()) {
        // Both stages are run by hand here, because this class commits its value in the first one
        // and sends its signals in the second.
        itemChange(ItemPositionChange, target);
        itemChange(ItemPositionHasChanged, target);
    } else {
        setPos(target);
    }
}

QVariant OffsetPlotCursor::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange) {
        QPointF position = value.toPointF();
        if (positionChangeSource() == ExternalSource) {
            setPositionChangedSource(MoveSource);
            // The offset has to be settled before the commit below, which adds it to the main
            // value: main 100 and offset 20 give 120.
            m_offset = adjustOffsetForMovePolicy(mapToOffset(position), movePolicies());
            position.setY(0);
        }
        commitValue(mainCursor()->value() + m_offset);
        return PlotCursor::itemChange(change, position);
    }
    if (change == ItemPositionHasChanged) {
        const int source = positionChangeSource();
        if (source == MoveSource)
            emit moved(this->value(), valueBeforeLastMove());
        if (source == MoveSource || source == SetSource) {
            emit offsetChanged(m_offset);
            emit valueChanged(this->value());
        }
        setPositionChangedSource(ExternalSource);
        updateIntersectionItem();
    }
    return PlotCursor::itemChange(change, value);
}

// CursorRange

CursorRange::CursorRange(MainPlotCursor* mainCursor)
    : QObject(mainCursor)
    , m_main(mainCursor)
{
    m_begin = new OffsetPlotCursor(mainCursor);
    m_end = new OffsetPlotCursor(mainCursor);
    // The range listens to the main cursor's value but only to the offsets of its own two cursors.
    // A main move therefore gives one changed() per range, not a further one for each offset
    // cursor.
    connect(m_main, SIGNAL(valueChanged(qreal)), this, SLOT(emitChanged()));
    connect(m_begin, SIGNAL(offsetChanged(qreal)), this, SLOT(emitChanged()));
    connect(m_end, SIGNAL(offsetChanged(qreal)), this, SLOT(emitChanged()));
}

void CursorRange::emitChanged()
{
    emit changed(m_main->value(), m_begin->offset(), m_end->offset());
}

// PlotCursorPane

PlotCursorPane::PlotCursorPane(CursorIndex::PaneIndex index, PlotCursors* cursors)
    : TracePlotWidget(cursors ? cursors->plot() : nullptr, cursors)
    , m_cursors(cursors)
    , m_paneIndex(index)
{
    setFlag(ItemHasNoContents, true);
    setFlag(ItemIsFocusable, false);
    m_main = new MainPlotCursor(this, this);
    adoptCursors();
    // Moves that start outside the viewport are brought into it, while moves that start inside may
    // leave it.
    for (PlotCursor* cursor : qAsConst(m_all))
        cursor->setMovePolicies(PlotCursor::MoveIntoViewport);
}

void PlotCursorPane::adoptCursors()
{
    // The place in this list becomes the line number, so the order must match cursorAt(). The main
    // cursor also has to be first for refreshAllCursorPositions().
    m_all = {m_main, m_main->leadingRange()->beginCursor(), m_main->leadingRange()->endCursor(),
             m_main->laggingRange()->beginCursor(), m_main->laggingRange()->endCursor()};
    for (int line = 0; line < m_all.size(); ++line)
        m_all.at(line)->setIndex(CursorIndex(m_paneIndex, line));
}

bool PlotCursorPane::isCurrent() const
{
    for (const PlotCursor* cursor : m_all) {
        if (cursor->isCurrent())
            return true;
    }
    return false;
}

void PlotCursorPane::refreshAllCursorPositions()
{
    // The main cursor leads the list and is placed first; the others compute their positions in
    // its coordinates and would end up shifted if it moved after them.
    for (PlotCursor* cursor : qAsConst(m_all))
        cursor->refreshPosition();
}

void PlotCursorPane::setPosition(MainPlotCursor* mainCursor)
{
    if (!mainCursor || mainCursor == m_main)
        return;
    m_main = mainCursor;
    m_main->setParentItem(this);
    // The list has to be rebuilt before the loops below, which would otherwise size and place the
    // previous cursors.
    adoptCursors();
    for (PlotCursor* cursor : qAsConst(m_all)) {
        cursor->setMinimumSize(cursor->size().width(), size().height());
        cursor->resize(cursor->size().width(), size().height());
    }
    refreshAllCursorPositions();
}

void PlotCursorPane::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    TracePlotWidget::resizeEvent(event);
    for (PlotCursor* cursor : qAsConst(m_all)) {
        // The minimum is set first because a widget cannot be resized below it; when the pane
        // shrinks, the old minimum would hold the cursor at its former height.
        cursor->setMinimumSize(cursor->size().width(), size().height());
        cursor->resize(cursor->size().width(), size().height());
    }
}

} // namespace Corvane
