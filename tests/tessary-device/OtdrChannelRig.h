#pragma once
// Thread: the test's main thread.

#include "corvane/lib/hal/InterruptMonitor.h"
#include "corvane/lib/hal/bus/spi/SpiBus.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "stand-ins/sim/SimGpio.h"
#include "stand-ins/sim/SimOtdrModule.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrRegisters.h"
#include "tessary/lib/platform/Bus.h"

#include <QtTest>

#include <memory>

/**
 * The simulated OTDR module wired as the device wires it: registered as
 * "sim:otdr0", reached through a product bus whose channel 0 carries the SPI
 * socket and the data-ready interrupt, which is queued to the controller's
 * fpgaDataReady(). The controller has no parent (a scan thread may take it)
 * and is opened, powered and enabled. Calibration: 1550 nm on laser channel
 * 0, 1310 nm on channel 1, full pulse power and APD bias.
 */
struct OtdrChannelRig
{
    std::shared_ptr<Sim::SimulatedOtdrModule> module;
    std::unique_ptr<Corvane::SpiBus> spi;
    std::unique_ptr<Tessary::Bus> bus;
    std::unique_ptr<Tessary::OtdrController> controller;

    /// Check with QVERIFY(!QTest::currentTestFailed()) after it.
    void wire(const Sim::OtdrScenario& scenario)
    {
        Sim::SimulatedGpioLine::line(Tessary::OtdrRegisters::DataReadyLine);
        module = std::make_shared<Sim::SimulatedOtdrModule>(scenario);
        Sim::registerDevice(QStringLiteral("sim:otdr0"), module);
        spi.reset(new Corvane::SpiBus(QStringLiteral("sim:otdr0")));
        Corvane::SpiConfiguration line;
        line.bitsPerWord = 32;
        line.maxSpeedHz = 5000000;
        spi->setConfiguration(line);
        bus.reset(new Tessary::Bus);
        bus->setSpiBus(spi.get());
        auto* channel = new Tessary::Channel(0, Tessary::OtdrRegisters::DataReadyLine, bus.get());
        bus->addChannel(channel);
        bus->attachSpiBus(0);
        Corvane::SpiSocket* socket = channel->spi();
        QVERIFY(socket && socket->open(QIODevice::ReadWrite));
        controller.reset(new Tessary::OtdrController);
        controller->setSpiSocket(socket);
        controller->setLaserChannelMap({{1550, 0}, {1310, 1}});
        controller->setAmplifierChannelMap({{1550, 0}, {1310, 0}});
        controller->setMaximumPulsePowerMap({{1550, 1.0f}, {1310, 1.0f}});
        controller->setMaximumApdBiasMap({{1550, 1.0f}, {1310, 1.0f}});
        channel->connectInterruptHandler(controller.get(), SLOT(fpgaDataReady()));
        QTRY_VERIFY(channel->monitor()->isRunning());
        QVERIFY(controller->open());
        QVERIFY(controller->powerUp());
        QVERIFY(controller->enable());
    }

    void clear()
    {
        controller.reset();
        bus.reset();
        spi.reset();
        Sim::registerDevice(QStringLiteral("sim:otdr0"), nullptr);
        module.reset();
        Sim::SimulatedGpioLine::clear();
    }
};
