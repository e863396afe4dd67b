/*
 * Checks the fibre port through the device's controller and reports pass or fail with a message.
 * The base class's start() announces a check, calls the subclass's run() and announces the result.
 * Both checks here build a configuration, write it to the controller, wait a bounded time for the
 * acquisition, then read the samples and judge them. One compares a window after the launch with
 * the noise before it; the other counts outlying samples taken with the laser off. The
 * configuration is written before the acquisition starts, and a wait that brings no data ends in
 * abortScan().
 */
#include "OtdrDiagnostic.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/device/otdr/AbstractOtdrConfiguration.h"
#include "corvane/lib/device/otdr/AbstractOtdrController.h"
#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "corvane/lib/device/otdr/scanner/ScannerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Corvane {

namespace {

const QString LiveLightMessage = QStringLiteral("Live Light On The Fiber");

AbstractOtdrController* controllerOf(const OtdrDiagnostic* diagnostic)
{
    return diagnostic->otdr() ? diagnostic->otdr()->controller() : nullptr;
}

template<typename T>
QList<T> clamped(const QList<T>& values, T low, T high)
{
    QList<T> result;
    result.reserve(values.size());
    for (T value : values) {
        // NaN compares false with everything, so the min/max below would let it through unchanged;
        // it is the one value unequal to itself. For integers the test never holds.
        if (value != value) // NaN
            value = 0;
        result.append(std::min(std::max(value, low), high));
    }
    return result;
}

} // namespace

OtdrDiagnostic::OtdrDiagnostic(QObject* parent)
    : QObject(parent)
{
}

OtdrDiagnostic::~OtdrDiagnostic() = default;

// The device is held as a plain pointer and not owned, so it has to outlive its use here or be
// unset with null.
void OtdrDiagnostic::setOtdr(AbstractOtdrDevice* device)
{
    m_device = device;
}

bool OtdrDiagnostic::start()
{
    CLOG(TRACE, "device-otdr") << "diagnostic" << m_name << "device =" << static_cast<void*>(m_device)
                               << "enabled =" << m_enabled;
    // A check that is skipped emits neither signal and leaves the message of an earlier run in
    // place.
    if (!m_device || !m_enabled)
        return true;
    emit started(m_name);
    m_message.clear();
    const bool passed = run();
    emit finished(passed, m_name, m_message);
    return passed;
}

ConnectorChecker::ConnectorChecker(QObject* parent)
    : OtdrDiagnostic(parent)
{
    setName(QStringLiteral("Connection Check"));
}

AbstractOtdrConfiguration* ConnectorChecker::configuration() const
{
    AbstractOtdrController* controller = controllerOf(this);
    AbstractOtdrConfiguration* c = controller ? controller->createConfiguration(nullptr) : nullptr;
    if (!c)
        return nullptr;
    c->setWavelength(wavelength());
    c->setRange(5003);
    c->setResolution(5.0f);
    c->setDurationInMilliseconds(100);
    c->setPulseWidth(c->nearestPulseWidth(10));
    // Laser and detector at their calibrated levels: at level 0 the shot
    // would show no fibre even where one is connected.
    c->setDetectorSensitivity(c->calibratedDetectorSensitivity());
    c->setOutputPower(c->calibratedOutputPower());
    return c;
}

// Running mean and sum of squared deviations in one pass, without storing a large sum of squares.
// For 2, 4, 6 the mean goes 2, 3, 4 and m2 goes 0, 2, 8, giving a deviation of sqrt(8 / 2) = 2.
// Bounds outside the samples are cut to them first.
void ConnectorChecker::calculateStatistics(const QVector<quint32>& samples, int from, int to, float& mean,
                                           float& sigma) const
{
    from = std::max(from, 0);
    to = std::min(to, samples.size());
    double m = 0;
    double m2 = 0;
    int n = 0;
    for (int i = from; i < to; ++i) {
        const double x = samples.at(i);
        ++n;
        const double previous = m;
        m += (x - m) / n;
        m2 += (x - m) * (x - previous);
    }
    mean = float(m);
    sigma = n > 1 ? float(std::sqrt(m2 / (n - 1))) : 0.0f;
}

void ConnectorChecker::window(int nullCaptureLength, int pulseWidth, int size, int& start, int& end) const
{
    // With a null capture of 100, a pulse width of 10 and 1000 samples the offset is about
    // 105.996, cut to 105, and the default window of 128 is [105, 233).
    const float offset = float(nullCaptureLength) + 3.0f * (float(pulseWidth) / 5.00346142797228f);
    start = int(offset);
    // Near the end of the buffer the window moves back to keep its full length: with 200 samples
    // it is [72, 200). A buffer shorter than the window is taken whole, from 0.
    start = std::max(std::min(start, size - m_windowSize), 0);
    end = std::min(start + m_windowSize, size);
}

bool ConnectorChecker::evaluate(const QVector<quint32>& samples, int nullCaptureLength, int pulseWidth) const
{
    float noiseMean = 0;
    float noiseSigma = 0;
    calculateStatistics(samples, 0, nullCaptureLength, noiseMean, noiseSigma);
    int start = 0;
    int end = 0;
    window(nullCaptureLength, pulseWidth, samples.size(), start, end);
    float windowMean = 0;
    float windowSigma = 0;
    calculateStatistics(samples, start, end, windowMean, windowSigma);
    // The comparison is strict, so an empty or all-zero acquisition (0 > 0) counts as not
    // connected. With noise of mean 100 and deviation 5, the default threshold of 4 asks for a
    // window mean above 120.
    return windowMean > noiseMean + m_noiseThreshold * noiseSigma;
}

bool ConnectorChecker::run()
{
    AbstractOtdrController* controller = controllerOf(this);
    std::unique_ptr<AbstractOtdrConfiguration> c(configuration());
    if (!controller || !c || !controller->write(c.get())) {
        setMessage(QStringLiteral("Could Not Start Diagnostic Scan"));
        return false;
    }
    const qint32 limit = ScannerArithmetic::waitLimit(c->durationInMilliseconds());
    if (!controller->startAndWait(limit)) {
        CLOG(WARNING, "device-otdr") << "connection check: no data within" << limit << "ms";
        // The scan that brought nothing would still be under way: every
        // later check and test would find the controller busy.
        controller->abortScan();
        setMessage(QStringLiteral("Could Not Start Diagnostic Scan"));
        return false;
    }
    // Sized from the configuration just written, with a negative size taken as 0; read() is told
    // the same length.
    QVector<quint32> samples(std::max(0, c->bufferSize()), 0u);
    controller->read(samples.data(), samples.size());
    if (evaluate(samples, c->nullCaptureLength(), c->pulseWidth()))
        return true;
    setMessage(QStringLiteral("Fiber Is Not Connected"));
    return false;
}

LiveFiberDetector::LiveFiberDetector(QObject* parent)
    : OtdrDiagnostic(parent)
{
    // The device reports a failed check by its name and message: without
    // them the user would read a bare "Failed".
    setName(QStringLiteral("Live Fiber Check"));
}

void LiveFiberDetector::setBufferSizes(const QList<int>& sizes)
{
    m_bufferSizes = clamped(sizes, 0, std::numeric_limits<int>::max());
}

void LiveFiberDetector::setDetectorSensitivities(const QList<float>& sensitivities)
{
    m_sensitivities = clamped(sensitivities, 0.0f, 1.0f);
}

void LiveFiberDetector::setThresholds(const QList<float>& thresholds)
{
    m_thresholds = clamped(thresholds, 0.0f, 1.0f);
}

void LiveFiberDetector::setCoverageFactors(const QList<float>& factors)
{
    m_coverageFactors = clamped(factors, 0.0f, std::numeric_limits<float>::max());
}

// Zero output power and pulse width make the acquisition dark. The range is derived from the
// wanted sample count, so the resolution is read from the new configuration first: 1000 samples at
// a resolution of 0.5 give a range of 500.
AbstractOtdrConfiguration* LiveFiberDetector::configuration(int index) const
{
    AbstractOtdrController* controller = controllerOf(this);
    AbstractOtdrConfiguration* c = controller ? controller->createConfiguration(nullptr) : nullptr;
    if (!c)
        return nullptr;
    c->setWavelength(wavelength());
    c->setDetectorSensitivity(detectorSensitivity(index));
    c->setRange(ScannerArithmetic::toInteger(double(bufferSize(index)) * double(c->resolution())));
    c->setDuration(c->singleScanDuration());
    c->setOutputPower(0.0f);
    c->setPulseWidth(0);
    return c;
}

// The dark level and its spread are both 0 unless a subclass overrides them; isLiveLight() then
// counts every non-zero sample, whatever the coverage factor.
float LiveFiberDetector::muDark(const AbstractOtdrConfiguration*) const
{
    return 0.0f;
}

float LiveFiberDetector::sigmaDark(const AbstractOtdrConfiguration*) const
{
    return 0.0f;
}

bool LiveFiberDetector::isLiveLight(const QVector<quint32>& samples, int i,
                                    const AbstractOtdrConfiguration* configuration) const
{
    const float k = coverageFactor(i) * sigmaDark(configuration);
    // Truncated to a whole count: the default threshold of 0.05 needs 50 of 1000 samples, but 1 of
    // 30. When it comes to 0, one outlying sample is still required, because the count is tested
    // only after a sample stands out.
    const int needed = int(threshold(i) * float(samples.size()));
    const float mu = muDark(configuration);
    int count = 0;
    for (quint32 x : samples) {
        if (std::fabs(float(x) - mu) > k && ++count >= needed)
            return true;
    }
    return false;
}

bool LiveFiberDetector::liveFiberIteration(int i)
{
    AbstractOtdrController* controller = controllerOf(this);
    std::unique_ptr<AbstractOtdrConfiguration> c(configuration(i));
    // A configuration that cannot be created or written counts as no live light, and run() goes on
    // to the next buffer size.
    if (!controller || !c || !controller->write(c.get()))
        return false;
    // The dark acquisition is the check's own: announced by dataReady(), it
    // would reach the scanner the device has already given its trace, which
    // would take it for its scan's data and end the scan before it began.
    const qint32 limit = ScannerArithmetic::waitLimit(c->durationInMilliseconds());
    if (!controller->startAndWait(limit)) {
        CLOG(WARNING, "device-otdr") << "live fibre detection: no dark acquisition within" << limit
                                     << "ms, counted as no live light";
        controller->abortScan();
        return false;
    }
    QVector<quint32> samples(std::max(0, c->bufferSize()), 0u);
    controller->read(samples.data(), samples.size());
    return isLiveLight(samples, i, c.get());
}

bool LiveFiberDetector::run()
{
    // Lives until run() returns, so its destructor also covers the early return on live light.
    ControllerStateSaver saver(controllerOf(this));
    // The buffer sizes alone set the number of acquisitions, and an empty list passes without any.
    // Shorter companion lists fall back per index: with two sizes and one threshold, the second
    // acquisition uses the default threshold.
    for (int i = 0; i < m_bufferSizes.size(); ++i) {
        if (liveFiberIteration(i)) {
            setMessage(LiveLightMessage);
            return false;
        }
    }
    return true;
}

} // namespace Corvane
