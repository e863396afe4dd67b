#pragma once
// Thread: GUI thread (the device runs its diagnostics there).

#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "tessary/TessaryExport.h"

namespace Tessary {

/**
 * The live-fibre detector of the OTDR module: the receiver's dark level and
 * noise per shot (ADC counts, from the module's calibration) give the level
 * a dark acquisition stands at without live light and its spread; every
 * sample sums the acquisition's shots (its accumulation count).
 */
class TESSARY_EXPORT OtdrLiveFiberDetector : public Corvane::LiveFiberDetector
{
    Q_OBJECT

public:
    explicit OtdrLiveFiberDetector(QObject* parent = nullptr);

    /// Counts per shot; negative or NaN values give 0.
    void setDarkLevel(float countsPerShot);
    float darkLevel() const { return m_darkLevel; }
    void setDarkNoise(float countsPerShot);
    float darkNoise() const { return m_darkNoise; }

protected:
    float muDark(const Corvane::AbstractOtdrConfiguration* configuration) const override;
    float sigmaDark(const Corvane::AbstractOtdrConfiguration* configuration) const override;

private:
    float m_darkLevel = 0.0f;
    float m_darkNoise = 0.0f;
};

} // namespace Tessary
