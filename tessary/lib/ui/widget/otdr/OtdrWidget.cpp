/*
 * Combines the trace plot, the link line and a stack of two pages, measurements and event table,
 * and keeps them on one model and one set of selection models. Whatever is set on the widget is
 * passed on to the sub-views, so a selection made in one is seen by the others. Switching the page
 * also moves focus, shows or hides the link line and, for the event table, ties the cursors to the
 * current event. Around a change of measurement mode the widget saves the offset cursors of the
 * old mode and then restores those of the new one. Events are inserted, edited and removed through
 * modal dialogs, so pointers fetched before a dialog must be checked again after it.
 */
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/trace/EventFactory.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "tessary/lib/ui/widget/listview/TableView.h"
#include "tessary/lib/ui/widget/otdr/EventTableView.h"
#include "tessary/lib/ui/widget/otdr/OtdrLinkInformationView.h"
#include "tessary/lib/ui/widget/otdr/OtdrMeasurementView.h"
#include "tessary/lib/ui/widget/otdr/TraceEventClassificationDialog.h"
#include "tessary/lib/ui/widget/otdr/TraceEventEditDialog.h"
#include "tessary/lib/ui/widget/otdr/TraceEventListModels.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tessary {

namespace {
/// Cursor cells in kilometres, offsets relative to their main cursor.
constexpr int RawDataRole = 32;

/// @p km moved onto the measured samples of @p trace. The processor writes
/// its own marks (-35 dB, 0 dB) into the first sample and the last two; a
/// cursor there would read a mark, not the fibre.
float onMeasuredSamples(const Corvane::Trace* trace, float km)
{
    // With fewer than four samples nothing remains between the marks, and a NaN position has no
    // place to move to, so both pass through unchanged.
    const int size = trace ? trace->size() : 0;
    if (size < 4 || std::isnan(km))
        return km;
    // With 100 samples the allowed indices run from 1 to 97, leaving out 0, 98 and 99. With
    // exactly four, both limits are sample 1.
    return std::max(trace->locationOf(1), std::min(km, trace->locationOf(size - 3)));
}
} // namespace

EventTableEventFilter::EventTableEventFilter(OtdrWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
}

// Turns the arrow keys pressed in the event table into zoom steps of the plot. Returning true
// consumes the key, so the table doesn't also move its current row; other keys take their usual
// way.
bool EventTableEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    Corvane::TraceView* view = m_widget->traceView();
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
        view->zoomOutHorizontally();
        return true;
    case Qt::Key_Right:
        view->zoomInHorizontally();
        return true;
    case Qt::Key_Up:
        view->zoomInVertically();
        return true;
    case Qt::Key_Down:
        view->zoomOutVertically();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

OtdrWidget::OtdrWidget(QWidget* parent)
    : Corvane::OtdrView(parent)
    , m_traceView(new Corvane::TraceView(this))
    , m_measurementView(new OtdrMeasurementView(this))
    , m_eventTableView(new EventTableView(this))
    , m_linkView(new OtdrLinkInformationView(this))
    , m_viewStack(new QStackedWidget(this))
{
    m_traceView->setObjectName(QStringLiteral("traceView"));
    m_measurementView->setObjectName(QStringLiteral("measurementView"));
    m_eventTableView->setObjectName(QStringLiteral("eventTableView"));
    m_linkView->setObjectName(QStringLiteral("linkView"));
    m_viewStack->setObjectName(QStringLiteral("viewStack"));

    // Only the modes entered here have their offset cursors saved and restored. For others, such
    // as two-point loss, the lookups find nothing and the cursors are left alone.
    m_cursorRangeCaches.insert(Corvane::LsaLoss, CursorRangeCache());
    m_cursorRangeCaches.insert(Corvane::FourPointLoss, CursorRangeCache());

    // The pages are told apart by widget, not by index, so their order matters only for which one
    // is shown first.
    m_viewStack->insertWidget(0, m_measurementView);
    m_viewStack->insertWidget(1, m_eventTableView);
    m_viewStack->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_linkView, 1);
    // The large stretch factor gives the plot nearly all the spare height: 1000 parts against 1
    // for the link line and 10 for the pages.
    layout->addWidget(m_traceView, 1000);
    layout->addWidget(m_viewStack, 10);

    // Connected after the pages are in place, so filling the stack doesn't trigger the slot while
    // the widget is still being built.
    connect(m_viewStack, SIGNAL(currentChanged(int)), this, SLOT(onStackCurrentChanged()));

    m_traceView->setContentsMargins(0, 0, 0, 0);
    m_traceView->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_traceView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    // The filter is a child of this widget and is destroyed with it.
    m_eventTableView->table()->installEventFilter(new EventTableEventFilter(this));
    m_linkView->setFocusPolicy(Qt::NoFocus);

    // The first page was set before the slot was connected, so its focus and the hidden link line
    // are set up by hand.
    onMeasurementViewActivated();
}

OtdrWidget::~OtdrWidget() = default;

// Setters loop over this list to pass models on; a new sub-view has to be added here or it would
// stay without them.
QList<Corvane::OtdrView*> OtdrWidget::subViews() const
{
    return {m_traceView, m_measurementView, m_eventTableView, m_linkView};
}

// Model and selection models

void OtdrWidget::setModel(Corvane::OtdrModel* model)
{
    if (model == this->model())
        return;
    // The sub-views take the model before the widget does. The selection models they hold
    // afterwards are their own and are discarded, because the last loop replaces them with the
    // widget's. Deleting them later, from the event loop, keeps them alive until that replacement
    // is done.
    for (Corvane::OtdrView* view : subViews()) {
        view->setModel(model);
        // Without a model a view keeps the selection models it had, which
        // are the widget's shared ones.
        if (!model)
            continue;
        for (QItemSelectionModel* own :
             {view->tracesSelectionModel(), view->cursorsSelectionModel(), view->eventSelectionModel()}) {
            if (own)
                own->deleteLater();
        }
    }
    Corvane::OtdrView::setModel(model);
    // The widget drops its own connections to the trace and cursor selections, while connections
    // to other receivers stay. The event selection is left alone, because this class reacts to it
    // in eventCurrentChanged.
    if (QItemSelectionModel* traces = tracesSelectionModel())
        disconnect(traces, nullptr, this, nullptr);
    if (QItemSelectionModel* cursors = cursorsSelectionModel())
        disconnect(cursors, nullptr, this, nullptr);
    if (model) {
        // Removes every connection from the model to this widget, including any made by the base
        // call, so just the ones listed below remain. It must come before them, or it would cut
        // them too.
        disconnect(model, nullptr, this, nullptr);
        connect(model, SIGNAL(flagsChanged(QModelIndex,Qt::ItemFlags,Qt::ItemFlags)), this,
                SLOT(flagsChanged(QModelIndex,Qt::ItemFlags,Qt::ItemFlags)));
        // The two mode signals form a pair: the first comes while the model still has the old
        // mode, and its offsets can still be read then.
        connect(model, SIGNAL(measurementModeAboutToChange(Corvane::TraceMeasurementMode)), this,
                SLOT(onMeasurementModeAboutToChange(Corvane::TraceMeasurementMode)));
        connect(model, SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this,
                SLOT(onMeasurementModeChanged(Corvane::TraceMeasurementMode)));
        connect(model, SIGNAL(secondaryCursorsLockChanged(bool)), this, SIGNAL(rangeCursorsLockedChanged(bool)));
        connect(model, SIGNAL(primaryCursorsLockChanged(bool)), this, SIGNAL(mainCursorsLockedChanged(bool)));
    }
    // Without a model there are no fresh selection models to share.
    if (!model)
        return;
    for (Corvane::OtdrView* view : subViews()) {
        view->setTracesSelectionModel(tracesSelectionModel());
        view->setCursorsSelectionModel(cursorsSelectionModel());
        view->setEventSelectionModel(eventSelectionModel());
    }
}

void OtdrWidget::setTracesSelectionModel(QItemSelectionModel* selectionModel)
{
    // Stops a repeated call from passing the same model round again.
    if (selectionModel == tracesSelectionModel())
        return;
    Corvane::OtdrView::setTracesSelectionModel(selectionModel);
    if (selectionModel)
        disconnect(selectionModel, nullptr, this, nullptr);
    // Passing it on keeps the sub-views in step when the selection model is replaced from outside
    // rather than through setModel.
    for (Corvane::OtdrView* view : subViews())
        view->setTracesSelectionModel(selectionModel);
}

void OtdrWidget::setCursorsSelectionModel(QItemSelectionModel* selectionModel)
{
    if (selectionModel == cursorsSelectionModel())
        return;
    Corvane::OtdrView::setCursorsSelectionModel(selectionModel);
    if (selectionModel)
        disconnect(selectionModel, nullptr, this, nullptr);
    for (Corvane::OtdrView* view : subViews())
        view->setCursorsSelectionModel(selectionModel);
}

void OtdrWidget::setEventSelectionModel(QItemSelectionModel* selectionModel)
{
    if (selectionModel == eventSelectionModel())
        return;
    // Unlike the two setters above, this one leaves the widget's connections in place, since
    // eventCurrentChanged is handled here.
    Corvane::OtdrView::setEventSelectionModel(selectionModel);
    for (Corvane::OtdrView* view : subViews())
        view->setEventSelectionModel(selectionModel);
}

void OtdrWidget::cursorFlagsChanged(const QModelIndex&, Qt::ItemFlags, Qt::ItemFlags)
{
}

// Queries

bool OtdrWidget::isMainCursorLocked() const
{
    // Without a model the cursors count as unlocked.
    return model() && model()->isPrimaryCursorsLocked();
}

bool OtdrWidget::isRangeCursorsLocked() const
{
    return model() && model()->isSecondaryCursorsLocked();
}

bool OtdrWidget::isEventTableViewActive() const
{
    return m_viewStack->currentWidget() == m_eventTableView;
}

bool OtdrWidget::isMeasurementViewActive() const
{
    return m_viewStack->currentWidget() == m_measurementView;
}

void OtdrWidget::setAnalyzer(Corvane::TraceAnalyzer* analyzer)
{
    if (analyzer == m_analyzer)
        return;
    // Signals of the former analyzer must not reach the widget any more. The analyzer supplies the
    // event factory, and insertEvent gives up without one.
    if (m_analyzer)
        disconnect(m_analyzer, nullptr, this, nullptr);
    m_analyzer = analyzer;
}

Corvane::TraceAnalyzer* OtdrWidget::analyzer() const
{
    return m_analyzer;
}

Corvane::Trace* OtdrWidget::currentTrace() const
{
    return model() ? model()->at(currentTraceIndex()) : nullptr;
}

const OtdrWidget::CursorRangeCache* OtdrWidget::cursorRangeCache(Corvane::TraceMeasurementMode mode) const
{
    const auto found = m_cursorRangeCaches.constFind(mode);
    // Null means that the mode has no cache. Otherwise the pointer refers to the stored entry
    // itself, not to a copy, so a later save shows through it.
    return found == m_cursorRangeCaches.constEnd() ? nullptr : &found.value();
}

// Pages

void OtdrWidget::setActiveView(Corvane::OtdrView* view)
{
    // Views outside the stack, such as the plot or the link line, are ignored.
    if (view && m_viewStack->indexOf(view) >= 0)
        m_viewStack->setCurrentWidget(view);
}

void OtdrWidget::activateEventTable()
{
    setActiveView(m_eventTableView);
}

void OtdrWidget::activateMeasurements()
{
    setActiveView(m_measurementView);
}

void OtdrWidget::onStackCurrentChanged()
{
    // The page is set up before the signal goes out, so receivers find cursors and focus already
    // in place.
    if (isEventTableViewActive()) {
        onEventTableViewActivated();
        emit eventTableViewActivated();
    } else if (isMeasurementViewActive()) {
        onMeasurementViewActivated();
        emit measurementViewActivated();
    }
}

void OtdrWidget::onEventTableViewActivated()
{
    // The whole trace is fitted first and cursor A made current. The cursors then go to the
    // current event, because event changes made while the other page was active didn't move them.
    m_traceView->fitInView(currentTraceIndex(), Qt::Horizontal | Qt::Vertical);
    setCurrentCursorIndex(0, 0);
    moveCursorsToEvent(currentEventIndex());
    m_linkView->show();
    m_eventTableView->setFocus(Qt::OtherFocusReason);
    // Focus given to the widget as a whole goes to the active page's view; the measurement page
    // sends it to the plot instead.
    setFocusProxy(m_eventTableView);
}

void OtdrWidget::onMeasurementViewActivated()
{
    m_linkView->hide();
    m_traceView->setFocus(Qt::OtherFocusReason);
    setFocusProxy(m_traceView);
}

void OtdrWidget::eventCurrentChanged(const QModelIndex& current, const QModelIndex&)
{
    // On the measurement page the user places the cursors, so a change of the current event must
    // not move them.
    if (!isEventTableViewActive() || !current.isValid())
        return;
    moveCursorsToEvent(current);
    m_traceView->ensureEventIsVisible(current);
}

void OtdrWidget::moveCursorsToEvent(const QModelIndex& eventIndex)
{
    if (!eventIndex.isValid() || !model())
        return;
    const Corvane::TraceEvent* event = model()->eventAt(eventIndex);
    const QModelIndex a = model()->positionA(currentTraceIndex());
    const QModelIndex b = model()->positionB(currentTraceIndex());
    if (!event || !a.isValid())
        return;
    const Corvane::Trace* trace = currentTrace();
    // Both targets are kept off the marks at the ends of the trace, where the cursors would read
    // no fibre.
    const float location = onMeasuredSamples(trace, event->location());
    // An event without a section behind it (the fibre's end) keeps B on it.
    const float lagging = event->laggingSpan().start;
    const float laggingStart =
        std::isnan(lagging) || lagging < event->location() ? location : onMeasuredSamples(trace, lagging);
    // The order keeps A from being written past the B still in place. With B at 2 km, an event at
    // 5 km and its section starting at 5.2, B goes to 5.2 first and A to 5 after it. With B at 8,
    // A can go first. The new B is never before the new A, so the second write doesn't cross
    // either.
    if (location < b.data(RawDataRole).toFloat()) {
        model()->setData(a, location, RawDataRole);
        model()->setData(b, laggingStart, RawDataRole);
    } else {
        model()->setData(b, laggingStart, RawDataRole);
        model()->setData(a, location, RawDataRole);
    }
}

// View mode and locks

void OtdrWidget::cycleViewMode()
{
    using Mode = Corvane::ViewportManager::ViewMode;
    // Steps from origin to left cursor to right cursor and back to origin. The centre mode isn't
    // part of the round but leads into it at the origin, and the current-cursor mode stays as it
    // is.
    switch (m_traceView->viewMode()) {
    case Mode::FromOrigin:
        m_traceView->setViewMode(Mode::FromLeftCursor);
        break;
    case Mode::FromLeftCursor:
        m_traceView->setViewMode(Mode::FromRightCursor);
        break;
    case Mode::FromRightCursor:
    case Mode::FromCenter:
        m_traceView->setViewMode(Mode::FromOrigin);
        break;
    case Mode::FromCurrentCursor:
        break;
    }
}

void OtdrWidget::toggleLockMainCursors()
{
    // The widget keeps no lock state of its own; the model holds it and its signals are forwarded
    // by this widget.
    if (model())
        model()->togglePrimaryCursorsLocked();
}

void OtdrWidget::toggleLockRangeCursors()
{
    if (model())
        model()->toggleSecondaryCursorsLocked();
}

void OtdrWidget::setLockRangeCursors(bool locked)
{
    if (model())
        model()->setSecondaryCursorsLocked(locked);
}

void OtdrWidget::setLockMainCursors(bool locked)
{
    if (model())
        model()->setPrimaryCursorsLocked(locked);
}

// Cursor range caches

QModelIndexList OtdrWidget::offsetCells() const
{
    const QModelIndex trace = currentTraceIndex();
    // The order is a contract with the two mode handlers, which pair these cells with cache fields
    // by position. Begin and end of a range must stay neighbours, begin first. Needs a model.
    return {model()->leadingBeginA(trace), model()->leadingEndA(trace), model()->laggingBeginA(trace),
            model()->laggingEndA(trace),   model()->leadingBeginB(trace), model()->leadingEndB(trace),
            model()->laggingBeginB(trace), model()->laggingEndB(trace)};
}

void OtdrWidget::onMeasurementModeAboutToChange(Corvane::TraceMeasurementMode mode)
{
    if (!model())
        return;
    // The mode asked for here is the one being left, since the model hasn't switched yet; the
    // argument is the one to come.
    const auto cache = m_cursorRangeCaches.find(model()->measurementMode());
    if (cache != m_cursorRangeCaches.end()) {
        const QModelIndexList cells = offsetCells();
        // Without a current trace the cells are invalid and the cache keeps its values.
        if (cells.first().isValid()) {
            // The fields follow the order of offsetCells, so entry i receives the value of cell i.
            float* fields[] = {&cache->leadingBeginA, &cache->leadingEndA, &cache->laggingBeginA,
                               &cache->laggingEndA,   &cache->leadingBeginB, &cache->leadingEndB,
                               &cache->laggingBeginB, &cache->laggingEndB};
            for (int i = 0; i < 8; ++i)
                *fields[i] = cells.at(i).data(RawDataRole).toFloat();
        }
    }
    // Makes A the current cursor before LSA begins, so no offset cursor stays current from the
    // mode being left.
    if (mode == Corvane::LsaLoss)
        setCurrentCursorIndex(0, 0);
}

void OtdrWidget::onMeasurementModeChanged(Corvane::TraceMeasurementMode mode)
{
    // The argument is now the mode in force, and its offsets from the last time it was left are
    // written back.
    const auto cache = m_cursorRangeCaches.constFind(mode);
    if (!model() || cache == m_cursorRangeCaches.constEnd())
        return;
    const QModelIndexList cells = offsetCells();
    const float values[] = {cache->leadingBeginA, cache->leadingEndA, cache->laggingBeginA, cache->laggingEndA,
                            cache->leadingBeginB, cache->leadingEndB, cache->laggingBeginB, cache->laggingEndB};
    // The model keeps each range's begin at or before its end, so a begin
    // written past the end still in place would be held back: such a range
    // takes its end first.
    for (int begin = 0; begin < 8; begin += 2) {
        const QModelIndex& beginCell = cells.at(begin);
        const QModelIndex& endCell = cells.at(begin + 1);
        if (!beginCell.isValid() || !endCell.isValid())
            continue;
        // With a cached range of 5 to 6 and cells still at 1 to 2, begin 5 lies past end 2, so the
        // end goes to 6 first. With 1 to 2 cached and 5 to 6 in place, the begin goes first and
        // the end follows.
        const bool endFirst = values[begin] > endCell.data(RawDataRole).toFloat();
        model()->setData(endFirst ? endCell : beginCell, values[endFirst ? begin + 1 : begin], RawDataRole);
        model()->setData(endFirst ? beginCell : endCell, values[endFirst ? begin : begin + 1], RawDataRole);
    }
}

// Event editing

void OtdrWidget::initializeInsert(const Corvane::Trace* trace, const Corvane::TraceEvent* previous,
                                  const Corvane::TraceEvent* next, float& location, Corvane::Span& leading,
                                  Corvane::Span& lagging, float& peak) const
{
    // The pulse's length in the fibre: ns over the group delay per km.
    const float pulse = float(double(trace->pulseWidth()) / (double(trace->ior()) * 3.3356409519815204 * 1000.0));
    const float guard = 5.0f * pulse;
    const float range = trace->range();
    const auto whole = [](const Corvane::Span& span) { return !std::isnan(span.start) && !std::isnan(span.end); };

    // Proposes the middle of the free stretch. Between events at 10 and 20 km that is 15. After
    // the last event it lies halfway from its section's start to the range, so a start at 12 and a
    // range of 40 give 26. Before the first event it is half the distance to it, and on an empty
    // table half the range.
    if (previous && next) {
        location = (previous->location() + next->location()) / 2.0f;
    } else if (previous) {
        location = whole(previous->laggingSpan()) ? (previous->laggingSpan().start + range) / 2.0f
                                                  : (previous->location() + guard + range) / 2.0f;
    } else if (next) {
        location = next->location() / 2.0f;
    } else {
        location = range / 2.0f;
    }

    // The section before the event starts where the previous event's section does, if that is
    // known. Otherwise it is just a guard long: for a previous event at 10, a location of 15 and a
    // guard of 0.1 it runs from 14.9 to 15. The maximum keeps it from reaching into the previous
    // event's own guard.
    if (!previous && !next)
        leading = Corvane::Span(0.0f, location);
    else if (!previous)
        leading = Corvane::Span(location, location);
    else if (whole(previous->laggingSpan()))
        leading = Corvane::Span(previous->laggingSpan().start, std::max(previous->laggingSpan().start, location));
    else
        leading = Corvane::Span(std::max(previous->location() + guard, location - guard), location);

    // The section behind starts one guard after the location, clear of the pulse. The maximum
    // stops its end from falling before its start when events are close: at 10 and 10.1 the
    // location is 10.05, the start 10.15, and the end is raised to 10.15 as well.
    if (!previous && !next)
        lagging = Corvane::Span(location + guard, range);
    else if (!next)
        lagging = Corvane::Span(location, location);
    else if (whole(next->leadingSpan()))
        lagging = Corvane::Span(location + guard, std::max(location + guard, next->leadingSpan().end));
    else
        lagging = Corvane::Span(location + guard, std::max(next->location(), location + guard));

    // The peak is taken half a pulse behind the location, 15.01 km for an event at 15 and a pulse
    // of 0.02.
    peak = float(double(location) + double(pulse) / 2.0);
}

void OtdrWidget::insertEvent()
{
    Corvane::Trace* trace = currentTrace();
    if (!model() || !trace)
        return;
    Corvane::TraceListModel* traces = model()->traceListSource();

    TraceEventClassificationDialog classification;
    if (traces)
        classification.typeListModel()->setEventIconProvider(traces->eventIconProvider());
    // These are the choices the dialog opens with; the user may change them before accepting.
    classification.setType(Corvane::TraceEvent::Reflective);
    classification.setPlacement(Corvane::TraceEvent::Internal);
    classification.setAnomalies(Corvane::TraceEvent::Anomalies());
    classification.setComment(QString());
    if (classification.popup() != Dialog::Accepted)
        return;
    // The trace may have gone while the dialog was open.
    trace = currentTrace();
    if (!trace || !m_analyzer || !m_analyzer->eventFactory())
        return;

    // The new event goes between the current row and the one below it. Either neighbour may be
    // missing, and initializeInsert handles each combination.
    const QModelIndex current = m_eventTableView->currentIndex();
    const Corvane::TraceEvent* previous = current.isValid() ? model()->eventAt(current) : nullptr;
    const QModelIndex after = current.isValid() ? current.sibling(current.row() + 1, 0) : QModelIndex();
    const Corvane::TraceEvent* next = after.isValid() ? model()->eventAt(after) : nullptr;
    float location = 0.0f;
    float peak = 0.0f;
    Corvane::Span leading;
    Corvane::Span lagging;
    initializeInsert(trace, previous, next, location, leading, lagging, peak);

    Corvane::AbstractEventFactory* factory = m_analyzer->eventFactory();
    // The factory belongs to the analyzer, so its settings are borrowed. Everything set from here
    // on is undone by restoreState, which runs before the result is checked and so also after a
    // failed creation.
    factory->saveState();
    factory->setTrace(trace);
    factory->setLossMethod(Corvane::TwoPointLoss);
    factory->setCreationMethod(Corvane::TraceEvent::Manual);
    factory->setCalculateLossEnabled(true);
    factory->setCalculateReflectanceEnabled(true);
    Corvane::TraceEvent* event =
        factory->create(classification.type(), classification.placement(), location, leading, lagging, peak);
    factory->restoreState();
    if (!event)
        return;
    event->setComment(classification.comment());
    event->setAnomalies(classification.anomalies());

    TraceEventEditDialog editor;
    editor.setModel(traces);
    // The editor works on the source list of traces, so the index has to be mapped to it first.
    editor.setTraceEvent(model()->mapToSource(currentTraceIndex()), event);
    // Becomes null if the trace is destroyed while the editor is open. The event isn't in a table
    // yet at that point, so it is deleted here both on cancel and on a lost trace.
    const QPointer<Corvane::Trace> guarded(trace);
    if (editor.exec() != Dialog::Accepted || !guarded) {
        delete event;
        return;
    }
    // The user may have moved the cursors in the editor, so its figures replace those the factory
    // computed, before the table receives the event.
    event->setLocation(editor.location());
    event->setLeadingSpan(editor.leadingSpan());
    event->setLaggingSpan(editor.laggingSpan());
    event->setLoss(editor.loss());
    event->setReflectance(editor.reflectance());
    trace->eventTable()->insert(event);
}

void OtdrWidget::removeEvent()
{
    // Without an event row there is no trace to ask for either.
    const QModelIndex current = m_eventTableView->currentIndex();
    // The row of the view is used directly as the position in the trace's event table, so both
    // must have the same order.
    Corvane::Trace* trace = current.isValid() ? currentTrace() : nullptr;
    if (!trace)
        return;
    trace->eventTable()->removeAt(current.row());
}

void OtdrWidget::editEvent()
{
    // An editor over no event would edit nothing.
    if (!model() || !m_eventTableView->currentIndex().isValid())
        return;
    TraceEventEditDialog editor;
    editor.setTraceViewStyle(m_traceView->traceViewStyle());
    editor.setModel(model()->traceListSource());
    // A persistent index follows its row if others are inserted or removed while the dialog is
    // open, and turns invalid if the row itself goes.
    const QPersistentModelIndex current = m_eventTableView->currentIndex();
    editor.setEventIndex(model()->mapToSource(current));
    if (editor.exec() != Dialog::Accepted || !current.isValid())
        return;
    // The event is fetched after the dialog has closed, so no pointer to it is held across the
    // nested event loop.
    Corvane::TraceEvent* event = current.data(Corvane::TraceListModel::TraceEventRole).value<Corvane::TraceEvent*>();
    if (!event)
        return;
    // An editor left as it opened changes nothing: every setter marks the
    // trace modified, and the cursors' measurement would replace the
    // analysis's figures.
    const bool classified = editor.type() != event->type() || editor.placement() != event->placement()
        || editor.anomalies() != event->anomalies() || editor.comment() != event->comment();
    if (!classified && !editor.isMeasurementChanged())
        return;
    // Classification and measurement are written separately, so correcting a comment leaves the
    // analysis's loss and reflectance untouched.
    if (classified) {
        event->setType(editor.type());
        event->setPlacement(editor.placement());
        event->setAnomalies(editor.anomalies());
        event->setComment(editor.comment());
    }
    if (editor.isMeasurementChanged()) {
        event->setLocation(editor.location());
        event->setLeadingSpan(editor.leadingSpan());
        event->setLaggingSpan(editor.laggingSpan());
        event->setLoss(editor.loss());
        event->setReflectance(editor.reflectance());
        event->setLossMethod(editor.lossMeasurementMode());
    }
    // Any accepted change, even to the comment alone, makes the event count as manual.
    event->setCreationMethod(Corvane::TraceEvent::Manual);
}

} // namespace Tessary
