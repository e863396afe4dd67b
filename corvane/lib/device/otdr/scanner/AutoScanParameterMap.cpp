/*
 * Works out measurement settings in a loop of test scans: resetMapping() opens a run,
 * buildConfiguration() sets up each test scan and generateMapping() evaluates its samples. When
 * the fibre's end lies too close, the evaluation fails but keeps the measured length and end
 * height, from which the next buildConfiguration() picks a better range and pulse width. A
 * successful one stores pulse width and range, and resolution() looks its value up from these on
 * demand. The selection code relies on the setters keeping the candidate lists sorted.
 */
#include "AutoScanParameterMap.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/device/otdr/AbstractOtdrConfiguration.h"
#include "corvane/lib/device/otdr/OtdrResolutionMapper.h"
#include "corvane/lib/device/otdr/scanner/ScannerArithmetic.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Corvane {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const QString Kilometres = QStringLiteral("km");

/// The integer part, for values that may be NaN or beyond int: NaN gives 0.
int truncated(float value)
{
    if (std::isnan(value))
        return 0;
    // Converting a float beyond the limits of int is undefined, so the value is first held within
    // 2e9 either way, just inside 32 bits.
    return int(std::max(std::min(value, 2.0e9f), -2.0e9f));
}

} // namespace

AutoScanParameterMap::AutoScanParameterMap(QObject* parent)
    : AbstractAutoScanParameterMap(parent)
    , m_distanceUnits(Kilometres)
    , m_runUnits(Kilometres)
    , m_range(std::numeric_limits<float>::max())
{
}

AutoScanParameterMap::~AutoScanParameterMap() = default;

float AutoScanParameterMap::range() const
{
    return m_range;
}

int AutoScanParameterMap::pulseWidth() const
{
    return truncated(m_pulseWidth);
}

float AutoScanParameterMap::resolution() const
{
    QMutexLocker locker(&m_mutex);
    // range() and pulseWidth() must stay free of locking: m_mutex is not recursive, so taking it
    // again here would deadlock.
    return m_mapper ? m_mapper->map(range(), float(pulseWidth())) : 1.0f;
}

void AutoScanParameterMap::resetMapping()
{
    m_testScanCount = 0;
    m_range = NaN;
    m_pulseWidth = 0;
    // With a NaN length the first buildConfiguration() takes the maximum test range instead of a
    // calculated one.
    setFiberLength(NaN);
    m_heightAboveNoiseFloor = 20;
    QMutexLocker locker(&m_mutex);
    // Units and factor are copied under one lock so that they match for the whole run.
    m_runUnits = m_distanceUnits;
    m_runFactor = m_distanceFactor;
}

// Multiplies the fibre length by ns per km, more for a weaker end, and snaps the target to a
// candidate. An end 10 dB above the noise gives a = 2 and multiplier 20, so 10 km asks for 200 ns.
float AutoScanParameterMap::pulseWidthForLength(bool logPartition)
{
    const QList<int> candidates = pulseWidths();
    if (candidates.isEmpty())
        return 0;
    const int first = candidates.first();
    const int last = candidates.last();
    // An end at or below the noise (or not measured) is a weak end.
    const float height = m_heightAboveNoiseFloor > 0 ? m_heightAboveNoiseFloor : 0.0f;
    // From 40 dB up the multiplier stays at 5, below 2.5 dB at 80; between them 10 * a joins both
    // limits without a jump.
    const float a = height > 0 ? 20.0f / height : std::numeric_limits<float>::infinity();
    float adjust = 0.5f;
    float multiplier = 5.0f;
    if (a > 8.0f) {
        adjust = 8.0f;
        multiplier = 80.0f;
    } else if (a > 0.5f) {
        adjust = a;
        multiplier = 10.0f * a;
    }
    const float length = fiberLength();
    // An unknown length counts as 0 and so ends at the shortest candidate. The upper clamp
    // guarantees that the loop below meets a candidate of at least g.
    const int g = std::max(first, std::min(std::isnan(length) ? 0 : truncated(length * multiplier), last));
    CLOG(DEBUG, "default") << "pulseWidth =" << g << " multiplier =" << multiplier << " noiseDelta ="
                           << m_heightAboveNoiseFloor << " adjust =" << adjust;
    if (first >= g)
        return float(first);
    for (int i = 1; i < candidates.size(); ++i) {
        const int m = candidates.at(i);
        if (m < g)
            continue;
        const int o = candidates.at(i - 1);
        // The switch to the longer width comes 35 % of the way up the gap: between 100 and 300 ns
        // it lies at 170, so a target of 200 gives 300 and one of 150 gives 100.
        const float partition = 0.65f * float(o) + 0.35f * float(m);
        if (logPartition)
            CLOG(DEBUG, "default") << "parition =" << partition;
        return float(g < int(partition) ? o : m);
    }
    return float(last);
}

float AutoScanParameterMap::calculatePulseWidth()
{
    return pulseWidthForLength(true);
}

float AutoScanParameterMap::calculateTestPulseWidth()
{
    return pulseWidthForLength(false);
}

// Candidates must ascend, so the first hit is the shortest sufficient one: 10 km of fibre needs
// more than 12.5, and of 5, 10, 20 and 40 km it gets 20. With a NaN length no comparison holds and
// the last is returned.
float AutoScanParameterMap::chooseRange(const QList<float>& candidates, float factor) const
{
    if (candidates.isEmpty())
        return NaN;
    const float beyond = 1.25f * fiberLength();
    for (int i = 0; i + 1 < candidates.size(); ++i) {
        const float range = candidates.at(i) * factor;
        if (range > beyond)
            return range;
    }
    return candidates.last() * factor;
}

float AutoScanParameterMap::calculateTestRange(int pulseWidth)
{
    QList<float> candidates = ranges(pulseWidth, Kilometres);
    if (candidates.isEmpty()) {
        const QList<int> widths = pulseWidths();
        const auto longer = std::lower_bound(widths.begin(), widths.end(), pulseWidth);
        candidates = ranges(longer == widths.end() ? 0 : *longer, Kilometres);
    }
    return chooseRange(candidates, 1.0f);
}

// Looks candidates up by pulseWidth(), so m_pulseWidth must be set first. If the run's units have
// no entry, the km list serves with factor 1.
float AutoScanParameterMap::calculateRange()
{
    QList<float> candidates = ranges(pulseWidth(), m_runUnits);
    float factor = m_runFactor;
    if (candidates.isEmpty()) {
        candidates = ranges(pulseWidth(), Kilometres);
        factor = 1.0f;
    }
    return chooseRange(candidates, factor);
}

bool AutoScanParameterMap::buildConfiguration(AbstractOtdrConfiguration* configuration)
{
    CLOG(DEBUG, "default") << QStringLiteral("-").repeated(29);
    if (!configuration)
        return false;
    const float ior = fiber().ior(configuration->wavelength());
    // Written as a negation so that a NaN index is refused too.
    if (!(ior >= 1.0f)) {
        CLOG(WARNING, "default") << "invalid ior: " << ior;
        return false;
    }
    const QList<int> widths = pulseWidths();
    if (widths.isEmpty())
        return false;
    QPointer<OtdrResolutionMapper> mapper = resolutionMapper();
    if (!mapper) {
        CLOG(WARNING, "default") << "no resolution table for the test scan";
        return false;
    }
    const float length = fiberLength();
    // Nothing is known before the first test scan, so it uses the longest pulse, which carries the
    // most energy and reaches farthest.
    const float w = m_testScanCount == 0 ? float(widths.last()) : calculateTestPulseWidth();
    const float testRange = length > 0 ? calculateTestRange(truncated(w)) : maximumTestRange();
    if (!(testRange > 0)) {
        CLOG(WARNING, "default") << "no test range for pulse width" << truncated(w);
        return false;
    }
    const double nsPerMetre = double(ior) * ScannerArithmetic::NsPerMetre;
    configuration->setRange(ScannerArithmetic::toInteger(0.5 + nsPerMetre * 1000.0 * double(testRange)));
    configuration->setPulseWidth(truncated(w));
    const float res = mapper->map(testRange, float(configuration->pulseWidth()));
    configuration->setResolution(float(0.5 + nsPerMetre * double(res)));
    configuration->setDurationInMilliseconds(150);
    CLOG(DEBUG, "default") << "fiberLength =" << length;
    CLOG(DEBUG, "default") << "test scan: " << " range =" << testRange << configuration->range()
                           << " pulseWidth =" << configuration->pulseWidth() << " resolution =" << res
                           << " errors =" << int(configuration->errors());
    // Counted only once the configuration is complete; generateMapping() accepts no result while
    // the count is 0.
    ++m_testScanCount;
    return true;
}

// Takes the samples before the launch as noise, finds where the signal sinks into it and derives
// fibre length and end height. False means no usable mapping.
bool AutoScanParameterMap::generateMapping(const QVector<quint32>& samples,
                                           const AbstractOtdrConfiguration* configuration)
{
    if (!configuration)
        return false;
    const int size = samples.size();
    const int n = configuration->nullCaptureLength();
    // Nothing after the launch, or a prescan longer than the capture: no
    // sample to measure the fibre in.
    if (n < 0 || size <= n)
        return false;
    // Running mean and squared deviation in one pass, without a large sum that would cost float
    // precision. A single noise sample gives 0 / 0, a NaN that later becomes a height of 0.
    float mean = 0;
    float m2 = 0;
    for (int i = 0; i < n; ++i) {
        const float x = float(samples.at(i));
        const float d = x - mean;
        mean += d / float(i + 1);
        m2 += d * (x - mean);
    }
    const float sigma = n > 0 ? std::sqrt(m2 / float(n - 1)) : 0.0f;

    // The peak is sought only in the first fifth after the launch: with n = 100 and 1100 samples,
    // from 100 up to 299. Fewer than five samples leave nothing to search.
    const int peakEnd = std::min(int(double(n) + 0.2 * double(size - n)), size);
    if (peakEnd <= n)
        return false;
    int peak = n;
    for (int i = n + 1; i < peakEnd; ++i) {
        if (samples.at(i) > samples.at(peak))
            peak = i;
    }
    // The end is the first sample after the peak below the noise mean. Without noise samples the
    // mean is 0, no unsigned sample falls below it and the mapping fails.
    int end = -1;
    for (int i = peak; i < size; ++i) {
        if (float(samples.at(i)) < mean) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return false;

    const float ior = fiber().ior(configuration->wavelength());
    const double c = double(ior) * ScannerArithmetic::NsPerMetre * 1000.0;
    // Sample count times resolution is a time in ns and c is ns per km, the reverse of the
    // conversion in buildConfiguration().
    const float length = float(double(float(end - n) * configuration->resolution()) / c);
    setFiberLength(length);

    // Averages up to 32 samples ending at 90 % of the end index, clear of the drop itself: an end
    // at 1000 uses 869 to 900.
    const int k = int(0.9 * end);
    const int from = std::max(0, k - 31);
    float sum = 0;
    for (int i = from; i <= k; ++i)
        sum += float(samples.at(i));
    const float count = float(k - from + 1);
    const float s = sum - count * mean;
    // The factor is 5 rather than 10 because the light passes the fibre twice. A mean signal of
    // 1000 over a sigma of 10 gives 15 - 5 = 10 dB.
    const float endPower = 5.0f * std::log10(s / count);
    const float floor = 5.0f * std::log10(sigma);
    const float height = endPower - floor;
    // An end at or below the noise floor, or one that cannot be measured,
    // stands 0 dB above it.
    m_heightAboveNoiseFloor = height > 0 ? height : 0.0f;

    const float testRange = float(double(configuration->range()) / c);
    // With a test range of 40 km an end at 6 km is refused, being under 10; the next test scan
    // then looks for a range beyond 7.5 km.
    const bool valid = m_testScanCount > 0 && length >= 0.25f * testRange;
    CLOG(DEBUG, "default") << "end =" << length << k << " endPower =" << endPower << " floor =" << floor
                           << " delta =" << height;
    CLOG(DEBUG, "default") << "thresh =" << 0.25f * testRange << " range =" << testRange << " valid =" << int(valid);
    if (!valid)
        return false;
    // Needs the length and height stored above, and must precede calculateRange(), which reads the
    // new pulse width.
    m_pulseWidth = calculatePulseWidth();
    m_range = calculateRange();
    if (std::isnan(m_range)) {
        CLOG(WARNING, "default") << "no measurement range for pulse width" << pulseWidth() << "in" << m_runUnits;
        return false;
    }
    return true;
}

void AutoScanParameterMap::setRanges(int pulseWidth, const QString& unit, const QList<float>& ranges)
{
    const QPair<int, QString> key(pulseWidth, unit);
    const float factor = Measurement::conversionFactor(unit, Kilometres);
    QMutexLocker locker(&m_mutex);
    if (ranges.isEmpty()) {
        m_ranges.remove(key);
        return;
    }
    QList<float> sorted = ranges;
    std::sort(sorted.begin(), sorted.end());
    m_ranges.insert(key, sorted);
    // Only ever grows: removing or replacing a list does not lower it. A longest range of 160 km
    // allows test scans up to 80 km.
    m_maximumTestRange = std::max(m_maximumTestRange, sorted.last() * factor / 2.0f);
}

QList<float> AutoScanParameterMap::ranges(int pulseWidth, const QString& unit) const
{
    QMutexLocker locker(&m_mutex);
    return m_ranges.value(qMakePair(pulseWidth, unit));
}

void AutoScanParameterMap::setPulseWidths(const QList<int>& pulseWidths)
{
    QList<int> sorted = pulseWidths;
    // The order makes first() and last() the shortest and longest width and is required by the
    // binary search in calculateTestRange().
    std::sort(sorted.begin(), sorted.end());
    QMutexLocker locker(&m_mutex);
    m_pulseWidths = sorted;
}

QList<int> AutoScanParameterMap::pulseWidths() const
{
    QMutexLocker locker(&m_mutex);
    return m_pulseWidths;
}

void AutoScanParameterMap::setResolutionMapper(OtdrResolutionMapper* mapper)
{
    QMutexLocker locker(&m_mutex);
    m_mapper = mapper;
}

OtdrResolutionMapper* AutoScanParameterMap::resolutionMapper() const
{
    QMutexLocker locker(&m_mutex);
    return m_mapper;
}

QString AutoScanParameterMap::distanceUnits() const
{
    QMutexLocker locker(&m_mutex);
    return m_distanceUnits;
}

float AutoScanParameterMap::maximumTestRange() const
{
    QMutexLocker locker(&m_mutex);
    return m_maximumTestRange;
}

void AutoScanParameterMap::setDistanceUnits(const QString& distanceUnits)
{
    // Converted before locking, so the mutex covers just the paired assignment that resetMapping()
    // copies.
    const float factor = Measurement::conversionFactor(distanceUnits, Kilometres);
    QMutexLocker locker(&m_mutex);
    m_distanceUnits = distanceUnits;
    m_distanceFactor = factor;
}

} // namespace Corvane
