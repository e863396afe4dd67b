#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Fiber.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace Corvane {

class AbstractDevice;

/**
 * The data set of one fibre mode of the OTDR applet: the OTDR device that
 * serves the mode, the fibre under test, launch distance, helix factor and
 * the two pre-scan check switches, and the device's answers for this mode.
 *
 * Every setter stores and emits its change signal, also for an unchanged
 * value. The queries ask the device through a handle of their own that
 * never takes the interface lock, so they work while another applet holds
 * the device; without a device they give empty lists.
 */
class CORVANE_EXPORT OtdrAppletData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Corvane::FiberMode fiberMode READ fiberMode)
    Q_PROPERTY(Corvane::AbstractDevice* device READ device WRITE setDevice NOTIFY deviceChanged)
    Q_PROPERTY(qreal launchDistance READ launchDistance WRITE setLaunchDistance NOTIFY launchDistanceChanged)
    Q_PROPERTY(qreal helixFactor READ helixFactor WRITE setHelixFactor NOTIFY helixFactorChanged)
    Q_PROPERTY(Corvane::Fiber fiber READ fiber WRITE setFiber NOTIFY fiberChanged)
    Q_PROPERTY(bool connectorCheckEnabled READ isConnectorCheckEnabled WRITE setConnectorCheckEnabled
                   NOTIFY connectorCheckEnableChanged)
    Q_PROPERTY(bool liveFiberCheckEnabled READ isLiveFiberCheckEnabled WRITE setLiveFiberCheckEnabled
                   NOTIFY liveFiberCheckEnableChanged)

public:
    explicit OtdrAppletData(FiberMode mode, QObject* parent = nullptr);
    ~OtdrAppletData() override;

    FiberMode fiberMode() const { return m_fiberMode; }
    AbstractDevice* device() const { return m_device.data(); }
    /// Stores the device when it offers this set's fibre mode, otherwise
    /// none; then emits deviceChanged and refreshes. Nothing when @p device
    /// is the one stored.
    void setDevice(AbstractDevice* device);

    float launchDistance() const { return m_launchDistance; }
    void setLaunchDistance(float distance);
    float helixFactor() const { return m_helixFactor; }
    void setHelixFactor(float factor);
    Fiber fiber() const { return m_fiber; }
    void setFiber(const Fiber& fiber);
    bool isConnectorCheckEnabled() const { return m_connectorCheckEnabled; }
    void setConnectorCheckEnabled(bool enabled);
    bool isLiveFiberCheckEnabled() const { return m_liveFiberCheckEnabled; }
    void setLiveFiberCheckEnabled(bool enabled);

    virtual QList<int> wavelengths() const;
    virtual QList<int> pulseWidths() const;
    virtual QList<float> ranges(int pulseWidth, const QString& units) const;
    virtual QList<float> resolutions(int pulseWidth, float range) const;
    virtual QStringList rangeUnits() const;

public slots:
    /// Brings the set in line with its device; nothing in the base.
    virtual void refresh();

signals:
    void launchDistanceChanged(qreal distance);
    void helixFactorChanged(qreal factor);
    void deviceChanged(Corvane::AbstractDevice* device);
    void fiberChanged(Corvane::Fiber fiber);
    void connectorCheckEnableChanged(bool enabled);
    void liveFiberCheckEnableChanged(bool enabled);

private:
    const FiberMode m_fiberMode;
    // Guarded: a device deleted without being uninstalled leaves no dangling pointer.
    QPointer<AbstractDevice> m_device;
    float m_launchDistance = 0.0f;
    float m_helixFactor = 0.0f;
    Fiber m_fiber;
    bool m_connectorCheckEnabled = true;
    bool m_liveFiberCheckEnabled = true;
};

/**
 * The data set the OTDR applet measures with: adds wavelength, pulse width,
 * range, resolution, duration and the two macrobend values to its fibre
 * mode's data. A refresh keeps an offered wavelength, takes the device's
 * first pulse width, and zeroes the test parameters without a device.
 */
class CORVANE_EXPORT StandardOtdrAppletData : public OtdrAppletData
{
    Q_OBJECT
    Q_PROPERTY(int wavelength READ wavelength WRITE setWavelength NOTIFY wavelengthChanged)
    Q_PROPERTY(int pulseWidth READ pulseWidth WRITE setPulseWidth NOTIFY pulseWidthChanged)
    Q_PROPERTY(qreal range READ range WRITE setRange NOTIFY rangeChanged)
    Q_PROPERTY(qreal resolution READ resolution WRITE setResolution NOTIFY resolutionChanged)
    Q_PROPERTY(qreal duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(qreal macrobend READ macrobend WRITE setMacrobend NOTIFY macrobendChanged)
    Q_PROPERTY(qreal macrobendResult READ macrobendResult WRITE setMacrobendResult NOTIFY macrobendResultChanged)

public:
    explicit StandardOtdrAppletData(FiberMode mode, QObject* parent = nullptr);
    ~StandardOtdrAppletData() override;

    /// Nanometres.
    int wavelength() const { return m_wavelength; }
    /// Nanoseconds.
    int pulseWidth() const { return m_pulseWidth; }
    /// Kilometres.
    float range() const { return m_range; }
    float resolution() const { return m_resolution; }
    /// Seconds.
    float duration() const { return m_duration; }
    float macrobend() const { return m_macrobend; }
    float macrobendResult() const { return m_macrobendResult; }

public slots:
    void refresh() override;
    void setWavelength(int wavelength);
    void setPulseWidth(int pulseWidth);
    void setRange(qreal range);
    void setResolution(qreal resolution);
    void setDuration(qreal duration);
    void setMacrobend(qreal macrobend);
    void setMacrobendResult(qreal result);

signals:
    void wavelengthChanged(int wavelength);
    void pulseWidthChanged(int pulseWidth);
    void rangeChanged(qreal range);
    void resolutionChanged(qreal resolution);
    void durationChanged(qreal duration);
    void macrobendChanged(qreal macrobend);
    void macrobendResultChanged(qreal result);

private:
    int m_wavelength = 0;
    int m_pulseWidth = 0;
    float m_range = 0.0f;
    float m_resolution = 0.0f;
    float m_duration = 0.0f;
    float m_macrobend = 0.0f;
    float m_macrobendResult = 0.0f;
};

} // namespace Corvane
