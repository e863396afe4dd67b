// The controller base: guarded wrappers and the saved-state stack, on a fake
// controller that records its calls.

#include "FakeOtdr.h"
#include "TestMain.h"

using Corvane::AbstractOtdrConfiguration;
using Corvane::ControllerStateSaver;

// Calls the public wrappers of the controller and compares the recorded calls, which shows whether
// a request got past the guards to the fake hardware.
class TestOtdrControllerBase : public QObject
{
    Q_OBJECT

private slots:
    void writeIsGuarded_data()
    {
        QTest::addColumn<bool>("nullConfiguration");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<bool>("written");
        QTest::newRow("valid") << false << 0 << false << true;
        QTest::newRow("null") << true << 0 << false << false;
        QTest::newRow("invalid range") << false << int(AbstractOtdrConfiguration::InvalidRange) << false << false;
        // Any error flag on the configuration is enough for a refusal, whichever setting it
        // concerns.
        QTest::newRow("invalid output power") << false << int(AbstractOtdrConfiguration::InvalidOuputPower) << false
                                              << false;
        QTest::newRow("while scanning") << false << 0 << true << false;
    }
    void writeIsGuarded()
    {
        QFETCH(bool, nullConfiguration);
        QFETCH(int, errors);
        QFETCH(bool, scanning);
        QFETCH(bool, written);
        FakeOtdrController controller;
        controller.scanning = scanning;
        FakeOtdrConfiguration configuration;
        configuration.setWavelength(1550);
        configuration.setErrors(AbstractOtdrConfiguration::Errors(errors));
        QCOMPARE(controller.write(nullConfiguration ? nullptr : &configuration), written);
        // The fake logs the wavelength it was given, so a passed write shows as
        // writeConfiguration(1550). A refused one must leave the log empty, not just return false.
        QCOMPARE(controller.calls(), written ? QStringList{"writeConfiguration(1550)"} : QStringList());
    }

    void readIsGuarded_data()
    {
        QTest::addColumn<bool>("nullBuffer");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("result");
        // A bad argument gives -1, which keeps it apart from 0, the valid result of asking for no
        // samples.
        QTest::newRow("null buffer") << true << 4 << -1;
        QTest::newRow("negative count") << false << -1 << -1;
        QTest::newRow("zero") << false << 0 << 0;
        QTest::newRow("four") << false << 4 << 4;
    }
    void readIsGuarded()
    {
        QFETCH(bool, nullBuffer);
        QFETCH(int, count);
        QFETCH(int, result);
        FakeOtdrController controller;
        // Filled with 10 so that copying and adding can be told apart afterwards.
        quint32 buffer32[4] = {10, 10, 10, 10};
        quint64 buffer64[4] = {10, 10, 10, 10};
        QCOMPARE(controller.read(nullBuffer ? nullptr : buffer32, count), result);
        QCOMPARE(controller.readAndAccumulate(nullBuffer ? nullptr : buffer32, count), result);
        QCOMPARE(controller.readAndAccumulate(nullBuffer ? nullptr : buffer64, count), result);
        if (result < 0) {
            QVERIFY(controller.calls().isEmpty());
        } else if (count == 4) {
            // read copies 0..3, the 32-bit accumulation adds 0..3 again.
            QCOMPARE(buffer32[3], 6u);
            QCOMPARE(buffer64[3], quint64(13));
        }
        // The cast picks the overload that reads a configuration; a bare nullptr would not say
        // which read() is meant.
        QVERIFY(!controller.read(static_cast<AbstractOtdrConfiguration*>(nullptr)));
    }

    void saverRestoresWhatItFound()
    {
        FakeOtdrController controller;
        controller.powerUp();
        controller.hardware().setWavelength(1310);
        // Leaves powering up out of the log, so that the first entry checked below comes from the
        // outer saver.
        controller.clearCalls();
        {
            ControllerStateSaver outer(&controller);
            controller.enable();
            FakeOtdrConfiguration other;
            other.setWavelength(1550);
            controller.write(&other);
            {
                // Saves on top of the outer state: powered, enabled and 1550 nm. Its end must
                // bring back these values and not those of the outer saver.
                ControllerStateSaver inner(&controller);
                controller.powerDown();
                // A saver without a controller does nothing, neither here nor when it is
                // destroyed.
                ControllerStateSaver none(nullptr);
            }
            QVERIFY(controller.isPowered());
            QCOMPARE(controller.hardware().wavelength(), 1550);
        }
        // The outer saver found power on, enable off and 1310 nm, so the enable() and the write
        // made inside its block are both undone.
        QVERIFY(controller.isPowered());
        QVERIFY(!controller.isEnabled());
        QCOMPARE(controller.hardware().wavelength(), 1310);
        QVERIFY(!controller.canRestoreConfiguration());
        QCOMPARE(controller.calls().first(), QStringLiteral("createConfiguration"));
        // The configuration is written last, after power and enable have been put back.
        QCOMPARE(controller.calls().last(), QStringLiteral("writeConfiguration(1310)"));
    }

    void saveFailsWhenTheConfigurationCannotBeRead()
    {
        FakeOtdrController controller;
        controller.failReadConfiguration = true;
        QVERIFY(!controller.saveState());
        // A failed save must leave nothing on the stack, or a later restore would apply a state
        // that was not fully read.
        QVERIFY(!controller.canRestoreConfiguration());
        QVERIFY(!controller.restoreState());
    }

    void restoreWhileScanningKeepsTheState()
    {
        FakeOtdrController controller;
        QVERIFY(controller.saveState());
        controller.scanning = true;
        controller.clearCalls();
        QVERIFY(!controller.restoreState());
        // The refusal comes before any hardware call, and the saved state stays available for the
        // second attempt after the scan.
        QVERIFY(controller.calls().isEmpty());
        QVERIFY(controller.canRestoreConfiguration());
        controller.scanning = false;
        QVERIFY(controller.restoreState());
        QVERIFY(!controller.canRestoreConfiguration());
    }

    void restoreWithoutPowerStillSetsEnable()
    {
        FakeOtdrController controller;
        controller.powerUp();
        controller.enable();
        QVERIFY(controller.saveState());
        controller.powerDown();
        controller.disable();
        controller.failPower = true;
        controller.clearCalls();
        QVERIFY(!controller.restoreState());
        // Power was saved as on but cannot be restored. Enable is still set, while no
        // configuration is written to the unpowered controller.
        QCOMPARE(controller.calls(), (QStringList{"setPowered(1)", "setEnabled(1)"}));
        QVERIFY(controller.isEnabled());
        // The state is used up even though the restore failed, unlike the refusal during a scan,
        // which keeps it.
        QVERIFY(!controller.canRestoreConfiguration());
    }

    // A controller that never had a configuration written holds one that
    // cannot be written (an invalid one): restoring puts back power and
    // enable and leaves the hardware's configuration alone, with success.
    void restoreSkipsAConfigurationNeverWritten()
    {
        FakeOtdrController controller;
        // Any error flag makes the held configuration unwritable, which stands for hardware that
        // has not been configured yet.
        controller.hardware().setErrors(AbstractOtdrConfiguration::InvalidDuration);
        QVERIFY(controller.saveState());
        FakeOtdrConfiguration dark;
        dark.setWavelength(1550);
        QVERIFY(controller.write(&dark));
        controller.clearCalls();
        QVERIFY(controller.restoreState());
        // Both are 0 because this controller was neither powered nor enabled when saved. No
        // writeConfiguration follows.
        QCOMPARE(controller.calls(), (QStringList{"setPowered(0)", "setEnabled(0)"}));
        QVERIFY(!controller.canRestoreConfiguration());
    }

    void restoreReportsAFailedWrite()
    {
        FakeOtdrController controller;
        QVERIFY(controller.saveState());
        // Set after the save, so the saved configuration is a valid one and the restore really
        // tries to write it. That failure has to reach the caller, unlike the skipped write above.
        controller.failWriteConfiguration = true;
        QVERIFY(!controller.restoreState());
    }
};

CORVANE_TEST_MAIN(TestOtdrControllerBase)
#include "tst_otdrcontrollerbase.moc"
