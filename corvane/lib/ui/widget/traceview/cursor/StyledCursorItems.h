#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"

#include <QBrush>
#include <QGraphicsObject>
#include <QPen>
#include <QPointer>

class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsSimpleTextItem;

namespace Corvane {

class StyleSheetAdapter;

/**
 * A cursor set as the style builds it: shows the cursors each loss
 * measurement uses and names the offset cursors ("a", "b"; "a1" to "b2"
 * in LSA mode).
 */
class CORVANE_EXPORT CommonPlotCursorPane : public PlotCursorPane
{
    Q_OBJECT

public:
    CommonPlotCursorPane(CursorIndex::PaneIndex index, PlotCursors* cursors);

    void measurementModeEvent(MeasurementModeEvent* event) override;

protected:
    void polishEvent() override;

private slots:
    void refreshForCurrentMode();

private:
    void refresh(int mode);
};

/**
 * A drawn part of one cursor, styled through its adapter, whose dynamic
 * properties enabled, selectable, editable, current, paneCurrent, lineIndex
 * and paneIndex mirror the bound cursor.
 */
class CORVANE_EXPORT CursorElement : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit CursorElement(QGraphicsItem* parent = nullptr);
    ~CursorElement() override;

    PlotCursor* plotCursor() const { return m_cursor; }
    virtual void setPlotCursor(PlotCursor* cursor);
    StyleSheetAdapter* styleSheetAdapter() const { return m_adapter; }
    /// Takes @p adapter (the old one goes) and binds it to this element.
    void setStyleSheetAdapter(StyleSheetAdapter* adapter);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private slots:
    void onEnabledChanged();
    void onSelectableChanged(bool selectable);
    void onEditableChanged(bool editable);
    void onCurrentChanged(bool current);
    void onCurrentCursorChanged();

private:
    void writeStateProperties();

    QPointer<StyleSheetAdapter> m_adapter;
    QPointer<PlotCursor> m_cursor;
};

/// The vertical line of a cursor over the plot window, with its flag.
class CORVANE_EXPORT CursorLine : public CursorElement
{
    Q_OBJECT
    Q_PROPERTY(QPen pen READ pen WRITE setPen)
    Q_PROPERTY(QPen flagPen READ flagPen WRITE setFlagPen)
    Q_PROPERTY(QBrush flagBrush READ flagBrush WRITE setFlagBrush)

public:
    explicit CursorLine(QGraphicsItem* parent = nullptr);
    CursorLine(StyleSheetAdapter* adapter, QGraphicsItem* parent);

    QPen pen() const;
    void setPen(const QPen& pen);
    QPen flagPen() const;
    void setFlagPen(const QPen& pen);
    QBrush flagBrush() const;
    void setFlagBrush(const QBrush& brush);
    qreal length() const;
    void setLength(qreal length);
    QGraphicsLineItem* lineItem() const { return m_line; }
    QGraphicsPathItem* flagItem() const { return m_flag; }

    void setPlotCursor(PlotCursor* cursor) override;

private slots:
    void onCursorGeometryChanged();

private:
    void build();

    QGraphicsLineItem* m_line = nullptr;
    QGraphicsPathItem* m_flag = nullptr;
};

class CORVANE_EXPORT MainCursorLine : public CursorLine
{
    Q_OBJECT

public:
    explicit MainCursorLine(QGraphicsItem* parent = nullptr);
};

class CORVANE_EXPORT OffsetCursorLine : public CursorLine
{
    Q_OBJECT

public:
    explicit OffsetCursorLine(QGraphicsItem* parent = nullptr);
};

/**
 * The header of a cursor above the plot window: its name and a readout of
 * "(distance, power)" at the cursor, kept whole inside the cursor pane.
 */
class CORVANE_EXPORT CursorHeader : public CursorElement
{
    Q_OBJECT
    Q_PROPERTY(QPen labelPen READ labelPen WRITE setLabelPen)
    Q_PROPERTY(QBrush labelBrush READ labelBrush WRITE setLabelBrush)
    Q_PROPERTY(QPen locationPen READ locationPen WRITE setLocationPen)
    Q_PROPERTY(QBrush locationBrush READ locationBrush WRITE setLocationBrush)
    Q_PROPERTY(QString labelText READ labelText WRITE setLabelText)

public:
    explicit CursorHeader(QGraphicsItem* parent = nullptr);
    CursorHeader(StyleSheetAdapter* adapter, QGraphicsItem* parent);

    QPen labelPen() const;
    void setLabelPen(const QPen& pen);
    QBrush labelBrush() const;
    void setLabelBrush(const QBrush& brush);
    QPen locationPen() const;
    void setLocationPen(const QPen& pen);
    QBrush locationBrush() const;
    void setLocationBrush(const QBrush& brush);
    QString labelText() const;
    void setLabelText(const QString& text);
    QString locationText() const;
    QGraphicsSimpleTextItem* labelItem() const { return m_label; }
    QGraphicsSimpleTextItem* locationItem() const { return m_location; }

    void setPlotCursor(PlotCursor* cursor) override;

    /// Pixels between the read-out and the plot window.
    static constexpr qreal ReadoutGap = 2;
    /// The top gutter that holds a header: the label's line over the
    /// read-out's line.
    static qreal gutterHeight(const QFont& labelFont, const QFont& locationFont);

public slots:
    void onValueChanged(qreal value);

private slots:
    void onCursorMovedOnScreen();

private:
    void build();

    QGraphicsSimpleTextItem* m_label = nullptr;
    QGraphicsSimpleTextItem* m_location = nullptr;
};

class CORVANE_EXPORT MainCursorHeader : public CursorHeader
{
    Q_OBJECT

public:
    explicit MainCursorHeader(const QString& label, QGraphicsItem* parent = nullptr);
};

class CORVANE_EXPORT OffsetCursorHeader : public CursorHeader
{
    Q_OBJECT

public:
    explicit OffsetCursorHeader(const QString& label, QGraphicsItem* parent = nullptr);
};

/// The bracket where an outer offset cursor meets the current trace.
class CORVANE_EXPORT CursorIntersection : public CursorElement
{
    Q_OBJECT
    Q_PROPERTY(QPen pen READ pen WRITE setPen)
    Q_PROPERTY(QBrush brush READ brush WRITE setBrush)

public:
    explicit CursorIntersection(QGraphicsItem* parent = nullptr);

    QPen pen() const;
    void setPen(const QPen& pen);
    QBrush brush() const;
    void setBrush(const QBrush& brush);
    void setPath(const QPainterPath& path);
    QGraphicsPathItem* bracketItem() const { return m_bracket; }

private:
    QGraphicsPathItem* m_bracket;
};

} // namespace Corvane
