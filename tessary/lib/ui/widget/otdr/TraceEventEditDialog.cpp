/*
 * Drives the cursors of a private trace view from one trace event and turns the user's cursor
 * moves back into a location, spans, loss and reflectance. Opening or changing the event runs
 * initialize(), which makes the event's trace current, loads its classification and then its
 * measurements. Writing a cursor makes the model report back through dataChanged(), which passes
 * on to the cursor or the measurement handler. Type and placement limit the measurement mode, and
 * the mode in turn decides what cursor B stands for. m_placing marks the dialog's own cursor
 * writes, so that m_measurementChanged records only what the user did.
 */
#include "tessary/lib/ui/widget/otdr/TraceEventEditDialog.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "tessary/lib/ui/widget/otdr/TraceEventClassificationDialog.h"
#include "tessary/lib/ui/widget/otdr/TraceEventListModels.h"

#include <QAction>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessary {

using Corvane::TraceEvent;
using Corvane::TraceMeasurementMode;

namespace {

/// Cursor cells: kilometres relative to the position, and absolute.
constexpr int RawDataRole = 32;
constexpr int AbsoluteLocationRole = 33;
/// Within this many kilometres of 0 an event is at the start of the fibre.
constexpr float StartTolerance = 1e-5f;

/// A one-line label that ends a text too long for it with "…" instead of
/// cutting it off at its edge; text() is what shows, fullText() the whole.
class ElidingLabel : public QLabel
{
public:
    explicit ElidingLabel(QWidget* parent)
        : QLabel(parent)
    {
        // Its width comes from the layout, never from a long text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Keeps the whole text apart from the shown one, because eliding is lossy: after a resize the
    // cut has to be made again from the original.
    void setFullText(const QString& text)
    {
        m_full = text;
        elide();
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        // QLabel reports an indent of -1 when none was set, and the max() stops that from adding a
        // pixel. A contents width of 200 with a margin of 2 leaves 196. Before the layout has
        // given the label a size the room can be zero or less; the full text is then set and the
        // next resize elides it.
        const int room = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
        setText(room > 0 ? fontMetrics().elidedText(m_full, Qt::ElideRight, room) : m_full);
    }
    QString m_full;
};

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// The labels and the trace view exist from construction on, so setters such as setType() and
// setComment() work before setup() has laid anything out. The soft key actions come only with
// setup(), which is why code touching them tests for null.
TraceEventEditDialog::TraceEventEditDialog()
    : Dialog(AcceptCancel)
    , m_classificationView(makeLabel(this, "classificationView"))
    , m_commentView(new ElidingLabel(this))
    , m_locationLabel(makeLabel(this, "locationLabel", QStringLiteral("Location:")))
    , m_locationView(makeLabel(this, "locationView"))
    , m_lossLabel(makeLabel(this, "lossLabel", QStringLiteral("Loss:")))
    , m_lossView(makeLabel(this, "lossView"))
    , m_reflectanceLabel(makeLabel(this, "reflectanceLabel", QStringLiteral("Reflectance:")))
    , m_reflectanceView(makeLabel(this, "reflectanceView"))
    , m_traceView(new Corvane::TraceView(this))
{
    m_commentView->setObjectName(QStringLiteral("commentView"));
    setTitle(QStringLiteral("Edit Event"));
}

TraceEventEditDialog::~TraceEventEditDialog()
{
    // The view lets go of the model before the model goes with the dialog.
    m_traceView->setModel(nullptr);
}

// Model and style

void TraceEventEditDialog::setModel(Corvane::TraceListModel* model)
{
    // The new model is a child of the dialog and wraps the caller's list. The view is moved to it
    // before the previous one is released, and deleteLater() puts off that release until control
    // is back in the event loop, in case the old model is still in use further up the call stack.
    Corvane::OtdrModel* previous = m_otdrModel;
    m_otdrModel = new Corvane::OtdrModel(model, this);
    m_traceView->setModel(m_otdrModel);
    // Before setup() has run, the connections are left to setup(). Connecting in both places would
    // run the slots twice for one change.
    if (m_setUp) {
        connect(m_otdrModel, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this,
                SLOT(dataChanged(QModelIndex,QModelIndex)));
        connect(m_otdrModel, SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this,
                SLOT(updateMeasurementMode()));
    }
    if (previous)
        previous->deleteLater();
}

Corvane::OtdrModel* TraceEventEditDialog::otdrModel() const
{
    return m_otdrModel;
}

Corvane::TraceListModel* TraceEventEditDialog::model() const
{
    return m_otdrModel ? m_otdrModel->traceListSource() : nullptr;
}

void TraceEventEditDialog::setTraceViewStyle(Corvane::TraceViewStyle* style)
{
    m_traceView->setTraceViewStyle(style);
}

Corvane::TraceViewStyle* TraceEventEditDialog::traceViewStyle() const
{
    return m_traceView->traceViewStyle();
}

// The event

void TraceEventEditDialog::setEventIndex(const QModelIndex& index)
{
    // An equal index is ignored only while no event is waiting to be inserted. With one waiting,
    // even an invalid index equal to the stored one goes on, so passing QModelIndex() drops the
    // insertion.
    if (index == QModelIndex(m_eventIndex) && !m_event)
        return;
    // Editing and inserting exclude each other: this setter clears the trace index and the event
    // pointer, and setTraceEvent() clears the event index. event() and initialize() rely on that
    // when they test the event index first.
    m_eventIndex = index;
    m_traceIndex = QPersistentModelIndex();
    m_event = nullptr;
    setTitle(QStringLiteral("Edit Event"));
    updateCenterAction();
    if (isActive())
        initialize();
}

void TraceEventEditDialog::setTraceEvent(const QModelIndex& traceIndex, TraceEvent* event)
{
    if (traceIndex == QModelIndex(m_traceIndex) && event == m_event)
        return;
    m_traceIndex = traceIndex;
    m_event = event;
    m_eventIndex = QPersistentModelIndex();
    setTitle(QStringLiteral("Insert Event"));
    updateCenterAction();
    if (isActive())
        initialize();
}

// The pointer is fetched from the list model on each call, not cached. The persistent index
// follows its row when rows move; if the row is removed it turns invalid, and the result is
// m_event, which setEventIndex() has set to null. Callers therefore have to handle null even after
// a valid index was set.
TraceEvent* TraceEventEditDialog::event() const
{
    if (m_eventIndex.isValid())
        return m_eventIndex.data(Corvane::TraceListModel::TraceEventRole).value<TraceEvent*>();
    return m_event;
}

// The result belongs to the dialog's own OTDR model, not to the caller's list model, so it must
// not be mixed with m_traceIndex or m_eventIndex without mapFromSource(). It is invalid when no
// trace is current, and the cursor code then does nothing.
QModelIndex TraceEventEditDialog::currentTraceIndex() const
{
    QItemSelectionModel* traces = m_traceView->tracesSelectionModel();
    return traces ? traces->currentIndex() : QModelIndex();
}

// The test reads the event's stored type, not m_type, so reclassifying in the dialog does not
// change the answer. The tolerance of 1e-5 km is one centimetre.
bool TraceEventEditDialog::isStartReflection(const TraceEvent* event) const
{
    return event && event->type() == TraceEvent::Reflective && std::fabs(event->location()) < StartTolerance;
}

// Classification

void TraceEventEditDialog::setType(TraceEvent::Type type)
{
    // Only the field and the visibility of the reflectance row change here. The classification
    // text and the allowed measurement modes depend on type and placement together, so
    // setClassification() and onEditClassification() refresh those once both are stored.
    m_type = type;
    m_reflectanceLabel->setVisible(type == TraceEvent::Reflective);
    m_reflectanceView->setVisible(type == TraceEvent::Reflective);
}

void TraceEventEditDialog::setPlacement(TraceEvent::Placement placement)
{
    m_placement = placement;
    m_lossLabel->setVisible(placement == TraceEvent::Internal);
    m_lossView->setVisible(placement == TraceEvent::Internal);
}

void TraceEventEditDialog::setAnomalies(TraceEvent::Anomalies anomalies)
{
    m_anomalies = anomalies;
}

void TraceEventEditDialog::setClassification(TraceEvent::Type type, TraceEvent::Placement placement,
                                             TraceEvent::Anomalies anomalies)
{
    setType(type);
    setPlacement(placement);
    setAnomalies(anomalies);
    updateClassification();
    enforceMeasurementModeConstraints();
}

void TraceEventEditDialog::setComment(const QString& comment)
{
    m_comment = comment;
    updateComment();
}

void TraceEventEditDialog::setMeasurementMode(TraceMeasurementMode mode)
{
    if (m_otdrModel)
        m_otdrModel->setMeasurementMode(mode);
}

TraceMeasurementMode TraceEventEditDialog::measurementMode() const
{
    return m_otdrModel ? m_otdrModel->measurementMode() : Corvane::TwoPointLoss;
}

Corvane::Span TraceEventEditDialog::laggingSpan() const
{
    // The test is on the loss method, not on the mode of the view. With B at 5.2, a lagging start
    // of 5.0 and an end of 6.0, a nonreflective event in two-point gives 5.2 to 6.0; a reflective
    // one has no loss method and gives 5.0 to 6.0.
    return Corvane::Span(lossMeasurementMode() == Corvane::TwoPointLoss ? m_secondPoint : m_laggingStart,
                         m_laggingEnd);
}

TraceMeasurementMode TraceEventEditDialog::lossMeasurementMode() const
{
    if (m_type == TraceEvent::Reflective || m_type == TraceEvent::Macrobend)
        return Corvane::NoMeasurement;
    // An event that allows no measurement (a nonreflective end of the fibre)
    // has no loss method either.
    if (measurementMode() == Corvane::NoMeasurement)
        return Corvane::NoMeasurement;
    // updateMeasurementMode() stores only the three loss modes here, so a switch to Reflectance
    // does not erase the last one used.
    return m_lossMethod;
}

// Opening

void TraceEventEditDialog::setup()
{
    Dialog::setup();
    Corvane::ActionTable* table = actions(0);
    table->add(QStringLiteral("Edit Classification"), this, SLOT(onEditClassification()));
    m_measurementAction = table->add(QStringLiteral("Measurement"), this, SLOT(onMeasurementMethod()));
    m_centerAction = table->add(QStringLiteral("Center Event"), this, SLOT(onCenterEvent()));
    table->add(QStringLiteral("Reset Cursors"), this, SLOT(resetMeasurements()));

    updateCenterAction();
    m_traceView->setEventMarkersVisible(true);
    m_traceView->setViewMode(Corvane::ViewportManager::FromOrigin);
    // The change signal is not connected yet at this point, so the action's text does not follow
    // this call; the updateMeasurementMode() at the end of setup() makes up for it.
    setMeasurementMode(Corvane::TwoPointLoss);
    // From here on setModel() connects the models it creates. One that was set earlier is
    // connected just below.
    m_setUp = true;
    if (m_otdrModel) {
        connect(m_otdrModel, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this,
                SLOT(dataChanged(QModelIndex,QModelIndex)));
        connect(m_otdrModel, SIGNAL(measurementModeChanged(Corvane::TraceMeasurementMode)), this,
                SLOT(updateMeasurementMode()));
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_classificationView, 0, 0, 1, 2);
    grid->addWidget(m_commentView, 1, 0, 1, 2);
    grid->addWidget(m_locationLabel, 2, 0);
    grid->addWidget(m_locationView, 2, 1);
    grid->addWidget(m_lossLabel, 3, 0);
    grid->addWidget(m_lossView, 3, 1);
    grid->addWidget(m_reflectanceLabel, 4, 0);
    grid->addWidget(m_reflectanceView, 4, 1);
    grid->addWidget(m_traceView, 5, 0, 1, 2);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);

    initialize();
    // Needed even after initialize(): if the mode ends up as it already was, no change signal is
    // relied on to label and enable the measurement action.
    updateMeasurementMode();
}

void TraceEventEditDialog::activate()
{
    Dialog::activate();
    m_traceView->setFocus(Qt::OtherFocusReason);
}

void TraceEventEditDialog::initialize()
{
    if (m_otdrModel) {
        QItemSelectionModel* traces = m_traceView->tracesSelectionModel();
        QModelIndex trace;
        QModelIndex eventInView;
        if (m_eventIndex.isValid()) {
            eventInView = m_otdrModel->mapFromSource(m_eventIndex);
            trace = m_otdrModel->traceRoot(eventInView);
        } else if (m_event) {
            trace = m_otdrModel->mapFromSource(m_traceIndex);
        }
        // The trace has to be current before the two resets below, because the cursor code finds
        // its cells through currentTraceIndex(). Both calls are needed, since select() alone
        // leaves the selection model's current index where it was.
        if (traces && trace.isValid()) {
            traces->select(trace, QItemSelectionModel::ClearAndSelect);
            traces->setCurrentIndex(trace, QItemSelectionModel::Current);
        }
        // A view not shown yet keeps the request and fits once it has its
        // size.
        if (eventInView.isValid())
            m_traceView->fitInView(eventInView, Qt::Horizontal | Qt::Vertical);
        else if (trace.isValid())
            m_traceView->fitInView(trace, Qt::Horizontal | Qt::Vertical);
    }
    // Classification comes first because it settles the measurement mode, and resetMeasurements()
    // looks at the mode to decide whether cursor B gets the peak or the second point. Any cursor
    // values disturbed by a mode change here are then overwritten from the event.
    resetClassification();
    resetMeasurements();
}

void TraceEventEditDialog::resetClassification()
{
    if (const TraceEvent* current = event()) {
        setClassification(current->type(), current->placement(), current->anomalies());
        setComment(current->comment());
        return;
    }
    // With no event there is nothing to measure: no trace stays current, and the invalid type
    // makes setClassification() switch the measurement mode to none.
    m_traceView->setCurrentTraceIndex(QModelIndex());
    setClassification(TraceEvent::InvalidType, TraceEvent::InvalidPlacement, TraceEvent::Anomalies());
    setComment(QString());
}

void TraceEventEditDialog::resetMeasurements()
{
    const TraceEvent* current = event();
    if (current) {
        // For a reflection at the start of the fibre cursor A goes to the foot of the peak rather
        // than to the stored location, and the location row is hidden further down.
        // reflectionBase() reads the current trace, so that has to be selected already.
        m_location = isStartReflection(current) ? reflectionBase(current) : current->location();
        m_secondPoint = current->laggingSpan().start;
        m_leadingStart = current->leadingSpan().start;
        m_leadingEnd = current->leadingSpan().end;
        m_laggingStart = current->laggingSpan().start;
        m_laggingEnd = current->laggingSpan().end;
        // Keeps the peak from lying before the event: a reflectance location of 4.9 on an event at
        // 5.0 gives 5.0.
        m_peak = std::max(current->reflectanceLocation(), current->location());
        m_loss = current->loss();
        m_reflectance = current->reflectance();
    } else {
        m_traceView->setCurrentTraceIndex(QModelIndex());
        m_location = m_secondPoint = m_leadingStart = m_leadingEnd = m_laggingStart = m_laggingEnd = m_peak = 0.0f;
        // NaN stands for "no figure", since 0 dB would be a real measurement.
        m_loss = m_reflectance = std::numeric_limits<float>::quiet_NaN();
    }
    const bool hideLocation = isStartReflection(current);
    m_locationLabel->setVisible(!hideLocation);
    m_locationView->setVisible(!hideLocation);

    // Cleared before the cursors are written, so that measurements reported during the writes do
    // not replace the event's own loss and reflectance. This also makes Reset Cursors bring those
    // figures back after the user has measured.
    m_measurementChanged = false;
    const QModelIndex trace = currentTraceIndex();
    if (m_otdrModel && trace.isValid()) {
        const QScopedValueRollback<bool> placing(m_placing, true);
        // The values are taken before the first write: each write answers
        // with a cursor change that reads the cursors back into them.
        const float location = m_location;
        const float second = m_secondPoint;
        const float peak = m_peak;
        const Corvane::Span leading(m_leadingStart, m_leadingEnd);
        const Corvane::Span lagging(m_laggingStart, m_laggingEnd);
        m_otdrModel->setData(m_otdrModel->positionA(trace), location, AbsoluteLocationRole);
        placeRange(m_otdrModel->leadingBeginA(trace), m_otdrModel->leadingEndA(trace), leading.start, leading.end);
        placeRange(m_otdrModel->laggingBeginA(trace), m_otdrModel->laggingEndA(trace), lagging.start, lagging.end);
        m_otdrModel->setData(m_otdrModel->positionB(trace),
                             measurementMode() == Corvane::Reflectance ? peak : second, AbsoluteLocationRole);
        // Puts back what the read-backs changed. In four-point mode, for instance,
        // cursorDataChanged() sets the leading end to cursor A, so an event at 5.0 with a leading
        // span of 4.0 to 4.9 would have its end moved to 5.0.
        m_location = location;
        m_secondPoint = second;
        m_peak = peak;
        m_leadingStart = leading.start;
        m_leadingEnd = leading.end;
        m_laggingStart = lagging.start;
        m_laggingEnd = lagging.end;
    }
    updateLocation();
    updateLoss();
    updateReflectance();
    enforceMarkerConstraints();
}

void TraceEventEditDialog::placeRange(const QModelIndex& begin, const QModelIndex& end, float beginKm, float endKm)
{
    // The model keeps a range's begin at or before its end: a begin beyond
    // the end still in place would be held back, so the end goes first.
    const bool endFirst = beginKm > end.data(AbsoluteLocationRole).toFloat();
    // Moving 1.0 to 2.0 onto 3.0 to 4.0 writes the end first, as 3.0 lies beyond 2.0. Moving it
    // onto 0.2 to 0.5 writes the begin first, and the end then has room to come down. Both orders
    // rely on beginKm not exceeding endKm.
    m_otdrModel->setData(endFirst ? end : begin, endFirst ? endKm : beginKm, AbsoluteLocationRole);
    m_otdrModel->setData(endFirst ? begin : end, endFirst ? beginKm : endKm, AbsoluteLocationRole);
}

// Finds where the rising edge of a reflection crosses the level lying one reflection height below
// the peak. It walks back from the peak sample by sample and interpolates between the two samples
// around the crossing. Without a trace, with an empty one, or if no sample lies low enough, the
// result is 0.
float TraceEventEditDialog::reflectionBase(const TraceEvent* event) const
{
    const Corvane::Trace* trace = m_otdrModel ? m_otdrModel->at(currentTraceIndex()) : nullptr;
    if (!trace || trace->isEmpty())
        return 0.0f;
    const float height = Corvane::AnalysisUtilities::reflectionHeight(trace, event->reflectance());
    const float peakPower = trace->power(event->reflectanceLocation());
    int i = trace->indexOf(event->reflectanceLocation()) - 1;
    // The loop reads sample i + 1 as well, so i may be at most size - 2. A trace of one sample
    // gives -1 and skips the loop.
    if (i >= trace->size() - 1)
        i = trace->size() - 2;
    for (; i >= 0; --i) {
        const float below = trace->at(i);
        if (height < peakPower - below) {
            const float above = trace->at(i + 1);
            // With a peak of 30, a height of 10 and samples of 18 and 22, the level is 20 and t is
            // (30 - 10 - 18) / (22 - 18) = 0.5, halfway between the two locations.
            const float t = (peakPower - height - below) / (above - below);
            return (1.0f - t) * trace->locationOf(i) + t * trace->locationOf(i + 1);
        }
    }
    return 0.0f;
}

// Cursors and measurements

void TraceEventEditDialog::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!m_otdrModel)
        return;
    if (m_otdrModel->isCursorIndex(topLeft))
        cursorDataChanged(topLeft, bottomRight);
    else if (m_otdrModel->isMeasurementIndex(topLeft))
        measurementDataChanged(topLeft, bottomRight);
}

void TraceEventEditDialog::cursorDataChanged(const QModelIndex&, const QModelIndex&)
{
    const QModelIndex trace = currentTraceIndex();
    if (!m_otdrModel || !trace.isValid())
        return;
    // A move that comes while m_placing is unset counts as the user's. From then on
    // measurementDataChanged() lets the cursors' figures replace the event's.
    if (!m_placing)
        m_measurementChanged = true;
    const auto raw = [this](const QModelIndex& cell) { return cell.data(RawDataRole).toFloat(); };
    const float a = raw(m_otdrModel->positionA(trace));
    const float b = raw(m_otdrModel->positionB(trace));
    // Only the fields that the mode measures with are read back; the others keep their values.
    // Cursor B is the second point in two- and four-point but the peak in Reflectance, so reading
    // it without regard to the mode would mix the two. Span edges are read as offsets: A at 5.0
    // and a leading begin of -0.5 give a leading start of 4.5.
    switch (measurementMode()) {
    case Corvane::TwoPointLoss:
        m_location = a;
        m_secondPoint = b;
        break;
    case Corvane::FourPointLoss:
        m_location = a;
        m_secondPoint = b;
        m_leadingStart = a + raw(m_otdrModel->leadingBeginA(trace));
        m_leadingEnd = a;
        m_laggingStart = a;
        m_laggingEnd = a + raw(m_otdrModel->laggingEndB(trace));
        break;
    case Corvane::LsaLoss:
        m_location = a;
        m_leadingStart = a + raw(m_otdrModel->leadingBeginA(trace));
        m_leadingEnd = a + raw(m_otdrModel->leadingEndA(trace));
        m_laggingStart = a + raw(m_otdrModel->laggingBeginA(trace));
        m_laggingEnd = a + raw(m_otdrModel->laggingEndA(trace));
        break;
    case Corvane::Reflectance:
        m_location = a;
        m_peak = b;
        break;
    default:
        break;
    }
    updateLocation();
}

void TraceEventEditDialog::measurementDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    const QModelIndex trace = currentTraceIndex();
    if (!m_otdrModel || !trace.isValid() || topLeft.parent() != m_otdrModel->measurementRoot(trace))
        return;
    // The row under the measurement root that holds the figure for the current mode.
    int row;
    switch (measurementMode()) {
    case Corvane::TwoPointLoss:
        row = 1;
        break;
    case Corvane::FourPointLoss:
        row = 2;
        break;
    case Corvane::LsaLoss:
        row = 3;
        break;
    case Corvane::Reflectance:
        row = 5;
        break;
    default:
        return;
    }
    // The changed block has to cover that row in column 0. In LSA, with row 3, a change of rows 0
    // to 5 is taken and one of rows 4 to 5 is ignored.
    if (topLeft.row() > row || topLeft.column() != 0 || bottomRight.row() < row)
        return;
    // Until the user measures, the event keeps the figures its analysis gave
    // it: the cursors' own measurement differs from the analysis's by method.
    if (!m_measurementChanged && event())
        return;
    const float value = m_otdrModel->index(row, 0, topLeft.parent()).data(Qt::EditRole).toFloat();
    if (row == 5) {
        m_reflectance = value;
        updateReflectance();
    } else {
        m_loss = value;
        updateLoss();
    }
}

// Modes

void TraceEventEditDialog::enforceMeasurementModeConstraints()
{
    if (!m_otdrModel)
        return;
    const TraceMeasurementMode mode = measurementMode();
    if (m_type == TraceEvent::InvalidType) {
        setMeasurementMode(Corvane::NoMeasurement);
        return;
    }
    // A reflective event at either end of the fibre is held to Reflectance, and a nonreflective
    // end of fibre to no measurement. Internal and out-of-range events keep the user's choice,
    // except that a nonreflective one cannot stay in Reflectance.
    switch (m_placement) {
    case TraceEvent::Initial:
        if (m_type == TraceEvent::Reflective && mode != Corvane::Reflectance)
            setMeasurementMode(Corvane::Reflectance);
        break;
    case TraceEvent::Internal:
    case TraceEvent::OutOfRange:
        if (m_type == TraceEvent::Nonreflective && mode == Corvane::Reflectance)
            setMeasurementMode(Corvane::TwoPointLoss);
        break;
    case TraceEvent::EndOfFiber:
        if (m_type == TraceEvent::Reflective)
            setMeasurementMode(Corvane::Reflectance);
        else if (m_type == TraceEvent::Nonreflective)
            setMeasurementMode(Corvane::NoMeasurement);
        break;
    default:
        break;
    }
}

void TraceEventEditDialog::onMeasurementMethod()
{
    if (m_placement != TraceEvent::Internal)
        return;
    // Set before the mode changes, because the new mode's figure may be reported during the switch
    // and measurementDataChanged() would otherwise discard it in favour of the event's own.
    m_measurementChanged = true;
    switch (measurementMode()) {
    case Corvane::TwoPointLoss:
        setMeasurementMode(Corvane::FourPointLoss);
        break;
    case Corvane::FourPointLoss:
        // Reflective events cycle through two-point, four-point and Reflectance; the others have
        // LSA in place of Reflectance.
        setMeasurementMode(m_type == TraceEvent::Reflective ? Corvane::Reflectance : Corvane::LsaLoss);
        break;
    case Corvane::LsaLoss:
    case Corvane::Reflectance:
        setMeasurementMode(Corvane::TwoPointLoss);
        break;
    default:
        break;
    }
}

void TraceEventEditDialog::updateMeasurementMode()
{
    const TraceMeasurementMode mode = measurementMode();
    if (m_measurementAction) {
        switch (mode) {
        case Corvane::TwoPointLoss:
            m_measurementAction->setText(QStringLiteral("2 Point Loss"));
            break;
        case Corvane::FourPointLoss:
            m_measurementAction->setText(QStringLiteral("4 Point Loss"));
            break;
        case Corvane::LsaLoss:
            m_measurementAction->setText(QStringLiteral("LSA Loss"));
            break;
        case Corvane::Reflectance:
            m_measurementAction->setText(QStringLiteral("Reflectance"));
            break;
        case Corvane::NoMeasurement:
            m_measurementAction->setText(QStringLiteral("None"));
            break;
        default:
            break;
        }
        m_measurementAction->setEnabled(mode != Corvane::NoMeasurement
                                        && (m_placement == TraceEvent::Internal
                                            || m_placement == TraceEvent::OutOfRange));
    }
    if (mode == Corvane::TwoPointLoss || mode == Corvane::FourPointLoss || mode == Corvane::LsaLoss)
        m_lossMethod = mode;
    // Cursor B changes its meaning with the mode, so it has to be placed again from the field that
    // belongs to the new one.
    enforceMarkerConstraints();
}

void TraceEventEditDialog::enforceMarkerConstraints()
{
    const QModelIndex trace = currentTraceIndex();
    if (!m_otdrModel || !trace.isValid())
        return;
    // Keeps the cursor the user was on, normalised to column 0, and falls back to cursor A when
    // none is current.
    QModelIndex current = m_traceView->currentCursorIndex();
    if (!current.isValid())
        current = m_otdrModel->positionA(trace);
    else if (current.column() != 0)
        current = current.sibling(current.row(), 0);
    const QScopedValueRollback<bool> placing(m_placing, true);
    // Each write reads the cursors back; the values to write are taken first.
    switch (measurementMode()) {
    case Corvane::TwoPointLoss:
    case Corvane::FourPointLoss: {
        // Cursor B may not lie before A: a second point of 4.8 with the location at 5.0 is written
        // as 5.0. The peak is bounded in the same way below.
        const float second = std::max(m_secondPoint, m_location);
        m_otdrModel->setData(m_otdrModel->positionB(trace), second, AbsoluteLocationRole);
        break;
    }
    case Corvane::LsaLoss:
        // LSA takes its values from cursor A and the ranges around it, so A becomes the current
        // cursor whichever was current before.
        current = m_otdrModel->positionA(trace);
        break;
    case Corvane::Reflectance: {
        const float peak = std::max(m_peak, m_location);
        m_otdrModel->setData(m_otdrModel->positionB(trace), peak, AbsoluteLocationRole);
        break;
    }
    default:
        break;
    }
    m_traceView->setCurrentCursorIndex(current);
}

// Texts

QString TraceEventEditDialog::measurementText(float value) const
{
    return Corvane::Measurement::toString(value, QStringLiteral("dB"));
}

void TraceEventEditDialog::updateLocation()
{
    const QModelIndex trace = currentTraceIndex();
    // The text comes from the cursor cell, so the model decides its format and m_location is not
    // used.
    m_locationView->setText(m_otdrModel && trace.isValid()
                                ? m_otdrModel->positionA(trace).data(Qt::DisplayRole).toString()
                                : QString());
}

void TraceEventEditDialog::updateLoss()
{
    m_lossView->setText(measurementText(m_loss));
}

void TraceEventEditDialog::updateReflectance()
{
    m_reflectanceView->setText(measurementText(m_reflectance));
}

void TraceEventEditDialog::updateClassification()
{
    QString text;
    switch (m_placement) {
    case TraceEvent::Initial:
        text = QStringLiteral("Start Of Fiber - ");
        break;
    case TraceEvent::Internal:
        text = QStringLiteral("Internal - ");
        break;
    case TraceEvent::EndOfFiber:
        text = QStringLiteral("End Of Fiber - ");
        break;
    case TraceEvent::OutOfRange:
        text = QStringLiteral("Out Of Range - ");
        break;
    default:
        break;
    }
    switch (m_type) {
    case TraceEvent::Reflective:
        text += QStringLiteral("Reflective");
        break;
    case TraceEvent::Nonreflective:
        text += QStringLiteral("Nonreflective");
        break;
    case TraceEvent::Macrobend:
        text += QStringLiteral("Macrobend");
        break;
    default:
        break;
    }
    if (m_anomalies) {
        QString flags;
        if (m_anomalies.testFlag(TraceEvent::Grouped))
            flags += QStringLiteral("Grouped, ");
        if (m_anomalies.testFlag(TraceEvent::Ghost))
            flags += QStringLiteral("Ghost, ");
        if (m_anomalies.testFlag(TraceEvent::Clipped))
            flags += QStringLiteral("Clipped, ");
        if (m_anomalies.testFlag(TraceEvent::Gainer))
            flags += QStringLiteral("Gainer, ");
        // Drops the separator after the last flag: "Grouped, Ghost, " becomes "Grouped, Ghost",
        // and the label reads, say, "Internal - Reflective (Grouped, Ghost)".
        flags.chop(2);
        text += QStringLiteral(" (") + flags + QLatin1Char(')');
    }
    m_classificationView->setText(text);
}

void TraceEventEditDialog::updateComment()
{
    // The member is declared as a plain QLabel, but the constructor always builds an ElidingLabel.
    // The cast depends on that, and a direct setText() would be overwritten at the next resize.
    static_cast<ElidingLabel*>(m_commentView)->setFullText(m_comment);
    m_commentView->setVisible(!m_comment.isEmpty());
}

// Soft keys

void TraceEventEditDialog::updateCenterAction()
{
    // An event being inserted has no index in the table to centre on, so the action is hidden for
    // it.
    if (m_centerAction)
        m_centerAction->setVisible(m_eventIndex.isValid());
}

void TraceEventEditDialog::onCenterEvent()
{
    if (m_eventIndex.isValid())
        fitToEvent();
}

void TraceEventEditDialog::fitToEvent()
{
    if (m_otdrModel && m_eventIndex.isValid())
        m_traceView->fitInView(m_otdrModel->mapFromSource(m_eventIndex), Qt::Horizontal | Qt::Vertical);
}

void TraceEventEditDialog::onEditClassification()
{
    TraceEventClassificationDialog dialog;
    if (Corvane::TraceListModel* traces = model())
        dialog.typeListModel()->setEventIconProvider(traces->eventIconProvider());
    dialog.setType(m_type);
    dialog.setPlacement(m_placement);
    dialog.setAnomalies(m_anomalies);
    dialog.setComment(m_comment);
    // Until the sub-dialog is accepted nothing here has changed, so cancelling needs no undo.
    if (dialog.popup() != Accepted)
        return;
    setType(dialog.type());
    setPlacement(dialog.placement());
    setAnomalies(dialog.anomalies());
    setComment(dialog.comment());
    updateClassification();
    updateLoss();
    updateReflectance();
    // Comes last because it needs the new type and placement together; it may switch the
    // measurement mode and with that move cursor B.
    enforceMeasurementModeConstraints();
}

void TraceEventEditDialog::accept()
{
    // The test uses the event's stored location, not the cursor's. An event at the start of the
    // fibre therefore reports exactly 0, even when cursor A was placed at the foot of its
    // reflection or moved since. It is done before the base class closes the dialog, so the caller
    // reads the corrected value.
    if (const TraceEvent* current = event(); current && std::fabs(current->location()) < StartTolerance)
        m_location = 0.0f;
    Dialog::accept();
}

} // namespace Tessary
