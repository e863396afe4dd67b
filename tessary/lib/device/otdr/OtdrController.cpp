#include "OtdrController.h"

#include "OtdrRegisters.h"
#include "ThermalCompensator.h"

#include "corvane/lib/core/FixedWait.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/util/Saturating.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessary {

using namespace OtdrRegisters;

namespace {

// The process-wide stopwatch of the pass starts; it serves only the log.
QElapsedTimer& stopwatch()
{
    static QElapsedTimer timer;
    return timer;
}

quint16 counts(float fraction, float fullScale)
{
    const float product = fraction * fullScale;
    if (!(product > 0.0f))
        return 0;
    return quint16(Corvane::truncateSaturating<quint32>(product) & 0xFFFF);
}

QHash<int, quint16> insertCounts(QHash<int, quint16> stored, const QHash<int, float>& map, float fullScale)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        stored.insert(it.key(), counts(it.value(), fullScale));
    return stored;
}

QHash<int, float> fractions(const QHash<int, quint16>& stored, double fullScale)
{
    QHash<int, float> result;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        result.insert(it.key(), float(it.value() / fullScale));
    return result;
}

void wait10ms()
{
    Corvane::fixedWait(std::chrono::milliseconds(10));
}

} // namespace

const qint32 OtdrController::LUT[10] = {4610, 2300, 1150, 575, 290, 145, 70, 35, 15, 10};
const qint32 OtdrController::SW_RESET_ADDR[9] = {9, 10, 11, 12, 13, 14, 0, 1, 15};

AbstractOtdrConfigurationFilter::AbstractOtdrConfigurationFilter(QObject* parent)
    : QObject(parent)
{
}

AbstractOtdrConfigurationFilter::~AbstractOtdrConfigurationFilter() = default;

OtdrController::OtdrController(QObject* parent)
    : AbstractOtdrController(parent)
    , m_configuration(this)
    , m_overdueTimer(new QTimer(this))
{
    m_overdueTimer->setSingleShot(true);
    connect(m_overdueTimer, &QTimer::timeout, this, &OtdrController::passOverdue);
}

OtdrController::~OtdrController()
{
    // The current configuration is a member: take it out of the child list
    // before QObject's destructor deletes the children.
    m_configuration.setParent(nullptr);
}

// ---------------------------------------------------------------------------
// Word level

bool OtdrController::isOpen(bool* ok) const
{
    if (ok)
        *ok = true;
    return m_open;
}

bool OtdrController::transfer(const quint32* tx, quint32* rx, int count) const
{
    if (!isOpen(nullptr))
        return false;
    QMutexLocker locker(&m_socketMutex);
    if (!m_socket)
        return false;
    return m_socket->readAndWrite(reinterpret_cast<const int*>(tx), reinterpret_cast<int*>(rx), count) == count;
}

bool OtdrController::write_register(quint32 reg, quint32 value)
{
    const quint32 word = (reg << 18) | (value & 0xFFFF);
    quint32 received = 0;
    return transfer(&word, &received, 1);
}

quint32 OtdrController::read_register(quint32 reg, bool* ok) const
{
    const quint32 word = (reg << 18) | ReadFlag;
    quint32 received = 0;
    const bool moved = transfer(&word, &received, 1);
    if (ok)
        *ok = moved;
    return moved ? (received & 0xFFFF) : 0;
}

quint32 OtdrController::read_register(quint32 reg, bool& ok) const
{
    return read_register(reg, &ok);
}

bool OtdrController::readSingleBurst(quint32* buffer) const
{
    if (!isOpen(nullptr))
        return false;
    quint32 command[BurstWords] = {};
    command[0] = BurstCommand;
    std::fill(buffer, buffer + BurstWords, 0u);
    return transfer(command, buffer, BurstWords);
}

bool OtdrController::readBurst(quint32* data, int count) const
{
    quint32 received[BurstWords];
    if (!readSingleBurst(received))
        return false;
    int placed = 0;
    for (int i = 2; i < BurstWords && placed < count; ++i)
        data[placed++] = received[i];
    while (placed < count) {
        const bool ok = readSingleBurst(received);
        for (int i = 1; i < BurstWords && placed < count; ++i)
            data[placed++] = received[i];
        if (!ok)
            return false;
    }
    return true;
}

void OtdrController::setSpiSocket(Corvane::SpiSocket* socket)
{
    // Waits for a transfer under way: once this returns, the old socket is
    // no longer used.
    QMutexLocker locker(&m_socketMutex);
    m_socket = socket;
}

Corvane::SpiSocket* OtdrController::spiSocket() const
{
    QMutexLocker locker(&m_socketMutex);
    return m_socket;
}

// ---------------------------------------------------------------------------
// Register accessors

bool OtdrController::write32(quint32 highRegister, quint32 lowRegister, quint32 value)
{
    if (!write_register(highRegister, value >> 16))
        return false;
    return write_register(lowRegister, value & 0xFFFF);
}

quint32 OtdrController::read32(quint32 highRegister, quint32 lowRegister, bool& ok) const
{
    const quint32 high = read_register(highRegister, ok);
    if (!ok)
        return high;
    const quint32 low = read_register(lowRegister, ok);
    return (high << 16) | low;
}

bool OtdrController::handshake(quint32 controlRegister, const char* what)
{
    if (!write_register(controlRegister, 1))
        return false;
    // The module's handshake has no end of its own; a module whose busy bit
    // never clears must not hang the caller.
    QElapsedTimer elapsed;
    elapsed.start();
    forever {
        bool ok = false;
        const quint32 value = read_register(controlRegister, ok);
        if (!ok)
            return false;
        if (!(value & 1))
            return true;
        if (elapsed.elapsed() >= HandshakeTimeoutMs) {
            CLOG(ERROR, "device-otdr") << "FAILED" << what << "- register" << controlRegister << "still busy after"
                                       << HandshakeTimeoutMs << "ms";
            return false;
        }
    }
}

bool OtdrController::writeStartScan(bool start)
{
    return write_register(Control, start ? 1 : 0);
}

bool OtdrController::resetFpga()
{
    bool ok = write_register(Control, ControlReset);
    wait10ms();
    if (ok)
        ok = write_register(Control, 0);
    return ok;
}

bool OtdrController::readInterruptRequest(bool& ok) const
{
    return read_register(Status, ok) & StatusDataReady;
}

bool OtdrController::readIsScanning(bool& ok) const
{
    return read_register(Status, ok) & StatusScanning;
}

bool OtdrController::isDataReady() const
{
    bool ok = false;
    const bool request = readInterruptRequest(ok);
    return ok && request;
}

bool OtdrController::clearInterruptRequest()
{
    bool ok = false;
    const quint32 status = read_register(Status, ok);
    if (!ok)
        return false;
    return write_register(Status, status & 0xFFFE);
}

bool OtdrController::writeApdEnable(bool enabled)
{
    return write_register(ApdControl, enabled ? 1 : 0);
}

bool OtdrController::readApdEnable(bool& ok) const
{
    return read_register(ApdControl, ok) & 1;
}

bool OtdrController::writeToAdc(quint8 address, quint16 data)
{
    if (!write_register(AdcSerialWord, ((address & 7u) << 13) | (data & 0x1Fu)))
        return false;
    return handshake(AdcControl, "to write to the adc");
}

bool OtdrController::hardwareResetAdc()
{
    const bool ok = write_register(AdcControl, 0x8000);
    Corvane::fixedWait(std::chrono::microseconds(4));
    if (!ok)
        return false;
    return write_register(AdcControl, 0);
}

bool OtdrController::softwareResetAdc()
{
    for (qint32 address : SW_RESET_ADDR) {
        if (!writeToAdc(quint8(address), 0))
            return false;
    }
    return true;
}

bool OtdrController::setManualBiasMode(bool manual)
{
    bool ok = false;
    const quint32 value = read_register(AmplifierBiasControl, ok);
    if (!ok)
        return false;
    return write_register(AmplifierBiasControl, manual ? (value | 2u) : (value & ~2u));
}

bool OtdrController::isManualBiasMode(bool* ok) const
{
    return read_register(AmplifierBiasControl, ok) & 2;
}

bool OtdrController::readManualBiasMode(bool& ok) const
{
    return isManualBiasMode(&ok);
}

bool OtdrController::writeManualAmpBias(quint16 value)
{
    bool ok = false;
    const quint8 channel = readAmplifierChannel(ok);
    if (!ok)
        return false;
    const bool manual = isManualBiasMode(&ok);
    if (!ok)
        return false;
    if (!write_register(ManualAmplifierBias, value))
        return false;
    if (!write_register(AmplifierDacSelect, 0x10u | ((channel & 1u) << 1)))
        return false;
    if (!write_register(AmplifierBiasControl, 3))
        return false;
    QElapsedTimer elapsed;
    elapsed.start();
    forever {
        const quint32 control = read_register(AmplifierBiasControl, ok);
        if (!ok)
            return false;
        if (!(control & 1))
            break;
        if (elapsed.elapsed() >= HandshakeTimeoutMs) {
            CLOG(ERROR, "device-otdr") << "FAILED to write the manual amplifier bias - register"
                                       << quint32(AmplifierBiasControl) << "still busy after" << HandshakeTimeoutMs
                                       << "ms";
            return false;
        }
    }
    return setManualBiasMode(manual);
}

bool OtdrController::intializeTemperatureFilter(quint8 a, quint8 b)
{
    const bool ok = write_register(TemperatureFilter, 248);
    Corvane::fixedWait(std::chrono::milliseconds(500));
    if (!ok)
        return false;
    return writeTemperatureFilterCoefficients(a, b);
}

bool OtdrController::writeTemperatureFilterCoefficients(quint8 a, quint8 b)
{
    return write_register(TemperatureFilter, (quint32(a) << 8) | b);
}

float OtdrController::readTemperatureC(bool& ok) const
{
    const quint32 raw = read_register(Temperature, ok);
    if (!ok)
        emit const_cast<OtdrController*>(this)->errorOccured(4, QStringLiteral("Failed to read temperature"));
    qint32 t = qint32(raw & 0x1FFF);
    if (t & 0x1000)
        t -= 0x2000;
    return float(t) * 0.0625f;
}

float OtdrController::readTemperatureF(bool& ok) const
{
    return 32.0f + readTemperatureC(ok) * 1.8f;
}

bool OtdrController::writeAutoAmpBias(quint8 error, quint16 target)
{
    return write_register(AutoAmplifierBias, ((quint32(error) & 0x1F) << 11) | (target & 0x7FFu));
}

quint16 OtdrController::readAutoAmpBiasTarget(bool& ok) const
{
    return quint16(read_register(AutoAmplifierBias, ok) & 0x7FF);
}

quint8 OtdrController::readAutoAmpBiasError(bool& ok) const
{
    return quint8((read_register(AutoAmplifierBias, ok) >> 11) & 0x1F);
}

bool OtdrController::writePulsePower(quint16 channel, quint16 level)
{
    if (!write_register(PulsePowerLevel, level))
        return false;
    if (!write_register(PulsePowerChannel, channel & 3u))
        return false;
    return handshake(PulsePowerControl, "to write the pulse power");
}

bool OtdrController::writeDelay(qint16 taps)
{
    return write_register(DelayLine, quint16(taps));
}

bool OtdrController::writeDelay(float nanoseconds)
{
    qint32 p = Corvane::truncateSaturating<qint32>(nanoseconds * 1000.0f);
    quint32 taps = 0;
    for (qint32 weight : LUT) {
        taps = (taps << 1) & 0xFFFF;
        if (p - weight >= 0) {
            taps |= 1;
            p -= weight;
        }
    }
    return writeDelay(qint16(taps));
}

quint16 OtdrController::readDelayRegister(bool& ok) const
{
    return quint16(read_register(DelayLine, ok));
}

float OtdrController::readDelay(bool& ok) const
{
    const quint16 taps = readDelayRegister(ok);
    qint32 sum = 0;
    for (int i = 0; i < 10; ++i) {
        if (taps & (1u << i))
            sum += LUT[9 - i];
    }
    return float(sum) * 0.001f;
}

bool OtdrController::writePulseWidth(quint32 clocks)
{
    bool ok = write_register(PulseWidthLow, clocks & 0xFFFF);
    if (ok)
        ok = write_register(PulseWidthHigh, clocks >> 16);
    if (!ok)
        emit errorOccured(5, QStringLiteral("Failed to write pulse width"));
    return ok;
}

quint32 OtdrController::readPulseWidth(bool& ok) const
{
    const quint32 low = read_register(PulseWidthLow, ok);
    if (!ok) {
        emit const_cast<OtdrController*>(this)->errorOccured(4, QStringLiteral("Failed to read pulse width"));
        return low;
    }
    const quint32 high = read_register(PulseWidthHigh, ok);
    if (!ok) {
        emit const_cast<OtdrController*>(this)->errorOccured(4, QStringLiteral("Failed to read pulse width"));
        return low;
    }
    return (high << 16) | low;
}

bool OtdrController::writeLightSourcePower(quint16 power)
{
    if (!write_register(LightSourcePower, power | 0x400u))
        return false;
    return handshake(LightSourceControl, "to write the light source power");
}

bool OtdrController::writeReadoutStartAddress(quint16 address)
{
    return write_register(ReadoutStartAddress, address);
}

quint16 OtdrController::readCurrentReadoutAddress(bool& ok) const
{
    return quint16(read_register(ReadoutAddress, ok));
}

bool OtdrController::writeSampleAccumulations(quint16 accumulations)
{
    return write_register(SampleAccumulations, accumulations);
}

quint16 OtdrController::readSampleAccumulations(bool& ok) const
{
    return quint16(read_register(SampleAccumulations, ok));
}

bool OtdrController::writeScanCount(quint32 count)
{
    return write32(ScanCountHigh, ScanCountLow, count);
}

quint32 OtdrController::readScanCount(bool& ok) const
{
    return read32(ScanCountHigh, ScanCountLow, ok);
}

bool OtdrController::writePrescanSamples(quint8 samples)
{
    return write_register(PrescanSamples, samples);
}

quint8 OtdrController::readPrescanSamples(bool& ok) const
{
    return quint8(read_register(PrescanSamples, ok) & 0xFF);
}

bool OtdrController::writeScanSamplesRegister(quint16 samples)
{
    return write_register(ScanSamples, samples);
}

quint16 OtdrController::readScanSamplesRegister(bool& ok) const
{
    return quint16(read_register(ScanSamples, ok));
}

bool OtdrController::writeCaptureDelay(quint16 delay)
{
    return write_register(CaptureDelay, delay);
}

quint16 OtdrController::readCaptureDelay(bool& ok) const
{
    return quint16(read_register(CaptureDelay, ok));
}

bool OtdrController::writeClockEnabled(bool enabled)
{
    return write_register(Clock, enabled ? 2 : 0);
}

bool OtdrController::readClockEnabled(bool& ok) const
{
    return read_register(Clock, ok) & 2;
}

bool OtdrController::writeDelayBetweenScans(quint32 clocks)
{
    return write32(DelayBetweenScansHigh, DelayBetweenScansLow, clocks);
}

quint32 OtdrController::readDelayBetweenScans(bool& ok) const
{
    return read32(DelayBetweenScansHigh, DelayBetweenScansLow, ok);
}

bool OtdrController::writeAmplifierChannel(quint8 channel)
{
    if (channel > HighestAmplifierChannel)
        return false;
    return write_register(AmplifierChannel, channel);
}

quint8 OtdrController::readAmplifierChannel(bool& ok) const
{
    return quint8(read_register(AmplifierChannel, ok) & 0xFF);
}

bool OtdrController::writeAutoBiasSettlingTime(quint32 settling)
{
    return write32(AutoBiasSettlingHigh, AutoBiasSettlingLow, settling);
}

quint32 OtdrController::readAutoBiasSettlingTime(bool& ok) const
{
    return read32(AutoBiasSettlingHigh, AutoBiasSettlingLow, ok);
}

bool OtdrController::writeLaserEnable(bool enabled)
{
    return write_register(LaserEnable, enabled ? 1 : 0);
}

bool OtdrController::readLaserEnable(bool& ok) const
{
    return read_register(LaserEnable, ok) != 0;
}

bool OtdrController::writeLaserChannel(quint8 channel)
{
    if (channel > HighestLaserChannel)
        return false;
    return write_register(LaserChannel, channel);
}

quint8 OtdrController::readLaserChannel(bool& ok) const
{
    return quint8(read_register(LaserChannel, ok) & 0xFF);
}

bool OtdrController::writeLaserMode(LaserMode mode)
{
    write_register(LaserModePrefix, 0);
    return write_register(OtdrRegisters::LaserMode, quint32(mode));
}

quint16 OtdrController::readLaserMode(bool& ok) const
{
    return quint16(read_register(OtdrRegisters::LaserMode, ok));
}

// ---------------------------------------------------------------------------
// Power, reset and open

bool OtdrController::setPowered(bool powered)
{
    CLOG(TRACE, "device-otdr") << "powered =" << powered;
    return write_register(Power, powered ? 7 : 0);
}

bool OtdrController::isPowered(bool* ok) const
{
    const bool powered = read_register(Power, ok) & 7;
    CLOG(TRACE, "device-otdr") << "powered =" << powered;
    return powered;
}

bool OtdrController::setEnabled(bool enabled)
{
    CLOG(TRACE, "device-otdr") << "enabled =" << enabled;
    if (!writeClockEnabled(enabled))
        return false;
    if (!writeApdEnable(enabled))
        return false;
    return writeLaserEnable(enabled);
}

bool OtdrController::isEnabled(bool* ok) const
{
    bool read = true;
    bool enabled = readClockEnabled(read);
    if (read && enabled) {
        enabled = readApdEnable(read);
        if (read && enabled)
            enabled = readLaserEnable(read);
    }
    const bool answer = read && enabled;
    if (ok)
        *ok = read;
    CLOG(TRACE, "device-otdr") << "enabled =" << answer;
    return answer;
}

bool OtdrController::reset()
{
    bool result = resetFpga();
    result = setEnabled(false) && result;
    result = setPowered(false) && result;
    result = setApdBias(0) && result;
    result = writePulsePower(0, 0) && result;
    result = writeLightSourcePower(0) && result;
    result = writeLaserMode(Otdr) && result;
    result = clearInterruptRequest() && result;
    bool modeRead = false;
    const quint16 mode = readLaserMode(modeRead);
    CLOG(DEBUG, "device-otdr") << "laser mode =" << mode << " success =" << modeRead;
    m_valid = false;
    m_passCounter = 0;
    m_dataReady = false;
    m_emitDataReady = true;
    m_failed = false;
    m_passRunning = false;
    m_overdueTimer->stop();
    if (result) {
        bool ok = false;
        m_scanning = readIsScanning(ok);
        result = ok;
    } else {
        m_scanning = false;
    }
    CLOG(TRACE, "device-otdr") << "(out)" << " success =" << result;
    return result;
}

bool OtdrController::open()
{
    CLOG(TRACE, "device-otdr") << "(in)";
    if (!m_open) {
        Corvane::SpiSocket* socket = spiSocket();
        if (!socket || (!socket->isOpen() && !socket->open(QIODevice::ReadWrite)) || !socket->isOpen()) {
            CLOG(INFO, "device-otdr") << "FAILED to open otdr controller";
            return false;
        }
        // Open first, so that the reset's safe state reaches the module; a
        // module that does not take it (or answers as no module does) is
        // not opened.
        m_open = true;
        bool ok = reset();
        bool modeRead = false;
        const quint16 mode = readLaserMode(modeRead);
        ok = ok && modeRead && mode == Otdr;
        if (!ok) {
            m_open = false;
            CLOG(INFO, "device-otdr") << "FAILED to open otdr controller";
            return false;
        }
        intializeTemperatureFilter(204, 51);
    }
    CLOG(INFO, "device-otdr") << "opened otdr controller";
    return true;
}

bool OtdrController::close()
{
    CLOG(TRACE, "device-otdr") << "(in)";
    if (m_open) {
        reset();
        if (Corvane::SpiSocket* socket = spiSocket())
            socket->close();
        m_open = false;
        CLOG(INFO, "device-otdr") << "closed otdr controller";
    }
    return true;
}

// ---------------------------------------------------------------------------
// APD and amplifier bias

bool OtdrController::setApdBias(quint16 bias)
{
    bool ok = true;
    m_thisLaserChannel = readLaserChannel(ok);
    m_thisPulseWidth = int(readPulseWidth(ok));
    quint16 value = bias;
    if (m_thisLaserChannel == 1 && m_thisPulseWidth == 2000) {
        bool countRead = false;
        m_thisScanCount = int(readScanCount(countRead));
        const auto line = [this, &value](const char* tag) {
            CLOG(INFO, "device-otdr") << tag << m_thisPulseWidth << m_thisLaserChannel << m_thisScanCount
                                      << m_lastScanCount << m_hiGain << value;
        };
        bool enabledRead = false;
        const bool enabled = isEnabled(&enabledRead);
        if (enabledRead && enabled) {
            CLOG(INFO, "device-otdr") << "YES: ENABLED";
            line("INIT thisPW,thisLaser,thisCount,lastCount,hiFlag,BIAS >>>>>>>>");
            bool high = m_hiGain;
            if (m_thisScanCount < m_lastScanCount && m_hiGain) {
                line("RESETthisPW,thisLaser,thisCount,lastCount,hiFlag,BIAS >>>>>>>>");
                m_lastScanCount = m_thisScanCount;
                m_hiGain = false;
                high = false;
            } else if (m_thisScanCount < m_lastScanCount) {
                line("STHI thisPW,thisLaser,thisCount,lastCount,hiFlag,BIAS >>>>>>>>");
                m_lastScanCount = m_thisScanCount;
                m_hiGain = true;
                high = true;
            }
            if (high) {
                CLOG(INFO, "device-otdr") << "LASER (1->1550) =" << m_thisLaserChannel;
                const float gain = float(m_hiGainApdBias) / 65535.0f;
                CLOG(INFO, "device-otdr") << "HIGH gainMultiplier =" << gain;
                // Clamped to the calibrated maximum of the wavelength, never
                // wrapped round to a small bias.
                const quint32 product = Corvane::truncateSaturating<quint32>(gain * float(bias));
                const quint32 limit = m_maximumApdBias.contains(m_configuration.wavelength())
                    ? m_maximumApdBias.value(m_configuration.wavelength())
                    : 0xFFFFu;
                value = quint16(std::min(product, limit));
                line("HIGH thisPW,thisLaser,thisCount,lastCount,hiFlag,BIAS >>>>>>>>");
            } else {
                line("LOW  thisPW,thisLaser,thisCount,lastCount,hiFlag,BIAS >>>>>>>>");
            }
            m_lastScanCount = m_thisScanCount;
            line("OUT  thisPW,thisLaser,thisCount,lastCount,hiFlag,BIAS >>>>>>>>");
        } else {
            CLOG(ERROR, "device-otdr") << "FAILED: IS NOT ENABLED";
            line("INIT thisPW,thisLaser,thisCount,lastCount,hiFlag,BIAS >>>>>>>>");
        }
    }
    const quint32 control = read_register(ApdControl, ok);
    if (!ok)
        return false;
    if (!write_register(OtdrRegisters::ApdBias, value))
        return false;
    return write_register(ApdControl, control | 2u);
}

quint16 OtdrController::updateApdBias(bool* ok)
{
    if (ok)
        *ok = false;
    bool read = false;
    const float t = readTemperatureC(read);
    if (!read)
        return 0;
    m_configuration.setTemperature(t);
    const quint16 compensated = m_configuration.apdLevel();
    const quint16 uncompensated = m_configuration.uncompensatedApdLevel();
    const quint16 level = m_thermalCompensation ? compensated : uncompensated;
    CLOG(TRACE, "device-otdr") << "temperature =" << t << " comp apd =" << compensated
                               << " uncomp apd=" << uncompensated << " actual apd =" << level;
    if (!setApdBias(level))
        return 0;
    if (ok)
        *ok = true;
    return level;
}

bool OtdrController::setHiGainApdBias(quint32 value)
{
    m_hiGainApdBias = value;
    CLOG(INFO, "device-otdr") << "HiGainApdvalue =" << value;
    return true;
}

void OtdrController::setThermalCompensationEnabled(bool enabled)
{
    m_thermalCompensation = enabled;
}

void OtdrController::setThermalCompensator(ThermalCompensator* compensator)
{
    m_thermalCompensator = compensator;
    if (compensator)
        compensator->setParent(this);
    m_configuration.setThermalCompensator(compensator);
}

// ---------------------------------------------------------------------------
// Calibration maps

void OtdrController::setDetectorSensitivityInterpolators(const OtdrConfiguration::InterpolatorMap& map)
{
    m_detectorSensitivityCurves = map;
}

OtdrConfiguration::InterpolatorMap OtdrController::detectorSensitivityInterpolators() const
{
    return m_detectorSensitivityCurves;
}

void OtdrController::setOutputPowerInterpolators(const OtdrConfiguration::InterpolatorMap& map)
{
    m_outputPowerCurves = map;
}

OtdrConfiguration::InterpolatorMap OtdrController::outputPowerInterpolators() const
{
    return m_outputPowerCurves;
}

void OtdrController::setMaximumConstantPowerMap(const QHash<int, float>& map)
{
    m_maximumConstantPower = insertCounts(m_maximumConstantPower, map, 1023.0f);
}

QHash<int, float> OtdrController::maximumConstantPowerMap() const
{
    return fractions(m_maximumConstantPower, 1023.0);
}

void OtdrController::setMinimumConstantPowerMap(const QHash<int, float>& map)
{
    m_minimumConstantPower = insertCounts(m_minimumConstantPower, map, 1023.0f);
}

QHash<int, float> OtdrController::minimumConstantPowerMap() const
{
    return fractions(m_minimumConstantPower, 1023.0);
}

void OtdrController::setMaximumPulsePowerMap(const QHash<int, float>& map)
{
    m_maximumPulsePower = insertCounts(m_maximumPulsePower, map, 65535.0f);
    CLOG(DEBUG, "device-otdr") << "max pulse power =" << m_maximumPulsePower;
}

QHash<int, float> OtdrController::maximumPulsePowerMap() const
{
    return fractions(m_maximumPulsePower, 65535.0);
}

void OtdrController::setMinimumPulsePowerMap(const QHash<int, float>& map)
{
    m_minimumPulsePower = insertCounts(m_minimumPulsePower, map, 65535.0f);
}

QHash<int, float> OtdrController::minimumPulsePowerMap() const
{
    return fractions(m_minimumPulsePower, 65535.0);
}

void OtdrController::setMaximumApdBiasMap(const QHash<int, float>& map)
{
    m_maximumApdBias = insertCounts(m_maximumApdBias, map, 65535.0f);
    CLOG(DEBUG, "device-otdr") << "max apd bias =" << m_maximumApdBias;
}

QHash<int, float> OtdrController::maximumApdBiasMap() const
{
    return fractions(m_maximumApdBias, 65535.0);
}

void OtdrController::setHiGainApdMap(const QHash<int, float>& map)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        m_hiGainApd.insert(it.key(), it.value());
    const float factor = m_hiGainApd.value(1550, 0.0f);
    const bool success = setHiGainApdBias(Corvane::truncateSaturating<quint32>(factor * 65535.0f));
    CLOG(DEBUG, "device-otdr") << "setHiGainApdBias success =" << success;
}

// ---------------------------------------------------------------------------
// Configuration write and verify

Corvane::AbstractOtdrConfiguration* OtdrController::createConfiguration(QObject* parent) const
{
    CLOG(TRACE, "device-otdr") << "(in)";
    auto* configuration = new OtdrConfiguration(parent);
    configuration->setLaserChannelMap(m_laserChannels);
    configuration->setAmplifierChannelMap(m_amplifierChannels);
    configuration->setMaximumConstantPowerMap(m_maximumConstantPower);
    configuration->setMinimumConstantPowerMap(m_minimumConstantPower);
    configuration->setMaximumPulsePowerMap(m_maximumPulsePower);
    configuration->setMinimumPulsePowerMap(m_minimumPulsePower);
    configuration->setMaximumApdBiasMap(m_maximumApdBias);
    configuration->setRecoveryTimeMap(m_recoveryTimes);
    configuration->setDetectorSensitivityInterpolators(m_detectorSensitivityCurves);
    configuration->setOutputPowerInterpolators(m_outputPowerCurves);
    configuration->setTemperature(30.0f);
    configuration->setThermalCompensator(m_thermalCompensator);
    return configuration;
}

namespace {

/**
 * The stages of a configuration write: after the first failure nothing more
 * is written, but each later stage of the group still names itself.
 */
class StageWriter
{
public:
    bool failed = false;

    void writeFailed(const char* stage)
    {
        CLOG(ERROR, "device-otdr") << qPrintable(QStringLiteral("failed to write %1").arg(QLatin1String(stage)));
        failed = true;
    }
    void readFailed(const char* stage)
    {
        CLOG(ERROR, "device-otdr") << qPrintable(QStringLiteral("failed to read %1").arg(QLatin1String(stage)));
        failed = true;
    }
    void confirmFailed(const char* stage, qint64 read, qint64 expected)
    {
        CLOG(ERROR, "device-otdr") << qPrintable(QStringLiteral("failed to confirm %1, read = %2, expected = %3")
                                                     .arg(QLatin1String(stage))
                                                     .arg(read)
                                                     .arg(expected));
        failed = true;
    }

    /// A write with read-back and confirmation, or its write-failure line
    /// once an earlier stage failed.
    template<typename Write, typename Read>
    void stage(const char* name, Write write, Read read, qint64 expected)
    {
        if (failed) {
            writeFailed(name);
            return;
        }
        if (!write()) {
            writeFailed(name);
            return;
        }
        bool ok = false;
        const qint64 value = read(ok);
        if (!ok) {
            readFailed(name);
            return;
        }
        if (value != expected)
            confirmFailed(name, value, expected);
    }
};

} // namespace

bool OtdrController::writeConfiguration(const Corvane::AbstractOtdrConfiguration* configuration)
{
    CLOG(INFO, "device-otdr") << "writing otdr configuration to hardware...";
    const auto* given = qobject_cast<const OtdrConfiguration*>(configuration);
    if (!given)
        return false;
    if (given != &m_configuration)
        m_configuration.copyFrom(given);
    if (!m_configuration.thermalCompensator())
        m_configuration.setThermalCompensator(m_thermalCompensator);
    if (m_configurationFilter)
        m_configurationFilter->filterConfiguration(&m_configuration, this);

    const OtdrConfiguration& cfg = m_configuration;
    StageWriter s;

    // Group 1: acquisition registers.
    const int samplesPerPass = cfg.numSamplesPerScan() / cfg.upSampleFactor();
    s.stage("scan count", [&] { return writeScanCount(quint32(cfg.scanCount())); },
            [&](bool& ok) { return qint64(readScanCount(ok)); }, cfg.scanCount());
    s.stage("capture delay", [&] { return writePrescanSamples(quint8(cfg.nullCaptureLength() & 0xFF)); },
            [&](bool& ok) { return qint64(readPrescanSamples(ok)); }, cfg.nullCaptureLength());
    s.stage("pulse width", [&] { return writePulseWidth(quint32(cfg.clocksPerPulse())); },
            [&](bool& ok) { return qint64(readPulseWidth(ok)); }, cfg.clocksPerPulse());
    s.stage("number of samples per scan", [&] { return writeScanSamplesRegister(quint16(samplesPerPass)); },
            [&](bool& ok) { return qint64(readScanSamplesRegister(ok)); }, samplesPerPass);
    s.stage("downsample factor", [&] { return writeSampleAccumulations(quint16(cfg.downSampleFactor())); },
            [&](bool& ok) { return qint64(readSampleAccumulations(ok)); }, cfg.downSampleFactor());
    s.stage("delay between scans", [&] { return writeDelayBetweenScans(quint32(cfg.delayBetweenScans())); },
            [&](bool& ok) { return qint64(readDelayBetweenScans(ok)); }, qint64(quint32(cfg.delayBetweenScans())));
    s.stage("amplifier channel", [&] { return writeAmplifierChannel(quint8(cfg.amplifierChannel() & 0xFF)); },
            [&](bool& ok) { return qint64(readAmplifierChannel(ok)); }, cfg.amplifierChannel());
    bool result = !s.failed;

    // Group 2: laser and APD.
    quint16 apdLevel = 0;
    if (result) {
        bool ok = false;
        const bool laserWasEnabled = readLaserEnable(ok);
        if (!ok || !writeLaserEnable(false) || !writeLaserMode(Otdr)) {
            s.writeFailed("laser mode");
        } else {
            const quint16 mode = readLaserMode(ok);
            if (!ok)
                s.readFailed("laser mode");
            else if (mode != Otdr)
                s.confirmFailed("laser mode", mode, Otdr);
        }
        s.stage("laser channel", [&] { return writeLaserChannel(quint8(cfg.laserChannel() & 0xFF)); },
                [&](bool& ok2) { return qint64(readLaserChannel(ok2)); }, cfg.laserChannel());
        if (s.failed || !writePulsePower(0, cfg.pulseLevel())) {
            s.writeFailed("pulse power");
        } else if (!writeLaserEnable(laserWasEnabled)) {
            s.failed = true;
        } else {
            bool updated = false;
            apdLevel = updateApdBias(&updated);
            if (!updated) {
                CLOG(ERROR, "device-otdr") << "failed to update apd bias";
                s.failed = true;
            }
        }
        result = !s.failed;
    }

    // Group 3: amplifier bias.
    if (result) {
        if (cfg.amplifierBiasMode() == OtdrConfiguration::ManualAmplifierBias) {
            s.stage("manual bias mode", [&] { return setManualBiasMode(true); },
                    [&](bool& ok) { return qint64(readManualBiasMode(ok)); }, 1);
            if (s.failed || !writeManualAmpBias(cfg.manualAmplifierBias()))
                s.writeFailed("manual amp bias");
        } else {
            s.stage("manual bias mode", [&] { return setManualBiasMode(false); },
                    [&](bool& ok) { return qint64(readManualBiasMode(ok)); }, 0);
            if (!s.failed) {
                bool ok = false;
                if (!writeAutoAmpBias(cfg.autoAmplifierBiasError(), cfg.autoAmplifierBiasTarget())) {
                    s.writeFailed("auto amp bias");
                } else {
                    const quint16 target = readAutoAmpBiasTarget(ok);
                    if (!ok)
                        s.readFailed("auto amp bias target");
                    else if (target != cfg.autoAmplifierBiasTarget())
                        s.confirmFailed("auto amp bias target", target, cfg.autoAmplifierBiasTarget());
                }
                if (!s.failed) {
                    const quint8 error = readAutoAmpBiasError(ok);
                    if (!ok)
                        s.readFailed("auto amp bias error");
                    else if (error != cfg.autoAmplifierBiasError())
                        s.confirmFailed("auto amp bias error", error, cfg.autoAmplifierBiasError());
                }
                s.stage("auto bias settling time",
                        [&] { return writeAutoBiasSettlingTime(cfg.autoAmplifierBiasSettling()); },
                        [&](bool& ok2) { return qint64(readAutoBiasSettlingTime(ok2)); },
                        qint64(cfg.autoAmplifierBiasSettling()));
            }
        }
        result = !s.failed;
    }

    m_valid = result;
    logSummary(apdLevel);
    if (result)
        CLOG(INFO, "device-otdr") << "finished writing otdr configuration to hardware";
    else
        CLOG(ERROR, "device-otdr") << "FAILED to write otdr configuration to the hardware";
    return result;
}

void OtdrController::logSummary(quint16 apdLevel) const
{
    const OtdrConfiguration& cfg = m_configuration;
    const auto line = [](const char* word, const QString& value) {
        const QString label = (QStringLiteral("    ") + QLatin1String(word) + QLatin1Char(':')).leftJustified(31);
        CLOG(INFO, "device-otdr") << qPrintable(label + value);
    };
    const auto number = [](double value) { return QString::number(value); };
    CLOG(INFO, "device-otdr") << "OTDR Configuration";
    line("wavelength", number(cfg.wavelength()));
    line("pulseWidth", number(cfg.pulseWidth()));
    line("range", QString::number(cfg.range()));
    line("resolution", number(cfg.resolution()));
    line("duration", QString::number(cfg.duration()));
    line("outputPower", number(cfg.outputPower()));
    line("detectorSensitivity", number(cfg.detectorSensitivity()));
    CLOG(INFO, "device-otdr") << qPrintable(QStringLiteral("    ") + QString(64, QLatin1Char('-')));
    line("numSamplesPerScan", number(cfg.numSamplesPerScan()));
    line("numScanAccumulations", number(cfg.accumulationCount()));
    line("nullCaptureLength", number(cfg.nullCaptureLength()));
    line("delaySamplesBeforeCapture", number(cfg.delaySamplesBeforeCapture()));
    line("clocksPerPulse", number(cfg.clocksPerPulse()));
    line("upSampleFactor", number(cfg.upSampleFactor()));
    line("downSampleFactor", number(cfg.downSampleFactor()));
    line("laserChannel", number(cfg.laserChannel()));
    line("amplifierChannel", number(cfg.amplifierChannel()));
    line("pulseLevel", number(cfg.pulseLevel()));
    line("delayBetweenScans", number(cfg.delayBetweenScans()));
    line("apdLevel", number(apdLevel));
    line("amplifierBiasMode",
         QLatin1String(QMetaEnum::fromType<OtdrConfiguration::AmplifierBiasMode>().valueToKey(cfg.amplifierBiasMode())));
    line("manualAmplifierBias", number(cfg.manualAmplifierBias()));
    line("autoAmplifierBiasTarget", number(cfg.autoAmplifierBiasTarget()));
    line("autoAmplifierBiasError", number(cfg.autoAmplifierBiasError()));
    line("autoAmplifierBiasSettling", number(cfg.autoAmplifierBiasSettling()));
}

bool OtdrController::readConfiguration(Corvane::AbstractOtdrConfiguration* configuration)
{
    auto* target = qobject_cast<OtdrConfiguration*>(configuration);
    bool result = false;
    if (target) {
        bool ok = false;
        const float temperature = readTemperatureC(ok);
        if (ok) {
            m_configuration.setTemperature(temperature);
            target->copyFrom(&m_configuration);
            result = true;
        }
    }
    CLOG(TRACE, "device-otdr") << "(out)" << " success =" << result;
    return result;
}

// ---------------------------------------------------------------------------
// Scan control and capture

bool OtdrController::isScanning(bool* ok) const
{
    if (ok)
        *ok = true;
    CLOG(TRACE, "device-otdr") << "scanning =" << m_scanning;
    return m_scanning;
}

void OtdrController::invalidate()
{
    m_valid = false;
}

bool OtdrController::startScan()
{
    CLOG(TRACE, "device-otdr") << "(in)";
    const auto fail = [](const char* message) { CLOG(ERROR, "device-otdr") << message; };
    bool failed = false;
    if (isScanning()) {
        fail("failed - is already scanning");
        failed = true;
    }
    bool ok = false;
    if (failed || !(isPowered(&ok) && ok)) {
        fail("failed - is not powered");
        failed = true;
    }
    if (failed || !(isEnabled(&ok) && ok)) {
        fail("failed - is not enabled");
        failed = true;
    }
    if (!failed) {
        bool written;
        if (m_valid)
            updateApdBias(&written);
        else
            written = writeConfiguration(&m_configuration);
        if (!written) {
            fail("failed to write configuration");
            failed = true;
        }
    }
    if (failed || !m_configuration.isValid()) {
        fail("configuration is invalid");
        failed = true;
    }
    m_scanning = false;
    if (!failed) {
        int step = 0;
        if (!hardwareResetAdc())
            step = 6;
        else if (!writeDelay(qint16(0)))
            step = 7;
        if (step) {
            if (step == 6)
                fail("failed to reset adc");
            fail("failed to write delay");
            fail("failed to reset fpga");
            wait10ms();
        } else if (!resetFpga()) {
            fail("failed to reset fpga");
        } else {
            m_capture.fill(0, m_configuration.bufferSize());
            m_passCounter = 0;
            m_dataReady = false;
            m_failed = false;
            if (!writeStartScan(true)) {
                fail("failed to write start scan");
                resetFpga();
            } else {
                bool read = false;
                m_scanning = readIsScanning(read) && read;
            }
        }
    }
    stopwatch().start();
    if (m_scanning) {
        passStarted();
        CLOG(INFO, "device-otdr") << "scanning started";
    } else {
        CLOG(ERROR, "device-otdr") << "FAILED to start scanning";
    }
    return m_scanning;
}

qint64 OtdrController::passDeadlineMs() const
{
    // Four times the pass's expected time from the current configuration,
    // plus a second.
    const OtdrConfiguration& cfg = m_configuration;
    const qint64 perScan = Corvane::addSaturating(2 * cfg.range() / cfg.upSampleFactor(),
                                                  Corvane::multiplySaturating(10, cfg.delayBetweenScans()));
    const qint64 passNs = Corvane::multiplySaturating(std::max(cfg.scanCount(), 1), std::max<qint64>(perScan, 0));
    return Corvane::addSaturating(Corvane::multiplySaturating(4, passNs / 1000000), 1000);
}

void OtdrController::passStarted()
{
    m_passRunning = true;
    m_overdueTimer->start(int(std::min<qint64>(passDeadlineMs(), std::numeric_limits<int>::max())));
}

void OtdrController::passOverdue()
{
    if (!m_passRunning)
        return;
    CLOG(ERROR, "device-otdr") << "FAILED to capture pass" << m_passCounter << "- no data-ready interrupt within"
                               << passDeadlineMs() << "ms";
    stallScan();
}

void OtdrController::stallScan()
{
    m_failed = true;
    m_passRunning = false;
    m_overdueTimer->stop();
    if (m_waitLoop)
        m_waitLoop->quit();
    emit errorOccured(6, QStringLiteral("Failed to read data from the OTDR device"));
}

void OtdrController::fpgaDataReady()
{
    CLOG(TRACE, "device-otdr") << "elapsed =" << (stopwatch().isValid() ? stopwatch().elapsed() : 0);
    bool requestRead = false;
    const bool request = readInterruptRequest(requestRead);
    const bool cleared = clearInterruptRequest();
    if (!request || !cleared || !requestRead)
        return;
    // An interrupt that no running pass expects (after an abort, a reset or
    // a stall) has nothing to deliver.
    if (!m_passRunning || m_capture.isEmpty())
        return;
    m_passRunning = false;
    m_overdueTimer->stop();
    const OtdrConfiguration& cfg = m_configuration;
    const int prescan = cfg.nullCaptureLength();
    const int u = cfg.upSampleFactor();
    const int n = prescan + cfg.numSamplesPerScan() / u;
    QVector<quint32> words(n);
    bool readOut = false;
    for (int attempt = 0; attempt < ReadoutAttempts && !readOut; ++attempt)
        readOut = writeReadoutStartAddress(0) && readBurst(words.data(), n);
    if (!readOut) {
        stallScan();
        return;
    }
    const int p = m_passCounter;
    const int size = m_capture.size();
    if (p == 0) {
        for (int i = 0; i < prescan && i < size; ++i)
            m_capture[i] = qint32(words.at(i));
    }
    for (int k = 0;; ++k) {
        const int t = prescan + p + k * u;
        const int source = prescan + k;
        if (t >= size || source >= n)
            break;
        m_capture[t] = qint32(words.at(source));
    }
    m_passCounter = p + 1;
    m_dataReady = m_passCounter == u;
    if (!m_dataReady) {
        continueScan();
        return;
    }
    resetFpga();
    bool ok = false;
    m_scanning = readIsScanning(ok);
    if (m_waitLoop)
        m_waitLoop->quit();
    if (m_emitDataReady)
        emit dataReady();
}

void OtdrController::continueScan()
{
    CLOG(TRACE, "device-otdr") << "(in)";
    const int u = m_configuration.upSampleFactor();
    bool ok = resetFpga();
    ok = ok && writeDelay(5.0f / float(u) * float(m_passCounter));
    ok = ok && writeStartScan(true);
    if (!ok)
        resetFpga();
    stopwatch().start();
    if (ok) {
        bool read = false;
        m_scanning = readIsScanning(read);
        passStarted();
    } else {
        m_scanning = false;
        // A pass that did not start will never raise its interrupt.
        stallScan();
    }
}

bool OtdrController::abortScan()
{
    CLOG(TRACE, "device-otdr") << "(in)" << " scanning =" << m_scanning;
    const bool resetOk = resetFpga();
    m_valid = false;
    m_passCounter = 0;
    m_dataReady = false;
    m_emitDataReady = true;
    m_failed = false;
    m_passRunning = false;
    m_overdueTimer->stop();
    bool result = false;
    if (resetOk) {
        m_scanning = readIsScanning(result);
    } else {
        m_scanning = false;
    }
    CLOG(TRACE, "device-otdr") << "(out)" << " success =" << result << " scanning =" << m_scanning;
    return result;
}

bool OtdrController::waitForDataReady(qint32 timeoutMs)
{
    CLOG(TRACE, "device-otdr") << "(in)" << " dataReady =" << m_dataReady << " timeoutMs =" << timeoutMs;
    // Without a running pass nothing would ever end the wait.
    if (timeoutMs < 0 || m_dataReady || m_failed || !m_passRunning)
        return m_dataReady && !m_failed;
    // The interrupt is queued to this thread: an event loop lets it run
    // without spinning. The last pass's readout, a stall (error 6, also for
    // an overdue interrupt) or the time limit ends the loop.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    if (timeoutMs > 0) {
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
    }
    QEventLoop* outer = m_waitLoop;
    m_waitLoop = &loop;
    QPointer<OtdrController> self(this);
    loop.exec(QEventLoop::AllEvents);
    if (!self)
        return false;
    m_waitLoop = outer;
    CLOG(TRACE, "device-otdr") << "(out)" << " dataReady =" << m_dataReady << " timer.isActive =" << limit.isActive();
    return m_dataReady && !m_failed;
}

bool OtdrController::startAndWait(qint32 timeoutMs)
{
    CLOG(TRACE, "device-otdr") << "(in)";
    m_emitDataReady = false;
    bool result = startScan();
    if (result)
        result = waitForDataReady(timeoutMs);
    m_emitDataReady = true;
    CLOG(TRACE, "device-otdr") << "(out)" << " success =" << result;
    return result;
}

qint32 OtdrController::readData(quint32* data, qint32 length)
{
    CLOG(TRACE, "device-otdr") << "len =" << length;
    const qint32 count = std::min(length, qint32(m_capture.size()));
    if (count <= 0)
        return count;
    const qint32* capture = m_capture.constData();
    for (qint32 i = 0; i < count; ++i)
        data[i] = quint32(capture[i]);
    return count;
}

qint32 OtdrController::readAndAccumulateData(quint32* data, qint32 length)
{
    CLOG(TRACE, "device-otdr") << "len =" << length;
    const qint32 count = std::min(length, qint32(m_capture.size()));
    if (count <= 0)
        return count;
    const qint32* capture = m_capture.constData();
    for (qint32 i = 0; i < count; ++i)
        data[i] += quint32(capture[i]);
    return count;
}

qint32 OtdrController::readAndAccumulateData(quint64* data, qint32 length)
{
    CLOG(TRACE, "device-otdr") << "len =" << length;
    const qint32 count = std::min(length, qint32(m_capture.size()));
    if (count <= 0)
        return count;
    const qint32* capture = m_capture.constData();
    for (qint32 i = 0; i < count; ++i)
        data[i] += quint64(qint64(capture[i]));
    return count;
}

} // namespace Tessary
