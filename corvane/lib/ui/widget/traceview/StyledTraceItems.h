#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"
#include "corvane/lib/ui/widget/traceview/TraceHighlighter.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"

#include <QBrush>
#include <QFont>
#include <QPen>

class QGraphicsLineItem;
class QGraphicsSimpleTextItem;

namespace Corvane {

class LsaPane;

/**
 * The trace pane the style builds: besides its curve and markers it keeps
 * four LSA panes, one per cursor range (A leading, A lagging, B leading,
 * B lagging), and shows those the measurement mode uses.
 */
class CORVANE_EXPORT CommonTracePane : public TracePane
{
    Q_OBJECT

public:
    CommonTracePane(TracePlot* plot, QGraphicsItem* parent);

    LsaPane* leftLeadingLsaPane() const { return m_lsa[LeftLeading]; }
    LsaPane* leftLaggingLsaPane() const { return m_lsa[LeftLagging]; }
    LsaPane* rightLeadingLsaPane() const { return m_lsa[RightLeading]; }
    LsaPane* rightLaggingLsaPane() const { return m_lsa[RightLagging]; }
    void setLeftLeadingLsaPane(LsaPane* pane) { setLsaPane(LeftLeading, pane); }
    void setLeftLaggingLsaPane(LsaPane* pane) { setLsaPane(LeftLagging, pane); }
    void setRightLeadingLsaPane(LsaPane* pane) { setLsaPane(RightLeading, pane); }
    void setRightLaggingLsaPane(LsaPane* pane) { setLsaPane(RightLagging, pane); }

    void measurementModeEvent(MeasurementModeEvent* event) override;

protected:
    void polishEvent() override;

private slots:
    void refreshForCurrentMode();

private:
    enum Slot { LeftLeading = 0, LeftLagging = 1, RightLeading = 2, RightLagging = 3 };
    void setLsaPane(Slot slot, LsaPane* pane);
    void refresh(int mode);

    QPointer<LsaPane> m_lsa[4];
};

/// The fitted line of an LSA pane, styled through an LsaLineAdapter whose
/// editing properties follow the pane's cursors.
class CORVANE_EXPORT StylesheetableLsaLine : public LsaLine
{
    Q_OBJECT

public:
    StylesheetableLsaLine(LsaPane* lsaPane, QGraphicsItem* parent = nullptr);
};

/// The tick of an event marker: a short vertical line, cyan until styled.
class CORVANE_EXPORT EventLocationMarker : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QPen pen READ pen WRITE setPen)

public:
    explicit EventLocationMarker(TracePane* pane, QGraphicsItem* parent = nullptr);

    QPen pen() const;
    void setPen(const QPen& pen);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QGraphicsLineItem* m_line;
};

/// The number of an event marker.
class CORVANE_EXPORT EventTextItem : public TextItem
{
    Q_OBJECT
    Q_PROPERTY(QPen pen READ pen WRITE setPen)
    Q_PROPERTY(QBrush brush READ brush WRITE setBrush)
    Q_PROPERTY(QFont font READ font WRITE setFont)

public:
    explicit EventTextItem(TracePane* pane, QGraphicsItem* parent = nullptr);

    void setText(const QString& text) override;
    QString text() const override;
    QPen pen() const;
    void setPen(const QPen& pen);
    QBrush brush() const;
    void setBrush(const QBrush& brush);
    QFont font() const;
    void setFont(const QFont& font);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QGraphicsSimpleTextItem* m_text;
};

} // namespace Corvane
