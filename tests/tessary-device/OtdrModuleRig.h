#pragma once
// Thread: the test's main thread.

#include "corvane/lib/hal/bus/spi/SpiBus.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "stand-ins/sim/SimOtdrModule.h"
#include "tessary/lib/device/otdr/OtdrController.h"

#include <memory>

/**
 * A simulated OTDR module registered as "sim:otdr0", reached through a real
 * SPI bus and socket in the line settings the device uses (mode 0, 32-bit
 * words, 5 MHz, MSB first), and a controller on that socket. The calibration
 * puts 1310 nm on laser channel 1 and 1550 nm on channel 0, both on
 * amplifier channel 0, with full pulse power and half the APD bias.
 */
struct OtdrModuleRig
{
    std::shared_ptr<Sim::SimulatedOtdrModule> module = std::make_shared<Sim::SimulatedOtdrModule>();
    Corvane::SpiBus bus;
    Corvane::SpiSocket socket{&bus};
    Tessary::OtdrController controller;

    explicit OtdrModuleRig(const QString& path = QStringLiteral("sim:otdr0"))
        : bus(path)
    {
        Sim::registerDevice(path, module);
        Corvane::SpiConfiguration line;
        line.mode = 0;
        line.bitsPerWord = 32;
        line.maxSpeedHz = 5000000;
        line.lsbFirst = 0;
        bus.setConfiguration(line);
        socket.open(QIODevice::ReadWrite);
        controller.setSpiSocket(&socket);
        calibrate(controller);
    }
    ~OtdrModuleRig() { Sim::registerDevice(QString::fromLatin1("sim:otdr0"), nullptr); }

    static void calibrate(Tessary::OtdrController& controller)
    {
        controller.setLaserChannelMap({{1310, 1}, {1550, 0}});
        controller.setAmplifierChannelMap({{1310, 0}, {1550, 0}});
        controller.setMaximumPulsePowerMap({{1310, 1.0f}, {1550, 1.0f}});
        controller.setMinimumPulsePowerMap({{1310, 0.0f}, {1550, 0.0f}});
        controller.setMaximumApdBiasMap({{1310, 0.5f}, {1550, 0.5f}});
    }

    /// A configuration errors() accepts: 100 ns, 100 us of range at 5 ns,
    /// 100 scans.
    std::unique_ptr<Tessary::OtdrConfiguration> configuration(int wavelength = 1310)
    {
        std::unique_ptr<Tessary::OtdrConfiguration> c(
            static_cast<Tessary::OtdrConfiguration*>(controller.createConfiguration(nullptr)));
        c->setWavelength(wavelength);
        c->setPulseWidth(100);
        c->setResolution(5);
        c->setRange(100000);
        c->setScanCount(100);
        c->setOutputPower(0.5f);
        c->setDetectorSensitivity(0.5f);
        return c;
    }
};
