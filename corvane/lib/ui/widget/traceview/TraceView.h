/*
 * Joins the OTDR model to a QGraphicsView plot in one widget. Model changes enter through the
 * overridden trace, event and cursor hooks; plot changes enter through the per-cursor slots and
 * currentCursorChanged. The view arithmetic belongs to ViewportManager, to which the widget holds
 * only a pointer. Flags kept here mark phases such as a running removal of traces, and a requested
 * fit can be held in the pending members.
 */
#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"
#include "corvane/lib/ui/widget/traceview/OtdrView.h"
#include "corvane/lib/ui/widget/traceview/ViewportManager.h"

#include <QList>
#include <QPersistentModelIndex>

// Forward declarations are enough here because the header only passes and stores pointers to these
// classes.
class QGraphicsView;

namespace Corvane {

class PlotCursor;
class TracePane;
class TracePlot;
class TraceViewStyle;

/**
 * The traces of the OTDR model as a plot: one pane per trace row, a marker
 * per event, the ten cursors with their flags and the current cursor, the
 * measurement mode and the distance units, all mirrored from the model.
 * Cursor moves on the plot go back to the model, one setData each; the
 * model's answer is applied with the write-back suspended, so nothing
 * loops. Also offers the fit, zoom and centring operations of the screens.
 */
class CORVANE_EXPORT TraceView : public OtdrView
{
    Q_OBJECT
    Q_PROPERTY(int measurementMode READ measurementMode)

public:
    explicit TraceView(QWidget* parent = nullptr);
    ~TraceView() override;

    QGraphicsView* graphicsView() const { return m_view; }
    TracePlot* plot() const { return m_plot; }
    TraceViewStyle* traceViewStyle() const;
    void setTraceViewStyle(TraceViewStyle* style);
    ViewportManager* viewportManager() const { return m_viewportManager; }
    // Only swaps the pointer: the previous manager is neither deleted nor disconnected here, and
    // the view and key modes are not carried over.
    void setViewportManager(ViewportManager* manager) { m_viewportManager = manager; }
    ViewportManager::ViewMode viewMode() const;
    void setViewMode(ViewportManager::ViewMode mode);
    ViewportManager::KeyMode keyMode() const;
    void setKeyMode(ViewportManager::KeyMode mode);
    // ViewportManager shows a rectangle of this kind while the plotted contents have no area.
    QRectF emptyContentsRect() const;
    void setEmptyContentsRect(const QRectF& rect);
    void setViewRect(const QRectF& rect);
    /// The plot's contents (not the visible rectangle).
    QRectF viewRect() const;
    void setEventMarkersVisible(bool visible);
    bool isEventMarkersVisible() const;
    // The property has no WRITE and no NOTIFY, so outside code can read the mode but can neither
    // set it through the property nor bind to its changes.
    int measurementMode() const;
    bool canZoomOut() const;
    bool canZoomOutHorizontally() const;
    bool canZoomOutVertically() const;
    TracePane* paneAt(const QModelIndex& index) const;
    void ensureEventIsVisible(const QModelIndex& eventIndex);

    void setModel(OtdrModel* model) override;
    void setTracesSelectionModel(QItemSelectionModel* selectionModel) override;

public slots:
    void fitInView(const QModelIndexList& indexes, Qt::Orientations orientations = Qt::Horizontal | Qt::Vertical);
    // Persistent indexes follow their rows when others are inserted or removed, so this overload
    // suits a list that was stored for a while.
    void fitInView(const QList<QPersistentModelIndex>& indexes,
                   Qt::Orientations orientations = Qt::Horizontal | Qt::Vertical);
    // Both orientations are the default. ViewportManager::fitInWindow takes the same flags and
    // keeps the visible range of an orientation that is left out.
    void fitInView(const QModelIndex& index, Qt::Orientations orientations = Qt::Horizontal | Qt::Vertical);
    void fitAllTracesInView(Qt::Orientations orientations = Qt::Horizontal | Qt::Vertical);
    void zoomInHorizontally();
    void zoomOutHorizontally();
    void zoomInVertically();
    void zoomOutVertically();
    void centerOnLeftCursor();
    void centerOnRightCursor();

signals:
    // The argument is written with its full namespace because moc compares signatures as text;
    // string-based connections and queued delivery depend on that spelling.
    void viewModeChanged(Corvane::ViewportManager::ViewMode viewMode);

protected slots:
    void traceSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void traceCurrentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void traceDistanceUnitsChanged(const QString& current, const QString& previous) override;
    void cursorSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void cursorCurrentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // One slot per cursor, because the number alone does not say which cursor sent it. The two
    // main cursors report a value, the other eight an offset.
    void cursorLeftPositionChanged(qreal value);
    void cursorLeftLeadingBeginChanged(qreal offset);
    void cursorLeftLeadingEndChanged(qreal offset);
    void cursorLeftLaggingBeginChanged(qreal offset);
    void cursorLeftLaggingEndChanged(qreal offset);
    void cursorRightPositionChanged(qreal value);
    void cursorRightLeadingBeginChanged(qreal offset);
    void cursorRightLeadingEndChanged(qreal offset);
    void cursorRightLaggingBeginChanged(qreal offset);
    void cursorRightLaggingEndChanged(qreal offset);
    void currentCursorChanged(Corvane::PlotCursor* cursor);

private slots:
    // Private, so the mode changes only through connections made by this class or through its own
    // calls.
    void setMeasurementMode(Corvane::TraceMeasurementMode measurementMode);

protected:
    void traceRowsInserted(const QModelIndex& parent, int start, int end) override;
    void traceRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void traceRowsRemoved(const QModelIndex& parent, int start, int end) override;
    void headerDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) override;
    void eventDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) override;
    void eventRowsInserted(const QModelIndex& parent, int start, int end) override;
    void eventRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void cursorDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) override;
    void cursorFlagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags previous) override;

    // Returning true here would stop the event from reaching the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void loadTraces();
    void updatePlotVisibility();
    void updateCursorFromFlags(const QModelIndex& index, Qt::ItemFlags flags);
    void updateCursorFromFlags(const QModelIndex& index);
    void updateAllCursorsFromFlags();
    QRectF uniteIndexRect(const QModelIndex& index, const QRectF& rect) const;

private:
    void connectCursors(bool connected);
    void insertTraceRow(int row);
    void insertEventMarker(TracePane* pane, const QModelIndex& eventIndex);
    void renumberMarkers(TracePane* pane, int from);
    /// Sets the plot cursor of cell (row, column) to the model's value.
    void applyCursorCell(int row, int column, const QModelIndex& cell);
    void writeBack(int row, int column, qreal value);
    void showPaneFor(int row);

    QGraphicsView* m_view;
    TracePlot* m_plot;
    // Null until setViewportManager is called or the constructor assigns one.
    ViewportManager* m_viewportManager = nullptr;
    bool m_skipNextCursorCurrentChange = false;
    // Starts enabled; whoever clears it has to restore it, or later cursor moves would no longer
    // reach the model.
    bool m_cursorWriteBackEnabled = true;
    /// Between the announcement and the end of a removal of trace rows.
    bool m_removingTraces = false;
    // Persistent, so a fit that is still waiting keeps naming the same rows after inserts or
    // removals.
    QList<QPersistentModelIndex> m_pendingFitIndexes;
    Qt::Orientations m_pendingFitOrientations = Qt::Horizontal | Qt::Vertical;
};

} // namespace Corvane
