#pragma once
// Thread: GUI thread only. Readings of a device in another thread arrive queued.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/device/DeviceHandle.h"
#include "corvane/lib/device/ILightSource.h"
#include "corvane/lib/device/IPowerMeter.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QTimer>

namespace Corvane {

/**
 * The optical loss test set: the first power meter and the first light
 * source the platform installs (one device may be both). The applet holds
 * both interfaces between openApplet() and closeApplet(); meanwhile it
 * relays the meter's readings (powerReadingChanged). It computes no power
 * value itself: readings and references are the meter's, and while the
 * applet does not hold the meter it answers from its cache (wavelength,
 * references) or with a quiet NaN (readings).
 *
 * Settings: "wavelength" (int), "powerMode" (0 absolute, 1 relative),
 * "referencePower/<wavelength>" (single-precision real).
 *
 * The light source switches itself off lightSourceTimeout() seconds after it
 * was last switched on through setLightSourceEnabled() (0: never).
 */
class CORVANE_EXPORT OltsApplet : public AbstractApplet
{
    Q_OBJECT
    Q_PROPERTY(int wavelength READ wavelength WRITE setWavelength NOTIFY wavelengthChanged)
    Q_PROPERTY(bool powerMeterEnabled READ isPowerMeterEnabled WRITE setPowerMeterEnabled NOTIFY powerMeterEnableChanged)
    Q_PROPERTY(bool lightSourceEnabled READ isLightSourceEnabled WRITE setLightSourceEnabled NOTIFY lightSourceEnableChanged)
    Q_PROPERTY(bool lightSourceInstalled READ isLightSourceInstalled NOTIFY lightSourceInstalledChanged)
    Q_PROPERTY(qreal referencePower READ referencePower WRITE setReferencePower NOTIFY referencePowerChanged)
    Q_PROPERTY(PowerMode powerMode READ powerMode WRITE setPowerMode NOTIFY powerModeChanged)

public:
    enum PowerMode {
        Absolute = 0,
        Relative = 1,
    };
    Q_ENUM(PowerMode)

    explicit OltsApplet(const Settings& settings, QObject* parent = nullptr);
    ~OltsApplet() override;

    int wavelength() const;
    /// The power meter's wavelengths, lowest first (empty without a meter).
    QList<int> wavelengths() const;
    bool isPowerMeterEnabled() const;
    PowerMode powerMode() const;
    qreal referencePower() const;
    qreal referencePowerAtWavelength(int wavelength) const;
    qreal absolutePowerReading() const;
    qreal relativePowerReading() const;
    qreal MeasuredPowerReading() const;

    /// Whether the light source offers the current wavelength.
    bool isLightSourceInstalled() const;
    /// Whether the applet holds the light source.
    bool isLightSourceAvailable() const;
    /// Whether a light source is bound.
    bool isLightSourceDevice() const;
    bool isLightSourceEnabled() const;

    int lightSourceTimeout() const;
    void setLightSourceTimeout(int seconds);
    /// Milliseconds until the light source switches itself off; -1 when no
    /// switch-off is pending.
    qint64 lightSourceRemainingTime() const;

    void buildCalibrationParameters(qreal slope, qreal intercept);
    void saveStateToCache();
    void restoreStateFromCache();

public slots:
    void setWavelength(int wavelength);
    void setPowerMeterEnabled(bool enabled);
    void setReferencePower(qreal referencePower);
    void setReferencePowerAtWavelength(int wavelength, qreal referencePower);
    void setPowerMode(Corvane::OltsApplet::PowerMode powerMode);
    void setLightSourceEnabled(bool enabled);
    bool toggleLightSourceEnabled();
    void resetLightSourceTimer();

    void handleDeviceInstalled(Corvane::AbstractDevice* device) override;
    void handleDeviceUninstalled(Corvane::AbstractDevice* device) override;

signals:
    void wavelengthChanged(int wavelength);
    void powerMeterEnableChanged(bool enabled);
    void powerReadingChanged(qreal absolutePower, qreal relativePower);
    void referencePowerChanged(qreal referencePower);
    void powerModeChanged(Corvane::OltsApplet::PowerMode powerMode);
    void abortCalibration();
    void lightSourceEnableChanged(bool enabled);
    void lightSourceInstalledChanged(bool installed);

protected:
    void setup() override;
    void teardown() override;
    bool openApplet() override;
    bool closeApplet() override;
    bool saveApplet() override;
    bool restoreApplet() override;

private slots:
    void onLightSourceTimeout();

private:
    IPowerMeter* meter() const { return m_powerMeter.lockedInterface(); }
    ILightSource* source() const { return m_lightSource.lockedInterface(); }

    PowerMode m_powerMode = Absolute;
    Device<IPowerMeter> m_powerMeter;
    Device<ILightSource> m_lightSource;
    QTimer m_lightSourceTimer;
    // When the running auto-off timer runs out.
    QDeadlineTimer m_lightSourceDeadline;
    int m_lightSourceTimeout = 0;
    // Both sorted ascending, without repeats.
    QList<int> m_lightSourceWavelengths;
    QList<int> m_powerMeterWavelengths;
    int m_cachedWavelength = 0;
    QMap<int, float> m_referenceCache;
};

} // namespace Corvane

