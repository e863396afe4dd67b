// The simulated OLTS module: a power meter and a light source in one device,
// looped back through a test link. The meter measures at 850, 1300, 1310,
// 1490 and 1550 nm, the source sends at 1310 and 1550 nm. With the source on
// at the meter's wavelength the meter reads the source level less the link
// loss, otherwise the dark level; every reading carries seeded noise.
// Absolute power is in dBm, relative power in dB against the reference of
// the wavelength, measured power in mW. While the meter is enabled it takes a
// reading and emits powerReadingChanged every "readingInterval" ms.
//
// Plug-in settings (loader variables): "sourceLevel" (dBm, -5), "linkLoss"
// (dB, 3.5), "darkLevel" (dBm, -75), "noise" (dB, the largest deviation,
// 0.02), "seed" (1), "readingInterval" (ms, 200).

#include "SimDeviceFactory.h"

#include "corvane/lib/device/ILightSource.h"
#include "corvane/lib/device/IPowerMeter.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace {

// The power meter's operations under names of their own: the meter and the
// source share their operations' names but not their state.
class PowerMeterPart : public Corvane::Implements<Corvane::IPowerMeter>
{
public:
    void setEnabled(bool enabled) final { setMeterEnabled(enabled); }
    bool isEnabled() const final { return isMeterEnabled(); }
    void setWavelength(int wavelength) final { setMeterWavelength(wavelength); }
    int wavelength() const final { return meterWavelength(); }
    QList<int> wavelengths() const final { return {850, 1300, 1310, 1490, 1550}; }

protected:
    ~PowerMeterPart() = default;
    virtual void setMeterEnabled(bool enabled) = 0;
    virtual bool isMeterEnabled() const = 0;
    virtual void setMeterWavelength(int wavelength) = 0;
    virtual int meterWavelength() const = 0;
};

class LightSourcePart : public Corvane::Implements<Corvane::ILightSource>
{
public:
    void setEnabled(bool enabled) final { setSourceEnabled(enabled); }
    bool isEnabled() const final { return isSourceEnabled(); }
    void setWavelength(int wavelength) final { setSourceWavelength(wavelength); }
    int wavelength() const final { return sourceWavelength(); }
    QList<int> wavelengths() const final { return {1310, 1550}; }

protected:
    ~LightSourcePart() = default;
    virtual void setSourceEnabled(bool enabled) = 0;
    virtual bool isSourceEnabled() const = 0;
    virtual void setSourceWavelength(int wavelength) = 0;
    virtual int sourceWavelength() const = 0;
};

class SimOltsModule : public Tessary::Sim::SimModule, public PowerMeterPart, public LightSourcePart
{
    Q_OBJECT

public:
    explicit SimOltsModule(const Corvane::Settings& settings)
        : SimModule(settings)
        , m_sourceLevel(number(settings, "sourceLevel", -5.0))
        , m_linkLoss(number(settings, "linkLoss", 3.5))
        , m_darkLevel(number(settings, "darkLevel", -75.0))
        , m_noise(number(settings, "noise", 0.02))
        , m_random(quint32(settings.value(QStringLiteral("seed"), 1).toUInt()))
    {
        Corvane::Interface<Corvane::IPowerMeter>::bind(this);
        Corvane::Interface<Corvane::ILightSource>::bind(this);
        m_readingTimer.setInterval(qBound(10, settings.value(QStringLiteral("readingInterval"), 200).toInt(), 60000));
        connect(&m_readingTimer, &QTimer::timeout, this, &SimOltsModule::takeReading);
    }

    qreal absolutePower() const override { return m_absolute; }
    qreal relativePower() const override { return m_absolute - referencePower(); }
    qreal measuredPower() const override { return std::pow(10.0, m_absolute / 10.0); }
    void calibrate(int wavelength, qreal slope, qreal intercept) override
    {
        m_calibration.insert(wavelength, {slope, intercept});
    }
    void setReferencePower(qreal referencePower) override { m_references.insert(m_meterWavelength, referencePower); }
    qreal referencePower() const override { return m_references.value(m_meterWavelength, 0.0); }
    void setReferencePower(int wavelength, qreal referencePower) override
    {
        m_references.insert(wavelength, referencePower);
    }
    qreal referencePower(int wavelength) const override { return m_references.value(wavelength, 0.0); }

signals:
    void powerReadingChanged(qreal absolutePower, qreal relativePower);

protected:
    void setMeterEnabled(bool enabled) override
    {
        m_meterEnabled = enabled;
        if (enabled) {
            takeReading();
            m_readingTimer.start();
        } else {
            m_readingTimer.stop();
        }
    }
    bool isMeterEnabled() const override { return m_meterEnabled; }
    void setMeterWavelength(int wavelength) override
    {
        if (PowerMeterPart::wavelengths().contains(wavelength))
            m_meterWavelength = wavelength;
    }
    int meterWavelength() const override { return m_meterWavelength; }

    void setSourceEnabled(bool enabled) override { m_sourceEnabled = enabled; }
    bool isSourceEnabled() const override { return m_sourceEnabled; }
    void setSourceWavelength(int wavelength) override
    {
        if (LightSourcePart::wavelengths().contains(wavelength))
            m_sourceWavelength = wavelength;
    }
    int sourceWavelength() const override { return m_sourceWavelength; }

    bool performShutdown() override
    {
        m_readingTimer.stop();
        return true;
    }

private:
    static qreal number(const Corvane::Settings& settings, const char* key, qreal fallback)
    {
        bool ok = false;
        const qreal value = settings.value(QLatin1String(key)).toDouble(&ok);
        return ok && std::isfinite(value) ? value : fallback;
    }

    void takeReading()
    {
        const bool lit = m_sourceEnabled && m_sourceWavelength == m_meterWavelength;
        const qreal level = lit ? m_sourceLevel - m_linkLoss : m_darkLevel;
        const qreal noise = (m_random.generateDouble() * 2.0 - 1.0) * m_noise;
        const auto calibration = m_calibration.value(m_meterWavelength, {1.0, 0.0});
        m_absolute = calibration.first * (level + noise) + calibration.second;
        if (m_meterEnabled)
            emit powerReadingChanged(absolutePower(), relativePower());
    }

    const qreal m_sourceLevel;
    const qreal m_linkLoss;
    const qreal m_darkLevel;
    const qreal m_noise;
    QRandomGenerator m_random;
    QTimer m_readingTimer;
    bool m_meterEnabled = false;
    int m_meterWavelength = 850;
    qreal m_absolute = std::numeric_limits<qreal>::quiet_NaN();
    QMap<int, qreal> m_references;
    QMap<int, QPair<qreal, qreal>> m_calibration;
    bool m_sourceEnabled = false;
    int m_sourceWavelength = 1310;
};

} // namespace

class SimOltsModuleFactory : public Tessary::Sim::SimDeviceFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IDEVICEFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IDeviceFactory)

protected:
    Corvane::AbstractDevice* build(const Corvane::Settings& settings) override { return new SimOltsModule(settings); }
};

#include "SimOltsModule.moc"
