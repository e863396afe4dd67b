#include "tessary/lib/device/otdr/OtdrLiveFiberDetector.h"

#include "corvane/lib/device/otdr/AbstractOtdrConfiguration.h"

#include <algorithm>
#include <cmath>

namespace Tessary {

namespace {

float nonNegative(float value)
{
    return value > 0.0f ? value : 0.0f; // NaN fails the test too
}

double shots(const Corvane::AbstractOtdrConfiguration* configuration)
{
    return configuration ? double(std::max(configuration->accumulationCount(), 1)) : 1.0;
}

} // namespace

OtdrLiveFiberDetector::OtdrLiveFiberDetector(QObject* parent)
    : LiveFiberDetector(parent)
{
}

void OtdrLiveFiberDetector::setDarkLevel(float countsPerShot)
{
    m_darkLevel = nonNegative(countsPerShot);
}

void OtdrLiveFiberDetector::setDarkNoise(float countsPerShot)
{
    m_darkNoise = nonNegative(countsPerShot);
}

float OtdrLiveFiberDetector::muDark(const Corvane::AbstractOtdrConfiguration* configuration) const
{
    return float(double(m_darkLevel) * shots(configuration));
}

// The shots' noise adds up as the square root of their number.
float OtdrLiveFiberDetector::sigmaDark(const Corvane::AbstractOtdrConfiguration* configuration) const
{
    return float(double(m_darkNoise) * std::sqrt(shots(configuration)));
}

} // namespace Tessary
