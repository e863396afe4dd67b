// A device factory for the loader tests: counts create and destroy calls.

#include "corvane/lib/core/plugin/IDeviceFactory.h"

#include <QObject>

// Accepts whatever settings it gets and reports success without building a device, so device() is
// null even after create(). The counters are properties of the root object, readable by name
// through QObject without this class's declaration.
class TestDeviceFactory : public QObject, public Corvane::IDeviceFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IDEVICEFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IDeviceFactory)
    Q_PROPERTY(int createCount MEMBER m_createCount)
    Q_PROPERTY(int destroyCount MEMBER m_destroyCount)

public:
    bool create(const Corvane::Settings& settings) override
    {
        ++m_createCount;
        m_settings = settings;
        return true;
    }
    // Leaves the settings in place; the next create() replaces them.
    void destroy() override { ++m_destroyCount; }
    Corvane::Settings settings() const override { return m_settings; }
    Corvane::AbstractDevice* device() const override { return nullptr; }

private:
    int m_createCount = 0;
    int m_destroyCount = 0;
    Corvane::Settings m_settings;
};

#include "TestDeviceFactory.moc"
