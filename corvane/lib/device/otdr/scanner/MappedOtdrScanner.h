#pragma once
// Thread: as AbstractOtdrScanner.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/otdr/scanner/AbstractOtdrScanner.h"

#include <QHash>

namespace Corvane {

class AbstractAutoScanParameterMap;

/**
 * A scanner that keeps its own range, resolution and pulse width and an
 * automatic scan parameter map per wavelength (not owned), which it runs
 * before a scan. The manual and the automatic scanner differ only in what
 * they take from the map's result.
 */
class CORVANE_EXPORT MappedOtdrScanner : public AbstractOtdrScanner
{
    Q_OBJECT

public:
    ~MappedOtdrScanner() override;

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
    explicit MappedOtdrScanner(QObject* parent = nullptr);

    /// Scan thread: runs the map of the scanner's wavelength on the
    /// device's controller; the map when its mapping became valid, else null.
    AbstractAutoScanParameterMap* runParameterMap();

private:
    int m_pulseWidth = 0;
    float m_range = 0;
    float m_resolution = 0;
    QHash<int, AbstractAutoScanParameterMap*> m_maps;
};

} // namespace Corvane
