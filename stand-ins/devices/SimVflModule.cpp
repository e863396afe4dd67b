// The simulated visual fault locator: a laser that is on or off, constant or
// flashing with a period in milliseconds. Each change of the laser, the
// flashing or the period is reported by its signal, whoever caused it.
// Plug-in setting (loader variable): "flashingPeriod" (ms, 500).

#include "SimDeviceFactory.h"

#include "corvane/lib/device/IVisibleFaultLocator.h"

namespace {

class SimVflModule : public Tessary::Sim::SimModule, public Corvane::Implements<Corvane::IVisibleFaultLocator>
{
    Q_OBJECT

public:
    explicit SimVflModule(const Corvane::Settings& settings)
        : SimModule(settings)
        , m_period(qBound(1, settings.value(QStringLiteral("flashingPeriod"), 500).toInt(), 60000))
    {
        Corvane::Interface<Corvane::IVisibleFaultLocator>::bind(this);
    }

    void setActive(bool active) override
    {
        if (active == m_active)
            return;
        m_active = active;
        emit visibleFaultLocatorActiveChanged(active);
    }
    bool isActive() const override { return m_active; }
    void setFlashing(bool flashing) override
    {
        if (flashing == m_flashing)
            return;
        m_flashing = flashing;
        emit flashingChanged(flashing);
    }
    bool isFlashing() const override { return m_flashing; }
    void setFlashingPeriod(int milliseconds) override
    {
        if (milliseconds <= 0 || milliseconds == m_period)
            return;
        m_period = milliseconds;
        emit flashingPeriodChanged(milliseconds);
    }
    int flashingPeriod() const override { return m_period; }

signals:
    void visibleFaultLocatorActiveChanged(bool active);
    void flashingChanged(bool flashing);
    void flashingPeriodChanged(int milliseconds);

protected:
    bool performShutdown() override
    {
        setActive(false);
        return true;
    }

private:
    bool m_active = false;
    bool m_flashing = false;
    int m_period;
};

} // namespace

class SimVflModuleFactory : public Tessary::Sim::SimDeviceFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IDEVICEFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IDeviceFactory)

protected:
    Corvane::AbstractDevice* build(const Corvane::Settings& settings) override { return new SimVflModule(settings); }
};

#include "SimVflModule.moc"
