/*
 * Finds the mapping for a fibre by trial: the runner lets the map fill a configuration, acquires
 * with it and hands the samples back, until the map reports a valid mapping, has no further
 * configuration to offer or the attempts run out. The map keeps the state between attempts, while
 * the runner keeps only the controller calls in order.
 */
#include "AbstractAutoScanParameterMap.h"

#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/device/otdr/AbstractOtdrConfiguration.h"
#include "corvane/lib/device/otdr/AbstractOtdrController.h"
#include "corvane/lib/device/otdr/scanner/ScannerArithmetic.h"

#include <limits>
#include <memory>

namespace Corvane {

AbstractAutoScanParameterMap::AbstractAutoScanParameterMap(QObject* parent)
    : QObject(parent)
    , m_fiberLength(std::numeric_limits<float>::quiet_NaN())
{
}

AbstractAutoScanParameterMap::~AbstractAutoScanParameterMap() = default;

void AbstractAutoScanParameterMap::resetMapping()
{
}

void AbstractAutoScanParameterMap::setScanData(const QVector<quint32>& samples,
                                               const AbstractOtdrConfiguration* configuration)
{
    // The result replaces the earlier one, so a later evaluation that fails makes a valid mapping
    // invalid again.
    m_mappingValid = generateMapping(samples, configuration);
}

void AbstractAutoScanParameterMap::reset()
{
    resetMapping();
    m_mappingValid = false;
}

AutoScanParameterMapRunner::AutoScanParameterMapRunner(AbstractOtdrController* controller,
                                                       AbstractAutoScanParameterMap* map)
    : m_controller(controller)
    , m_map(map)
{
}

bool AutoScanParameterMapRunner::run(int wavelength, const Fiber& fiber)
{
    if (!m_map || !m_controller)
        return false;
    // Comes first so that a mapping left from an earlier fibre cannot be returned as this run's
    // result when no acquisition succeeds.
    m_map->reset();
    m_map->setFiber(fiber);
    // Made without a parent, so the unique_ptr is its sole owner and deletes it on each way out.
    std::unique_ptr<AbstractOtdrConfiguration> configuration(m_controller->createConfiguration(nullptr));
    if (!configuration)
        return false;
    configuration->setWavelength(wavelength);
    QVector<quint32> buffer;
    for (int i = 0; i < MaximumAttempts; ++i) {
        if (!m_map->buildConfiguration(configuration.get()))
            break;
        if (attempt(configuration.get(), buffer))
            break;
        // Reached after a failed acquisition and also after samples that gave no mapping; the
        // controller is stopped before the next write.
        m_controller->abortScan();
    }
    return m_map->isMappingValid();
}

bool AutoScanParameterMapRunner::attempt(AbstractOtdrConfiguration* configuration, QVector<quint32>& buffer)
{
    AbstractOtdrConfiguration& c = *configuration;
    const float sensitivity = c.detectorSensitivity();
    // Keeps a value within the calibrated limit and replaces others by that limit: with a limit of
    // 10, both 0 and 12 become 10, while 6 stays.
    if (sensitivity <= 0.0f || sensitivity > c.calibratedDetectorSensitivity())
        c.setDetectorSensitivity(c.calibratedDetectorSensitivity());
    const float power = c.outputPower();
    if (power <= 0.0f || power > c.calibratedOutputPower())
        c.setOutputPower(c.calibratedOutputPower());
    if (c.errors() != AbstractOtdrConfiguration::NoError)
        return false;
    // A limit of 0 would wait without bound: a short test acquisition waits
    // at most a second.
    const qint32 limit = ScannerArithmetic::waitLimit(c.durationInMilliseconds());
    if (!m_controller->write(configuration) || !m_controller->startAndWait(limit)) {
        CLOG(DEBUG, "device-otdr") << "test acquisition failed, limit" << limit << "ms";
        return false;
    }
    // Sizes the buffer for this configuration and clears the samples of the previous attempt.
    buffer.fill(0, std::max(0, c.bufferSize()));
    m_controller->read(buffer.data(), buffer.size());
    m_map->setScanData(buffer, configuration);
    return m_map->isMappingValid();
}

} // namespace Corvane
