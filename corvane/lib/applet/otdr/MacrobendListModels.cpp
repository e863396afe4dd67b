/*
 * Serves two kinds of float list to views: thresholds to pick from and coded test results. The
 * results model inherits storage, row count and headers, but keeps its rows in the given order and
 * overrides data() to turn each code into a sentence. That text also depends on the threshold
 * stored beside the codes, so the two are replaced together within one reset.
 */
#include "corvane/lib/applet/otdr/MacrobendListModels.h"

#include "corvane/lib/core/Measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvane {

MacrobendListModel::MacrobendListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

MacrobendListModel::~MacrobendListModel() = default;

int MacrobendListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_values.size();
}

QVariant MacrobendListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_values.size())
        return QVariant();
    const float value = m_values.at(index.row());
    if (role == Qt::DisplayRole)
        return Measurement::toString(value, QStringLiteral("dB"));
    if (role == Qt::EditRole)
        return value;
    return QVariant();
}

QVariant MacrobendListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return orientation == Qt::Horizontal ? QVariant(QStringLiteral("Loss")) : QVariant(section);
}

void MacrobendListModel::setMacrobends(const QList<float>& thresholds)
{
    // Sorting comes before the comparison, so the same thresholds in another order cause no reset.
    QList<float> sorted = thresholds;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == m_values)
        return;
    beginResetModel();
    m_values = sorted;
    endResetModel();
}

float MacrobendListModel::at(int row) const
{
    return m_values.value(row, std::numeric_limits<float>::quiet_NaN());
}

QModelIndex MacrobendListModel::indexOf(float threshold) const
{
    // The match is exact: a threshold that was rounded on its way through text may not be found.
    const int row = m_values.indexOf(threshold);
    return row < 0 ? QModelIndex() : index(row, 0);
}

MacrobendResultsModel::MacrobendResultsModel(QObject* parent)
    : MacrobendListModel(parent)
{
}

MacrobendResultsModel::~MacrobendResultsModel() = default;

QVariant MacrobendResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_values.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return text(m_values.at(index.row()), m_threshold);
    if (role == Qt::EditRole)
        return QString();
    return QVariant();
}

void MacrobendResultsModel::setMacrobendResults(const QList<float>& results, float threshold)
{
    // The threshold counts too, since equal codes can read differently under another one. A NaN
    // threshold equals nothing, itself included, so it resets on each call.
    if (results == m_values && threshold == m_threshold)
        return;
    beginResetModel();
    m_values = results;
    m_threshold = threshold;
    endResetModel();
}

QString MacrobendResultsModel::text(float code, float threshold)
{
    // The two fixed codes must be tested before the split below, which would read 1234 as event 12
    // with a difference of 34 dB.
    if (code == 1234.0f)
        return QStringLiteral("Event 1 Start");
    if (code == 1235.0f)
        return QStringLiteral("Event End of Fiber");
    // Codes up to 100, negative ones and NaN name no event.
    if (!(std::trunc(code) > 100.0f))
        return QString();
    // The event is the whole hundreds; whatever lies above them is the loss
    // difference, also when it is 1 dB or more.
    const float event = std::floor(code / 100.0f);
    // Code 302.5 gives event 3 and difference 2.5; with a threshold of 0.5 the text reports an
    // excess of 2 dB.
    const float difference = code - 100.0f * event;
    const QString number = QString::number(double(event), 'g', 6);
    if (difference > 0.0f) {
        // A difference equal to the threshold is a bend with no excess; the
        // packing's rounding never makes the excess negative.
        const float excess = std::max(0.0f, difference - (std::isfinite(threshold) ? threshold : 0.0f));
        // A threshold that is not finite was counted as 0, so the excess is then the whole
        // difference.
        return QStringLiteral("At Event ") + number + QStringLiteral(" loss  > thresh by ")
            + Measurement::toString(excess, QStringLiteral("dB")) + QStringLiteral(" (BEND)");
    }
    return QStringLiteral("At Event ") + number + QStringLiteral(" loss < thresh ") + QStringLiteral("(no bend)");
}

} // namespace Corvane
