#pragma once
// Thread: GUI thread; during a scan the device moves the controller into its
// scan thread and the scanner calls it there.

#include "corvane/CorvaneExport.h"

#include <QObject>
#include <QString>
#include <QVector>

namespace Corvane {

class AbstractOtdrConfiguration;

/**
 * The OTDR acquisition hardware as the framework sees it: power and enable,
 * one acquisition at a time started and read back, configurations written
 * to and read from the hardware.
 *
 * The device owns its controller; scanners, diagnostics and the automatic
 * parameter runner borrow it. Every query takes an optional out-parameter
 * that receives whether the query itself succeeded. The wrappers (read,
 * write, readAndAccumulate) refuse null buffers, negative counts, null or
 * invalid configurations and writes during a scan without calling the
 * hardware. The base class takes no locks and adds no messages.
 *
 * The virtual operations below keep their order, since device plug-ins
 * build against it.
 */
class CORVANE_EXPORT AbstractOtdrController : public QObject
{
    Q_OBJECT

public:
    explicit AbstractOtdrController(QObject* parent = nullptr);
    /// Releases the saved-state stack with its configurations.
    ~AbstractOtdrController() override;

    /// A configuration of the controller's own kind, owned by @p parent (by
    /// the caller when it is null).
    virtual AbstractOtdrConfiguration* createConfiguration(QObject* parent = nullptr) const = 0;
    virtual bool setPowered(bool powered) = 0;
    virtual bool isPowered(bool* ok = nullptr) const = 0;
    virtual bool setEnabled(bool enabled) = 0;
    virtual bool isEnabled(bool* ok = nullptr) const = 0;
    /// Begins one acquisition; its end is announced by dataReady().
    virtual bool startScan() = 0;
    virtual bool abortScan() = 0;
    virtual bool isScanning(bool* ok = nullptr) const = 0;
    virtual bool reset() = 0;
    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool isOpen(bool* ok = nullptr) const = 0;
    /// Waits, processing the calling thread's events, until the current
    /// acquisition's data are ready; 0 waits without a limit, a negative
    /// value does not wait.
    virtual bool waitForDataReady(qint32 milliseconds) = 0;
    /// startScan() and then waitForDataReady() with the same limit; this
    /// acquisition is not announced by dataReady().
    virtual bool startAndWait(qint32 milliseconds) = 0;
    virtual bool writeConfiguration(const AbstractOtdrConfiguration* configuration) = 0;
    virtual bool readConfiguration(AbstractOtdrConfiguration* configuration) = 0;
    /// Copies at most @p count raw values of the last acquisition; the
    /// number copied.
    virtual qint32 readData(quint32* buffer, qint32 count) = 0;
    /// Adds them to the buffer's values; the number added.
    virtual qint32 readAndAccumulateData(quint32* buffer, qint32 count) = 0;
    virtual qint32 readAndAccumulateData(quint64* buffer, qint32 count) = 0;

    /// -1 for a null buffer or a negative count, else readData().
    int read(quint32* buffer, int count);
    int readAndAccumulate(quint32* buffer, int count);
    int readAndAccumulate(quint64* buffer, int count);
    /// False for a null configuration, else readConfiguration().
    bool read(AbstractOtdrConfiguration* configuration);
    /// False for a null or invalid configuration and while scanning, else
    /// writeConfiguration().
    bool write(const AbstractOtdrConfiguration* configuration);

    bool enable() { return setEnabled(true); }
    bool disable() { return setEnabled(false); }
    bool powerUp() { return setPowered(true); }
    bool powerDown() { return setPowered(false); }

    /// True while a saved state waits on the stack.
    bool canRestoreConfiguration() const { return !m_states.isEmpty(); }
    /// Pushes power, enable and the hardware's configuration; false (nothing
    /// pushed) when the configuration cannot be read.
    bool saveState();
    /// Pops the last saved state and puts it back: power, then enable in
    /// every case, then the configuration only when power and enable read
    /// back as saved and it is a valid one (an invalid one was never
    /// written, so there is none to restore). Refused (stack kept) while
    /// scanning.
    bool restoreState();

signals:
    /// The data of the acquisition started last are ready to be read.
    void dataReady();
    void errorOccured(int errorCode, QString errorString);

private:
    struct State
    {
        bool powered;
        bool enabled;
        AbstractOtdrConfiguration* configuration; // owned
    };
    QVector<State> m_states;
};

/**
 * Leaves the controller's hardware as it found it: saves the state on
 * construction and restores it on destruction. A null controller makes it
 * do nothing. Scopes must close in reverse order.
 */
class CORVANE_EXPORT ControllerStateSaver
{
public:
    explicit ControllerStateSaver(AbstractOtdrController* controller);
    ~ControllerStateSaver();
    ControllerStateSaver(const ControllerStateSaver&) = delete;
    ControllerStateSaver& operator=(const ControllerStateSaver&) = delete;

private:
    AbstractOtdrController* m_controller;
};

} // namespace Corvane
