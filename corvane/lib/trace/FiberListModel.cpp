/*
 * Shows a list of fibres as a tree of fibres, their wavelengths and the protocols of each
 * wavelength, and reduces it in a proxy to one IOR and backscatter table per fibre. The values
 * stay in the Fiber of the top node; the nodes below hold only the keys to look them up, so the
 * subtree must match the fibre's wavelengths and protocols. Indexes of the tree point at these
 * nodes, and rows come and go between Qt's begin and end calls. The proxy stores no rows: it
 * forwards reads and edits to the tree and passes its signals on.
 */
#include "corvane/lib/trace/FiberListModel.h"

#include "corvane/lib/core/Measurement.h"

#include "corvane/lib/core/Log.h"

#include <cmath>

namespace Corvane {

namespace {
/// Fibre diameters are in micrometres: "µm", with the micro sign.
const QString MicrometreSuffix = QStringLiteral("\u00b5m");
} // namespace

// Nodes are plain records; each is deleted through its own type, never
// through the base.
struct FiberListNode
{
    // Tells which derived type a node is. The structs have no virtual functions, so the downcasts
    // from an index rest on this value.
    enum Kind { FiberKind = 0, ParametersKind = 1, ProtocolLimitsKind = 2 };

    // These three fields have no default value; the builders below set them before a node is used.
    int kind;
    // Null for a fibre node, which is how fiberNodeOf() recognises the top.
    FiberListNode* parent;
    // Position in the parent's list. Indexes are made from it, so it has to be renumbered when
    // earlier siblings go.
    int row;
};

struct ProtocolLimitsNode : FiberListNode
{
    // Key only; the limits are looked up in the fibre two levels up.
    Fiber::Protocol protocol;
};

struct ParametersNode : FiberListNode
{
    ~ParametersNode() { qDeleteAll(protocols); }

    QList<ProtocolLimitsNode*> protocols;
    int wavelength = 0;
};

struct FiberNode : FiberListNode
{
    ~FiberNode() { qDeleteAll(parameters); }

    // Source of the values of the whole subtree; an edit replaces it and touches no child node.
    Fiber fiber;
    QList<ParametersNode*> parameters;
};

namespace {

constexpr int kFiberColumns = 6;
constexpr int kParametersColumns = 4;
constexpr int kProtocolLimitsColumns = 6;
// Children hang below one column of the parent row, not below column 0: wavelengths below column 5
// of a fibre, protocols below column 3 of a wavelength. These columns have no text of their own,
// and parent(), rowCount() and the root helpers must agree on them.
constexpr int kParametersRootColumn = 5;
constexpr int kProtocolLimitsRootColumn = 3;
constexpr int kIorColumn = 1;
constexpr int kBackscatterColumn = 2;

QString number(float value)
{
    return QString::number(double(value), 'g', 6);
}

QString micrometres(float value)
{
    return QString(QStringLiteral("%1") + MicrometreSuffix).arg(number(value));
}

QString decibels(float value)
{
    return Measurement::toString(value, QStringLiteral("dB"), 2);
}

QVariant modeText(FiberMode mode)
{
    const QString text = fiberModeText(mode);
    // An empty variant instead of an empty text marks a mode that has no name.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QList<ParametersNode*> buildParameters(FiberNode* fiberNode)
{
    // The list is returned and not stored in the node, because replaceFiberAt() needs the row
    // count for beginInsertRows() and may attach the rows only after that call.
    QList<ParametersNode*> result;
    const Fiber& fiber = fiberNode->fiber;
    const QList<int> wavelengths = fiber.wavelengths();
    for (int i = 0; i < wavelengths.size(); ++i) {
        auto* parameters = new ParametersNode;
        parameters->kind = FiberListNode::ParametersKind;
        parameters->parent = fiberNode;
        parameters->row = i;
        parameters->wavelength = wavelengths.at(i);
        // The int survives the way through float: 1310 becomes 1310.0 and is cut back to 1310.
        // Float holds whole numbers exactly up to 16777216.
        const QList<Fiber::Protocol> protocols = fiber.protocols(float(wavelengths.at(i)));
        for (int j = 0; j < protocols.size(); ++j) {
            auto* limits = new ProtocolLimitsNode;
            limits->kind = FiberListNode::ProtocolLimitsKind;
            limits->parent = parameters;
            limits->row = j;
            limits->protocol = protocols.at(j);
            parameters->protocols.append(limits);
        }
        result.append(parameters);
    }
    return result;
}

FiberNode* makeFiberNode(const Fiber& fiber, int row)
{
    auto* node = new FiberNode;
    node->kind = FiberListNode::FiberKind;
    node->parent = nullptr;
    node->row = row;
    // Has to precede buildParameters(), which reads the wavelengths from the node's own fibre.
    node->fiber = fiber;
    node->parameters = buildParameters(node);
    return node;
}

// Whether the subtree of @p node would be built again row for row for @p fiber.
bool sameShape(const FiberNode* node, const Fiber& fiber)
{
    // Only keys and their order are compared; different IOR, backscatter or limit values do not
    // matter, as the nodes do not hold them.
    const QList<int> wavelengths = fiber.wavelengths();
    if (wavelengths.size() != node->parameters.size())
        return false;
    for (int i = 0; i < wavelengths.size(); ++i) {
        const ParametersNode* parameters = node->parameters.at(i);
        if (parameters->wavelength != wavelengths.at(i))
            return false;
        const QList<Fiber::Protocol> protocols = fiber.protocols(float(wavelengths.at(i)));
        if (protocols.size() != parameters->protocols.size())
            return false;
        for (int j = 0; j < protocols.size(); ++j) {
            // The order counts as well, since a row stands for one protocol. A protocol with a NaN
            // number differs even from itself, so the subtree of such a fibre is built again each
            // time.
            if (protocols.at(j) != parameters->protocols.at(j)->protocol)
                return false;
        }
    }
    return true;
}

} // namespace

FiberListModel::FiberListModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_template(QStringLiteral("%(type) %(manufacturer) %(core)/%(cladding)") + MicrometreSuffix)
{
}

FiberListModel::~FiberListModel()
{
    qDeleteAll(m_fibers);
}

FiberListNode* FiberListModel::toNode(const QModelIndex& index) const
{
    // An index of another model, such as the proxy, carries something else in its internal pointer
    // and must not be cast.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<FiberListNode*>(index.internalPointer());
}

FiberNode* FiberListModel::toFiberNode(const QModelIndex& index) const
{
    FiberListNode* node = toNode(index);
    return node && node->kind == FiberListNode::FiberKind ? static_cast<FiberNode*>(node) : nullptr;
}

ParametersNode* FiberListModel::toParametersNode(const QModelIndex& index) const
{
    FiberListNode* node = toNode(index);
    return node && node->kind == FiberListNode::ParametersKind ? static_cast<ParametersNode*>(node) : nullptr;
}

ProtocolLimitsNode* FiberListModel::toProtocolLimitsNode(const QModelIndex& index) const
{
    FiberListNode* node = toNode(index);
    return node && node->kind == FiberListNode::ProtocolLimitsKind ? static_cast<ProtocolLimitsNode*>(node)
                                                                   : nullptr;
}

FiberNode* FiberListModel::fiberNodeOf(const QModelIndex& index) const
{
    FiberListNode* node = toNode(index);
    // Climbs to the node without a parent, which makeFiberNode() creates only for fibres, so the
    // cast holds. A protocol index takes two steps, a fibre index none.
    while (node && node->parent)
        node = node->parent;
    return static_cast<FiberNode*>(node);
}

QModelIndex FiberListModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() tests row and column against rowCount() and columnCount(). These are 0 for a
    // parent outside the root columns, so the list accesses below stay in range.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, m_fibers.at(row));
    if (FiberNode* fiber = toFiberNode(parent))
        return createIndex(row, column, fiber->parameters.at(row));
    if (ParametersNode* parameters = toParametersNode(parent))
        return createIndex(row, column, parameters->protocols.at(row));
    return QModelIndex();
}

QModelIndex FiberListModel::parent(const QModelIndex& index) const
{
    FiberListNode* node = toNode(index);
    if (!node || !node->parent)
        return QModelIndex();
    // Returns the root column and not the usual column 0: the parent of a wavelength cell in fibre
    // row 2 is row 2, column 5. Calling index() with that parent leads back to the same cell.
    const int column = node->kind == FiberListNode::ParametersKind ? kParametersRootColumn
                                                                   : kProtocolLimitsRootColumn;
    return createIndex(node->parent->row, column, node->parent);
}

int FiberListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_fibers.size();
    // Children exist only below the root column, so a view that asks column 0 sees a flat list.
    if (parent.column() == kParametersRootColumn) {
        if (FiberNode* fiber = toFiberNode(parent))
            return fiber->parameters.size();
    }
    if (parent.column() == kProtocolLimitsRootColumn) {
        if (ParametersNode* parameters = toParametersNode(parent))
            return parameters->protocols.size();
    }
    return 0;
}

int FiberListModel::columnCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return kFiberColumns;
    if (isParametersRoot(parent))
        return kParametersColumns;
    if (isProtocolLimitsRoot(parent))
        return kProtocolLimitsColumns;
    return 0;
}

QVariant FiberListModel::data(const QModelIndex& index, int role) const
{
    FiberListNode* node = toNode(index);
    if (!node)
        return QVariant();
    switch (node->kind) {
    case FiberListNode::FiberKind:
        return fiberData(static_cast<FiberNode*>(node), index.column(), role);
    case FiberListNode::ParametersKind:
        return parametersData(static_cast<ParametersNode*>(node), index.column(), role);
    case FiberListNode::ProtocolLimitsKind:
        return protocolLimitsData(static_cast<ProtocolLimitsNode*>(node), index.column(), role);
    }
    return QVariant();
}

QVariant FiberListModel::fiberData(const FiberNode* node, int column, int role) const
{
    const Fiber& fiber = node->fiber;
    // Display and edit roles give text, with units for the diameters, and ValueRole gives the bare
    // values. The fibre roles ignore the column, so they answer the same for any cell of the row.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case 0:
            return modeText(fiber.mode());
        case 1:
            return fiber.type();
        case 2:
            return fiber.manufacturer();
        case 3:
            return micrometres(fiber.core());
        case 4:
            return micrometres(fiber.cladding());
        }
        return QVariant();
    case ValueRole:
        switch (column) {
        case 0:
            return QVariant::fromValue(fiber.mode());
        case 1:
            return fiber.type();
        case 2:
            return fiber.manufacturer();
        case 3:
            return fiber.core();
        case 4:
            return fiber.cladding();
        }
        return QVariant();
    case FiberDisplayRole:
        return fiber.toString(m_template);
    case FiberModeRole:
        return modeText(fiber.mode());
    case FiberTypeRole:
        return fiber.type();
    case FiberManufacturerRole:
        return fiber.manufacturer();
    case FiberCoreRole:
        return micrometres(fiber.core());
    case FiberCladdingRole:
        return micrometres(fiber.cladding());
    case FiberDimensionsRole:
        // arg() with two values fills both places in one pass, giving for example "50/125µm".
        return QString(QStringLiteral("%1/%2") + MicrometreSuffix).arg(number(fiber.core()), number(fiber.cladding()));
    }
    return QVariant();
}

QVariant FiberListModel::parametersData(const ParametersNode* node, int column, int role) const
{
    // Values are looked up in the fibre by wavelength on each call, so an edit shows without any
    // change to this node.
    const Fiber& fiber = static_cast<const FiberNode*>(node->parent)->fiber;
    const int wavelength = node->wavelength;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case 0:
            return QStringLiteral("%1nm").arg(wavelength);
        case kIorColumn:
            return QString::number(double(fiber.ior(wavelength)), 'f', 5);
        case kBackscatterColumn:
            return decibels(fiber.backscatter(wavelength));
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (column >= 0 && column <= kBackscatterColumn)
            return int(Qt::AlignCenter);
        return QVariant();
    case ValueRole:
        switch (column) {
        case 0:
            return wavelength;
        case kIorColumn:
            return fiber.ior(wavelength);
        case kBackscatterColumn:
            return fiber.backscatter(wavelength);
        }
        return QVariant();
    }
    return QVariant();
}

QVariant FiberListModel::protocolLimitsData(const ProtocolLimitsNode* node, int column, int role) const
{
    // All three roles give the bare value; a limit that is unset comes out as NaN.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != ValueRole)
        return QVariant();
    const auto* parameters = static_cast<const ParametersNode*>(node->parent);
    const Fiber& fiber = static_cast<const FiberNode*>(parameters->parent)->fiber;
    const float wavelength = float(parameters->wavelength);
    const Fiber::Protocol& protocol = node->protocol;
    switch (column) {
    case 0:
        return protocol.name;
    case 1:
        return protocol.number;
    case 2:
        return protocol.detail;
    case 3:
        return fiber.maximumDistance(wavelength, protocol);
    case 4:
        return fiber.maximumAttenuation(wavelength, protocol);
    case 5:
        return fiber.maximumOrl(wavelength, protocol);
    }
    return QVariant();
}

bool FiberListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    FiberListNode* node = toNode(index);
    if (!node)
        return false;
    // Only wavelength rows can store something; the other two kinds refuse every edit.
    switch (node->kind) {
    case FiberListNode::FiberKind:
        return setFiberData(index, value, role);
    case FiberListNode::ParametersKind:
        return setParametersData(index, value, role);
    case FiberListNode::ProtocolLimitsKind:
        return setProtocolLimitsData(index, value, role);
    }
    return false;
}

bool FiberListModel::setFiberData(const QModelIndex&, const QVariant&, int)
{
    return false;
}

bool FiberListModel::setProtocolLimitsData(const QModelIndex&, const QVariant&, int)
{
    return false;
}

bool FiberListModel::setParametersData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole && role != ValueRole)
        return false;
    if (index.column() != kIorColumn && index.column() != kBackscatterColumn)
        return false;
    // Not null here, because setData() picks this method by the node's kind.
    ParametersNode* parameters = toParametersNode(index);
    auto* fiberNode = static_cast<FiberNode*>(parameters->parent);
    // A read-only fibre or a value that is no number is refused, so that the
    // caller (a delegate, an editor) learns that nothing was stored.
    if (fiberNode->fiber.isReadonly())
        return false;
    bool ok = false;
    // Text is accepted when it is a plain number, so "1.468" is stored and "1.468 dB" is refused.
    const double number = value.toDouble(&ok);
    if (!ok)
        return false;

    Fiber fiber = fiberNode->fiber;
    if (index.column() == kIorColumn)
        fiber.setIor(parameters->wavelength, float(number));
    else
        fiber.setBackscatter(parameters->wavelength, float(number));
    // The wavelength is listed already, so the subtree keeps its shape and
    // every index below the fibre stays valid.
    fiberNode->fiber = fiber;
    // Two signals are sent, since the cell and its fibre have different parents. The first tells
    // users of the fibre row; the second is the one the proxy forwards.
    const QModelIndex fiberIndex = createIndex(fiberNode->row, 0, fiberNode);
    emit dataChanged(fiberIndex, fiberIndex);
    emit dataChanged(index, index);
    return true;
}

QVariant FiberListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return QStringLiteral("Mode");
    case 1:
        return QStringLiteral("Type");
    case 2:
        return QStringLiteral("Manufacturer");
    case 3:
        return QStringLiteral("Core");
    case 4:
        return QStringLiteral("Cladding");
    }
    return QVariant();
}

Qt::ItemFlags FiberListModel::flags(const QModelIndex& index) const
{
    FiberListNode* node = toNode(index);
    if (!node)
        return Qt::NoItemFlags;
    if (node->kind == FiberListNode::ParametersKind
        && (index.column() == kIorColumn || index.column() == kBackscatterColumn)) {
        // No flags at all, so the cell of a read-only fibre is disabled and not just closed for
        // editing.
        if (static_cast<FiberNode*>(node->parent)->fiber.isReadonly())
            return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void FiberListModel::setFibers(const QList<Fiber>& fibers)
{
    // Old and new rows are reported as a removal followed by an insertion. Unlike insert(), this
    // method keeps equal fibres in the list.
    clear();
    if (fibers.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, fibers.size() - 1);
    for (int i = 0; i < fibers.size(); ++i)
        m_fibers.append(makeFiberNode(fibers.at(i), i));
    endInsertRows();
}

void FiberListModel::insert(const Fiber& fiber)
{
    // Compares identity only, so a listed fibre with other per-wavelength values is left as it is;
    // replaceFiberAt() changes those.
    if (contains(fiber))
        return;
    const int row = m_fibers.size();
    beginInsertRows(QModelIndex(), row, row);
    m_fibers.append(makeFiberNode(fiber, row));
    endInsertRows();
}

void FiberListModel::insert(const QList<Fiber>& fibers)
{
    // Added one by one, so a fibre that occurs twice in the list is dropped the second time.
    for (const Fiber& fiber : fibers)
        insert(fiber);
}

void FiberListModel::remove(const Fiber& fiber)
{
    const QModelIndex found = indexOf(fiber);
    if (!found.isValid())
        return;
    const int row = found.row();
    beginRemoveRows(QModelIndex(), row, row);
    // Deleted only after beginRemoveRows(), whose receivers may still read the row.
    delete m_fibers.takeAt(row);
    // The rows behind move up before endRemoveRows(), because its receivers may build indexes from
    // the row numbers. Removing row 1 of four turns rows 2 and 3 into 1 and 2.
    for (int i = row; i < m_fibers.size(); ++i)
        m_fibers.at(i)->row = i;
    endRemoveRows();
}

void FiberListModel::clear()
{
    if (m_fibers.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_fibers.size() - 1);
    qDeleteAll(m_fibers);
    m_fibers.clear();
    endRemoveRows();
}

void FiberListModel::replaceFiberAt(const QModelIndex& index, const Fiber& fiber)
{
    // An index at any level will do; it stands for the fibre above it.
    FiberNode* node = fiberNodeOf(index);
    if (!node)
        return;
    // The fibre node itself stays, so indexes of the fibre row stay valid.
    if (sameShape(node, fiber)) {
        node->fiber = fiber;
        emitSubtreeChanged(node);
        return;
    }
    const QModelIndex root = parametersRoot(node->row);
    // The old subtree goes while the old fibre is still in place. The fibre is exchanged only once
    // there are no child rows, so no node asks it for a wavelength it lacks.
    if (!node->parameters.isEmpty()) {
        beginRemoveRows(root, 0, node->parameters.size() - 1);
        qDeleteAll(node->parameters);
        node->parameters.clear();
        endRemoveRows();
    }
    node->fiber = fiber;
    const QList<ParametersNode*> parameters = buildParameters(node);
    if (!parameters.isEmpty()) {
        beginInsertRows(root, 0, parameters.size() - 1);
        node->parameters = parameters;
        endInsertRows();
    }
    emit dataChanged(createIndex(node->row, 0, node), createIndex(node->row, kFiberColumns - 1, node));
}

void FiberListModel::emitSubtreeChanged(FiberNode* node)
{
    // A dataChanged range must have one parent, so each level gets its own signals. Two
    // wavelengths that both have protocols give five: one for the fibre and two for each
    // wavelength.
    emit dataChanged(createIndex(node->row, 0, node), createIndex(node->row, kFiberColumns - 1, node));
    for (ParametersNode* parameters : qAsConst(node->parameters)) {
        emit dataChanged(createIndex(parameters->row, 0, parameters),
                         createIndex(parameters->row, kParametersColumns - 1, parameters));
        if (parameters->protocols.isEmpty())
            continue;
        ProtocolLimitsNode* first = parameters->protocols.first();
        ProtocolLimitsNode* last = parameters->protocols.last();
        emit dataChanged(createIndex(first->row, 0, first),
                         createIndex(last->row, kProtocolLimitsColumns - 1, last));
    }
}

QList<Fiber> FiberListModel::toList() const
{
    QList<Fiber> result;
    result.reserve(m_fibers.size());
    for (const FiberNode* node : m_fibers)
        result.append(node->fiber);
    return result;
}

Fiber FiberListModel::at(const QModelIndex& index) const
{
    // Any level of the subtree gives the fibre it belongs to; an invalid index gives a default
    // fibre.
    FiberNode* node = fiberNodeOf(index);
    return node ? node->fiber : Fiber();
}

QModelIndex FiberListModel::indexOf(const Fiber& fiber) const
{
    // Linear search for the first match, returned in column 0; setFibers() may have stored equal
    // fibres.
    for (FiberNode* node : m_fibers) {
        if (node->fiber == fiber)
            return createIndex(node->row, 0, node);
    }
    return QModelIndex();
}

bool FiberListModel::contains(const Fiber& fiber) const
{
    return indexOf(fiber).isValid();
}

void FiberListModel::setFiberDisplayRoleTemplate(const QString& pattern)
{
    if (pattern == m_template)
        return;
    // The text is composed on each request in fiberData(), so storing the pattern is enough and
    // only column 0 is reported.
    m_template = pattern;
    if (!m_fibers.isEmpty())
        emit dataChanged(index(0, 0), index(m_fibers.size() - 1, 0));
}

QString FiberListModel::fiberDisplayRoleTemplate() const
{
    return m_template;
}

QModelIndex FiberListModel::parametersRoot(int row) const
{
    return index(row, kParametersRootColumn);
}

QModelIndex FiberListModel::parametersRoot(const QModelIndex& index) const
{
    FiberNode* node = fiberNodeOf(index);
    return node ? createIndex(node->row, kParametersRootColumn, node) : QModelIndex();
}

bool FiberListModel::isParametersRoot(const QModelIndex& index) const
{
    return index.column() == kParametersRootColumn && toFiberNode(index);
}

bool FiberListModel::isProtocolLimitsRoot(const QModelIndex& index) const
{
    return index.column() == kProtocolLimitsRootColumn && toParametersNode(index);
}

bool FiberListModel::containsWavelength(int wavelength, const QModelIndex& fiberIndex) const
{
    return rowOfWavelength(wavelength, fiberIndex) >= 0;
}

int FiberListModel::rowOfWavelength(int wavelength, const QModelIndex& fiberIndex) const
{
    // Takes any column of a fibre row; an index of a deeper level gives -1.
    FiberNode* node = toFiberNode(fiberIndex);
    if (!node)
        return -1;
    for (const ParametersNode* parameters : qAsConst(node->parameters)) {
        if (parameters->wavelength == wavelength)
            return parameters->row;
    }
    return -1;
}

QModelIndex FiberListModel::cellIndex(int wavelength, const QModelIndex& index, int column) const
{
    // Brings a fibre, wavelength or protocol index to the root column first. With wavelengths 1310
    // and 1550, the IOR of 1550 in fibre row 2 is found at row 1, column 1 below row 2, column 5.
    const QModelIndex root = isParametersRoot(index) ? index : parametersRoot(index);
    const int row = rowOfWavelength(wavelength, root);
    return row < 0 ? QModelIndex() : this->index(row, column, root);
}

QModelIndex FiberListModel::iorIndex(int wavelength, const QModelIndex& index) const
{
    return cellIndex(wavelength, index, kIorColumn);
}

QModelIndex FiberListModel::backscatterIndex(int wavelength, const QModelIndex& index) const
{
    return cellIndex(wavelength, index, kBackscatterColumn);
}

QModelIndex FiberListModel::iorIndex(int wavelength, int row) const
{
    // A row out of range gives an invalid root, which finds no wavelength and so yields an invalid
    // index.
    return cellIndex(wavelength, parametersRoot(row), kIorColumn);
}

QModelIndex FiberListModel::backscatterIndex(int wavelength, int row) const
{
    return cellIndex(wavelength, parametersRoot(row), kBackscatterColumn);
}

bool FiberListModel::containsProtocol(const Fiber::Protocol& protocol, const QModelIndex& parametersIndex) const
{
    ParametersNode* node = toParametersNode(parametersIndex);
    if (!node)
        return false;
    return static_cast<FiberNode*>(node->parent)->fiber.containsProtocol(node->wavelength, protocol);
}

int FiberListModel::rowOfProtocol(const Fiber::Protocol& protocol, const QModelIndex& parametersIndex) const
{
    ParametersNode* node = toParametersNode(parametersIndex);
    if (!node)
        return -1;
    for (const ProtocolLimitsNode* limits : qAsConst(node->protocols)) {
        if (limits->protocol == protocol)
            return limits->row;
    }
    return -1;
}

// ---------------------------------------------------------------------------

namespace {

// Internal id of the proxy's top-level indexes. A child index stores its parent's row there, and a
// row is an int, so it cannot reach this value.
constexpr quintptr kTopLevel = ~quintptr(0);

} // namespace

// The labels follow the order of mapToSource(): column 0 is the IOR, column 1 the backscatter.
FiberParametersTableModel::FiberParametersTableModel(QObject* parent)
    : QAbstractProxyModel(parent)
    , m_columnLabels({QStringLiteral("IOR"), QStringLiteral("Backscatter")})
{
}

FiberListModel* FiberParametersTableModel::sourceModel() const
{
    // The cast holds because setSourceModel() hands only a FiberListModel or null to the base
    // class.
    return static_cast<FiberListModel*>(QAbstractProxyModel::sourceModel());
}

bool FiberParametersTableModel::isParametersRoot(const QModelIndex& index) const
{
    // True for any top-level index of the proxy, which is a different test from the one of the
    // same name in FiberListModel.
    return index.isValid() && index.internalId() == kTopLevel;
}

QModelIndex FiberParametersTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, kTopLevel);
    // No pointer is needed: the parent's row is enough to rebuild the parent.
    return createIndex(row, column, quintptr(parent.row()));
}

QModelIndex FiberParametersTableModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == kTopLevel)
        return QModelIndex();
    return createIndex(int(index.internalId()), 0, kTopLevel);
}

int FiberParametersTableModel::rowCount(const QModelIndex& parent) const
{
    const FiberListModel* source = sourceModel();
    if (!source)
        return 0;
    if (!parent.isValid())
        return source->rowCount();
    // The proxy's children hang below column 0, so the source is asked through its own root column
    // 5 instead.
    if (isParametersRoot(parent))
        return source->rowCount(source->parametersRoot(parent.row()));
    return 0;
}

int FiberParametersTableModel::columnCount(const QModelIndex& parent) const
{
    if (!sourceModel())
        return 0;
    if (!parent.isValid())
        return 1;
    return isParametersRoot(parent) ? m_columnLabels.size() : 0;
}

bool FiberParametersTableModel::hasChildren(const QModelIndex& parent) const
{
    // The base class would ask the source about the mapped index, which is column 0 of the fibre
    // row, where the source has no children.
    return rowCount(parent) > 0 && columnCount(parent) > 0;
}

QVariant FiberParametersTableModel::data(const QModelIndex& index, int role) const
{
    // Top-level rows only group their children and show nothing.
    if (!index.isValid() || isParametersRoot(index) || !sourceModel())
        return QVariant();
    return sourceModel()->data(mapToSource(index), role);
}

bool FiberParametersTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || isParametersRoot(index) || !sourceModel())
        return false;
    // No signal is sent here; the source's dataChanged comes back through propagateDataChanged().
    return sourceModel()->setData(mapToSource(index), value, role);
}

Qt::ItemFlags FiberParametersTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || isParametersRoot(index) || !sourceModel())
        return Qt::NoItemFlags;
    return sourceModel()->flags(mapToSource(index));
}

QVariant FiberParametersTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // The row labels come from setWavelengths(), not from the source, so they are the same for
    // each fibre and must be set to match the rows shown.
    const QStringList& labels = orientation == Qt::Horizontal ? m_columnLabels : m_wavelengthLabels;
    return section >= 0 && section < labels.size() ? labels.at(section) : QString();
}

void FiberParametersTableModel::setWavelengths(const QList<int>& wavelengths)
{
    m_wavelengthLabels.clear();
    for (int wavelength : wavelengths)
        m_wavelengthLabels.append(QStringLiteral(" %1nm ").arg(wavelength));
    if (!m_wavelengthLabels.isEmpty())
        emit headerDataChanged(Qt::Vertical, 0, m_wavelengthLabels.size() - 1);
}

QModelIndex FiberParametersTableModel::mapToSource(const QModelIndex& proxyIndex) const
{
    const FiberListModel* source = sourceModel();
    if (!source || !proxyIndex.isValid())
        return QModelIndex();
    if (isParametersRoot(proxyIndex))
        return source->index(proxyIndex.row(), 0);
    // The proxy's two columns sit one further right in the source: row 1, column 0 below top-level
    // row 2 is row 1, column 1 below the source's row 2, column 5.
    const QModelIndex root = source->parametersRoot(int(proxyIndex.internalId()));
    switch (proxyIndex.column()) {
    case 0:
        return source->index(proxyIndex.row(), kIorColumn, root);
    case 1:
        return source->index(proxyIndex.row(), kBackscatterColumn, root);
    }
    return QModelIndex();
}

QModelIndex FiberParametersTableModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    const FiberListModel* source = sourceModel();
    if (!source || !sourceIndex.isValid() || sourceIndex.model() != source)
        return QModelIndex();
    const QModelIndex sourceParent = sourceIndex.parent();
    // Each column of a fibre row maps to the single column of the top-level row.
    if (!sourceParent.isValid())
        return index(sourceIndex.row(), 0);
    // Protocol rows end here, and the wavelength column falls out of the switch; neither has a
    // place in the table.
    if (!source->isParametersRoot(sourceParent))
        return QModelIndex();
    const QModelIndex top = index(sourceParent.row(), 0);
    switch (sourceIndex.column()) {
    case kIorColumn:
        return index(sourceIndex.row(), 0, top);
    case kBackscatterColumn:
        return index(sourceIndex.row(), 1, top);
    }
    return QModelIndex();
}

void FiberParametersTableModel::setSourceModel(QAbstractItemModel* model)
{
    FiberListModel* current = sourceModel();
    if (model == current)
        return;
    // Null both for null and for a model of another type. The latter is logged and then treated as
    // null, so a source set before is taken away.
    auto* list = qobject_cast<FiberListModel*>(model);
    if (model && !list) {
        CLOG(WARNING, "default") << QStringLiteral("source model is not a FiberListModel: 0x%1 %2")
                                        .arg(quintptr(model), 0, 16)
                                        .arg(QLatin1String(model->metaObject()->className()));
    }
    if (list == current)
        return;

    // Every row and column changes with the source, so views start over.
    beginResetModel();
    // Mirrors the connections made below; a signal added there has to be added here, or the former
    // source would go on driving this proxy.
    if (current) {
        disconnect(current, &QAbstractItemModel::dataChanged, this,
                   &FiberParametersTableModel::propagateDataChanged);
        disconnect(current, &QAbstractItemModel::rowsAboutToBeInserted, this,
                   &FiberParametersTableModel::propagateRowsAboutToBeInserted);
        disconnect(current, &QAbstractItemModel::rowsInserted, this,
                   &FiberParametersTableModel::propagateRowsInserted);
        disconnect(current, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                   &FiberParametersTableModel::propagateRowsAboutToBeRemoved);
        disconnect(current, &QAbstractItemModel::rowsRemoved, this,
                   &FiberParametersTableModel::propagateRowsRemoved);
        disconnect(current, &QAbstractItemModel::modelAboutToBeReset, this,
                   &FiberParametersTableModel::propagateModelAboutToBeReset);
        disconnect(current, &QAbstractItemModel::modelReset, this,
                   &FiberParametersTableModel::propagateModelReset);
    }
    QAbstractProxyModel::setSourceModel(list);
    if (list) {
        connect(list, &QAbstractItemModel::dataChanged, this, &FiberParametersTableModel::propagateDataChanged);
        connect(list, &QAbstractItemModel::rowsAboutToBeInserted, this,
                &FiberParametersTableModel::propagateRowsAboutToBeInserted);
        connect(list, &QAbstractItemModel::rowsInserted, this, &FiberParametersTableModel::propagateRowsInserted);
        connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &FiberParametersTableModel::propagateRowsAboutToBeRemoved);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &FiberParametersTableModel::propagateRowsRemoved);
        connect(list, &QAbstractItemModel::modelAboutToBeReset, this,
                &FiberParametersTableModel::propagateModelAboutToBeReset);
        connect(list, &QAbstractItemModel::modelReset, this, &FiberParametersTableModel::propagateModelReset);
    }
    endResetModel();
}

// Fibre rows are the proxy's top-level rows and the rows below a parameters
// root its child rows; protocol-limit rows have no counterpart.
bool FiberParametersTableModel::forwardedParent(const QModelIndex& sourceParent, QModelIndex* proxyParent) const
{
    if (!sourceParent.isValid()) {
        *proxyParent = QModelIndex();
        return true;
    }
    if (sourceModel() && sourceModel()->isParametersRoot(sourceParent)) {
        *proxyParent = index(sourceParent.row(), 0);
        return true;
    }
    return false;
}

// Child indexes carry the row of their top-level row, which Qt does not move
// when top-level rows come or go; persistent ones are moved here.
void FiberParametersTableModel::shiftChildIndexes(int from, int delta)
{
    const QModelIndexList persistent = persistentIndexList();
    for (const QModelIndex& index : persistent) {
        if (!index.isValid() || index.internalId() == kTopLevel)
            continue;
        const int parentRow = int(index.internalId());
        // Inserting two rows at 1 calls this with from 1 and delta 2, so children of row 3 move to
        // row 5 and those of row 0 stay.
        if (parentRow >= from)
            changePersistentIndex(index, createIndex(index.row(), index.column(), quintptr(parentRow + delta)));
    }
}

void FiberParametersTableModel::propagateRowsAboutToBeInserted(const QModelIndex& parent, int first, int last)
{
    QModelIndex proxyParent;
    // Rows map one to one, so first and last pass unchanged.
    if (forwardedParent(parent, &proxyParent))
        beginInsertRows(proxyParent, first, last);
}

void FiberParametersTableModel::propagateRowsInserted(const QModelIndex& parent, int first, int last)
{
    QModelIndex proxyParent;
    // Tests the parent as the slot for the coming insertion did, so each begin gets its end.
    if (!forwardedParent(parent, &proxyParent))
        return;
    endInsertRows();
    if (!parent.isValid())
        shiftChildIndexes(first, last - first + 1);
}

void FiberParametersTableModel::propagateRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    QModelIndex proxyParent;
    if (forwardedParent(parent, &proxyParent))
        beginRemoveRows(proxyParent, first, last);
}

void FiberParametersTableModel::propagateRowsRemoved(const QModelIndex& parent, int first, int last)
{
    QModelIndex proxyParent;
    if (!forwardedParent(parent, &proxyParent))
        return;
    endRemoveRows();
    // endRemoveRows() has already invalidated the children of the removed rows, so the shift
    // starts behind them: after removing rows 1 and 2, children of row 3 move to row 1.
    if (!parent.isValid())
        shiftChildIndexes(last + 1, -(last - first + 1));
}

void FiberParametersTableModel::propagateDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    FiberListModel* source = sourceModel();
    if (!source)
        return;
    // Changes of fibre rows and of protocol rows stop here, since the table does not show them.
    const QModelIndex parent = topLeft.parent();
    if (!source->isParametersRoot(parent))
        return;
    // Only the IOR and backscatter columns have a place in the table.
    const int left = qMax(topLeft.column(), int(kIorColumn));
    // A source range of columns 0 to 3 is cut to 1 and 2, which are columns 0 and 1 here. A change
    // of column 3 alone leaves left at 3 above right at 2 and is dropped.
    const int right = qMin(bottomRight.column(), int(kBackscatterColumn));
    if (left > right)
        return;
    emit dataChanged(mapFromSource(source->index(topLeft.row(), left, parent)),
                     mapFromSource(source->index(bottomRight.row(), right, parent)));
}

void FiberParametersTableModel::propagateModelAboutToBeReset()
{
    // The proxy keeps no rows, so passing the reset on is all there is to do; the end follows in
    // propagateModelReset().
    beginResetModel();
}

void FiberParametersTableModel::propagateModelReset()
{
    endResetModel();
}

} // namespace Corvane
