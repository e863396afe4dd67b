#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/trace/Span.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"
#include "corvane/lib/ui/widget/traceview/OtdrView.h"

#include <QMap>
#include <QPointer>

class QStackedWidget;

namespace Corvane {
class Trace;
class TraceAnalyzer;
class TraceEvent;
class TraceView;
} // namespace Corvane

namespace Tessary {

class EventTableView;
class OtdrLinkInformationView;
class OtdrMeasurementView;
class OtdrWidget;

/// Zooms the plot with the arrow keys while the event table has the focus.
class TESSARY_EXPORT EventTableEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit EventTableEventFilter(OtdrWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OtdrWidget* m_widget;
};

/**
 * The OTDR main screen's work area: the trace view over a stack of two
 * pages, the measurement read-outs (page 0) and the event table (page 1),
 * with the link line above the plot while the event table is up. All four
 * sub-views share the widget's model and selection models.
 *
 * Four-point and LSA each keep the offset cursors the user left (one set per
 * mode for the widget, not per trace) and get them back on return.
 */
class TESSARY_EXPORT OtdrWidget : public Corvane::OtdrView
{
    Q_OBJECT

public:
    /// The eight offset cursors in km, each relative to its main cursor.
    struct CursorRangeCache
    {
        float leadingBeginA = 0.0f;
        float leadingEndA = 0.0f;
        float laggingBeginA = 0.0f;
        float laggingEndA = 0.0f;
        float leadingBeginB = 0.0f;
        float leadingEndB = 0.0f;
        float laggingBeginB = 0.0f;
        float laggingEndB = 0.0f;
    };

    explicit OtdrWidget(QWidget* parent = nullptr);
    ~OtdrWidget() override;

    Corvane::TraceView* traceView() const { return m_traceView; }
    OtdrMeasurementView* measurementView() const { return m_measurementView; }
    EventTableView* eventTableView() const { return m_eventTableView; }
    OtdrLinkInformationView* linkView() const { return m_linkView; }
    QStackedWidget* viewStack() const { return m_viewStack; }

    bool isMainCursorLocked() const;
    bool isRangeCursorsLocked() const;
    bool isEventTableViewActive() const;
    bool isMeasurementViewActive() const;
    void setAnalyzer(Corvane::TraceAnalyzer* analyzer);
    Corvane::TraceAnalyzer* analyzer() const;
    Corvane::Trace* currentTrace() const;
    /// The cache of a mode (four-point or LSA); null for the others.
    const CursorRangeCache* cursorRangeCache(Corvane::TraceMeasurementMode mode) const;

    /**
     * The proposal for an event inserted after @p previous and before
     * @p next (either may be null) on @p trace: its location, the fibre
     * sections before and after it and its reflection peak, in km.
     */
    void initializeInsert(const Corvane::Trace* trace, const Corvane::TraceEvent* previous,
                          const Corvane::TraceEvent* next, float& location, Corvane::Span& leading,
                          Corvane::Span& lagging, float& peak) const;

    void setModel(Corvane::OtdrModel* model) override;
    void setTracesSelectionModel(QItemSelectionModel* selectionModel) override;
    void setCursorsSelectionModel(QItemSelectionModel* selectionModel) override;
    void setEventSelectionModel(QItemSelectionModel* selectionModel) override;

public slots:
    void cycleViewMode();
    void toggleLockMainCursors();
    void toggleLockRangeCursors();
    void setLockRangeCursors(bool locked);
    void setLockMainCursors(bool locked);
    void setActiveView(Corvane::OtdrView* view);
    void activateEventTable();
    void activateMeasurements();
    void moveCursorsToEvent(const QModelIndex& eventIndex);

signals:
    void mainCursorsLockedChanged(bool locked);
    void rangeCursorsLockedChanged(bool locked);
    void eventTableViewActivated();
    void measurementViewActivated();

private slots:
    void eventCurrentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void onMeasurementModeAboutToChange(Corvane::TraceMeasurementMode mode);
    void onMeasurementModeChanged(Corvane::TraceMeasurementMode mode);
    void insertEvent();
    void removeEvent();
    void editEvent();
    void onStackCurrentChanged();

protected:
    /// Cursor flag changes leave the widget itself alone.
    void cursorFlagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags previous) override;
    virtual void onEventTableViewActivated();
    virtual void onMeasurementViewActivated();

private:
    QList<Corvane::OtdrView*> subViews() const;
    /// The eight offset cells of the current trace in the cache's order.
    QModelIndexList offsetCells() const;

    Corvane::TraceView* m_traceView;
    OtdrMeasurementView* m_measurementView;
    EventTableView* m_eventTableView;
    OtdrLinkInformationView* m_linkView;
    QStackedWidget* m_viewStack;
    QMap<Corvane::TraceMeasurementMode, CursorRangeCache> m_cursorRangeCaches;
    QPointer<Corvane::TraceAnalyzer> m_analyzer;
};

} // namespace Tessary
