#pragma once
// Thread: any; a pure function of its arguments (the analyzer runs it on a
// worker thread over a copy of the samples).

#include <QString>

#include <atomic>
#include <limits>
#include <vector>

namespace Tessary {
namespace Analysis {

/// What the detector needs to know about the trace and the thresholds.
struct DetectorSettings
{
    double pulseSamples = 1.0;          ///< the pulse's length along the fibre, in samples (may be below 1)
    double sampleKm = 0.0;              ///< the fibre's length per sample (km); 0 when not known
    /// Where the fibre starts (its front connector), in samples from the
    /// first one (fractional; negative where the trace starts after it):
    /// echoes of reflections fall at multiples of their distance from it.
    double zeroSample = 0.0;
    float nonreflectiveLossThreshold = 0.01f;
    float reflectionHeightThreshold = 0.5f; ///< dB above the backscatter (from the reflectance threshold)
    float endDropThreshold = 3.0f;      ///< a fall (dB) below the backscatter after a reflection that marks the fibre end
};

/// One event found, in sample indices.
struct DetectedEvent
{
    /// OpenEnd: no end within the trace; the last sample that shows the
    /// fibre's backscatter, which goes on beyond it.
    enum Kind { Initial, Reflective, Nonreflective, End, OpenEnd };
    Kind kind = Nonreflective;
    int index = 0;       ///< where the event starts
    int peak = -1;       ///< the reflection's peak (Initial, Reflective, reflective End)
    int settled = 0;     ///< first sample after the event's transition (peak, loss ramp)
    /// The loss between the least-squares lines of the two spans (one slope
    /// for both), taken to index (dB, negative for a gain); NaN where it
    /// cannot be measured (a span too short, or in the noise).
    float step = 0.0f;
    float threshold = 0.0f; ///< the loss an event of its kind needs there: the noise of the loss included
    bool ghost = false;  ///< a reflection where a strong one's echo falls, without a loss of its own
    /// A reflection's height above the backscatter (dB): its peak's, or its
    /// energy's over the pulse length where smoothing cut the peak. Beyond
    /// the backscatter's reach, above the backscatter carried there from
    /// the fibre before; NaN where that cannot be told. NaN for other events.
    float height = std::numeric_limits<float>::quiet_NaN();
    /// The height of the reflection's highest sample alone (dB); for a
    /// reflection that saturated the receiver, its height.
    float peakHeight = std::numeric_limits<float>::quiet_NaN();
    bool clipped = false; ///< the reflection's peak saturated the receiver: its height is a lower bound
    int leadingBegin = 0, leadingEnd = 0;
    int laggingBegin = 0, laggingEnd = 0;
};

struct DetectionResult
{
    enum Status { Success, TooShort, Cancelled };
    Status status = Success;
    QString reason;                     ///< for a failure
    std::vector<DetectedEvent> events;  ///< by index; the initial event first, the end last
    float noiseFloor = 0.0f;            ///< median level of the trace's tail, dB
    int signalEnd = -1;                 ///< last sample clearly above the noise
};

/// The smallest trace the detector analyses, in samples, for a pulse length.
int minimumSamples(double pulseSamples);

/// The smallest trace the detector reads at all: between it and
/// minimumSamples() a trace either shows that nothing is connected or is
/// too short (TooShort).
int launchOnlySamples(double pulseSamples);

/// How many of @p count samples are the fibre's: all but the trace
/// processor's two end marks (a 0 dB and a -35 dB sample) where the trace
/// ends with them.
int analysedSamples(const float* samples, int count);

/**
 * Finds the launch reflection, reflective events, steps of loss or gain above
 * the threshold and the noise, and the fibre end against the noise floor, in
 * @p samples (dB, 5 log10 scale, one per distance step). @p cancel, when set,
 * is polled and ends the search with Cancelled.
 *
 * Method:
 * - Noise: per block, the robust spread of each sample against the mean of
 *   its neighbours (slopes and a tail's curvature do not count), and how
 *   much more the mean of a window varies than white noise of that spread
 *   would make it (the receiver's bandwidth; measured on the step statistic
 *   itself). Every threshold comes from the noise of its own region.
 * - Noise floor: the trimmed mean and spread of the trace's tail in linear
 *   power; the fibre end is where the backscatter falls into it for good
 *   (a long stretch above it ending there), not where an isolated peak does.
 * - Reflections: runs of the lightly smoothed trace above the backscatter
 *   line extrapolated from before them, held against the local noise; the
 *   event lasts until the trace is back on a straight backscatter line
 *   after it (the receiver's recovery tail included, its dead zone).
 *   Isolated peaks out of the noise beyond the backscatter are taken as
 *   reflections in buried fibre, unless a strong reflection's echo falls
 *   there (a ghost). They start where they rise out of the noise's mean;
 *   their heights are against the backscatter carried to them from the
 *   last stretch of fibre before the noise with the slope fitted over all
 *   stretches between the events, where that holds to within a dB.
 * - Losses and gains: a sliding least-squares step (two windows with a
 *   common slope, the lagging one starting a pulse length after the
 *   candidate) at three window lengths, held against the step's measured
 *   spread; every candidate is then confirmed by its loss between the
 *   straight-line fits over the spans to its neighbours, against that loss's
 *   own noise.
 * - Every loss is measured between the fits on either side of the event's
 *   dead zone, never across a peak; it is NaN where a span is too short or
 *   lies where the backscatter is too close to the noise.
 */
DetectionResult detectEvents(const float* samples, int count, const DetectorSettings& settings,
                             const std::atomic_bool* cancel = nullptr);

} // namespace Analysis
} // namespace Tessary
