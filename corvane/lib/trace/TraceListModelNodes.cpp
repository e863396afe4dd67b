/*
 * Builds the tree behind the trace list model: a RootNode with one TraceNode per trace, and below
 * each of these a branch for samples, header, events and link information. A request for data is
 * answered by the node in charge, which reads the live trace and converts units; changes come back
 * as signals of the trace's objects, which the nodes report to the model. Nodes find model and
 * trace by climbing their parents, so a branch can be attached only once it hangs in the tree.
 * When a trace is destroyed, its TraceNode clears its pointer and the nodes below answer with
 * nothing.
 */
#include "corvane/lib/trace/TraceListModelNodes.h"

#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <cmath>
#include <limits>

namespace Corvane {
namespace TraceListModelInternal {

namespace {

bool isValueRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole;
}

// A level in dB; an unknown (NaN) level is "*" followed by the unit.
QString decibelText(float value)
{
    if (std::isnan(value))
        return Measurement::join(QStringLiteral("*"), QStringLiteral("dB"));
    return Measurement::toString(value, QStringLiteral("dB"));
}

// Looks the slot up by its text at run time. A signature that no longer matches, after a rename
// for instance, gives index -1 and an invalid method, so the connection fails without any error
// from the compiler.
QMetaMethod slotOf(const QMetaObject& mo, const char* signature)
{
    return mo.method(mo.indexOfSlot(signature));
}

} // namespace

// Node

Node::Node(int row, Type type, Node* parent)
    : QObject(parent)
    , m_row(row)
    , m_type(type)
{
}

Node::~Node() = default;

// The cast is unchecked, so a node must not be given a QObject parent that is no Node. The top of
// the tree has no parent and gets null.
Node* Node::parentNode() const
{
    return static_cast<Node*>(parent());
}

// This and the defaults below describe a leaf of one column that can be selected but not edited;
// branches and cells override what differs.
Node* Node::child(int, int) const
{
    return nullptr;
}

QVariant Node::data(int, int, int) const
{
    return QVariant();
}

bool Node::setData(int, int, const QVariant&, int)
{
    return false;
}

Qt::ItemFlags Node::flags(int, int) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

int Node::rowCount() const
{
    return 0;
}

int Node::columnCount() const
{
    return 1;
}

// Climbs one parent at a time until a node answers for itself; a chain that ends before that gives
// null. The unit conversions below use the result unchecked and so need a node that hangs in the
// tree.
TraceListModel* Node::model() const
{
    Node* p = parentNode();
    return p ? p->model() : nullptr;
}

QModelIndex Node::createIndex(int row, int column, Node* node, TraceListModel* model)
{
    return model ? model->makeIndex(row, column, node) : QModelIndex();
}

// The reverse of fromKilometers(), for numbers that come from an editor. With metres as the
// model's unit, 250 gives 0.25.
float Node::toKilometers(float value) const
{
    // A unit missing from the table counts as factor 0 (conversionFactor
    // answers 0 then as well).
    return value * Measurement::conversionFactor(model()->distanceUnits(), QStringLiteral("km"));
}

float Node::fromKilometers(float value) const
{
    // For 0.25 km and metres the factor is 1000 and the result 250. Comparing exactly with 0 is
    // enough, because 0 is the fixed answer for an unknown unit and not the outcome of rounding.
    const float quotient = Measurement::conversionFactor(QStringLiteral("km"), model()->distanceUnits());
    // conversionFactor answers 0 for a unit missing from the table, where
    // the division by its factor 0 gives infinity (NaN for a value of 0).
    if (quotient == 0.0f)
        return value * std::numeric_limits<float>::infinity();
    return value * quotient;
}

QString Node::distanceToString(float km, int precision, char format) const
{
    return Measurement::toString(km, QStringLiteral("km"), model()->distanceUnits(), precision, format);
}

// RootNode

RootNode::RootNode(TraceListModel* model)
    : Node(-1, RootNodeType, nullptr)
    , m_model(model)
{
}

RootNode::~RootNode()
{
    // Children go with the QObject; the list must not outlive them.
    const QList<TraceNode*> nodes = m_traces;
    // Cleared before the nodes go, so that child() and nodeOf() cannot hand out one that is being
    // deleted.
    m_traces.clear();
    qDeleteAll(nodes);
}

Node* RootNode::child(int row, int) const
{
    return m_traces.value(row, nullptr);
}

// The root stands for no row of its own, so it gives up even the flags of a plain node.
Qt::ItemFlags RootNode::flags(int, int) const
{
    return Qt::NoItemFlags;
}

int RootNode::rowCount() const
{
    return m_traces.size();
}

// A linear search over the traces. The null check matters: a node whose trace has been destroyed
// also returns null from trace() and would otherwise match.
TraceNode* RootNode::nodeOf(const Trace* trace) const
{
    if (!trace)
        return nullptr;
    for (TraceNode* node : m_traces) {
        if (node->trace() == trace)
            return node;
    }
    return nullptr;
}

void RootNode::insertTrace(int row, Trace* trace)
{
    // The node is built with all its branches before it enters the list. Unlike the event rows,
    // this announces no insertion to the model, so the caller has to enclose it in one.
    auto* node = new TraceNode(row, trace, this);
    m_traces.insert(row, node);
    renumber(row);
}

void RootNode::removeTrace(int row)
{
    // Taken out of the list first so that nodeOf() cannot meet it during deletion. The trace is a
    // QObject child of the node and dies with it unless it was given another parent before.
    TraceNode* node = m_traces.takeAt(row);
    delete node;
    renumber(row);
}

void RootNode::renumber(int from)
{
    // An insertion at 1 into a list of three moves the old rows 1 and 2 to 2 and 3; their stored
    // numbers have to follow.
    for (int i = from; i < m_traces.size(); ++i)
        m_traces.at(i)->setRow(i);
}

// TraceNode

TraceNode::TraceNode(int row, Trace* trace, RootNode* parent)
    : Node(row, TraceNodeType, parent)
    , m_trace(trace)
    , m_dataRoot(this)
    , m_headerRoot(this)
    , m_eventTableRoot(this)
    , m_linkInformationRoot(this)
{
    // The branches are members and m_trace is set, so all of them are complete before the first
    // attach runs. They reach the model through this node and its parent, which must therefore be
    // a root that knows its model.
    m_dataRoot.attach(trace);
    m_headerRoot.attach(trace);
    m_eventTableRoot.attach(trace);
    m_linkInformationRoot.attach(trace);
    // From here on the node owns the trace and deletes it along with itself. QObject wants parent
    // and child in the same thread, so the trace has to live in the thread of the node.
    trace->setParent(this);
    connect(trace, &QObject::destroyed, this, &TraceNode::handleTraceDestroyed);
}

// m_trace is already null if the trace went first, and there is nothing left to disconnect then.
// The connections of the branches end with the branches, which are members of this node.
TraceNode::~TraceNode()
{
    // A trace handed back (takeAt) lives on and must not call into this node.
    if (m_trace)
        disconnect(m_trace, nullptr, this, nullptr);
}

// The four rows are fixed and must match the numbers the branches pass to Node in their
// constructors: 0 samples, 1 header, 2 events, 3 link information. The pointers lead to members of
// this node, so a caller must not delete them.
Node* TraceNode::child(int row, int) const
{
    switch (row) {
    case 0:
        return const_cast<DataRootNode*>(&m_dataRoot);
    case 1:
        return const_cast<HeaderRootNode*>(&m_headerRoot);
    case 2:
        return const_cast<EventTableRootNode*>(&m_eventTableRoot);
    case 3:
        return const_cast<LinkInformationRootNode*>(&m_linkInformationRoot);
    default:
        return nullptr;
    }
}

QVariant TraceNode::data(int row, int column, int role) const
{
    if (!m_trace)
        return QVariant();
    switch (role) {
    case TraceListModel::CurveRole:
        // The data branch caches the curve, so asking the trace or its branch gives the same path
        // and builds it once.
        return m_dataRoot.data(0, 0, role);
    case TraceListModel::TraceRole:
        return QVariant::fromValue(m_trace);
    case TraceListModel::WindowRole:
        return m_trace->window();
    case TraceListModel::FilePathRole: {
        // Without a file manager a trace counts as having no path and, below, no changes.
        const TraceFileManager* manager = model()->fileManager();
        return manager ? manager->filePathOf(m_trace) : QString();
    }
    case TraceListModel::ModifiedRole: {
        const TraceFileManager* manager = model()->fileManager();
        return manager ? manager->isModified(m_trace) : false;
    }
    default:
        return QVariant();
    }
}

// This node no longer exists after the final call, so no statement that uses it may be added
// behind that call.
void TraceNode::handleTraceDestroyed()
{
    // Called from the trace's destructor while the trace is still whole
    // (~Trace announces its end first); it is not used from here on.
    QObject* dying = m_trace;
    // From now on trace() answers null throughout the branches, which is their sign to leave
    // header, link information and events alone. It also spares the destructor from disconnecting
    // a dying trace.
    m_trace = nullptr;
    // Still a child of this node, it would be deleted a second time with it.
    if (dying->parent() == this)
        dying->setParent(nullptr);
    // Announces the removal of this row and deletes this node.
    model()->handleTraceNodeOrphaned(this);
}

// DataNode

DataNode::DataNode(Node* parent)
    : Node(0, DataNodeType, parent)
{
}

Trace* DataNode::trace() const
{
    return static_cast<DataRootNode*>(parentNode())->trace();
}

// One node stands for all samples, so the row has to come from the argument and not from row(),
// which is 0 here. Column 0 is the location, column 1 the power.
QVariant DataNode::data(int row, int column, int role) const
{
    Trace* t = trace();
    if (!t)
        return QVariant();
    if (role == TraceListModel::TraceRole)
        return QVariant::fromValue(t);
    if (!isValueRole(role) || column < 0 || column > 1)
        return QVariant();
    // Holds the trace's lock, so that the count and the sample agree even
    // while a scan replaces the samples.
    const Trace::Iterator lock(t);
    // The row count known to the views can lag behind the trace, for instance when a shorter scan
    // has replaced the samples and the change has not arrived yet. Such a row gets no answer
    // instead of a read past the end.
    if (row < 0 || row >= t->size())
        return QVariant();
    if (column == 0) {
        const float location = t->locationOf(row);
        if (role == Qt::DisplayRole)
            return distanceToString(location, -1, 'f');
        return fromKilometers(location);
    }
    // The lock lasts until the method returns, so this read is covered too. The edit role passes
    // an unknown level on as NaN.
    const float power = t->at(row);
    if (role == Qt::DisplayRole)
        return decibelText(power);
    return power;
}

// DataRootNode

DataRootNode::DataRootNode(TraceNode* parent)
    : Node(0, DataRootNodeType, parent)
    , m_dataNode(this)
{
}

DataRootNode::~DataRootNode() = default;

void DataRootNode::attach(Trace* trace)
{
    // The number of rows the views know of, taken now; later changes are reported to the model
    // against it.
    m_rowCount = trace->size();
    connect(trace, &Trace::dataAboutToChange, this, &DataRootNode::handleDataAboutToChange);
    connect(trace, &Trace::dataChanged, this, &DataRootNode::handleDataChanged);
    connect(model(), &TraceListModel::distanceUnitsChanged, this, &DataRootNode::invalidateDistanceUnits);
    // The curve and the location column follow the distance mapping.
    connect(trace->header(), &TraceHeader::distanceTransformationChanged, this,
            &DataRootNode::handleDistanceTransformationChanged);
    connect(trace->header(), &TraceHeader::resolutionChanged, this,
            &DataRootNode::handleDistanceTransformationChanged);
}

Trace* DataRootNode::trace() const
{
    return static_cast<TraceNode*>(parentNode())->trace();
}

// A trace can have a great many samples, so they share one node and the index carries the row; see
// DataNode::data().
Node* DataRootNode::child(int, int) const
{
    return const_cast<DataNode*>(&m_dataNode);
}

QVariant DataRootNode::data(int, int, int role) const
{
    Trace* t = trace();
    if (!t)
        return QVariant();
    if (role == TraceListModel::TraceRole)
        return QVariant::fromValue(t);
    if (role == TraceListModel::CurveRole) {
        // Built on the first request and kept until the samples or the distance mapping change.
        // The flag is needed besides the path, since a trace without samples has a valid curve
        // that is empty.
        if (!m_curveValid) {
            m_curve = buildCurve();
            m_curveValid = true;
        }
        return QVariant::fromValue(m_curve);
    }
    return QVariant();
}

QPainterPath DataRootNode::buildCurve() const
{
    QPainterPath path;
    Trace* t = trace();
    if (!t)
        return path;
    // The first iterator takes the lock, so that the second one reads the
    // sample count and the array under it.
    const Trace::Iterator lock(t);
    Trace::Iterator it(t);
    if (it.atEnd())
        return path;
    path.reserve(int(it.end() - it.begin()));
    // Begins with a move, since a line would start from the path's default position (0, 0). The
    // loop goes on with the second sample, so a trace of one sample yields the move alone.
    path.moveTo(it.location(), it.power());
    for (++it; !it.atEnd(); ++it)
        path.lineTo(it.location(), it.power());
    return path;
}

void DataRootNode::invalidateDistanceUnits()
{
    // The curve is made of the trace's own locations without conversion and stays valid, so the
    // rows are announced but nothing is rebuilt. Passing the same count twice says that no rows
    // come or go.
    if (trace())
        model()->handleTraceDataChanged(m_rowCount, m_rowCount, this);
}

void DataRootNode::handleDataAboutToChange()
{
    // The rows announced so far stay until the change has arrived; with a
    // queued connection the samples may already be replaced at this point,
    // so nothing is read from the trace here.
}

void DataRootNode::handleDataChanged()
{
    Trace* t = trace();
    if (!t)
        return;
    // Dropped before the model is told, because a view may ask for the curve during that notice
    // and would get the old one.
    m_curveValid = false;
    m_curve = QPainterPath();
    // m_rowCount still holds the count from before the change: a trace growing from 16000 to 32000
    // samples is reported with just these two numbers.
    model()->handleTraceDataChanged(m_rowCount, t->size(), this);
}

void DataRootNode::handleDistanceTransformationChanged()
{
    if (!trace())
        return;
    // The samples and their count stay, but their locations move, and those are part of the curve.
    m_curveValid = false;
    m_curve = QPainterPath();
    model()->handleTraceDataChanged(m_rowCount, m_rowCount, this);
}

// PropertyNode

PropertyNode::PropertyNode(QObject* object, const QMetaProperty& property, Type type, Announce announce,
                           Node* parent)
    : Node(property.propertyIndex() - 1, type, parent)
    , m_object(object)
    , m_property(property)
    , m_announce(announce)
{
    // Property 0 of a QObject is objectName, which gets no row, hence the index less one above:
    // property 1 is row 0. A property without a notify signal is shown as well, but a change of
    // its value is not announced.
    if (property.hasNotifySignal())
        connect(object, property.notifySignal(), this, slotOf(PropertyNode::staticMetaObject, "onPropertyChanged()"));
}

Trace* PropertyNode::trace() const
{
    // Below a root (header, link information) below the trace's node.
    return static_cast<TraceNode*>(parentNode()->parentNode())->trace();
}

// m_object is not cleared when the trace goes, so it may be used only while the TraceNode still
// has its trace.
QObject* PropertyNode::liveObject() const
{
    return trace() ? m_object : nullptr;
}

bool PropertyNode::toNumber(const QVariant& value, float* number)
{
    // Takes numbers and text that reads as a number. Text is converted by the rules of the C
    // locale, so "1.4682" is accepted and "1,4682" is not. On failure the target keeps its value.
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return false;
    *number = float(d);
    return true;
}

QVariant PropertyNode::data(int, int, int role) const
{
    Trace* t = trace();
    if (!t)
        return QVariant();
    if (role == TraceListModel::TraceRole)
        return QVariant::fromValue(t);
    if (!isValueRole(role))
        return QVariant();
    // The answer for properties without a class of their own: the raw value, with neither unit nor
    // rounding, alike for display and edit.
    return m_property.read(m_object);
}

bool PropertyNode::setData(int, int, const QVariant& value, int role)
{
    // False follows a successful write too, so a caller must not take it for a failure. The
    // setters of the derived nodes keep to the same rule.
    if (role != Qt::EditRole || !liveObject() || !m_property.isWritable())
        return false;
    // The change reaches the views through the property's notify signal.
    m_property.write(m_object, value);
    return false;
}

Qt::ItemFlags PropertyNode::flags(int row, int column) const
{
    // A cell can be edited exactly where its property can be written, so giving a property a write
    // method opens its cell without a change here.
    Qt::ItemFlags f = Node::flags(row, column);
    if (m_property.isWritable())
        f |= Qt::ItemIsEditable;
    return f;
}

void PropertyNode::onPropertyChanged()
{
    // m_announce is a method of the model chosen by the derived class, one for header cells and
    // another for link information. Besides the notify signal, a change of units leads here for
    // the nodes that show distances.
    if (TraceListModel* m = model())
        (m->*m_announce)(m_property.propertyIndex() - 1, 0, this);
}

// HeaderNode

HeaderNode::HeaderNode(TraceHeader* header, const QMetaProperty& property, Type type, Node* parent)
    : PropertyNode(header, property, type, &TraceListModel::handleTraceHeaderChanged, parent)
{
}

TraceHeader* HeaderNode::header() const
{
    return static_cast<TraceHeader*>(object());
}

// Null once the trace is gone, whereas header() would still return the old pointer. The setters
// below therefore check this one before they use header().
TraceHeader* HeaderNode::liveHeader() const
{
    return static_cast<TraceHeader*>(liveObject());
}

// The class name with Type appended has to be an enumerator of the node types:
// WavelengthHeaderNode passes WavelengthHeaderNodeType. A new node class needs that entry before
// it can be listed below.
#define CORVANE_HEADER_NODE_CONSTRUCTOR(Name)                                          \
    Name::Name(TraceHeader* header, const QMetaProperty& property, Node* parent)       \
        : HeaderNode(header, property, Name##Type, parent)                             \
    {                                                                                  \
    }

CORVANE_HEADER_NODE_CONSTRUCTOR(WavelengthHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(PulseWidthHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(RangeHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(ResolutionHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(DurationHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(IorHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(BackscatterHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(FiberTypeHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(LaunchOffsetHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(AcquisitionOffsetHeaderNode)
CORVANE_HEADER_NODE_CONSTRUCTOR(HelixFactorHeaderNode)

#undef CORVANE_HEADER_NODE_CONSTRUCTOR

QVariant WavelengthHeaderNode::data(int row, int column, int role) const
{
    // The data() methods of the header nodes share this opening: without a live header, or for a
    // role other than display and edit, the base class decides, which answers the trace role or
    // nothing.
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    return Measurement::toString(h->wavelength(), QStringLiteral("nm"));
}

QVariant PulseWidthHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    return Measurement::toString(h->pulseWidth(), QStringLiteral("ns"));
}

QVariant RangeHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    // Display gets text with the unit, edit the bare number in that unit: a range of 0.5 km with
    // metres chosen gives 500.
    if (role == Qt::DisplayRole)
        return distanceToString(h->range(), 2, 'h');
    return fromKilometers(h->range());
}

QVariant ResolutionHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    // Unlike the range, the resolution gives the same text with its unit for both roles.
    return distanceToString(h->resolution(), -1, 'f');
}

QVariant DurationHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    // The tolerance also takes in a value just beside 0, such as 0.000004 s, which would otherwise
    // be shown as a time. A NaN fails the comparison and goes on to the line below.
    if (std::fabs(h->duration()) <= 1e-5f)
        return QStringLiteral("--");
    return Measurement::toString(h->duration(), QStringLiteral("s"), 0);
}

QVariant IorHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    // Four decimals for editing as well, so 1.46812 appears as "1.4681" in both places.
    return QString::number(h->ior(), 'f', 4);
}

bool IorHeaderNode::setData(int, int, const QVariant& value, int role)
{
    float number = 0.0f;
    // Text that is no number leaves the stored index as it was. toNumber() stands last, as
    // converting is pointless for another role or without a live header.
    if (role != Qt::EditRole || !liveHeader() || !toNumber(value, &number))
        return false;
    header()->setIor(number);
    return false;
}

QVariant BackscatterHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    // One decimal for display and edit: -81.87 reads "-81.9".
    return QString::number(h->backscatter(), 'f', 1);
}

bool BackscatterHeaderNode::setData(int, int, const QVariant& value, int role)
{
    float number = 0.0f;
    if (role != Qt::EditRole || !liveHeader() || !toNumber(value, &number))
        return false;
    header()->setBackscatter(number);
    return false;
}

QVariant FiberTypeHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    switch (h->fiberType()) {
    case TraceHeader::Multimode:
        return QStringLiteral("Multimode");
    case TraceHeader::Singlemode:
        return QStringLiteral("Singlemode");
    case TraceHeader::DispersionShiftedSinglemode:
        return QStringLiteral("Dispersion Shifted Singlemode");
    case TraceHeader::CutoffShiftedSinglemode:
        return QStringLiteral("Cutoff Shifted Singlemode");
    case TraceHeader::NonZeroDispersionShiftedSinglemode:
        return QStringLiteral("Non-Zero Dispersion Shifted Singlemode");
    case TraceHeader::BendInsensitiveSinglemode:
        return QStringLiteral("Bend Insensitive Singlemode");
    // Takes in any enumerator without a name above as well as numbers outside the enumeration.
    default:
        return QStringLiteral("Unknown");
    }
}

QVariant LaunchOffsetHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    // The edit text further down has to pass toNumber() when it comes back through setData(), so
    // the unit appears in the display text alone.
    if (role == Qt::DisplayRole)
        return distanceToString(h->launchOffset(), -1, 'f');
    // The number alone, in the defaults of the unit table.
    return Measurement::toString(fromKilometers(h->launchOffset()), QString()).trimmed();
}

bool LaunchOffsetHeaderNode::setData(int, int, const QVariant& value, int role)
{
    float number = 0.0f;
    if (role != Qt::EditRole || !liveHeader() || !toNumber(value, &number))
        return false;
    // The number arrives in the model's unit and is stored in km: 150 entered with metres chosen
    // becomes 0.15.
    header()->setLaunchOffset(toKilometers(number));
    return false;
}

QVariant AcquisitionOffsetHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    return distanceToString(h->acquisitionOffset(), -1, 'f');
}

QVariant HelixFactorHeaderNode::data(int row, int column, int role) const
{
    const TraceHeader* h = liveHeader();
    if (!h || !isValueRole(role))
        return HeaderNode::data(row, column, role);
    // Held as a fraction and shown in per cent, so 0.005 gives 0.5.
    return h->helixFactor() * 100.0f;
}

bool HelixFactorHeaderNode::setData(int, int, const QVariant& value, int role)
{
    float number = 0.0f;
    if (role != Qt::EditRole || !liveHeader() || !toNumber(value, &number))
        return false;
    // The way back from per cent, 0.5 to 0.005. Multiplying in double keeps the scaling from
    // adding a float rounding error of its own.
    header()->setHelixFactor(float(double(number) * 0.01));
    return false;
}

// HeaderRootNode

HeaderRootNode::HeaderRootNode(TraceNode* parent)
    : Node(1, HeaderRootNodeType, parent)
{
}

HeaderRootNode::~HeaderRootNode() = default;

int HeaderRootNode::rowOf(const char* name)
{
    // The same numbering as in PropertyNode. An unknown name has index -1 and comes to -2,
    // objectName has 0 and comes to -1; both are returned as -1, meaning no row.
    const int row = TraceHeader::staticMetaObject.indexOfProperty(name) - 1;
    return row < 0 ? -1 : row;
}

Trace* HeaderRootNode::trace() const
{
    return static_cast<TraceNode*>(parentNode())->trace();
}

void HeaderRootNode::attach(Trace* trace)
{
    TraceHeader* header = trace->header();
    const QMetaObject* mo = header->metaObject();
    // The count comes from TraceHeader itself, so properties added by a derived class get no rows.
    const int n = TraceHeader::staticMetaObject.propertyCount();
    // Each property from index 1 on gets a node, in order, even one with no class of its own.
    // child() finds nodes by list position, so a gap would shift all that follow against the rows
    // they announce.
    for (int i = 1; i < n; ++i) {
        const QMetaProperty property = mo->property(i);
        const QByteArray name(property.name());
        HeaderNode* node;
        bool distance = false;
        if (name == "wavelength")
            node = new WavelengthHeaderNode(header, property, this);
        else if (name == "pulseWidth")
            node = new PulseWidthHeaderNode(header, property, this);
        else if (name == "range")
            node = new RangeHeaderNode(header, property, this), distance = true;
        else if (name == "resolution")
            node = new ResolutionHeaderNode(header, property, this), distance = true;
        else if (name == "duration")
            node = new DurationHeaderNode(header, property, this);
        else if (name == "ior")
            node = new IorHeaderNode(header, property, this);
        else if (name == "backscatter")
            node = new BackscatterHeaderNode(header, property, this);
        else if (name == "fiberType")
            node = new FiberTypeHeaderNode(header, property, this);
        else if (name == "launchOffset")
            node = new LaunchOffsetHeaderNode(header, property, this), distance = true;
        else if (name == "acquisitionOffset")
            node = new AcquisitionOffsetHeaderNode(header, property, this), distance = true;
        else if (name == "helixFactor")
            node = new HelixFactorHeaderNode(header, property, this);
        else
            node = new HeaderNode(header, property, HeaderNodeType, this);
        // The property does not change when the unit does, so the distance cells need this second
        // trigger to have their text read again.
        if (distance)
            connect(model(), &TraceListModel::distanceUnitsChanged, node, &HeaderNode::onPropertyChanged);
        m_headerNodes.append(node);
    }
}

Node* HeaderRootNode::child(int row, int) const
{
    return m_headerNodes.value(row, nullptr);
}

QVariant HeaderRootNode::data(int, int, int role) const
{
    Trace* t = trace();
    if (t && role == TraceListModel::TraceRole)
        return QVariant::fromValue(t);
    return QVariant();
}

// LinkInformationNode

LinkInformationNode::LinkInformationNode(LinkInformation* linkInformation, const QMetaProperty& property,
                                         Type type, Node* parent)
    : PropertyNode(linkInformation, property, type, &TraceListModel::handleTraceLinkInformationChanged, parent)
{
}

LinkInformation* LinkInformationNode::linkInformation() const
{
    return static_cast<LinkInformation*>(object());
}

LinkInformation* LinkInformationNode::liveLinkInformation() const
{
    return static_cast<LinkInformation*>(liveObject());
}

LinkDistanceNode::LinkDistanceNode(LinkInformation* linkInformation, const QMetaProperty& property, Node* parent)
    : LinkInformationNode(linkInformation, property, LinkDistanceNodeType, parent)
{
}

QVariant LinkDistanceNode::data(int row, int column, int role) const
{
    const LinkInformation* link = liveLinkInformation();
    if (!link || !isValueRole(role))
        return LinkInformationNode::data(row, column, role);
    // Split like the range of the header: text with the unit for display, the bare number in that
    // unit for edit.
    if (role == Qt::DisplayRole)
        return distanceToString(link->distance(), 2, 'h');
    return fromKilometers(link->distance());
}

LinkLossNode::LinkLossNode(LinkInformation* linkInformation, const QMetaProperty& property, Node* parent)
    : LinkInformationNode(linkInformation, property, LinkLossNodeType, parent)
{
}

QVariant LinkLossNode::data(int row, int column, int role) const
{
    const LinkInformation* link = liveLinkInformation();
    if (!link || !isValueRole(role))
        return LinkInformationNode::data(row, column, role);
    // An unknown loss reads "*" here, while the edit role hands out the NaN itself.
    if (role == Qt::DisplayRole)
        return decibelText(link->loss());
    return link->loss();
}

LinkOrlNode::LinkOrlNode(LinkInformation* linkInformation, const QMetaProperty& property, Node* parent)
    : LinkInformationNode(linkInformation, property, LinkOrlNodeType, parent)
{
}

QVariant LinkOrlNode::data(int row, int column, int role) const
{
    const LinkInformation* link = liveLinkInformation();
    if (!link || !isValueRole(role))
        return LinkInformationNode::data(row, column, role);
    // Where a reflection saturated the receiver the link returns more than
    // its trace shows: the figure is an upper bound of its ORL, to a tenth
    // of a dB (its thousandths would claim a measurement).
    if (role == Qt::DisplayRole && link->isOrlBound() && !std::isnan(link->orl()))
        return QStringLiteral("< ") + Measurement::toString(link->orl(), QStringLiteral("dB"), 1, 'f');
    // Also takes a bound whose ORL is unknown, which reads "*" without the "< ". The edit role
    // gives the plain number and does not tell that it is a bound.
    if (role == Qt::DisplayRole)
        return decibelText(link->orl());
    return link->orl();
}

// LinkInformationRootNode

LinkInformationRootNode::LinkInformationRootNode(TraceNode* parent)
    : Node(3, LinkInformationRootNodeType, parent)
{
}

LinkInformationRootNode::~LinkInformationRootNode() = default;

int LinkInformationRootNode::rowOf(const char* name)
{
    // The counterpart of HeaderRootNode::rowOf() for link information: the first property after
    // objectName is row 0, and names without a row give -1.
    const int row = LinkInformation::staticMetaObject.indexOfProperty(name) - 1;
    return row < 0 ? -1 : row;
}

Trace* LinkInformationRootNode::trace() const
{
    return static_cast<TraceNode*>(parentNode())->trace();
}

void LinkInformationRootNode::attach(Trace* trace)
{
    LinkInformation* link = trace->linkInfo();
    const QMetaObject* mo = link->metaObject();
    const int n = LinkInformation::staticMetaObject.propertyCount();
    // Keeps the order the header branch keeps: property 3 lands at list position 2, the row its
    // node announces.
    for (int i = 1; i < n; ++i) {
        const QMetaProperty property = mo->property(i);
        const QByteArray name(property.name());
        LinkInformationNode* node;
        if (name == "distance") {
            node = new LinkDistanceNode(link, property, this);
            // The loss and ORL nodes show dB whatever distance unit is chosen, so they need no
            // such connection.
            connect(model(), &TraceListModel::distanceUnitsChanged, node, &LinkInformationNode::onPropertyChanged);
        } else if (name == "loss") {
            node = new LinkLossNode(link, property, this);
        } else if (name == "orl") {
            node = new LinkOrlNode(link, property, this);
        } else {
            // A property not named above still takes its row and shows its raw value through
            // PropertyNode::data().
            node = new LinkInformationNode(link, property, LinkInformationNodeType, this);
        }
        // The list gives the order; ownership lies with the QObject parent, which deletes the
        // nodes.
        m_linkNodes.append(node);
    }
}

Node* LinkInformationRootNode::child(int row, int) const
{
    return m_linkNodes.value(row, nullptr);
}

QVariant LinkInformationRootNode::data(int, int, int role) const
{
    // The branch has no text of its own and just passes the trace on, so code holding an index
    // anywhere below a trace can ask for it with the trace role.
    Trace* t = trace();
    if (t && role == TraceListModel::TraceRole)
        return QVariant::fromValue(t);
    return QVariant();
}

} // namespace TraceListModelInternal
} // namespace Corvane
