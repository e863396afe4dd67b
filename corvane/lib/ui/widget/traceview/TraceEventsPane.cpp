/*
 * Builds and places the markers of trace events on the plotted curve, kept in a list by event row.
 * The pane asks the plot's style for a marker, parents it to itself and announces insertions,
 * removals and replacements by signal. A marker connects to its event when built and turns each
 * reported distance into a point on the curve; its tick, number and icon hang on a child group
 * whose origin is that point. Placement has two steps: setLocation moves the group, then
 * layoutSymbols arranges number and icon around the tick. Without a tick that second step does
 * nothing.
 */
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"

#include "corvane/lib/core/FuzzyCompare.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceViewStyle.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

// EventMarkerSymbols

EventMarkerSymbols::EventMarkerSymbols(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
    // The group only carries its children. It has no contents, so it is not painted itself, and
    // the children inherit its ignoring of transformations, which keeps them at device scale.
    setFlag(ItemHasNoContents, true);
    setFlag(ItemIgnoresTransformations, true);
    setFlag(ItemIsFocusable, false);
}

QRectF EventMarkerSymbols::boundingRect() const
{
    return QRectF();
}

void EventMarkerSymbols::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

namespace Corvane {

// IconItem

IconItem::IconItem(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
}

IconItem::IconItem(const QIcon& icon, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , m_icon(icon)
{
    // Renders at once with the default size, mode and state. An item built without an icon keeps a
    // null pixmap and paints nothing until setIcon is called.
    render();
}

void IconItem::setIcon(const QIcon& icon)
{
    m_icon = icon;
    render();
}

void IconItem::setIconSize(const QSizeF& size)
{
    // Must come before the size changes, because boundingRect returns m_rect and the scene has to
    // drop the old rectangle from its index first.
    prepareGeometryChange();
    m_rect.setSize(size);
    render();
}

void IconItem::setIconMode(QIcon::Mode mode)
{
    m_mode = mode;
    render();
}

void IconItem::setIconState(QIcon::State state)
{
    m_state = state;
    render();
}

// Caches the icon as a pixmap for the current size, mode and state, so that painting needs no icon
// lookup; the setters call it after changing one of these. A null icon clears the cache. iconSize
// rounds to whole pixels: a size of 15.6 x 15.6 asks for 16 x 16.
void IconItem::render()
{
    m_pixmap = m_icon.isNull() ? QPixmap() : m_icon.pixmap(iconSize(), m_mode, m_state);
    update();
}

void IconItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_pixmap.isNull())
        return;
    painter->drawPixmap(m_rect, m_pixmap, QRectF(0, 0, m_rect.width(), m_rect.height()));
}

// TextItem

TextItem::TextItem(QGraphicsItem* parent)
    : QGraphicsObject(parent)
{
}

// TraceEventMarker

TraceEventMarker::TraceEventMarker(const TraceEvent* event, TraceEventsPane* eventsPane)
    : TracePlotWidget(eventsPane ? eventsPane->plot() : nullptr, eventsPane)
    , m_eventsPane(eventsPane)
    , m_event(event)
    , m_launchLocation(std::numeric_limits<float>::quiet_NaN())
    , m_symbols(new EventMarkerSymbols(this))
{
    setFlag(ItemHasNoContents, true);
    if (!event)
        return;
    // These connections are matched by the text of the signature, so Span is spelled with its
    // namespace, just as in the slot declarations.
    connect(event, SIGNAL(locationChanged(float)), this, SLOT(handleLocationChanged(float)));
    connect(event, SIGNAL(leadingSpanChanged(Corvane::Span)), this, SLOT(handleLeadingSpanChanged(Corvane::Span)));
    connect(event, SIGNAL(laggingSpanChanged(Corvane::Span)), this, SLOT(handleLaggingSpanChanged(Corvane::Span)));
    connect(event, SIGNAL(reflectanceLocationChanged(float)), this, SLOT(handleReflectanceLocationChanged(float)));
    connect(event, SIGNAL(reflectanceChanged(float)), this, SLOT(handleReflectanceChanged(float)));
    // Done before any tick is set, so that the first setLocation already finds the launch
    // location.
    if (isHeadConnector())
        computeLaunchLocation();
    computeGeometry();
}

// Null while the marker has no events pane, or that pane has no trace pane or trace. The geometry
// and location code treats null as nothing to compute.
const Trace* TraceEventMarker::trace() const
{
    const TracePane* pane = m_eventsPane ? m_eventsPane->tracePane() : nullptr;
    return pane ? pane->trace() : nullptr;
}

float TraceEventMarker::pulseLength(int pulseWidthNs, float ior)
{
    // The factor 1000 turns metres into kilometres. With 1000 ns and an IOR of 1.5 this is 1000 /
    // (1.5 x 3.33564 x 1000), about 0.2 km. An IOR of 0 divides to infinity, or to NaN with a
    // pulse width of 0, and both end as 0 below.
    const double length = double(pulseWidthNs) / (double(ior) * 3.3356409519815204 * 1000.0);
    return std::isfinite(length) && length > 0 ? float(length) : 0.0f;
}

// True when the event lies at the trace's first sample, within the tolerance of fuzzyEqual. It is
// evaluated anew at each call, so an event that moves away from the start stops using the launch
// location.
bool TraceEventMarker::isHeadConnector() const
{
    const Trace* t = trace();
    return m_event && t && fuzzyEqual(m_event->location(), t->locationOf(0));
}

void TraceEventMarker::computeLaunchLocation()
{
    const Trace* t = trace();
    if (!m_event || !t)
        return;
    // The event's own location stands if no sample in the searched stretch exceeds the initial
    // power.
    m_launchLocation = m_event->location();
    const float p = pulseLength(t->pulseWidth(), t->ior());
    // The search covers five pulse lengths from the start at most, and no further than the last
    // sample.
    const int n = std::min(t->indexOf(5 * p), t->size());
    const float p0 = t->initialPower();
    for (int i = 1; i < n; ++i) {
        const float pi = t->at(i);
        if (pi > p0) {
            const float xp = t->locationOf(i - 1);
            const float pp = t->at(i - 1);
            // Interpolates linearly between the last sample not above the initial power and the
            // first one above it. With power 10 at 0 km, 20 at 0.01 km and an initial power of 15,
            // the slope is 1000 per km and the crossing lies at 0 + 5 / 1000 = 0.005 km.
            m_launchLocation = xp + (p0 - pp) / ((pp - pi) / (xp - t->locationOf(i)));
            return;
        }
    }
}

// Spans the event from four pulse lengths before the end of its leading span to four after the
// start of its lagging span, then takes the height from the samples in between. With p = 0.1, no
// spans, location 10 and range 50, left is 9.6, right 10.4 and the width 0.8.
void TraceEventMarker::computeGeometry()
{
    const Trace* t = trace();
    if (!m_event || !t)
        return;
    const float p = pulseLength(t->pulseWidth(), t->ior());
    const float range = t->range();
    const float location = m_event->location();
    // A span edge that is NaN or lies before the event falls back to the event's location.
    auto atLeastLocation = [location](float x) { return std::isnan(x) ? location : std::max(location, x); };

    float left = atLeastLocation(m_event->leadingSpan().end) - 4 * p;
    left = std::max(std::min(left, range), 0.0f);
    // std::min and std::max, with the arguments in this order, pass a NaN through, so the clamp
    // above does not remove it.
    if (std::isnan(left))
        left = 0;
    float right = std::min(atLeastLocation(m_event->laggingSpan().start) + 4 * p, range);
    // Written as a negation so that a NaN right edge is caught as well as one that is not beyond
    // left.
    if (!(left < right))
        right = left;
    const int count = t->size();
    // An end of fiber may leave no room between left and right, for instance when both were
    // clamped to the range. The window then reaches to the first sample from left on that is above
    // the noise floor; if there is none, right stays.
    if (m_event->placement() == TraceEvent::EndOfFiber && fuzzyEqual(left, right)) {
        for (int i = std::max(0, t->indexOf(left)); i < count; ++i) {
            if (t->at(i) > t->noiseFloor()) {
                right = t->locationOf(i);
                break;
            }
        }
    }
    // The width is limited by the distance left after right, but is at least three pulse lengths.
    // With p = 0.1, range 50 and an event at 49.8 without spans, left is 49.4 and right 50, so
    // min(0.6, 0) gives 0 and the width becomes 0.3.
    const float width = std::max(3 * p, std::min(right - left, range - right));

    // The samples under the window; none (past the last sample, or an empty
    // trace) gives a rectangle of no height at the event.
    const int first = std::max(0, std::min(t->indexOf(left), count));
    // Capped at count - 1 because the loop below includes last, while first may equal count to
    // signal that no sample is left.
    const int last = std::max(0, std::min(t->indexOf(left + width), count - 1));
    if (first >= count) {
        const float at = t->power(location);
        setGeometry(QRectF(left, std::isfinite(at) ? at : 0.0f, width, 0));
        return;
    }
    float lo = t->at(first);
    float hi = lo;
    for (int i = first + 1; i <= last; ++i) {
        lo = std::min(lo, t->at(i));
        hi = std::max(hi, t->at(i));
    }
    const float s = std::fabs(hi - lo);
    // Leaves a tenth of the power span free on both sides: samples from 10 to 20 give a rectangle
    // from 9 to 21.
    setGeometry(QRectF(left, lo - 0.1 * s, width, 1.2 * s));
}

// Stores the item and returns it, so that a caller can skip parenting and placing when it was
// given null, which just removes the old item. Callers compare with the current item first, as
// setting the same one again needs no work.
QGraphicsItem* TraceEventMarker::replaceItem(QGraphicsItem*& field, QGraphicsItem* item)
{
    // A replaced item goes: the marker owns what it shows.
    if (field && field != item)
        delete field;
    field = item;
    return item;
}

void TraceEventMarker::setLocationMarker(QGraphicsItem* item)
{
    if (item == m_location)
        return;
    if (replaceItem(m_location, item)) {
        // The tick goes under the symbols group and so moves with it; the span and reflectance
        // location items are children of the marker itself and are placed one by one.
        item->setParentItem(m_symbols);
        setLocation(m_event ? m_event->location() : 0);
    }
}

void TraceEventMarker::setLeadingStartMarker(QGraphicsItem* item)
{
    if (item != m_leadingStart && replaceItem(m_leadingStart, item)) {
        item->setParentItem(this);
        setLeadingStart(m_event ? m_event->leadingSpan().start : qQNaN());
    }
}

void TraceEventMarker::setLeadingEndMarker(QGraphicsItem* item)
{
    if (item != m_leadingEnd && replaceItem(m_leadingEnd, item)) {
        item->setParentItem(this);
        setLeadingEnd(m_event ? m_event->leadingSpan().end : qQNaN());
    }
}

void TraceEventMarker::setLaggingStartMarker(QGraphicsItem* item)
{
    if (item != m_laggingStart && replaceItem(m_laggingStart, item)) {
        item->setParentItem(this);
        setLaggingStart(m_event ? m_event->laggingSpan().start : qQNaN());
    }
}

void TraceEventMarker::setLaggingEndMarker(QGraphicsItem* item)
{
    if (item != m_laggingEnd && replaceItem(m_laggingEnd, item)) {
        item->setParentItem(this);
        setLaggingEnd(m_event ? m_event->laggingSpan().end : qQNaN());
    }
}

void TraceEventMarker::setReflectanceLocationMarker(QGraphicsItem* item)
{
    if (item != m_reflectanceLocation && replaceItem(m_reflectanceLocation, item)) {
        item->setParentItem(this);
        setReflectanceLocation(m_event ? m_event->reflectanceLocation() : qQNaN());
    }
}

void TraceEventMarker::setReflectanceMarker(QGraphicsItem* item)
{
    if (item != m_reflectance)
        replaceItem(m_reflectance, item);
}

void TraceEventMarker::setIconItem(IconItem* item)
{
    if (item == m_icon)
        return;
    // m_icon is an IconItem pointer and cannot bind to the QGraphicsItem pointer reference that
    // replaceItem takes, hence the local copy and the separate assignment.
    QGraphicsItem* field = m_icon;
    replaceItem(field, item);
    m_icon = item;
    if (item) {
        item->setParentItem(m_symbols);
        layoutSymbols();
    }
}

void TraceEventMarker::setTextItem(TextItem* item)
{
    if (item == m_text)
        return;
    QGraphicsItem* field = m_text;
    replaceItem(field, item);
    m_text = item;
    if (item) {
        item->setParentItem(m_symbols);
        layoutSymbols();
    }
}

void TraceEventMarker::setEventIndex(int index)
{
    if (!m_text)
        return;
    // The index counts from 0, so index 0 shows as 1. A new text can have another width, which is
    // why the symbols are laid out again.
    m_text->setText(QString::number(index + 1));
    layoutSymbols();
}

void TraceEventMarker::setEventIcon(const QIcon& icon)
{
    if (m_icon)
        m_icon->setIcon(icon);
}

// Moves the symbols group to the curve. The argument is not read: the position comes from the
// event, or from the launch location for a head connector. If the trace has no finite power there,
// the group stays where it was, but its symbols are still laid out.
void TraceEventMarker::setLocation(qreal)
{
    const Trace* t = trace();
    if (!m_location || !m_event || !t)
        return;
    const float x = isHeadConnector() && !std::isnan(m_launchLocation) ? m_launchLocation : m_event->location();
    const float power = t->power(x);
    if (std::isfinite(power)) {
        // Distance and power are coordinates of the curve item, or of the trace pane while there
        // is no curve, and have to be mapped into the marker before use as a position.
        const QGraphicsItem* curve = m_eventsPane->tracePane()->curve();
        const QGraphicsItem* from = curve ? curve : m_eventsPane->tracePane();
        m_symbols->setPos(mapFromItem(from, QPointF(x, power)));
    }
    layoutSymbols();
}

// The x is a distance in the trace pane. The curve is asked for its power by canvas x, so x is
// mapped to the canvas for the query, while the resulting point is mapped from the pane into the
// marker. A NaN distance, as from a marker without an event, or a power that is not finite leaves
// the item where it is.
void TraceEventMarker::placeOnCurve(QGraphicsItem* item, qreal x)
{
    if (!item || !m_eventsPane || !std::isfinite(x))
        return;
    const TracePane* pane = m_eventsPane->tracePane();
    const float power = pane->curve() ? pane->curve()->powerAt(pane->mapToItem(plot()->canvas(), QPointF(x, 0)).x())
                                      : qQNaN();
    if (std::isfinite(power))
        item->setPos(mapFromItem(pane, QPointF(x, power)));
}

void TraceEventMarker::setLeadingStart(qreal x)
{
    placeOnCurve(m_leadingStart, x);
}

void TraceEventMarker::setLeadingEnd(qreal x)
{
    placeOnCurve(m_leadingEnd, x);
}

void TraceEventMarker::setLaggingStart(qreal x)
{
    placeOnCurve(m_laggingStart, x);
}

void TraceEventMarker::setLaggingEnd(qreal x)
{
    placeOnCurve(m_laggingEnd, x);
}

void TraceEventMarker::setReflectanceLocation(qreal x)
{
    placeOnCurve(m_reflectanceLocation, x);
}

void TraceEventMarker::setReflectance(qreal)
{
}

QRectF TraceEventMarker::symbolRoom() const
{
    // The plot's window clips everything on the canvas; the symbols are
    // drawn at device scale, so the window is measured on the view.
    const TracePlot* p = plot();
    const QGraphicsScene* s = scene();
    const QGraphicsView* view = s && !s->views().isEmpty() ? s->views().constFirst() : nullptr;
    if (!p || !p->window() || !view)
        return QRectF();
    // deviceTransform is needed for the symbols because they ignore the view's scale, which a
    // scene mapping would not reflect. The window goes to viewport pixels and from there back
    // through the inverse of the symbols' transform.
    const QTransform toView = view->viewportTransform();
    bool invertible = false;
    const QTransform fromView = m_symbols->deviceTransform(toView).inverted(&invertible);
    if (!invertible)
        return QRectF();
    const PlotWindow* window = p->window();
    return fromView.mapRect(window->deviceTransform(toView).mapRect(window->rect()));
}

void TraceEventMarker::layoutSymbols()
{
    if (!m_location || !m_event)
        return;
    // The tick's rectangle in the group's coordinates, the same system in which number, icon and
    // room are measured.
    const QRectF l = m_location->mapRectToParent(m_location->boundingRect());
    const QRectF own = m_text ? m_text->boundingRect() : QRectF();
    const qreal iconWidth = m_icon ? m_icon->boundingRect().width() : 0;
    const qreal iconHeight = m_icon ? m_icon->boundingRect().height() : 0;
    // The first event's symbols stand right of the tick and the fiber end's left of it, others are
    // centred. For a tick from -1 to 1 and a width of 10, the left edge is 1, -11 or -5.
    const auto leftOf = [this, &l](qreal width) {
        switch (m_event->placement()) {
        case TraceEvent::Initial:
            return l.right();
        case TraceEvent::EndOfFiber:
            return l.left() - width;
        default:
            return l.center().x() - width / 2;
        }
    };
    qreal textLeft = leftOf(own.width());
    qreal iconLeft = leftOf(iconWidth);
    // Number and icon stand below the tick; where they would leave the
    // plot's window they go above it, and sideways into it. A tick outside
    // the window shows no number: it would name an event that is not in
    // view. The symbols' origin is the event's point on the curve.
    const QRectF room = symbolRoom();
    const bool hasText = m_text && own.width() > 0 && own.height() > 0;
    const qreal stack = (hasText ? own.height() : 0) + iconHeight;
    bool above = false;
    bool inView = true;
    if (room.isValid()) {
        // A pixel's grace: an event at the window's edge (the launch at the
        // left of a fitted view) keeps its number.
        inView = room.adjusted(-1, -1, 1, 1).contains(QPointF(0, 0));
        // Goes above only when below does not fit and above does; if neither fits, the stack stays
        // below. With a tick from -10 to 10, a number 12 high and an icon 16 high, the stack of 28
        // reaches 38. If the room ends at 30 but starts at -38 or higher up, the number moves to
        // -22 and the icon to -38.
        above = l.bottom() + stack > room.bottom() && l.top() - stack >= room.top();
        const auto inside = [&room](qreal left, qreal width) {
            // The outer maximum lets the left edge win when the item is wider than the room.
            return std::max(room.left(), std::min(left, room.right() - width));
        };
        textLeft = inside(textLeft, own.width());
        iconLeft = inside(iconLeft, iconWidth);
    }
    const qreal textTop = above ? l.top() - own.height() : l.bottom();
    if (m_text) {
        m_text->setVisible(inView);
        // Subtracting the bounding rectangle's corner puts its visible edge at the wanted place
        // even if the item does not draw from its own origin.
        m_text->setPos(QPointF(textLeft, textTop) - own.topLeft());
    }
    if (m_icon) {
        m_icon->setVisible(inView);
        qreal top;
        // The icon is the outer part of the stack on either side; without a number to show it
        // moves right next to the tick.
        if (above)
            top = (hasText ? textTop : l.top()) - iconHeight;
        else
            top = hasText ? textTop + own.height() : l.bottom();
        m_icon->setPos(QPointF(iconLeft, top) - m_icon->boundingRect().topLeft());
    }
}

// Reads the positions from the event again and places the items anew, for when the curve or its
// mapping changed without a signal from the event. The geometry rectangle is left alone.
void TraceEventMarker::refresh()
{
    if (!m_event)
        return;
    setLocation(m_event->location());
    setLeadingStart(m_event->leadingSpan().start);
    setLeadingEnd(m_event->leadingSpan().end);
    setLaggingStart(m_event->laggingSpan().start);
    setLaggingEnd(m_event->laggingSpan().end);
    if (m_event->type() == TraceEvent::Reflective)
        setReflectanceLocation(m_event->reflectanceLocation());
}

void TraceEventMarker::handleLocationChanged(float location)
{
    if (!m_event)
        return;
    // Before setLocation, which reads the launch location for a head connector.
    if (isHeadConnector())
        computeLaunchLocation();
    setLocation(location);
    emit locationChanged();
}

void TraceEventMarker::handleLeadingSpanChanged(Span span)
{
    if (!m_event)
        return;
    setLeadingStart(span.start);
    setLeadingEnd(span.end);
    emit leadingSpanChanged();
}

void TraceEventMarker::handleLaggingSpanChanged(Span span)
{
    if (!m_event)
        return;
    setLaggingStart(span.start);
    setLaggingEnd(span.end);
    emit laggingSpanChanged();
}

void TraceEventMarker::handleReflectanceLocationChanged(float location)
{
    if (!m_event)
        return;
    setReflectanceLocation(location);
    emit reflectanceLocationChanged();
}

void TraceEventMarker::handleReflectanceChanged(float)
{
    if (m_event)
        emit reflectanceChanged();
}

// TraceEventsPane

TraceEventsPane::TraceEventsPane(TracePane* pane)
    : TracePlotWidget(pane ? pane->plot() : nullptr, pane)
    , m_pane(pane)
{
    setFlag(ItemHasNoContents, true);
    // The numbers keep inside the plot's window as the view zooms and pans.
    if (plot())
        connect(plot(), SIGNAL(viewportChanged(QRectF)), this, SLOT(layoutAllMarkers()));
}

// Returns null without a style or when the style makes no marker, so callers have to check.
// Parenting to this pane is done here, whatever parent the style gave the marker.
TraceEventMarker* TraceEventsPane::createMarker(const TraceEvent* event)
{
    TraceViewStyle* style = plot() ? plot()->traceViewStyle() : nullptr;
    if (!style)
        return nullptr;
    TraceEventMarker* marker = style->createTraceEventMarker(event, m_pane, plot()->viewWidget());
    if (marker)
        marker->setParentItem(this);
    return marker;
}

void TraceEventsPane::insert(int i, const TraceEvent* event)
{
    TraceEventMarker* marker = createMarker(event);
    if (!marker)
        return;
    m_markers.insert(i, marker);
    emit inserted(i, marker);
}

void TraceEventsPane::remove(int i)
{
    if (i < 0 || i >= m_markers.size())
        return;
    // The marker leaves the list before the signal, so listeners already see the new rows, yet it
    // is still alive for them. Hiding is immediate because deleteLater waits for the event loop.
    TraceEventMarker* marker = m_markers.takeAt(i);
    emit removed(i, marker);
    marker->hide();
    marker->deleteLater();
}

void TraceEventsPane::clear()
{
    // Takes the first row each time, so three markers give three removed signals with index 0.
    while (!m_markers.isEmpty())
        remove(0);
}

void TraceEventsPane::replace(int i, const TraceEvent* event)
{
    if (i < 0 || i >= m_markers.size())
        return;
    TraceEventMarker* marker = createMarker(event);
    // A row that gets no new marker is removed instead of keeping one that shows the former event.
    if (!marker) {
        remove(i);
        return;
    }
    replace(i, marker);
}

void TraceEventsPane::replace(int i, TraceEventMarker* marker)
{
    if (i < 0 || i >= m_markers.size() || !marker)
        return;
    TraceEventMarker* old = m_markers.at(i);
    // Going on with the same marker would hide and delete the one just stored.
    if (old == marker)
        return;
    marker->setParentItem(this);
    m_markers[i] = marker;
    emit replaced(i, marker, old);
    old->hide();
    old->deleteLater();
}

void TraceEventsPane::rebuild(int i)
{
    const TraceEventMarker* old = marker(i);
    // A marker whose event is gone stays until its row is removed.
    if (!old || !old->traceEvent() || !plot() || !plot()->traceViewStyle())
        return;
    // The style was checked above because replace would otherwise drop the row for lack of a new
    // marker.
    replace(i, old->traceEvent());
}

void TraceEventsPane::rebuildAll()
{
    // Goes by index because rebuild writes to the list during the loop.
    for (int i = 0; i < m_markers.size(); ++i)
        rebuild(i);
}

void TraceEventsPane::layoutAllMarkers()
{
    for (TraceEventMarker* marker : qAsConst(m_markers))
        marker->layoutSymbols();
}

void TraceEventsPane::refreshAllMarkers()
{
    for (TraceEventMarker* marker : qAsConst(m_markers))
        marker->refresh();
}

} // namespace Corvane
