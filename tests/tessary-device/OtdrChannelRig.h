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

#include <QCoreApplication>
#include <QDeadlineTimer>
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
        QString failure;
        QVERIFY2(connect(scenario, &failure), qPrintable(failure));
    }

    /// wire() for programs without a test: false with the step that failed.
    bool connect(const Sim::OtdrScenario& scenario, QString* failure)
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
        if (!socket || !socket->open(QIODevice::ReadWrite))
            return fail(failure, "the SPI socket does not open");
        controller.reset(new Tessary::OtdrController);
        controller->setSpiSocket(socket);
        controller->setLaserChannelMap({{1550, 0}, {1310, 1}});
        controller->setAmplifierChannelMap({{1550, 0}, {1310, 0}});
        controller->setMaximumPulsePowerMap({{1550, 1.0f}, {1310, 1.0f}});
        controller->setMaximumApdBiasMap({{1550, 1.0f}, {1310, 1.0f}});
        channel->connectInterruptHandler(controller.get(), SLOT(fpgaDataReady()));
        const QDeadlineTimer running(5000);
        while (!channel->monitor()->isRunning() && !running.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!channel->monitor()->isRunning())
            return fail(failure, "the interrupt monitor does not run");
        if (!controller->open() || !controller->powerUp() || !controller->enable())
            return fail(failure, "the controller does not open, power up and enable");
        return true;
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

private:
    static bool fail(QString* failure, const char* step)
    {
        if (failure)
            *failure = QString::fromLatin1(step);
        return false;
    }
};
