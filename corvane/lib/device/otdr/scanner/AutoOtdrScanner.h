#pragma once
// Thread: as AbstractOtdrScanner.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/otdr/scanner/MappedOtdrScanner.h"

namespace Corvane {

/**
 * The scanner of the automatic measurement: before each measurement it runs
 * the parameter map of the wavelength through test scans and measures with
 * the range, pulse width and resolution the map chose. Without a map, or
 * when the map finds no mapping, the measurement does not start and the
 * previous range, pulse width and resolution stay.
 */
class CORVANE_EXPORT AutoOtdrScanner : public MappedOtdrScanner
{
    Q_OBJECT

public:
    explicit AutoOtdrScanner(QObject* parent = nullptr);
    ~AutoOtdrScanner() override;

protected:
    bool prepareToStart() override;
};

} // namespace Corvane
