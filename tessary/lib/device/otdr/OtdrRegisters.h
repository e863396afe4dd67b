#pragma once
// Thread: any (constants only).

#include <QtGlobal>

namespace Tessary {

/**
 * The OTDR module's FPGA as seen over SPI: 16-bit registers at even
 * addresses, reached by 32-bit words (register << 18) OR value for a write,
 * (register << 18) OR ReadFlag for a read (answered in the same word) and
 * BurstCommand for a burst of pass memory.
 */
namespace OtdrRegisters {

enum Register : quint32 {
    Control = 0,              ///< bit 0 starts a pass; 0x8000 resets the capture logic
    Status = 2,               ///< bit 0 data-ready request, bit 1 scanning
    ApdBias = 4,
    ApdControl = 6,           ///< bit 0 enable, bit 1 loads the APD bias
    AdcControl = 8,           ///< bit 0 start/busy, 0x8000 reset
    AdcSerialWord = 10,
    AmplifierBiasControl = 12, ///< bit 0 start/busy, bit 1 manual mode
    ManualAmplifierBias = 14,
    AmplifierDacSelect = 16,
    TemperatureFilter = 20,
    Temperature = 22,         ///< bits 0-12, two's complement, 1/16 degree Celsius
    AutoAmplifierBias = 24,   ///< bits 0-10 target, 11-15 allowed error
    PulsePowerControl = 28,   ///< bit 0 start/busy
    PulsePowerLevel = 30,
    PulsePowerChannel = 32,
    DelayLine = 34,           ///< bits 0-9: delay taps
    PulseWidthHigh = 36,
    PulseWidthLow = 38,
    LightSourceControl = 40,  ///< bit 0 start/busy
    LightSourcePower = 42,
    ReadoutStartAddress = 46,
    ReadoutAddress = 48,
    SampleAccumulations = 50,
    ScanCountHigh = 52,
    ScanCountLow = 54,
    PrescanSamples = 56,
    ScanSamples = 58,
    CaptureDelay = 60,
    Power = 62,               ///< 7 on, 0 off
    Clock = 64,               ///< bit 1 clock enabled
    DelayBetweenScansLow = 66,
    DelayBetweenScansHigh = 68,
    AmplifierChannel = 70,
    AutoBiasSettlingLow = 72,
    AutoBiasSettlingHigh = 74,
    LaserModePrefix = 76,     ///< written 0 before every laser mode write
    LaserEnable = 78,
    LaserChannel = 80,
    LaserMode = 82,
};

constexpr int RegisterCount = 64; ///< addresses 0 to 126
constexpr quint32 ReadFlag = 0x10000;
constexpr quint32 BurstCommand = 0x20000;
constexpr int BurstWords = 257;
constexpr quint16 ControlReset = 0x8000;
constexpr quint16 StatusDataReady = 0x1;
constexpr quint16 StatusScanning = 0x2;
/// Delay-line tap weights in picoseconds; entry i drives bit 9 - i of register 34.
constexpr qint32 DelayTapsPs[10] = {4610, 2300, 1150, 575, 290, 145, 70, 35, 15, 10};
/// The data-ready interrupt line of module channel 0.
constexpr int DataReadyLine = 170;

} // namespace OtdrRegisters
} // namespace Tessary
