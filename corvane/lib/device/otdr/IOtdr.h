#pragma once
// Thread: GUI thread. Interface declaration only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/IDevice.h"
#include "corvane/lib/trace/Fiber.h"

#include <QList>
#include <QStringList>

class QObject;

namespace Corvane {

class AbstractOtdrScanner;
class OtdrDiagnostic;
class Trace;

/**
 * The OTDR interface as an applet drives it: the scanner of the next scan,
 * the capabilities of the device, the pre-scan diagnostics, start and quit.
 * The progress signals are the device's own Qt signals
 * (AbstractOtdrDevice); connections are made on the device object.
 */
class CORVANE_EXPORT IOtdr : public Extends<IDevice>
{
public:
    virtual bool setScanner(AbstractOtdrScanner* scanner) = 0;
    virtual bool isScanner(AbstractOtdrScanner* scanner) const = 0;
    virtual AbstractOtdrScanner* createManualScanner(QObject* parent) const = 0;
    virtual AbstractOtdrScanner* createAutoScanner(QObject* parent) const = 0;
    virtual bool isScanning() const = 0;
    virtual Trace* trace() = 0;
    virtual QList<int> wavelengths() const = 0;
    virtual QList<int> wavelengths(FiberMode mode) const = 0;
    virtual QList<int> pulseWidths(FiberMode mode) const = 0;
    virtual QList<float> ranges(FiberMode mode, int pulseWidth, const QString& unit) const = 0;
    virtual QList<float> resolutions(FiberMode mode, int pulseWidth, float range) const = 0;
    virtual QList<FiberMode> modes() const = 0;
    virtual QStringList rangeUnits() const = 0;
    virtual void setDiagnostics(const QList<OtdrDiagnostic*>& diagnostics) = 0;
    virtual QList<OtdrDiagnostic*> diagnostics() const = 0;
    virtual void setDiagnosticsEnabled(bool enabled) = 0;
    virtual bool isDiagnosticsEnabled() const = 0;
    virtual bool start(Trace* trace = nullptr) = 0;
    virtual void quit() = 0;

protected:
    ~IOtdr() = default;
};

} // namespace Corvane

CORVANE_META_INTERFACE(Corvane::IOtdr, "com.vexo.otdr", "0.1", "general otdr interface")
