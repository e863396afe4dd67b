#include "stand-ins/analysis/EventDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Tessary {
namespace Analysis {

namespace {

// Robust spread of a Gaussian from the median absolute deviation.
constexpr double MadToSigma = 1.4826;
// The 80 % quantile of the absolute deviation of a Gaussian, in spreads: a
// second estimate that stays above zero on quantised samples.
constexpr double Quantile80ToSigma = 1.0 / 1.2816;
// Steps are held against this many robust spreads of the step estimate.
constexpr double StepSigmas = 5.5;
// A step candidate is confirmed when its loss between the spans' lines is
// this many spreads of that loss.
constexpr double ConfirmSigmas = 4.0;
// Reflection peaks against the spread of the smoothed trace.
constexpr double PeakSigmas = 6.0;
// The trace is back on the backscatter after a reflection when a window's
// mean lies within this many spreads of the line after it.
constexpr double SettleSigmas = 3.0;
// ... or within this many dB, whatever the noise: a tail's last thousandth of
// a dB does not move a loss.
constexpr double SettleFloor = 0.001;
// dB of the 5 log10 scale per unit of relative power change: a sample
// noise of s (relative) is a noise of DbPerRelative * s in dB.
constexpr double DbPerRelative = 5.0 / 2.302585092994046;
// A block's noise of more than this many dB a smoothed sample is the noise
// floor's, not the backscatter's: the readings there spread by decibels,
// and a level far above the floor is judged by its noise in linear power.
constexpr double FloorNoiseDb = 1.0;
// The loss and reflection search ends where the backscatter stands less
// than this many noise spreads above the noise (linear power): below it the
// decibel samples are no longer near-Gaussian (the logarithm's skew and the
// receiver's clipped negative readings), and their means, lines and spreads
// show steps that are not there.
constexpr double MinimumSnr = 4.0;
// A reflection this high (dB above the backscatter) can echo as a ghost.
constexpr double GhostSourceHeight = 3.0;
// A trace's tail whose mean stands this many of its spreads above zero
// (linear power) carries backscatter, not noise.
constexpr double TailSignalToNoise = 4.0;
// The backscatter carried beyond the search end may be off by this share of
// its fall there as well as by its noise: the attenuation of the fibre
// beyond differs a little, and splices there go unseen.
constexpr double ExtrapolatedFallError = 0.05;
// No fibre an OTDR measures loses this much (dB/km).
constexpr double SteepestFibre = 10.0;
// The noise floor's tail starts where the trace first comes within this
// factor (linear power, 3 dB) of its last stretch's mean.
constexpr double TailFallFactor = 3.981;
// The spread of the noise a running mean is held against, at most this many
// times the floor's.
constexpr double NoiseSpreadBound = 4.0;
// A reading below this share of the floor's mean power is at the
// converter's bottom.
constexpr double BottomShare = 0.01;
// The fewest samples a launch holds the receiver's limit for to read as a
// long pulse filling the fibre (a reflection's own plateau, a few samples
// of the receiver's response, is shorter).
constexpr int FillMinimum = 16;
// How much further the median of normal samples spreads than their mean
// (sqrt(pi / 2)).
constexpr double MedianSpread = 1.2533;
// Samples within this many dB of the trace's top stand at the receiver's
// limit (a saturated receiver reads its limit to a few hundredths).
constexpr double SaturatedBand = 0.1;
// A fall into the noise is the fibre's end when fibre this many times as
// steep as the one measured, and at least this steep (dB/km), would not
// fall as far over the same length.
constexpr double FibreFallFactor = 2.0;
constexpr double SteepFibre = 2.0;
// dB: no join of unlike fibres shows a larger gain.
constexpr double LargestGainDb = 1.0;
// A receiver's recovery wanders about its course, and may hold a level over
// stretches this long (km); fibre holds one over any length.
constexpr double RecoveryLevelSpan = 0.1;
// Fibre holds its level: over a few pulse lengths it falls by no more than
// this (dB) beyond what its attenuation brings, and climbs by no more.
constexpr double HeldLevel = 0.5;
// A receiver's recovery wanders about its course in waves no shorter than
// RecoveryWaveKm: over a span it bends the trace (dB) by at most
// RecoveryBendDb times 1 - cos of the span's share of half that wave (as a
// cosine bends), and over no span by more than RecoverySwingDb.
constexpr double RecoveryWaveKm = 0.024;
constexpr double RecoveryBendDb = 1.6;
constexpr double RecoverySwingDb = 3.5;
// A receiver's recovery is over where it falls by no more than this (dB)
// from one stretch to the next beyond the fibre's own fall.
constexpr double RecoveredFall = 0.02;
// How much further than a loss a gain must stand out of its noise.
constexpr double GainFactor = 2.0;
// The fibre's slope is the median of the slopes of stretches long enough
// that the noise spreads each by no more than this share of the steepest
// fibre's.
constexpr double SlopeSpreadShare = 0.25;
// A reflection's height against backscatter carried on further than to
// within this many dB (three spreads of its noise and the share of its fall
// above) is no figure: its reflectance would be off by twice as much.
constexpr double ExtrapolatedLevelError = 1.0;

// How far (dB) the trace processor's end marks may stand from their levels.
constexpr float EndMarkTolerance = 0.1f;
// The farthest (dB) a smoothed sample may stand below the trace's top and
// still read as the receiver's limit.
constexpr double TopToleranceLimit = 0.5;

struct Cancelled
{
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(mid), v.end());
    return v[mid];
}

// The spread of a Gaussian sample with outliers, robustly, from the MAD; on
// samples that take few distinct values (quantised readings), where the MAD
// may be zero, from the 80 % quantile of the absolute deviations instead.
// @p centred: the sample's centre is known to be 0 (residuals).
double robustSpread(std::vector<double> v, bool centred = false)
{
    if (v.empty())
        return 0.0;
    const double centre = centred ? 0.0 : median(v);
    size_t ties = 0;
    for (double& x : v) {
        x = std::fabs(x - centre);
        ties += x == 0.0 ? 1 : 0;
    }
    const size_t half = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(half), v.end());
    const double mad = MadToSigma * v[half];
    if (ties * 8 < v.size())
        return mad;
    const size_t q = std::min(v.size() - 1, v.size() * 4 / 5);
    std::nth_element(v.begin(), v.begin() + long(q), v.end());
    return std::max(mad, Quantile80ToSigma * v[q]);
}

// The quantile of the standard normal distribution at @p p (0 < p < 1).
double normalQuantile(double p)
{
    double lo = -10.0, hi = 10.0;
    for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The spread of Gaussian noise read by a receiver that reports every
// reading below its lowest level as that level (the negative readings of a
// noise about zero, in linear power): from two quantiles of its upper part,
// above the share at the lowest value. The spread of such readings
// themselves (and more so their robust or trimmed spread) is well below the
// noise's, while its peaks are those of the noise. 0 when the quantiles do
// not tell it (too few readings, a few levels only).
double clippedGaussianSpread(std::vector<double> v)
{
    if (v.size() < 32)
        return 0.0;
    std::sort(v.begin(), v.end());
    const double atLowest = double(std::upper_bound(v.begin(), v.end(), v.front()) - v.begin());
    const double clipped = std::max(0.5, atLowest / double(v.size()));
    const double p1 = clipped + 0.5 * (1.0 - clipped);
    const double p2 = clipped + 0.8 * (1.0 - clipped);
    const auto quantile = [&v](double p) { return v[std::min(v.size() - 1, size_t(p * double(v.size())))]; };
    return std::max(0.0, (quantile(p2) - quantile(p1)) / (normalQuantile(p2) - normalQuantile(p1)));
}

/// Prefix sums for O(1) least-squares lines over any window of samples.
class Sums
{
public:
    explicit Sums(const float* y, int n)
        : m_y(size_t(n) + 1, 0.0)
        , m_ky(size_t(n) + 1, 0.0)
        , m_yy(size_t(n) + 1, 0.0)
    {
        for (int i = 0; i < n; ++i) {
            m_y[size_t(i) + 1] = m_y[size_t(i)] + double(y[i]);
            m_ky[size_t(i) + 1] = m_ky[size_t(i)] + double(i) * double(y[i]);
            m_yy[size_t(i) + 1] = m_yy[size_t(i)] + double(y[i]) * double(y[i]);
        }
    }

    /// Window [a, b): sample count, mean position, mean level, centred
    /// co-moment and position variance sum.
    struct Window
    {
        double n, xm, ym, sxy, sxx;
    };
    Window window(int a, int b) const
    {
        Window w;
        w.n = double(b - a);
        const double sy = m_y[size_t(b)] - m_y[size_t(a)];
        const double sky = m_ky[size_t(b)] - m_ky[size_t(a)];
        w.xm = 0.5 * double(a + b - 1);
        w.ym = sy / w.n;
        w.sxy = sky - w.xm * sy;
        w.sxx = w.n * (w.n * w.n - 1.0) / 12.0;
        return w;
    }
    double mean(int a, int b) const { return (m_y[size_t(b)] - m_y[size_t(a)]) / double(b - a); }
    /// The least-squares line over [a, b) evaluated at x.
    double lineAt(int a, int b, double x) const
    {
        const Window w = window(a, b);
        const double slope = w.sxx > 0 ? w.sxy / w.sxx : 0.0;
        return w.ym + slope * (x - w.xm);
    }
    /// The residual sum of squares of the two lines of step(i, m, t): the
    /// smaller, the better an event at i (its transition within [i, i + t))
    /// explains the samples around it.
    double residuals(int i, int m, int t) const
    {
        const Window l = window(i - m, i);
        const Window r = window(i + t, i + t + m);
        const auto centred = [this](int a, int b, const Window& w) {
            return (m_yy[size_t(b)] - m_yy[size_t(a)]) - w.n * w.ym * w.ym;
        };
        const double sxy = l.sxy + r.sxy;
        return centred(i - m, i, l) + centred(i + t, i + t + m, r) - sxy * sxy / (l.sxx + r.sxx);
    }

    /// Loss at i between [i - m, i) and [i + t, i + t + m), both lines with
    /// their common slope.
    double step(int i, int m, int t) const
    {
        const Window l = window(i - m, i);
        const Window r = window(i + t, i + t + m);
        const double slope = (l.sxy + r.sxy) / (l.sxx + r.sxx);
        return (l.ym - r.ym) + slope * (r.xm - l.xm);
    }

private:
    std::vector<double> m_y;
    std::vector<double> m_ky;
    std::vector<double> m_yy;
};

/// A straight line of the trace's level (dB) against the sample index.
struct Baseline
{
    double x0 = 0.0;
    double level = 0.0; ///< at x0
    double slope = 0.0; ///< dB per sample

    double at(double x) const { return level + slope * (x - x0); }
    /// The least-squares line over [a, b).
    static Baseline fit(const Sums& sums, int a, int b)
    {
        const Sums::Window w = sums.window(a, b);
        return {w.xm, w.ym, w.sxx > 0.0 ? w.sxy / w.sxx : 0.0};
    }
};

/// Prefix sums of a series and of its squares: the least-squares line over
/// any window and the spread of the series about it, in O(1).
class LineStats
{
public:
    explicit LineStats(const std::vector<double>& v)
        : m_s(v.size() + 1, 0.0)
        , m_ks(v.size() + 1, 0.0)
        , m_ss(v.size() + 1, 0.0)
    {
        for (size_t i = 0; i < v.size(); ++i) {
            m_s[i + 1] = m_s[i] + v[i];
            m_ks[i + 1] = m_ks[i] + double(i) * v[i];
            m_ss[i + 1] = m_ss[i] + v[i] * v[i];
        }
    }

    /// The spread of the series about its least-squares line over [a, b).
    double spread(int a, int b) const
    {
        const Moments m = moments(a, b);
        if (m.n < 4)
            return 0.0;
        const double rss = m.syy - m.sy * m.sy / m.n - m.sxy * m.sxy / m.sxx;
        return std::sqrt(std::max(0.0, rss) / (m.n - 2.0));
    }

    /// The spread of the series over [a, b) about the line through its mean
    /// with slope @p slope.
    double spreadAbout(int a, int b, double slope) const
    {
        const Moments m = moments(a, b);
        if (m.n < 4)
            return 0.0;
        const double rss = m.syy - m.sy * m.sy / m.n - 2.0 * slope * m.sxy + slope * slope * m.sxx;
        return std::sqrt(std::max(0.0, rss) / (m.n - 1.0));
    }

private:
    /// Sums over [a, b): of the series, of its squares, and of its product
    /// with the distance from the window's middle, whose own sum of squares
    /// is sxx.
    struct Moments
    {
        double n, sy, sxy, sxx, syy;
    };

    Moments moments(int a, int b) const
    {
        Moments m{};
        m.n = double(b - a);
        if (m.n < 4)
            return m;
        m.sy = m_s[size_t(b)] - m_s[size_t(a)];
        const double sky = m_ks[size_t(b)] - m_ks[size_t(a)];
        m.syy = m_ss[size_t(b)] - m_ss[size_t(a)];
        const double xm = 0.5 * double(a + b - 1);
        m.sxy = sky - xm * m.sy;
        m.sxx = m.n * (m.n * m.n - 1.0) / 12.0;
        return m;
    }

    std::vector<double> m_s;
    std::vector<double> m_ks;
    std::vector<double> m_ss;
};

// A pulse length in whole samples, and one more: the span a pulse's
// reading covers.
int wholePulseSamples(double pulseSamples)
{
    return int(std::ceil(std::max(1.0, pulseSamples))) + 1;
}

class Detector
{
public:
    Detector(const float* y, int n, const DetectorSettings& s, const std::atomic_bool* cancel)
        : y(y)
        , n(n)
        , s(s)
        , cancel(cancel)
        , sums(y, n)
    {
        W = std::max(1.0, s.pulseSamples);
        pulseExact = s.pulseSamples > 0.0 ? s.pulseSamples : 1.0;
        T = wholePulseSamples(s.pulseSamples);
        A = std::max(1, int(W / 2.0)) | 1;
        M1 = std::max(2 * T, 8);
        M2 = 8 * M1;
        M3 = 4 * M2;
        maxSpan = std::max(100 * T, 200);
    }

    DetectionResult run()
    {
        DetectionResult result;
        smooth();
        estimateSampleNoise(n);
        checkCancel();
        findNoiseFloor(result);
        // The noise of the samples within the fibre: a block that holds its
        // end would otherwise read the noise past it, and the trace's last
        // fall into that noise (see lastFall()) would read as noise of dBs.
        if (!signalOpen && signalEnd >= 0)
            estimateSampleNoise(lastFall() + 1);
        checkCancel();
        findInitialPeak();
        findSearchEnd();
        estimateCorrelation();
        // A launch that saturated the receiver holds the trace's top past
        // the front reflection: the launch's dead zone lasts until the
        // backscatter comes down from it.
        int launchEnd = initialPeak + T + A / 2 + 1;
        // Its highest smoothed sample may lie anywhere on that plateau, and
        // where the backscatter after the launch stands close to the limit,
        // a pulse length after it may lie past a short fibre's end: there
        // the pulse is over a pulse length after the plateau's first sample,
        // when the backscatter after it holds within the end threshold of
        // the limit for a pulse length.
        const int launchStart = limitStart(initialPeak, 0);
        if (launchStart < initialPeak) {
            int end = launchStart + T + A / 2 + 1;
            while (end < searchEnd && ys[size_t(end)] >= topLevel - topTolerance())
                ++end;
            if (end + T <= n && levelDb(end, end + T) >= topLevel - double(s.endDropThreshold))
                launchEnd = std::min(launchEnd, end);
        }
        while (launchEnd < searchEnd && ys[size_t(launchEnd)] >= topLevel - topTolerance())
            ++launchEnd;
        // The smoothing carries the launch's plateau on for half its window
        // past its last sample. Where backscatter follows the plateau, that
        // smoothed fall onto it may be too shallow for the settling to tell
        // from the fibre: the dead zone lasts over it. (Not where the trace
        // falls more steeply than fibre, a recovery the settling follows,
        // nor where a reflection rises within a pulse length: the search
        // for it needs the backscatter before it.)
        const double flat = std::min(clipTolerance(), topTolerance());
        const auto onPlateau = [this, flat](int i) { return double(y[i]) >= top - flat; };
        if (onPlateau(initialPeak)) {
            int off = initialPeak;
            while (off < searchEnd && onPlateau(off))
                ++off;
            const int smoothed = std::min(searchEnd, off + A / 2);
            if (smoothed - off >= 4) {
                const Sums::Window w = sums.window(off, smoothed + 1);
                const double atLevel =
                    DbPerRelative * linearBlock[size_t(blockOf(off))] / std::max(linear[size_t(off)], 1e-30);
                const double levelNoise = std::min(sigmaAt(off), atLevel);
                const double slopeNoise = correlation * levelNoise * std::sqrt(12.0 / (w.n * (w.n * w.n - 1.0)));
                const double steep = s.sampleKm > 0.0 ? SteepFibre * s.sampleKm : 0.0;
                const double rise = std::max(double(s.reflectionHeightThreshold), PeakSigmas * levelNoise);
                if (w.sxy / w.sxx >= -(steep + SettleSigmas * slopeNoise) && !risesWithin(off, std::min(n, off + T), rise))
                    launchEnd = std::max(launchEnd, smoothed);
            }
        }
        findFirstOverdrive(launchEnd);
        // The launch's dead zone ends before the next reflection rises out
        // of its fall: a long pulse that holds the receiver at its limit
        // over most of a short fibre leaves only a little backscatter
        // between the launch and the end, too little for the windows that
        // follow a tail, and settling across the end's rise would take the
        // whole fibre into the launch.
        initialSettled = settleAfter(launchEnd, initialPeak, fibreSlopeAfter(launchEnd), riseAfter(launchEnd));
        medianFibreSlope = fibreMedianSlope(initialSettled, searchEnd, std::max(2 * T, 16));
        findReflections();
        checkCancel();
        findFarReflections();
        checkCancel();
        findGhostCandidates();
        findEnd();
        endInsideLastReflection();
        findSteps();
        measureFarReflections();
        checkCancel();
        assemble(result);
        return result;
    }

private:
    void checkCancel(int i = 0) const
    {
        if ((i & 4095) == 0 && cancel && cancel->load(std::memory_order_relaxed))
            throw Cancelled();
    }

    // Moving average of A samples, centred; shrinks at the edges.
    void smooth()
    {
        ys.resize(size_t(n));
        const int h = A / 2;
        for (int i = 0; i < n; ++i) {
            const int a = std::max(0, i - h);
            const int b = std::min(n, i + h + 1);
            ys[size_t(i)] = sums.mean(a, b);
        }
        smoothStats = std::make_unique<LineStats>(ys);
        // Each sample less the mean of its two neighbours, scaled to one
        // sample's noise: over any stretch, the noise of single samples as
        // the blocks' estimate and the correlation factor take it.
        std::vector<double> against(size_t(n), 0.0);
        for (int i = 1; i + 1 < n; ++i)
            against[size_t(i)] = (double(y[i]) - 0.5 * (double(y[i - 1]) + double(y[i + 1]))) / std::sqrt(1.5);
        neighbourStats = std::make_unique<LineStats>(against);
    }

    // Per block: the spread of each sample against its neighbours (for the
    // window statistics, with the correlation factor), of each sample and of
    // each smoothed sample against the samples a pulse length away (the
    // noise of one reading, for the signal-to-noise limit and the peak
    // thresholds). The noise may grow along the trace.
    void estimateSampleNoise(int limit)
    {
        block = std::max(512, 8 * M1);
        sigmaBlock = blockSpreads([this](int i) { return double(y[i]); }, 1, limit, &rawSpreads[0]);
        sampleSigmaBlock = blockSpreads([this](int i) { return double(y[i]); }, std::max(2, T), limit, &rawSpreads[1]);
        sigmaSmoothBlock = blockSpreads([this](int i) { return ys[size_t(i)]; }, std::max(2, T), limit, &rawSpreads[2]);
    }

    // The spread of one sample of @p value per block, against the mean of
    // the samples @p k before and after it. At k = 1 a tail's curvature does
    // not count, but noise that the receiver's bandwidth spreads over
    // neighbouring samples is missed (the window statistics make up for it
    // with the correlation factor); at a pulse length that noise counts in
    // full.
    template<typename Value>
    std::vector<double> blockSpreads(const Value& value, int k, int limit = -1, std::vector<double>* raws = nullptr) const
    {
        const int blocks = (n + block - 1) / block;
        std::vector<double> out(size_t(blocks), 0.0);
        const double norm = std::sqrt(1.5);
        const int last = limit < 0 ? n : std::min(n, limit);
        // Blocks that end before the limit read as they did without it.
        const bool reuse = raws && raws->size() == size_t(blocks);
        for (int b = 0; b < blocks; ++b) {
            const int lo = std::max(k, b * block);
            const int hi = std::min(last - k, (b + 1) * block);
            if (reuse && (b + 1) * block <= last - k) {
                out[size_t(b)] = (*raws)[size_t(b)];
                continue;
            }
            // At most 256 residuals a block: enough for its spread.
            const int stride = std::max(1, block / 256);
            std::vector<double> r;
            r.reserve(size_t(std::max(0, hi - lo) / stride + 1));
            for (int i = lo; i < hi; i += stride)
                r.push_back(value(i) - 0.5 * (value(i - k) + value(i + k)));
            if (r.size() >= 16)
                out[size_t(b)] = robustSpread(std::move(r), true) / norm;
            else if (b > 0)
                out[size_t(b)] = out[size_t(b - 1)];
        }
        // A block that an event's peak and tail fill for the most part reads
        // high; the median with its neighbours tells the noise there (it
        // changes slowly, and may grow steadily along the trace).
        const std::vector<double> raw = out;
        if (raws)
            *raws = raw;
        for (int b = 1; b + 1 < blocks; ++b) {
            double three[3] = {raw[size_t(b - 1)], raw[size_t(b)], raw[size_t(b + 1)]};
            std::sort(three, three + 3);
            out[size_t(b)] = three[1];
        }
        if (blocks >= 2) {
            out[0] = std::min(raw[0], raw[1]);
            out[size_t(blocks - 1)] = std::min(raw[size_t(blocks - 1)], raw[size_t(blocks - 2)]);
        }
        return out;
    }
    int blockOf(int i) const { return std::min(std::max(i, 0), n - 1) / block; }
    double sigmaAt(int i) const { return sigmaBlock[size_t(blockOf(i))]; }
    double sigmaSmoothAt(int i) const { return sigmaSmoothBlock[size_t(blockOf(i))]; }
    double linearSmoothSigmaAt(int i) const { return linearSmoothBlock[size_t(blockOf(i))]; }

    // The noise floor in linear power (the trace's levels are 5 log10 of
    // it): the trimmed mean and spread of the tail, so that a ghost or a
    // burst there does not raise it and a quantised floor still has a
    // spread. The signal ends with the last long stretch of the running mean
    // above the floor: an isolated peak beyond it (a reflection in buried
    // fibre, a ghost, a burst) does not make the backscatter go on.
    void findNoiseFloor(DetectionResult& result)
    {
        top = *std::max_element(y, y + n);
        linear.assign(static_cast<size_t>(n), 0.0);
        linearSums.assign(static_cast<size_t>(n) + 1, 0.0);
        for (int i = 0; i < n; ++i) {
            linear[size_t(i)] = std::pow(10.0, (double(y[i]) - top) / 5.0);
            linearSums[size_t(i) + 1] = linearSums[size_t(i)] + linear[size_t(i)];
        }
        tailBegin = noiseTailBegin();
        const int tail = n - tailBegin;
        std::vector<double> v(linear.end() - tail, linear.end());
        std::sort(v.begin(), v.end());
        v.resize(v.size() - v.size() / 20);
        double mean = 0.0;
        for (double x : v)
            mean += x;
        mean /= double(v.size());
        double var = 0.0;
        for (double x : v)
            var += (x - mean) * (x - mean);
        const double sigma = std::sqrt(var / double(std::max<size_t>(1, v.size() - 1)));
        // The spread of the floor smoothed as the peaks are judged.
        std::vector<double> smoothed;
        for (int i = n - tail; i < n; ++i)
            smoothed.push_back(smoothedLinear(i));
        floorPeakSigma = clippedGaussianSpread(smoothed);
        floorSmoothSigma = robustSpread(std::move(smoothed));
        // Where buried backscatter lifts the readings off a clipped floor,
        // the noise spreads more than in the tail: peaks there are judged
        // against the spread where they stand.
        linearSmoothBlock = blockSpreads([this](int i) { return smoothedLinear(i); }, std::max(2, T));
        const int as = std::max(2 * T, 16);
        // Receiver noise comes in bursts longer than the averaging window, so
        // the floor is held against the spread of single samples.
        floorLinear = std::max(mean + 5.0 * sigma, 2.0 * mean);
        tailSigma = sigma;
        // A tail that stands far above its own spread is backscatter, not
        // noise: the fibre goes on past the trace's last sample. A floor
        // that the converter clips at one step has no spread either, but
        // most of its readings are that one lowest value.
        const float lowest = *std::min_element(y + n - tail, y + n);
        const int atLowest = int(std::count(y + n - tail, y + n, lowest));
        if (mean > TailSignalToNoise * sigma && 2 * atLowest < tail) {
            signalOpen = true;
            signalEnd = n - 1;
            lastClear = signalEnd;
            result.signalEnd = signalEnd;
            floorLevel = -std::numeric_limits<double>::infinity();
            floorLinear = 0.0;
            result.noiseFloor = std::numeric_limits<float>::quiet_NaN();
            linearBlock = blockSpreads([this](int i) { return linear[size_t(i)]; }, std::max(2, T));
            return;
        }
        floorLevel = top + 5.0 * std::log10(std::max(floorLinear, 1e-30));
        result.noiseFloor = float(top + 5.0 * std::log10(std::max(mean, 1e-30)));
        floorMean = mean;
        // Running mean of the linear power over as samples, ending at i,
        // against a lower mark than single peaks: noise alone does not hold
        // above it over a long stretch.
        // The spread is the local one: the noise may grow along the trace.
        linearBlock = blockSpreads([this](int i) { return linear[size_t(i)]; }, std::max(2, T));
        // (A floor without spread, clipped at one converter step, must not
        // rise above it by the running sum's rounding.)
        // A block that holds a long pulse's whole fall from the receiver's
        // limit (a short trace has one block) reads that fall as its
        // spread: the floor's own spread bounds it. A block where the
        // converter reads a third of the samples or more at next to no
        // power (a quiet floor, its noise in bursts of a few samples) has
        // no spread its robust measure can read: there the floor's own is
        // the least, or the noise past an end holds the running mean above
        // the floor to the trace's end. (Elsewhere a block's noise may be
        // less than the floor's: it may grow along the trace.)
        std::vector<int> atBottom(linearBlock.size(), 0);
        for (int i = 0; i < n; ++i)
            atBottom[size_t(blockOf(i))] += linear[size_t(i)] < BottomShare * mean ? 1 : 0;
        auto sustain = [&](int i) {
            const int b = blockOf(i);
            const int size = std::min(n, (b + 1) * block) - b * block;
            const double local = linearBlock[size_t(b)];
            const double spread = std::min(3 * atBottom[size_t(b)] >= size ? std::max(local, sigma) : local, NoiseSpreadBound * sigma);
            return mean + std::max(3.0 * spread, 1e-6 * mean);
        };
        std::vector<int> aboveSums(size_t(n) + 1, 0);
        std::vector<char> above(size_t(n), 0);
        double window = 0.0;
        for (int i = 0; i < n; ++i) {
            window += linear[size_t(i)];
            if (i >= as)
                window -= linear[size_t(i - as)];
            above[size_t(i)] = window / std::min(i + 1, as) > sustain(i);
            aboveSums[size_t(i) + 1] = aboveSums[size_t(i)] + above[size_t(i)];
        }
        // From @p from back: the last sample above the floor that ends a
        // long stretch mostly above it (-1 where none does).
        const int stretch = std::max(8 * T, 64);
        const auto lastStretchEnd = [&](int from) {
            for (int i = from; i >= 0;) {
                if (!above[size_t(i)]) {
                    --i;
                    continue;
                }
                const int a = std::max(0, i - stretch + 1);
                if (aboveSums[size_t(i) + 1] - aboveSums[size_t(a)] >= (4 * (i + 1 - a)) / 5 && i + 1 - a >= as)
                    return i;
                while (i >= 0 && above[size_t(i)])
                    --i;
            }
            return -1;
        };
        signalEnd = lastStretchEnd(n - 1);
        // The receiver's noise comes in bursts, and a few of them in a row
        // may hold the running mean up over such a stretch, past a stretch
        // as long mostly below the floor's mark. Backscatter does not come
        // back out of the noise so: the signal ends at the stretch before.
        while (signalEnd >= 0) {
            const int a = signalEnd - stretch + 1;
            const int gap = a - stretch;
            if (gap < 0 || 5 * (aboveSums[size_t(a)] - aboveSums[size_t(gap)]) > stretch)
                break;
            const int before = lastStretchEnd(gap - 1);
            if (before < 0)
                break;
            signalEnd = before;
        }
        // The running mean lags by its length: the signal ends within it, at
        // the last smoothed sample well above the floor (noise spikes of
        // single samples stay below that margin). Where none within it
        // stands there, bursts of the noise after the fall held the mean up
        // for its length: the last such sample lies further back (lastClear,
        // before which findEnd() looks for the fall into the noise), while
        // the signal's end stays at the window's first sample, as far as the
        // search for events reaches.
        lastClear = signalEnd;
        if (signalEnd >= 0) {
            const int first = std::max(0, signalEnd - as + 1);
            int last = -1;
            for (int i = signalEnd; i >= std::max(0, first - stretch) && last < 0; --i)
                if (ys[size_t(i)] > floorLevel + 1.5)
                    last = i;
            signalEnd = last >= first ? last : first;
            lastClear = last >= 0 ? last : first;
        }
        result.signalEnd = signalEnd;
    }

    // The first sample of the tail the noise floor is taken from: the last
    // max(4T, n/20, 64) samples, at most half the trace, and none before
    // the trace, after the launch, first comes within 3 dB of its last
    // stretch. On a short trace that a long pulse fills for the most part
    // (the launch's plateau and the receiver's recovery after it) the noise
    // lies only after that fall; a fixed share of the trace would hold the
    // plateau's end and read dBs of it as noise.
    int noiseTailBegin() const
    {
        const int tail = std::min(n / 2, std::max({4 * T, n / 20, 64}));
        const int w = std::min(tail, std::max(32, T / 2));
        const auto windowMean = [this, w](int a) { return (linearSums[size_t(a + w)] - linearSums[size_t(a)]) / double(w); };
        // Within 3 dB of the last stretch, by the mean of a window of it.
        const double reach = TailFallFactor * windowMean(n - w);
        const int launch = int(std::max_element(y, y + std::min(n, 3 * T + A + 1)) - y);
        int down = launch;
        while (down < n - w && windowMean(down) > reach)
            ++down;
        return std::min(std::max(n - tail, down), n - w);
    }

    // Where the trace's last fall into the noise begins: back from the
    // signal's end, the last sample before which the smoothed trace falls
    // by no more than any fibre does. That fall is the end's pulse leaving
    // the fibre and, after a reflection that drove the receiver past its
    // limit, the receiver's recovery: tens of dB over a few pulse lengths
    // of a long pulse, which the spread against samples a pulse length
    // away would take for noise.
    int lastFall() const
    {
        int at = signalEnd;
        if (!(s.sampleKm > 0.0))
            return at;
        const double steepest = SteepestFibre * s.sampleKm;
        while (at > 0 && ys[size_t(at - 1)] - ys[size_t(at)] > steepest)
            --at;
        return at;
    }

    double smoothedLinear(int j) const
    {
        const int h = A / 2;
        const int a = std::max(0, j - h);
        const int b = std::min(n, j + h + 1);
        return (linearSums[size_t(b)] - linearSums[size_t(a)]) / double(b - a);
    }

    // The level the receiver saturates at, were it reached: the trace's
    // highest smoothed level; samples within the noise of it stand there,
    // though never half a dB below it. The first block's noise may hold a
    // short trace's whole launch and fall, and the noise floor's: the noise
    // in linear power, which the level does not change, is taken at the
    // top's level where it is less (backscatter within a few tenths of a dB
    // of the limit is no limit).
    double topTolerance() const
    {
        const double atTop = DbPerRelative * linearSmoothSigmaAt(0) / std::pow(10.0, (topLevel - top) / 5.0);
        return std::clamp(3.0 * std::min(sigmaSmoothAt(0), atTop), 0.02, TopToleranceLimit);
    }

    // The noise of one smoothed sample in dB at sample @p i: the block's,
    // unless that is the noise floor's (a block that holds a short trace's
    // fall into the noise reads the dBs the noise spreads by there, and
    // would hide a rise of dBs on a backscatter far above it); then the
    // noise in linear power, which the level does not change, at this
    // sample's level.
    double levelSigmaSmoothAt(int i) const
    {
        const double sigma = sigmaSmoothAt(i);
        const double power = smoothedLinear(i);
        if (sigma <= FloorNoiseDb || !(power > 0.0))
            return sigma;
        return std::min(sigma, DbPerRelative * linearSmoothSigmaAt(i) / power);
    }

    // The launch reflection: the highest point near the start.
    void findInitialPeak()
    {
        topLevel = *std::max_element(ys.begin(), ys.end());
        // Within the launch's own pulse and the smoothing. A connector or a
        // short fibre's end may follow within a pulse length or two and
        // stand higher: the launch is over where the trace has come down
        // from it and rises again, each by more than a reflection's height
        // and the noise, and what rises then is the next reflection.
        const int search = std::min(n - 1, 2 * T + A);
        int best = 0, low = -1;
        for (int i = 1; i <= search; ++i) {
            const double drop = std::max(double(s.reflectionHeightThreshold), PeakSigmas * levelSigmaSmoothAt(i));
            if (low < 0) {
                if (ys[size_t(i)] > ys[size_t(best)])
                    best = i;
                else if (ys[size_t(best)] - ys[size_t(i)] > drop)
                    low = i;
            } else if (ys[size_t(i)] < ys[size_t(low)]) {
                low = i;
            } else if (ys[size_t(i)] - ys[size_t(low)] > drop) {
                break;
            }
        }
        initialPeak = best;
    }

    // Mean linear power of [a, b), relative to the trace's top.
    double linearMean(int a, int b) const
    {
        a = std::max(0, a);
        b = std::min(n, b);
        return b > a ? (linearSums[size_t(b)] - linearSums[size_t(a)]) / double(b - a) : 0.0;
    }

    // Mean level (dB) of [a, b) taken in linear power, so that single
    // clipped or deep noise samples do not pull it down.
    double levelDb(int a, int b) const
    {
        a = std::max(0, a);
        b = std::min(n, b);
        if (b <= a)
            return levelOfPower(linear[size_t(std::min(a, n - 1))]);
        return levelOfPower((linearSums[size_t(b)] - linearSums[size_t(a)]) / double(b - a));
    }

    // The level (dB) of a linear power relative to the trace's top.
    double levelOfPower(double power) const { return top + 5.0 * std::log10(std::max(power, 1e-30)); }

    // The spread of single samples about the least-squares line over
    // [a, b), robustly: the noise where a line is drawn, whatever the noise
    // of the block around it (which may hold the noise past the fibre end).
    double lineSpread(int a, int b) const
    {
        a = std::max(0, a);
        b = std::min(n, b);
        if (b - a < 4)
            return 0.0;
        std::vector<double> residuals;
        residuals.reserve(size_t(b - a));
        for (int i = a; i < b; ++i)
            residuals.push_back(double(y[i]) - sums.lineAt(a, b, i));
        return robustSpread(std::move(residuals), true);
    }

    // The end of the loss and reflection search: the first noise block whose
    // per-sample noise says the backscatter is within MinimumSnr noise
    // spreads of the noise, or the end of the signal.
    void findSearchEnd()
    {
        searchEnd = signalEnd >= 0 ? std::min(n - 1, signalEnd + T) : n - 1;
        const double limit = DbPerRelative / MinimumSnr;
        for (int k = (initialPeak + 4 * T) / block; k < int(sampleSigmaBlock.size()); ++k) {
            if (sampleSigmaBlock[size_t(k)] > limit) {
                // A block that holds the fibre's end and the noise after it
                // reads as noisy throughout: the search goes on within it as
                // long as the backscatter stands out of the noise beyond it.
                int at = k * block;
                if (!signalOpen && tailSigma > 0.0) {
                    const int blockEnd = std::min(n, (k + 1) * block);
                    while (at < blockEnd && smoothedLinear(at) >= MinimumSnr * tailSigma)
                        ++at;
                }
                searchEnd = std::min(searchEnd, std::max(initialPeak + 4 * T, at));
                break;
            }
        }
    }

    // Standard deviation of Sums::step(i, m, T) for white sample noise: the
    // two means and the common slope carried over the distance between the
    // windows.
    double whiteStepNoise(int i, int m) const
    {
        const double sigma = std::max(sigmaAt(i - m), sigmaAt(i + T + m - 1));
        const double md = double(m);
        const double d = md + double(T);
        const double variance = 2.0 / md + 6.0 * d * d / (md * (md * md - 1.0));
        return sigma * std::sqrt(variance);
    }
    double stepNoise(int i, int m) const { return correlation * whiteStepNoise(i, m); }

    // How much more the means of windows vary than white noise of the
    // samples' spread would make them (the receiver's bandwidth makes
    // neighbouring samples move together): the robust spread of the step
    // statistic at the fine window against its white-noise value.
    void estimateCorrelation()
    {
        correlation = 1.0;
        const int lo = initialPeak + 4 * T + M1;
        const int hi = searchEnd - T - M1;
        const int stride = std::max(1, M1 / 2);
        std::vector<double> ratios;
        for (int i = lo; i <= hi; i += stride) {
            const double white = whiteStepNoise(i, M1);
            if (white > 0.0)
                ratios.push_back(sums.step(i, M1, T) / white);
        }
        if (ratios.size() >= 16)
            correlation = std::min(30.0, std::max(1.0, robustSpread(std::move(ratios))));
    }

    // The first sample from @p from on where the trace is back on a straight
    // backscatter line: the mean of a window there lies no higher than the
    // noise of the line fitted to the two windows after it allows, and that
    // line runs with the fibre's slope @p slope (the backscatter's before
    // the event; NaN to leave it unchecked): a tail fading into the noise
    // beyond the fibre end is straight in dB too, but far steeper. A
    // receiver's recovery tail (the trace decaying onto the backscatter over
    // many pulse lengths after a strong reflection) stays part of the event
    // before it; the search gives up a long tail's length after @p peak.
    int settleAfter(int from, int peak, double slope = std::numeric_limits<double>::quiet_NaN(),
                    int bound = std::numeric_limits<int>::max()) const
    {
        // At the fine window first, then at one four times as long, whose
        // smaller noise shows the last of a tail that the fine one no longer
        // can.
        const int m = std::max(M1, 16);
        const int limit = std::min({n, bound, std::max(from, peak + std::max(200 * T, 2000)) + 12 * m});
        const int fine = settleAt(from, slope, m, limit);
        // Back on the line at once: no tail to follow further. (Long windows
        // on a trace without a tail only reach across the next event.)
        if (fine < from + std::max(1, m / 4))
            return fine;
        // The long windows stay short of the next reflection's rise.
        const int base = std::min(limit, fine + m);
        int rise = base;
        const double h = double(s.reflectionHeightThreshold);
        while (rise < limit
               && ys[size_t(rise)] - sums.lineAt(fine, base, rise) <= std::max(h, PeakSigmas * sigmaSmoothAt(rise)))
            ++rise;
        return settleAt(fine, slope, 4 * m, rise);
    }

    int settleAt(int from, double slope, int m, int limit) const
    {
        const int stride = std::max(1, m / 4);
        const double md = double(2 * m);
        int at = from;
        for (; at + 3 * m <= limit; at += stride) {
            checkCancel(at);
            const double excess = sums.mean(at, at + m) - sums.lineAt(at + m, at + 3 * m, double(at) + 0.5 * double(m - 1));
            const double sigma = correlation * sigmaAt(at);
            const double sd = sigma * std::sqrt(4.875 / double(m));
            // A trace above the line keeps the event going; one below it is
            // no tail (the line ahead runs across the next event's loss).
            const double tolerance = std::max(SettleSigmas * sd, SettleFloor);
            if (excess > tolerance)
                continue;
            if (excess < -tolerance)
                break;
            if (!std::isnan(slope)) {
                const Sums::Window w = sums.window(at + m, at + 3 * m);
                const double slopeNoise = sigma * std::sqrt(12.0 / (md * (md * md - 1.0)));
                if (std::fabs(w.sxy / w.sxx - slope) > SettleSigmas * slopeNoise + 0.5 * std::fabs(slope))
                    continue;
            }
            break;
        }
        return std::min(n - 1, at);
    }

    // Whether a sample in [@p a, @p b) stands more than @p height above
    // the lowest one before it.
    bool risesWithin(int a, int b, double height) const
    {
        double lowest = std::numeric_limits<double>::infinity();
        for (int i = a; i < b; ++i) {
            if (double(y[i]) > lowest + height)
                return true;
            lowest = std::min(lowest, double(y[i]));
        }
        return false;
    }

    // The first sample after @p from that rises out of the trace's fall by
    // more than a reflection's height (or the noise's): the next
    // reflection's rise; the last sample searched when none comes.
    int riseAfter(int from, double least = 0.0) const
    {
        // (The noise is that where the trace lies lowest: the block of the
        // rise may hold the reflection itself. A rise by more than @p least
        // to that far above the noise floor is no noise: a block that holds
        // a long pulse's events reads their steps as dBs of noise.)
        int rise = std::min(from, n - 1);
        int lowest = rise;
        const int last = std::min(n, searchEnd + 1);
        while (rise + 1 < last) {
            ++rise;
            if (ys[size_t(rise)] < ys[size_t(lowest)])
                lowest = rise;
            const double height = least > 0.0 && ys[size_t(rise)] > floorLevel + least
                ? std::max(least, double(s.reflectionHeightThreshold))
                : std::max({least, double(s.reflectionHeightThreshold), PeakSigmas * levelSigmaSmoothAt(lowest)});
            if (ys[size_t(rise)] > ys[size_t(lowest)] + height)
                return rise;
        }
        return rise;
    }

    // After a reflection that drove the receiver to its limit (peak at
    // @p peak), the first sample from @p from on where its recovery is
    // over: the trace no longer falls faster than fibre from one stretch to
    // the next by more than a few hundredths of a dB (or its noise), the
    // stretches growing with the distance already followed (a recovery
    // slows as it goes on, and its level wanders over stretches of tens of
    // metres). Settling by windows of a few pulse lengths stops on such a
    // recovery wherever its wander holds it level for a while, and a loss
    // measured from there is off by dBs. The stretches stay short of the
    // next reflection's rise.
    int recovered(int from, int peak) const
    {
        const double fibreSlope = std::isfinite(medianFibreSlope) ? std::fabs(medianFibreSlope) : 0.0;
        const int rise = riseAfter(from);
        int at = from;
        for (;;) {
            checkCancel(at);
            const int length = std::max({4 * T, 16, (at - peak) / 2});
            if (at + 2 * length > rise)
                return at;
            const double first = levelDb(at, at + length);
            const double second = levelDb(at + length, at + 2 * length);
            const double noise = correlation * sigmaAt(at + length) * std::sqrt(2.0 / double(length));
            if (first - second <= fibreSlope * double(length) + std::max(RecoveredFall, SettleSigmas * noise))
                return at;
            at += length / 2;
        }
    }

    // The fibre's slope over a long stretch some way after @p peak (where
    // the launch's dead zone is long over); NaN when the trace is too short.
    double fibreSlopeAfter(int peak) const
    {
        const int a = peak + 20 * T;
        return fibreMedianSlope(a, std::min(searchEnd, a + 8 * maxSpan), std::max(2 * M1, 16));
    }

    // The first sample after the launch's dead zone (from @p from on) at
    // the receiver's limit, where a trace shows one (see assemble()); the
    // trace's length when none does.
    void findFirstOverdrive(int from)
    {
        firstOverdrive = n;
        if (std::count(y, y + n, float(top)) < 2)
            return;
        for (int i = std::max(0, from); i < n; ++i) {
            if (double(y[i]) == top) {
                firstOverdrive = i;
                return;
            }
        }
    }

    // The median slope of medianSlope() over the fibre within [a, b): short
    // of the first reflection that drove the receiver to its limit, where
    // that leaves stretches enough. The receiver's recovery after such a
    // reflection falls far more steeply than any fibre, over hundreds of
    // metres at short pulses, and would tilt the median of a short fibre;
    // fibre behind the reflection has the attenuation of the fibre before.
    // The stretches are @p length long, or longer where the samples' noise
    // would make the slope of so short a stretch spread by more than a
    // fraction of the steepest fibre's (short pulses finely sampled): a
    // median of slopes that spread far beyond the fibre's own moves with
    // the few stretches a tail or a loss tilts.
    double fibreMedianSlope(int a, int b, int length) const
    {
        const int clear = std::min(b, firstOverdrive - T);
        if (clear - a >= 8 * length)
            b = clear;
        if (s.sampleKm > 0.0) {
            const double sigma = correlation * sigmaAt((a + b) / 2);
            const double bound = SlopeSpreadShare * SteepestFibre * s.sampleKm;
            const auto spread = [sigma](int m) {
                const double md = double(m);
                return sigma * std::sqrt(12.0 / (md * (md * md - 1.0)));
            };
            while (spread(length) > bound && 2 * length * 8 <= b - a)
                length *= 2;
        }
        return medianSlope(a, b, length);
    }

    // The median of the slopes of stretches of @p length within [a, b),
    // overlapping by half: the few that an event falls into (a loss or a
    // reflection) do not tilt the fibre's slope. NaN for fewer than three.
    double medianSlope(int a, int b, int length) const
    {
        std::vector<double> slopes;
        for (int from = a; from + length <= b; from += length / 2) {
            const Sums::Window w = sums.window(from, from + length);
            slopes.push_back(w.sxy / w.sxx);
        }
        if (slopes.size() < 3)
            return std::numeric_limits<double>::quiet_NaN();
        return median(std::move(slopes));
    }

    // The line of @p slope through the mean level of [a, b).
    Baseline fibreLine(int a, int b, double slope) const { return {0.5 * double(a + b - 1), sums.mean(a, b), slope}; }

    void findReflections()
    {
        const int gap = 1;
        const int mb = std::max(4 * T, 16);
        const int minimum = std::max(T, 8);
        const int maxRun = int(std::ceil(W)) + 2 * A + 2 * T;
        const int last = searchEnd;
        // The baseline is the line over the backscatter before the
        // candidate, never reaching into the previous event.
        int clean = initialSettled;
        int i = clean + minimum + gap;
        // A reflection that drives the receiver to its limit stands out
        // against any line before it: one within a pulse length of the
        // launch's dead zone (a connector just past the launch, at a long
        // pulse) is looked at from a shorter stretch of backscatter on.
        // Its raw rise may begin within half the smoothing window before
        // the first sample at the limit, where the smoothed trace does not
        // yet stand out: the line before it ends short of that rise until
        // the smoothed trace reaches the plateau.
        int riseAt = -1;
        for (int j = clean + 8 + gap; j < std::min(i, n); ++j) {
            if (atLimit(j)) {
                i = j;
                riseAt = j;
                break;
            }
        }
        // Up to this sample the line over the window is not the
        // backscatter's (it carries the slope of a loss within it, as a
        // long pulse's window reaches across one): candidates there are
        // judged against the fibre's own slope through the level just before
        // them.
        int fibreLineUntil = -1;
        std::vector<std::pair<int, int>> echoes;
        while (i <= last) {
            checkCancel(i);
            const int fa = std::max(i - gap - mb, clean);
            const int beforeRise = riseAt - gap - A / 2;
            const bool nearRise = riseAt >= 0 && i <= riseAt + A && beforeRise - fa >= 8;
            const int fb = nearRise ? std::min(i - gap, beforeRise) : i - gap;
            // Against the noise of the smoothed trace about the baseline
            // itself: the block's may be far off where the noise changes
            // quickly along the trace (the far end of a long pulse, the
            // noise past the fibre's end within the same block). The spread
            // of a few dozen samples is itself uncertain by a fifth or more,
            // and a quiet stretch just before a bump of the noise would make
            // the bump a reflection: the spread over a stretch four times as
            // long behind it (clear of the event before) counts as well.
            // The spread ends where the smoothing starts to reach the
            // candidate: a long pulse's rise, smoothed over many samples,
            // would raise the threshold with the trace.
            const int sb = std::max(fa, i - gap - A / 2);
            int la = std::max(sb - 4 * mb, clean);
            // (Where an echo of a strong reflection before would lie, its
            // pulse lifts that stretch: it starts after it.)
            for (const auto& e : echoes)
                if (e.first < sb && e.second > la)
                    la = std::min(sb, e.second);
            const double spread = sb - fa >= 16
                ? std::max(smoothStats->spread(fa, sb), sb - la > sb - fa ? smoothStats->spread(la, sb) : 0.0)
                : sigmaSmoothAt(i);
            const bool onFibreLine = i < fibreLineUntil;
            const int levelFrom = std::max(fa, fb - std::max(T, 16));
            // On the fibre's line the noise is that of the stretch its level
            // comes from, about that line: the window's spread holds the
            // loss that tilted its line, and a stretch that does not run with
            // the fibre's slope (a receiver's recovery, wandering about its
            // course) carries the line less surely.
            const double noise =
                onFibreLine && sb - levelFrom >= 16 ? smoothStats->spreadAbout(levelFrom, sb, medianFibreSlope) : spread;
            const Baseline line = onFibreLine ? fibreLine(levelFrom, fb, medianFibreSlope) : Baseline::fit(sums, fa, fb);
            const auto base = [&line](int j) { return line.at(j); };
            // The excess is the smoothed sample's height above the baseline
            // carried to it, and that line is noisy too: its level (and, for
            // a fitted line, its slope) come from the same few dozen samples
            // and are carried past their middle. Its noise there (the window
            // statistics' own, with the correlation factor) adds to the
            // sample's. (The samples' noise, like the spread, is taken short
            // of where the smoothing reaches the candidate: a long pulse's
            // rise bends the samples there. Each sample is held against its
            // neighbours, the next one too: the stretch ends a sample
            // earlier, or a rise's first sample lifts that noise tenfold
            // where the trace is quiet, and hides the rest of the rise.)
            const int nb = sb - 1;
            const double sampleNoise = sb - fa >= 16
                ? std::max(neighbourStats->spread(fa, nb), nb - la > nb - fa ? neighbourStats->spread(la, nb) : 0.0)
                : sigmaAt(i);
            double lineNoise = 0.0;
            if (onFibreLine) {
                lineNoise = correlation * sampleNoise / std::sqrt(double(std::max(1, fb - levelFrom)));
            } else {
                const Sums::Window window = sums.window(fa, fb);
                const double carried = double(i) - window.xm;
                lineNoise = correlation * sampleNoise * std::sqrt(1.0 / window.n + carried * carried / window.sxx);
            }
            double h = std::max(double(s.reflectionHeightThreshold), PeakSigmas * std::hypot(noise, lineNoise));
            const double excess = ys[size_t(i)] - base(i);
            if (excess <= h) {
                // Where the backscatter stands hardly above the noise its
                // readings spread by decibels and their logarithm is far
                // from Gaussian: there a peak is judged in linear power
                // against the level before it, as beyond the search end
                // (the level's own noise counts too; on a falling trace the
                // level before lies above the backscatter at the peak).
                bool stands = false;
                // A reflection's rise may span two samples: the first may
                // stand only part of the way up (though as high as any
                // reflection must), and the line of the next sample would
                // take it in, lifted by a good share of it where the line
                // holds a few dozen samples at most. Held against this
                // line, the next stands out.
                if (mb <= 32 && excess > std::max(0.5 * h, double(s.reflectionHeightThreshold)) && i + 1 < n)
                    stands = ys[size_t(i + 1)] - base(i + 1) > h;
                if (!stands && noise > FloorNoiseDb && excess > double(s.reflectionHeightThreshold) && fb - fa >= 8) {
                    const double level = (linearSums[size_t(fb)] - linearSums[size_t(fa)]) / double(fb - fa);
                    const double levelNoise =
                        correlation * linearBlock[size_t(blockOf(fb))] / std::sqrt(double(fb - fa));
                    stands = smoothedLinear(i) - level
                        > PeakSigmas * std::hypot(linearSmoothSigmaAt(i), levelNoise);
                }
                // Nor does noise drive the receiver to its limit past the
                // launch's dead zone: a reflection does, however little the
                // limit stands above the backscatter (at a long pulse, where
                // the bends of the trace near the limit read as noise).
                if (atLimit(i) && excess > double(s.reflectionHeightThreshold))
                    stands = true;
                if (!stands) {
                    ++i;
                    continue;
                }
                // Its run lasts while it stands half as high again.
                h = excess;
            }
            // Past a fibre's end the line before a candidate lies in the
            // noise, whose readings at the converter's bottom put dBs
            // between a burst and the line: there a reflection is judged as
            // beyond the search end, in linear power against the noise. (A
            // reflection that drives the receiver to its limit is one.)
            if (!atLimit(i) && !backscatterOver(fa, fb)
                && smoothedLinear(i) <= farPeakNeeds(i, linearMean(fa, fb))) {
                ++i;
                continue;
            }
            // A reflection returns the pulse: where the pulse spans several
            // samples the trace stands above the line before it for about
            // the pulse's length, and its height above the line, summed over
            // that length, comes to half the least height held over the
            // pulse at least. A bend of the trace (the smoothing's trend
            // turning, a slope changing) lifts it above the line for a few
            // samples only. (Samples below the line add nothing: a
            // reflection found late in its rise may reach the fall after it
            // within the pulse.)
            if (pulseExact >= 4.0 && !atLimit(i)) {
                const int span = std::min(n, i + int(std::lround(pulseExact)));
                double above = 0.0;
                for (int j = i; j < span; ++j)
                    above += std::max(0.0, ys[size_t(j)] - base(j));
                if (above < 0.5 * h * double(span - i)) {
                    ++i;
                    continue;
                }
            }
            // Where a saturated peak's tail ends in the next reflection's
            // rise: the lowest sample before it.
            int valley = -1;
            // A run above the frozen baseline: a reflection if it ends within
            // a pulse and the smoothing, or decays after it (a receiver
            // tail); a rise that holds is a gainer, left to the step search.
            int end = i;
            int peak = i;
            while (end < n && end - i <= maxRun && ys[size_t(end)] - base(end) > 0.5 * h) {
                if (ys[size_t(end)] > ys[size_t(peak)])
                    peak = end;
                ++end;
            }
            if (end - i > maxRun) {
                // Longer than a pulse: a peak with a receiver tail falls to
                // half its height soon after, a rise (a gainer) holds its
                // level. What remains of a tail is the settling's to find.
                // A peak that saturated the receiver holds the trace's top
                // for as long as its tail stays above the converter's
                // limit: the tail's fall is looked for after that plateau.
                const int plateau = limitEnd(peak);
                const bool saturated = plateau > peak || double(y[peak]) >= top - clipTolerance();
                // Such a tail is followed over many times the few dozen
                // samples the line before it was fitted over: that line's
                // slope, noisy at short pulses, would lift or sink it there
                // by dBs. The tail is held against the fibre's own slope
                // through the level before it.
                const Baseline tailLine = saturated && !onFibreLine && std::isfinite(medianFibreSlope)
                    ? fibreLine(levelFrom, fb, medianFibreSlope)
                    : line;
                const auto tailBase = [&tailLine](int j) { return tailLine.at(j); };
                const double peakExcess = ys[size_t(peak)] - tailBase(peak);
                // The limit may stand only a few dB above the backscatter:
                // a receiver recovering from it falls below the limit by
                // the end threshold, if not to half the peak's height.
                double half = 0.5 * peakExcess;
                if (saturated)
                    half = std::max(half, peakExcess - double(s.endDropThreshold));
                const int cap = std::min(n, std::max(i, plateau) + std::max(maxRun, 20 * T));
                int fall = end;
                // A tail decays from its peak; a trace that climbs higher
                // above the line is leaving a line that was not the
                // backscatter's (the slope of a loss just before).
                bool climbs = false;
                while (fall < cap && ys[size_t(fall)] - tailBase(fall) > half) {
                    climbs = climbs || ys[size_t(fall)] - tailBase(fall) > peakExcess + h;
                    ++fall;
                }
                if (climbs && !onFibreLine && std::isfinite(medianFibreSlope)) {
                    fibreLineUntil = i + maxRun;
                    continue;
                }
                if (fall >= cap || climbs) {
                    i = std::min(n, i + maxRun);
                    continue;
                }
                // The tail ends where the next reflection rises out of it
                // (a short fibre's end behind a connector that saturated)
                // back above the height it fell below, which its own
                // wander does not: at the lowest sample before that rise.
                end = fall;
                valley = -1;
                int lowest = end;
                while (end < cap && ys[size_t(end)] - tailBase(end) > 0.5 * h) {
                    if (ys[size_t(end)] < ys[size_t(lowest)])
                        lowest = end;
                    if (ys[size_t(end)] - tailBase(end) > half) {
                        end = valley = lowest;
                        break;
                    }
                    ++end;
                }
            }
            // Back from the peak to the last sample at the backscatter: the
            // smoothing starts the run up to half its window early, and a
            // noise excursion may start it earlier still.
            int start = std::min(i, peak);
            // At the backscatter: within the noise, or for a strong peak
            // within a tenth of its height (its rise is steep).
            const double low = std::max({h / 3.0, 3.0 * lineSpread(fa, fb),
                                         0.1 * (double(y[peak]) - base(peak))});
            // (From the first sample of the plateau at the receiver's limit
            // that holds the peak.)
            const int first = limitStart(peak, clean);
            for (int j = first; j >= std::max(clean, first - int(std::ceil(W)) - A - 2); --j) {
                start = j;
                if (double(y[j]) - base(j) <= low)
                    break;
            }
            DetectedEvent e;
            e.kind = DetectedEvent::Reflective;
            e.index = start;
            e.peak = peak;
            characterise(e, base);
            // A pulse shorter than a sample rises within one sample: the
            // reflection lies within the first sample off the backscatter,
            // which is where it is placed (the last one at the backscatter
            // lies wholly before it, up to a sample early).
            if (pulseExact < 1.0 && start < peak)
                e.index = start + 1;
            if (valley > peak) {
                // The tail runs into the next reflection: the dead zone
                // lasts to it, and the search goes on from there against
                // the tail before it.
                e.settled = valley;
                reflections.push_back(e);
                heights.push_back(ys[size_t(peak)] - base(peak));
                echoes = echoWindows(reflections.size() - 1, 0, n);
                clean = std::max(peak + 1, valley - minimum);
                i = valley + gap;
                continue;
            }
            const int after = std::min(n - 1, std::max(end, start + T) + A / 2 + 1);
            const int nextRise = riseAfter(after, double(s.endDropThreshold));
            e.settled = settleAfter(after, peak, line.slope, nextRise);
            if (double(y[peak]) >= top - clipTolerance())
                e.settled = recovered(e.settled, peak);
            reflections.push_back(e);
            heights.push_back(ys[size_t(peak)] - base(peak));
            echoes = echoWindows(reflections.size() - 1, 0, n);
            if (e.settled + minimum + gap >= nextRise && nextRise < searchEnd) {
                // Settled at the next reflection's rise: the search goes on
                // from there, against the stretch before it.
                clean = std::max(peak + 1, e.settled - minimum);
                i = std::max(e.settled, clean + 1) + gap;
                continue;
            }
            clean = e.settled;
            i = clean + minimum + gap;
        }
    }

    // How far below the trace's top a saturated peak may read: the top is
    // the highest single reading, and a pulse that fills less than the
    // smoothing's two samples reaches it only in part. (The noise of a
    // reading at the top is far below these 0.05 dB.)
    double clipTolerance() const
    {
        const double filled = std::min(2.0, std::max(1.0, pulseExact - 1.0));
        return std::max(0.05, 5.0 * std::log10(2.0 / filled));
    }

    // Whether sample @p i reads the receiver's limit.
    bool atLimit(int i) const { return double(y[i]) >= top - clipTolerance(); }

    // The first sample of the stretch at the receiver's limit that holds
    // sample @p i, not before @p lowest; @p i itself when it is not at the
    // limit. (A peak on that plateau may be found anywhere on it.)
    int limitStart(int i, int lowest) const
    {
        if (!atLimit(i))
            return i;
        while (i > lowest && atLimit(i - 1))
            --i;
        return i;
    }

    // The last sample of the stretch at the receiver's limit that follows
    // sample @p i; @p i itself when the sample after it is not at the limit.
    int limitEnd(int i) const
    {
        while (i + 1 < n && atLimit(i + 1))
            ++i;
        return i;
    }

    // The reflection's height above the backscatter (dB on the trace's 5
    // log10 scale) and whether it saturated the receiver. The height is its
    // peak's, or its energy's where that is more: smoothing spreads a pulse
    // that is shorter than a few samples over its neighbours and cuts its
    // peak, but keeps its energy, the pulse's height times its length. A
    // peak at the trace's top saturated it; its height is a lower bound.
    // The energy is summed after the event's first sample, the last one at
    // the backscatter before the rise: a pulse that straddles an edge
    // between samples lights ceil(p) + 1 of them, and the smoothing of two
    // samples spreads it over one more. Past the peak it ends where the
    // trace is back on the line: beyond lies the fibre after the event,
    // lower by its loss.
    template<typename Base>
    void characterise(DetectedEvent& e, const Base& baseDb) const
    {
        const int last = std::min(n, e.index + 1 + int(std::ceil(pulseExact)) + 2);
        double peak = -std::numeric_limits<double>::infinity();
        double peakExcess = 0.0;
        double energy = 0.0;
        bool lit = true;
        for (int j = e.index; j < last; ++j) {
            const double b = std::pow(10.0, (baseDb(j) - top) / 5.0);
            const double excess = linear[size_t(j)] - b;
            lit = lit && (j <= e.peak || excess > 0.0);
            if (j > e.index && lit)
                energy += excess;
            peak = std::max(peak, double(y[j]));
            peakExcess = std::max(peakExcess, excess / b);
        }
        const double b0 = std::pow(10.0, (baseDb(e.index) - top) / 5.0);
        const double relative = std::max(peakExcess, energy / pulseExact / b0);
        e.height = relative > 0.0 ? float(5.0 * std::log10(1.0 + relative)) : 0.0f;
        e.peakHeight = peakExcess > 0.0 ? float(5.0 * std::log10(1.0 + peakExcess)) : 0.0f;
        e.clipped = peak >= top - clipTolerance();
    }

    // Beyond the search end only reflections that stand clearly out of the
    // noise are taken (a connector or the open end past the backscatter's
    // reach): judged in linear power, whose noise is Gaussian, against the
    // noise floor and the level before them. Their losses are not measured.
    void findFarReflections()
    {
        const int last = n - 1 - A;
        const int mb = std::max(4 * T, 16);
        const int maxRun = 200 * T;
        const int minimum = std::max(T, 8);
        int clean = reflections.empty() ? initialSettled : reflections.back().settled;
        int i = std::max(searchEnd + 1, clean + minimum + 1);
        while (i <= last) {
            checkCancel(i);
            const int fa = std::max(i - 1 - mb, clean);
            const int fb = i - 1;
            const double base = (linearSums[size_t(fb)] - linearSums[size_t(fa)]) / double(fb - fa);
            const double need = farPeakNeeds(i, base);
            if (smoothedLinear(i) <= need) {
                ++i;
                continue;
            }
            int end = i;
            int peak = i;
            const double stay = std::max(floorLinear, 0.5 * (base + need));
            while (end < n && end - i <= maxRun && smoothedLinear(end) > stay) {
                if (linear[size_t(end)] > linear[size_t(peak)])
                    peak = end;
                ++end;
            }
            // Its height over the level before it, here the noise: taken
            // against the backscatter carried there once the events before
            // it are known (measureFarReflections()).
            const double baseDb = levelDb(fa, fb);
            DetectedEvent e;
            e.kind = DetectedEvent::Reflective;
            const int rise = farRise(peak, fa, fb, clean);
            e.peak = peak;
            // Its energy from the rise's first sample on (the sample after
            // the last one at the level).
            e.index = rise;
            characterise(e, [baseDb](int) { return baseDb; });
            // (The level's noise: of the mean of its samples, in dB.)
            const double levelNoise = DbPerRelative * correlation * linearBlock[size_t(blockOf(fb))]
                / std::sqrt(double(std::max(1, fb - fa))) / std::max(base, 1e-30);
            farLevels.push_back({peak, baseDb, levelNoise});
            e.settled = std::min(n - 1, std::max(end, e.index + T) + A / 2 + 1);
            reflections.push_back(e);
            heights.push_back(double(y[peak]) - baseDb);
            clean = e.settled;
            i = clean + minimum + 1;
        }
    }

    // The smoothed linear power a reflection at @p i must exceed where it
    // rises out of the noise, @p base the mean level before it: twice the
    // floor, the least reflection's height over the level, and the noise's
    // peaks (the smoothed noise's spread, before the receiver clips it as
    // well) well beyond the level.
    double farPeakNeeds(int i, double base) const
    {
        const double rise = std::pow(10.0, double(s.reflectionHeightThreshold) / 5.0);
        return std::max({2.0 * floorLinear, base * rise,
                         base + PeakSigmas * std::max({floorSmoothSigma, floorPeakSigma, linearSmoothSigmaAt(i)})});
    }

    // Whether the trace over [@p fa, @p fb) stands out of the noise floor as
    // backscatter does: its mean linear power MinimumSnr noise spreads above
    // the floor's zero, over eight samples at least.
    bool backscatterOver(int fa, int fb) const
    {
        return fb - fa >= 8 && linearMean(fa, fb) > MinimumSnr * std::max(tailSigma, floorSmoothSigma);
    }

    // The last sample at the level before a reflection beyond the search
    // end whose peak is @p peak, the level over [@p fa, @p fb): from the
    // peak back, the first sample no further above it than one sample's
    // noise thrice, or a tenth of the peak's height. Where backscatter still
    // stands clear of the noise there, that level runs with the fibre's
    // slope (in dB, against the line over the level's samples); in the noise
    // it is the noise's mean, judged in linear power, where the noise is
    // Gaussian and a reading's excess adds to it. The rise lasts a pulse
    // length and the smoothing, no longer.
    int farRise(int peak, int fa, int fb, int clean) const
    {
        const int from = std::max({clean, fa, peak - int(std::ceil(W)) - A - 2});
        const double base = (linearSums[size_t(fb)] - linearSums[size_t(fa)]) / double(std::max(1, fb - fa));
        const bool backscatter = backscatterOver(fa, fb);
        const double lineNoise = backscatter ? 3.0 * lineSpread(fa, fb) : 0.0;
        const auto atLevel = [&](int j) {
            if (backscatter)
                return double(y[j]) - sums.lineAt(fa, fb, j)
                    <= std::max(lineNoise, 0.1 * (double(y[peak]) - sums.lineAt(fa, fb, peak)));
            const double noise = linearBlock[size_t(blockOf(j))];
            return linear[size_t(j)] - base <= std::max(3.0 * noise, 0.1 * (linear[size_t(peak)] - base));
        };
        int start = from;
        for (int j = peak; j >= from; --j) {
            start = j;
            if (atLevel(j))
                break;
        }
        return start;
    }

    // The figures of the reflections beyond the search end: their heights,
    // found over the level before them (the noise, which the backscatter no
    // longer stands out of), are taken against the backscatter carried to
    // them instead; none where that cannot be told. A saturated one's
    // bound (its peak's height) is taken against the highest backscatter
    // the extrapolation allows: a bound holds whatever its error.
    void measureFarReflections()
    {
        const auto rescale = [this](DetectedEvent& e) {
            const auto far = std::find_if(farLevels.begin(), farLevels.end(),
                                          [&](const FarLevel& f) { return f.peak == e.peak; });
            if (far == farLevels.end())
                return;
            double error = 0.0;
            const double level = extrapolatedBackscatter(e.index, &error);
            // The backscatter cannot stand above what the trace reads there.
            if (!std::isfinite(level) || level - error > far->level + 3.0 * far->noise) {
                e.height = std::numeric_limits<float>::quiet_NaN();
                e.peakHeight = std::numeric_limits<float>::quiet_NaN();
                return;
            }
            const auto against = [&](float height, double backscatter) {
                const double relative = (std::pow(10.0, double(height) / 5.0) - 1.0)
                    * std::pow(10.0, (far->level - backscatter) / 5.0);
                return float(5.0 * std::log10(1.0 + std::max(0.0, relative)));
            };
            e.height = against(e.height, level);
            e.peakHeight = against(e.peakHeight, level + error);
        };
        for (DetectedEvent& r : reflections)
            rescale(r);
        if (hasEnd && endEvent.peak >= 0)
            rescale(endEvent);
    }

    // The backscatter's level (dB) at sample @p at beyond the search end,
    // carried on from the fibre before: the level of the last stretch
    // before the search end, with the fibre's slope fitted over every
    // stretch between the events found (one slope, each stretch at its own
    // level, each weighted by its noise). @p error: how far off it may be
    // (three spreads of its noise, and a share of its fall for the fibre
    // beyond). NaN where that is more than the figures allow, where a
    // reflection whose loss is not known lies between, where the last
    // stretch does not reach the search end, or where the fitted slope does
    // not fall.
    double extrapolatedBackscatter(int at, double* error) const
    {
        const double none = std::numeric_limits<double>::quiet_NaN();
        std::vector<std::pair<int, int>> events;
        for (const DetectedEvent& r : reflections) {
            if (r.index > searchEnd && r.index < at)
                return none;
            if (r.index <= searchEnd)
                events.push_back({r.index, r.settled});
        }
        for (const DetectedEvent& e : steps)
            events.push_back({e.index, e.settled});
        std::sort(events.begin(), events.end());
        const int minimum = std::max(2 * M1, 16);
        double sxy = 0.0, sxx = 0.0;
        int lastBegin = -1, lastEnd = -1;
        const auto section = [&](int a, int b) {
            b = std::min(b, searchEnd + 1);
            if (b - a < minimum)
                return;
            const Sums::Window w = sums.window(a, b);
            const double spread = correlation * sigmaAt((a + b) / 2);
            const double weight = spread > 0.0 ? 1.0 / (spread * spread) : 1.0;
            sxy += weight * w.sxy;
            sxx += weight * w.sxx;
            lastBegin = a;
            lastEnd = b;
        };
        int from = initialSettled + 1;
        for (const std::pair<int, int>& e : events) {
            if (e.first > searchEnd)
                break;
            section(from, e.first);
            from = std::max(from, e.second + 1);
        }
        section(from, searchEnd + 1);
        if (lastEnd != searchEnd + 1 || !(sxx > 0.0))
            return none;
        // The last stretch's level: its noise grows towards the search end,
        // and its own residuals show it.
        const Sums::Window last = sums.window(lastBegin, lastEnd);
        const double spread = correlation
            * std::max(sigmaAt((lastBegin + lastEnd) / 2), lineSpread(lastBegin, lastEnd));
        const double slope = sxy / sxx;
        const double distance = double(at) - last.xm;
        const double noise = std::sqrt(spread * spread / last.n + distance * distance / sxx);
        const double fall = slope * distance;
        *error = 3.0 * noise + ExtrapolatedFallError * std::fabs(fall);
        if (!(slope < 0.0) || !(*error <= ExtrapolatedLevelError))
            return none;
        return last.ym + fall;
    }

    // A reflection where a strong earlier one's echo falls, and whose peak
    // is lower than that one's, may be a ghost; it is one when no loss is
    // measured across it. Light that a strong reflection at distance d sends
    // back is sent down the fibre again by a reflection nearer the start
    // (the front connector at 0, or another strong one at e) and returns
    // once more from the first: an echo at 2 d - e, distances counted from
    // the fibre's start. A reflection that saturated the receiver counts as
    // strong whatever height it shows: the limit cut it (with a long pulse
    // the backscatter itself may stand close to the limit).
    void findGhostCandidates()
    {
        ghostCandidate.assign(reflections.size(), 0);
        const double zero = s.zeroSample;
        // An echo begins where its source's distance says, to within the
        // pulse and the smoothing (a reflection's first sample is told to
        // within the smoothing, a saturated one's rise spans the pulse);
        // a source within twice that of the start has no echo told apart
        // from the launch's dead zone, unless the source itself stands clear
        // of it; then its echo is held to the smoothing alone, as the pulse's
        // length would cover much of the fibre behind the source.
        const double tolerance = double(T + A + 2);
        const double nearStart = double(2 * T + A + 2);
        const auto strong = [this](size_t j) { return heights[j] >= GhostSourceHeight || reflections[j].clipped; };
        for (size_t k = 0; k < reflections.size(); ++k) {
            // An echo has crossed the fibre three times and met two
            // reflections on its way: one that drives the receiver to its
            // limit is light of its own.
            if (reflections[k].clipped)
                continue;
            const double at = double(reflections[k].index);
            for (size_t j = 0; j < k && !ghostCandidate[k]; ++j) {
                if (!strong(j) || ys[size_t(reflections[k].peak)] >= ys[size_t(reflections[j].peak)])
                    continue;
                const double d = double(reflections[j].index);
                const bool near = d - zero < nearStart;
                if (near && reflections[j].index <= initialSettled)
                    continue;
                const double allowed = near ? double(A + 2) : tolerance;
                if (std::fabs(at - (2.0 * d - zero)) <= allowed)
                    ghostCandidate[k] = 1;
                for (size_t i = 0; i < j && !ghostCandidate[k]; ++i)
                    if (strong(i) && std::fabs(at - (2.0 * d - double(reflections[i].index))) <= allowed)
                        ghostCandidate[k] = 1;
            }
        }
        // So has the end of a short fibre that a long pulse fills from the
        // launch on, hidden in the launch's plateau, where the trace falls
        // from it into the noise.
        const LaunchFall fall = launchFall();
        if (fall.at >= 0) {
            for (size_t k = 0; k < reflections.size(); ++k) {
                const int at = reflections[k].index;
                if (!reflections[k].clipped && at > fall.at && at >= fall.echoFrom && at < fall.echoTo)
                    ghostCandidate[k] = 1;
            }
        }
        // Beyond the backscatter a ghost is not measurable and not reported.
        const int beyond = signalEnd + T;
        for (size_t k = reflections.size(); k-- > 0;) {
            if (ghostCandidate[k] && reflections[k].index > beyond) {
                reflections.erase(reflections.begin() + long(k));
                heights.erase(heights.begin() + long(k));
                ghostCandidate.erase(ghostCandidate.begin() + long(k));
            }
        }
    }

    void dropReflectionsFrom(size_t k)
    {
        reflections.resize(k);
        heights.resize(k);
        ghostCandidate.resize(k);
    }

    // Drops every reflection that begins at or after sample @p index.
    void dropReflectionsAtOrAfter(int index)
    {
        size_t keep = reflections.size();
        while (keep > 0 && reflections[keep - 1].index >= index)
            --keep;
        dropReflectionsFrom(keep);
    }

    // A fall taken for a non-reflective end inside the pulse of the last
    // reflection before it, as the smoothing spreads it, is that
    // reflection's own fall: the reflection is the end.
    void endInsideLastReflection()
    {
        if (!hasEnd || endEvent.peak >= 0 || reflections.empty())
            return;
        const DetectedEvent& last = reflections.back();
        if (last.index < endEvent.index && endEvent.index <= last.index + T + A / 2 + 1)
            endAtReflection(reflections.size() - 1);
    }

    // A non-reflective end at sample @p at, whose transition ends at
    // @p settled; nothing after it is kept.
    void endAtSample(int at, int settled)
    {
        endEvent.kind = DetectedEvent::End;
        endEvent.index = at;
        endEvent.peak = -1;
        endEvent.settled = settled;
        dropReflectionsAtOrAfter(at);
    }

    // Where the trace falls into the noise for good: the last reflection
    // standing out of the noise beyond the backscatter makes a reflective
    // end; otherwise a reflection at the end of the backscatter, or one
    // after which the trace falls more than the end threshold; otherwise
    // the first sample that drops clearly below the backscatter line before
    // the fall. Nothing beyond the end is kept. (@p retry: whether a line
    // in the noise may send the search back once to where backscatter last
    // stood out of it.)
    void findEnd(bool retry = true)
    {
        hasEnd = false;
        openEnd = -1;
        // A long pulse that fills a short fibre from the launch on holds the
        // receiver at its limit until its trailing edge leaves the fibre,
        // a pulse length after the end. The receiver's recovery after that
        // may last to the trace's end, and the launch's echo may follow it:
        // neither is fibre.
        const int fill = saturatedFill();
        if (fill >= 0) {
            hasEnd = true;
            endAtSample(std::max(initialPeak, fill + 1 - int(std::lround(pulseExact))), std::min(n - 1, fill + T));
            return;
        }
        // Nothing stands above the noise for long, not even a launch long
        // enough to be told from it: no fibre returns light, none is
        // connected. The fibre ends at the launch.
        if (signalEnd < 0) {
            if (reflections.empty())
                endAtLaunch();
            return;
        }
        // Without a fall the trace shows no end: the fibre goes on beyond
        // the last sample that shows its backscatter (beyond the range, or
        // beyond what the pulse reaches).
        const auto noEnd = [this] {
            hasEnd = false;
            openEnd = std::min(signalEnd, n - 1);
            dropReflectionsAtOrAfter(openEnd);
        };
        if (signalOpen) {
            // Readings that a receiver's offset keeps far above their own
            // noise read like backscatter past the end as well: a
            // reflection after which the trace falls below the backscatter
            // before it and stays there to the trace's end is the end all
            // the same.
            hasEnd = true;
            for (size_t k = 0; k < reflections.size(); ++k) {
                if (endsAtReflection(k)) {
                    endAtReflection(k);
                    return;
                }
            }
            if (fallOntoFloor())
                return;
            noEnd();
            return;
        }
        // Nothing stands above the noise longer than the launch's own pulse
        // (and half the smoothing's spread on either side): no fibre returns
        // light, none is connected. The fibre ends at the launch. (A fibre
        // of half a pulse length holds the signal up for that much longer.)
        if (initialSettled >= signalEnd && reflections.empty()
            && double(signalEnd) <= std::max(0.0, s.zeroSample) + pulseExact + double(A + 4)) {
            endAtLaunch();
            return;
        }
        // A short fibre that a long pulse fills from the launch on: the
        // trace drops from the launch straight into the noise (or the
        // launch's dead zone reaches past the signal). The fibre ends where
        // the pulse's trailing edge leaves it, a pulse length before the
        // trace falls into the noise. A reflection further on stands in the
        // noise with no backscatter before it: the end's echo, or noise. So
        // does one within half the smoothing before that: the samples reach
        // the noise that much before the smoothed trace.
        const int intoNoise = launchDropsIntoNoise();
        if (intoNoise >= 0 && (reflections.empty() || reflections.front().index >= intoNoise - A / 2)) {
            endAtSample(std::max(initialPeak, intoNoise - 1 - int(std::lround(pulseExact))), std::min(n - 1, intoNoise + T));
            hasEnd = true;
            return;
        }
        // A short fibre whose end (or the connector before it) merges into
        // the launch's dead zone, the receiver recovering from it beyond.
        const int recovery = launchRecoveryOnly();
        if (recovery >= 0) {
            endAtSample(recovery, std::min(n - 1, signalEnd + T));
            hasEnd = true;
            return;
        }
        if (initialSettled >= signalEnd && reflections.empty()) {
            endAtSample(std::max(initialPeak, signalEnd - int(std::lround(pulseExact))), std::min(n - 1, signalEnd + T));
            hasEnd = true;
            return;
        }
        const int beyond = signalEnd + T;
        const bool far = !reflections.empty() && reflections.back().index > beyond;
        // The trace must stay down after the fall.
        const int probe = std::min(n, signalEnd + 3 * T);
        // After a reflection that saturated the receiver the signal may end
        // in its tail fading into the noise, which reads like a trace that
        // does not stay down: the reflections below judge that fall.
        bool tailEnds = false;
        for (const DetectedEvent& r : reflections)
            if (r.index <= beyond)
                tailEnds = r.clipped;
        // The first reflection (no echo) after which the trace falls into
        // the noise for good, as no fibre does, is the end.
        for (size_t k = 0; k < reflections.size(); ++k) {
            if (reflections[k].index > beyond)
                break;
            if (ghostCandidate[k])
                continue;
            const bool ends = fibreEndsAt(k);
            const int off = breaksOffInRecovery(k, ends);
            if (off >= 0) {
                hasEnd = true;
                endAtSample(off, std::min(n - 1, off + T + A));
                return;
            }
            if (ends) {
                hasEnd = true;
                endAtReflection(k);
                return;
            }
        }
        if (!far && !tailEnds && (signalEnd + 2 * T >= n || sums.mean(signalEnd + T, probe) > floorLevel)) {
            noEnd();
            return;
        }
        hasEnd = true;
        if (far) {
            endAtReflection(reflections.size() - 1);
            return;
        }
        // A fall into the noise: where the trace first lies clearly below
        // the backscatter line, then back to where it leaves the line (the
        // last sample on it). The line must stand far enough above the
        // noise there for a fall to show at all.
        // The line starts after the dead zone of the last reflection before
        // it (a long pulse's fit reaches back across one).
        int fitEnd = std::max(initialSettled + 2, lastClear - 3 * T);
        // A reflection whose dead zone reaches past that (a long pulse, a
        // connector a few pulse lengths before the end) may leave fibre
        // behind it up to where the end's pulse, as the smoothing spreads
        // it, begins to leave the fibre: the line is drawn there, where the
        // trace holds the backscatter's level before the reflection
        // throughout, less no more than the end threshold (a receiver's
        // recovery or an echo past an end stands lower, and so does a fall
        // into the noise whose tail holds the signal on).
        const int leaving = lastClear - T - A;
        for (size_t k = 0; k < reflections.size(); ++k) {
            const DetectedEvent& r = reflections[k];
            if (r.settled + 16 <= fitEnd || r.settled + 16 > leaving)
                continue;
            const double lowest = *std::min_element(ys.begin() + r.settled, ys.begin() + leaving);
            if (lowest >= levelBefore(r, backscatterBegin(k), double(r.index)) - double(s.endDropThreshold))
                fitEnd = leaving;
        }
        // So may the launch's, where a connector merges into it: there the
        // trace holds its level after the dead zone, less the threshold.
        if (initialSettled + 16 > fitEnd && initialSettled + 16 <= leaving) {
            const double lowest = *std::min_element(ys.begin() + initialSettled, ys.begin() + leaving);
            if (lowest >= levelDb(initialSettled, initialSettled + 16) - double(s.endDropThreshold))
                fitEnd = leaving;
        }
        // (The signal's end is found by a running mean over at least 16
        // samples, and a burst of the noise after the fall may hold it there
        // for as long: at short pulses the line's stretch may hold the fall
        // already, and then ends that much earlier.)
        const int lag = std::max(0, 16 - 2 * T);
        if (lag > 0 && fitEnd - M1 - lag > initialSettled + 2) {
            const double level = sums.mean(fitEnd - 2 * M1, fitEnd - M1);
            const double lowest = *std::min_element(ys.begin() + (fitEnd - M1), ys.begin() + fitEnd);
            if (lowest < level - double(s.endDropThreshold))
                fitEnd -= lag;
        }
        int clear = initialSettled;
        bool tail = false;
        for (const DetectedEvent& r : reflections) {
            if (r.settled + 16 <= fitEnd && r.settled >= clear) {
                clear = r.settled;
                tail = r.clipped;
            }
        }
        // The recovery from a reflection that drove the receiver to its
        // limit may outlast the fibre behind it: the signal then ends in
        // that tail, past the fibre's end. The fibre breaks off before: the
        // trace drops by the end threshold below the backscatter line
        // within the pulse's length and the smoothing, and stays down.
        if (tail) {
            const int g = T + A + 2;
            const double threshold = double(s.endDropThreshold);
            for (int i = clear + 16 + g; i < fitEnd; ++i) {
                checkCancel(i);
                const int fb = std::max(clear, i - g - 2 * M1);
                const double line = sums.lineAt(fb, i - g, double(i));
                if (double(ys[size_t(i)]) < line - threshold && double(ys[size_t(i - g)]) >= line - 0.5 * threshold
                    && levelDb(i, std::min(n, signalEnd + T)) < line - threshold) {
                    fitEnd = i - g;
                    break;
                }
            }
        }
        // The line is drawn over four windows: it is carried past its end
        // to the fall, and over two, a few dozen samples at short pulses,
        // its slope's noise lifted or sank it there by half the least drop,
        // and a dip of the noise a sample or two before the fall read as it.
        const int fitBegin = std::max(clear, fitEnd - 4 * M1);
        int fall = -1;
        // (Beyond the noise about the line itself where it holds enough
        // samples: the noise block at its end may hold the fall and the
        // noise past it, and read dBs.)
        const double spread = fitEnd - fitBegin >= 16 ? std::min(sigmaSmoothAt(fitEnd), lineSpread(fitBegin, fitEnd))
                                                      : sigmaSmoothAt(fitEnd);
        const double drop = std::max(0.5, 4.0 * spread);
        for (int i = fitEnd; i <= std::min(n - 1, signalEnd + T); ++i) {
            if (ys[size_t(i)] < sums.lineAt(fitBegin, fitEnd, i) - drop) {
                fall = i;
                break;
            }
        }
        // Without a clear fall the signal's end is where the backscatter
        // leaves the noise.
        int at = fall >= 0 ? fall : std::min(signalEnd, n - 1);
        const double noise = top + 5.0 * std::log10(std::max(floorMean, 1e-30));
        if (sums.lineAt(fitBegin, fitEnd, at) - noise < s.endDropThreshold) {
            // Bursts of the noise after a fall may hold the signal's end
            // far past it: the line then lies in the noise, and the fall is
            // where the trace last stood out of it as backscatter, when the
            // noise alone follows.
            const int clear = retry ? lastBackscatter(fitBegin) : -1;
            if (clear >= 0 && clear < lastClear) {
                lastClear = clear;
                findEnd(false);
                return;
            }
            noEnd();
            return;
        }
        // The end lies where the trace leaves the line: the first sample
        // below it.
        const double onLine = fall >= 0 ? std::max({0.01, 3.0 * lineSpread(fitBegin, fitEnd),
                                                   0.1 * (sums.lineAt(fitBegin, fitEnd, fall) - double(y[fall]))})
                                        : 0.0;
        while (fall >= 0 && at > fitBegin && double(y[at - 1]) < sums.lineAt(fitBegin, fitEnd, at - 1) - onLine)
            --at;
        endAtSample(at, std::min(n - 1, signalEnd + T));
    }

    // The last sample at or before @p from that ends a stretch of
    // backscatter standing out of the noise, where the trace after it (to
    // the signal's end) holds no more than the noise: its mean power within
    // the floor's noise. -1 where there is none after the launch's dead
    // zone, or where the trace after it holds more (backscatter fading into
    // the noise, as a fibre beyond the pulse's reach does).
    int lastBackscatter(int from) const
    {
        const int w = std::max(16, 2 * T);
        for (int j = from; j >= initialSettled + w; --j) {
            checkCancel(j);
            if (!backscatterOver(j - w, j))
                continue;
            const int a = j + T + A + 1;
            const int b = std::min(n, signalEnd + T + 1);
            if (b - a < w)
                return -1;
            // (The noise comes in bursts as long as the pulse and the
            // smoothing: so many samples make one independent reading.)
            const double noise = tailSigma * std::sqrt(double(T + A + 1) / double(b - a));
            return linearMean(a, b) - floorMean <= SettleSigmas * noise ? j : -1;
        }
        return -1;
    }

    // The fibre ends at the launch: nothing is connected.
    void endAtLaunch()
    {
        hasEnd = true;
        endEvent.kind = DetectedEvent::End;
        endEvent.index = 0;
        endEvent.peak = initialPeak;
        endEvent.settled = std::min(n - 1, initialSettled);
    }

    // Where a long pulse fills a short fibre from the launch on, the trace
    // holds the receiver at its limit until the pulse has left the fibre and
    // falls from there into the noise. The fall's first sample below the
    // noise floor's level (-1 where the trace does not fall so), and where
    // the end's echo lies: at twice the end's distance, the end a pulse
    // length before the last sample at the limit at the earliest and before
    // the fall at the latest.
    struct LaunchFall
    {
        int at = -1;
        int echoFrom = 0;
        int echoTo = 0;
    };
    LaunchFall launchFall() const
    {
        LaunchFall fall;
        int held = initialPeak;
        while (held + 1 < n && ys[size_t(held + 1)] >= topLevel - topTolerance())
            ++held;
        const int quick = std::min(n, held + T + A + 5);
        int at = held + 1;
        while (at < quick && ys[size_t(at)] >= floorLevel)
            ++at;
        if (at >= quick)
            return fall;
        const int pulse = int(std::lround(pulseExact));
        fall.at = at;
        fall.echoFrom = int(std::lround(2.0 * double(std::max(initialPeak, held + 1 - pulse)) - s.zeroSample)) - A - 4;
        fall.echoTo = int(std::lround(2.0 * double(std::max(initialPeak, at - 1 - pulse)) - s.zeroSample)) + T + A + 4;
        return fall;
    }

    // Where the trace drops from the launch's top straight into the noise,
    // within the smoothed pulse's fall (see launchFall()), and stays there
    // for four pulse lengths: the first sample in the noise; -1 otherwise.
    // Fibre behind the launch holds backscatter above the noise, and a
    // receiver that the launch drove to its limit recovers along a tail.
    // The stay is judged by the mean, or where that is lifted by the end's
    // echo or a burst of the noise, by the median: either holds less than
    // half the stretch, fibre or a tail all of it. (A reflection found there
    // is such a burst or the echo, and does not cut the stretch short: at
    // 20 us one a few samples into the noise left none.) Where the receiver's
    // recovery lifts the noise after the fall, an echo lifts the median as
    // well: the stretch is judged once more without the echo, running on
    // past it for as long.
    int launchDropsIntoNoise() const
    {
        const LaunchFall fall = launchFall();
        if (fall.at < 0)
            return -1;
        const size_t wanted = size_t(std::max(4 * T, 16));
        const auto inNoise = [&](bool echoLeftOut) {
            std::vector<double> stretch;
            for (int j = fall.at; j < n && stretch.size() < wanted; ++j) {
                if (!echoLeftOut || j < fall.echoFrom || j >= fall.echoTo)
                    stretch.push_back(linear[size_t(j)]);
            }
            if (stretch.size() < 8)
                return false;
            const double noise = correlation * tailSigma / std::sqrt(double(stretch.size()));
            double sum = 0.0;
            for (double v : stretch)
                sum += v;
            if (sum / double(stretch.size()) - floorMean <= SettleSigmas * noise)
                return true;
            return median(std::move(stretch)) - floorMean <= SettleSigmas * MedianSpread * noise;
        };
        return inNoise(false) || inNoise(true) ? fall.at : -1;
    }

    // A launch that holds the receiver at its limit for more than a pulse
    // length and the smoothing's half (and FillMinimum samples), after which
    // the trace falls at once, faster than any fibre, by more than the end
    // threshold: a long pulse that fills the fibre from the launch on, its
    // light stopping at the last sample at the limit. A stretch below the
    // limit shorter than a pulse length (a connector's loss that the pulse
    // spans) does not break the plateau; a longer one is fibre the receiver
    // follows. -1 for any other launch (a saturating reflection holds the
    // limit for a pulse length at most; a fibre that goes on comes down
    // from it at its own slope).
    int saturatedFill() const
    {
        const double threshold = double(s.endDropThreshold);
        // (The noise of the first block, which topTolerance() reads, holds
        // the whole fall on a short trace.)
        const double limit = top - SaturatedBand;
        const int gap = int(pulseExact);
        // The trace's first stretch at the limit, from the launch on.
        int first = -1, last = -1;
        for (int i = 0; i < n; ++i) {
            if (double(y[i]) < limit)
                continue;
            if (last >= 0 && i - last > gap)
                break;
            if (first < 0)
                first = i;
            last = i;
        }
        if (first < 0 || first > initialPeak)
            return -1;
        const int k = std::max(2, T / 16);
        if (double(last - first) < std::max(pulseExact + double(A / 2), double(FillMinimum)) || last + 1 + k > n)
            return -1;
        const double fibre = SteepestFibre * s.sampleKm * double(k);
        return levelDb(last + 1, last + 1 + k) < top - threshold - fibre ? last : -1;
    }

    // On a trace whose readings past the end stand far above their noise:
    // an end without a reflection, where the trace falls from the
    // backscatter onto that floor and stays there. The backscatter line
    // before the fall, carried to the trace's last sample, must stand more
    // than the end threshold above the floor (a fibre that goes on reaches
    // the floor's level along its line). Sets the end and its signal's end.
    bool fallOntoFloor()
    {
        const int tail = n - tailBegin;
        const double floorDb = levelDb(n - tail, n);
        const double threshold = double(s.endDropThreshold);
        int last = n - 1;
        while (last > initialSettled && ys[size_t(last)] < floorDb + threshold)
            --last;
        // The backscatter some pulse lengths before the fall, carried on
        // with the fibre's slope.
        const double slope = fibreSlopeAfter(initialSettled);
        const int fitEnd = last - 8 * T;
        const int fitBegin = std::max(initialSettled, fitEnd - 2 * M1);
        if (!std::isfinite(slope) || fitEnd - fitBegin < 16 || last + 2 * T + 1 >= n - tail)
            return false;
        const double level = sums.mean(fitBegin, fitEnd);
        const double centre = 0.5 * double(fitBegin + fitEnd - 1);
        const auto line = [&](int i) { return level + slope * (double(i) - centre); };
        if (!(line(n - 1) > floorDb + threshold) || !(levelDb(last + 2 * T + 1, n) < floorDb + 0.5))
            return false;
        // The end: the first sample that leaves the line.
        const double onLine = std::max(0.01, 3.0 * lineSpread(fitBegin, fitEnd));
        int at = last;
        for (int i = fitEnd; i <= last; ++i) {
            if (double(y[i]) < line(i) - onLine) {
                at = i;
                break;
            }
        }
        hasEnd = true;
        signalEnd = last;
        searchEnd = std::min(searchEnd, last);
        endEvent = DetectedEvent();
        endAtSample(at, std::min(n - 1, last + T));
        return true;
    }

    // On a trace whose readings past the end stand far above their noise:
    // whether the trace ends at reflection @p k. After its dead zone (and
    // a receiver tail that still falls) the trace lies more than the end
    // threshold below the backscatter line before it, and stays that far
    // down to the trace's last sample.
    bool endsAtReflection(size_t k) const
    {
        const DetectedEvent& r = reflections[k];
        const double fibreSlope = fibreSlopeAfter(initialSettled);
        // A receiver tail that still falls where the settling stopped
        // (it stops at the first stretch below the line) is followed
        // down: a fibre behind the reflection holds a level there, an
        // end's tail falls on into the noise.
        // Judged in linear power against the noise's: the samples' dB
        // spread there holds the noise beyond the end.
        const int w = std::max(4 * T, 16);
        const auto mean = [&](int a) { return (linearSums[size_t(a + w)] - linearSums[size_t(a)]) / double(w); };
        const double meanNoise = 4.0 * std::sqrt(2.0) * correlation * tailSigma / std::sqrt(double(w));
        const double fibreFall = std::isfinite(fibreSlope) ? std::max(0.0, -3.0 * fibreSlope * double(w)) : 0.0;
        int settled = r.settled;
        while (settled + w < signalEnd && settled + 2 * w <= n && mean(settled) - mean(settled + w) > meanNoise
               && 5.0 * std::log10(mean(settled) / std::max(mean(settled + w), 1e-30)) > std::max(0.5, fibreFall))
            settled += w;
        // The level after the dead zone against the backscatter line
        // before the reflection carried there: the fibre's attenuation
        // over the dead zone is no fall.
        const int a = std::min(n - 8 * T, settled + 2 * T);
        const int lb = backscatterBegin(k);
        const double before = levelBefore(r, lb, 0.5 * (2 * a + 8 * T - 1));
        const double after = a > r.index ? levelDb(a, a + 8 * T) : before;
        const double low = before - s.endDropThreshold;
        if (a > r.index && after < low && levelDb(a, n) < low)
            return true;
        // Or the receiver's recovery outlasts the range: down from the
        // reflection, the trace falls on to the trace's end, far more
        // steeply than fibre in each half of the stretch after the dead
        // zone, and ends below the backscatter by the end threshold, with
        // no reflection but echoes on the way. Fibre behind a reflection
        // holds a level in at least one of the halves.
        if (!(a > r.index) || levelDb(n - std::max(2 * T, 16), n) >= low)
            return false;
        for (size_t j = k + 1; j < reflections.size(); ++j) {
            if (!ghostCandidate[j])
                return false;
        }
        return (n - a) / 2 >= std::max(4 * T, 16) && fallsAsRecovery(a, n, 2);
    }

    // Whether the trace falls far more steeply than fibre in each of
    // @p parts equal parts of [a, b): a receiver's recovery. Fibre holds a
    // level in at least one of them.
    bool fallsAsRecovery(int a, int b, int parts) const
    {
        const int part = parts > 0 ? (b - a) / parts : 0;
        if (part < 8)
            return false;
        const double steep = s.sampleKm > 0.0 ? SteepFibre * s.sampleKm : 0.0;
        for (int k = 0; k < parts; ++k) {
            const int from = a + k * part;
            // (The samples' noise, not the spread about the line: the
            // recovery wanders about any line.)
            const Sums::Window w = sums.window(from, from + part);
            const double slopeNoise =
                correlation * sigmaAt(from + part / 2) * std::sqrt(12.0 / (w.n * (w.n * w.n - 1.0)));
            if (!(w.sxy / w.sxx < -(steep + SettleSigmas * slopeNoise)))
                return false;
        }
        return true;
    }

    // A launch whose dead zone holds the receiver at its limit, after which
    // the trace falls as the receiver's recovery all the way into the noise
    // (or on to the trace's end), with no reflection on the way but echoes:
    // nothing behind the dead zone is fibre, the fibre ends within it.
    // Returns the end; -1 for any other trace. While the pulse's trailing
    // edge is still in the fibre, the trace stands above the recovery's
    // course (the line over the stretch's second half, carried back) by
    // more than the end threshold; from a pulse length after the end on it
    // is the recovery alone.
    int launchRecoveryOnly() const
    {
        int last = initialSettled;
        while (last > initialPeak && !atLimit(last))
            --last;
        if (!atLimit(last))
            return -1;
        // (The stretch's parts hold at least half a pulse length, and the
        // span over which the recovery may hold a level where the stretch
        // has room for two. The trailing edge of a pulse leaving a fibre
        // that ends after the dead zone falls as steeply for a pulse length
        // and the smoothing's half, so where the signal ends in the noise
        // it must outlast that.)
        const int span = s.sampleKm > 0.0 ? int(std::ceil(RecoveryLevelSpan / s.sampleKm)) : 0;
        const int part = std::max(T / 2, 16);
        const auto recovers = [&](int b, int least) {
            for (size_t k = 0; k < reflections.size(); ++k)
                if (reflections[k].index < b && !ghostCandidate[k])
                    return false;
            const int length = b - initialSettled;
            return length >= least && fallsAsRecovery(initialSettled, b, std::max(2, length / std::max(part, span)));
        };
        int b = -1;
        if (recovers(signalEnd, T + A / 2 + 2 * part))
            b = signalEnd;
        else if (recovers(n, 2 * part))
            b = n;
        if (b < 0)
            return -1;
        const double threshold = double(s.endDropThreshold);
        const int mid = (initialSettled + b) / 2;
        const auto course = [&](int i) { return sums.lineAt(mid, b, double(i)); };
        int alone = last + 1;
        while (alone < mid && double(y[alone]) > course(alone) + threshold)
            ++alone;
        // (Not before the plateau at the limit that holds the launch's peak:
        // a short fibre's end merged into the launch holds the peak.)
        const int pulse = int(std::lround(pulseExact));
        const int first = limitStart(initialPeak, 0);
        const int end = std::max(first, alone - pulse);
        // From there on the trace is the recovery alone and never comes back
        // above its course by the threshold, but for the end's echo, which
        // lies at twice the end's distance (the end, a pulse length before
        // the last sample at the limit at the earliest) and stands less than
        // twice the threshold above the course. Fibre behind the dead zone
        // comes back to the backscatter's level, far above it.
        const int echoFrom = int(std::lround(2.0 * double(std::max(first, std::min(end, last + 1 - pulse))) - s.zeroSample));
        const int echoTo = int(std::lround(2.0 * double(end) - s.zeroSample)) + T + A + 4;
        for (int i = alone + A / 2 + 1; i < mid; ++i) {
            const double excess = double(ys[size_t(i)]) - course(i);
            const bool echo = i >= echoFrom - A / 2 - 4 && i < echoTo && excess <= 2.0 * threshold;
            if (!echo && excess > threshold)
                return -1;
        }
        return end;
    }

    // Where the backscatter before reflection @p k begins: after the dead
    // zone of the reflection (or launch) before it, at most the longest
    // span before it.
    int backscatterBegin(size_t k) const
    {
        return std::max(k > 0 ? reflections[k - 1].settled : initialSettled, reflections[k].index - maxSpan);
    }

    // The backscatter before reflection @p r at sample @p x: the line over
    // [@p lb, its first sample) carried there, or the level just before it
    // where that stretch is too short for a line: over the last two pulse
    // lengths, though not before @p lb where at least eight samples lie
    // after it (a long pulse's two would reach back into the dead zone
    // before, the launch's at the receiver's limit).
    double levelBefore(const DetectedEvent& r, int lb, double x) const
    {
        if (r.index - lb >= std::max(4 * T, 16))
            return sums.lineAt(lb, r.index, x);
        const int from = r.index - lb >= 8 ? std::max(lb, r.index - 2 * T) : r.index - 2 * T;
        return levelDb(from, r.index + 1);
    }

    // Whether the fibre ends at reflection @p k. Behind a reflection fibre
    // holds the backscatter's level, less the event's loss, and falls as
    // slowly as fibre does; where the fibre ends, the trace falls into the
    // noise, at once or along the receiver's recovery from the reflection,
    // which falls far more steeply than any fibre and wanders on the way.
    // So the fibre ends here when, after the reflection's pulse and its
    // stay at the receiver's limit, and before the next reflection that is
    // no echo, the trace comes down for good to the noise floor (or more
    // than the end threshold below the backscatter before it), more steeply
    // than fibre falls, and does not on the way hold the backscatter's
    // level and then break off as fibre that ends without a reflection
    // does. Where the backscatter before stands within the end threshold of
    // the noise, no such fall can show: there the fibre ends at the last
    // reflection (no echo) after which the trace comes down to the noise.
    // The fibre's slope at reflection @p r: the gentler of the trace's
    // median fibre slope and the one just before it (from @p lb on), where
    // that stretch is long enough to tell. Either may be that of a
    // receiver's recovery: over a short fibre the trace's median slope is
    // the end's tail past it, and just before the end of a short fibre it
    // may still be the launch's. Never steeper than any fibre; NaN when
    // neither can be told.
    double slopeBefore(const DetectedEvent& r, int lb) const
    {
        const double local = fibreMedianSlope(lb, r.index, std::max(2 * T, 16));
        double slope = medianFibreSlope;
        if (std::isfinite(local))
            slope = std::isfinite(slope) ? std::max(slope, local) : local;
        if (!std::isfinite(slope) || !(s.sampleKm > 0.0))
            return slope;
        return std::max(slope, -SteepestFibre * s.sampleKm);
    }

    bool fibreEndsAt(size_t k) const
    {
        const DetectedEvent& r = reflections[k];
        const double threshold = double(s.endDropThreshold);
        const int lb = backscatterBegin(k);
        const double floorDb = top + 5.0 * std::log10(std::max(floorMean, 1e-30));
        const double backscatter = levelBefore(r, lb, double(r.index));
        // Where the backscatter before stands within the end threshold of
        // the noise, no fall from it can show: the last reflection (no echo)
        // after which the trace stays in the noise is the end.
        const bool buried = !(backscatter - floorDb >= threshold);
        const int plateau = limitEnd(r.peak);
        const int a = std::max(r.index + T, plateau + 1) + A / 2 + 1;
        // The mark of a fall: the noise floor, or the end threshold below the
        // backscatter carried on with the fibre's slope (fibre behind the
        // reflection falls by its attenuation, and that is no end).
        const double fibreSlope = slopeBefore(r, lb);
        const double slope = std::isfinite(fibreSlope) ? std::min(0.0, fibreSlope) : 0.0;
        const auto markAt = [&](int u) {
            return std::max(floorDb + 0.5 * threshold, backscatter - threshold + slope * double(u - r.index));
        };
        // The stretch ends at the next reflection that is no echo and rises
        // above that mark: one that does not is a bump of the noise the
        // trace falls into, or lies where no backscatter shows anyway.
        // Nor does a bump of the receiver's recovery from this reflection,
        // which it wanders through on its way down: its peak stands less
        // than the end threshold above the trace before it, and that still
        // stands clear of the noise.
        int b = n;
        for (size_t j = k + 1; j < reflections.size(); ++j) {
            const DetectedEvent& next = reflections[j];
            const double before = next.index - 2 * T > r.index ? levelDb(next.index - 2 * T, next.index + 1) : floorDb;
            const bool bump = r.clipped && before > floorDb + threshold && ys[size_t(next.peak)] - before < threshold;
            if (!ghostCandidate[j] && !bump && ys[size_t(next.peak)] >= markAt(next.peak)) {
                b = next.index;
                break;
            }
        }
        // The trace's course in pieces of a few pulse lengths, the echoes'
        // pulses left out.
        // (Shorter ones where the trace past the reflection holds few: a
        // long pulse near the range's end. Shorter still where an echo's
        // pulse takes up most of them: a long pulse's echo on a short
        // fibre.)
        int piece = std::max({2 * T, 16, (b - a) / 512});
        if ((b - a) / piece < 4)
            piece = std::max({8, T / 2, (b - a) / 4});
        std::vector<int> starts;
        std::vector<double> levels;
        for (;;) {
            starts.clear();
            levels.clear();
            for (int u = a; u + piece <= b; u += piece) {
                bool echo = false;
                for (size_t j = k + 1; j < reflections.size() && !echo; ++j)
                    echo = ghostCandidate[j] && u < reflections[j].settled && u + piece > reflections[j].index;
                if (echo)
                    continue;
                starts.push_back(u);
                levels.push_back(levelDb(u, u + piece));
            }
            if (levels.size() >= 3 || piece <= std::max(8, T / 4))
                break;
            piece = std::max({8, T / 4, piece / 2});
        }
        if (levels.size() < 3)
            return buried && b == n;
        // Down for good: after the last piece above the mark that most of
        // the pieces before it (a twentieth of all, at least three) stand
        // above as well. The noise past an end comes in bursts, but they
        // are short.
        // A piece stands above it only beyond the noise of its mean, too.
        const double mark = markAt(a);
        const double pieceNoise = correlation * tailSigma / std::sqrt(double(piece));
        const auto up = [&](size_t i) {
            return levels[i] >= markAt(starts[i] + piece / 2)
                && linearMean(starts[i], starts[i] + piece) - floorMean > SettleSigmas * pieceNoise;
        };
        const size_t run = std::max<size_t>(3, levels.size() / 20);
        std::vector<int> above(levels.size() + 1, 0);
        for (size_t i = 0; i < levels.size(); ++i)
            above[i + 1] = above[i] + (up(i) ? 1 : 0);
        // Past the signal's end the noise comes in bursts that lift a few
        // pieces in a row; backscatter buried in it lifts many: there the
        // run is eight pieces at least.
        const int quiet = signalEnd >= 0 ? signalEnd + 2 * T : n;
        size_t reach = 0;
        for (size_t i = levels.size(); i-- > 0;) {
            const size_t need = starts[i] >= quiet ? std::max<size_t>(run, 8) : run;
            const size_t from = i + 1 >= need ? i + 1 - need : 0;
            if (up(i) && 3 * (above[i + 1] - above[from]) >= 2 * int(i + 1 - from)) {
                reach = i + 1;
                break;
            }
        }
        if (reach >= levels.size())
            return false;
        if (buried)
            return b == n;
        const int down = reach > 0 ? starts[reach] : a;
        // More steeply than fibre: the same fall over that distance from the
        // pulse's end would take fibre several times as steep as this one.
        // (This one no steeper than steep fibre: the slope just before the
        // reflection may be the recovery's from the one before it.)
        const double steep = s.sampleKm > 0.0 ? SteepFibre * s.sampleKm : 0.0;
        const double steepest = std::min(std::fabs(slope), steep);
        const double fibreFall = std::max(FibreFallFactor * steepest, steep);
        if (reach == 0)
            return true;
        // A receiver the reflection drove past its limit comes back from
        // above the backscatter: its fall is timed from where the trace
        // first comes down to the backscatter line carried on (fibre behind
        // the reflection stands there at most), not from the pulse's end.
        int from = a;
        for (size_t i = 0; i < reach; ++i) {
            if (levels[i] <= backscatter + slope * double(starts[i] + piece / 2 - r.index)) {
                from = starts[i];
                break;
            }
        }
        if (backscatter - mark < fibreFall * double(down - from))
            return false;
        // Fibre that goes on behind the reflection and ends further on
        // without a reflection holds the backscatter's level and then breaks
        // off: the trace falls by the end threshold within the pulse's
        // length and the smoothing. A receiver recovering falls along its
        // course, never holding a level first, however it wanders.
        // (Shorter stretches where the fibre behind the reflection holds
        // few pulse lengths: a long pulse on a short fibre.)
        const int w = std::max(16, std::min(2 * T, (down - a) / 6));
        const int gap = T + A + 4;
        // (An echo's pulse lifts the means it falls in: where the echoes of
        // this reflection and the strong ones before it would lie is left
        // out. Riding on the receiver's recovery, an echo need not show as
        // a reflection of its own.)
        const std::vector<std::pair<int, int>> echoes = echoWindows(k, r.index, n);
        // Mean linear power of [from, to) without the echoes' samples.
        const auto meanOf = [&](int from, int to) {
            from = std::max(0, from);
            to = std::min(n, to);
            double sum = linearSums[size_t(to)] - linearSums[size_t(from)];
            int count = to - from;
            for (const auto& e : echoes) {
                const int lo = std::max(from, e.first);
                const int hi = std::min(to, e.second);
                if (hi > lo) {
                    sum -= linearSums[size_t(hi)] - linearSums[size_t(lo)];
                    count -= hi - lo;
                }
            }
            return count > 0 ? sum / double(count) : linearMean(from, to);
        };
        const auto levelOf = [&](int from, int to) { return levelOfPower(meanOf(from, to)); };
        for (int u = a + 2 * w; u <= down + piece && u + gap + 4 * w <= n; ++u) {
            checkCancel(u);
            const double level = levelBefore(r, lb, double(u));
            const double standing = levelOf(u - 2 * w, u);
            if (standing > level + 0.5 * threshold || standing < level - threshold)
                continue;
            // Held over the last quarter of the way from the reflection at
            // least, and over four windows where the way is as long: a
            // recovery passes through the level on its course. Where the
            // trace came down to the backscatter's line from above, fibre
            // behind the reflection holds it all the way from there: the
            // recovery's wander may hold a level over a few pulse lengths.
            // (Falling no faster than steep fibre, as above.)
            const auto holdsOver = [&](int held) {
                const double holds = levelOf(u - held, u - held / 2) - levelOf(u - held / 2, u);
                const double attenuation = FibreFallFactor * steepest * double(held / 2);
                return holds <= std::max(HeldLevel, attenuation) && holds >= -HeldLevel;
            };
            const int held = std::max(std::min(4 * w, u - a), (u - a) / 4);
            if (!holdsOver(held) || (from > a && u - from > held && !holdsOver(u - from)))
                continue;
            // Nor does fibre dip over that stretch below where it stands at
            // its end or the backscatter's level, whichever is lower (less
            // what a held level may fall, and the smoothed trace's noise):
            // a recovery on top of it only lifts it. A recovery alone, its
            // wander passing the level on the way down, may dip far below.
            const double dip = *std::min_element(ys.begin() + (u - held), ys.begin() + u);
            if (dip < std::min(standing, level) - HeldLevel - ConfirmSigmas * sigmaSmoothAt(u))
                continue;
            const double drop = standing - levelOf(u + gap, u + gap + 2 * w);
            // (Beyond the noise of the two means, in linear power.)
            const double noise = correlation * linearBlock[size_t(blockOf(u))]
                * std::sqrt(1.0 / double(2 * w) + 1.0 / double(2 * w));
            const double fall = meanOf(u - 2 * w, u) - meanOf(u + gap, u + gap + 2 * w);
            if (drop >= threshold && fall > PeakSigmas * noise
                && standing - levelOf(u + gap, u + gap + 4 * w) >= 0.5 * threshold)
                return false;
        }
        return true;
    }

    // Where the echoes of reflection @p k and of the strong ones before it
    // (those that stand out by GhostSourceHeight or drove the receiver to
    // its limit) would lie, where that is inside (@p from, @p to): from a
    // few samples before each to the end of its pulse and the smoothing.
    std::vector<std::pair<int, int>> echoWindows(size_t k, int from, int to) const
    {
        std::vector<std::pair<int, int>> echoes;
        const auto add = [&](int at) {
            if (at > from && at < to)
                echoes.emplace_back(at - 4, at + T + A + 4);
        };
        for (size_t j = 0; j <= k; ++j) {
            if (!(heights[j] >= GhostSourceHeight || reflections[j].clipped))
                continue;
            add(int(std::lround(2.0 * double(reflections[j].index) - s.zeroSample)));
            for (size_t i = 0; i < j; ++i)
                if (heights[i] >= GhostSourceHeight || reflections[i].clipped)
                    add(2 * reflections[j].index - reflections[i].index);
        }
        return echoes;
    }

    // Where the fibre behind reflection @p k, which drove the receiver past
    // its limit, ends without a reflection while the receiver still
    // recovers. The trace there is the fibre's backscatter on top of the
    // recovery, and where the fibre ends its backscatter leaves the sum
    // within the pulse's length. The recovery's course bends little in dB
    // (it falls as exponentials do), and its wander only as far as its
    // waves allow over so short a span. So the fibre ends at the first
    // place, before the next reflection that is no echo, where the trace
    // falls over a pulse length by more than it falls on average over as
    // long just before and just after: in dB by more than the wander bends
    // it there and the samples' noise (beyond the noise only, where the fall
    // takes away twice what is left after it, or where the trace after the
    // reflection reads as fibre going on and the fall leaves less than half
    // the backscatter before the reflection), and in linear power by about
    // the backscatter before the reflection (from half of it to half as much
    // again), more than the wander bends what is left after the fall
    // (unless the backscatter leaves that way where the trace after the
    // reflection reads as fibre going on, not as the fibre ending). Where
    // the trace after the reflection reads as the fibre ending there (@p
    // ends), a span longer than a quarter of the wander's shortest wave
    // must bend the trace by more than the wander's whole swing and the
    // noise instead (unless the fall takes away twice what is left after
    // it). Returns the first sample of the fall; -1 where there is none.
    int breaksOffInRecovery(size_t k, bool ends) const
    {
        const DetectedEvent& r = reflections[k];
        if (!r.clipped)
            return -1;
        const int plateau = limitEnd(r.peak);
        const int g = std::max(2, T);
        const int w = std::max(1, T / 2);
        const int span = g + w;
        const bool sharp = !ends || 4.0 * double(span) * s.sampleKm <= RecoveryWaveKm;
        const int a = std::max(r.index + T, plateau + 1) + T + A + 1 + w + span;
        int b = std::min(n, signalEnd >= 0 ? signalEnd + T : n);
        for (size_t j = k + 1; j < reflections.size(); ++j) {
            if (!ghostCandidate[j]) {
                b = std::min(b, reflections[j].index);
                break;
            }
        }
        // (The echoes' pulses rise and fall as sharply: where they lie is
        // left out, the detected ones and where those of this reflection
        // and the strong ones before it would lie.)
        std::vector<std::pair<int, int>> echoes = echoWindows(k, r.index, n);
        for (size_t j = k + 1; j < reflections.size(); ++j)
            if (ghostCandidate[j])
                echoes.emplace_back(reflections[j].index - 4, reflections[j].settled + 4);
        const int lb = backscatterBegin(k);
        // What the wander may bend the recovery by over the span; in linear
        // power as a share of the recovery after the fall, all that is left
        // there where the fibre ends.
        const double turn = M_PI * std::min(1.0, 2.0 * double(span) * s.sampleKm / RecoveryWaveKm);
        const double wanderDb = RecoveryBendDb * (1.0 - std::cos(turn));
        const double wander = std::pow(10.0, wanderDb / 5.0) - 1.0;
        for (int u = a; u + g + span + w <= b; ++u) {
            checkCancel(u);
            bool echo = false;
            for (const auto& e : echoes)
                echo = echo || (e.first < u + g + w && e.second > u - w);
            if (echo)
                continue;
            // Mean powers over w samples: just before u, from a pulse length
            // on, and as far again on either side (equal spans, so that a
            // recovery falling evenly in dB does not bend at all).
            const double p0 = linearMean(u - w - span, u - span);
            const double p1 = linearMean(u - w, u);
            const double p2 = linearMean(u + g, u + g + w);
            const double p3 = linearMean(u + g + span, u + g + span + w);
            if (!(p0 > 0.0 && p1 > 0.0 && p2 > 0.0 && p3 > 0.0))
                continue;
            const double bendDb = levelOfPower(p1) - levelOfPower(p2)
                - std::max(0.0, 0.5 * (levelOfPower(p0) - levelOfPower(p1) + levelOfPower(p2) - levelOfPower(p3)));
            // (The noise in linear power, which the level does not change,
            // at the lower level: the floor's, where the block's reads
            // higher, as the recovery's course bends it. The means of the
            // windows spread beyond white noise of that as the whole trace
            // reads them: the receiver's bandwidth, and on a recovery its
            // wander, move neighbouring samples together. Where the wander
            // has its own bound below, only the samples' own noise adds to
            // it, and a mean of w samples spreads no more than one does;
            // sought at every sample of the stretch, the fall must then
            // stand out of that noise as far as a step does.)
            const double noiseDb = std::sqrt(5.0 / double(w)) * correlation * DbPerRelative
                * std::min(linearBlock[size_t(blockOf(u))], tailSigma) / p2;
            const double sampleNoiseDb = noiseDb * std::min(1.0, std::sqrt(double(w)) / correlation);
            const double fall = p1 - p2;
            const double bend = fall - std::max(0.0, 0.5 * (p0 - p1 + p2 - p3));
            const double backscatter = std::pow(10.0, (levelBefore(r, lb, double(u)) - top) / 5.0);
            // The bounds in dB hold for a trace that is all recovery. Where
            // the fall takes away at least twice the power left after it,
            // the trace before it was mostly the fibre's backscatter: the dB
            // scale flattens the recovery's course under it and steepens it
            // after the fall, and the bend that remains understates the
            // break. There the linear bounds below judge it alone. So too
            // where the trace after the reflection reads as fibre going on
            // and the fall leaves less than half the backscatter before the
            // reflection: fibre going on past it would leave its own
            // backscatter there, and a connector's loss takes away less than
            // half of that.
            // (Not a fall within a span of the first place searched: the
            // windows before it lie on the reflection's own way down, not
            // on fibre.)
            const bool backscatterLeaves = (bend >= 2.0 * p2 || (!ends && 2.0 * p2 <= backscatter)) && u >= a + span;
            if (backscatterLeaves) {
                if (!(bendDb > ConfirmSigmas * noiseDb))
                    continue;
            } else if (sharp) {
                if (!(bendDb >= wanderDb + StepSigmas * sampleNoiseDb))
                    continue;
            } else if (!(bendDb >= RecoverySwingDb + ConfirmSigmas * noiseDb)) {
                continue;
            }
            // More than the wander bends what is left, unless the trace
            // after the reflection reads as fibre going on: then the fibre
            // ends somewhere, and a fall that leaves as little as above is
            // the backscatter leaving (where the fibre went on past it, what
            // is left would hold its backscatter, less no more than a
            // connector's loss: more than half the backscatter before the
            // reflection, and more than half a fall within the bounds here).
            if (!(bend >= 0.5 * backscatter && bend <= 1.5 * backscatter && (bend >= wander * p2 || (backscatterLeaves && !ends))))
                continue;
            // The first sample of the fall: the first the smoothed trace
            // lies a tenth of it below the level before.
            int at = u - 1;
            while (at < u + g && smoothedLinear(at) > p1 - 0.1 * fall)
                ++at;
            return at;
        }
        return -1;
    }

    // The end at reflection @p k: where the trace leaves the backscatter
    // for the reflection's rise (the sample after the last one on the line);
    // nothing after it is kept.
    void endAtReflection(size_t k)
    {
        endEvent = reflections[k];
        endEvent.kind = DetectedEvent::End;
        if (endEvent.index < endEvent.peak)
            ++endEvent.index;
        dropReflectionsFrom(k);
    }

    bool nearReflection(int a, int b) const
    {
        for (const DetectedEvent& r : reflections) {
            if (b >= r.index - 1 && a <= r.settled)
                return true;
        }
        return false;
    }

    struct Candidate
    {
        int index;
        int window;
        double step;
        double tau;
        double score;
    };

    // Sliding step at window length m over the analysable stretch.
    std::vector<Candidate> stepCandidates(int m, int endLimit) const
    {
        std::vector<Candidate> out;
        const int lo = initialSettled + m;
        const int hi = endLimit - 3 * T - m;
        if (hi <= lo)
            return out;
        std::vector<double> c(size_t(hi - lo + 1), 0.0);
        std::vector<char> valid(c.size(), 0);
        for (int i = lo; i <= hi; ++i) {
            checkCancel(i);
            if (nearReflection(i - m, i + T + m))
                continue;
            c[size_t(i - lo)] = sums.step(i, m, T);
            valid[size_t(i - lo)] = 1;
        }
        // The step's own spread, per block, robustly (events are outliers),
        // and never below what the samples' measured noise makes it.
        const int blockSize = std::max(16 * m, 1024);
        const int stride = std::max(1, m / 4);
        std::vector<double> tau(c.size(), 0.0);
        for (int a = 0; a < int(c.size()); a += blockSize) {
            const int b = std::min(int(c.size()), a + blockSize);
            std::vector<double> v;
            for (int i = a; i < b; i += stride)
                if (valid[size_t(i)])
                    v.push_back(c[size_t(i)]);
            // Over fewer than eight windows' length an event fills too much
            // of the block to tell the statistic's noise from it: the
            // samples' noise alone then says it.
            const double spread = b - a >= 8 * m && v.size() >= 8 ? robustSpread(std::move(v)) : 0.0;
            for (int i = a; i < b; ++i)
                tau[size_t(i)] = std::max(double(s.nonreflectiveLossThreshold),
                                          StepSigmas * std::max(spread, stepNoise(lo + i, m)));
        }
        // Runs above the threshold with one sign; the strongest point of each.
        int i = 0;
        const int count = int(c.size());
        while (i < count) {
            if (!valid[size_t(i)] || std::fabs(c[size_t(i)]) <= tau[size_t(i)]) {
                ++i;
                continue;
            }
            const bool loss = c[size_t(i)] > 0;
            int best = i;
            int j = i;
            while (j < count && valid[size_t(j)] && std::fabs(c[size_t(j)]) > tau[size_t(j)]
                   && (c[size_t(j)] > 0) == loss) {
                if (std::fabs(c[size_t(j)]) > std::fabs(c[size_t(best)]))
                    best = j;
                ++j;
            }
            out.push_back({lo + best, m, c[size_t(best)], tau[size_t(best)],
                           std::fabs(c[size_t(best)]) / tau[size_t(best)]});
            i = j;
        }
        return out;
    }

    // The strongest step of one sign at window length m within radius of
    // index; index itself when there is none.
    // Where within @p radius of @p index a step of that sign explains the
    // samples best: the least residuals of the two lines of window @p m with
    // the transition in the gap between them. (The step statistic itself is
    // flat over a pulse length around a step and broad at long windows.)
    int relocate(int index, bool loss, int m, int radius, int endLimit) const
    {
        const int a = std::max(initialSettled + m, index - radius);
        const int b = std::min(endLimit - 3 * T - m, index + radius);
        int best = index;
        double bestValue = std::numeric_limits<double>::infinity();
        for (int i = a; i <= b; ++i) {
            if (nearReflection(i - m, i + T + m))
                continue;
            const double v = sums.step(i, m, T);
            const double r = sums.residuals(i, m, T);
            if ((v > 0) == loss && r < bestValue) {
                bestValue = r;
                best = i;
            }
        }
        return best;
    }

    void findSteps()
    {
        const int endLimit = std::min(hasEnd ? endEvent.index : n, searchEnd + 1);
        std::vector<Candidate> all = stepCandidates(M1, endLimit);
        for (int m : {M2, M3}) {
            std::vector<Candidate> coarse = stepCandidates(m, endLimit);
            // A coarse candidate takes its place where a step at the finer
            // scales fits the samples best nearby, scale by scale.
            for (Candidate& cc : coarse) {
                if (m == M3)
                    cc.index = relocate(cc.index, cc.step > 0, M2, M2 / 2, endLimit);
                cc.index = relocate(cc.index, cc.step > 0, M1, 2 * T, endLimit);
            }
            all.insert(all.end(), coarse.begin(), coarse.end());
        }
        // Finest first, strongest first within a scale: the fine windows
        // place an event best, and a longer window's candidate near one is
        // mostly that event again, or its echo when a window reaches across
        // it (a gain where a loss is).
        std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
            return a.window != b.window ? a.window < b.window : a.score > b.score;
        });
        // In that order: anything closer than the fine window to a kept
        // step is the same event, and a weaker step of the other sign within
        // either one's window is the estimator's echo of the kept one.
        std::vector<Candidate> kept;
        for (const Candidate& c : all) {
            bool same = false;
            for (const Candidate& k : kept) {
                const int distance = std::abs(k.index - c.index);
                same = same || distance < M1 + T
                    || ((k.step > 0) != (c.step > 0) && distance < std::max(k.window, c.window) + T
                        && std::fabs(c.step) < std::fabs(k.step));
            }
            if (!same)
                kept.push_back(c);
        }
        for (const Candidate& c : kept) {
            DetectedEvent e;
            e.kind = DetectedEvent::Nonreflective;
            e.index = c.index;
            e.settled = std::min(n - 1, c.index + T);
            e.step = float(c.step);
            e.threshold = float(c.tau);
            steps.push_back(e);
        }
    }

    // Whether reflection @p e's peak stood within the clipping's tolerance
    // of the receiver's limit: it drove the receiver there, though at the
    // shortest pulses the peak may fall between samples and show no sample
    // at the limit itself.
    bool overdriven(const DetectedEvent& e) const
    {
        return e.peak >= 0 && double(y[e.peak]) >= top - clipTolerance();
    }

    // The spread of the samples of [@p a, @p b) about the line through
    // window @p w's centre with slope @p slope, as a mean of neighbouring
    // samples shows it: where they share noise, a mean of n of them varies
    // by 1 + 2 rho times more than of white ones. (@p sampleSpread: the
    // spread of single samples.)
    double residualSpread(int a, int b, const Sums::Window& w, double slope, double* sampleSpread = nullptr) const
    {
        double rr = 0.0, r1 = 0.0, previous = 0.0;
        for (int i = a; i < b; ++i) {
            const double residual = double(y[i]) - (w.ym + slope * (double(i) - w.xm));
            rr += residual * residual;
            if (i > a)
                r1 += residual * previous;
            previous = residual;
        }
        const double variance = rr / std::max(1.0, double(b - a - 2));
        if (sampleSpread)
            *sampleSpread = std::sqrt(variance);
        const double rho = rr > 0.0 ? std::max(0.0, r1 / rr) : 0.0;
        return std::sqrt(variance * (1.0 + 2.0 * rho));
    }

    // The loss between the least-squares lines over the two spans, both
    // taken to the event, and its standard deviation from the spans' noise;
    // NaN where a span is too short or reaches where the backscatter is too
    // close to the noise. The two lines share one slope, the fibre's
    // attenuation, fitted over both spans: a short span beside a long one
    // (an event soon after another) then gives its level, not a slope of its
    // own carried far across the dead zone. A reflection whose span after it
    // holds only the receiver's recovery gets no loss, and its dead zone
    // (settled) is carried to the span's end.
    void measure(DetectedEvent& e) const
    {
        const int minimum = std::max(8, T);
        const int l0 = e.leadingBegin;
        const int l1 = e.leadingEnd + 1;
        const int r0 = e.laggingBegin;
        const int r1 = e.laggingEnd + 1;
        // (Before a reflection just past the launch's dead zone at a long
        // pulse, the backscatter may show for less than a pulse length; its
        // level over a few dozen samples still tells the loss.)
        const int leading = e.kind == DetectedEvent::Reflective ? std::max(8, std::min(T, 16)) : minimum;
        if (l1 - l0 < leading || r1 - r0 < minimum || e.index > searchEnd) {
            e.step = std::numeric_limits<float>::quiet_NaN();
            lossNoise = std::numeric_limits<double>::infinity();
            localNoise = std::numeric_limits<double>::infinity();
            return;
        }
        const Sums::Window l = sums.window(l0, l1);
        // After a reflection the span after it may still hold the last of
        // the receiver's recovery, falling faster than the fibre before it
        // (beyond its noise, and more than fibre may differ): the fibre's
        // slope is the one before it, and the level after it is read on the
        // far half of the span.
        bool recovering = false;
        if (e.kind == DetectedEvent::Reflective && l1 - l0 >= 4 * minimum && (r1 - r0) / 2 >= minimum) {
            const Sums::Window whole = sums.window(r0, r1);
            const double md = double(r1 - r0);
            const double slopeNoise = correlation * sigmaAt((r0 + r1) / 2) * std::sqrt(12.0 / (md * (md * md - 1.0)));
            const double steeper = std::max(SettleSigmas * slopeNoise, s.sampleKm > 0.0 ? SteepFibre * s.sampleKm : 0.0);
            recovering = whole.sxy / whole.sxx < std::min(0.0, l.sxy / l.sxx) - steeper;
        }
        const Sums::Window r = sums.window(recovering ? (r0 + r1) / 2 : r0, r1);
        const double slope = recovering ? l.sxy / l.sxx : (l.sxy + r.sxy) / (l.sxx + r.sxx);
        e.step = float((l.ym - r.ym) + slope * (r.xm - l.xm));
        // The noise of the loss from the noise of each span: as the block
        // estimate gives it, and as the span's own residuals about their
        // line show it, whichever is larger. The residuals hold whatever
        // the estimate misses there: noise that neighbouring samples share
        // (a mean of n such samples varies by 1 + 2 rho times more than of
        // white ones), noise that changed within the block, a backscatter
        // that does not lie on one line.
        double spread[2] = {0.0, 0.0};
        const double sl = std::max(correlation * sigmaAt((l0 + l1) / 2), residualSpread(l0, l1, l, slope, &spread[0]));
        const double sr = std::max(correlation * sigmaAt((r0 + r1) / 2), residualSpread(r0, r1, r, slope, &spread[1]));
        // The noise of single samples where the event stands: the samples'
        // spread about the lines on either side, the larger one.
        localNoise = std::max(spread[0], spread[1]);
        const double distance = r.xm - l.xm;
        const double slopeVariance = (sl * sl * l.sxx + sr * sr * r.sxx) / ((l.sxx + r.sxx) * (l.sxx + r.sxx));
        lossNoise = std::sqrt(sl * sl / l.n + sr * sr / r.n + distance * distance * slopeVariance);
        // Still recovering and standing above the fibre before the
        // reflection even so, the span holds no fibre at all: the recovery
        // lasts up to the next event, and no level after the reflection can
        // be read. The reflection's dead zone reaches that event.
        if (recovering && e.step < -std::max(double(s.nonreflectiveLossThreshold), ConfirmSigmas * lossNoise)) {
            e.settled = std::max(e.settled, std::min(r1, n - 1));
            e.step = std::numeric_limits<float>::quiet_NaN();
            lossNoise = std::numeric_limits<double>::infinity();
            localNoise = std::numeric_limits<double>::infinity();
        }
    }

    // Whether step @p e, whose leading span begins where reflection (or
    // launch) @p before settled, lies in the receiver's recovery from that
    // reflection: it saturated the receiver, and the leading span falls
    // more steeply than the fibre does, beyond what its noise allows. The
    // settling looks at windows a few pulse lengths long, over which a
    // recovery whose level wanders may seem to hold; over the whole span
    // up to the step it still falls on. Or the trace still falls so after
    // the step (below).
    bool stillRecovering(const DetectedEvent& before, const DetectedEvent& e) const
    {
        if (before.kind == DetectedEvent::Nonreflective || e.leadingBegin != before.settled)
            return false;
        if (before.clipped && std::isfinite(medianFibreSlope)) {
            const int a = e.leadingBegin;
            const int b = e.leadingEnd + 1;
            if (b - a >= std::max(8, T)) {
                const Sums::Window w = sums.window(a, b);
                const double sigma = correlation * std::max(sigmaAt((a + b) / 2), lineSpread(a, b));
                const double slopeNoise = sigma * std::sqrt(12.0 / (w.n * (w.n * w.n - 1.0)));
                if (w.sxy / w.sxx < medianFibreSlope - (SettleSigmas * slopeNoise + 0.5 * std::fabs(medianFibreSlope)))
                    return true;
            }
        }
        // The recovery's wander may hold its level up to the step and drop
        // there: a step after which the trace still falls more steeply than
        // steep fibre, and than the fibre before the reflection, beyond the
        // noise of the span's slope (as its own residuals and their
        // correlation show it: where the receiver recovers, the trace has
        // no noise of its own to speak of), is the recovery's last way down.
        // (After a reflection marked clipped or overdriven(). The span ends
        // short of the next event by its pulse and the smoothing: a
        // reflection rises over them.)
        const int a = e.laggingBegin;
        const int b = e.laggingEnd + 1 - T - A;
        if (!(before.clipped || overdriven(before)) || before.leadingEnd - before.leadingBegin < std::max(8, T)
            || b - a < std::max(8, T))
            return false;
        const Sums::Window fibre = sums.window(before.leadingBegin, before.leadingEnd + 1);
        const double fibreSlope = std::min(0.0, fibre.sxy / fibre.sxx);
        const Sums::Window w = sums.window(a, b);
        const double slope = w.sxy / w.sxx;
        const double slopeNoise = residualSpread(a, b, w, slope) * std::sqrt(12.0 / (w.n * (w.n * w.n - 1.0)));
        const double steep = s.sampleKm > 0.0 ? SteepFibre * s.sampleKm : 0.0;
        return slope < fibreSlope - std::max(SettleSigmas * slopeNoise, steep);
    }

    // Spans: from the previous event's settled sample (the end of its dead
    // zone) to the sample before this one, and from this one's settled sample
    // to before the next, each at most a fixed number of pulse lengths long.
    void setSpans(std::vector<DetectedEvent>& events) const
    {
        for (size_t k = 0; k < events.size(); ++k) {
            DetectedEvent& e = events[k];
            // An echo is no change of the fibre: the backscatter before an
            // event reaches back across one to the event before it.
            size_t before = k;
            while (before > 0 && before - 1 > 0 && events[before - 1].ghost)
                --before;
            const int previous = k > 0 ? events[before - 1].settled : e.index;
            e.leadingEnd = std::max(e.index - 1, 0);
            e.leadingBegin = std::min(e.leadingEnd, std::max(previous, e.leadingEnd - maxSpan));
            e.laggingBegin = std::min(e.settled, n - 1);
            // Nor does the backscatter after it end at one where it holds
            // too few samples before it to carry a line (the recovery's
            // wander would read as a loss or a gain): the span runs across
            // it to the next event, its pulse a small share of the span.
            size_t after = k + 1;
            while (after + 1 < events.size() && events[after].ghost && events[after].index - e.laggingBegin < M2)
                ++after;
            const int next = after < events.size() ? events[after].index - 1 : (hasEnd ? e.settled : n - 1);
            // The lagging span stays where the backscatter stands out of the
            // noise.
            e.laggingEnd = std::max(e.laggingBegin, std::min({next, e.laggingBegin + maxSpan, searchEnd}));
            // Nor does it hold samples at the receiver's limit within a
            // pulse length and the smoothing of its start: a reflection's,
            // one that rose too little out of backscatter near the limit to
            // be told from it (a connector just past the launch's dead zone
            // at a long pulse); the backscatter begins after them.
            const int reach = std::min(e.laggingEnd, e.laggingBegin + T + A);
            for (int i = reach; i >= e.laggingBegin; --i) {
                if (atLimit(i)) {
                    if (e.laggingEnd - i > std::max(8, T))
                        e.laggingBegin = i + 1;
                    break;
                }
            }
        }
    }

    void assemble(DetectionResult& result)
    {
        std::vector<DetectedEvent>& events = result.events;
        DetectedEvent initial;
        initial.kind = DetectedEvent::Initial;
        initial.index = 0;
        initial.peak = initialPeak;
        initial.settled = initialSettled;
        // A peak saturated the receiver exactly when it reached the
        // receiver's limit, and the trace shows that limit only where it was
        // reached: a converter at its limit reads its maximum code every
        // time, so the samples there repeat the trace's top exactly, without
        // the noise of every reading below it. A top that a single sample
        // alone reaches is the strongest reading of a trace that nothing
        // limited; every peak of such a trace is measured, not a bound.
        const bool limited = std::count_if(y + 1, y + n, [this](float v) { return double(v) == top; }) >= 2;
        const auto reachesLimit = [&](int a, int b) {
            a = std::max(0, a);
            b = std::min(n, b);
            return limited && std::any_of(y + a, y + std::max(a, b), [this](float v) { return double(v) == top; });
        };
        const int pulse = int(std::ceil(pulseExact)) + 2;
        // A saturated peak's energy tells nothing of its height (the
        // limit's level may stand in for part of the pulse's length): its
        // height is that of the limit above the backscatter, the least a
        // reflection that reaches it has.
        const auto bound = [](DetectedEvent& r) {
            if (r.clipped && std::isfinite(r.peakHeight))
                r.height = std::min(r.height, r.peakHeight);
        };
        for (DetectedEvent& r : reflections) {
            r.clipped = reachesLimit(r.index, std::max(r.peak + 1, r.index + pulse));
            bound(r);
        }
        endEvent.clipped = hasEnd && endEvent.peak >= 0
            && reachesLimit(endEvent.index, std::max(endEvent.peak + 1, endEvent.index + pulse));
        bound(endEvent);
        initial.clipped = reachesLimit(0, initialPeak + T + 1);
        events.push_back(initial);
        std::vector<DetectedEvent> inner;
        for (size_t k = 0; k < reflections.size(); ++k) {
            inner.push_back(reflections[k]);
            inner.back().ghost = ghostCandidate[k];
        }
        inner.insert(inner.end(), steps.begin(), steps.end());
        std::sort(inner.begin(), inner.end(),
                  [](const DetectedEvent& a, const DetectedEvent& b) { return a.index < b.index; });
        for (const DetectedEvent& e : inner)
            if (e.index > initialSettled && (openEnd < 0 || e.index < openEnd))
                events.push_back(e);
        if (hasEnd) {
            events.push_back(endEvent);
        } else if (openEnd >= 0) {
            DetectedEvent last;
            last.kind = DetectedEvent::OpenEnd;
            last.index = openEnd;
            last.settled = openEnd;
            last.step = std::numeric_limits<float>::quiet_NaN();
            events.push_back(last);
        }
        // Every step is confirmed by its loss over the full spans to its
        // neighbours, against that loss's noise; dropping one widens its
        // neighbours' spans, so the check repeats until nothing changes.
        // (An echo that measured a loss of its own in one pass is measured
        // again as an echo in the next: its spans change as steps go.)
        std::vector<int> echoes;
        for (const DetectedEvent& e : events)
            if (e.ghost)
                echoes.push_back(e.index);
        for (int pass = 0; pass < 4; ++pass) {
            checkCancel();
            setSpans(events);
            bool dropped = false;
            for (size_t k = 1; k + 1 < events.size() || (k < events.size() && !hasEnd); ++k) {
                DetectedEvent& e = events[k];
                if (e.kind == DetectedEvent::End || e.kind == DetectedEvent::OpenEnd)
                    continue;
                if (e.kind == DetectedEvent::Nonreflective && stillRecovering(events[k - 1], e)) {
                    // The receiver's recovery goes on: the reflection's dead
                    // zone takes the step in.
                    events[k - 1].settled = std::max(events[k - 1].settled, e.settled);
                    events.erase(events.begin() + long(k));
                    --k;
                    dropped = true;
                    continue;
                }
                measure(e);
                if (e.kind == DetectedEvent::Reflective)
                    e.ghost = std::find(echoes.begin(), echoes.end(), e.index) != echoes.end();
                const double needed = std::max(double(s.nonreflectiveLossThreshold), ConfirmSigmas * lossNoise);
                if (e.kind == DetectedEvent::Nonreflective) {
                    // Long spans measure a loss far below the noise of one
                    // sample, and so they would find one in every slow
                    // wander of the noise: a step smaller than the noise
                    // where it stands is not reported.
                    // Fibre gains no light: a gain is a splice between
                    // unlike fibres, and the slow wander of a receiver's
                    // noise makes far more of them. A gain must stand out
                    // twice as far as a loss.
                    e.threshold = float(std::max(needed, localNoise) * (e.step < 0.0f ? GainFactor : 1.0));
                    if (!(std::fabs(e.step) >= double(e.threshold))) {
                        events.erase(events.begin() + long(k));
                        --k;
                        dropped = true;
                    }
                } else if (e.ghost && e.step >= needed) {
                    // A loss of its own: a real reflection. (A gain across
                    // it is no event's: an event too close to be told apart
                    // tilts a span's line.)
                    e.ghost = false;
                } else {
                    e.threshold = float(needed);
                    // Light passes a connector, it gains none: a gain across
                    // a reflection smaller than the noise of its measure is
                    // no loss that the trace tells apart from none.
                    // One beyond what any join of unlike fibres shows is
                    // the receiver's recovery from the reflection lifting
                    // the level after it: no loss can be read across it.
                    // Nor can any gain be told from that recovery where the
                    // reflection drove the receiver to its limit.
                    if (e.step < 0.0f && -e.step < needed)
                        e.step = 0.0f;
                    else if (e.step < 0.0f && (overdriven(e) || e.step < -std::max(LargestGainDb, needed)))
                        e.step = std::numeric_limits<float>::quiet_NaN();
                }
                // An echo loses no light: what its spans measure across it
                // is their noise.
                if (e.ghost)
                    e.step = 0.0f;
            }
            // A long span beside a short one may run over losses too small
            // to find on their own; they tilt the line that the two spans
            // share and show as a step at the short span's end. Once every
            // step holds over its full spans (a span that ends at a step
            // about to go measures nothing), each must hold over equal
            // lengths of fibre either side as well; one that does not goes,
            // and its neighbours are measured again.
            for (size_t k = 1; !dropped && k < events.size(); ++k) {
                const DetectedEvent& e = events[k];
                if (e.kind != DetectedEvent::Nonreflective)
                    continue;
                DetectedEvent near = e;
                const int length = std::min(e.leadingEnd - e.leadingBegin, e.laggingEnd - e.laggingBegin);
                near.leadingBegin = e.leadingEnd - length;
                near.laggingEnd = e.laggingBegin + length;
                if (near.leadingBegin == e.leadingBegin && near.laggingEnd == e.laggingEnd)
                    continue;
                measure(near);
                if (std::isnan(near.step))
                    continue;
                const double needed = std::max(double(s.nonreflectiveLossThreshold), ConfirmSigmas * lossNoise);
                if ((near.step > 0.0f) != (e.step > 0.0f) || !(std::fabs(near.step) >= needed)) {
                    events.erase(events.begin() + long(k));
                    dropped = true;
                }
            }
            // A loss and a gain of about the same size within a few pulse
            // lengths are a dip or a bump of the noise, not two events.
            for (size_t k = 1; k + 1 < events.size(); ++k) {
                const DetectedEvent& a = events[k];
                const DetectedEvent& b = events[k + 1];
                if (a.kind == DetectedEvent::Nonreflective && b.kind == DetectedEvent::Nonreflective
                    && b.index - a.index <= 4 * T + M1 && (a.step > 0) != (b.step > 0)
                    && std::fabs(a.step + b.step) < 0.5 * std::max(std::fabs(a.step), std::fabs(b.step))) {
                    events.erase(events.begin() + long(k), events.begin() + long(k) + 2);
                    dropped = true;
                    break;
                }
            }
            if (!dropped)
                break;
        }
        setSpans(events);
    }

    const float* y;
    const int n;
    const DetectorSettings s;
    const std::atomic_bool* cancel;
    const Sums sums;

    double W = 1.0;
    double pulseExact = 1.0; // the pulse's length in samples, also below one
    int T = 2, A = 1, M1 = 8, M2 = 64, M3 = 256, maxSpan = 200;
    std::vector<double> ys;
    std::unique_ptr<LineStats> smoothStats; // over ys
    std::unique_ptr<LineStats> neighbourStats; // over each sample less its neighbours' mean
    int block = 256;
    std::vector<double> rawSpreads[3];    // the three below per block before their neighbours' median
    std::vector<double> sigmaBlock;       // noise of one sample against its neighbours, dB, per block
    std::vector<double> sampleSigmaBlock; // noise of one sample, dB, per block
    std::vector<double> sigmaSmoothBlock; // noise of one smoothed sample, dB, per block
    std::vector<double> linearSmoothBlock; // noise of one smoothed sample, linear power, per block
    std::vector<double> linearBlock;      // noise of one sample, linear power, per block
    double correlation = 1.0;             // window means' noise against white noise
    double floorLevel = 0.0;
    double floorLinear = 0.0;  // the noise floor in linear power, relative to top
    double tailSigma = 0.0;    // the spread of the noise in linear power
    double floorMean = 0.0;    // the noise's mean in linear power
    double floorSmoothSigma = 0.0; // the spread of the smoothed noise in linear power
    double floorPeakSigma = 0.0;   // the spread of the smoothed noise before the receiver clips it, linear power
    double top = 0.0;          // the highest sample; linear power is relative to it
    double topLevel = 0.0;     // the highest smoothed sample
    std::vector<double> linear;
    std::vector<double> linearSums;
    int tailBegin = 0;         // first sample of the tail the noise floor is taken from
    int searchEnd = 0;         // last sample of the loss and reflection search
    int signalEnd = -1;
    int lastClear = -1;        // the last smoothed sample well above the noise floor, at most signalEnd
    int initialPeak = 0, initialSettled = 0;
    double medianFibreSlope = 0.0; // dB per sample, from initialSettled to searchEnd; NaN when too short
    int firstOverdrive = 0;        // the first sample at the receiver's limit after the launch; n for none
    std::vector<DetectedEvent> reflections;
    std::vector<double> heights;      // each reflection's peak above the backscatter, dB
    std::vector<char> ghostCandidate; // per reflection
    std::vector<DetectedEvent> steps;
    bool hasEnd = false;
    bool signalOpen = false; // the backscatter reaches the trace's last sample
    int openEnd = -1;        // no end seen: the last sample the backscatter reaches
    DetectedEvent endEvent;
    // Per reflection beyond the search end: the level its height was found
    // over.
    struct FarLevel
    {
        int peak;
        double level; // dB
        double noise; // of the level, dB
    };
    std::vector<FarLevel> farLevels;
    mutable double lossNoise = 0.0;   // of the last measure()
    mutable double localNoise = 0.0;  // of the last measure(): one sample's noise beside the event, dB
};

// The window that tells the noise from the launch's fall: an eighth of a
// pulse.
int noiseWindow(double pulseSamples)
{
    return std::max(4, wholePulseSamples(pulseSamples) / 8);
}

// Nothing connected: the launch and the end at its place, and no other
// event.
bool endsAtTheLaunch(const DetectionResult& result)
{
    return result.events.size() == 2 && result.events.front().kind == DetectedEvent::Initial
        && result.events.back().kind == DetectedEvent::End && result.events.back().index == 0;
}

// Whether a trace too short for a fibre's end shows the launch's pulse
// falling into the noise and the noise alone after it, as where nothing is
// connected: from a window of an eighth of a pulse past the launch's pulse
// on, for half a pulse length at least, every such window is noise. Its
// readings spread by decibels from one to the next, or it lies on the
// converter's bottom, and the launch stands clear above it. (A fibre longer
// than that window holds the signal up past it: such a trace is refused,
// though the analysis of a longer one reads a fibre up to half a pulse
// length as none.)
bool launchFallsIntoTheNoise(const float* y, int n, const DetectorSettings& s)
{
    const int t = wholePulseSamples(s.pulseSamples);
    const int w = noiseWindow(s.pulseSamples);
    const int start = int(std::ceil(std::max(0.0, s.zeroSample) + std::max(1.0, s.pulseSamples))) + w;
    if (n - start < (t + 1) / 2)
        return false;
    const auto [lowest, highest] = std::minmax_element(y, y + n);
    if (double(*highest) - double(*lowest) < double(s.endDropThreshold))
        return false;
    // Running sums of the readings and of their steps from one to the next.
    std::vector<double> levels(static_cast<size_t>(n) + 1, 0.0);
    std::vector<double> steps(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        levels[size_t(i) + 1] = levels[size_t(i)] + double(y[i]);
        if (i > 0)
            steps[size_t(i)] = steps[size_t(i) - 1] + std::fabs(double(y[i]) - double(y[i - 1]));
    }
    for (int a = start; a + w <= n; ++a) {
        const double level = (levels[size_t(a + w)] - levels[size_t(a)]) / double(w);
        const double spread = (steps[size_t(a + w - 1)] - steps[size_t(a)]) / double(w - 1);
        const bool atBottom = level <= double(*lowest) + FloorNoiseDb;
        if (spread < FloorNoiseDb && !atBottom)
            return false;
    }
    return true;
}

QString tooShortReason(int count, double pulseSamples)
{
    return QStringLiteral("trace too short: %1 samples, at least %2 needed").arg(count).arg(minimumSamples(pulseSamples));
}

} // namespace

// A trace shows an end only where the light stops inside it and the trace
// falls after it: on the shortest fibre a long pulse fills, a pulse length
// and the fall after it. Three pulse lengths hold that; fewer cannot tell
// an end from the launch's own dead zone.
int minimumSamples(double pulseSamples)
{
    return std::max(64, 3 * wholePulseSamples(pulseSamples));
}

// A long pulse on a short range leaves fewer samples than that. They still
// tell a port with nothing on it, where the trace falls from the launch's
// pulse into the noise and stays there: the pulse, the window past it, and
// half a pulse length of noise after that show it.
int launchOnlySamples(double pulseSamples)
{
    const int t = wholePulseSamples(pulseSamples);
    return std::min(minimumSamples(pulseSamples), std::max(64, t + noiseWindow(pulseSamples) + (t + 1) / 2));
}

int analysedSamples(const float* samples, int count)
{
    // The trace processor ends every trace with a 0 dB sample and a -35 dB
    // one: marks for its own end search, never backscatter. A file of this
    // system keeps them to a thousandth of a dB; the applet's trend filter
    // moves them by a few hundredths.
    if (samples && count >= 3 && std::fabs(samples[count - 2]) < EndMarkTolerance
        && std::fabs(samples[count - 1] + 35.0f) < EndMarkTolerance)
        return count - 2;
    return count;
}

DetectionResult detectEvents(const float* samples, int count, const DetectorSettings& settings,
                             const std::atomic_bool* cancel)
{
    count = analysedSamples(samples, count);
    DetectionResult result;
    if (!samples || count < launchOnlySamples(settings.pulseSamples)) {
        result.status = DetectionResult::TooShort;
        result.reason = tooShortReason(count, settings.pulseSamples);
        return result;
    }
    // The processor's start mark (-35 dB in place of the first sample)
    // stands for the sample after it, so that indices keep their places.
    std::vector<float> copy;
    if (std::fabs(samples[0] + 35.0f) < EndMarkTolerance && samples[1] > -35.0f) {
        copy.assign(samples, samples + count);
        copy[0] = copy[1];
        samples = copy.data();
    }
    try {
        result = Detector(samples, count, settings, cancel).run();
        // Too short a trace for a fibre's end tells only that nothing is
        // connected; whatever else it shows cannot be told from the
        // launch's dead zone. The detector's windows reach over most of such
        // a trace, so the fall into the noise is checked on its own as well.
        if (count < minimumSamples(settings.pulseSamples)
            && !(endsAtTheLaunch(result) && launchFallsIntoTheNoise(samples, count, settings))) {
            result = DetectionResult();
            result.status = DetectionResult::TooShort;
            result.reason = tooShortReason(count, settings.pulseSamples);
        }
        return result;
    } catch (const Cancelled&) {
        result.status = DetectionResult::Cancelled;
        result.reason = QStringLiteral("cancelled");
        return result;
    }
}

} // namespace Analysis
} // namespace Tessary
