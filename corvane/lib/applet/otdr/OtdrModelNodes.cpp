/*
 * Adds two branches below a trace in the OTDR model: one holds a pair of distance cursors, the
 * other the distance and losses measured between them. A cursor edit enters through setData, is
 * brought to km and limited, and leaves through announce, which signals the model and tells the
 * measurement node which columns changed. That node only marks rows stale; the numbers are worked
 * out when data next reads them. The two nodes know each other through setMeasurementNode and
 * setCursorNode, so both links are needed before measurements can follow the cursors.
 */
#include "corvane/lib/applet/otdr/OtdrModelNodes.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvane {
namespace OtdrModelInternal {

using TraceListModelInternal::Node;
using TraceListModelInternal::TraceNode;

namespace {

const float floatMax = std::numeric_limits<float>::max();
const float nan = std::numeric_limits<float>::quiet_NaN();

/// @p v clamped into [low, high]; a value that is not a number gives low.
float clampNumber(float v, float low, float high)
{
    if (std::isnan(v))
        return low;
    // When the limits cross, low wins: clampNumber(5, 2, 1) gives max(2, min(5, 1)) = 2.
    return std::max(low, std::min(v, high));
}

// NaN and minus infinity both become -floatMax, so a stored offset stays finite.
float boundLeadingOffset(float v)
{
    return clampNumber(v, -floatMax, 0.0f);
}

float boundLaggingOffset(float v)
{
    return std::isnan(v) ? 0.0f : std::max(0.0f, std::min(v, floatMax));
}

} // namespace

// ProxyNode

ProxyNode::ProxyNode(int row, ProxyType type, Node* parent, OtdrModel* proxyModel)
    : Node(row, Node::Type(type), parent)
    , m_proxyModel(proxyModel)
{
}

// CursorsRootNode

CursorsRootNode::CursorsRootNode(OtdrModel* model, TraceNode* traceNode)
    : ProxyNode(4, CursorsRootNodeType, traceNode, model)
{
    m_cursorNode = new CursorNode(this);
    if (TraceListModel* source = Node::model())
        connect(source, SIGNAL(distanceUnitsChanged(QString,QString)), this, SLOT(invalidateDistanceUnits()));
}

// All ten cells share one node, so row and column are ignored here; CursorNode tells the cells
// apart.
Node* CursorsRootNode::child(int, int) const
{
    return m_cursorNode;
}

void CursorsRootNode::invalidateDistanceUnits()
{
    // The stored km values stay as they are; only their displayed and edited forms change, in both
    // rows and all five columns.
    proxyModel()->emitCursorDataChanged(0, 0, 1, 4, this);
}

// CursorNode

CursorNode::CursorNode(CursorsRootNode* parent)
    : ProxyNode(0, CursorNodeType, parent, parent->proxyModel())
{
    // The range must be read before the clamps, because both limits start at 0. On a trace that
    // runs from 0.5 to 10 km, both cursors start at 0.5.
    readRange();
    m_a.position = clampNumber(m_a.position, m_minimum, m_maximum);
    m_b.position = clampNumber(m_b.position, m_minimum, m_maximum);
    if (Trace* t = trace()) {
        connect(t->header(), SIGNAL(distanceTransformationChanged(float,float,float,float)), this,
                SLOT(updateRange()));
        connect(t, SIGNAL(dataChanged()), this, SLOT(updateRange()));
    }
}

// Climbs through the parents on each call instead of storing the pointer; callers must check for
// null.
Trace* CursorNode::trace() const
{
    Node* root = parentNode();
    auto* traceNode = root ? qobject_cast<TraceNode*>(root->parentNode()) : nullptr;
    return traceNode ? traceNode->trace() : nullptr;
}

void CursorNode::readRange()
{
    Trace* t = trace();
    m_minimum = t ? t->locationOf(0) : 0.0f;
    // The upper limit is the location of index size(), not size() - 1. Without a trace both limits
    // are 0.
    m_maximum = t ? t->locationOf(t->size()) : 0.0f;
}

float CursorNode::field(const CursorMarkers& m, int column) const
{
    switch (column) {
    case 0:
        return m.position;
    case 1:
        return m.leadingBegin;
    case 2:
        return m.leadingEnd;
    case 3:
        return m.laggingBegin;
    case 4:
        return m.laggingEnd;
    }
    return nan;
}

QVariant CursorNode::data(int row, int column, int role) const
{
    if (row < 0 || row > 1 || column < 0 || column > 4)
        return QVariant();
    const CursorMarkers& m = markers(row);
    const float value = field(m, column);
    // Column 0 is already absolute, so adding the position would double it. With the cursor at 10
    // and a leading begin of -2, column 1 is -2 as raw data and 8 as an absolute location.
    const float absolute = column == 0 ? m.position : m.position + value;
    switch (role) {
    case Qt::DisplayRole:
        return distanceToString(value, -1, 'f');
    case Qt::EditRole:
        return QVariant(fromKilometers(value));
    case RawDataRole:
        return QVariant(value);
    case AbsoluteLocationRole:
        return QVariant(absolute);
    case AbsoluteEditRole:
        return QVariant(fromKilometers(absolute));
    default:
        return QVariant();
    }
}

Qt::ItemFlags CursorNode::flags(int row, int column) const
{
    if (row < 0 || row > 1 || column < 0 || column > 4)
        return Qt::NoItemFlags;
    return markers(row).flags[column];
}

void CursorNode::setFlags(int row, int column, Qt::ItemFlags flags)
{
    if (row < 0 || row > 1 || column < 0 || column > 4)
        return;
    Qt::ItemFlags& stored = markers(row).flags[column];
    if (stored == flags)
        return;
    // The old flags must be copied first, since stored is a reference to the cell about to be
    // overwritten.
    const Qt::ItemFlags previous = stored;
    stored = flags;
    proxyModel()->emitFlagsChanged(row, column, this, flags, previous);
}

// Cell, value and role are all checked before anything is written, so a false return leaves the
// cursors unchanged. A value that had to be limited still returns true.
bool CursorNode::setData(int row, int column, const QVariant& value, int role)
{
    if (row < 0 || row > 1 || column < 0 || column > 4)
        return false;
    bool ok = false;
    float number = value.toFloat(&ok);
    if (!ok)
        return false;
    if (role != Qt::EditRole && role != RawDataRole && role != AbsoluteLocationRole && role != AbsoluteEditRole)
        return false;
    if (role == Qt::EditRole || role == AbsoluteEditRole)
        number = toKilometers(number);

    // Starts as the edited cell alone; setPositionA and setPositionB widen it to both rows when
    // the other cursor may move too.
    Range changed{row, column, row, column};
    CursorMarkers& m = markers(row);
    if (column == 0) {
        // A raw write is limited to the trace's range only: it neither looks at the cursor lock
        // nor moves the other cursor, as the other roles do.
        if (role == RawDataRole)
            m.position = clampNumber(number, m_minimum, m_maximum);
        else if (row == 0)
            setPositionA(number, changed);
        else
            setPositionB(number, changed);
    } else {
        float v = number;
        // An absolute location is held on its own side of the cursor, then turned into an offset.
        // With the cursor at 5, writing 3 to column 1 gives -2, while 7 is cut to 5 and gives 0.
        // setOffset then applies the partner's limit.
        if (role == AbsoluteLocationRole || role == AbsoluteEditRole) {
            const bool leading = column <= 2;
            float bounded;
            if (leading)
                bounded = std::isnan(number) ? -floatMax : std::max(-floatMax, std::min(number, m.position));
            else
                bounded = std::isnan(number) ? m.position : std::max(m.position, std::min(number, floatMax));
            v = bounded - m.position;
        }
        setOffset(m, column, v, role != RawDataRole, changed);
    }
    announce(changed);
    return true;
}

// With leading begin at -3 and leading end at -1, writing -0.5 to the begin stores -1, and writing
// -4 to the end stores -3. Order matters when all offsets are still 0: set leading begin before
// leading end, and lagging end before lagging begin, or the inner offset is stopped at 0.
void CursorNode::setOffset(CursorMarkers& m, int column, float v, bool enforce, Range& changed)
{
    // An offset stops at its partner; it never pushes it.
    switch (column) {
    case 1:
        m.leadingBegin = std::min(boundLeadingOffset(v), m.leadingEnd);
        break;
    case 2:
        m.leadingEnd = std::max(m.leadingBegin, std::min(boundLeadingOffset(v), 0.0f));
        break;
    case 3:
        m.laggingBegin = std::max(0.0f, std::min(boundLaggingOffset(v), m.laggingEnd));
        break;
    case 4:
        m.laggingEnd = std::max(boundLaggingOffset(v), m.laggingBegin);
        break;
    }
    if (!enforce)
        return;
    bool leadingPair = false;
    bool laggingPair = false;
    if (column == 1 && m.leadingBegin > m.leadingEnd) {
        m.leadingEnd = m.leadingBegin;
        leadingPair = true;
    } else if (column == 2 && m.leadingEnd < m.leadingBegin) {
        m.leadingBegin = m.leadingEnd;
        leadingPair = true;
    } else if (column == 3 && m.laggingBegin > m.laggingEnd) {
        m.laggingEnd = m.laggingBegin;
        laggingPair = true;
    } else if (column == 4 && m.laggingEnd < m.laggingBegin) {
        m.laggingBegin = m.laggingEnd > 0.0f ? m.laggingEnd : 0.0f;
        laggingPair = true;
    }
    if (leadingPair) {
        changed.firstColumn = std::min(changed.firstColumn, 1);
        changed.lastColumn = std::max(changed.lastColumn, 2);
    }
    if (laggingPair) {
        changed.firstColumn = std::min(changed.firstColumn, 3);
        changed.lastColumn = std::max(changed.lastColumn, 4);
    }
}

// Locked, B follows at a fixed gap and A stops early enough to keep B in range: with a range of 0
// to 10, A at 2 and B at 5, moving A to 9 gives A = 7 and B = 10. Unlocked, A reaches 9 and pushes
// B to 9.
void CursorNode::setPositionA(float v, Range& changed)
{
    // Taken before A moves, since the locked branch rebuilds B from it. The floor of 0 covers a B
    // that a raw write left before A.
    const float gap = std::max(0.0f, m_b.position - m_a.position);
    if (proxyModel()->isPrimaryCursorsLocked()) {
        m_a.position = clampNumber(v, m_minimum, m_maximum - gap);
        m_a.position = std::max(m_minimum, m_a.position);
        m_b.position = m_a.position + gap;
        changed.firstRow = 0;
        changed.lastRow = 1;
        return;
    }
    m_a.position = clampNumber(v, m_minimum, m_maximum);
    if (m_a.position > m_b.position) {
        m_b.position = m_a.position;
        changed.firstRow = 0;
        changed.lastRow = 1;
    }
}

// Here B leads. Locked, with a range of 0 to 10, A at 2 and B at 5, moving B to 1 stops it at 3
// and puts A at 0. Unlocked, B reaches 1 and takes A along.
void CursorNode::setPositionB(float v, Range& changed)
{
    const float gap = std::max(0.0f, m_b.position - m_a.position);
    if (proxyModel()->isPrimaryCursorsLocked()) {
        m_b.position = std::isnan(v) ? m_minimum + gap : std::max(m_minimum + gap, std::min(v, m_maximum));
        m_a.position = m_b.position - gap;
        changed.firstRow = 0;
        changed.lastRow = 1;
        return;
    }
    m_b.position = clampNumber(v, m_minimum, m_maximum);
    if (m_b.position < m_a.position) {
        m_a.position = m_b.position;
        changed.firstRow = 0;
        changed.lastRow = 1;
    }
}

void CursorNode::announce(const Range& changed)
{
    proxyModel()->emitCursorDataChanged(changed.firstRow, changed.firstColumn, changed.lastRow, changed.lastColumn,
                                        parentNode());
    if (m_measurementNode)
        m_measurementNode->updateFromCursorsChanged(changed.firstRow, changed.firstColumn, changed.lastRow,
                                                    changed.lastColumn);
}

// Each cursor is clamped by itself whatever the lock says, so the gap can shrink: if the range
// drops from 0 to 10 down to 0 to 6, cursors at 4 and 9 end at 4 and 6. Column 0 is announced even
// if neither moved, which makes all measurements stale.
void CursorNode::updateRange()
{
    readRange();
    m_a.position = clampNumber(m_a.position, m_minimum, m_maximum);
    m_b.position = clampNumber(m_b.position, m_minimum, m_maximum);
    announce(Range{0, 0, 1, 0});
}

// MeasurementsRootNode

MeasurementsRootNode::MeasurementsRootNode(OtdrModel* model, TraceNode* traceNode)
    : ProxyNode(5, MeasurementsRootNodeType, traceNode, model)
{
    m_measurementNode = new MeasurementNode(this);
}

Node* MeasurementsRootNode::child(int, int) const
{
    return m_measurementNode;
}

// MeasurementNode

MeasurementNode::MeasurementNode(MeasurementsRootNode* parent)
    : ProxyNode(0, MeasurementNodeType, parent, parent->proxyModel())
    // Every value starts stale, the LSA loss included, so that the first
    // read after its row is enabled computes it.
    , m_dirty(0x3F)
{
    for (int i = 0; i < 6; ++i) {
        m_values[i] = nan;
        // LSA starts disabled, so Average first works from the four-point loss.
        m_rowFlags[i] = i == Lsa ? Qt::NoItemFlags : Qt::ItemIsEnabled;
    }
    if (Trace* t = trace())
        connect(t, SIGNAL(dataChanged()), this, SLOT(onTraceDataChanged()));
    if (TraceListModel* source = Node::model())
        connect(source, SIGNAL(distanceUnitsChanged(QString,QString)), this, SLOT(onDistanceUnitsChanged()));
    generateAverageLossPrecision();
}

Trace* MeasurementNode::trace() const
{
    Node* root = parentNode();
    auto* traceNode = root ? qobject_cast<TraceNode*>(root->parentNode()) : nullptr;
    return traceNode ? traceNode->trace() : nullptr;
}

Qt::ItemFlags MeasurementNode::flags(int row, int) const
{
    return row >= 0 && row < 6 ? m_rowFlags[row] : Qt::NoItemFlags;
}

void MeasurementNode::setFlags(int row, int column, Qt::ItemFlags flags)
{
    if (row < 0 || row >= 6 || m_rowFlags[row] == flags)
        return;
    const Qt::ItemFlags previous = m_rowFlags[row];
    m_rowFlags[row] = flags;
    proxyModel()->emitFlagsChanged(row, column, this, flags, previous);
    // A disabled row reads as an empty value, so flipping this bit changes the cell's data as well
    // as its flags.
    if ((flags & Qt::ItemIsEnabled) != (previous & Qt::ItemIsEnabled))
        proxyModel()->emitMeasurementDataChanged(row, column, row, column, parentNode());
}

// A disabled row gets its bit but no signal; it is computed if it is enabled and read later.
void MeasurementNode::markStale(int row)
{
    m_dirty |= 1 << row;
    if (m_rowFlags[row] & Qt::ItemIsEnabled)
        proxyModel()->emitMeasurementDataChanged(row, 0, row, 0, parentNode());
}

// Mirrors the inputs of recalculate: positions matter to all rows, leading begin and lagging end
// to the four-point loss, and the offsets of A to the LSA loss. Average goes along because it
// divides one of these losses. Which cursor changed is ignored.
void MeasurementNode::updateFromCursorsChanged(int, int firstColumn, int, int lastColumn)
{
    auto includes = [=](int column) { return column >= firstColumn && column <= lastColumn; };
    if (includes(0)) {
        for (int row : {Distance, TwoPoint, FourPoint, Lsa, Average, Reflectance})
            markStale(row);
    }
    if (includes(1) || includes(4)) {
        for (int row : {FourPoint, Lsa, Average})
            markStale(row);
    }
    if (includes(2) || includes(3)) {
        for (int row : {Lsa, Average})
            markStale(row);
    }
}

void MeasurementNode::onTraceDataChanged()
{
    // Distance depends on the cursor positions alone. If new data moves the trace's range,
    // CursorNode::updateRange reports column 0 and Distance becomes stale that way.
    for (int row : {TwoPoint, FourPoint, Lsa, Average, Reflectance})
        markStale(row);
}

void MeasurementNode::onDistanceUnitsChanged()
{
    // Renewed before the signals go out, because a view that reads Average in response formats it
    // with this precision.
    generateAverageLossPrecision();
    proxyModel()->emitMeasurementDataChanged(Distance, 0, Distance, 0, parentNode());
    proxyModel()->emitMeasurementDataChanged(Average, 0, Average, 0, parentNode());
}

void MeasurementNode::generateAverageLossPrecision()
{
    TraceListModel* source = Node::model();
    const float f = source ? Measurement::conversionFactor(source->distanceUnits(), QStringLiteral("km")) : 0.0f;
    // A unit the table does not know gives no finite precision: keep the
    // default then.
    const double x = f > 0.0f ? -std::log10(double(f)) : 0.0;
    // A smaller unit means a smaller loss per unit, so it gets more decimals. A factor of 1 gives
    // x = 0 and 3 digits; 0.0003048 gives x of about 3.52 and int(6.52) = 6.
    m_averageLossPrecision = std::isfinite(x) && x > 0 ? int(x + 3) : 3;
}

float MeasurementNode::value(int row) const
{
    if (m_dirty & (1 << row))
        recalculate(row);
    return m_values[row];
}

void MeasurementNode::recalculate(int row) const
{
    // The bit is cleared even without a cursor node, and the NaN then stays cached until the row
    // is marked stale again, so setCursorNode belongs before the first read.
    m_dirty &= ~(1 << row);
    if (!m_cursorNode) {
        m_values[row] = nan;
        return;
    }
    const CursorNode::CursorMarkers& a = m_cursorNode->markersA();
    const CursorNode::CursorMarkers& b = m_cursorNode->markersB();
    const Trace* t = trace();
    float result = nan;
    switch (row) {
    case Distance:
        result = b.position - a.position;
        break;
    case TwoPoint:
        result = AnalysisUtilities::twoPointLoss(t, a.position, b.position);
        break;
    case FourPoint:
        // With A at 10, its leading begin at -2, B at 12 and its lagging end at 3, the four points
        // are 8, 10, 12 and 15.
        result = AnalysisUtilities::fourPointLoss(t, a.position + a.leadingBegin, a.position, b.position,
                                                  b.position + b.laggingEnd);
        break;
    case Lsa:
        // B plays no part here: the position and all four offsets come from A.
        result = AnalysisUtilities::lsaLoss(t, a.position, a.position + a.leadingBegin, a.position + a.leadingEnd,
                                            a.position + a.laggingBegin, a.position + a.laggingEnd);
        break;
    case Reflectance:
        result = AnalysisUtilities::reflectance(t, a.position, b.position);
        break;
    case Average: {
        const float d = fromKilometers(b.position - a.position);
        float loss;
        // The first enabled row of four-point, LSA and two-point supplies the loss, through
        // value() so that its cache is used. None of them reads Average, so the nested call cannot
        // loop.
        if (m_rowFlags[FourPoint] & Qt::ItemIsEnabled)
            loss = value(FourPoint);
        else if (m_rowFlags[Lsa] & Qt::ItemIsEnabled)
            loss = value(Lsa);
        else if (m_rowFlags[TwoPoint] & Qt::ItemIsEnabled)
            loss = value(TwoPoint);
        else
            loss = AnalysisUtilities::twoPointLoss(t, a.position, b.position);
        // Cursors within 1e-5 of each other, in the display unit, give NaN instead of a division
        // by zero or a huge ratio.
        result = std::isnan(d) || std::fabs(d) > 1e-5f ? loss / d : nan;
        break;
    }
    default:
        break;
    }
    m_values[row] = result;
}

QVariant MeasurementNode::data(int row, int, int role) const
{
    if (row < 0 || row >= 6 || !(m_rowFlags[row] & Qt::ItemIsEnabled))
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const float v = value(row);
    // Distance is cached in km and converted on each read.
    if (row == Distance)
        return role == Qt::DisplayRole ? QVariant(distanceToString(v, -1, 'f')) : QVariant(fromKilometers(v));
    if (role == Qt::EditRole)
        return QVariant(v);
    if (row == Average) {
        TraceListModel* source = Node::model();
        const QString units = QStringLiteral("dB/") + (source ? source->distanceUnits() : QString());
        return Measurement::toString(v, units, m_averageLossPrecision, 0);
    }
    return Measurement::toString(v, QStringLiteral("dB"), -1, 0);
}

} // namespace OtdrModelInternal
} // namespace Corvane
