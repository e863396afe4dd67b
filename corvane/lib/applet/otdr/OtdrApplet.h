#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/applet/otdr/AbstractOtdrApplet.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"

#include <QPointer>

namespace Corvane {

class EventQualifier;
class OtdrAppletScannerManager;
class StandardOtdrAppletData;
class TraceFileManager;
class TraceListModel;

/**
 * The OTDR measurement applet: one test from start() to the finished,
 * post-processed, analysed and auto-saved trace.
 *
 * start() acts only in Ready: it takes the interface lock, gives the device
 * the scanner of the scan mode, has the scanner manager copy the test
 * parameters into it, appends a new trace to the trace list and starts the
 * scan. A start the device refuses is reported to the user ("The OTDR scan
 * could not be started") and leaves the state Ready. When the device reports
 * the scan finished, the post-processor runs (when processing is enabled),
 * then the analyzer (when analysis is enabled), then finish(): Finished,
 * auto-save, scanFinished(). Every measured trace stays in the trace list,
 * whatever the outcome. After Finished, Aborted or Error the UI calls
 * makeReady() (or clearError()) before the next start.
 *
 * The program's closing reaches the applet as shutdown() or kill() (the
 * shut-down executor stops every applet before it uninstalls them), an
 * uninstall as its teardown. From then on, until it is set up again, the
 * applet is closing: start() begins no test, and its screens begin none
 * either (isClosing()).
 *
 * The builder gives the applet, before setup, a scanner manager (owned), an
 * analyzer, a post-processor and an event qualifier (not owned) and the file
 * manager's auto-save name generator.
 *
 * Settings: see restoreApplet(); each mode's test parameters under
 * "singlemode/" and "multimode/", "autosave/...", "event/qualifier/...".
 */
class CORVANE_EXPORT OtdrApplet : public AbstractOtdrApplet
{
    Q_OBJECT
    Q_PROPERTY(int wavelength READ wavelength WRITE setWavelength NOTIFY wavelengthChanged)
    Q_PROPERTY(int pulseWidth READ pulseWidth WRITE setPulseWidth NOTIFY pulseWidthChanged)
    Q_PROPERTY(qreal range READ range WRITE setRange NOTIFY rangeChanged)
    Q_PROPERTY(qreal resolution READ resolution WRITE setResolution NOTIFY resolutionChanged)
    Q_PROPERTY(qreal duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(qreal macrobend READ macrobend WRITE setMacrobend NOTIFY macrobendChanged)
    Q_PROPERTY(qreal macrobendResult READ macrobendResult WRITE setMacrobendResult NOTIFY macrobendResultChanged)
    Q_PROPERTY(bool analysisEnabled READ isAnalysisEnabled WRITE setAnalysisEnabled NOTIFY analysisEnabledChanged)
    Q_PROPERTY(bool processingEnabled READ isProcessingEnabled WRITE setProcessingEnabled
                   NOTIFY processingEnabledChanged)

public:
    /// Also the index of the scanner in the scanner manager.
    enum ScanMode {
        AutoScan = 0,
        ManualScan = 1,
    };
    Q_ENUM(ScanMode)

    /// Installs a StandardOtdrAppletData for each fibre mode and makes the
    /// file manager, whose list is named "otdr applet traces".
    explicit OtdrApplet(const Settings& settings, QObject* parent = nullptr);
    ~OtdrApplet() override;

    /// The current data set.
    StandardOtdrAppletData* data() const;
    int wavelength() const;
    int pulseWidth() const;
    float range() const;
    float resolution() const;
    float duration() const;
    float macrobend() const;
    float macrobendResult() const;

    ScanMode scanMode() const { return m_scanMode; }
    /// Aborts a running test first; nothing when unchanged.
    void setScanMode(ScanMode mode);
    TraceMeasurementMode measurementMode() const { return m_measurementMode; }
    void setMeasurementMode(TraceMeasurementMode mode);

    /// The scanner manager's real-time switch and rate (false and 0 without one).
    bool isRealtime() const;
    void setRealtime(bool realtime);
    float realtimeRate() const;
    void setRealTimeRate(float rate);

    /// The switch, and an analyzer is set.
    bool isAnalysisEnabled() const;
    void setAnalysisEnabled(bool enabled);
    /// The switch, and a post-processor is set.
    bool isProcessingEnabled() const;
    void setProcessingEnabled(bool enabled);
    bool isAutoSaveEnabled() const;
    void setAutoSaveEnabled(bool enabled) { m_autoSave = enabled; }
    bool isAbortOnClose() const { return m_abortOnClose; }
    void setAbortOnClose(bool abort) { m_abortOnClose = abort; }

    /// True from shutdown(), kill() or the teardown until the next setup:
    /// the program is closing, or the applet goes, and nothing new begins.
    bool isClosing() const { return m_closing; }
    /// The program closes: the applet is closing, then closes and saves.
    void shutdown() override;
    /// The program ends at once: the applet is closing.
    void kill() override;

    OtdrAppletScannerManager* scannerManager() const;
    /// The old manager is deleted; the new one becomes the applet's child.
    void setScannerManager(OtdrAppletScannerManager* manager);
    TraceFileManager* fileManager() const { return m_fileManager; }
    TraceListModel* traces() const;
    EventQualifier* eventQualifier() const;
    /// Not owned; handed to the trace list.
    void setEventQualifier(EventQualifier* qualifier);

    /// Diagnosing, Preparing, Scanning, Processing or Analyzing.
    bool isRunning() const;
    /// Ready, from any state.
    void makeReady();
    /// Finished, the event dump, auto-save, scanFinished().
    void finish(Trace* trace);
    /**
     * Whether @p trace is a measurement this applet finished: scanned to its
     * end, processed and analysed as enabled. Only such a trace becomes a
     * result file; the part of an aborted test and a trace the analysis
     * refused never do.
     */
    bool isFinishedMeasurement(const Trace* trace) const;

public slots:
    void setWavelength(int wavelength);
    void setPulseWidth(int pulseWidth);
    void setRange(qreal range);
    void setDuration(qreal duration);
    void setMacrobend(qreal macrobend);
    void setMacrobendResult(qreal result);
    void setResolution(qreal resolution);
    void start();
    /// Quits the device's scan and aborts the post-processor and analyzer;
    /// their reports set the state.
    void abort() override;

    void onOtdrDiagnosticsStarted() override;
    void onOtdrDiagnosticsFinished(bool success, const QString& message) override;
    void onOtdrPreparingStarted(Trace* trace) override;
    void onOtdrScanningStarted(Trace* trace) override;
    void onOtdrScanningUpdate(Trace* trace, int current, int total) override;
    void onOtdrScanningFinished(Trace* trace) override;
    void onOtdrAborted(Trace* trace) override;
    void onOtdrErrorOccured(int code, const QString& message) override;
    void onAnalyzerStarted(Corvane::Trace* trace) override;
    void onAnalyzerFinished(Corvane::Trace* trace, bool success) override;
    void onProcessingStarted(Corvane::Trace* trace) override;
    void onProcessingFinished(Corvane::Trace* trace) override;
    void onProcessingAborted(Corvane::Trace* trace) override;

signals:
    void scanStarted(Corvane::Trace* trace);
    void scanUpdated(Corvane::Trace* trace, int current, int total);
    void scanFinished(Corvane::Trace* trace);
    void wavelengthChanged(int wavelength);
    void pulseWidthChanged(int pulseWidth);
    void rangeChanged(qreal range);
    void durationChanged(qreal duration);
    void macrobendChanged(qreal macrobend);
    void macrobendResultChanged(qreal result);
    void resolutionChanged(qreal resolution);
    void scanModeChanged(Corvane::OtdrApplet::ScanMode mode);
    void measurementModeChanged(Corvane::TraceMeasurementMode mode);
    void analysisEnabledChanged(bool enabled);
    void processingEnabledChanged(bool enabled);
    void realtimeChanged(bool realtime);

protected:
    void setup() override;
    void teardown() override;
    /// Opens "/media/mmc/data/test.sor" when the list is empty; false (with
    /// "The OTDR module is currently busy") without the interface lock.
    bool openApplet() override;
    /// False (with "The OTDR module is currently scanning") during a scan
    /// unless abort-on-close; otherwise saves and gives the lock back.
    bool closeApplet() override;
    bool saveApplet() override;
    bool restoreApplet() override;
    bool beginActiveDeviceChange(AbstractDevice* device) override;
    void endActiveDeviceChange(AbstractDevice* device) override;
    void handleCurrentDataChanged() override;

private:
    void reportStartFailure(const char* reason);

    QPointer<OtdrAppletScannerManager> m_scannerManager;
    TraceFileManager* m_fileManager;
    bool m_autoSave = false;
    TraceMeasurementMode m_measurementMode = TwoPointLoss;
    bool m_abortOnClose = false;
    bool m_closing = false;
    ScanMode m_scanMode = ManualScan;
    bool m_analysis = false;
    bool m_processing = false;
    QPointer<EventQualifier> m_eventQualifier;
    // The traces finish() was given; a trace deleted since drops out.
    QList<QPointer<Trace>> m_finishedTraces;
};

} // namespace Corvane
