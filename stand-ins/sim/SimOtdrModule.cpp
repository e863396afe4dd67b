/*
 * Plays an OTDR module behind SPI: records of 32-bit words read and write its registers, and a
 * start bit launches a pass. The register side copies the setup into m_pass and wakes the engine
 * thread, which computes the samples, waits out the pass's duration, then publishes the memory,
 * the status bit and the data-ready line. Burst records read that memory out. m_mutex guards the
 * state shared by the callers and the engine, which releases it only while computing or waiting; a
 * generation number tells the engine that its pass was cancelled or replaced.
 */
#include "stand-ins/sim/SimOtdrModule.h"

#include "stand-ins/sim/SimGpio.h"
#include "tessary/lib/device/otdr/OtdrRegisters.h"

#include <QDeadlineTimer>

#include <linux/spi/spidev.h>

#include <QDataStream>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Sim {

using namespace Tessary::OtdrRegisters;

namespace {

// Registers whose bit 0 acts as a busy flag: written as 1, it reads back as 1 for a number of
// polls and then clears.
bool isHandshakeRegister(quint32 reg)
{
    return reg == AdcControl || reg == AmplifierBiasControl || reg == PulsePowerControl || reg == LightSourceControl;
}

// Encodes steps of 0.0625 degrees as 13-bit two's complement: 25 degrees gives 400 (0x0190), -1
// degree gives -16, stored as 0x1FF0.
quint16 temperatureWord(float celsius)
{
    const qint32 counts = qint32(std::lround(celsius / 0.0625f));
    return quint16(counts & 0x1FFF);
}

} // namespace

SimulatedOtdrModule::SimulatedOtdrModule()
    : SimulatedOtdrModule(OtdrScenario::fromEnvironment())
{
}

SimulatedOtdrModule::SimulatedOtdrModule(const OtdrScenario& scenario)
    : m_registers(RegisterCount, 0)
    , m_temperature(scenario.temperature)
    , m_scenario(scenario)
{
    // Started in the body, once the members are initialised, because the engine locks the mutex
    // and reads them at once.
    m_engine = std::thread([this] { engine(); });
}

// The flag is set under the lock so the engine cannot miss the wake-up between its test and its
// wait. The join comes after the lock is released, since the engine needs the mutex to leave its
// wait.
SimulatedOtdrModule::~SimulatedOtdrModule()
{
    {
        QMutexLocker locker(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    m_engine.join();
}

OtdrScenario SimulatedOtdrModule::scenario() const
{
    QMutexLocker locker(&m_mutex);
    return m_scenario;
}

void SimulatedOtdrModule::setScenario(const OtdrScenario& scenario)
{
    QMutexLocker locker(&m_mutex);
    m_scenario = scenario;
    m_temperature = scenario.temperature;
    // Part of the key in computePass(), so the stored mean is recomputed even when the registers
    // are unchanged. A pass already taken up by the engine goes on with its copy of the old
    // scenario.
    ++m_scenarioVersion;
}

void SimulatedOtdrModule::setPatternMode(bool enabled)
{
    QMutexLocker locker(&m_mutex);
    m_pattern = enabled;
}

// The next pass to finish still sets its status bit and memory, but leaves the GPIO line alone, as
// if the interrupt were lost.
void SimulatedOtdrModule::dropNextDataReady()
{
    QMutexLocker locker(&m_mutex);
    m_dropDataReady = true;
}

void SimulatedOtdrModule::failNextBursts(int count)
{
    QMutexLocker locker(&m_mutex);
    m_failBursts = count;
}

int SimulatedOtdrModule::passesFinished() const
{
    QMutexLocker locker(&m_mutex);
    return m_passesFinished;
}

QVector<SimulatedOtdrModule::PassClipping> SimulatedOtdrModule::clippingRecord() const
{
    QMutexLocker locker(&m_mutex);
    return m_clippingRecord;
}

void SimulatedOtdrModule::clearClippingRecord()
{
    QMutexLocker locker(&m_mutex);
    m_clippingRecord.clear();
}

// A look from outside the bus: it logs nothing, ignores read-back overrides, uses up no busy polls
// and does not count as the controller reading the status. Registers are 16 bits wide at even
// addresses, so address 6 is index 3; beyond the table the answer is 0.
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

// Stores the value without the effects of a bus write: no pass starts, no line changes, and the
// status is replaced whole instead of masked.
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

// One entry for each logged access, so a burst gives only its command word.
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

// Burst failures, a pending data-ready drop and the busy-poll count are kept.
void SimulatedOtdrModule::clearFaults()
{
    QMutexLocker locker(&m_mutex);
    m_failNext = 0;
    m_refused.clear();
    m_readBack.clear();
    m_stuckBusy.clear();
}

// Requires SPI mode 0, an active-low chip select, most significant bit first and 32-bit words.
bool SimulatedOtdrModule::acceptsLineSettings() const
{
    return (modeLocked() & (SPI_CPHA | SPI_CPOL | SPI_CS_HIGH | SPI_LSB_FIRST)) == 0 && bitsPerWordLocked() == 32;
}

void SimulatedOtdrModule::logAccess(AccessKind kind, quint32 reg, quint16 value, quint32 word)
{
    // Drops the older half at the limit, so the log stays bounded and an index into it does not
    // stay valid across accesses.
    if (m_log.size() >= AccessLogLimit)
        m_log.remove(0, AccessLogLimit / 2);
    m_log.append(Access{kind, reg, value, word});
}

// Runs one SPI record; false means the transfer failed. It takes no lock although it changes
// guarded state, so the caller must hold m_mutex. Wrong line settings or a length that is no
// multiple of 4 still succeed, with zeros as the answer, and use up none of the injected failures.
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
    // Copied into word vectors because the byte buffers need not be aligned for 32-bit access.
    std::vector<quint32> in(words);
    std::memcpy(in.data(), tx, length);
    std::vector<quint32> out(words, 0);
    const bool burst = (in[0] & BurstCommand) != 0;
    if (burst && m_failBursts > 0) {
        --m_failBursts;
        return false;
    }
    // A refused register fails the whole transfer before anything happens.
    for (size_t i = 0; i < (burst ? 1 : words); ++i) {
        if (m_refused.contains((in[i] >> 18) & 0x3FFF))
            return false;
    }
    if (burst) {
        logAccess(AccessKind::Burst, 0, 0, in[0]);
        burstLocked(out.data(), words);
    } else {
        // Words take effect in order, so a read sees a write placed before it in the same record.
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
    // An override wins over everything below, so an overridden status read does not tell the
    // engine that the controller has looked.
    if (m_readBack.contains(reg))
        return m_readBack.value(reg);
    if (reg == Status) {
        // Lets engine() end a pass whose time is already up and that was only waiting for this
        // read.
        m_statusRead = true;
        m_wake.wakeAll();
        return m_status;
    }
    if (reg == Temperature)
        return temperatureWord(m_temperature);
    const quint32 index = reg / 2;
    if ((reg & 1) || index >= quint32(m_registers.size()))
        return 0;
    quint16 value = m_registers.at(int(index));
    // With a busy count of 2, two reads show bit 0 set and the third shows it clear and stores it
    // so. A stuck register shows it set without using up the count.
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

// Applies a write and its side effects with m_mutex held. Odd addresses and those beyond the table
// are ignored, as are writes to the temperature.
void SimulatedOtdrModule::writeRegisterLocked(quint32 reg, quint16 value)
{
    const quint32 index = reg / 2;
    if ((reg & 1) || index >= quint32(m_registers.size()))
        return;
    if (reg == Status) {
        const bool acknowledged = (m_status & StatusDataReady) && !(value & StatusDataReady);
        // A status write can only clear bits: zeros clear, ones leave the bit as it was. Clearing
        // a set data-ready bit is the acknowledgement that lowers the line.
        m_status &= value;
        if (acknowledged)
            SimulatedGpioLine::line(DataReadyLine)->setLevel(false);
    } else if (reg != Temperature) {
        m_registers[int(index)] = value;
    }
    if (isHandshakeRegister(reg) && (value & 1))
        m_busyRemaining[reg] = m_busyPolls;
    // The bias register has no effect until bit 1 here latches it; passes use the latched value.
    if (reg == ApdControl && (value & 2))
        m_activeApdBias = m_registers.at(int(ApdBias / 2));
    if (reg == Control) {
        if (value & ControlReset) {
            // Cancels a pass in progress; a data-ready drop meant for it
            // goes with it.
            if (m_status & StatusScanning)
                m_dropDataReady = false;
            // The engine compares this number after computing and while waiting, and discards a
            // pass whose number is no longer current.
            ++m_generation;
            m_passRequested = false;
            m_status &= ~StatusScanning;
            // A start needs bit 0, at least one of the low three power bits and clock bit 1;
            // without them it is ignored.
            m_wake.wakeAll();
        } else if ((value & 1) && (m_registers.at(Power / 2) & 7) && (m_registers.at(Clock / 2) & 2)) {
            startPassLocked();
        }
    }
    if (reg == ReadoutStartAddress) {
        // Burst readout begins at this word and moves on from burst to burst until the address is
        // written again.
        m_burstCursor = value;
        m_firstBurst = true;
    }
    registerWritten(reg, value);
}

// Does nothing here; writeRegisterLocked() calls it last, with m_mutex held.
void SimulatedOtdrModule::registerWritten(quint32, quint16)
{
}

// Copies the registers into a Pass, so later writes do not alter the pass under way. A start
// during a pass takes a new generation number and so replaces the running one.
void SimulatedOtdrModule::startPassLocked()
{
    const auto reg = [this](quint32 r) { return quint32(m_registers.at(int(r / 2))); };
    Pass pass;
    pass.generation = ++m_generation;
    pass.scans = (reg(ScanCountHigh) << 16) | reg(ScanCountLow);
    pass.samples = int(reg(ScanSamples));
    pass.prescan = int(reg(PrescanSamples) & 0xFF);
    // At least 1, because computePass() divides by it.
    pass.accumulations = int(qMax(1u, reg(SampleAccumulations)));
    pass.delayBetweenScans = (reg(DelayBetweenScansHigh) << 16) | reg(DelayBetweenScansLow);
    pass.delayTaps = int(reg(DelayLine) & 0x3FF);
    pass.laserChannel = int(reg(LaserChannel));
    pass.pulseClocks = (reg(PulseWidthHigh) << 16) | reg(PulseWidthLow);
    pass.pulseLevel = quint16(reg(PulsePowerLevel));
    pass.apdBias = m_activeApdBias;
    // Without a laser enabled, bit 0 of the APD control and a pulse level above zero, the pass
    // holds only dark level, live light and noise.
    pass.lit = reg(LaserEnable) != 0 && (reg(ApdControl) & 1) && pass.pulseLevel != 0;
    m_pass = pass;
    m_passRequested = true;
    m_statusRead = false;
    m_status = quint16((m_status | StatusScanning) & ~StatusDataReady);
    m_wake.wakeAll();
}

// Thread body: takes one requested pass at a time until m_stop is set.
void SimulatedOtdrModule::engine()
{
    QMutexLocker locker(&m_mutex);
    while (!m_stop) {
        if (!m_passRequested) {
            m_wake.wait(&m_mutex);
            continue;
        }
        const Pass pass = m_pass;
        // Cleared before the lock is released, so a start that arrives during the computation is
        // seen as a new request.
        m_passRequested = false;
        const OtdrScenario scenario = m_scenario;
        const bool pattern = m_pattern;
        const quint64 version = m_scenarioVersion;
        // The computation can be long, so it works on the copies above while register access goes
        // on.
        locker.unlock();
        PassClipping clipping;
        const QVector<quint32> words = computePass(pass, scenario, pattern, version, &clipping);
        // Each sample step counts 10 ns, as does each unit of delay: 1000 scans of 10000 samples
        // with one accumulation and no delay take 100 ms at a time scale of 1. The wait is capped
        // at one hour.
        const double passNs = double(pass.scans)
            * (2.0 * pass.samples * pass.accumulations * 5.0 + 10.0 * pass.delayBetweenScans) * scenario.timeScale;
        locker.relock();
        // The pass takes its time, and ends only after the controller saw it
        // running (its status read after the start), at most a second later.
        const QDeadlineTimer duration(qint64(std::min(passNs / 1e6, 3.6e6)));
        const QDeadlineTimer statusLimit(1000);
        while (!m_stop && m_generation == pass.generation
               && (!duration.hasExpired() || (!m_statusRead && !statusLimit.hasExpired()))) {
            // At least 1 ms, so a remainder rounded down to zero does not make the loop spin.
            const qint64 left = !duration.hasExpired() ? duration.remainingTime() : statusLimit.remainingTime();
            m_wake.wait(&m_mutex, QDeadlineTimer(qMax<qint64>(1, left)));
        }
        if (m_stop || m_generation != pass.generation)
            continue;
        // Memory, status and line change under one hold of the lock, so a controller woken by the
        // line finds both the data and the status bit in place.
        m_passMemory = words;
        if (!pattern) {
            if (m_clippingRecord.size() >= ClippingRecordLimit)
                m_clippingRecord.removeFirst();
            m_clippingRecord.append(clipping);
        }
        m_status = quint16((m_status & ~StatusScanning) | StatusDataReady);
        ++m_passesFinished;
        const bool raise = !m_dropDataReady;
        m_dropDataReady = false;
        if (raise)
            SimulatedGpioLine::line(DataReadyLine)->setLevel(true);
    }
}

// Gives the prescan words followed by the sample words, each a sum over all shots. The noise-free
// means are kept for repeated passes of one setup, and fresh noise is added each time. It runs
// without m_mutex, so it must use only its arguments and the members that belong to the engine
// thread.
QVector<quint32> SimulatedOtdrModule::computePass(const Pass& pass, const OtdrScenario& scenario, bool pattern,
                                                  quint64 version, PassClipping* clipping)
{
    const int n = pass.prescan + pass.samples;
    QVector<quint32> words(n);
    // Each word names its own place: delay taps 3 and index 5 give 0x00030005.
    if (pattern) {
        for (int j = 0; j < n; ++j)
            words[j] = (quint32(pass.delayTaps) << 16) | quint32(j);
        return words;
    }
    // The mean words depend on the setup only; passes of one setup share them.
    QByteArray key;
    {
        QDataStream out(&key, QIODevice::WriteOnly);
        out << version << pass.samples << pass.prescan << pass.accumulations << pass.delayTaps << pass.laserChannel
            << pass.pulseClocks << pass.pulseLevel << pass.apdBias << pass.lit << pass.scans;
    }
    if (key != m_meanKey || int(m_mean.size()) != n) {
        m_meanKey = key;
        m_mean.assign(size_t(n), 0.0);
        m_clippedShots.assign(size_t(n), 0.0);
        const double adcMax = double((1 << scenario.adcBits) - 1);
        // One converter reading, limited to 0 and the maximum code, which is 4095 for 12 bits.
        const auto shot = [&](double signal) {
            return std::min(adcMax, std::max(0.0, scenario.dark + scenario.liveLight + signal));
        };
        const auto clips = [&](double signal) { return scenario.dark + scenario.liveLight + signal >= adcMax; };
        const int d = pass.accumulations;
        const double perWordShots = double(pass.scans) * d;
        // Prescan words come before the pulse and so hold background only.
        for (int j = 0; j < pass.prescan; ++j) {
            m_mean[size_t(j)] = shot(0.0) * perWordShots;
            m_clippedShots[size_t(j)] = clips(0.0) ? perWordShots : 0.0;
        }
        const int wavelength = scenario.laserWavelengths.value(pass.laserChannel, 0);
        double scale = 0.0;
        Tessary::Sim::FiberScenario fiber = scenario.fiber.atWavelength(wavelength);
        fiber.pulseWidthNs = double(pass.pulseClocks) * 10.0;
        if (pass.lit && wavelength > 0) {
            // The signal grows linearly with pulse level, pulse width and bias; 100 pulse clocks
            // are 1000 ns, where the width factor is 1, and a bias of 32768 also gives 1.
            scale = scenario.signal * (pass.pulseLevel / 65535.0) * (fiber.pulseWidthNs / 1000.0) * scenario.apdGain
                * (pass.apdBias / 32768.0);
        }
        if (!scenario.connected) {
            fiber.lengthKm = 0.0;
            fiber.events.clear();
            fiber.endReflectanceDb = std::numeric_limits<double>::quiet_NaN();
            fiber.echoes = false;
        }
        int delayPs = 0;
        for (int i = 0; i < 10; ++i) {
            // The bits run against the table: bit 0 selects entry 9, bit 9 selects entry 0.
            if (pass.delayTaps & (1 << i))
                delayPs += DelayTapsPs[9 - i];
        }
        // One-way travel time, from the vacuum figure in ns per metre: an index of 1.5 gives about
        // 5003 ns per km.
        const double nsPerKm = fiber.indexOfRefraction * 3.3356409519815204 * 1000.0;
        // The receiver's recovery from a reflection beyond the converter's
        // limit, on the scale of the fibre's power.
        const double headroom = adcMax - scenario.dark - scenario.liveLight;
        // Both must be above zero for the logarithm. The factor 5 is the one-way dB scale of a
        // trace: a ratio of 100 gives 10 dB.
        if (scale > 0.0 && headroom > 0.0) {
            fiber.saturationDb = 5.0 * std::log10(headroom / scale);
            fiber.overdriveTailFraction = scenario.recoveryLevel;
            fiber.overdriveRecoveryM = scenario.recoveryNs / nsPerKm * 1000.0;
            fiber.overdriveSlowFraction = scenario.recoverySlowLevel;
            fiber.overdriveSlowRecoveryM = scenario.recoverySlowNs / nsPerKm * 1000.0;
            fiber.overdriveWanderDb = scenario.recoveryWanderDb;
            fiber.seed = scenario.seed;
        }
        // A 10 ns sample step covers 5 ns of fibre each way, about 1 m at an index of 1.5.
        const double stepKm = 5.0 / nsPerKm;
        // A reading holds the light that arrived in the step before it was
        // taken: the fibre from one step before its point up to it.
        const double delayKm = delayPs / 1000.0 / nsPerKm - stepKm;
        const qint64 steps = qint64(pass.samples) * d;
        const int chunk = 1 << 16;
        // Works in pieces of 65536 steps, so the power buffer stays small however long the pass
        // is.
        for (qint64 first = 0; first < steps; first += chunk) {
            const int count = int(std::min<qint64>(chunk, steps - first));
            std::vector<double> power;
            if (scale > 0.0)
                power = Tessary::Sim::linearPowerAt(fiber, delayKm + first * stepKm, stepKm, count);
            for (int i = 0; i < count; ++i) {
                const qint64 step = first + i;
                const double signal = power.empty() ? 0.0 : scale * power[size_t(i)];
                // Neighbouring steps add up in one word: with 10 prescan words and 4
                // accumulations, step 9 goes to word 12.
                const size_t word = size_t(pass.prescan + step / d);
                // Limited before it is added, since clipping happens in each reading and not in
                // the sum. The scans are alike before noise, so a clipping step counts once for
                // every scan.
                m_mean[word] += shot(signal);
                if (clips(signal))
                    m_clippedShots[word] += double(pass.scans);
            }
        }
        // The prescan words already include the scan count and must not be scaled again.
        for (int k = 0; k < pass.samples; ++k)
            m_mean[size_t(pass.prescan + k)] *= double(pass.scans);
        m_clipping = PassClipping();
        m_clipping.pulseWidthNs = fiber.pulseWidthNs;
        m_clipping.firstKm = delayKm;
        m_clipping.wordKm = stepKm * d;
        m_clipping.shotsPerWord = qint64(perWordShots);
        // Word numbers here count from the first sample, without the prescan words.
        for (int k = 0; k < pass.samples; ++k) {
            const double shots = m_clippedShots[size_t(pass.prescan + k)];
            if (shots > 0.0)
                m_clipping.clippedWords.append(qMakePair(k, qint64(shots)));
        }
        // Restarts the noise only with a new setup: the same seed repeats the same series of
        // passes, while successive passes differ from each other.
        m_random.seed(scenario.seed);
    }
    if (clipping)
        *clipping = m_clipping;
    // A clipped shot reads the maximum code without noise: the noise is
    // that of the other shots, and no sum passes the maximum of all.
    const double shots = double(pass.scans) * pass.accumulations;
    const double full = ((1 << scenario.adcBits) - 1) * shots;
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (int j = 0; j < n; ++j) {
        const double unclipped = std::max(0.0, shots - m_clippedShots[size_t(j)]);
        // The noise of a sum grows with the square root of its shots: 10000 unclipped shots with
        // noise 2 spread by 200.
        const double value = std::min(full, m_mean[size_t(j)] + scenario.noise * std::sqrt(unclipped) * gauss(m_random));
        words[j] = quint32(std::min(4294967295.0, std::max(0.0, std::round(value))));
    }
    return words;
}

// Leading words stay zero: two in the first burst after the start address is written, one in later
// bursts. From address 0, a burst of 6 words returns memory words 0 to 3, and the next begins with
// word 4 at position 1.
void SimulatedOtdrModule::burstLocked(quint32* rx, size_t words)
{
    size_t at = m_firstBurst ? 2 : 1;
    m_firstBurst = false;
    for (; at < words; ++at) {
        // Past the end of the memory the answer is 0 and the cursor still moves on.
        rx[at] = m_burstCursor < m_passMemory.size() ? m_passMemory.at(m_burstCursor) : 0;
        ++m_burstCursor;
    }
}

} // namespace Sim
