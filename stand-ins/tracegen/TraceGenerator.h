#pragma once
// Thread: any (pure functions of their arguments).

#include "corvane/lib/trace/AnalysisUtilities.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Tessary {
namespace Sim {

/// One located event of a simulated fibre.
struct FiberEvent
{
    double distanceKm = 0;  ///< from the start of the fibre
    double lossDb = 0;      ///< one-way loss; negative for a gainer
    /// Reflectance in dB (for example -45 for a connector); NaN for a
    /// non-reflective event (fusion splice, bend).
    double reflectanceDb = std::numeric_limits<double>::quiet_NaN();
};

/**
 * A fibre as the simulated OTDR sees it. Levels follow the OTDR convention of
 * 5 log10 of the received power (one-way dB), so a slope of the trace in
 * dB/km is the fibre's attenuation.
 */
struct FiberScenario
{
    double lengthKm = 20.0;
    double attenuationDbPerKm = 0.33;
    double pulseWidthNs = 100.0;
    double sampleSpacingM = 1.0;          ///< fibre length per sample
    double indexOfRefraction = 1.4677;
    double backscatterDb = -79.0;         ///< backscatter coefficient for a 1 ns pulse
    double launchLevelDb = 0.0;           ///< backscatter level at the start of the fibre
    double noiseRmsDb = -20.0;            ///< rms noise, as a level on the same scale
    double darkLevelDb = -30.0;           ///< receiver offset added to every sample
    /// End of the fibre: NaN for a non-reflective end (a break into gel),
    /// otherwise its reflectance (an open cleaved end is about -14 dB).
    double endReflectanceDb = std::numeric_limits<double>::quiet_NaN();
    int sampleCount = 0;                  ///< 0: the fibre and 25 % beyond it
    /// Reflectance of the front-panel connector (NaN for none): the trace
    /// starts with this reflection.
    double frontReflectanceDb = -45.0;
    std::uint64_t seed = 1;
    QVector<FiberEvent> events;           ///< in any order
    /// Per-wavelength (nm) attenuation and backscatter coefficient where they
    /// differ from the values above; atWavelength() resolves them.
    QHash<int, double> attenuationByWavelength;
    QHash<int, double> backscatterByWavelength;
    /// Event index in events -> (nm -> one-way loss) where the loss differs
    /// from the event's lossDb, as for a bend that loses more at longer
    /// wavelengths.
    QHash<int, QHash<int, double>> eventLossDbByWavelength;
    /// Strong reflections (at least echoReflectanceDb) echo off the front
    /// connector and appear again at twice their distance, with no loss.
    bool echoes = false;
    double echoReflectanceDb = -35.0;

    /// This scenario with the per-wavelength values of @p nanometres in force.
    FiberScenario atWavelength(int nanometres) const;

    // Receiver conditions; the defaults leave them out.

    /// After a reflection the receiver recovers slowly: an excess power that
    /// starts at this fraction of the reflection's peak excess (linear power)
    /// where the reflection ends and decays exponentially over
    /// recoveryTailM metres. 0 for none.
    double recoveryTailFraction = 0.0;
    double recoveryTailM = 0.0;
    /// A receiver driven past its limit (saturationDb) recovers the more
    /// slowly the further it was driven: a reflection whose peak exceeds the
    /// limit by a factor o (linear power) leaves, where it ends, an excess in
    /// two parts, each starting at its fraction x the limit x log10(o) and
    /// decaying exponentially over its length x log10(o) metres: a fast part
    /// (overdriveTailFraction, overdriveRecoveryM), a few dB that are gone
    /// within the first microsecond, and a slow one (overdriveSlowFraction,
    /// overdriveSlowRecoveryM) that falls by some 45 dB/km of fibre over the
    /// next one into the noise. 0 for none.
    double overdriveTailFraction = 0.0;
    double overdriveRecoveryM = 0.0;
    double overdriveSlowFraction = 0.0;
    double overdriveSlowRecoveryM = 0.0;
    /// The recovery does not fall smoothly: its level wanders about its
    /// course by this rms (dB, on the 5 log10 scale) over stretches of some
    /// ten to a hundred metres, each reflection's recovery on a course of its
    /// own that the seed draws. 0 for a smooth recovery.
    double overdriveWanderDb = 0.0;
    /// Readings are rounded to whole steps of the converter, this step being
    /// given as a level (5 log10 of its linear power); readings below one step
    /// are reported as one step (the clipped floor). NaN for an ideal
    /// converter.
    double quantumDb = std::numeric_limits<double>::quiet_NaN();
    /// Readings above this level are clipped to it (a saturated receiver);
    /// NaN for none.
    double saturationDb = std::numeric_limits<double>::quiet_NaN();
    /// The rms noise rises along the fibre by this many dB per km, as on a
    /// trace assembled from acquisitions whose far parts were averaged less or
    /// amplified more. 0 for a noise level that is the same everywhere.
    double noiseGrowthDbPerKm = 0.0;
    /// The receiver's bandwidth: a first-order low-pass over the received
    /// power and its noise, with this time constant as a length of fibre in
    /// metres. 0 for an ideal receiver (white noise from sample to sample).
    double receiverResponseM = 0.0;
    /// Ghosts: every reflection (the front connector's included) at distance d
    /// whose height above the backscatter is at least ghostSourceHeightDb
    /// echoes at 2 d, with a peak excess ghostDb below its own (on the
    /// 5 log10 scale) and no loss. NaN for none.
    double ghostDb = std::numeric_limits<double>::quiet_NaN();
    double ghostSourceHeightDb = 3.0;

    /// The pulse's length along the fibre in metres (half the round trip).
    double pulseLengthM() const
    {
        return Corvane::AnalysisUtilities::pulseLength(pulseWidthNs, indexOfRefraction) * 1000.0 / 2.0;
    }
    /// The backscatter coefficient for this scenario's pulse width.
    double pulseBackscatterDb() const { return backscatterDb + 10.0 * std::log10(pulseWidthNs); }
    /// The height (5 log10 scale) of a reflection of reflectance R above the
    /// backscatter: H = 5 log10(1 + 10^((R - B) / 10)).
    double reflectionHeightDb(double reflectanceDb) const;
};

/// The trace in dB of the scenario: backscatter, losses smeared over the
/// pulse, reflections as pulse-long peaks with their recovery tails and
/// ghosts, the end into the noise, seeded Gaussian noise added in linear
/// power, then the receiver's response, saturation and converter steps.
std::vector<float> generateTrace(const FiberScenario& scenario);

/// The noiseless trace (for reference values in tests): the same receiver,
/// without noise.
std::vector<float> generateCleanTrace(const FiberScenario& scenario);

/**
 * The clean received power in linear units (10^(level/5), without dark level
 * and noise) of @p count samples, the first at @p startKm and then every
 * @p spacingKm along the fibre; echoes are included when the scenario asks
 * for them. A sample holds the fibre from its point to the next one's: a
 * reflection's pulse adds to each the share of it that the pulse covers.
 * The samples are the same whichever sample the call starts with.
 */
std::vector<double> linearPowerAt(const FiberScenario& scenario, double startKm, double spacingKm, int count);

/// Where the scenario's ghosts lie (km), in increasing order.
std::vector<double> ghostDistances(const FiberScenario& scenario);

} // namespace Sim
} // namespace Tessary
