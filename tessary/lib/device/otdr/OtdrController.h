#pragma once
// Thread: the thread that owns it: the GUI thread, or the device's scan
// thread while a scan runs. The controller takes no lock; the SPI bus
// serialises the transfers.

#include "corvane/lib/core/util/LinearInterpolator.h"
#include "corvane/lib/device/otdr/AbstractOtdrController.h"
#include "tessary/TessaryExport.h"
#include "tessary/lib/device/otdr/OtdrConfiguration.h"

#include <QHash>
#include <QMutex>
#include <QTimer>
#include <QVector>

#ifndef Q_MOC_RUN
#define REMOTE_CALL
#endif

class QEventLoop;

namespace Corvane {
class SpiSocket;
}

namespace Tessary {

class OtdrController;
class ThermalCompensator;

/// A hook that may change a configuration just before it is written.
class TESSARY_EXPORT AbstractOtdrConfigurationFilter : public QObject
{
    Q_OBJECT

public:
    explicit AbstractOtdrConfigurationFilter(QObject* parent = nullptr);
    ~AbstractOtdrConfigurationFilter() override;

    virtual void filterConfiguration(OtdrConfiguration* configuration, OtdrController* controller) = 0;
};

/**
 * The OTDR module's FPGA driver: the register protocol over SPI, power,
 * reset and open, the configuration write with read-back, the APD and
 * amplifier bias, the calibration maps and the capture of a scan in passes
 * on data-ready interrupts.
 *
 * The device gives it an SPI socket that is already open and configured
 * (mode 0, 32-bit words, MSB first) and connects the channel's data-ready
 * interrupt to fpgaDataReady(). Until open() succeeds every register access
 * fails without a transfer. Handshakes on a busy bit give up after
 * HandshakeTimeoutMs. Logs on "device-otdr".
 */
class TESSARY_EXPORT OtdrController : public Corvane::AbstractOtdrController
{
    Q_OBJECT

public:
    /// The value written to register 82; the controller writes only Otdr.
    enum LaserMode { Off = 0, Otdr = 1 };
    Q_ENUM(LaserMode)

    static constexpr int HandshakeTimeoutMs = 100;
    static constexpr int ReadoutAttempts = 4;
    /// The module's lasers and amplifiers are numbered from 0 up to these.
    static constexpr int HighestLaserChannel = 3;
    static constexpr int HighestAmplifierChannel = 1;

    explicit OtdrController(QObject* parent = nullptr);
    /// Releases the members only: the FPGA is neither reset nor closed.
    ~OtdrController() override;

    Corvane::AbstractOtdrConfiguration* createConfiguration(QObject* parent = nullptr) const override;
    bool setPowered(bool powered) override;
    bool isPowered(bool* ok = nullptr) const override;
    bool setEnabled(bool enabled) override;
    bool isEnabled(bool* ok = nullptr) const override;
    bool startScan() override;
    bool abortScan() override;
    bool isScanning(bool* ok = nullptr) const override;
    bool reset() override;
    bool open() override;
    bool close() override;
    bool isOpen(bool* ok = nullptr) const override;
    bool waitForDataReady(qint32 timeoutMs) override;
    bool startAndWait(qint32 timeoutMs) override;
    bool writeConfiguration(const Corvane::AbstractOtdrConfiguration* configuration) override;
    bool readConfiguration(Corvane::AbstractOtdrConfiguration* configuration) override;
    qint32 readData(quint32* data, qint32 length) override;
    qint32 readAndAccumulateData(quint32* data, qint32 length) override;
    qint32 readAndAccumulateData(quint64* data, qint32 length) override;
    /// Not owned; the controller neither opens nor configures it.
    virtual void setSpiSocket(Corvane::SpiSocket* socket);
    virtual bool setManualBiasMode(bool manual);
    virtual bool isManualBiasMode(bool* ok = nullptr) const;
    /// Applies the hi-gain rule and writes the APD bias (register 4, loaded
    /// by bit 1 of register 6).
    virtual bool setApdBias(quint16 bias);
    /// Hi-gain factor x 65535.
    virtual bool setHiGainApdBias(quint32 value);

public slots:
    /// The next startScan() writes the configuration again.
    void invalidate();
    virtual REMOTE_CALL void setThermalCompensationEnabled(bool enabled);

public:
    virtual quint32 read_register(quint32 reg, bool* ok = nullptr) const;
    virtual quint32 read_register(quint32 reg, bool& ok) const;
    virtual bool write_register(quint32 reg, quint32 value);

    Corvane::SpiSocket* spiSocket() const;
    bool isThermalCompensationEnabled() const { return m_thermalCompensation; }
    quint32 hiGainApdBias() const { return m_hiGainApdBias; }
    /// Recomputes the APD level at the present module temperature and
    /// writes it; the level written, 0 on failure (with *ok false: the
    /// temperature could not be read or the write failed).
    quint16 updateApdBias(bool* ok = nullptr);

    /// Owned as a QObject child; handed to the current configuration.
    void setThermalCompensator(ThermalCompensator* compensator);
    ThermalCompensator* thermalCompensator() const { return m_thermalCompensator; }
    void setConfigurationFilter(AbstractOtdrConfigurationFilter* filter) { m_configurationFilter = filter; }
    AbstractOtdrConfigurationFilter* configurationFilter() const { return m_configurationFilter; }
    Corvane::AbstractOtdrConfiguration* createRemoteConfiguration() const { return createConfiguration(nullptr); }
    /// The configuration last written (or being written).
    const OtdrConfiguration& currentConfiguration() const { return m_configuration; }

    // Calibration, keyed by wavelength. Levels arrive as fractions of full
    // scale and are stored as DAC counts (x 1023 for constant power, x 65535
    // for the others, truncated, low 16 bits).
    void setLaserChannelMap(const QHash<int, int>& map) { m_laserChannels = map; }
    QHash<int, int> laserChannelMap() const { return m_laserChannels; }
    void setAmplifierChannelMap(const QHash<int, int>& map) { m_amplifierChannels = map; }
    QHash<int, int> amplifierChannelMap() const { return m_amplifierChannels; }
    void setRecoveryTimeMap(const OtdrConfiguration::RecoveryTimeMap& map) { m_recoveryTimes = map; }
    OtdrConfiguration::RecoveryTimeMap recoveryTimeMap() const { return m_recoveryTimes; }
    void setDetectorSensitivityInterpolators(const OtdrConfiguration::InterpolatorMap& map);
    OtdrConfiguration::InterpolatorMap detectorSensitivityInterpolators() const;
    void setOutputPowerInterpolators(const OtdrConfiguration::InterpolatorMap& map);
    OtdrConfiguration::InterpolatorMap outputPowerInterpolators() const;
    void setMaximumConstantPowerMap(const QHash<int, float>& map);
    QHash<int, float> maximumConstantPowerMap() const;
    void setMinimumConstantPowerMap(const QHash<int, float>& map);
    QHash<int, float> minimumConstantPowerMap() const;
    void setMaximumPulsePowerMap(const QHash<int, float>& map);
    QHash<int, float> maximumPulsePowerMap() const;
    void setMinimumPulsePowerMap(const QHash<int, float>& map);
    QHash<int, float> minimumPulsePowerMap() const;
    void setMaximumApdBiasMap(const QHash<int, float>& map);
    QHash<int, float> maximumApdBiasMap() const;
    /// Inserts the factors; the 1550 nm one (0 without) becomes the hi-gain
    /// APD bias.
    void setHiGainApdMap(const QHash<int, float>& map);
    QHash<int, float> hiGainApdMap() const { return m_hiGainApd; }

    // Word level.
    /// 257 words: the burst command, then 256 words of pass memory.
    bool readSingleBurst(quint32* buffer) const;
    /// The first @p count words of pass memory (the first burst carries two
    /// words that are no samples, later ones one).
    bool readBurst(quint32* data, int count) const;

    // Register accessors: writers return success, readers report it in ok.
    bool writeStartScan(bool start);
    bool resetFpga();
    bool readInterruptRequest(bool& ok) const;
    bool readIsScanning(bool& ok) const;
    bool isDataReady() const;
    bool clearInterruptRequest();
    bool writeApdEnable(bool enabled);
    bool readApdEnable(bool& ok) const;
    bool writeToAdc(quint8 address, quint16 data);
    bool hardwareResetAdc();
    bool softwareResetAdc();
    bool readManualBiasMode(bool& ok) const;
    bool writeManualAmpBias(quint16 value);
    bool intializeTemperatureFilter(quint8 a, quint8 b);
    bool writeTemperatureFilterCoefficients(quint8 a, quint8 b);
    float readTemperatureC(bool& ok) const;
    float readTemperatureF(bool& ok) const;
    bool writeAutoAmpBias(quint8 error, quint16 target);
    quint16 readAutoAmpBiasTarget(bool& ok) const;
    quint8 readAutoAmpBiasError(bool& ok) const;
    bool writePulsePower(quint16 channel, quint16 level);
    bool writeDelay(qint16 taps);
    bool writeDelay(float nanoseconds);
    quint16 readDelayRegister(bool& ok) const;
    float readDelay(bool& ok) const;
    bool writePulseWidth(quint32 clocks);
    quint32 readPulseWidth(bool& ok) const;
    bool writeLightSourcePower(quint16 power);
    bool writeReadoutStartAddress(quint16 address);
    quint16 readCurrentReadoutAddress(bool& ok) const;
    bool writeSampleAccumulations(quint16 accumulations);
    quint16 readSampleAccumulations(bool& ok) const;
    bool writeScanCount(quint32 count);
    quint32 readScanCount(bool& ok) const;
    bool writePrescanSamples(quint8 samples);
    quint8 readPrescanSamples(bool& ok) const;
    bool writeScanSamplesRegister(quint16 samples);
    quint16 readScanSamplesRegister(bool& ok) const;
    bool writeCaptureDelay(quint16 delay);
    quint16 readCaptureDelay(bool& ok) const;
    bool writeClockEnabled(bool enabled);
    bool readClockEnabled(bool& ok) const;
    bool writeDelayBetweenScans(quint32 clocks);
    quint32 readDelayBetweenScans(bool& ok) const;
    bool writeAmplifierChannel(quint8 channel);
    quint8 readAmplifierChannel(bool& ok) const;
    bool writeAutoBiasSettlingTime(quint32 settling);
    quint32 readAutoBiasSettlingTime(bool& ok) const;
    bool writeLaserEnable(bool enabled);
    bool readLaserEnable(bool& ok) const;
    bool writeLaserChannel(quint8 channel);
    quint8 readLaserChannel(bool& ok) const;
    bool writeLaserMode(LaserMode mode);
    quint16 readLaserMode(bool& ok) const;

    /// Delay-line tap weights in picoseconds, heaviest (bit 9) first.
    static const qint32 LUT[10];
    /// ADC register addresses of a software reset.
    static const qint32 SW_RESET_ADDR[9];

private slots:
    void fpgaDataReady();

private:
    bool transfer(const quint32* tx, quint32* rx, int count) const;
    bool handshake(quint32 controlRegister, const char* what);
    bool write32(quint32 highRegister, quint32 lowRegister, quint32 value);
    quint32 read32(quint32 highRegister, quint32 lowRegister, bool& ok) const;
    void continueScan();
    void stallScan();
    void passStarted();
    void passOverdue();
    qint64 passDeadlineMs() const;
    void logSummary(quint16 apdLevel) const;

    int m_thisScanCount = 0;
    int m_lastScanCount = 0;
    int m_thisLaserChannel = 0;
    int m_thisPulseWidth = 0;
    bool m_hiGain = false;
    QHash<int, int> m_laserChannels;
    QHash<int, int> m_amplifierChannels;
    QHash<int, quint16> m_maximumConstantPower;
    QHash<int, quint16> m_minimumConstantPower;
    QHash<int, quint16> m_maximumPulsePower;
    QHash<int, quint16> m_minimumPulsePower;
    QHash<int, quint16> m_maximumApdBias;
    OtdrConfiguration::RecoveryTimeMap m_recoveryTimes;
    OtdrConfiguration::InterpolatorMap m_detectorSensitivityCurves;
    OtdrConfiguration::InterpolatorMap m_outputPowerCurves;
    QHash<int, float> m_hiGainApd;
    quint32 m_hiGainApdBias = 0;
    OtdrConfiguration m_configuration;
    // Guards m_socket and each transfer on it: the socket can be taken away
    // (setSpiSocket(nullptr)) from the GUI thread while a scan thread that
    // was left to end on its own still drives the controller.
    mutable QMutex m_socketMutex;
    Corvane::SpiSocket* m_socket = nullptr;
    bool m_open = false;
    bool m_scanning = false;
    int m_passCounter = 0;
    QVector<qint32> m_capture;
    bool m_valid = false;
    bool m_dataReady = false;
    bool m_emitDataReady = true;
    bool m_thermalCompensation = true;
    ThermalCompensator* m_thermalCompensator = nullptr;
    AbstractOtdrConfigurationFilter* m_configurationFilter = nullptr;
    // A pass whose interrupt is overdue, or that did not start, stalls the
    // scan with error 6; every wait ends then.
    bool m_failed = false;
    bool m_passRunning = false;
    QTimer* m_overdueTimer = nullptr;
    QEventLoop* m_waitLoop = nullptr;
};

} // namespace Tessary
