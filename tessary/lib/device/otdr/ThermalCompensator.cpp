/*
 * Shifts a detector level by a temperature-dependent correction and limits the sum to 0 to 1, with
 * the correction coming either from a slope around the reference temperature or from interpolated
 * points. The stream operators store the linear settings, base part first, and reading must keep
 * that order.
 */
#include "ThermalCompensator.h"

#include <cmath>

namespace Tessary {

namespace {

float clampLevel(float level)
{
    // NaN compares false with everything, so without the isnan() test below it would fall through
    // both limits and be returned.
    if (level > 1.0f)
        return 1.0f;
    if (level <= 0.0f || std::isnan(level))
        return 0.0f;
    return level;
}

} // namespace

ThermalCompensator::ThermalCompensator(QObject* parent)
    : QObject(parent)
{
}

ThermalCompensator::~ThermalCompensator() = default;

LinearThermalCompensator::LinearThermalCompensator(QObject* parent)
    : ThermalCompensator(parent)
{
}

float LinearThermalCompensator::transform(float value, float temperature)
{
    // With reference 30, slope 0.01 and level 0.5, a temperature of 40 gives 0.5 + 10 x 0.01 =
    // 0.6.
    const float corrected = value + (temperature - referenceTemperature()) * m_slope;
    return clampLevel(corrected);
}

PiecewiseLinearThermalCompensator::PiecewiseLinearThermalCompensator(QObject* parent)
    : ThermalCompensator(parent)
{
}

void PiecewiseLinearThermalCompensator::insertPoint(float x, float y)
{
    m_points.insertPoint(x, y);
}

float PiecewiseLinearThermalCompensator::transform(float value, float temperature)
{
    return clampLevel(value + m_points.map(temperature));
}

QDataStream& operator<<(QDataStream& stream, const ThermalCompensator& compensator)
{
    return stream << compensator.referenceTemperature();
}

QDataStream& operator>>(QDataStream& stream, ThermalCompensator& compensator)
{
    // Read into a local first, so a truncated stream leaves the compensator's old value in place.
    float temperature = 0;
    stream >> temperature;
    if (stream.status() == QDataStream::Ok)
        compensator.setReferenceTemperature(temperature);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const LinearThermalCompensator& compensator)
{
    stream << static_cast<const ThermalCompensator&>(compensator);
    return stream << compensator.slope();
}

QDataStream& operator>>(QDataStream& stream, LinearThermalCompensator& compensator)
{
    // The cast picks the base operator; without it this operator would call itself endlessly.
    stream >> static_cast<ThermalCompensator&>(compensator);
    float slope = 0;
    stream >> slope;
    if (stream.status() == QDataStream::Ok)
        compensator.setSlope(slope);
    return stream;
}

} // namespace Tessary
