#pragma once
// Thread: the thread of the controller that owns it.

#include "corvane/lib/core/util/LinearInterpolator.h"
#include "tessary/TessaryExport.h"

#include <QDataStream>
#include <QObject>

namespace Tessary {

/**
 * Corrects a detector level (a fraction 0 to 1) for the module temperature
 * before it becomes an APD bias. The controller owns its compensator and
 * hands it to every configuration it creates.
 */
class TESSARY_EXPORT ThermalCompensator : public QObject
{
    Q_OBJECT

public:
    explicit ThermalCompensator(QObject* parent = nullptr);
    ~ThermalCompensator() override;

    /// Degrees Celsius; 30 after construction.
    float referenceTemperature() const { return m_referenceTemperature; }
    void setReferenceTemperature(float temperature) { m_referenceTemperature = temperature; }

    virtual float transform(float value, float temperature) = 0;

private:
    float m_referenceTemperature = 30.0f;
};

/// value + (temperature - reference) x slope, clamped to [0, 1] (NaN to 0).
class TESSARY_EXPORT LinearThermalCompensator : public ThermalCompensator
{
    Q_OBJECT

public:
    explicit LinearThermalCompensator(QObject* parent = nullptr);

    void setSlope(float slope) { m_slope = slope; }
    float slope() const { return m_slope; }

    float transform(float value, float temperature) override;

private:
    float m_slope = 1.0f;
};

/// value + the correction interpolated from its points at the temperature,
/// clamped as the linear compensator clamps.
class TESSARY_EXPORT PiecewiseLinearThermalCompensator : public ThermalCompensator
{
    Q_OBJECT

public:
    explicit PiecewiseLinearThermalCompensator(QObject* parent = nullptr);

    /// A correction @p y at temperature @p x.
    void insertPoint(float x, float y);
    const Corvane::LinearInterpolator<float, float>& points() const { return m_points; }

    float transform(float value, float temperature) override;

private:
    Corvane::LinearInterpolator<float, float> m_points;
};

/// The reference temperature as one float.
TESSARY_EXPORT QDataStream& operator<<(QDataStream& stream, const ThermalCompensator& compensator);
TESSARY_EXPORT QDataStream& operator>>(QDataStream& stream, ThermalCompensator& compensator);
/// The base part, then the slope as a float.
TESSARY_EXPORT QDataStream& operator<<(QDataStream& stream, const LinearThermalCompensator& compensator);
TESSARY_EXPORT QDataStream& operator>>(QDataStream& stream, LinearThermalCompensator& compensator);

} // namespace Tessary
