#pragma once
// Thread: GUI thread only. The device re-emits its scan thread's reports on
// the GUI thread, so every handler below runs there.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/otdr/OtdrDeviceList.h"
#include "corvane/lib/device/DeviceHandle.h"
#include "corvane/lib/device/otdr/IOtdr.h"
#include "corvane/lib/trace/Fiber.h"

#include <QPointer>
#include <QSet>

namespace Corvane {

class OtdrAppletData;
class Trace;
class TraceAnalyzer;
class TracePostProcessor;

/**
 * The framework half of the OTDR applet: one measurement state machine,
 * the data set of each fibre mode, the installed OTDR devices and a handle
 * on the OTDR interface of the active device.
 *
 * State changes (setState) are reported twice: first event 1007 sent
 * synchronously to the UI root, then stateChanged(). A screen therefore sees
 * the new state before any slot on the signal runs.
 *
 * Device binding: every installed device that offers "com.vexo.otdr:0.1"
 * goes into the device list and to the data set of each mode it serves; the
 * data set of the current fibre mode is the current data, and its device is
 * the active one. A change of the active device is announced with event
 * 1017 and a change of fibre mode with 1019, both of which the UI may refuse
 * (setAllowed(false)); 1018 and 1020 confirm them.
 *
 * The interface lock is taken on demand, by the first command (abort(), a
 * scan start, open, close, configureDiagnostics()); the device's nine
 * signals reach the handlers only while the lock is held. Queries never
 * take it.
 *
 * Subclasses install both data sets in their constructor
 * (setSinglemodeData, setMultimodeData) and override the handlers that the
 * base leaves empty. The analyzer and post-processor are not owned.
 */
class CORVANE_EXPORT AbstractOtdrApplet : public AbstractApplet
{
    Q_OBJECT
    Q_PROPERTY(int state READ state)
    Q_PROPERTY(Corvane::FiberMode fiberMode READ fiberMode WRITE setFiberMode NOTIFY fiberModeChanged)
    Q_PROPERTY(qreal launchDistance READ launchDistance WRITE setLaunchDistance NOTIFY launchDistanceChanged)
    Q_PROPERTY(qreal helixFactor READ helixFactor WRITE setHelixFactor NOTIFY helixFactorChanged)
    Q_PROPERTY(Corvane::Fiber fiber READ fiber WRITE setFiber NOTIFY fiberChanged)
    Q_PROPERTY(bool connectorCheckEnabled READ isConnectorCheckEnabled WRITE setConnectorCheckEnabled
                   NOTIFY connectorCheckEnableChanged)
    Q_PROPERTY(bool liveFiberCheckEnabled READ isLiveFiberCheckEnabled WRITE setLiveFiberCheckEnabled
                   NOTIFY liveFiberCheckEnableChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage)

public:
    enum State {
        Unknown = 0,
        Ready = 1,
        Diagnosing = 2,
        Preparing = 3,
        Scanning = 4,
        Finished = 5,
        Aborted = 6,
        Error = 7,
        Processing = 8,
        Analyzing = 9,
        UserState = 1024,
    };
    Q_ENUM(State)

    explicit AbstractOtdrApplet(const Settings& settings, QObject* parent = nullptr);
    ~AbstractOtdrApplet() override;

    // --- State machine ----------------------------------------------------

    int state() const { return m_state; }
    /**
     * The one place where the state changes: nothing when @p state is the
     * current one (whatever trace or message); otherwise stores it, sends
     * event 1007 (new, old, trace, message) to the UI root and emits
     * stateChanged(new, old, message). Any number is accepted; 1024 and
     * above belong to the user interface.
     */
    void setState(int state, Trace* trace, const QString& message);
    void setState(int state) { setState(state, nullptr, QString()); }
    void setState(int state, Trace* trace) { setState(state, trace, QString()); }
    void setState(int state, const QString& message) { setState(state, nullptr, message); }

    QString errorMessage() const { return m_errorMessage; }
    /// Stores the text; no signal.
    void setErrorMessage(const QString& message) { m_errorMessage = message; }
    /// Empties the error message; from Error the state becomes Ready.
    void clearError();

    /// Why the last save could not write the settings file ("No space left
    /// on device"); empty when it wrote them (or had nothing to write).
    QString settingsSaveFailure() const { return m_settingsSaveFailure; }

    /// The old one is let go first (its signals no longer reach the applet)
    /// and aborted when it runs. Not owned; the applet lets go of it (and
    /// aborts it) as it is destroyed, before its children are deleted.
    void setAnalyzer(TraceAnalyzer* analyzer);
    TraceAnalyzer* analyzer() const;
    /// As setAnalyzer, for the post-processor.
    void setPostProcessor(TracePostProcessor* processor);
    TracePostProcessor* postProcessor() const;

    // --- Data sets and binding ---------------------------------------------

    virtual OtdrAppletData* singlemode();
    virtual const OtdrAppletData* singlemode() const;
    virtual OtdrAppletData* multimode();
    virtual const OtdrAppletData* multimode() const;

    /// Installs the data set of fibre mode 0 (object name "singlemode"; the
    /// applet becomes its parent). The old set is let go, not deleted.
    void setSinglemodeData(OtdrAppletData* data);
    /// As setSinglemodeData for fibre mode 1 ("multimode").
    void setMultimodeData(OtdrAppletData* data);

    FiberMode fiberMode() const { return m_fiberMode; }
    /**
     * Switches the fibre mode. Refused silently when the mode (0 or 1) has
     * no device, when beginFiberModeChange() refuses or when the UI refuses
     * event 1019. A number other than 0 and 1 means no mode (-1).
     */
    void setFiberMode(FiberMode mode);
    /**
     * Makes @p device the active one. Refused silently when the UI refuses
     * event 1017 or beginActiveDeviceChange() refuses; a refusal changes
     * nothing (no abort, no hook, no 1018).
     */
    void setActiveDevice(AbstractDevice* device);
    /// The current data's device; null when none.
    AbstractDevice* device() const;
    QList<AbstractDevice*> devices() const { return m_devices.toList(); }

    /// 0 when the single-mode data has a device, then 1 for the multi-mode data.
    QList<FiberMode> installedFiberModes() const;
    /// Every wavelength of the active device, mode 0 first; empty without one.
    QList<int> installedWavelengths() const;
    /// The wavelengths the data set of @p mode offers; empty for another mode.
    QList<int> installedWavelengths(FiberMode mode) const;
    QList<int> wavelengths() const;
    QList<int> pulseWidths() const;
    QList<float> ranges(int pulseWidth, const QString& units) const;
    QList<float> resolutions(int pulseWidth, float range) const;

    Fiber fiber() const;
    void setFiber(const Fiber& fiber);
    float launchDistance() const;
    void setLaunchDistance(float distance);
    float helixFactor() const;
    void setHelixFactor(float factor);
    bool isConnectorCheckEnabled() const;
    /// Stores into the current data, which emits, then configures the
    /// device's diagnostics.
    void setConnectorCheckEnabled(bool enabled);
    bool isLiveFiberCheckEnabled() const;
    void setLiveFiberCheckEnabled(bool enabled);

    /// Follows the current fibre mode: re-emits the new current data's
    /// values and activates its device. Nothing before a data set exists.
    void updateCurrentData();
    /// Moves the fibre mode to a mode that has a device, -1 when none has.
    void constrainFiberModeToAvailableDevices();
    /// Switches the device's connector checker and live-fibre detector to
    /// the current data's flags (taking the lock for the moment when free).
    void configureDiagnostics();

public slots:
    /// Quits a running scan and sets Aborted.
    virtual void abort();

    void handleDeviceInstalled(Corvane::AbstractDevice* device) override;
    void handleDeviceUninstalled(Corvane::AbstractDevice* device) override;
    void handleApplicationDataInserted(const QString& key, const QVariant& value) override;
    void handleApplicationDataRemoved(const QString& key) override;
    void handleApplicationDataChanged(const QString& key, const QVariant& value) override;

    // Device signals (connected through the device handle).
    virtual void onOtdrDiagnosticsStarted();
    virtual void onOtdrDiagnosticsFinished(bool success, const QString& message);
    virtual void onOtdrPreparingStarted(Trace* trace);
    virtual void onOtdrPreparingFinished(Trace* trace);
    virtual void onOtdrScanningStarted(Trace* trace);
    virtual void onOtdrScanningUpdate(Trace* trace, int current, int total);
    virtual void onOtdrScanningFinished(Trace* trace);
    /// Aborted, with the trace.
    virtual void onOtdrAborted(Trace* trace);
    /// Stores the message and sets Error with it.
    virtual void onOtdrErrorOccured(int code, const QString& message);

    virtual void onAnalyzerStarted(Corvane::Trace* trace);
    virtual void onAnalyzerFinished(Corvane::Trace* trace, bool success);
    virtual void onProcessingStarted(Corvane::Trace* trace);
    virtual void onProcessingFinished(Corvane::Trace* trace);
    virtual void onProcessingAborted(Corvane::Trace* trace);

    void handleSinglemodeDeviceChange(Corvane::AbstractDevice* device);
    void handleMultimodeDeviceChange(Corvane::AbstractDevice* device);

signals:
    void stateChanged(int newState, int oldState, QString message);
    void fiberModeAboutToChange(Corvane::FiberMode mode);
    void fiberModeChanged(Corvane::FiberMode mode);
    void fiberChanged(Corvane::Fiber fiber);
    void helixFactorChanged(qreal factor);
    void launchDistanceChanged(qreal distance);
    void connectorCheckEnableChanged(bool enabled);
    void liveFiberCheckEnableChanged(bool enabled);
    void deviceChanged(Corvane::AbstractDevice* device);
    void deviceAboutToChange(Corvane::AbstractDevice* device);

protected:
    /// Offers every installed device, restores the settings, configures
    /// the diagnostics.
    void setup() override;
    /// Closes the applet and cuts the application object's connections.
    void teardown() override;
    bool saveApplet() override;
    bool restoreApplet() override;

    /**
     * Starts an acquisition into @p trace on the locked interface (the
     * caller has taken the lock): wakes the device, gives the trace the
     * current helix factor and launch distance, enables the diagnostics and
     * starts. Whether the device started; false also without the lock or
     * when the device does not wake up.
     */
    bool scan(Trace* trace);

    /// Takes the interface lock on demand; the locked interface, or null
    /// without a device or while another handle owns the lock.
    IOtdr* lockedOtdr();
    Device<IOtdr>& deviceHandle() { return m_device; }
    const Device<IOtdr>& deviceHandle() const { return m_device; }
    OtdrAppletData* currentData() const;

    virtual bool beginActiveDeviceChange(AbstractDevice* device);
    virtual void endActiveDeviceChange(AbstractDevice* device);
    virtual bool beginFiberModeChange(FiberMode mode);
    virtual void endFiberModeChange();
    virtual void handleCurrentDataChanged();

    /**
     * Whether the stored @p value of @p key, which a restore replaces, is
     * to be reported: the first time only. The settings are restored more
     * than once at setup, and a file keeps its value until the next save,
     * so each refusal is logged once, not at every restore.
     */
    bool firstFallback(const QString& key, const QString& value);

private:
    void offerDevice(AbstractDevice* device);
    // The link from a data set's deviceChanged to the applet's handler of
    // its mode; kept whatever the current data is.
    void connectDeviceChange(OtdrAppletData* data);
    static bool hasDevice(const OtdrAppletData* data);

    QPointer<OtdrAppletData> m_singlemode;
    QPointer<OtdrAppletData> m_multimode;
    QPointer<OtdrAppletData> m_current;
    FiberMode m_fiberMode = Singlemode;
    OtdrDeviceList m_devices;
    Device<IOtdr> m_device;
    int m_state = Unknown;
    QPointer<TraceAnalyzer> m_analyzer;
    QPointer<TracePostProcessor> m_postProcessor;
    QString m_errorMessage;
    QString m_settingsSaveFailure;
    QSet<QString> m_reportedFallbacks;
};

} // namespace Corvane
