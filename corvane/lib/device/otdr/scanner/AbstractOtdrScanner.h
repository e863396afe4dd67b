#pragma once
// Thread: made and configured on the GUI thread; during a scan it lives in
// the OTDR device's scan thread, where start(), dataAvailable() and quit()
// run.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/device/otdr/AbstractOtdrConfiguration.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/Trace.h"

#include <QAtomicInt>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QVector>

namespace Corvane {

class AbstractOtdrController;
class AbstractOtdrDevice;

/**
 * Drives one OTDR measurement from start to the finished raw trace: turns
 * the test parameters into a configuration of the device's controller,
 * splits the test time into acquisitions the hardware can make, sums every
 * acquisition into 64-bit accumulators and hands a normalised copy after
 * each group of acquisitions (an update) and at the end.
 *
 * Units: range and estimated end of fibre in km, resolution in m, pulse
 * width in ns, duration and update interval in s, launch distance in km.
 *
 * Locks: every setter holds the property mutex and the scanning mutex, in
 * that order; the getters hold the property mutex only. The scan thread
 * holds the scanning mutex for the whole scan, so a setter waits until the
 * scan is over; it waits without holding the property mutex, so the scan
 * thread can still read properties meanwhile. Code of the scan thread reads
 * the fields directly: no writer can run while it holds the scanning mutex.
 * The trace is the exception: its owner may delete it on its own thread
 * during the scan. The trace mutex guards the scanner's hold on it; the scan
 * thread holds it while it touches the trace (the data signals too, whose
 * direct receivers fill the trace), and the trace's deletion takes it to
 * make the scanner let go, so a scan whose trace went ends aborted without
 * touching it again.
 *
 * The device attaches the scanner (setOtdr) and connects the controller's
 * dataReady() to dataAvailable(), the progress signals to itself and the
 * data signals to its processing. The data signals carry the scanner's own
 * sample array; a queued receiver gets a copy.
 */
class CORVANE_EXPORT AbstractOtdrScanner : public QObject
{
    Q_OBJECT

public:
    explicit AbstractOtdrScanner(QObject* parent = nullptr);
    ~AbstractOtdrScanner() override;

    /// Kilometres.
    virtual float range() const = 0;
    /// Metres.
    virtual float resolution() const = 0;
    /// Nanoseconds.
    virtual int pulseWidth() const = 0;

    Trace* trace() const;
    void setTrace(Trace* trace);
    int wavelength() const;
    void setWavelength(int wavelength);
    float duration() const;
    void setDuration(float seconds);
    float launchDistance() const;
    void setLaunchDistance(float kilometres);
    float updateInterval() const;
    void setUpdateInterval(float seconds);
    bool isUpdatesEnabled() const;
    void setUpdatesEnabled(bool enabled);
    bool isRealtime() const;
    void setRealtime(bool realtime);
    Fiber fiber() const;
    void setFiber(const Fiber& fiber);
    /// Kilometres; NaN when not estimated. A negative value is stored as NaN.
    float estimatedEndOfFiber() const;
    void setEstimatedEndOfFiber(float kilometres);

    int updatesPerTrace() const;
    int partialsPerUpdate() const;
    bool isScanning() const { return m_scanning.loadAcquire() != 0; }

    /// The current configuration; null while detached.
    AbstractOtdrConfiguration* configuration() const { return m_configuration; }
    /// The errors of the last configuration build.
    AbstractOtdrConfiguration::Errors configurationErrors() const { return m_errors; }

    AbstractOtdrDevice* otdr() const { return m_device; }
    bool isAttached() const { return m_device != nullptr; }
    bool isAttachedTo(AbstractOtdrDevice* device) const { return device && m_device == device; }
    /// Attaches the scanner; the device calls it from its setScanner().
    void setOtdr(AbstractOtdrDevice* device);

    QRecursiveMutex* scanningMutex() const { return &m_scanningMutex; }
    QRecursiveMutex* propertyMutex() const { return &m_propertyMutex; }

    /// Checks and builds the configuration without scanning; false at once
    /// while a scan holds the scanning mutex.
    bool configure();
    /// Runs a scan (in the scan thread, which holds the scanning mutex).
    /// True when the first acquisition runs; false after a start failure,
    /// reported by errorOccured() (5 or 1), or without a trace (no signal).
    bool start();

    /// Writes the values one per line, replacing the file whole or (when it
    /// cannot be written, a full disk too) not at all.
    static void logData(const QVector<float>& values, const QString& filePath);
    static void logData(const QVector<quint32>& values, const QString& filePath);
    static void logData(const Trace::Data& values, const QString& filePath);
    static void logData(const QVector<quint64>& values, const QString& filePath);

public slots:
    /// Ends the device's scan with this scanner and leaves the device.
    void detach();

signals:
    void preparingStarted(Trace* trace);
    void preparingFinished(Trace* trace);
    void scanningStarted(Trace* trace);
    void scanningFinished(Corvane::Trace::Data data, Trace* trace);
    void scanningAborted(Corvane::Trace::Data data, Trace* trace);
    /// @p total is -1 in real-time mode.
    void updateAvailable(Corvane::Trace::Data data, Trace* trace, int current, int total);
    void errorOccured(int error, QString message);

protected slots:
    /// One acquisition's data are ready.
    virtual void dataAvailable();
    virtual void otdrErrorOccured(int code, const QString& message);

protected:
    /// Runs before the configuration is built; false ends the start.
    virtual bool prepareToStart();
    /// Fills the configuration from the test parameters; false when it
    /// cannot be built.
    virtual bool buildConfiguration();
    /// Reads one acquisition into the accumulator and the sample data.
    virtual bool fetchToAccumulator();
    virtual void buildTrace();

    /// The device's controller, or null.
    AbstractOtdrController* controller() const;
    /// The fibre's group index at the wavelength (scan thread or locked).
    float groupIndex() const;
    /// The duration of one acquisition in ms for a request of @p requestMs;
    /// sets partialsPerUpdate.
    qint64 splitDurationIntoPartials(qint64 requestMs);
    bool configureController();

    // Test parameters; written under both mutexes.
    Fiber m_fiber;
    int m_wavelength = 0;
    float m_estimatedEndOfFiber;

private slots:
    void quit();

private:
    /// Processes pending events of the scan thread; true while the scan is
    /// still wanted.
    bool check();
    void logParameters();

    mutable QRecursiveMutex m_scanningMutex; // held by the scan thread for a whole scan; see the class comment
    mutable QRecursiveMutex m_propertyMutex; // guards the test parameters against concurrent setters
    mutable QRecursiveMutex m_traceMutex; // guards m_trace against the trace's deletion on another thread
    QAtomicInt m_scanning;
    bool m_updatesEnabled = true;
    bool m_realtime = false;
    float m_updateInterval = 0;
    float m_duration = 0;
    float m_launchDistance = 0;
    int m_updateCounter = 0;
    int m_updatesPerTrace = 0;
    int m_partialsPerUpdate = 1;
    int m_partialIndex = 0;
    Trace* m_trace = nullptr;
    QMetaObject::Connection m_traceGone; // the trace's destroyed(), which lets go of it
    int m_accumulations = 0; // the trace's accumulation count as the scan thread keeps it
    Trace::Data m_data;
    QVector<quint64> m_accumulator;
    QVector<quint32> m_readBuffer; // one acquisition; sized once per scan
    AbstractOtdrDevice* m_device = nullptr;
    QPointer<AbstractOtdrController> m_controller; // the device's, taken when attached
    AbstractOtdrConfiguration* m_configuration = nullptr;
    AbstractOtdrConfiguration::Errors m_errors = AbstractOtdrConfiguration::NoError;
};

} // namespace Corvane
