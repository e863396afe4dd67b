#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/otdr/AbstractScannerManager.h"

#include <QPointer>

namespace Corvane {

class AutoOtdrScanner;
class ManualOtdrScanner;
class OtdrApplet;

/**
 * The OTDR applet's scanners: index 0 (OtdrApplet::AutoScan) the automatic
 * scanner, index 1 (ManualScan) the manual one, both of the active device.
 * configureScanner() copies the applet's current test parameters into the
 * scanner of the index and sets its update pacing: real time at
 * realtimeRate() updates per second, otherwise updates every
 * updateInterval() seconds when enabled.
 *
 * A scanner that is scanning can be neither replaced nor reconfigured (the
 * caller sees false). The scanners become the manager's children; the
 * applet is not owned.
 */
class CORVANE_EXPORT OtdrAppletScannerManager : public AbstractScannerManager
{
    Q_OBJECT

public:
    explicit OtdrAppletScannerManager(QObject* parent = nullptr);
    ~OtdrAppletScannerManager() override;

    AbstractOtdrScanner* scanner(int index) const override;
    int count() const override { return 2; }
    /// False for an index without a scanner and while that scanner scans.
    bool configureScanner(int index) override;

    AutoOtdrScanner* autoScanner() const;
    ManualOtdrScanner* manualScanner() const;
    /// False, keeping the held one, while the held one scans; otherwise the
    /// held one is detached (and deleted later when it is the manager's
    /// child) and @p scanner (null allowed) takes its place.
    bool setAutoScanner(AutoOtdrScanner* scanner);
    bool setManualScanner(ManualOtdrScanner* scanner);

    OtdrApplet* applet() const;
    void setApplet(OtdrApplet* applet);

    bool isRealtimeEnabled() const { return m_realtimeEnabled; }
    void setRealtimeEnabled(bool enabled) { m_realtimeEnabled = enabled; }
    /// Updates per second in real time.
    float realtimeRate() const { return m_realtimeRate; }
    void setRealtimeRate(float rate) { m_realtimeRate = rate; }
    bool areUpdatesEnabled() const { return m_updatesEnabled; }
    void setUpdatesEnabled(bool enabled) { m_updatesEnabled = enabled; }
    /// Seconds between updates outside real time.
    float updateInterval() const { return m_updateInterval; }
    void setUpdateInterval(float seconds) { m_updateInterval = seconds; }

    bool configureAutoScanner();
    bool configureManualScanner();

private:
    // Wavelength, fibre, launch distance, duration and the update pacing.
    bool configureCommon(AbstractOtdrScanner* scanner);
    template<class S>
    bool replace(QPointer<S>& held, S* scanner);

    QPointer<ManualOtdrScanner> m_manualScanner;
    QPointer<AutoOtdrScanner> m_autoScanner;
    QPointer<OtdrApplet> m_applet;
    bool m_realtimeEnabled = false;
    float m_realtimeRate = 4.0f;
    bool m_updatesEnabled = true;
    float m_updateInterval = 2.0f;
};

} // namespace Corvane
