#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "tessary/lib/ui/widget/listview/TableView.h"
#include "tessary/lib/ui/widget/otdr/EventTableView.h"
#include "tessary/lib/ui/widget/otdr/OtdrLinkInformationView.h"
#include "tessary/lib/ui/widget/otdr/OtdrMeasurementView.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Tessary {

namespace {
/// Cursor cells in kilometres, offsets relative to their main cursor.
constexpr int RawDataRole = 32;
} // namespace

EventTableEventFilter::EventTableEventFilter(OtdrWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
}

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

    m_cursorRangeCaches.insert(Corvane::LsaLoss, CursorRangeCache());
    m_cursorRangeCaches.insert(Corvane::FourPointLoss, CursorRangeCache());

    m_viewStack->insertWidget(0, m_measurementView);
    m_viewStack->insertWidget(1, m_eventTableView);
    m_viewStack->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_linkView, 1);
    layout->addWidget(m_traceView, 1000);
    layout->addWidget(m_viewStack, 10);

    connect(m_viewStack, SIGNAL(currentChanged(int)), this, SLOT(onStackCurrentChanged()));

    m_traceView->setContentsMargins(0, 0, 0, 0);
    m_traceView->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_traceView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_eventTableView->table()->installEventFilter(new EventTableEventFilter(this));
    m_linkView->setFocusPolicy(Qt::NoFocus);

    onMeasurementViewActivated();
}

OtdrWidget::~OtdrWidget() = default;

QList<Corvane::OtdrView*> OtdrWidget::subViews() const
{
    return {m_traceView, m_measurementView, m_eventTableView, m_linkView};
}

// Model and selection models

void OtdrWidget::setModel(Corvane::OtdrModel* model)
{
    if (model == this->model())
        return;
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
    if (QItemSelectionModel* traces = tracesSelectionModel())
        disconnect(traces, nullptr, this, nullptr);
    if (QItemSelectionModel* cursors = cursorsSelectionModel())
        disconnect(cursors, nullptr, this, nullptr);
    if (model) {
        disconnect(model, nullptr, this, nullptr);
        connect(model, SIGNAL(flagsChanged(QModelIndex,Qt::ItemFlags,Qt::ItemFlags)), this,
                SLOT(flagsChanged(QModelIndex,Qt::ItemFlags,Qt::ItemFlags)));
        connect(model, SIGNAL(measurementModeAboutToChange(Corvane::TraceMeasurementMode)), this,
                SLOT(onMeasurementModeAboutToChange(Corvane::TraceMeasurementMode)));
        connect(model, SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this,
                SLOT(onMeasurementModeChanged(Corvane::TraceMeasurementMode)));
        connect(model, SIGNAL(secondaryCursorsLockChanged(bool)), this, SIGNAL(rangeCursorsLockedChanged(bool)));
        connect(model, SIGNAL(primaryCursorsLockChanged(bool)), this, SIGNAL(mainCursorsLockedChanged(bool)));
    }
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
    if (selectionModel == tracesSelectionModel())
        return;
    Corvane::OtdrView::setTracesSelectionModel(selectionModel);
    if (selectionModel)
        disconnect(selectionModel, nullptr, this, nullptr);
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
    return found == m_cursorRangeCaches.constEnd() ? nullptr : &found.value();
}

// Pages

void OtdrWidget::setActiveView(Corvane::OtdrView* view)
{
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
    m_traceView->fitInView(currentTraceIndex(), Qt::Horizontal | Qt::Vertical);
    setCurrentCursorIndex(0, 0);
    moveCursorsToEvent(currentEventIndex());
    m_linkView->show();
    m_eventTableView->setFocus(Qt::OtherFocusReason);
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
    const float location = event->location();
    const float laggingStart = event->laggingSpan().start;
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
    return {model()->leadingBeginA(trace), model()->leadingEndA(trace), model()->laggingBeginA(trace),
            model()->laggingEndA(trace),   model()->leadingBeginB(trace), model()->leadingEndB(trace),
            model()->laggingBeginB(trace), model()->laggingEndB(trace)};
}

void OtdrWidget::onMeasurementModeAboutToChange(Corvane::TraceMeasurementMode mode)
{
    if (!model())
        return;
    const auto cache = m_cursorRangeCaches.find(model()->measurementMode());
    if (cache != m_cursorRangeCaches.end()) {
        const QModelIndexList cells = offsetCells();
        // Without a current trace the cells are invalid and the cache keeps its values.
        if (cells.first().isValid()) {
            float* fields[] = {&cache->leadingBeginA, &cache->leadingEndA, &cache->laggingBeginA,
                               &cache->laggingEndA,   &cache->leadingBeginB, &cache->leadingEndB,
                               &cache->laggingBeginB, &cache->laggingEndB};
            for (int i = 0; i < 8; ++i)
                *fields[i] = cells.at(i).data(RawDataRole).toFloat();
        }
    }
    if (mode == Corvane::LsaLoss)
        setCurrentCursorIndex(0, 0);
}

void OtdrWidget::onMeasurementModeChanged(Corvane::TraceMeasurementMode mode)
{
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
        const bool endFirst = values[begin] > endCell.data(RawDataRole).toFloat();
        model()->setData(endFirst ? endCell : beginCell, values[endFirst ? begin + 1 : begin], RawDataRole);
        model()->setData(endFirst ? beginCell : endCell, values[endFirst ? begin : begin + 1], RawDataRole);
    }
}

} // namespace Tessary
