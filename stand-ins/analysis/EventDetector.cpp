#include "stand-ins/analysis/EventDetector.h"

#include <algorithm>
#include <cmath>

namespace Tessary {
namespace Analysis {

namespace {

// Robust spread of a Gaussian from the median absolute deviation.
constexpr double MadToSigma = 1.4826;
// Steps are held against this many robust spreads of the step estimate.
constexpr double StepSigmas = 5.5;
// Reflection peaks against the spread of the smoothed trace.
constexpr double PeakSigmas = 6.0;
// Only reflections this high (dB) saturate the receiver into a long tail.
constexpr double LongTailReflection = 3.0;
// dB of the 5 log10 scale per unit of relative power change: a sample
// noise of s (relative) is a noise of DbPerRelative * s in dB.
constexpr double DbPerRelative = 5.0 / 2.302585092994046;
// The loss and reflection search ends where the backscatter stands less
// than this many noise spreads above the noise (linear power): below it the
// decibel samples are no longer near-Gaussian (the logarithm's skew and the
// receiver's clipped negative readings), and their means, lines and spreads
// show steps that are not there.
constexpr double MinimumSnr = 4.0;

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

double mad(const std::vector<double>& v, double centre)
{
    std::vector<double> d(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        d[i] = std::fabs(v[i] - centre);
    return median(std::move(d));
}

/// Prefix sums for O(1) least-squares lines over any window of samples.
class Sums
{
public:
    explicit Sums(const float* y, int n)
        : m_y(size_t(n) + 1, 0.0)
        , m_ky(size_t(n) + 1, 0.0)
    {
        for (int i = 0; i < n; ++i) {
            m_y[size_t(i) + 1] = m_y[size_t(i)] + double(y[i]);
            m_ky[size_t(i) + 1] = m_ky[size_t(i)] + double(i) * double(y[i]);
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
};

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
        T = int(std::ceil(W)) + 1;
        A = std::max(1, int(W / 2.0)) | 1;
        M1 = std::max(2 * T, 8);
        M2 = 8 * M1;
    }

    DetectionResult run()
    {
        DetectionResult result;
        smooth();
        estimateSampleNoise();
        checkCancel();
        findNoiseFloor(result);
        checkCancel();
        findInitial();
        findSearchEnd();
        findReflections();
        checkCancel();
        findFarReflections();
        checkCancel();
        findEnd();
        findSteps();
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
    }

    // Per-sample noise from the first differences, per block, so that the
    // noise can grow along the trace as the backscatter falls.
    void estimateSampleNoise()
    {
        block = std::max(256, 8 * M1);
        const int blocks = (n + block - 1) / block;
        sigmaBlock.assign(size_t(blocks), 0.0);
        for (int k = 0; k < blocks; ++k) {
            std::vector<double> d;
            const int a = std::max(1, k * block);
            const int b = std::min(n, (k + 1) * block);
            for (int i = a; i < b; ++i)
                d.push_back(std::fabs(double(y[i]) - double(y[i - 1])));
            sigmaBlock[size_t(k)] = MadToSigma * median(std::move(d)) / std::sqrt(2.0);
        }
    }
    double sigmaAt(int i) const { return sigmaBlock[size_t(std::min(std::max(i, 0), n - 1) / block)]; }

    // The noise floor in linear power (the trace's levels are 5 log10 of
    // it): the mean and spread of the tail. The signal ends with the last
    // stretch of the smoothed power clearly above that floor.
    void findNoiseFloor(DetectionResult& result)
    {
        top = *std::max_element(y, y + n);
        linear.assign(static_cast<size_t>(n), 0.0);
        linearSums.assign(static_cast<size_t>(n) + 1, 0.0);
        for (int i = 0; i < n; ++i) {
            linear[size_t(i)] = std::pow(10.0, (double(y[i]) - top) / 5.0);
            linearSums[size_t(i) + 1] = linearSums[size_t(i)] + linear[size_t(i)];
        }
        const int tail = std::max(4 * T, n / 20);
        double mean = 0.0;
        for (int i = n - tail; i < n; ++i)
            mean += linear[size_t(i)];
        mean /= tail;
        double var = 0.0;
        for (int i = n - tail; i < n; ++i)
            var += (linear[size_t(i)] - mean) * (linear[size_t(i)] - mean);
        const double sigma = std::sqrt(var / std::max(1, tail - 1));
        const int as = std::max(2 * T, 16);
        // Receiver noise comes in bursts longer than the averaging window, so
        // the floor is held against the spread of single samples.
        floorLinear = std::max(mean + 5.0 * sigma, 2.0 * mean);
        tailSigma = sigma;
        floorLevel = top + 5.0 * std::log10(std::max(floorLinear, 1e-30));
        result.noiseFloor = float(top + 5.0 * std::log10(std::max(mean, 1e-30)));
        // Running mean of the linear power over as samples, ending at i.
        signalEnd = -1;
        double window = 0.0;
        int above = 0;
        for (int i = 0; i < n; ++i) {
            window += linear[size_t(i)];
            if (i >= as)
                window -= linear[size_t(i - as)];
            const double level = window / std::min(i + 1, as);
            above = level > floorLinear ? above + 1 : 0;
            if (above >= as)
                signalEnd = i;
        }
        // The running mean lags by its length: the signal ends within it, at
        // the last smoothed sample well above the floor (noise spikes of
        // single samples stay below that margin).
        if (signalEnd >= 0) {
            int last = std::max(0, signalEnd - as + 1);
            for (int i = last; i <= signalEnd; ++i)
                if (ys[size_t(i)] > floorLevel + 1.5)
                    last = i;
            signalEnd = last;
        }
        result.signalEnd = signalEnd;
    }

    // The launch reflection: the highest point near the start, and where the
    // trace settles onto the backscatter after it.
    void findInitial()
    {
        const int search = std::min(n - 1, 3 * T + A);
        initialPeak = int(std::max_element(ys.begin(), ys.begin() + search + 1) - ys.begin());
        const int fitBegin = std::min(initialPeak + 3 * T, n - 2);
        const int fitEnd = std::min(fitBegin + std::max(4 * T, 16), n);
        initialSettled = fitBegin;
        for (int i = initialPeak; i < fitBegin; ++i) {
            const double excess = ys[size_t(i)] - sums.lineAt(fitBegin, fitEnd, i);
            if (excess <= std::max(0.5 * double(s.reflectionHeightThreshold), 3.0 * sigmaAt(i))) {
                initialSettled = i;
                break;
            }
        }
        initialSettled = std::min(n - 1, initialSettled + A / 2 + 1);
    }

    // Mean level (dB) of [a, b) taken in linear power, so that single
    // clipped or deep noise samples do not pull it down.
    double levelDb(int a, int b) const
    {
        a = std::max(0, a);
        b = std::min(n, b);
        if (b <= a)
            return top + 5.0 * std::log10(std::max(linear[size_t(std::min(a, n - 1))], 1e-30));
        const double mean = (linearSums[size_t(b)] - linearSums[size_t(a)]) / double(b - a);
        return top + 5.0 * std::log10(std::max(mean, 1e-30));
    }

    // The end of the loss and reflection search: the first noise block whose
    // per-sample noise says the backscatter is within MinimumSnr noise
    // spreads of the noise, or the end of the signal.
    void findSearchEnd()
    {
        searchEnd = signalEnd >= 0 ? std::min(n - 1, signalEnd + T) : n - 1;
        const double limit = DbPerRelative / MinimumSnr;
        for (int k = initialSettled / block; k < int(sigmaBlock.size()); ++k) {
            if (sigmaBlock[size_t(k)] > limit) {
                searchEnd = std::min(searchEnd, std::max(initialSettled, k * block));
                break;
            }
        }
    }

    void findReflections()
    {
        const int gap = 1;
        const int mb = std::max(4 * T, 16);
        const int maxRun = int(std::ceil(W)) + 2 * A + 2 * T;
        const int last = searchEnd;
        int i = initialSettled + mb + gap;
        while (i <= last) {
            checkCancel(i);
            const int fa = i - gap - mb;
            const int fb = i - gap;
            const double noise = sigmaAt(i) / std::sqrt(double(A));
            const double h = std::max(double(s.reflectionHeightThreshold), PeakSigmas * noise);
            if (ys[size_t(i)] - sums.lineAt(fa, fb, i) <= h) {
                ++i;
                continue;
            }
            // A run above the frozen baseline: a reflection if it ends within
            // a pulse and the smoothing; otherwise a rise (a gainer), left to
            // the step detector.
            int end = i;
            int peak = i;
            while (end < n && end - i <= maxRun && ys[size_t(end)] - sums.lineAt(fa, fb, end) > 0.5 * h) {
                if (ys[size_t(end)] > ys[size_t(peak)])
                    peak = end;
                ++end;
            }
            if (end - i > maxRun) {
                // Still above after a pulse: a rise (a gainer) when the level
                // holds, a strong reflection with a long receiver tail when it
                // decays.
                const double excess = ys[size_t(peak)] - sums.lineAt(fa, fb, peak);
                const double decay = ys[size_t(peak)] - ys[size_t(std::min(n - 1, i + maxRun))];
                if (!(excess > LongTailReflection && decay > 0.5 * excess)) {
                    i = end;
                    continue;
                }
                const int cap = std::min(n, i + 200 * T);
                while (end < cap && ys[size_t(end)] - sums.lineAt(fa, fb, end) > 0.5 * h)
                    ++end;
            }
            // Back to the last sample at the backscatter.
            int start = i;
            const double low = std::max(h / 3.0, 2.0 * sigmaAt(i));
            for (int j = i; j >= std::max(fb, i - A - 2); --j) {
                start = j;
                if (double(y[j]) - sums.lineAt(fa, fb, j) <= low)
                    break;
            }
            DetectedEvent e;
            e.kind = DetectedEvent::Reflective;
            e.index = start;
            e.peak = peak;
            e.settled = std::min(n - 1, std::max(end, start + T) + A / 2 + 1);
            e.step = float(sums.lineAt(fa, fb, start) - ys[size_t(std::min(n - 1, e.settled))]);
            reflections.push_back(e);
            i = e.settled + 1;
        }
    }

    // Beyond the search end only reflections that stand clearly out of the
    // noise are taken (a connector or the open end past the backscatter's
    // reach): judged in linear power, whose noise is Gaussian, against the
    // noise floor and the level before them. Their losses are not measured
    // here.
    void findFarReflections()
    {
        const int last = signalEnd >= 0 ? std::min(n - 1, signalEnd + T) : -1;
        const int mb = std::max(4 * T, 16);
        const int maxRun = 200 * T;
        const double rise = std::pow(10.0, double(s.reflectionHeightThreshold) / 5.0);
        int i = std::max(searchEnd + 1, initialSettled + mb + 1);
        if (!reflections.empty())
            i = std::max(i, reflections.back().settled + 1);
        auto smoothed = [this](int j) {
            const int h = A / 2;
            const int a = std::max(0, j - h);
            const int b = std::min(n, j + h + 1);
            return (linearSums[size_t(b)] - linearSums[size_t(a)]) / double(b - a);
        };
        while (i <= last) {
            checkCancel(i);
            const int fa = i - 1 - mb;
            const int fb = i - 1;
            const double base = (linearSums[size_t(fb)] - linearSums[size_t(fa)]) / double(fb - fa);
            const double need = std::max({2.0 * floorLinear, base * rise,
                                          base + PeakSigmas * tailSigma / std::sqrt(double(A))});
            if (smoothed(i) <= need) {
                ++i;
                continue;
            }
            int end = i;
            int peak = i;
            const double stay = std::max(floorLinear, 0.5 * (base + need));
            while (end < n && end - i <= maxRun && smoothed(end) > stay) {
                if (linear[size_t(end)] > linear[size_t(peak)])
                    peak = end;
                ++end;
            }
            // The reflectance is measured from the event's first sample: of
            // the samples just before the rise, the one nearest the level
            // before it (a single noise sample may lie far below).
            const double baseDb = levelDb(fa, fb);
            int start = std::max(fb, i - A / 2 - 1);
            for (int j = std::max(fa, start - A - 2); j < start; ++j)
                if (std::fabs(double(y[j]) - baseDb) < std::fabs(double(y[start]) - baseDb))
                    start = j;
            DetectedEvent e;
            e.kind = DetectedEvent::Reflective;
            e.index = start;
            e.peak = peak;
            e.settled = std::min(n - 1, std::max(end, e.index + T) + A / 2 + 1);
            reflections.push_back(e);
            i = e.settled + 1;
        }
    }

    // Where the trace falls into the noise: a reflection ending there makes a
    // reflective end; otherwise the first sample that drops clearly below the
    // backscatter line before the fall.
    void findEnd()
    {
        hasEnd = false;
        if (signalEnd < 0 || signalEnd + 2 * T >= n)
            return;
        // The trace must stay down after the fall.
        const int probe = std::min(n, signalEnd + 3 * T);
        if (sums.mean(signalEnd + T, probe) > floorLevel)
            return;
        hasEnd = true;
        // The first reflection reaching the end of the signal is the end's
        // own; anything after it is noise.
        // A reflection is the end when the signal ends with it, or when the
        // trace falls more than the end threshold below the backscatter
        // before it soon after (a receiver tail may hide the fall at first).
        for (size_t k = 0; k < reflections.size(); ++k) {
            const DetectedEvent& r = reflections[k];
            if (r.index > signalEnd + T)
                break;
            const double before = levelDb(r.index - 2 * T, r.index + 1);
            const int a = std::min(n - 2 * T, r.settled + 8 * T);
            const double after = a > r.index ? levelDb(a, a + 2 * T) : before;
            if (r.settled >= signalEnd - 2 * T || after < before - s.endDropThreshold) {
                endEvent = r;
                endEvent.kind = DetectedEvent::End;
                reflections.erase(reflections.begin() + long(k), reflections.end());
                return;
            }
        }
        const int fitEnd = std::max(initialSettled + 2, signalEnd - 3 * T);
        const int fitBegin = std::max(initialSettled, fitEnd - 2 * M1);
        int at = signalEnd;
        const double drop = std::max(0.5, 4.0 * sigmaAt(fitEnd) / std::sqrt(double(A)));
        for (int i = fitEnd; i <= signalEnd; ++i) {
            if (ys[size_t(i)] < sums.lineAt(fitBegin, fitEnd, i) - drop) {
                at = std::max(fitEnd, i - A / 2);
                break;
            }
        }
        endEvent.kind = DetectedEvent::End;
        endEvent.index = at;
        endEvent.peak = -1;
        endEvent.settled = std::min(n - 1, signalEnd + T);
        while (!reflections.empty() && reflections.back().index >= at)
            reflections.pop_back();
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
        double step;
        double tau;
        double score;
    };

    // Standard deviation of Sums::step(i, m, T) for white sample noise of the
    // larger of the two windows' blocks: the two means and the common slope
    // carried over the distance between the windows.
    double stepNoise(int i, int m) const
    {
        const double sigma = std::max(sigmaAt(i - m), sigmaAt(i + T + m - 1));
        const double md = double(m);
        const double d = md + double(T);
        const double variance = 2.0 / md + 6.0 * d * d / (md * (md * md - 1.0));
        return sigma * std::sqrt(variance);
    }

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
        // The step's own spread, per block, robustly (events are outliers).
        const int blockSize = std::max(16 * m, 1024);
        const int stride = std::max(1, m / 4);
        std::vector<double> tau(c.size(), 0.0);
        for (int a = 0; a < int(c.size()); a += blockSize) {
            const int b = std::min(int(c.size()), a + blockSize);
            std::vector<double> v;
            for (int i = a; i < b; i += stride)
                if (valid[size_t(i)])
                    v.push_back(c[size_t(i)]);
            double spread = 0.0;
            if (v.size() >= 8)
                spread = MadToSigma * mad(v, median(v));
            for (int i = a; i < b; ++i) {
                // The step's spread from the samples' own noise there, in
                // case the block's steps understate it.
                const double local = stepNoise(lo + i, m);
                tau[size_t(i)] = std::max(double(s.nonreflectiveLossThreshold), StepSigmas * std::max(spread, local));
            }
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
            out.push_back({lo + best, c[size_t(best)], tau[size_t(best)], std::fabs(c[size_t(best)]) / tau[size_t(best)]});
            i = j;
        }
        return out;
    }

    void findSteps()
    {
        const int endLimit = std::min(hasEnd ? endEvent.index : n, searchEnd + 1);
        std::vector<Candidate> fine = stepCandidates(M1, endLimit);
        std::vector<Candidate> coarse = stepCandidates(M2, endLimit);
        // A coarse candidate takes its place from the fine step nearby.
        for (Candidate& cc : coarse) {
            const int a = std::max(initialSettled + M1, cc.index - 2 * T);
            const int b = std::min(endLimit - 3 * T - M1, cc.index + 2 * T);
            int best = -1;
            double bestValue = 0.0;
            for (int i = a; i <= b; ++i) {
                if (nearReflection(i - M1, i + T + M1))
                    continue;
                const double v = sums.step(i, M1, T);
                if ((v > 0) == (cc.step > 0) && std::fabs(v) > bestValue) {
                    bestValue = std::fabs(v);
                    best = i;
                }
            }
            if (best >= 0)
                cc.index = best;
        }
        std::vector<Candidate> all = fine;
        all.insert(all.end(), coarse.begin(), coarse.end());
        std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        // Strongest first; anything closer than the fine window to a kept
        // step is the same event.
        std::vector<Candidate> kept;
        for (const Candidate& c : all) {
            bool same = false;
            for (const Candidate& k : kept)
                same = same || std::abs(k.index - c.index) < M1 + T;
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

    void assemble(DetectionResult& result)
    {
        std::vector<DetectedEvent>& events = result.events;
        DetectedEvent initial;
        initial.kind = DetectedEvent::Initial;
        initial.index = 0;
        initial.peak = initialPeak;
        initial.settled = initialSettled;
        events.push_back(initial);
        std::vector<DetectedEvent> inner = reflections;
        inner.insert(inner.end(), steps.begin(), steps.end());
        std::sort(inner.begin(), inner.end(),
                  [](const DetectedEvent& a, const DetectedEvent& b) { return a.index < b.index; });
        for (const DetectedEvent& e : inner)
            if (e.index > initialSettled)
                events.push_back(e);
        if (hasEnd)
            events.push_back(endEvent);
        // Spans: from the previous event's settled sample to the sample before
        // this one, and from this one's settled sample to before the next,
        // each at most a fixed number of pulse lengths long.
        const int maxSpan = std::max(100 * T, 200);
        for (size_t k = 0; k < events.size(); ++k) {
            DetectedEvent& e = events[k];
            const int previous = k > 0 ? events[k - 1].settled : e.index;
            e.leadingEnd = std::max(e.index - 1, 0);
            e.leadingBegin = std::min(e.leadingEnd, std::max(previous, e.leadingEnd - maxSpan));
            const int next = k + 1 < events.size() ? events[k + 1].index - 1 : (hasEnd ? e.settled : n - 1);
            e.laggingBegin = std::min(e.settled, n - 1);
            e.laggingEnd = std::max(e.laggingBegin, std::min(next, e.laggingBegin + maxSpan));
        }
    }

    const float* y;
    const int n;
    const DetectorSettings s;
    const std::atomic_bool* cancel;
    const Sums sums;

    double W = 1.0;
    int T = 2, A = 1, M1 = 8, M2 = 64;
    std::vector<double> ys;
    int block = 256;
    std::vector<double> sigmaBlock;
    double floorLevel = 0.0;
    double floorLinear = 0.0;  // the noise floor in linear power, relative to top
    double tailSigma = 0.0;    // the spread of the noise in linear power
    double top = 0.0;          // the highest sample; linear power is relative to it
    std::vector<double> linear;
    std::vector<double> linearSums;
    int searchEnd = 0;         // last sample of the loss and reflection search
    int signalEnd = -1;
    int initialPeak = 0, initialSettled = 0;
    std::vector<DetectedEvent> reflections;
    std::vector<DetectedEvent> steps;
    bool hasEnd = false;
    DetectedEvent endEvent;
};

} // namespace

int minimumSamples(double pulseSamples)
{
    const int t = int(std::ceil(std::max(1.0, pulseSamples))) + 1;
    return std::max(64, 12 * t + 2 * std::max(2 * t, 8));
}

DetectionResult detectEvents(const float* samples, int count, const DetectorSettings& settings,
                             const std::atomic_bool* cancel)
{
    DetectionResult result;
    if (!samples || count < minimumSamples(settings.pulseSamples)) {
        result.status = DetectionResult::TooShort;
        result.reason = QStringLiteral("trace too short: %1 samples, at least %2 needed")
                            .arg(count)
                            .arg(minimumSamples(settings.pulseSamples));
        return result;
    }
    try {
        return Detector(samples, count, settings, cancel).run();
    } catch (const Cancelled&) {
        result.status = DetectionResult::Cancelled;
        result.reason = QStringLiteral("cancelled");
        return result;
    }
}

} // namespace Analysis
} // namespace Tessary
