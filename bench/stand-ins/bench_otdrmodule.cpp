// The simulated OTDR module at its largest pass (75 prescan words and 50 000
// samples): passes per second at down-sampling 1 and 512, the controller's
// burst readout of such a pass, and, for comparison in the same run, the
// standard library drawing as many Gaussian numbers. A configuration's first
// pass computes the fibre's mean words and is reported apart.

#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/bus/spi/SpiBus.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "stand-ins/sim/SimOtdrModule.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrRegisters.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <random>
#include <vector>

using namespace Tessary::OtdrRegisters;

namespace {

// Times a simulated OTDR module that a controller drives over a simulated SPI bus. One Rig, built
// on first use, is shared by the module benchmarks. Each of them writes its configuration with
// setUp, as the registers may still hold the previous benchmark's values, then calls pass to start
// a scan and wait for its data. The Gaussian benchmark needs no Rig; it draws as many numbers as a
// pass has words, 50075, so its item rate compares directly with that of the passes.
constexpr int PassWords = 75 + 50000;

// Members are built in the order they are declared, so bus has to stay above socket, which takes
// its address.
struct Rig
{
    std::shared_ptr<Sim::SimulatedOtdrModule> module;
    Corvane::SpiBus bus{QStringLiteral("sim:benchotdr")};
    Corvane::SpiSocket socket{&bus};
    Tessary::OtdrController controller;

    Rig()
    {
        Corvane::Log::registerLoggers();
        el::Loggers::setLoggingLevel(el::Level::Fatal);
        module = std::make_shared<Sim::SimulatedOtdrModule>(Sim::OtdrScenario::demo());
        // This is the name bus was built with; the two strings have to stay equal.
        Sim::registerDevice(QStringLiteral("sim:benchotdr"), module);
        Corvane::SpiConfiguration line;
        line.bitsPerWord = 32;
        line.maxSpeedHz = 5000000;
        bus.setConfiguration(line);
        socket.open(QIODevice::ReadWrite);
        controller.setSpiSocket(&socket);
        controller.open();
    }

    // Writes the module's registers directly, not through the controller, so no SPI transfer is
    // involved. ScanSamples and PrescanSamples have to add up to PassWords, which sizes the
    // readout and the item counts.
    void setUp(int accumulations)
    {
        module->setRegisterValue(Power, 7);
        module->setRegisterValue(Clock, 2);
        module->setRegisterValue(ScanCountLow, 1);
        module->setRegisterValue(ScanSamples, 50000);
        module->setRegisterValue(PrescanSamples, 75);
        module->setRegisterValue(SampleAccumulations, quint16(accumulations));
        module->setRegisterValue(LaserChannel, 1);
        module->setRegisterValue(LaserEnable, 1);
        module->setRegisterValue(PulseWidthLow, 10);
        module->setRegisterValue(PulsePowerLevel, 32767);
        module->setRegisterValue(ApdControl, 1);
    }

    /// One pass through the module's own door: start, then poll the status.
    bool pass()
    {
        if (!controller.write_register(Control, 0x8000) || !controller.write_register(Control, 0)
            || !controller.writeStartScan(true))
            return false;
        // Polls without a pause or a time limit: a set StatusDataReady bit or a failed read ends
        // the loop. The polling transfers are part of the measured pass.
        for (;;) {
            bool ok = false;
            const quint32 status = controller.read_register(Status, &ok);
            if (!ok)
                return false;
            if (status & StatusDataReady)
                return true;
        }
    }
};

Rig& rig()
{
    // Never deleted, so no Rig destructor runs at exit, after the application object in main is
    // gone.
    static Rig* r = new Rig;
    return *r;
}

void BM_GaussianDraws(benchmark::State& state)
{
    std::mt19937_64 random(1);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> values(PassWords);
    for (auto _ : state) {
        for (double& v : values)
            v = gauss(random);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * PassWords);
}
BENCHMARK(BM_GaussianDraws)->Unit(benchmark::kMillisecond);

void BM_ModuleFirstPass(benchmark::State& state)
{
    Rig& r = rig();
    int accumulations = int(state.range(0));
    for (auto _ : state) {
        // A new setup each time: the mean words are computed again.
        r.setUp(accumulations);
        // Alternates between two values so that each setup differs from the one before: Arg(511)
        // runs 511, 512, 511 and so on. The register writes are timed with the pass.
        accumulations = accumulations == int(state.range(0)) ? accumulations + 1 : int(state.range(0));
        if (!r.pass())
            state.SkipWithError("pass failed");
    }
}
BENCHMARK(BM_ModuleFirstPass)->Arg(1)->Arg(511)->Unit(benchmark::kMillisecond);

void BM_ModulePass(benchmark::State& state)
{
    Rig& r = rig();
    r.setUp(int(state.range(0)));
    // Untimed first pass: it computes the mean words, so the loop measures repeated passes of one
    // configuration.
    r.pass();
    for (auto _ : state) {
        if (!r.pass())
            state.SkipWithError("pass failed");
    }
    state.SetItemsProcessed(state.iterations() * PassWords);
}
BENCHMARK(BM_ModulePass)->Arg(1)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_ControllerReadout(benchmark::State& state)
{
    Rig& r = rig();
    r.setUp(1);
    r.pass();
    std::vector<quint32> words(PassWords);
    for (auto _ : state) {
        // Going back to address 0 makes every burst read the same pass from its first word.
        if (!r.controller.writeReadoutStartAddress(0) || !r.controller.readBurst(words.data(), PassWords))
            state.SkipWithError("readout failed");
        benchmark::DoNotOptimize(words.data());
    }
    state.SetItemsProcessed(state.iterations() * PassWords);
}
BENCHMARK(BM_ControllerReadout)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
