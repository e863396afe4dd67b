#pragma once
// Thread: prepared on the constructing thread, then waited on and read by
// the interrupt monitor's thread only.

#include "corvane/CorvaneExport.h"

#include <QString>

#include <functional>
#include <memory>

namespace Corvane {

/**
 * One GPIO input line as the interrupt monitor sees it: prepared for edges,
 * then a descriptor to wait on for the events it names, and a read of the
 * line's value that re-arms the notification. The default backend is Linux
 * sysfs (root "/sys/class/gpio", resolved through systemPath()); another
 * backend can be installed with setFactory().
 */
class CORVANE_EXPORT GpioLine
{
public:
    virtual ~GpioLine();

    /**
     * Prepares the line for @p edges (1 rising, 2 falling, 3 both; other
     * values leave the edge setting as it was). Returns false when the
     * line's value cannot be watched.
     */
    virtual bool prepare(int edges) = 0;
    /// The descriptor to wait on; -1 when prepare() failed.
    virtual int descriptor() const = 0;
    /// The poll events that mean an edge came (POLLPRI for sysfs).
    virtual short events() const = 0;
    /// Reads up to @p size bytes of the value ("1" or "0") and re-arms the notification.
    virtual int readValue(char* buffer, int size) = 0;
    /// Gives the line back (sysfs: unexport); called once, at the monitor's destruction.
    virtual void release() = 0;
    /// Where the line lives, for messages ("/sys/class/gpio/gpioN" for sysfs).
    virtual QByteArray path() const = 0;

    /// A factory returns null to leave a line to the sysfs backend.
    using Factory = std::function<std::unique_ptr<GpioLine>(int gpio)>;
    /// Installs @p factory for every line created later; null restores sysfs for all.
    static void setFactory(Factory factory);
    /// The line @p gpio from the installed factory, else from sysfs.
    static std::unique_ptr<GpioLine> create(int gpio);
};

/// The Linux sysfs GPIO backend: export, direction "in", edge, and the value file polled for POLLPRI.
class CORVANE_EXPORT SysfsGpioLine : public GpioLine
{
public:
    explicit SysfsGpioLine(int gpio);
    ~SysfsGpioLine() override;

    bool prepare(int edges) override;
    int descriptor() const override { return m_valueFile; }
    short events() const override;
    int readValue(char* buffer, int size) override;
    void release() override;
    QByteArray path() const override;

    /// The sysfs GPIO root: systemPath("/sys/class/gpio").
    static QString root();

private:
    int m_gpio;
    int m_valueFile = -1;
};

} // namespace Corvane
