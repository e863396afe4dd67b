#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/TracePlotWidget.h"

#include <QColor>
#include <QGraphicsEffect>
#include <QGraphicsLineItem>
#include <QImage>
#include <QPen>
#include <QPointer>

namespace Corvane {

class CursorRange;
class TracePane;

/**
 * A graphics effect on the current trace's curve: the part of the curve
 * inside the highlighted rectangle (the section between the cursors) is
 * repainted in one colour, keeping each pixel's coverage.
 *
 * Given the curve and the plot window (setItems), the mask is placed through
 * the curve's own transformation to the device, wherever the plot sits on
 * it, and a curve whose device rectangle is more than twice the window's
 * area is drawn only where the window shows it. Without them the device is
 * taken to share the coordinates of the window's parent.
 */
class CORVANE_EXPORT TraceHighlighter : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit TraceHighlighter(QObject* parent = nullptr);

    /// In the plot window's coordinates; either edge may be the left one.
    void setHighlightedRect(const QRectF& rect);
    void setColor(const QColor& color);
    void setWindowRect(const QRectF& rect);
    /// @p source is the item the effect is installed on, @p window the
    /// plot window that clips it; either may be null.
    void setItems(QGraphicsObject* source, QGraphicsObject* window);
    QRectF boundingRectFor(const QRectF& rect) const override;
    QRect maskRect() const { return m_maskRect; }

protected:
    void draw(QPainter* painter) override;

private:
    void computeColorMask();

    QImage m_mask;
    QPointer<QGraphicsObject> m_sourceItem;
    QPointer<QGraphicsObject> m_windowItem;
    QRectF m_highlighted;
    QColor m_color{Qt::red};
    QRectF m_window;
    QRect m_maskRect;
};

/// The drawn least-squares line of an LSA pane.
class CORVANE_EXPORT LsaLine : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QPen pen READ pen WRITE setPen)

public:
    explicit LsaLine(QGraphicsItem* parent = nullptr);

    QLineF line() const { return m_line->line(); }
    void setLine(const QLineF& line);
    void setLine(qreal x1, qreal y1, qreal x2, qreal y2) { setLine(QLineF(x1, y1, x2, y2)); }
    QPen pen() const { return m_line->pen(); }
    void setPen(const QPen& pen) { m_line->setPen(pen); }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QGraphicsLineItem* m_line;
};

/**
 * The least-squares line fitted to a trace pane's samples over the section
 * of one cursor range, in the pane's own (trace) coordinates. While hidden
 * it only notes that its cursors moved and fits once when shown again.
 */
class CORVANE_EXPORT LsaPane : public TracePlotWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isEditingPosition READ isEditingPosition WRITE setEditingPosition NOTIFY editingPositionChanged)
    Q_PROPERTY(bool isEditingBegin READ isEditingBegin WRITE setEditingBegin NOTIFY editingBeginChanged)
    Q_PROPERTY(bool isEditingEnd READ isEditingEnd WRITE setEditingEnd NOTIFY editingEndChanged)

public:
    explicit LsaPane(TracePane* pane);

    TracePane* tracePane() const;
    LsaLine* fittedLine() const { return m_line; }
    void setFittedLine(LsaLine* line);
    CursorRange* cursorRange() const { return m_range; }
    virtual void setCursorRange(CursorRange* range);
    qreal begin() const { return m_begin; }
    qreal end() const { return m_end; }
    bool isEditingPosition() const { return m_editingPosition; }
    bool isEditingBegin() const { return m_editingBegin; }
    bool isEditingEnd() const { return m_editingEnd; }
    QRectF boundingRect() const override;

public slots:
    virtual void rebuild();
    void setEditingPosition(bool editing);
    void setEditingBegin(bool editing);
    void setEditingEnd(bool editing);

signals:
    void editingPositionChanged(bool editing);
    void editingBeginChanged(bool editing);
    void editingEndChanged(bool editing);

protected slots:
    void setLineEndpoints(qreal position, qreal beginOffset, qreal endOffset);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void refreshFittedLine();
    void redrawLine();

    LsaLine* m_line = nullptr;
    qreal m_begin = 0;
    qreal m_end = 0;
    qreal m_slope;
    qreal m_intercept;
    bool m_refreshPending = false;
    CursorRange* m_range = nullptr;
    bool m_editingPosition = false;
    bool m_editingBegin = false;
    bool m_editingEnd = false;
};

} // namespace Corvane
