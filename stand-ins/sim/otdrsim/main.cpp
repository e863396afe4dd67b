// tessary-otdrsim: runs OTDR controller operations on the simulated module
// and prints each result, the controller's log lines and every register
// access.
//
//   tessary-otdrsim [--stuck REG] [--fail REG] OPERATION...
//   operations: open, reset, power-up, enable,
//               configure WAVELENGTH PULSEWIDTH_NS RANGE_NS RESOLUTION_NS DURATION_MS
//               scan FILE   (one scan of the configuration; FILE gets CSV rows
//                            of km, raw word, 5 log10 above the prescan mean)
//
// The module runs the scenario of TESSARY_SIM_SCENARIO (or the built-in
// demonstration fibre) at the time scale of TESSARY_SIM_TIMESCALE, and is
// wired as the device wires it: channel 0's SPI socket and data-ready line.
//
// --stuck REG keeps the busy bit of a handshake register set; --fail REG
// makes every transfer to that register fail.

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/bus/spi/SpiBus.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "stand-ins/sim/SimGpio.h"
#include "stand-ins/sim/SimOtdrModule.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrRegisters.h"
#include "tessary/lib/platform/Bus.h"


#include <QCoreApplication>
#include <QTextStream>

#include <cmath>
#include <memory>

namespace {

// One buffered stream serves all results, which keeps them in order. printAccesses() flushes it
// after each operation.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

void usage()
{
    QTextStream(stderr) << "usage: tessary-otdrsim [--stuck REG] [--fail REG] OPERATION...\n"
                           "operations: open, reset, power-up, enable,\n"
                           "            configure WAVELENGTH PULSEWIDTH_NS RANGE_NS RESOLUTION_NS DURATION_MS\n"
                           "            scan FILE\n";
}

// Accepts even register numbers from 0 to 126 and leaves reg alone on failure. Base 0 lets the
// prefix choose the notation: 126 and 0x7e are the same register, while 010 is octal and gives 8.
bool parseRegister(const QString& text, quint32& reg)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 0);
    if (!ok || value > 126 || (value & 1))
        return false;
    reg = value;
    return true;
}

void printAccesses(Sim::SimulatedOtdrModule& module)
{
    for (const Sim::SimulatedOtdrModule::Access& access : module.accessLog()) {
        switch (access.kind) {
        case Sim::SimulatedOtdrModule::AccessKind::Write:
            out() << QStringLiteral("  W %1 = 0x%2\n").arg(access.reg, 3).arg(access.value, 4, 16, QLatin1Char('0'));
            break;
        case Sim::SimulatedOtdrModule::AccessKind::Read:
            out() << QStringLiteral("  R %1 -> 0x%2\n").arg(access.reg, 3).arg(access.value, 4, 16, QLatin1Char('0'));
            break;
        case Sim::SimulatedOtdrModule::AccessKind::Burst:
            out() << "  B burst\n";
            break;
        }
    }
    // Emptying the log here makes the next listing show just the accesses made since this one.
    module.clearAccessLog();
    out().flush();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Corvane::Log::registerLoggers();
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        usage();
        return 2;
    }

    auto module = std::make_shared<Sim::SimulatedOtdrModule>();
    // Options count only ahead of the first operation. A later "--stuck" is taken as an operation
    // name and ends in the usage text.
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        quint32 reg = 0;
        // The emptiness test must come first, since takeFirst() needs a non-empty list.
        if (arguments.isEmpty() || !parseRegister(arguments.takeFirst(), reg)) {
            usage();
            return 2;
        }
        if (option == QLatin1String("--stuck"))
            module->setStuckBusy(reg);
        else if (option == QLatin1String("--fail"))
            module->refuseRegister(reg);
        else {
            usage();
            return 2;
        }
    }

    const QString path = QStringLiteral("sim:otdr0");
    Sim::SimulatedGpioLine::line(Tessary::OtdrRegisters::DataReadyLine);
    Sim::registerDevice(path, module);
    Corvane::SpiBus bus(path);
    Corvane::SpiConfiguration line;
    line.bitsPerWord = 32;
    line.maxSpeedHz = 5000000;
    bus.setConfiguration(line);
    Tessary::Bus platformBus;
    platformBus.setSpiBus(&bus);
    auto* channel = new Tessary::Channel(0, Tessary::OtdrRegisters::DataReadyLine, &platformBus);
    platformBus.addChannel(channel);
    platformBus.attachSpiBus(0);
    Corvane::SpiSocket* socket = channel->spi();
    socket->open(QIODevice::ReadWrite);

    Tessary::OtdrController controller;
    controller.setSpiSocket(socket);
    channel->connectInterruptHandler(&controller, SLOT(fpgaDataReady()));
    std::unique_ptr<Corvane::AbstractOtdrConfiguration> configured;
    // This is the inverse of the default laserWavelengths in OtdrScenario, where channel 0 is 1550
    // nm and channel 3 is 1300 nm. If the two disagree, the controller fires a channel that the
    // scenario gives another wavelength. The four maps here share the same wavelength keys, so a
    // new wavelength needs an entry in each.
    controller.setLaserChannelMap({{1550, 0}, {1310, 1}, {850, 2}, {1300, 3}});
    controller.setAmplifierChannelMap({{1550, 0}, {1310, 0}, {850, 1}, {1300, 1}});
    controller.setMaximumPulsePowerMap({{1550, 1.0f}, {1310, 1.0f}, {850, 1.0f}, {1300, 1.0f}});
    controller.setMaximumApdBiasMap({{1550, 0.5f}, {1310, 0.5f}, {850, 0.5f}, {1300, 0.5f}});
    // Drops whatever the wiring above has logged, so that the first listing belongs to the first
    // operation.
    module->clearAccessLog();

    // A failed operation does not stop the run: the ones after it still execute, and the exit code
    // becomes 1 at the end. A malformed command line returns 2 at once, after any earlier
    // operations have already run.
    bool allSucceeded = true;
    while (!arguments.isEmpty()) {
        const QString operation = arguments.takeFirst();
        bool result = false;
        if (operation == QLatin1String("open")) {
            result = controller.open();
        } else if (operation == QLatin1String("reset")) {
            result = controller.reset();
        } else if (operation == QLatin1String("power-up")) {
            result = controller.powerUp();
        } else if (operation == QLatin1String("enable")) {
            result = controller.enable();
        } else if (operation == QLatin1String("configure")) {
            if (arguments.size() < 5) {
                usage();
                return 2;
            }
            bool ok[5];
            const int wavelength = arguments.takeFirst().toInt(&ok[0]);
            const int pulseWidth = arguments.takeFirst().toInt(&ok[1]);
            const qint64 range = arguments.takeFirst().toLongLong(&ok[2]);
            const float resolution = arguments.takeFirst().toFloat(&ok[3]);
            const int durationMs = arguments.takeFirst().toInt(&ok[4]);
            // All five numbers are taken off the list before this test, so one bad value rejects
            // the whole operation before a configuration is created.
            if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4])) {
                usage();
                return 2;
            }
            std::unique_ptr<Corvane::AbstractOtdrConfiguration> c(controller.createConfiguration(nullptr));
            c->setWavelength(wavelength);
            c->setPulseWidth(pulseWidth);
            c->setRange(range);
            c->setResolution(resolution);
            c->setDurationInMilliseconds(durationMs);
            c->setOutputPower(1.0f);
            c->setDetectorSensitivity(0.5f);
            result = controller.write(c.get());
            if (!c->isValid())
                out() << "configuration refused: errors = " << int(c->errors()) << "\n";
            // The configuration outlives this operation because scan takes its buffer size,
            // prescan length and resolution from it. The previous one is deleted here, after
            // write() has been given its successor.
            configured = std::move(c);
        } else if (operation == QLatin1String("scan")) {
            if (arguments.isEmpty()) {
                usage();
                return 2;
            }
            const QString file = arguments.takeFirst();
            if (configured) {
                // An hour at most: the module's time scale may be the instrument's.
                result = controller.startAndWait(3600000);
                if (result) {
                    QVector<quint32> words(configured->bufferSize());
                    controller.readData(words.data(), words.size());
                    // The first nullCaptureLength() words form the baseline: their mean is
                    // subtracted from each later sample.
                    const int prescan = configured->nullCaptureLength();
                    double mean = 0;
                    for (int i = 0; i < prescan; ++i)
                        mean += words.at(i);
                    mean /= prescan;
                    // Light needs 3.33564 ns per metre in vacuum, so at group index 1.4682 a
                    // kilometre takes about 4897.4 ns one way. The resolution is thus read as
                    // one-way time: 10 ns gives about 0.00204 km per sample.
                    const double kmPerSample = configured->resolution() / (1.4682 * 3.3356409519815204 * 1000.0);
                    Corvane::AtomicFile csv(file);
                    result = csv.open();
                    if (result) {
                        QTextStream rows(csv.device());
                        rows << "km,raw,level\n";
                        // Rows start after the prescan, which puts 0 km at the first sample behind
                        // it.
                        for (int i = prescan; i < words.size(); ++i) {
                            // The subtraction is done in double, so a word below the mean gives a
                            // negative number instead of wrapping round. With a mean of 40, a word
                            // of 1040 lies 1000 above and is written as level 15. At or below the
                            // mean the logarithm has no finite value, and the row says nan.
                            const double above = words.at(i) - mean;
                            rows << (i - prescan) * kmPerSample << ',' << words.at(i) << ','
                                 << (above > 0 ? QString::number(5.0 * std::log10(above)) : QStringLiteral("nan"))
                                 << '\n';
                        }
                        // The text stream holds rows in its own buffer, so they must reach the
                        // file before commit() puts it in place.
                        rows.flush();
                        result = csv.commit();
                    }
                    if (!result)
                        out() << "FAILED to write " << file << "\n";
                }
            } else {
                // result is still false here, so the operation is reported as FAILED and the file
                // argument, already consumed, is not mistaken for the next operation.
                out() << "scan needs a configure first\n";
            }
        } else {
            usage();
            return 2;
        }
        out() << operation << ": " << (result ? "ok" : "FAILED") << "\n";
        printAccesses(*module);
        allSucceeded = allSucceeded && result;
    }
    Sim::registerDevice(path, nullptr);
    return allSucceeded ? 0 : 1;
}
