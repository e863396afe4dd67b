/*
 * Presents the limits of one event qualifier as a flat, editable table of one column and three
 * rows. The model keeps no copy of the limits: data() reads them from the qualifier and setData()
 * passes new ones to it. Views learn of a changed limit through the qualifier's signals, which the
 * handlers turn into dataChanged() for the matching row. With no qualifier set, the table is empty
 * and edits are refused.
 */
#include "tessary/plugins/otdrapplet/EventQualifierModel.h"

#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/trace/EventQualifier.h"

namespace Tessary {

namespace {

// These numbers are the model's row positions. ReflectanceRow is served by the default branch in
// data() and setData(), so a further row would act as reflectance until it has its own case there.
enum Row { ReflectiveLossRow = 0, NonreflectiveLossRow = 1, ReflectanceRow = 2, RowCount = 3 };

} // namespace

EventQualifierModel::EventQualifierModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

EventQualifierModel::~EventQualifierModel() = default;

void EventQualifierModel::setEventQualifier(Corvane::EventQualifier* qualifier)
{
    if (qualifier == m_qualifier)
        return;
    // The row count can go from 0 to 3 or back here, so the swap sits inside a reset that makes
    // views drop their old indexes.
    beginResetModel();
    // The handlers don't check the sender, so a former qualifier left connected would still
    // announce changes for rows that now show another one.
    if (m_qualifier)
        disconnect(m_qualifier, nullptr, this, nullptr);
    m_qualifier = qualifier;
    if (qualifier) {
        // These connections are matched by their text at run time, so a changed signature still
        // compiles and merely leaves the row without updates.
        connect(qualifier, SIGNAL(maximumLossChanged(qreal,Corvane::TraceEvent::Type)), this,
                SLOT(handleMaximumLossChanged(qreal,Corvane::TraceEvent::Type)));
        connect(qualifier, SIGNAL(maximumReflectanceChanged(qreal)), this, SLOT(handleMaximumReflectanceChanged(qreal)));
        connect(qualifier, SIGNAL(enabledChanged(bool)), this, SLOT(handleEnabledChanged(bool)));
    }
    endResetModel();
}

bool EventQualifierModel::isEventQualificationEnabled() const
{
    return m_qualifier && m_qualifier->isEnabled();
}

QModelIndex EventQualifierModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_qualifier || parent.isValid() || row < 0 || row >= RowCount || column != 0)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex EventQualifierModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int EventQualifierModel::rowCount(const QModelIndex& parent) const
{
    return m_qualifier && !parent.isValid() ? RowCount : 0;
}

// Only column 0 has indexes: a wider count would promise cells that
// index() cannot give.
int EventQualifierModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

bool EventQualifierModel::hasRow(const QModelIndex& index) const
{
    return m_qualifier && index.isValid() && index.model() == this && index.column() == 0 && index.row() >= 0
        && index.row() < RowCount;
}

Qt::ItemFlags EventQualifierModel::flags(const QModelIndex& index) const
{
    if (!hasRow(index))
        return Qt::NoItemFlags;
    // isEnabled() plays no part here: the limits stay editable while qualification is switched
    // off.
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

QVariant EventQualifierModel::data(const QModelIndex& index, int role) const
{
    if (!hasRow(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    float value = 0;
    switch (index.row()) {
    case ReflectiveLossRow:
        value = m_qualifier->maximumLoss(Corvane::TraceEvent::Reflective);
        break;
    case NonreflectiveLossRow:
        value = m_qualifier->maximumLoss(Corvane::TraceEvent::Nonreflective);
        break;
    default:
        value = m_qualifier->maximumReflectance();
        break;
    }
    if (role == Qt::EditRole)
        return value;
    return Corvane::Measurement::toString(value, QStringLiteral("dB"), -1, 0);
}

bool EventQualifierModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!hasRow(index) || role != Qt::EditRole)
        return false;
    bool ok = false;
    // Text that reads as a number, such as "0.5", is accepted; "abc" clears ok and leaves the
    // qualifier untouched.
    const qreal number = value.toReal(&ok);
    if (!ok)
        return false;
    switch (index.row()) {
    case ReflectiveLossRow:
        m_qualifier->setMaximumLoss(float(number), Corvane::TraceEvent::Reflective);
        break;
    case NonreflectiveLossRow:
        m_qualifier->setMaximumLoss(float(number), Corvane::TraceEvent::Nonreflective);
        break;
    default:
        m_qualifier->setMaximumReflectance(float(number));
        break;
    }
    // No dataChanged() is emitted here; it follows from the qualifier's own change signal through
    // announceRow().
    return true;
}

void EventQualifierModel::announceRow(int row)
{
    const QModelIndex changed = index(row, 0);
    if (changed.isValid())
        emit dataChanged(changed, changed);
}

void EventQualifierModel::handleMaximumLossChanged(qreal, Corvane::TraceEvent::Type type)
{
    // Events of other types have no row, so their changes are dropped.
    if (type == Corvane::TraceEvent::Reflective)
        announceRow(ReflectiveLossRow);
    else if (type == Corvane::TraceEvent::Nonreflective)
        announceRow(NonreflectiveLossRow);
}

void EventQualifierModel::handleMaximumReflectanceChanged(qreal)
{
    announceRow(ReflectanceRow);
}

void EventQualifierModel::handleEnabledChanged(bool enabled)
{
    emit eventQualificationEnabledChanged(enabled);
}

void EventQualifierModel::handleMaximumMacrobendLossChanged(qreal, Corvane::TraceEvent::Type)
{
}

} // namespace Tessary
