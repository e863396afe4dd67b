#pragma once
// Thread: made on the GUI thread; the runner calls it in the thread that
// prepares a scan (the scan thread).

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Fiber.h"

#include <QObject>
#include <QVector>

namespace Corvane {

class AbstractOtdrConfiguration;
class AbstractOtdrController;

/**
 * Chooses short test acquisitions and reads the length of the fibre, and
 * from it a range, pulse width and resolution, out of their samples.
 *
 * Units: range and fibre length in km, resolution in m, pulse width in ns.
 * The virtual operations keep their order, since device plug-ins build
 * against it.
 */
class CORVANE_EXPORT AbstractAutoScanParameterMap : public QObject
{
    Q_OBJECT

public:
    explicit AbstractAutoScanParameterMap(QObject* parent = nullptr);
    ~AbstractAutoScanParameterMap() override;

    virtual float range() const = 0;
    virtual int pulseWidth() const = 0;
    virtual float resolution() const = 0;
    /// Fills @p configuration for the next test acquisition; false when no
    /// further test acquisition can be made.
    virtual bool buildConfiguration(AbstractOtdrConfiguration* configuration) = 0;
    /// Evaluates one test acquisition; true when the mapping is now known.
    virtual bool generateMapping(const QVector<quint32>& samples, const AbstractOtdrConfiguration* configuration) = 0;
    /// Forgets the implementation's mapping; the base does nothing.
    virtual void resetMapping();

    void setScanData(const QVector<quint32>& samples, const AbstractOtdrConfiguration* configuration);
    /// resetMapping(), then the mapping is no longer valid.
    void reset();
    bool isMappingValid() const { return m_mappingValid; }
    void setFiber(const Fiber& fiber) { m_fiber = fiber; }
    Fiber fiber() const { return m_fiber; }
    /// Kilometres; NaN until measured.
    float fiberLength() const { return m_fiberLength; }

protected:
    void setFiberLength(float kilometres) { m_fiberLength = kilometres; }

private:
    bool m_mappingValid = false;
    Fiber m_fiber;
    float m_fiberLength;
};

/**
 * Runs test acquisitions on a controller until a map's mapping is valid, at
 * most eight, on the calling thread. Neither the controller nor the map is
 * owned.
 */
class CORVANE_EXPORT AutoScanParameterMapRunner
{
public:
    static constexpr int MaximumAttempts = 8;

    AutoScanParameterMapRunner(AbstractOtdrController* controller, AbstractAutoScanParameterMap* map);

    /// True when the map's mapping became valid; false at once, without a
    /// controller call, when the map or the controller is missing.
    bool run(int wavelength, const Fiber& fiber);

private:
    bool attempt(AbstractOtdrConfiguration* configuration, QVector<quint32>& buffer);

    AbstractOtdrController* m_controller;
    AbstractAutoScanParameterMap* m_map;
};

} // namespace Corvane
