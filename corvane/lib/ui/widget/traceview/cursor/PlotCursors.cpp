/*
 * Owns the two cursor panes of a plot, tracks which cursor is current and turns wheel steps into
 * cursor moves. Viewport changes re-place the cursors directly, while window geometry changes do
 * so through one queued call. A scroll is converted to a speed, passed through the acceleration
 * curve to get pixels, mapped to a canvas distance and handed to the current cursor's moveBy(). A
 * configurator rereads the curve's coefficients when a watched file changes; it only borrows the
 * curve, so it must be detached before the curve is deleted.
 */
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursors.h"
#include "corvane/lib/core/FileWatcher.h"

#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/util/Saturating.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/cursor/PlotCursor.h"

#include <QFile>
#include <QGraphicsSceneWheelEvent>
#include <QTextStream>

#include <cmath>

namespace Corvane {

// PolynomialCursorAccelerationCurve

PolynomialCursorAccelerationCurve::PolynomialCursorAccelerationCurve(qreal degree, qreal coeff)
    : m_degree(degree)
    , m_coeff(coeff)
{
}

qreal PolynomialCursorAccelerationCurve::wheelSpeedToPixels(qreal speed) const
{
    if (speed == 0)
        return 0;
    const qreal sign = speed < 0 ? -1 : 1;
    // With a non-negative coefficient, any movement gives at least one pixel. For degree 1 and
    // coefficient 1 a speed of -3 gives -4. The sign is handled apart because pow() of a negative
    // base with a fractional degree is NaN.
    return sign * (1 + m_coeff * std::pow(std::fabs(speed), m_degree));
}

// Configurator

PolynomialCursorAccelerationCurveConfigurator::PolynomialCursorAccelerationCurveConfigurator(const QString& filePath,
                                                                                             QObject* parent)
    : QObject(parent)
    , m_watcher(new FileWatcher(this))
{
    m_watcher->addPath(filePath);
    connect(m_watcher, SIGNAL(fileChanged(QString)), this, SLOT(refresh(QString)));
}

void PolynomialCursorAccelerationCurveConfigurator::setAccelerationCurve(PolynomialCursorAccelerationCurve* curve)
{
    m_curve = curve;
    // Reading the files right away configures the new curve without waiting for a change. With
    // null, refresh() returns at once, which is how a curve is detached.
    for (const QString& file : m_watcher->files())
        refresh(file);
}

void PolynomialCursorAccelerationCurveConfigurator::refresh(const QString& filePath)
{
    if (!m_curve)
        return;
    QByteArray bytes;
    // An unreadable file leaves the curve with its present settings.
    if (!readConfigurationFile(filePath, &bytes))
        return;
    QTextStream in(&bytes, QIODevice::ReadOnly);
    while (!in.atEnd()) {
        // Case and spacing do not matter: "Coeff = 2.5" sets the coefficient to 2.5. Lines without
        // exactly one equals sign and unknown keys are skipped, and a later line for the same key
        // wins.
        const QString line = in.readLine().simplified().toLower();
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        const QString key = parts.at(0).trimmed();
        bool ok = false;
        const qreal number = parts.at(1).trimmed().toDouble(&ok);
        // "nan" and "inf" read as numbers; a curve made of them has no
        // steps, so they count as unreadable.
        ok = ok && std::isfinite(number);
        if (key == QLatin1String("coeff")) {
            if (ok) {
                m_curve->setCoeff(number);
                CLOG(DEBUG, "ui-traceview") << "accelCurve.coeff =" << number;
            } else {
                CLOG(DEBUG, "ui-traceview") << "FAILED to set accelCurve.coeff: " << line;
            }
        } else if (key == QLatin1String("degree")) {
            if (ok) {
                m_curve->setDegree(number);
                CLOG(DEBUG, "ui-traceview") << "accelCurve.degree =" << number;
            } else {
                CLOG(DEBUG, "ui-traceview") << "FAILED to set accelCurve.degree: " << line;
            }
        }
    }
}

// PlotCursors

PlotCursors::PlotCursors(TracePlot* plot, QGraphicsItem* parent)
    : TracePlotWidget(plot, parent)
{
    m_left = new PlotCursorPane(CursorIndex::LeftPane, this);
    m_right = new PlotCursorPane(CursorIndex::RightPane, this);
    // The local pointer keeps the concrete type, which the configurator needs to set degree and
    // coefficient; m_curve only knows the abstract one.
    auto* curve = new PolynomialCursorAccelerationCurve(1, 1);
    m_curve = curve;
    setFlag(ItemHasNoContents, true);
    setFlag(ItemClipsChildrenToShape, true);
    setCurrent(m_left->mainCursor());
    m_left->setContentsMargins(0, 0, 0, 0);
    m_right->setContentsMargins(0, 0, 0, 0);
    if (plot) {
        connect(plot, SIGNAL(viewportChanged(QRectF)), this, SLOT(synchronizeWithViewport(QRectF)));
        // A window that moves or resizes without a new viewport (the axes
        // sized to their labels) shows the same values at other places. The
        // layout moves the window, the canvas and these sets one after the
        // other, so the cursors are placed again once it is done.
        connect(plot->window(), SIGNAL(geometryChanged()), this, SLOT(followWindow()));
        connect(this, SIGNAL(geometryChanged()), this, SLOT(followWindow()));
    }
    // Started here so that the first scroll has a time to measure from.
    m_timer.start();
    m_configurator = new PolynomialCursorAccelerationCurveConfigurator(
        systemPath(QStringLiteral("/etc/tessary/debug/cursoraccel")), this);
    m_configurator->setAccelerationCurve(curve);
}

PlotCursors::~PlotCursors()
{
    // The configurator is a child object and outlives this destructor body, so it has to let go of
    // the curve before the delete.
    if (m_configurator)
        m_configurator->setAccelerationCurve(nullptr);
    delete m_curve;
}

PlotCursorPane* PlotCursors::paneAt(int pane) const
{
    return pane == 0 ? m_left : pane == 1 ? m_right : nullptr;
}

PlotCursor* PlotCursors::cursorAt(int pane, int line) const
{
    const PlotCursorPane* p = paneAt(pane);
    return p ? p->cursorAt(line) : nullptr;
}

PlotCursor* PlotCursors::cursorAt(const CursorIndex& index) const
{
    return index.isValid() ? cursorAt(index.pane(), index.line()) : nullptr;
}

void PlotCursors::setCurrent(PlotCursor* cursor)
{
    if (cursor == m_current)
        return;
    PlotCursor* previous = m_current;
    // Assigned before any signal, so that isCurrent() already gives the new answer in the slots.
    // The previous cursor must still exist, as it is told first.
    m_current = cursor;
    if (previous)
        previous->emitCurrentChanged(false);
    if (m_current)
        m_current->emitCurrentChanged(true);
    restackPanes();
    emit currentChanged(m_current, previous);
}

void PlotCursors::restackPane(PlotCursorPane* pane)
{
    if (!pane)
        return;
    pane->setZValue(pane->isCurrent() ? 1 : -1);
    for (PlotCursor* cursor : pane->allCursors()) {
        if (QGraphicsItem* line = cursor->lineItem())
            line->setZValue(cursor->isCurrent() ? 1 : -cursor->index().line());
    }
}

void PlotCursors::restackPanes()
{
    restackPane(m_left);
    restackPane(m_right);
}

void PlotCursors::setCursorPanes(PlotCursorPane* left, PlotCursorPane* right)
{
    if (left == m_left || right == m_right)
        return;
    // The index is kept rather than the pointer, because the old cursors are deleted below; the
    // cursor in the same place of the new panes becomes current.
    const CursorIndex remembered = m_current ? m_current->index() : CursorIndex();
    // The old panes and their cursors' items go with the change: they stop
    // listening first, so none of them restyles or re-arranges itself for
    // the current cursor it loses on the way out.
    for (PlotCursorPane* pane : {m_left, m_right}) {
        if (!pane)
            continue;
        disconnect(this, nullptr, pane, nullptr);
        for (PlotCursor* cursor : pane->allCursors()) {
            for (QGraphicsItem* item : {cursor->lineItem(), cursor->headerItem(), cursor->intersectionItem()}) {
                if (QGraphicsObject* element = item ? item->toGraphicsObject() : nullptr) {
                    disconnect(this, nullptr, element, nullptr);
                    disconnect(cursor, nullptr, element, nullptr);
                }
            }
        }
    }
    // Must come before the deletes, since setCurrent() still calls the outgoing cursor.
    setCurrent(nullptr);
    delete m_left;
    delete m_right;
    m_left = left;
    m_right = right;
    for (PlotCursorPane* pane : {m_left, m_right}) {
        if (!pane)
            continue;
        pane->setParentItem(this);
        pane->setContentsMargins(0, 0, 0, 0);
        pane->refreshAllCursorPositions();
    }
    fitPanes();
    // Gives null when nothing was current before or when the remembered pane is now null.
    setCurrent(cursorAt(remembered));
    emit panesChanged();
}

void PlotCursors::fitPanes()
{
    const TracePlot* p = plot();
    if (!p)
        return;
    // The panes are children of this item, so the window's rectangle is mapped into this item's
    // coordinates first.
    const QRectF window = mapRectFromItem(p->window(), QRectF(QPointF(0, 0), p->window()->size()));
    for (PlotCursorPane* pane : {m_left, m_right}) {
        if (pane)
            pane->setGeometry(window);
    }
}

void PlotCursors::resizeEvent(QGraphicsSceneResizeEvent* event)
{
    TracePlotWidget::resizeEvent(event);
    fitPanes();
}

void PlotCursors::synchronizeWithViewport(const QRectF&)
{
    // The rectangle itself is not needed, as the cursors map through the canvas. Values stay as
    // they are and only positions are recomputed.
    if (m_left)
        m_left->refreshAllCursorPositions();
    if (m_right)
        m_right->refreshAllCursorPositions();
}

void PlotCursors::followWindow()
{
    // Several geometry signals in a row collapse into one queued refresh. The flag is cleared
    // before the refresh, so a change raised during it can queue another.
    if (m_followPending)
        return;
    m_followPending = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            m_followPending = false;
            synchronizeWithViewport(plot() ? plot()->viewportRect() : QRectF());
        },
        Qt::QueuedConnection);
}

bool PlotCursors::scrollCursor(int steps)
{
    if (!isVisible() || !m_current || !m_current->isEnabled() || !m_current->isEditable())
        return false;
    // Two scrolls within one millisecond count as 1 ms apart, so the speed
    // stays bounded.
    const qint64 ms = std::max<qint64>(1, m_timer.restart());
    // Steps per millisecond: with the default curve, 3 steps within 1 ms are speed 3 and give 4
    // pixels.
    const qreal speed = qreal(steps) / qreal(ms);
    // However steep the curve, one step moves at most across the whole
    // range, and a step the curve cannot say moves nothing.
    const int pixels = truncateSaturating<int>(m_curve ? m_curve->wheelSpeedToPixels(speed) : 0.0);
    const qreal distance = plot() ? plot()->mapHorizontalPixelsToCanvas(pixels) : 0;
    m_current->moveBy(distance);
    return true;
}

void PlotCursors::setCursorAccelerationCurve(AbstractCursorAccelerationCurve* curve)
{
    if (curve == m_curve)
        return;
    // A replaced curve is deleted here, so this object takes ownership of the one passed in. Once
    // detached, the configuration file no longer affects scrolling.
    if (m_configurator && m_configurator->accelerationCurve() == m_curve)
        m_configurator->setAccelerationCurve(nullptr);
    delete m_curve;
    m_curve = curve;
}

void PlotCursors::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    // A wheel notch is normally 120 units, so 240 gives 2 steps and -120 gives -1. Ignoring the
    // event when no cursor can scroll lets it pass on to other items.
    const int steps = event->delta() / 120;
    if (scrollCursor(steps))
        event->accept();
    else
        event->ignore();
}

} // namespace Corvane
