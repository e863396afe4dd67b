#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/TracePlotWidget.h"
#include "corvane/lib/ui/widget/traceview/cursor/CursorIndex.h"

#include <QList>

namespace Corvane {

class CursorRange;
class MainPlotCursor;
class PlotCursorPane;
class PlotCursors;

/**
 * A measurement cursor of the trace plot. Its value is a canvas x (a
 * distance in the plot's units); it moves by value, by steps or by
 * dragging, and move policies can hold a move inside the viewport. The
 * drawn parts (line, header, intersection mark) are items the style
 * attaches.
 *
 * Each placing operation records its source (external 0, refresh 1, move 2,
 * set 3); the position change it causes consumes it and decides the
 * signals: a move emits moved() then valueChanged(), a set valueChanged()
 * alone, a refresh nothing.
 */
class CORVANE_EXPORT PlotCursor : public TracePlotWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool current READ isCurrent NOTIFY currentChanged)
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(bool selectable READ isSelectable WRITE setSelectable NOTIFY selectableChanged)

public:
    enum MovePolicy { MoveIntoViewport = 1, KeepInViewport = 2 };
    Q_DECLARE_FLAGS(MovePolicies, MovePolicy)
    enum Source { ExternalSource = 0, RefreshSource = 1, MoveSource = 2, SetSource = 3 };

    PlotCursor(PlotCursorPane* pane, QGraphicsItem* parent);

    qreal value() const { return m_value; }
    /// The current trace's power at the value; NaN without a current trace.
    float power() const;
    PlotCursorPane* pane() const { return m_pane; }
    CursorIndex index() const { return m_index; }
    void setIndex(const CursorIndex& index) { m_index = index; }
    bool isCurrent() const;
    bool isEditable() const { return m_editable; }
    bool isSelectable() const { return m_selectable; }
    void setEditable(bool editable);
    void setSelectable(bool selectable);
    MovePolicies movePolicies() const { return m_policies; }
    void setMovePolicies(MovePolicies policies) { m_policies = policies; }
    void setMovePolicy(MovePolicy policy, bool on) { m_policies.setFlag(policy, on); }

    QGraphicsItem* lineItem() const { return m_line; }
    QGraphicsItem* headerItem() const { return m_header; }
    QGraphicsItem* intersectionItem() const { return m_intersection; }
    void setLineItem(QGraphicsItem* item);
    void setHeaderItem(QGraphicsItem* item);
    void setIntersectionItem(QGraphicsItem* item);

    void setPositionChangedSource(int source) { m_source = source; }
    int positionChangeSource() const { return m_source; }
    void emitCurrentChanged(bool current) { emit currentChanged(current); }

    virtual void moveBy(qreal distance) = 0;
    virtual void refreshPosition() = 0;

    QPointF mapCanvasToThis(const QPointF& point) const;
    QPointF mapThisToCanvas(const QPointF& point) const;
    QPointF mapCanvasToParent(const QPointF& point) const;
    QPointF mapParentToCanvas(const QPointF& point) const;

signals:
    void valueChanged(qreal value);
    void editableChanged(bool editable);
    void selectableChanged(bool selectable);
    void currentChanged(bool current);
    void moved(qreal value, qreal oldValue);

protected:
    void commitValue(qreal value);
    qreal valueBeforeLastMove() const { return m_valueBeforeLastMove; }
    void updateIntersectionItem();
    /// Whether @p value lies in the viewport (edges within 1e-5 included).
    bool isInViewport(qreal value) const;
    /// [left, right] of the viewport.
    QPair<qreal, qreal> viewportSpan() const;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;

private:
    qreal m_value = 0;
    PlotCursorPane* m_pane;
    CursorIndex m_index;
    QGraphicsItem* m_line = nullptr;
    QGraphicsItem* m_header = nullptr;
    QGraphicsItem* m_intersection = nullptr;
    bool m_editable = false;
    bool m_selectable = false;
    MovePolicies m_policies;
    int m_source = ExternalSource;
    qreal m_valueBeforeLastMove = 0;
};

/// An offset cursor: its offset is relative to its main cursor, whose
/// child item it is, so it moves with it.
class CORVANE_EXPORT OffsetPlotCursor : public PlotCursor
{
    Q_OBJECT

public:
    explicit OffsetPlotCursor(MainPlotCursor* mainCursor);

    MainPlotCursor* mainCursor() const;
    qreal offset() const { return m_offset; }
    void setOffset(qreal offset);
    void moveToOffset(qreal offset);
    void moveBy(qreal distance) override;
    void refreshPosition() override;
    /// The main cursor moved: the value follows, the offset stays.
    void refreshValue();
    qreal mapToOffset(const QPointF& position) const;
    qreal mapToPosition(qreal offset) const;
    qreal adjustOffsetForMovePolicy(qreal offset, MovePolicies policies) const;

signals:
    void offsetChanged(qreal offset);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void place();
    qreal m_offset = 0;
};

/// A pair of offset cursors around the main cursor: the leading range
/// (lines 1 and 2) or the lagging range (lines 3 and 4).
class CORVANE_EXPORT CursorRange : public QObject
{
    Q_OBJECT

public:
    explicit CursorRange(MainPlotCursor* mainCursor);

    OffsetPlotCursor* beginCursor() const { return m_begin; }
    OffsetPlotCursor* endCursor() const { return m_end; }

signals:
    void changed(qreal position, qreal beginOffset, qreal endOffset);

private slots:
    void emitChanged();

private:
    MainPlotCursor* m_main;
    OffsetPlotCursor* m_begin;
    OffsetPlotCursor* m_end;
};

/// The position cursor of a cursor set, with its leading and lagging range.
class CORVANE_EXPORT MainPlotCursor : public PlotCursor
{
    Q_OBJECT

public:
    MainPlotCursor(PlotCursorPane* pane, QGraphicsItem* parent);
    /// Deletes the offset cursors first: they reach their main cursor while
    /// they change, and must never see it half destroyed.
    ~MainPlotCursor() override;

    CursorRange* leadingRange() const { return m_leading; }
    CursorRange* laggingRange() const { return m_lagging; }

    void setValue(qreal value);
    void moveToValue(qreal value);
    void moveBy(qreal distance) override;
    void refreshPosition() override;
    qreal mapToValue(const QPointF& position) const;
    qreal mapToPosition(qreal value) const;
    qreal adjustValueForMovePolicy(qreal value, MovePolicies policies) const;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void place();
    CursorRange* m_leading;
    CursorRange* m_lagging;
};

/// One cursor set (A or B): a main cursor and its two ranges, five cursors
/// in line order.
class CORVANE_EXPORT PlotCursorPane : public TracePlotWidget
{
    Q_OBJECT
    Q_PROPERTY(bool current READ isCurrent)

public:
    PlotCursorPane(CursorIndex::PaneIndex index, PlotCursors* cursors);

    PlotCursors* cursors() const { return m_cursors; }
    CursorIndex::PaneIndex paneIndex() const { return m_paneIndex; }
    MainPlotCursor* mainCursor() const { return m_main; }
    /// 0 main, 1 leading begin, 2 leading end, 3 lagging begin, 4 lagging
    /// end; null otherwise.
    PlotCursor* cursorAt(int line) const { return m_all.value(line); }
    QList<PlotCursor*> allCursors() const { return m_all; }
    bool isCurrent() const;
    void refreshAllCursorPositions();
    void setPosition(MainPlotCursor* mainCursor);

protected:
    void resizeEvent(QGraphicsSceneResizeEvent* event) override;

private:
    void adoptCursors();

    PlotCursors* m_cursors;
    CursorIndex::PaneIndex m_paneIndex;
    MainPlotCursor* m_main = nullptr;
    QList<PlotCursor*> m_all;
};

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::PlotCursor::MovePolicies)
