/*
 * Builds, holds and deletes one device, and points the logging library at the host's storage
 * beforehand. create() calls adoptLogging() first, so its own log line and whatever buildDevice()
 * logs use the adopted storage. create(), destroy() and settings() test the guarded m_device, so a
 * device deleted elsewhere counts as none.
 */
#include "corvane/lib/device/AbstractDeviceFactory.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/device/AbstractDevice.h"

#include <QCoreApplication>

#include <vector>

namespace Corvane {

namespace {

// The logging library keeps the argument vector it is given, so the copy
// handed to it lives as long as the process.
struct ArgumentVector
{
    std::vector<QByteArray> texts;
    std::vector<char*> pointers;

    ArgumentVector()
    {
        const QStringList arguments = QCoreApplication::arguments();
        texts.reserve(size_t(arguments.size()));
        for (const QString& argument : arguments)
            texts.push_back(argument.toLocal8Bit());
        // Pointers are taken only once texts is complete; data() detaches each array, so they
        // refer to buffers held here. Two arguments give three pointers, the last null, and a
        // count() of 2.
        for (QByteArray& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    int count() const { return int(texts.size()); }
};

} // namespace

AbstractDeviceFactory::AbstractDeviceFactory() = default;

AbstractDeviceFactory::~AbstractDeviceFactory()
{
    AbstractDeviceFactory::destroy();
}

bool AbstractDeviceFactory::create(const Settings& settings)
{
    if (m_device)
        return true;
    adoptLogging();
    CLOG(INFO, "device") << "creating device:" << qUtf8Printable(settings.value(QStringLiteral("name")).toString());
    m_device = buildDevice(settings);
    return !m_device.isNull();
}

void AbstractDeviceFactory::destroy()
{
    if (!m_device)
        return;
    if (Log::isAvailable())
        CLOG(INFO, "device") << "destroying device:" << qUtf8Printable(m_device->name()) << "address"
                             << m_device->address();
    delete m_device.data();
    m_device = nullptr;
}

AbstractDevice* AbstractDeviceFactory::device() const
{
    return m_device.data();
}

Settings AbstractDeviceFactory::settings() const
{
    return m_device ? m_device->settings() : Settings();
}

el::base::type::StoragePointer AbstractDeviceFactory::hostLoggingRepository() const
{
    return el::base::type::StoragePointer();
}

void AbstractDeviceFactory::adoptLogging()
{
    const el::base::type::StoragePointer storage = hostLoggingRepository();
    // QCoreApplication::arguments() needs an application object; without one the storage is not
    // adopted either.
    if (!storage || !QCoreApplication::instance())
        return;
    el::Helpers::setStorage(storage);
    // Built on the first call that gets this far; later calls hand over the same vector.
    static ArgumentVector arguments;
    el::Helpers::setArgs(arguments.count(), arguments.pointers.data());
}

} // namespace Corvane
