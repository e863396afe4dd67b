#pragma once
// Thread: as AbstractOtdrScanner.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/otdr/scanner/MappedOtdrScanner.h"

namespace Corvane {

/**
 * The scanner whose range, resolution and pulse width the user chooses.
 * Before it scans it estimates the end of the fibre with the parameter map
 * of the wavelength, when there is one.
 */
class CORVANE_EXPORT ManualOtdrScanner : public MappedOtdrScanner
{
    Q_OBJECT

public:
    explicit ManualOtdrScanner(QObject* parent = nullptr);
    ~ManualOtdrScanner() override;

protected:
    /// Estimates the end of the fibre; a failed estimate leaves it NaN and
    /// the scan goes on.
    bool prepareToStart() override;
};

} // namespace Corvane
