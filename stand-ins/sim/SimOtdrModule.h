#pragma once
// Thread: any; the module locks its own state (the device's mutex).

#include "stand-ins/sim/SimScenario.h"
#include "stand-ins/sim/SimSpiDevice.h"

#include <QWaitCondition>

#include <random>
#include <thread>

#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>

namespace Sim {

/**
 * The OTDR module's FPGA behind a simulated spidev node. It answers only to
 * mode 0 with 32-bit words, most significant bit first (anything else hears
 * nothing and answers zeros) and decodes every word: a write stores the low
 * 16 bits in the register, a read is answered in the same word, a burst
 * (0x20000) is followed by pass memory. After a write of register 46 the
 * first burst gives two words that are no samples and then 255 words of pass
 * memory, later bursts one and then 256.
 *
 * Registers read back what was written, except the status (2, kept by the
 * module; a write clears the bits it leaves out), the temperature (22, the
 * module's) and the busy bit 0 of the handshake registers 8, 12, 28 and 40,
 * which clears after busyPolls() reads. Writing register 6 with bit 1 set
 * latches register 4 as the active APD bias.
 *
 * Writing 1 to register 0 while powered (62) with the clock on (64) starts
 * a pass: the pass registers are taken, status bit 1 is set, and the
 * module's engine thread ends the pass after S scans x (2 x M samples x D
 * accumulations x 5 ns + 10 ns x delay between scans) x the time scale, but
 * never before the status was read after the start (at most 1 s). It then
 * fills the prescan and M words of pass memory from the scenario, clears
 * bit 1, sets bit 0 and raises GPIO line 170, which the acknowledge (a
 * status write clearing bit 0) lowers. 0x8000 to register 0 cancels a pass.
 *
 * A word sums S x D shots: dark + live light + the fibre's backscatter (with
 * reflections and echoes, a reading holding its share of the light that
 * arrived in the 5 ns before it) scaled by pulse level, pulse length and APD bias,
 * plus seeded Gaussian noise of the sum. A reflection that drives the
 * receiver past the ADC's limit leaves a tail that decays the more slowly the
 * further it was driven (the scenario's recovery). A shot that reaches the
 * ADC's limit reads its maximum code and brings no noise, so a word whose every
 * shot clipped reads exactly S x D times the maximum code, as a saturated
 * converter's would; no word reads more. Only the dark level arrives while
 * laser, APD or pulse power is off. The module keeps a record of where its
 * converter clipped (clippingRecord()), for tests to hold the trace's
 * saturation flags against.
 *
 * For tests: an access log, pass memory to fill, a pattern mode (word j of
 * a pass is (delay taps << 16) | j), a dropped data-ready, and faults:
 * failing transfers or bursts, a register refusing every access, a register
 * reading back another value, a busy bit that never clears.
 */
class SIM_EXPORT SimulatedOtdrModule : public SimulatedSpiDevice
{
public:
    enum class AccessKind { Write, Read, Burst };
    struct Access
    {
        AccessKind kind;
        quint32 reg;
        quint16 value; ///< written, or answered
        quint32 word;  ///< the word as sent
    };

    /// Where the converter clipped in one finished pass: the words of pass
    /// memory after the prescan (word k covers the fibre from
    /// firstKm + k x wordKm over wordKm) with how many of their shots read
    /// the converter's maximum code.
    struct PassClipping
    {
        double pulseWidthNs = 0.0;
        double firstKm = 0.0;
        double wordKm = 0.0;
        qint64 shotsPerWord = 0;
        QVector<QPair<int, qint64>> clippedWords; ///< (word, shots clipped), by word; only words with a clipped shot
    };

    static constexpr int DefaultBusyPolls = 3;
    /// The clipping record keeps at most this many passes, dropping the oldest.
    static constexpr int ClippingRecordLimit = 4096;
    /// The access log keeps at most this many entries, dropping the oldest.
    static constexpr int AccessLogLimit = 200000;

    /// With the scenario of the environment (see OtdrScenario).
    SimulatedOtdrModule();
    explicit SimulatedOtdrModule(const OtdrScenario& scenario);
    /// Stops and joins the engine thread.
    ~SimulatedOtdrModule() override;

    OtdrScenario scenario() const;
    void setScenario(const OtdrScenario& scenario);
    void setPatternMode(bool enabled);
    /// The pass under way, or else the next one started, raises no
    /// data-ready line when it finishes; cancelling that pass spends the drop.
    void dropNextDataReady();
    /// The next @p count bursts fail.
    void failNextBursts(int count);
    /// Passes finished since construction.
    int passesFinished() const;
    /// Where the converter clipped, one entry per pass finished since the
    /// last clearClippingRecord() (pattern passes and cancelled ones leave none).
    QVector<PassClipping> clippingRecord() const;
    void clearClippingRecord();

    quint16 registerValue(quint32 reg) const;
    /// Sets a register as if written, without logging and without effects.
    void setRegisterValue(quint32 reg, quint16 value);
    quint16 status() const;
    quint16 activeApdBias() const;
    float temperature() const;
    void setTemperature(float celsius);
    /// The words a burst reads out, from address 0.
    void setPassMemory(const QVector<quint32>& words);
    QVector<quint32> passMemory() const;

    QVector<Access> accessLog() const;
    void clearAccessLog();
    /// Values written to @p reg, in order.
    QVector<quint16> writesTo(quint32 reg) const;
    /// Every word that started an access (the command word of a burst), in order.
    QVector<quint32> sentWords() const;

    /// The next @p count transfers fail (EIO) without effect.
    void failNextTransfers(int count);
    /// Every transfer that addresses @p reg fails without effect.
    void refuseRegister(quint32 reg, bool refuse = true);
    /// Reads of @p reg answer @p value (the register itself keeps what was written).
    void overrideReadBack(quint32 reg, quint16 value);
    void clearReadBackOverride(quint32 reg);
    void setStuckBusy(quint32 reg, bool stuck = true);
    void setBusyPolls(int polls);
    int busyPolls() const;
    void clearFaults();

protected:
    bool exchangeRecord(const quint8* tx, quint8* rx, size_t length) override;

    /// A register write after it was stored; runs under the lock.
    virtual void registerWritten(quint32 reg, quint16 value);
    /// The status register as the module keeps it; under the lock.
    quint16& statusLocked() { return m_status; }
    const QVector<quint16>& registersLocked() const { return m_registers; }
    QVector<quint32>& passMemoryLocked() { return m_passMemory; }

private:
    struct Pass
    {
        quint64 generation = 0;
        quint32 scans = 0;
        int samples = 0;
        int prescan = 0;
        int accumulations = 1;
        quint32 delayBetweenScans = 0;
        int delayTaps = 0;
        int laserChannel = 0;
        quint32 pulseClocks = 0;
        quint16 pulseLevel = 0;
        quint16 apdBias = 0;
        bool lit = false;
    };
    void startPassLocked();
    void engine();
    QVector<quint32> computePass(const Pass& pass, const OtdrScenario& scenario, bool pattern, quint64 version,
                                 PassClipping* clipping);
    bool acceptsLineSettings() const;
    quint16 readRegisterLocked(quint32 reg);
    void writeRegisterLocked(quint32 reg, quint16 value);
    void burstLocked(quint32* rx, size_t words);
    void logAccess(AccessKind kind, quint32 reg, quint16 value, quint32 word);

    QVector<quint16> m_registers;
    quint16 m_status = 0;
    quint16 m_activeApdBias = 0;
    float m_temperature = 25.0f;
    QVector<quint32> m_passMemory;
    int m_burstCursor = 0;
    bool m_firstBurst = true;
    QHash<quint32, int> m_busyRemaining;
    int m_busyPolls = DefaultBusyPolls;
    QVector<Access> m_log;
    int m_failNext = 0;
    QSet<quint32> m_refused;
    QHash<quint32, quint16> m_readBack;
    QSet<quint32> m_stuckBusy;

    OtdrScenario m_scenario;
    bool m_pattern = false;
    bool m_dropDataReady = false;
    int m_failBursts = 0;
    int m_passesFinished = 0;
    quint64 m_generation = 0;   // counts starts and cancels; a stale pass is dropped
    bool m_passRequested = false;
    bool m_statusRead = false;
    bool m_stop = false;
    Pass m_pass;
    QWaitCondition m_wake;      // with m_mutex: a pass request, a status read, a cancel or the stop
    // The mean words of the last pass setup (the costly part), kept for the
    // passes that follow with the same setup.
    QByteArray m_meanKey;
    std::vector<double> m_mean;
    std::vector<double> m_clippedShots; // per word of the same setup: shots at the converter's maximum
    PassClipping m_clipping;         // the same setup's record, but for its words
    QVector<PassClipping> m_clippingRecord;
    std::mt19937_64 m_random;
    quint64 m_scenarioVersion = 0;
    std::thread m_engine;
};

} // namespace Sim
