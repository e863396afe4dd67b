#pragma once
// Thread: GUI thread; diagnostics run there before the scan thread starts.

#include "corvane/CorvaneExport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

namespace Corvane {

class AbstractOtdrConfiguration;
class AbstractOtdrDevice;

/**
 * A named, switchable check of the fibre port that runs against the
 * device's controller and reports passed or failed with a message. Inert
 * until it has a device and is enabled: start() then answers true at once.
 * A check's waits on the hardware are bounded (see waitLimit()).
 */
class CORVANE_EXPORT OtdrDiagnostic : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString message READ message)

public:
    explicit OtdrDiagnostic(QObject* parent = nullptr);
    ~OtdrDiagnostic() override;

    virtual void setOtdr(AbstractOtdrDevice* device);
    AbstractOtdrDevice* otdr() const { return m_device; }
    void setWavelength(int wavelength) { m_wavelength = wavelength; }
    int wavelength() const { return m_wavelength; }
    bool isEnabled() const { return m_enabled; }
    QString name() const { return m_name; }
    QString message() const { return m_message; }
    void setName(const QString& name) { m_name = name; }

public slots:
    /// Clears the message and runs the check: true when it passed.
    virtual bool start();
    void setEnabled(bool enabled) { m_enabled = enabled; }

signals:
    void started(QString name);
    void finished(bool passed, QString name, QString message);

protected:
    virtual bool run() = 0;
    void setMessage(const QString& message) { m_message = message; }

private:
    AbstractOtdrDevice* m_device = nullptr;
    bool m_enabled = false;
    int m_wavelength = 0;
    QString m_name;
    QString m_message;
};

/**
 * Makes one short acquisition and passes when the mean of a window just
 * after the launch stands above the noise captured before it by more than
 * noiseThreshold() standard deviations.
 */
class CORVANE_EXPORT ConnectorChecker : public OtdrDiagnostic
{
    Q_OBJECT

public:
    explicit ConnectorChecker(QObject* parent = nullptr);

    void setNoiseThreshold(float threshold) { m_noiseThreshold = threshold; }
    float noiseThreshold() const { return m_noiseThreshold; }
    void setWindowSize(int samples) { m_windowSize = samples; }
    int windowSize() const { return m_windowSize; }

    /// Mean and sample deviation of samples [from, to); 0 and 0 for an empty
    /// span, deviation 0 for one sample.
    void calculateStatistics(const QVector<quint32>& samples, int from, int to, float& mean, float& sigma) const;
    /// The window [start, end) that evaluate() compares with the noise.
    void window(int nullCaptureLength, int pulseWidth, int size, int& start, int& end) const;
    /// Whether the samples of one acquisition show a connected fibre.
    bool evaluate(const QVector<quint32>& samples, int nullCaptureLength, int pulseWidth) const;

protected:
    bool run() override;
    /// The test acquisition; a new configuration the caller releases.
    virtual AbstractOtdrConfiguration* configuration() const;

private:
    float m_noiseThreshold = 4.0f;
    int m_windowSize = 128;
};

/**
 * Makes dark acquisitions (laser off), one per listed buffer size, and
 * fails when one of them counts enough samples that stand out from the dark
 * level, with a message that says so. The controller's state is restored
 * afterwards. Its name is "Live Fiber Check".
 */
class CORVANE_EXPORT LiveFiberDetector : public OtdrDiagnostic
{
    Q_OBJECT

public:
    explicit LiveFiberDetector(QObject* parent = nullptr);

    /// Each element is clamped: below 0 (or NaN) gives 0.
    void setBufferSizes(const QList<int>& sizes);
    QList<int> bufferSizes() const { return m_bufferSizes; }
    /// Each element is clamped to [0, 1]; NaN gives 0.
    void setDetectorSensitivities(const QList<float>& sensitivities);
    QList<float> detectorSensitivities() const { return m_sensitivities; }
    /// Each element is clamped to [0, 1]; NaN gives 0.
    void setThresholds(const QList<float>& thresholds);
    QList<float> thresholds() const { return m_thresholds; }
    /// Each element is clamped to [0, largest float]; NaN gives 0.
    void setCoverageFactors(const QList<float>& factors);
    QList<float> coverageFactors() const { return m_coverageFactors; }
    void setDefaultThreshold(float threshold) { m_defaultThreshold = threshold; }
    float defaultThreshold() const { return m_defaultThreshold; }
    void setDefaultCoverageFactor(float factor) { m_defaultCoverageFactor = factor; }
    float defaultCoverageFactor() const { return m_defaultCoverageFactor; }

    int bufferSize(int i) const { return m_bufferSizes.value(i, 0); }
    float detectorSensitivity(int i) const { return m_sensitivities.value(i, 0.0f); }
    float threshold(int i) const { return m_thresholds.value(i, m_defaultThreshold); }
    float coverageFactor(int i) const { return m_coverageFactors.value(i, m_defaultCoverageFactor); }

    /// One dark acquisition; true when it saw live light.
    bool liveFiberIteration(int i);
    /// Whether the samples of iteration @p i count as live light.
    bool isLiveLight(const QVector<quint32>& samples, int i, const AbstractOtdrConfiguration* configuration) const;

protected:
    bool run() override;
    virtual AbstractOtdrConfiguration* configuration(int index) const;
    virtual float muDark(const AbstractOtdrConfiguration* configuration) const;
    virtual float sigmaDark(const AbstractOtdrConfiguration* configuration) const;

private:
    QList<int> m_bufferSizes;
    QList<float> m_sensitivities;
    QList<float> m_thresholds;
    QList<float> m_coverageFactors;
    float m_defaultThreshold = 0.05f;
    float m_defaultCoverageFactor = 2.0f;
};

} // namespace Corvane
