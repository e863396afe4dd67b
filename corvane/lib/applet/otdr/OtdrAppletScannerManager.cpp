/*
 * Holds the automatic and the manual scanner and readies one for a scan by copying the applet's
 * test parameters and the update pacing into it. configureScanner() picks by index; the chosen
 * method refuses a missing or busy scanner, sets what that kind alone needs and ends in
 * configureCommon(). Both setters share replace(), which adopts the new scanner and lets go of the
 * old one. Scanners and applet sit in guarded pointers, so one deleted elsewhere reads as null.
 */
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"

#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/device/otdr/scanner/AutoOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"

namespace Corvane {

OtdrAppletScannerManager::OtdrAppletScannerManager(QObject* parent)
    : AbstractScannerManager(parent)
{
}

OtdrAppletScannerManager::~OtdrAppletScannerManager() = default;

AutoOtdrScanner* OtdrAppletScannerManager::autoScanner() const
{
    return m_autoScanner.data();
}

ManualOtdrScanner* OtdrAppletScannerManager::manualScanner() const
{
    return m_manualScanner.data();
}

OtdrApplet* OtdrAppletScannerManager::applet() const
{
    return m_applet.data();
}

void OtdrAppletScannerManager::setApplet(OtdrApplet* applet)
{
    m_applet = applet;
}

AbstractOtdrScanner* OtdrAppletScannerManager::scanner(int index) const
{
    switch (index) {
    case OtdrApplet::AutoScan:
        return m_autoScanner.data();
    case OtdrApplet::ManualScan:
        return m_manualScanner.data();
    default:
        return nullptr;
    }
}

bool OtdrAppletScannerManager::configureScanner(int index)
{
    switch (index) {
    case OtdrApplet::AutoScan:
        return configureAutoScanner();
    case OtdrApplet::ManualScan:
        return configureManualScanner();
    default:
        return false;
    }
}

template<class S>
bool OtdrAppletScannerManager::replace(QPointer<S>& held, S* scanner)
{
    // Refused even when the same scanner is passed again.
    if (held && held->isScanning())
        return false;
    if (S* old = held.data()) {
        // Passing the held scanner again must not detach or delete it; it just gets its parent set
        // once more.
        if (old != scanner) {
            old->detach();
            // A scanner that has since been given another parent is left to that parent.
            if (old->parent() == this)
                old->deleteLater();
        }
    }
    held = scanner;
    if (scanner)
        scanner->setParent(this);
    return true;
}

bool OtdrAppletScannerManager::setAutoScanner(AutoOtdrScanner* scanner)
{
    return replace(m_autoScanner, scanner);
}

bool OtdrAppletScannerManager::setManualScanner(ManualOtdrScanner* scanner)
{
    return replace(m_manualScanner, scanner);
}

bool OtdrAppletScannerManager::configureCommon(AbstractOtdrScanner* scanner)
{
    const OtdrApplet* applet = m_applet.data();
    // Without an applet the scanner keeps the parameters it had, yet the pacing is set and the
    // call succeeds.
    if (applet) {
        scanner->setWavelength(applet->wavelength());
        scanner->setFiber(applet->fiber());
        scanner->setLaunchDistance(applet->launchDistance());
        scanner->setDuration(applet->duration());
    }
    if (m_realtimeEnabled) {
        scanner->setRealtime(true);
        scanner->setUpdatesEnabled(true);
        // The scanner takes seconds per update, the reciprocal of the rate: the default 4 per
        // second gives 0.25.
        scanner->setUpdateInterval(1.0f / m_realtimeRate);
    } else {
        // Real time is switched off explicitly, since the scanner may still have it on from an
        // earlier configuration.
        scanner->setRealtime(false);
        scanner->setUpdatesEnabled(m_updatesEnabled);
        scanner->setUpdateInterval(m_updateInterval);
    }
    return true;
}

bool OtdrAppletScannerManager::configureAutoScanner()
{
    AutoOtdrScanner* scanner = m_autoScanner.data();
    // Nothing to configure is no success: the applet must not scan with it.
    if (!scanner || scanner->isScanning())
        return false;
    return configureCommon(scanner);
}

bool OtdrAppletScannerManager::configureManualScanner()
{
    ManualOtdrScanner* scanner = m_manualScanner.data();
    if (!scanner || scanner->isScanning())
        return false;
    // These three are given to the manual scanner alone; the automatic one does not receive them.
    if (const OtdrApplet* applet = m_applet.data()) {
        scanner->setPulseWidth(applet->pulseWidth());
        scanner->setRange(applet->range());
        scanner->setResolution(applet->resolution());
    }
    return configureCommon(scanner);
}

} // namespace Corvane
