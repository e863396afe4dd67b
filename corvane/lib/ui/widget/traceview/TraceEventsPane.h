#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Span.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/ui/widget/traceview/TracePlotWidget.h"

#include <QGraphicsObject>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>

/// The group of a marker's symbols (tick, number, icon): drawn at device
/// scale at the event's point, so the symbols keep their size at any zoom.
class CORVANE_EXPORT EventMarkerSymbols : public QGraphicsItem
{
public:
    explicit EventMarkerSymbols(QGraphicsItem* parent = nullptr);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

namespace Corvane {

class Trace;
class TraceEventsPane;
class TracePane;

/// An icon drawn into a rectangle (16 x 16 at the origin by default).
class CORVANE_EXPORT IconItem : public QGraphicsItem
{
public:
    explicit IconItem(QGraphicsItem* parent = nullptr);
    IconItem(const QIcon& icon, QGraphicsItem* parent = nullptr);

    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    QSize iconSize() const { return m_rect.size().toSize(); }
    /// Keeps the rectangle's origin.
    void setIconSize(const QSizeF& size);
    QIcon::Mode iconMode() const { return m_mode; }
    void setIconMode(QIcon::Mode mode);
    QIcon::State iconState() const { return m_state; }
    void setIconState(QIcon::State state);
    QPixmap pixmap() const { return m_pixmap; }

    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void render();

    QIcon m_icon;
    QRectF m_rect{0, 0, 16, 16};
    QPixmap m_pixmap;
    QIcon::Mode m_mode = QIcon::Active;
    QIcon::State m_state = QIcon::On;
};

/// A text shown by an event marker; the styled item implements it.
class CORVANE_EXPORT TextItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit TextItem(QGraphicsItem* parent = nullptr);
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

/**
 * The marker of one trace event: a tick on the curve at the event, its
 * number and its type icon below, all at device scale. Its geometry is a
 * rectangle around the event in the trace's distance and power, fixed at
 * construction, by which the trace view tells whether the event is in view.
 *
 * The marker holds its event through a guarded pointer: once the event is
 * gone, refreshing and laying out do nothing.
 */
class CORVANE_EXPORT TraceEventMarker : public TracePlotWidget
{
    Q_OBJECT

public:
    TraceEventMarker(const TraceEvent* event, TraceEventsPane* eventsPane);

    TraceEventsPane* eventsPane() const { return m_eventsPane; }
    const TraceEvent* traceEvent() const { return m_event; }

    QGraphicsItem* locationMarker() const { return m_location; }
    QGraphicsItem* leadingStartMarker() const { return m_leadingStart; }
    QGraphicsItem* leadingEndMarker() const { return m_leadingEnd; }
    QGraphicsItem* laggingStartMarker() const { return m_laggingStart; }
    QGraphicsItem* laggingEndMarker() const { return m_laggingEnd; }
    QGraphicsItem* reflectanceLocationMarker() const { return m_reflectanceLocation; }
    QGraphicsItem* reflectanceMarker() const { return m_reflectance; }
    IconItem* iconItem() const { return m_icon; }
    TextItem* textItem() const { return m_text; }
    EventMarkerSymbols* symbols() const { return m_symbols; }
    /// Where the head-connector event's tick stands: where the trace first
    /// rises to its initial power; NaN until computed.
    float launchLocation() const { return m_launchLocation; }

    void setLocationMarker(QGraphicsItem* item);
    void setLeadingStartMarker(QGraphicsItem* item);
    void setLeadingEndMarker(QGraphicsItem* item);
    void setLaggingStartMarker(QGraphicsItem* item);
    void setLaggingEndMarker(QGraphicsItem* item);
    void setReflectanceLocationMarker(QGraphicsItem* item);
    void setReflectanceMarker(QGraphicsItem* item);
    void setIconItem(IconItem* item);
    void setTextItem(TextItem* item);

    /// Places the number and the icon beside the tick, inside the plot's
    /// window; hides them while the tick is outside it.
    void layoutSymbols();
    /// Numbers the marker from 1.
    virtual void setEventIndex(int index);
    virtual void setEventIcon(const QIcon& icon);

    void setLocation(qreal location);
    void setLeadingStart(qreal x);
    void setLeadingEnd(qreal x);
    void setLaggingStart(qreal x);
    void setLaggingEnd(qreal x);
    void setReflectanceLocation(qreal x);
    void setReflectance(qreal reflectance);

    /// The pulse length in km: pulse width / (IOR x 3.3356409519815204 ns/m);
    /// 0 when the trace has no usable IOR.
    static float pulseLength(int pulseWidthNs, float ior);

public slots:
    virtual void refresh();

signals:
    void locationChanged();
    void leadingSpanChanged();
    void laggingSpanChanged();
    void reflectanceLocationChanged();
    void reflectanceChanged();

private slots:
    void handleLocationChanged(float location);
    void handleLeadingSpanChanged(Corvane::Span span);
    void handleLaggingSpanChanged(Corvane::Span span);
    void handleReflectanceLocationChanged(float location);
    void handleReflectanceChanged(float reflectance);

private:
    const Trace* trace() const;
    bool isHeadConnector() const;
    void computeLaunchLocation();
    void computeGeometry();
    /// Where the symbols may stand: the plot's window in the symbols'
    /// coordinates; invalid outside a shown view.
    QRectF symbolRoom() const;
    /// Places a span or reflectance item at (x, curve power at x).
    void placeOnCurve(QGraphicsItem* item, qreal x);
    QGraphicsItem* replaceItem(QGraphicsItem*& field, QGraphicsItem* item);

    TraceEventsPane* m_eventsPane;
    QPointer<const TraceEvent> m_event;
    QGraphicsItem* m_location = nullptr;
    QGraphicsItem* m_leadingStart = nullptr;
    QGraphicsItem* m_leadingEnd = nullptr;
    QGraphicsItem* m_laggingStart = nullptr;
    QGraphicsItem* m_laggingEnd = nullptr;
    QGraphicsItem* m_reflectanceLocation = nullptr;
    QGraphicsItem* m_reflectance = nullptr;
    IconItem* m_icon = nullptr;
    TextItem* m_text = nullptr;
    float m_launchLocation;
    EventMarkerSymbols* m_symbols;
};

/**
 * The markers of one trace pane's events, index = event row. Markers come
 * from the plot's trace view style; without a style nothing is created.
 * Removed and replaced markers are deleted later.
 */
class CORVANE_EXPORT TraceEventsPane : public TracePlotWidget
{
    Q_OBJECT

public:
    explicit TraceEventsPane(TracePane* pane);

    TracePane* tracePane() const { return m_pane; }
    TraceEventMarker* marker(int i) const { return m_markers.value(i); }
    QList<TraceEventMarker*> markers() const { return m_markers; }
    int count() const { return m_markers.size(); }

    void insert(int i, const TraceEvent* event);
    void remove(int i);
    void clear();
    void replace(int i, const TraceEvent* event);
    void replace(int i, TraceEventMarker* marker);
    void rebuild(int i);
    void rebuildAll();
    void refreshAllMarkers();

public slots:
    /// Lays every marker's symbols out again for the plot's viewport.
    void layoutAllMarkers();

signals:
    void inserted(int i, Corvane::TraceEventMarker* marker);
    void removed(int i, Corvane::TraceEventMarker* marker);
    void replaced(int i, Corvane::TraceEventMarker* newMarker, Corvane::TraceEventMarker* oldMarker);
    void moved(int fromIndex, int toIndex, Corvane::TraceEventMarker* marker);

private:
    TraceEventMarker* createMarker(const TraceEvent* event);

    TracePane* m_pane;
    QList<TraceEventMarker*> m_markers;
};

} // namespace Corvane
