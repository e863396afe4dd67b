#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/device/DeviceHandle.h"
#include "corvane/lib/device/IVisibleFaultLocator.h"

#include <QDataStream>

namespace Corvane {

/**
 * The visual fault locator: one state (off, constant or modulated light)
 * read from the first VFL device the platform installs. The state is never
 * stored; every query reads the device. Each command takes the device's
 * interface lock for that one command; while another applet holds it,
 * commands do nothing. The applet's signals follow the device's reports,
 * except during setState(), which reports its own effect.
 */
class CORVANE_EXPORT VflApplet : public AbstractApplet
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool modulated READ isModulated WRITE setModulated NOTIFY modulatedChanged)
    Q_PROPERTY(Corvane::VflApplet::State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(qreal modulationPeriod READ modulationPeriod WRITE setModulationPeriod NOTIFY modulationPeriodChanged)

public:
    enum State {
        Unknown = 0,
        Off = 1,
        Constant = 2,
        Modulated = 3,
    };
    Q_ENUM(State)

    explicit VflApplet(const Settings& settings, QObject* parent = nullptr);
    ~VflApplet() override;

    bool isEnabled() const;
    bool isModulated() const;
    int modulationPeriod() const;
    State state() const;

signals:
    void stateChanged(Corvane::VflApplet::State state);
    void enabledChanged(bool enabled);
    void modulatedChanged(bool modulated);
    void modulationPeriodChanged(int milliseconds);

public slots:
    void setState(Corvane::VflApplet::State state);
    void cycleState();
    void setEnabled(bool enabled);
    void toggleEnabled();
    void setModulated(bool modulate);
    void toggleModulated();
    void enable();
    void disable();
    void setModulationPeriod(int milliseconds);

protected slots:
    void handleDeviceInstalled(Corvane::AbstractDevice* device) override;
    void handleDeviceUninstalled(Corvane::AbstractDevice* device) override;

protected:
    void setup() override;
    void teardown() override;
    bool openApplet() override;
    bool closeApplet() override;
    bool saveApplet() override;
    bool restoreApplet() override;

private slots:
    void handleActiveChanged(bool active);
    void handleFlashingChanged(bool flashing);
    void handleFlashingPeriodChanged(int milliseconds);

private:
    /// Runs @p command on the device under the interface lock, taken for
    /// this one command; nothing when the lock cannot be taken.
    template<class Command>
    void withLock(Command command);
    /// A report of the device: gives the lock back when a command of this
    /// applet still holds it; false while setState() drives the device.
    bool acceptReport();

    Device<IVisibleFaultLocator> m_device;
    bool m_changing = false;
};

CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, VflApplet::State state);
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, VflApplet::State& state);

} // namespace Corvane
