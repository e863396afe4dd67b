#pragma once
// Thread: as AbstractOtdrScanner.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/otdr/scanner/AbstractOtdrScanner.h"

#include <QHash>

namespace Corvane {

class AbstractAutoScanParameterMap;

/**
 * The scanner whose range, resolution and pulse width the user chooses.
 * Before it scans it estimates the end of the fibre with the parameter map
 * of the wavelength, when there is one (the maps are not owned).
 */
class CORVANE_EXPORT ManualOtdrScanner : public AbstractOtdrScanner
{
    Q_OBJECT

public:
    explicit ManualOtdrScanner(QObject* parent = nullptr);
    ~ManualOtdrScanner() override;

    float range() const override;
    float resolution() const override;
    int pulseWidth() const override;
    void setRange(float kilometres);
    void setResolution(float metres);
    void setPulseWidth(int nanoseconds);

    /// Replaces the map of @p wavelength.
    void setParameterMap(int wavelength, AbstractAutoScanParameterMap* map);
    /// Null when there is none.
    AbstractAutoScanParameterMap* parameterMap(int wavelength) const;

protected:
    /// Estimates the end of the fibre; a failed estimate leaves it NaN and
    /// the scan goes on.
    bool prepareToStart() override;

private:
    int m_pulseWidth = 0;
    float m_range = 0;
    float m_resolution = 0;
    QHash<int, AbstractAutoScanParameterMap*> m_maps;
};

} // namespace Corvane
