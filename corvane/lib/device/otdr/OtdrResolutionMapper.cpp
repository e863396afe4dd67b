/*
 * Turns a pulse width and a range into a resolution by interpolating between neighbouring table
 * entries. setResolution() grows the table: insertKey() finds a new key's place in its ascending
 * list and has the matching row or column inserted at the same index, which keeps m_pulseWidths
 * parallel to the rows and m_ranges to the columns. For a lookup, the two findClosest functions
 * each return an index and an exact flag, from which calculateResolution() decides along which
 * axes to interpolate. Changing the table leaves the stored current resolution as it was until
 * update() runs.
 */
#include "OtdrResolutionMapper.h"

#include "corvane/lib/core/Easylogging.h"

#include <QTextStream>

#include <cmath>
#include <functional>
#include <limits>

namespace Corvane {

namespace {

bool fuzzyEqual(float a, float b)
{
    // The tolerance scales with the smaller magnitude, so zero equals only zero, and NaN equals
    // nothing.
    return std::fabs(a - b) <= 0.00001f * std::min(std::fabs(a), std::fabs(b));
}

constexpr float Unknown = std::numeric_limits<float>::quiet_NaN();

/// The index of @p key among the ascending @p keys; an absent key is
/// inserted in order, after @p makeRoom has made room at its index for the
/// row or column it brings.
template<typename Key, typename Equal, typename MakeRoom>
int insertKey(QVector<Key>& keys, Key key, Equal equal, MakeRoom makeRoom)
{
    const int count = keys.size();
    int index = count;
    for (int i = 0; i < count; ++i) {
        if (equal(key, keys.at(i)))
            return i;
        if (key < keys.at(i)) {
            index = i;
            break;
        }
    }
    // Runs while keys still has its old size: insertRangeColumn() compares the index with that
    // size to recognise a column added at the end.
    makeRoom(index);
    keys.insert(index, key);
    return index;
}

} // namespace

OtdrResolutionMapper::OtdrResolutionMapper(QObject* parent)
    : QObject(parent)
{
}

OtdrResolutionMapper::~OtdrResolutionMapper() = default;

bool OtdrResolutionMapper::isEmpty() const
{
    return m_ranges.isEmpty() || m_pulseWidths.isEmpty() || m_resolutions.isEmpty();
}

float OtdrResolutionMapper::map(float range, float pulseWidth) const
{
    if (isEmpty())
        return 1.0f;
    // A pulse width beyond int is past every row: the edge row holds.
    const float clamped = std::isnan(pulseWidth) ? 0.0f
                                                 : std::max(std::min(pulseWidth, 2.0e9f), -2.0e9f);
    // The conversion drops the fraction, so 99.9 is looked up as 99. Note the swapped argument
    // order.
    return calculateResolution(int(clamped), range);
}

// Returns the lower neighbour of x. The exact flag is also true outside the grid, where the edge
// column holds; false means that index + 1 exists, which calculateResolution() relies on. With
// ranges 5, 10 and 20, x = 12 gives index 1 and false, x = 30 gives index 2 and true.
int OtdrResolutionMapper::findClosestRange(float x, bool& exact) const
{
    exact = true;
    const int count = m_ranges.size();
    if (count == 0 || std::isnan(x) || m_ranges.first() > x || fuzzyEqual(x, m_ranges.first()))
        return 0;
    for (int i = 0; i < count - 1; ++i) {
        if (fuzzyEqual(x, m_ranges.at(i)))
            return i;
        // An x slightly below the next key but fuzzily equal to it does not count as between keys;
        // the next pass or the final return reports it as that key.
        if (m_ranges.at(i + 1) > x && !fuzzyEqual(x, m_ranges.at(i + 1))) {
            exact = false;
            return i;
        }
    }
    return count - 1;
}

int OtdrResolutionMapper::findClosestPulseWidth(int p, bool& exact) const
{
    exact = true;
    const int count = m_pulseWidths.size();
    if (count == 0 || m_pulseWidths.first() >= p)
        return 0;
    for (int i = 0; i < count - 1; ++i) {
        if (p == m_pulseWidths.at(i))
            return i;
        if (p < m_pulseWidths.at(i + 1)) {
            exact = false;
            return i;
        }
    }
    return count - 1;
}

float OtdrResolutionMapper::calculateResolution(int p, float x) const
{
    if (isEmpty())
        return 1.0f;
    bool rangeExact = false;
    bool pulseExact = false;
    const int ri = findClosestRange(x, rangeExact);
    const int pi = findClosestPulseWidth(p, pulseExact);
    // Rows shorter than the keys (a whole-table setter took them) read as unknown.
    const auto cell = [this](int row, int column) {
        return m_resolutions.value(row).value(column, Unknown);
    };
    if (rangeExact && pulseExact)
        return cell(pi, ri);
    const int p1 = m_pulseWidths.at(pi);
    if (rangeExact) {
        const int p2 = m_pulseWidths.at(pi + 1);
        // For pulse widths 100 and 200 and p = 125, t is 0.25, so cells of 1.0 and 2.0 give 1.25.
        // A NaN cell makes the whole result NaN.
        const float t = float(p - p1) / float(p2 - p1);
        return t * cell(pi + 1, ri) + (1.0f - t) * cell(pi, ri);
    }
    const float r1 = m_ranges.at(ri);
    const float r2 = m_ranges.at(ri + 1);
    if (pulseExact) {
        const float t = (x - r1) / (r2 - r1);
        return t * cell(pi, ri + 1) + (1.0f - t) * cell(pi, ri);
    }
    const int p2 = m_pulseWidths.at(pi + 1);
    const float dp1 = float(p - p1);
    const float dp2 = float(p2 - p);
    // Each cell is weighted by the distances to the opposite range and pulse width. With ranges 10
    // and 20, pulse widths 100 and 200, rows (1, 3) and (2, 4), x = 12 and p = 150, the sum is 800
    // + 400 + 300 + 400 = 1900, divided by 1000: 1.9.
    return ((r2 - x) * dp1 * cell(pi + 1, ri) + (r2 - x) * dp2 * cell(pi, ri) + (x - r1) * dp2 * cell(pi, ri + 1)
            + (x - r1) * dp1 * cell(pi + 1, ri + 1))
        / ((r2 - r1) * float(p2 - p1));
}

void OtdrResolutionMapper::setResolution(int pulseWidth, float range, float resolution)
{
    // The row index stays valid across insertRange(), which widens the rows, a new one included,
    // but adds none.
    const int row = insertPulseWidth(pulseWidth);
    const int column = insertRange(range);
    m_resolutions[row][column] = resolution;
}

int OtdrResolutionMapper::insertPulseWidth(int p)
{
    return insertKey(m_pulseWidths, p, std::equal_to<int>(), [this](int index) { insertPulseWidthRow(index); });
}

int OtdrResolutionMapper::insertRange(float x)
{
    return insertKey(m_ranges, x, fuzzyEqual, [this](int index) { insertRangeColumn(index); });
}

void OtdrResolutionMapper::insertPulseWidthRow(int index)
{
    CLOG(DEBUG, "core") << "pulseWidthIndex =" << index;
    // The clamp keeps the insertion valid when a whole-table setter left fewer rows than pulse
    // widths.
    m_resolutions.insert(std::max(0, std::min(index, m_resolutions.size())), QVector<float>(m_ranges.size(), Unknown));
}

void OtdrResolutionMapper::insertRangeColumn(int index)
{
    const int count = m_ranges.size();
    for (int r = 0; r < m_pulseWidths.size() && r < m_resolutions.size(); ++r) {
        QVector<float>& row = m_resolutions[r];
        float entry = Unknown;
        if (!row.isEmpty() && index >= 0 && index <= row.size()) {
            // A new outermost range starts with its neighbour's value: adding 40 to ranges 10 and
            // 20 turns the row (1.0, 2.0) into (1.0, 2.0, 2.0).
            if (index == 0)
                entry = row.first();
            else if (index == count)
                entry = row.last();
            else if (index + 1 < row.size())
                entry = (row.at(index) + row.at(index + 1)) / 2.0f;
            else if (index < row.size())
                entry = row.at(index);
        }
        row.insert(std::max(0, std::min(index, row.size())), entry);
    }
}

void OtdrResolutionMapper::setRange(qreal range)
{
    const float value = float(range);
    if (fuzzyEqual(value, m_range))
        return;
    m_range = value;
    update();
}

void OtdrResolutionMapper::setPulseWidth(int pulseWidth)
{
    if (pulseWidth == m_pulseWidth)
        return;
    m_pulseWidth = pulseWidth;
    update();
}

void OtdrResolutionMapper::update()
{
    m_resolution = isEmpty() ? 1.0f : calculateResolution(m_pulseWidth, m_range);
    emit resolutionChanged(m_resolution);
}

// The keys must already be ascending, since the searches depend on it and nothing here sorts them.
void OtdrResolutionMapper::setRanges(const QVector<float>& ranges)
{
    m_ranges = ranges;
    m_ranges.squeeze();
}

void OtdrResolutionMapper::setPulseWidths(const QVector<int>& pulseWidths)
{
    m_pulseWidths = pulseWidths;
    m_pulseWidths.squeeze();
}

void OtdrResolutionMapper::setResolutions(const Table& resolutions)
{
    m_resolutions = resolutions;
    m_resolutions.squeeze();
}

QString OtdrResolutionMapper::toString() const
{
    QString text;
    QTextStream stream(&text);
    stream.setFieldAlignment(QTextStream::AlignCenter);
    const auto separator = [&stream]() {
        stream.setFieldWidth(1);
        stream << "|";
        stream.setFieldWidth(8);
    };
    stream.setFieldWidth(8);
    stream << "*";
    separator();
    for (float range : m_ranges) {
        stream << range;
        separator();
    }
    // Without the reset to zero the line break would be padded to the column width.
    stream.setFieldWidth(0);
    stream << "\n";
    const int columns = m_ranges.size();
    for (int r = 0; r < m_pulseWidths.size(); ++r) {
        stream.setFieldWidth(8);
        stream << m_pulseWidths.at(r);
        separator();
        const QVector<float> row = m_resolutions.value(r);
        for (int c = 0; c < columns; ++c) {
            stream << row.value(c, Unknown);
            separator();
        }
        stream.setFieldWidth(0);
        stream << "\n";
    }
    stream.flush();
    return text;
}

} // namespace Corvane
