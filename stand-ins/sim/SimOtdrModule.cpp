#include "stand-ins/sim/SimOtdrModule.h"

#include "tessary/lib/device/otdr/OtdrRegisters.h"

#include <linux/spi/spidev.h>

#include <cmath>
#include <cstring>

namespace Sim {

using namespace Tessary::OtdrRegisters;

namespace {

bool isHandshakeRegister(quint32 reg)
{
    return reg == AdcControl || reg == AmplifierBiasControl || reg == PulsePowerControl || reg == LightSourceControl;
}

quint16 temperatureWord(float celsius)
{
    const qint32 counts = qint32(std::lround(celsius / 0.0625f));
    return quint16(counts & 0x1FFF);
}

} // namespace

SimulatedOtdrModule::SimulatedOtdrModule()
    : m_registers(RegisterCount, 0)
{
}

SimulatedOtdrModule::~SimulatedOtdrModule() = default;

quint16 SimulatedOtdrModule::registerValue(quint32 reg) const
{
    QMutexLocker locker(&m_mutex);
    if (reg == Status)
        return m_status;
    if (reg == Temperature)
        return temperatureWord(m_temperature);
    const quint32 index = reg / 2;
    return index < quint32(m_registers.size()) ? m_registers.at(int(index)) : 0;
}

void SimulatedOtdrModule::setRegisterValue(quint32 reg, quint16 value)
{
    QMutexLocker locker(&m_mutex);
    if (reg == Status) {
        m_status = value;
        return;
    }
    const quint32 index = reg / 2;
    if (index < quint32(m_registers.size()))
        m_registers[int(index)] = value;
}

quint16 SimulatedOtdrModule::status() const
{
    QMutexLocker locker(&m_mutex);
    return m_status;
}

quint16 SimulatedOtdrModule::activeApdBias() const
{
    QMutexLocker locker(&m_mutex);
    return m_activeApdBias;
}

float SimulatedOtdrModule::temperature() const
{
    QMutexLocker locker(&m_mutex);
    return m_temperature;
}

void SimulatedOtdrModule::setTemperature(float celsius)
{
    QMutexLocker locker(&m_mutex);
    m_temperature = celsius;
}

void SimulatedOtdrModule::setPassMemory(const QVector<quint32>& words)
{
    QMutexLocker locker(&m_mutex);
    m_passMemory = words;
}

QVector<quint32> SimulatedOtdrModule::passMemory() const
{
    QMutexLocker locker(&m_mutex);
    return m_passMemory;
}

QVector<SimulatedOtdrModule::Access> SimulatedOtdrModule::accessLog() const
{
    QMutexLocker locker(&m_mutex);
    return m_log;
}

void SimulatedOtdrModule::clearAccessLog()
{
    QMutexLocker locker(&m_mutex);
    m_log.clear();
}

QVector<quint16> SimulatedOtdrModule::writesTo(quint32 reg) const
{
    QMutexLocker locker(&m_mutex);
    QVector<quint16> values;
    for (const Access& access : m_log) {
        if (access.kind == AccessKind::Write && access.reg == reg)
            values.append(access.value);
    }
    return values;
}

QVector<quint32> SimulatedOtdrModule::sentWords() const
{
    QMutexLocker locker(&m_mutex);
    QVector<quint32> words;
    words.reserve(m_log.size());
    for (const Access& access : m_log)
        words.append(access.word);
    return words;
}

void SimulatedOtdrModule::failNextTransfers(int count)
{
    QMutexLocker locker(&m_mutex);
    m_failNext = count;
}

void SimulatedOtdrModule::refuseRegister(quint32 reg, bool refuse)
{
    QMutexLocker locker(&m_mutex);
    if (refuse)
        m_refused.insert(reg);
    else
        m_refused.remove(reg);
}

void SimulatedOtdrModule::overrideReadBack(quint32 reg, quint16 value)
{
    QMutexLocker locker(&m_mutex);
    m_readBack.insert(reg, value);
}

void SimulatedOtdrModule::clearReadBackOverride(quint32 reg)
{
    QMutexLocker locker(&m_mutex);
    m_readBack.remove(reg);
}

void SimulatedOtdrModule::setStuckBusy(quint32 reg, bool stuck)
{
    QMutexLocker locker(&m_mutex);
    if (stuck)
        m_stuckBusy.insert(reg);
    else
        m_stuckBusy.remove(reg);
}

void SimulatedOtdrModule::setBusyPolls(int polls)
{
    QMutexLocker locker(&m_mutex);
    m_busyPolls = qMax(0, polls);
}

int SimulatedOtdrModule::busyPolls() const
{
    QMutexLocker locker(&m_mutex);
    return m_busyPolls;
}

void SimulatedOtdrModule::clearFaults()
{
    QMutexLocker locker(&m_mutex);
    m_failNext = 0;
    m_refused.clear();
    m_readBack.clear();
    m_stuckBusy.clear();
}

bool SimulatedOtdrModule::acceptsLineSettings() const
{
    return (modeLocked() & (SPI_CPHA | SPI_CPOL | SPI_CS_HIGH | SPI_LSB_FIRST)) == 0 && bitsPerWordLocked() == 32;
}

void SimulatedOtdrModule::logAccess(AccessKind kind, quint32 reg, quint16 value, quint32 word)
{
    if (m_log.size() >= AccessLogLimit)
        m_log.remove(0, AccessLogLimit / 2);
    m_log.append(Access{kind, reg, value, word});
}

bool SimulatedOtdrModule::exchangeRecord(const quint8* tx, quint8* rx, size_t length)
{
    std::memset(rx, 0, length);
    // A node set up for other line settings hears nothing it understands.
    if (!acceptsLineSettings() || length % 4 != 0)
        return true;
    const size_t words = length / 4;
    if (words == 0)
        return true;
    if (m_failNext > 0) {
        --m_failNext;
        return false;
    }
    std::vector<quint32> in(words);
    std::memcpy(in.data(), tx, length);
    std::vector<quint32> out(words, 0);
    const bool burst = (in[0] & BurstCommand) != 0;
    // A refused register fails the whole transfer before anything happens.
    for (size_t i = 0; i < (burst ? 1 : words); ++i) {
        if (m_refused.contains((in[i] >> 18) & 0x3FFF))
            return false;
    }
    if (burst) {
        logAccess(AccessKind::Burst, 0, 0, in[0]);
        burstLocked(out.data(), words);
    } else {
        for (size_t i = 0; i < words; ++i) {
            const quint32 word = in[i];
            const quint32 reg = (word >> 18) & 0x3FFF;
            if (word & ReadFlag) {
                out[i] = readRegisterLocked(reg);
                logAccess(AccessKind::Read, reg, quint16(out[i]), word);
            } else {
                const quint16 value = quint16(word & 0xFFFF);
                logAccess(AccessKind::Write, reg, value, word);
                writeRegisterLocked(reg, value);
            }
        }
    }
    std::memcpy(rx, out.data(), length);
    return true;
}

quint16 SimulatedOtdrModule::readRegisterLocked(quint32 reg)
{
    if (m_readBack.contains(reg))
        return m_readBack.value(reg);
    if (reg == Status)
        return m_status;
    if (reg == Temperature)
        return temperatureWord(m_temperature);
    const quint32 index = reg / 2;
    if ((reg & 1) || index >= quint32(m_registers.size()))
        return 0;
    quint16 value = m_registers.at(int(index));
    if (isHandshakeRegister(reg)) {
        if (m_stuckBusy.contains(reg)) {
            value |= 1;
        } else if (m_busyRemaining.value(reg) > 0) {
            m_busyRemaining[reg] -= 1;
            value |= 1;
        } else {
            value &= ~1;
            m_registers[int(index)] = value;
        }
    }
    return value;
}

void SimulatedOtdrModule::writeRegisterLocked(quint32 reg, quint16 value)
{
    const quint32 index = reg / 2;
    if ((reg & 1) || index >= quint32(m_registers.size()))
        return;
    if (reg == Status) {
        m_status &= value;
    } else if (reg != Temperature) {
        m_registers[int(index)] = value;
    }
    if (isHandshakeRegister(reg) && (value & 1))
        m_busyRemaining[reg] = m_busyPolls;
    if (reg == ApdControl && (value & 2))
        m_activeApdBias = m_registers.at(int(ApdBias / 2));
    if (reg == ReadoutStartAddress) {
        m_burstCursor = value;
        m_firstBurst = true;
    }
    registerWritten(reg, value);
}

void SimulatedOtdrModule::registerWritten(quint32, quint16)
{
}

void SimulatedOtdrModule::burstLocked(quint32* rx, size_t words)
{
    size_t at = m_firstBurst ? 2 : 1;
    m_firstBurst = false;
    for (; at < words; ++at) {
        rx[at] = m_burstCursor < m_passMemory.size() ? m_passMemory.at(m_burstCursor) : 0;
        ++m_burstCursor;
    }
}

} // namespace Sim
