#pragma once
// Thread: GUI thread. During a scan its scanner and controller work in the
// scan thread and reach the device through queued connections.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/AbstractDevice.h"

#include <QPointer>

namespace Corvane {

class AbstractOtdrController;
class AbstractOtdrScanner;
class Trace;

/**
 * Base of an OTDR device: owns the hardware controller (controller()) and
 * keeps the scanner that the next scan runs with.
 *
 * setScanner() detaches the previous scanner and attaches the new one
 * (AbstractOtdrScanner::setOtdr), relays the scanner's progress signals to
 * the device's signals (queued) and delivers the controller's dataReady() to
 * the scanner's dataAvailable() (queued). A scanner is never owned by the
 * device.
 */
class CORVANE_EXPORT AbstractOtdrDevice : public AbstractDevice
{
    Q_OBJECT

public:
    explicit AbstractOtdrDevice(const Settings& settings, QObject* parent = nullptr);
    ~AbstractOtdrDevice() override;

    /// Refused (false) while the device scans or while the scanner's own
    /// device scans; true when @p scanner is, or already was, the current one.
    virtual bool setScanner(AbstractOtdrScanner* scanner);
    /// True only for a non-null scanner that is the current one.
    virtual bool isScanner(AbstractOtdrScanner* scanner) const;
    AbstractOtdrScanner* scanner() const;
    virtual bool isScanning() const;

    /// The device's controller; never null for a working device.
    virtual AbstractOtdrController* controller() const = 0;

public slots:
    /// Ends a running scan; nothing while idle.
    virtual void quit();

signals:
    void preparingStarted(Trace* trace);
    void preparingFinished(Trace* trace);
    void scanningStarted(Trace* trace);
    void errorOccured(int error, QString message);

protected:
    virtual void connectScanner(AbstractOtdrScanner* scanner);
    virtual void disconnectScanner(AbstractOtdrScanner* scanner);

private:
    QPointer<AbstractOtdrScanner> m_scanner;
};

} // namespace Corvane
