#pragma once
// Thread: any; a pure function of its arguments (the analyzer runs it on a
// worker thread over a copy of the samples).

#include <QString>

#include <atomic>
#include <vector>

namespace Tessary {
namespace Analysis {

/// What the detector needs to know about the trace and the thresholds.
struct DetectorSettings
{
    double pulseSamples = 1.0;          ///< the pulse's length along the fibre, in samples
    float nonreflectiveLossThreshold = 0.01f;
    float reflectionHeightThreshold = 0.5f; ///< dB above the backscatter (from the reflectance threshold)
    float endDropThreshold = 3.0f;      ///< a fall (dB) below the backscatter after a reflection that marks the fibre end
};

/// One event found, in sample indices.
struct DetectedEvent
{
    enum Kind { Initial, Reflective, Nonreflective, End };
    Kind kind = Nonreflective;
    int index = 0;       ///< where the event starts
    int peak = -1;       ///< the reflection's peak (Initial, Reflective, reflective End)
    int settled = 0;     ///< first sample after the event's transition (peak, loss ramp)
    float step = 0.0f;   ///< the detector's loss estimate (dB, negative for a gain)
    float threshold = 0.0f; ///< the loss threshold the step was held against (noise included)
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

/**
 * Finds the launch reflection, reflective events, steps of loss or gain above
 * the threshold and the noise, and the fibre end against the noise floor, in
 * @p samples (dB, 5 log10 scale, one per distance step). @p cancel, when set,
 * is polled and ends the search with Cancelled.
 *
 * Method: the noise floor and its spread from the trace's tail; the sample
 * noise from the median absolute first difference per block; reflections as
 * runs of the lightly smoothed trace above the backscatter line extrapolated
 * from before them; losses and gains by a sliding least-squares step (two
 * windows with a common slope, the lagging one starting a pulse length after
 * the candidate) at two window lengths, held against 5.5 times the step's
 * robust spread and the loss threshold; the fibre end where the trace falls
 * into the noise.
 */
DetectionResult detectEvents(const float* samples, int count, const DetectorSettings& settings,
                             const std::atomic_bool* cancel = nullptr);

} // namespace Analysis
} // namespace Tessary
