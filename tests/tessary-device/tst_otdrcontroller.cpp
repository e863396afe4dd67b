// The module controller's register protocol, power, reset and open, the
// configuration write with read-back and the APD bias, on the simulated
// module through a real SPI bus.

#include "LogCapture.h"
#include "OtdrModuleRig.h"
#include "TestMain.h"

#include "corvane/lib/core/FixedWait.h"
#include "tessary/lib/device/otdr/OtdrRegisters.h"

using namespace Tessary::OtdrRegisters;
using Tessary::OtdrConfiguration;
using Tessary::OtdrController;

namespace {

// QCOMPARE wants both sides of one type, and the parentheses of this call keep the commas of the
// list from splitting the macro's arguments.
QVector<quint32> words(std::initializer_list<quint32> list)
{
    return QVector<quint32>(list);
}

} // namespace

// Checks the controller by the words and register writes that reach the simulated module, in the
// order they arrive. A new rig has an open socket but a closed controller; openRig() takes it one
// step further for tests that need a working module.
class TestOtdrController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<OtdrModuleRig> m_rig;

    // Both accessors refer into the current rig, so they may be used only between its creation and
    // cleanup().
    Sim::SimulatedOtdrModule& module() { return *m_rig->module; }
    OtdrController& controller() { return m_rig->controller; }

    void openRig()
    {
        m_rig.reset(new OtdrModuleRig);
        QVERIFY(controller().open());
        // Opening writes registers of its own. Clearing the log leaves just the traffic of the
        // test.
        module().clearAccessLog();
    }

private slots:
    // The old rig must be gone before the next is built. With reset(new ...) the new one registers
    // "sim:otdr0" first, and the old one's destructor would then remove that registration.
    void cleanup() { m_rig.reset(); }

    void nothingIsSentWhileClosed()
    {
        m_rig.reset(new OtdrModuleRig);
        // Starts as true, so the check below shows that a refused read really sets it to false.
        bool ok = true;
        QCOMPARE(controller().read_register(Temperature, &ok), 0u);
        QVERIFY(!ok);
        QVERIFY(!controller().write_register(Power, 7));
        // More words than one transfer carries, so the refusal must come before the first part is
        // sent.
        quint32 burst[300];
        QVERIFY(!controller().readBurst(burst, 300));
        QVERIFY(module().accessLog().isEmpty());
        QCOMPARE(module().transferCount(), quint64(0));
    }

    void wordLevel()
    {
        openRig();
        QVERIFY(controller().writeScanCount(70000));
        // The value sits in the lower 16 bits, high half first: 70000 is 0x11170, sent as 1 and
        // then 0x1170.
        QCOMPARE(module().sentWords(), words({0x00D00001, 0x00D81170}));

        module().clearAccessLog();
        module().overrideReadBack(Temperature, 0x1FFF);
        bool ok = false;
        // The temperature is a 13-bit signed number of sixteenths of a degree: 0x1FFF is -1, or
        // -0.0625.
        QCOMPARE(controller().readTemperatureC(ok), -0.0625f);
        QVERIFY(ok);
        QCOMPARE(module().sentWords(), words({0x00590000}));
        // The top three bits are ignored: 0xEFFF leaves 0x0FFF, which is 4095 / 16 = 255.9375.
        module().overrideReadBack(Temperature, 0xEFFF);
        QCOMPARE(controller().readTemperatureC(ok), 255.9375f);

        module().clearAccessLog();
        // When the high half is refused, the low half must not follow, or the module would hold a
        // count mixed from two values.
        module().refuseRegister(ScanCountHigh);
        QVERIFY(!controller().writeScanCount(70000));
        QVERIFY(module().writesTo(ScanCountLow).isEmpty());
    }

    void delayLine_data()
    {
        QTest::addColumn<float>("nanoseconds");
        QTest::addColumn<int>("taps");
        // About 111 taps make a nanosecond: 2.5 ns gives 0x116, which is 278, and 5/3 ns gives
        // 0x0B9, which is 185. The 0.009 ns row is sent as no delay at all.
        QTest::newRow("2.5") << 2.5f << 0x116;
        QTest::newRow("9.2") << 9.2f << 0x3FF;
        QTest::newRow("0.009") << 0.009f << 0;
        QTest::newRow("5/3") << 5.0f / 3 << 0x0B9;
    }
    void delayLine()
    {
        QFETCH(float, nanoseconds);
        QFETCH(int, taps);
        openRig();
        QVERIFY(controller().writeDelay(nanoseconds));
        QCOMPARE(module().writesTo(DelayLine), QVector<quint16>{quint16(taps)});
    }

    void burstReadout()
    {
        openRig();
        QVector<quint32> memory(600);
        // Every word is different, so a part that is shifted, repeated or lost between transfers
        // shows in the comparison.
        for (int i = 0; i < memory.size(); ++i)
            memory[i] = quint32(1000 + i);
        module().setPassMemory(memory);
        // The counts lie on both sides of each transfer boundary: the first transfer brings up to
        // 255 words and the next up to 256, so 512 words need a third.
        for (int count : {255, 256, 511, 512}) {
            QVERIFY(controller().writeReadoutStartAddress(0));
            // Taken after the address write, so only the transfers of the burst itself are
            // counted.
            const quint64 before = module().transferCount();
            QVector<quint32> data(count);
            QVERIFY(controller().readBurst(data.data(), count));
            QCOMPARE(module().transferCount() - before, quint64(count <= 255 ? 1 : count <= 511 ? 2 : 3));
            QCOMPARE(data, memory.mid(0, count));
        }
        // A single failed transfer has to fail the whole burst.
        module().failNextTransfers(1);
        QVector<quint32> data(10);
        QVERIFY(!controller().readBurst(data.data(), 10));
    }

    void openBringsTheModuleToItsSafeState()
    {
        m_rig.reset(new OtdrModuleRig);
        LogCapture log;
        // The wait total runs on for the whole process, so only the difference belongs to this
        // open().
        const std::chrono::microseconds waitedBefore = Corvane::fixedWaitTotal();
        QVERIFY(controller().open());
        // The FPGA reset's 10 ms and the temperature filter's 500 ms are the
        // module's fixed pauses, counted apart from the program's own work.
        QVERIFY(Corvane::fixedWaitTotal() - waitedBefore >= std::chrono::milliseconds(510));
        // Comparing whole lists also checks that each register is written just once; the filter
        // gets its two values in this order.
        QCOMPARE(module().writesTo(Power), QVector<quint16>{0});
        QCOMPARE(module().writesTo(ApdBias), QVector<quint16>{0});
        QCOMPARE(module().writesTo(LightSourcePower), QVector<quint16>{0x400});
        QCOMPARE(module().writesTo(LaserMode), QVector<quint16>{1});
        QCOMPARE(module().writesTo(TemperatureFilter), (QVector<quint16>{248, 0xCC33}));
        QVERIFY(log.contains(QStringLiteral("opened otdr controller")));
        QVERIFY(controller().isOpen());
    }

    void openFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("loop-back node") << "loop-back";
        QTest::newRow("reset fails") << "reset";
        QTest::newRow("laser mode reads back 0") << "laser mode";
        QTest::newRow("no socket") << "no socket";
    }
    void openFails()
    {
        QFETCH(QString, fault);
        if (fault == QLatin1String("loop-back")) {
            m_rig.reset(new OtdrModuleRig);
            // Replaces the module under the same name after the rig has registered it, and the bus
            // is opened again to reach the new device.
            Sim::registerDevice(QStringLiteral("sim:otdr0"), std::make_shared<Sim::SimulatedSpiDevice>());
            QVERIFY(m_rig->bus.open());
        } else {
            m_rig.reset(new OtdrModuleRig);
        }
        if (fault == QLatin1String("reset"))
            module().refuseRegister(Power);
        // The write of 1 itself succeeds here; only the read-back shows that the mode was not
        // taken.
        if (fault == QLatin1String("laser mode"))
            module().overrideReadBack(LaserMode, 0);
        if (fault == QLatin1String("no socket"))
            controller().setSpiSocket(nullptr);
        LogCapture log;
        QVERIFY(!controller().open());
        QVERIFY(!controller().isOpen());
        QVERIFY(log.contains(QStringLiteral("FAILED to open otdr controller")));
        // The filter is started only after the earlier steps have succeeded, so none of these
        // faults may let its first value through.
        QVERIFY(!module().writesTo(TemperatureFilter).contains(248));
    }

    void enableStopsAtTheFirstFailedWrite()
    {
        openRig();
        QVERIFY(controller().powerUp());
        QVERIFY(controller().isPowered());
        // The clock comes before the APD control and the laser enable, so its failure must leave
        // both unwritten.
        module().refuseRegister(Clock);
        QVERIFY(!controller().enable());
        QVERIFY(module().writesTo(ApdControl).isEmpty());
        QVERIFY(module().writesTo(LaserEnable).isEmpty());
        module().clearFaults();
        // The same controller succeeds once the fault is gone: a failed enable() leaves nothing
        // behind that blocks another attempt.
        QVERIFY(controller().enable());
        QVERIFY(controller().isEnabled());
    }

    void hiGainAlternates()
    {
        openRig();
        QVERIFY(controller().powerUp());
        QVERIFY(controller().enable());
        QVERIFY(controller().write_register(LaserChannel, 1));
        // The register counts in tens of nanoseconds, so 2000 is a 20000 ns pulse. High gain
        // applies to this width on laser channel 1.
        QVERIFY(controller().writePulseWidth(2000));
        QVERIFY(controller().setHiGainApdBias(32767));
        const QVector<quint32> counts = {100, 50, 50, 20};
        // A changed scan count switches between plain and scaled bias, while a repeated one keeps
        // the state. The scaled value is 20000 * 32767 / 65535, cut to 9999.
        const QVector<quint16> expected = {20000, 9999, 9999, 20000};
        for (int i = 0; i < counts.size(); ++i) {
            QVERIFY(controller().writeScanCount(counts.at(i)));
            QVERIFY(controller().setApdBias(20000));
            QCOMPARE(module().activeApdBias(), expected.at(i));
        }
        // Another laser or pulse width writes the bias unchanged.
        QVERIFY(controller().write_register(LaserChannel, 0));
        // Another new count, which would have switched to the scaled bias again if the laser
        // channel had not been changed.
        QVERIFY(controller().writeScanCount(10));
        QVERIFY(controller().setApdBias(20000));
        QCOMPARE(module().activeApdBias(), quint16(20000));
    }

    void hiGainIsClampedToTheCalibratedMaximum()
    {
        openRig();
        // Moves 1550 nm to laser channel 1, the one that high gain works on; the rig has it on
        // channel 0.
        controller().setLaserChannelMap({{1550, 1}});
        controller().setHiGainApdMap({{1550, 1.1f}});
        QVERIFY(controller().powerUp());
        QVERIFY(controller().enable());
        auto c = m_rig->configuration(1550);
        c->setLaserChannelMap(controller().laserChannelMap());
        c->setPulseWidth(20000);
        c->setRange(200000);
        QVERIFY(controller().writeConfiguration(c.get()));
        // The configuration was written with 100 scans, so 50 is a change and turns the scaling
        // on.
        QVERIFY(controller().writeScanCount(50));
        QVERIFY(controller().setApdBias(32000));
        // 32000 * 1.1 = 35200 lies above the calibrated maximum of half the range, 32767, and is
        // held there.
        QCOMPARE(module().activeApdBias(), quint16(32767));
    }

    void writeAndReadBack()
    {
        openRig();
        module().setTemperature(41.5f);
        auto c = m_rig->configuration();
        LogCapture log;
        QVERIFY(controller().writeConfiguration(c.get()));
        QVERIFY(log.contains(QStringLiteral("finished writing otdr configuration to hardware")));
        // 100000 ns at 5 ns is 20000 samples. The next line has 10 because 100 ns is written in
        // tens.
        QCOMPARE(module().registerValue(ScanSamples), quint16(20000));
        QCOMPARE(module().registerValue(PulseWidthLow), quint16(10));
        QCOMPARE(module().registerValue(LaserChannel), quint16(1));
        QCOMPARE(module().registerValue(PulsePowerLevel), quint16(32767));
        // Half the sensitivity of half the APD range, compensated at the
        // module's temperature without a compensator: unchanged.
        QCOMPARE(module().activeApdBias(), quint16(0.5f * 32767));
        QVERIFY(log.contains(QStringLiteral("    apdLevel:                  16383")));
        OtdrConfiguration read;
        QVERIFY(controller().readConfiguration(&read));
        // The temperature is read from the module and was never part of the written configuration.
        QCOMPARE(read.temperature(), 41.5f);
        QVERIFY(read.equals(c.get()));
        QVERIFY(!controller().readConfiguration(nullptr));
    }

    void failedScanCountWrite()
    {
        openRig();
        // Refuses an early write, so that everything after it can be seen to be left out.
        module().refuseRegister(ScanCountHigh);
        auto c = m_rig->configuration();
        LogCapture log;
        QVERIFY(!controller().writeConfiguration(c.get()));
        const QStringList failures = log.startingWith(QStringLiteral("failed to write "));
        // Only one register refuses, yet each later step reports its own failure: after the first
        // error the steps are skipped but still logged, in writing order.
        QCOMPARE(failures, (QStringList{"failed to write scan count", "failed to write capture delay",
                                        "failed to write pulse width", "failed to write number of samples per scan",
                                        "failed to write downsample factor", "failed to write delay between scans",
                                        "failed to write amplifier channel"}));
        QVERIFY(log.contains(QStringLiteral("    apdLevel:                  0")));
        QCOMPARE(log.messages().last(), QStringLiteral("FAILED to write otdr configuration to the hardware"));
        // The registers of this block are two apart. None may be written after the failure, so the
        // laser settings stay untouched.
        for (quint32 reg = LaserModePrefix; reg <= LaserMode; reg += 2)
            QVERIFY2(module().writesTo(reg).isEmpty(), qPrintable(QString::number(reg)));
    }

    void pulseWidthReadsBackAnotherValue()
    {
        openRig();
        // The write is accepted but reads back differently, so only the confirmation can notice
        // it. The expected 10 is 100 ns in tens.
        module().overrideReadBack(PulseWidthLow, 1234);
        auto c = m_rig->configuration();
        LogCapture log;
        QVERIFY(!controller().writeConfiguration(c.get()));
        QVERIFY(log.contains(QStringLiteral("failed to confirm pulse width, read = 1234, expected = 10")));
    }

    void amplifierBiasRegisters_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVector<quint32>>("written");
        QTest::addColumn<QVector<quint32>>("untouched");
        // Each mode has its own registers, and the two rows swap the lists: writing one mode must
        // leave the registers of the other alone.
        QTest::newRow("manual") << int(OtdrConfiguration::ManualAmplifierBias)
                                << QVector<quint32>{ManualAmplifierBias, AmplifierDacSelect}
                                << QVector<quint32>{AutoAmplifierBias, AutoBiasSettlingLow, AutoBiasSettlingHigh};
        QTest::newRow("automatic") << int(OtdrConfiguration::AutoAmplifierBias)
                                   << QVector<quint32>{AutoAmplifierBias, AutoBiasSettlingLow, AutoBiasSettlingHigh}
                                   << QVector<quint32>{ManualAmplifierBias, AmplifierDacSelect};
    }
    void amplifierBiasRegisters()
    {
        QFETCH(int, mode);
        QFETCH(QVector<quint32>, written);
        QFETCH(QVector<quint32>, untouched);
        openRig();
        auto c = m_rig->configuration();
        c->setAmplifierBiasMode(OtdrConfiguration::AmplifierBiasMode(mode));
        QVERIFY(controller().writeConfiguration(c.get()));
        for (quint32 reg : written)
            QVERIFY2(!module().writesTo(reg).isEmpty(), qPrintable(QString::number(reg)));
        for (quint32 reg : untouched)
            QVERIFY2(module().writesTo(reg).isEmpty(), qPrintable(QString::number(reg)));
    }

    void configurationWriteFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("stuck pulse power busy bit") << "stuck 28" << "failed to write pulse power";
        // The bias is compensated for the module's temperature, so without a reading it cannot be
        // updated.
        QTest::newRow("temperature unreadable") << "refuse 22" << "failed to update apd bias";
        QTest::newRow("no amplifier channel") << "no amplifier channel" << "failed to write amplifier channel";
    }
    void configurationWriteFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        openRig();
        auto c = m_rig->configuration();
        // The busy bit never clears, so the wait for it has to end by itself and count as a
        // failure.
        if (fault == QLatin1String("stuck 28"))
            module().setStuckBusy(PulsePowerControl);
        else if (fault == QLatin1String("refuse 22"))
            module().refuseRegister(Temperature);
        else
            c->setAmplifierChannelMap({});
        LogCapture log;
        QVERIFY(!controller().writeConfiguration(c.get()));
        QVERIFY2(log.contains(message), qPrintable(log.messages().join(QLatin1Char('\n'))));
        // Whichever step fails, the closing line must report the whole write as failed.
        QCOMPARE(log.messages().last(), QStringLiteral("FAILED to write otdr configuration to the hardware"));
    }

    void apdLevelZeroIsNoFailure()
    {
        openRig();
        auto c = m_rig->configuration();
        // Without a maximum for the wavelength the level is 0, which is a valid bias to write and
        // not an error.
        c->setMaximumApdBiasMap({});
        QVERIFY(controller().writeConfiguration(c.get()));
        QCOMPARE(module().activeApdBias(), quint16(0));
    }

    void calibrationCounts()
    {
        // Needs no rig: the maps are only converted to counts and nothing is sent.
        OtdrController controller;
        controller.setMaximumPulsePowerMap({{1550, 0.5f}});
        controller.setMaximumConstantPowerMap({{1550, 0.5f}});
        controller.setMaximumApdBiasMap({{1550, -0.5f}});
        controller.setMinimumPulsePowerMap({{1310, 1.0f}});
        controller.setMinimumPulsePowerMap({{1550, 0.25f}});
        std::unique_ptr<OtdrConfiguration> c(static_cast<OtdrConfiguration*>(controller.createConfiguration()));
        // Fractions become counts of full scale, cut off: half of 65535 is 32767. Constant power
        // has a scale of 1023, so its half is 511, and a negative fraction gives 0.
        QCOMPARE(c->maximumPulsePowerMap().value(1550), quint16(32767));
        QCOMPARE(c->maximumConstantPowerMap().value(1550), quint16(511));
        QCOMPARE(c->maximumApdBiasMap().value(1550), quint16(0));
        // The second call for minimum power added its wavelength to the first one's entry and did
        // not replace the map.
        QCOMPARE(c->minimumPulsePowerMap().size(), 2);
        QCOMPARE(c->temperature(), 30.0f);
        // The getter converts the stored count back, so 0.5 returns as 511 / 1023, slightly less
        // than was set.
        QCOMPARE(controller.maximumConstantPowerMap().value(1550), float(511 / 1023.0));
        // The high gain bias comes from the 1550 nm entry; a map with only 1310 nm leaves it at 0.
        controller.setHiGainApdMap({{1310, 2.0f}});
        QCOMPARE(controller.hiGainApdBias(), 0u);
        controller.setHiGainApdMap({{1550, 1.0f}});
        QCOMPARE(controller.hiGainApdBias(), 65535u);
    }
};

CORVANE_TEST_MAIN(TestOtdrController)
#include "tst_otdrcontroller.moc"
