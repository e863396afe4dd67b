// The OLTS applet on a fake power meter and light source: the cache while
// it does not hold the meter, the light source's switch-off rules and timer,
// opening and closing, settings; then on the simulated OLTS module, loaded
// as the platform loads it, a reference taken from the absolute reading.

#include "corvane/lib/applet/olts/OltsApplet.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"
#include "corvane/lib/device/InstalledDevices.h"

#include "FakeOltsDevices.h"
#include "TestMain.h"

#include <QPluginLoader>
#include <QSignalSpy>

#include <cmath>
#include <memory>

using Corvane::OltsApplet;

namespace {

// The list sits at namespace scope because InstalledDevices takes a plain function pointer, which
// cannot carry a capture. It only borrows the devices: the fakes belong to the test object, the
// simulated module to its factory.
QList<Corvane::AbstractDevice*> installed;
QList<Corvane::AbstractDevice*> installedDevices() { return installed; }

// filter() keeps the keys that contain the text, slash included, so what comes back is one entry
// per stored wavelength, such as referencePower/1310.
QStringList referenceKeys(const Corvane::Settings& settings)
{
    return settings.allKeys().filter(QStringLiteral("referencePower/"));
}

} // namespace

class TestOltsApplet : public QObject
{
    Q_OBJECT

private:
    // The applet is declared after the devices it works on, so even implicit destruction, which
    // runs in reverse order, takes it down before them.
    std::unique_ptr<FakePowerMeter> m_meter;
    std::unique_ptr<FakeLightSource> m_source;
    std::unique_ptr<OltsApplet> m_applet;
    // Numbers the settings files, olts-1.settings, olts-2.settings and so on, so that no two
    // applets of a run share one and a saved value cannot reach the next test.
    int m_run = 0;

    Corvane::Settings freshSettings()
    {
        Corvane::Settings settings(QStringLiteral("olts-%1.settings").arg(++m_run));
        settings.setValue(QStringLiteral("name"), QStringLiteral("olts"));
        return settings;
    }

    // The applet on the settings, installed with the devices in the list.
    void install(const Corvane::Settings& settings, QList<Corvane::AbstractDevice*> devices)
    {
        // The list is filled before the applet is built, so the lookup already answers with these
        // devices whenever the applet asks for them.
        installed = devices;
        // The new applet is constructed before reset() deletes the old one, so for a moment both
        // exist when a test installs a second time.
        m_applet.reset(new OltsApplet(settings));
        m_applet->install();
        // A failing QVERIFY returns from this helper only; the calling test goes on, although Qt
        // Test has already recorded the failure.
        QVERIFY(m_applet->isInstalled());
    }

    // Open on 1310 nm with the light source on.
    void openWithSourceOn()
    {
        QVERIFY(m_applet->open());
        // The step to 1310 nm has to come before switching on: a fresh applet stands at 850 nm,
        // which the light source does not offer.
        m_applet->setWavelength(1310);
        m_applet->setLightSourceEnabled(true);
        QVERIFY(m_source->enabled);
    }

private slots:
    void initTestCase() { Corvane::InstalledDevices::setLookup(&installedDevices); }
    void cleanupTestCase() { Corvane::InstalledDevices::setLookup(nullptr); }

    void init()
    {
        m_meter.reset(new FakePowerMeter);
        m_source.reset(new FakeLightSource);
        // Each test starts installed but not open, with a meter and a source and no stored
        // wavelength or reference. Tests that need other settings or devices call install() again.
        install(freshSettings(), {m_meter.get(), m_source.get()});
    }
    void cleanup()
    {
        // The applet goes first, while the devices it may still hold are alive, and the list of
        // bare pointers is emptied last.
        m_applet.reset();
        m_source.reset();
        m_meter.reset();
        installed.clear();
    }

    void withoutMeterEverythingFallsBack()
    {
        // Replaces the applet from init() by one that finds no device at all, although the two
        // fakes still exist.
        install(freshSettings(), {});
        QVERIFY(m_applet->open());
        QVERIFY(m_applet->wavelengths().isEmpty());
        QSignalSpy changed(m_applet.get(), SIGNAL(wavelengthChanged(int)));
        m_applet->setWavelength(1310);
        // Without a meter there is no wavelength to choose: the request is dropped without a
        // signal and the value stays at 0.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_applet->wavelength(), 0);
        QVERIFY(std::isnan(m_applet->absolutePowerReading()));
        QVERIFY(std::isnan(m_applet->relativePowerReading()));
        QVERIFY(std::isnan(m_applet->MeasuredPowerReading()));
        // The reference falls back to 0 and not to NaN as the three readings above do.
        QCOMPARE(m_applet->referencePower(), 0.0);
        QVERIFY(!m_applet->isPowerMeterEnabled());

        QVERIFY(m_applet->save());
        const Corvane::Settings settings = m_applet->settings();
        QCOMPARE(settings.value(QStringLiteral("wavelength")).toInt(), 0);
        QVERIFY(settings.contains(QStringLiteral("powerMode")));
        // No wavelengths means no reference keys; wavelength and power mode are still written, so
        // saving without a meter gives a usable file.
        QCOMPARE(referenceKeys(settings), QStringList());
    }

    void wavelengthsAscendingDefaultIsLowest()
    {
        QCOMPARE(m_applet->wavelengths(), (QList<int>{850, 1310, 1550}));
        // Nothing saved yet: restore took the lowest wavelength into the cache.
        QCOMPARE(m_applet->wavelength(), 850);
        QVERIFY(m_applet->open());
        // Opening is what carries the cached wavelength to the meter.
        QCOMPARE(m_meter->current, 850);
    }

    void wavelengthWithoutSourceSwitchesItOff()
    {
        openWithSourceOn();
        // The spy is created after the source is on at 1310 nm, so the single signal counted below
        // comes from the step to 850 nm alone.
        QSignalSpy installedChanged(m_applet.get(), SIGNAL(lightSourceInstalledChanged(bool)));
        m_applet->setWavelength(850);
        QVERIFY(!m_source->enabled);
        QVERIFY(!m_applet->isLightSourceEnabled());
        QVERIFY(!m_applet->isLightSourceInstalled());
        QVERIFY(!m_applet->property("lightSourceInstalled").toBool());
        QCOMPARE(installedChanged.count(), 1);
        QCOMPARE(installedChanged.at(0).at(0).toBool(), false);
        // The source keeps its wavelength: it does not offer 850 nm.
        QCOMPARE(m_source->current, 1310);
    }

    // The bounds are milliseconds while the timeout is in seconds: 300 s gives 300000 ms at most,
    // with one second of slack below for the time the test itself takes. For the last row 3000000
    // s would be 3000000000 ms, above the 2147483647 an int can hold.
    void lightSourceTimer_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        // A timeout of 0 starts no timer, and the remaining time then reads -1, which is why both
        // bounds are -1.
        QTest::newRow("never") << 0 << -1 << -1;
        QTest::newRow("one second") << 1 << 1 << 1000;
        QTest::newRow("five minutes") << 300 << 299000 << 300000;
        // 3000000 s do not fit the timer's milliseconds: the longest wait.
        QTest::newRow("beyond the timer") << 3000000 << 2000000000 << std::numeric_limits<int>::max();
    }

    void lightSourceTimer()
    {
        QFETCH(int, seconds);
        QFETCH(int, least);
        QFETCH(int, most);
        // Here the timeout is set before the source goes on; shortTimeoutSwitchesSourceOff covers
        // the other order.
        m_applet->setLightSourceTimeout(seconds);
        openWithSourceOn();
        const qint64 remaining = m_applet->lightSourceRemainingTime();
        QVERIFY2(remaining >= least && remaining <= most, qPrintable(QString::number(remaining)));
        // The timeout reads back as it was set, even where the timer had to be cut to its longest
        // wait.
        QCOMPARE(m_applet->lightSourceTimeout(), seconds);
        // Gives a timer that is already due the chance to fire. A wait that had overflowed into
        // zero or less would switch the source off here.
        QCoreApplication::processEvents();
        QVERIFY(m_source->enabled);
        m_applet->setLightSourceEnabled(false);
        // Switching off by hand also stops the countdown.
        QCOMPARE(m_applet->lightSourceRemainingTime(), -1);
    }

    void shortTimeoutSwitchesSourceOff()
    {
        openWithSourceOn();
        // Created after the source went on, so the first entry is the switch-off by the timer.
        QSignalSpy enable(m_applet.get(), SIGNAL(lightSourceEnableChanged(bool)));
        // Changing the timeout while the source is lit starts the countdown at once, without
        // switching off and on again.
        m_applet->setLightSourceTimeout(1);
        QVERIFY(m_applet->lightSourceRemainingTime() > 0);
        // wait() returns as soon as the signal comes; the 5 s are only the limit for a 1 s timer
        // on a slow machine.
        QVERIFY(enable.wait(5000));
        QCOMPARE(enable.at(0).at(0).toBool(), false);
        QVERIFY(!m_source->enabled);
        QCOMPARE(m_applet->lightSourceRemainingTime(), -1);
    }

    void openingRestoresWavelengthSilently()
    {
        QVERIFY(m_applet->open());
        m_applet->setWavelength(1550);
        // Closing leaves 1550 nm in the applet's cache, and that is the value the next opening has
        // to bring back.
        QVERIFY(m_applet->close());
        // Another user of the meter moves it meanwhile.
        m_meter->setWavelength(1310);
        m_meter->commands.clear();

        QSignalSpy wavelength(m_applet.get(), SIGNAL(wavelengthChanged(int)));
        QSignalSpy enable(m_applet.get(), SIGNAL(powerMeterEnableChanged(bool)));
        QVERIFY(m_applet->open());
        QCOMPARE(m_meter->current, 1550);
        QCOMPARE(m_source->current, 1550);
        // The meter did move, from 1310 back to 1550 nm, but the applet has shown 1550 nm
        // throughout, so no change is reported.
        QCOMPARE(wavelength.count(), 0);
        QCOMPARE(enable.count(), 1);
        QCOMPARE(enable.at(0).at(0).toBool(), true);
        QVERIFY(m_meter->enabled);
    }

    void referencesWithinToleranceAreNotWrittenBack()
    {
        Corvane::Settings settings = freshSettings();
        settings.setValue(QStringLiteral("referencePower/1310"), -10.0);
        settings.setValue(QStringLiteral("referencePower/1550"), -3.0);
        install(settings, {m_meter.get(), m_source.get()});
        // Read before opening, so this value comes from the settings and not from the meter.
        QCOMPARE(m_applet->referencePowerAtWavelength(1310), -10.0);
        m_meter->references[1310] = -10.00005; // 5e-6 relative
        m_meter->references[1550] = -3.1;
        m_meter->commands.clear();
        QVERIFY(m_applet->open());
        // Only 1550 nm is sent: -3.1 is about 3 percent away from the stored -3, far outside the
        // tolerance. 850 nm has no stored reference and gets no command either.
        QCOMPARE(m_meter->commands.filter(QStringLiteral("setReferencePower")),
                 QStringList{"setReferencePower 1550 -3"});
        // Within the tolerance the meter keeps its own figure; it is not rounded to the stored
        // one.
        QCOMPARE(m_meter->references.value(1310), -10.00005);
    }

    void closeAbortsCalibrationBeforeCaching()
    {
        QVERIFY(m_applet->open());
        m_applet->setWavelength(1310);
        // A calibration being aborted still moves the meter; the cache must
        // see where it ends up.
        connect(m_applet.get(), &OltsApplet::abortCalibration, m_meter.get(), [this] { m_meter->current = 1550; });
        QSignalSpy abort(m_applet.get(), SIGNAL(abortCalibration()));
        QVERIFY(m_applet->close());
        QCOMPARE(abort.count(), 1);
        // Had the cache been filled before the abort, it would hold 1310 nm. The connected lambda
        // runs inside the signal, so the meter is already at 1550 nm when the emission returns.
        QCOMPARE(m_applet->wavelength(), 1550);
        QVERIFY(!m_meter->enabled);
    }

    void sourceHeldElsewhereIsLeftAlone()
    {
        Corvane::Device<Corvane::ILightSource> other(m_source.get());
        QVERIFY(other.lock());
        QVERIFY(m_applet->open());
        m_applet->setWavelength(1310);
        // The two queries differ: a light source device is there, but it is not available while
        // another holder has its lock.
        QVERIFY(m_applet->isLightSourceDevice());
        QVERIFY(!m_applet->isLightSourceAvailable());
        QSignalSpy enable(m_applet.get(), SIGNAL(lightSourceEnableChanged(bool)));
        // Drops what opening and the wavelength change may have logged, so that the empty list
        // below speaks for the switch-on request alone.
        m_source->commands.clear();
        m_applet->setLightSourceEnabled(true);
        QCOMPARE(enable.count(), 0);
        QVERIFY(m_source->commands.isEmpty());
        QVERIFY(other.isLocked());
    }

    void readingsReachTheApplet()
    {
        QSignalSpy readings(m_applet.get(), SIGNAL(powerReadingChanged(qreal,qreal)));
        // A reading sent before the applet is open must not get through; the same is checked again
        // after close().
        m_meter->emitReading(-20.0, -1.0);
        QCOMPARE(readings.count(), 0);
        QVERIFY(m_applet->open());
        m_meter->emitReading(-20.0, -1.0);
        QCOMPARE(readings.count(), 1);
        QCOMPARE(readings.at(0).at(0).toDouble(), -20.0);
        QCOMPARE(m_applet->absolutePowerReading(), m_meter->absolute);
        QVERIFY(m_applet->close());
        m_meter->emitReading(-20.0, -1.0);
        QCOMPARE(readings.count(), 1);
    }

    void referenceSignalOnlyForCurrentWavelength()
    {
        QVERIFY(m_applet->open());
        m_applet->setWavelength(1310);
        QSignalSpy reference(m_applet.get(), SIGNAL(referencePowerChanged(qreal)));
        m_applet->setReferencePowerAtWavelength(1550, -4.0);
        QCOMPARE(reference.count(), 0);
        // The value still reaches the meter; only the signal is held back, because it reports the
        // reference at the current wavelength.
        QCOMPARE(m_meter->references.value(1550), -4.0);
        m_applet->setReferencePowerAtWavelength(1310, -2.0);
        QCOMPARE(reference.count(), 1);
        QCOMPARE(m_applet->referencePower(), -2.0);
    }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("absolute") << int(OltsApplet::Absolute);
        QTest::newRow("relative") << int(OltsApplet::Relative);
    }

    void settingsRoundTrip()
    {
        QFETCH(int, mode);
        QVERIFY(m_applet->open());
        m_applet->setWavelength(1550);
        m_applet->setPowerMode(OltsApplet::PowerMode(mode));
        m_applet->setReferencePower(-7.25f);
        // -0.1 has no exact float form, so the checks below compare with qreal(-0.1f), the float
        // widened, and not with the double -0.1, which differs from about the eighth digit on.
        m_applet->setReferencePowerAtWavelength(850, -0.1f);
        QVERIFY(m_applet->close());
        QVERIFY(m_applet->save());
        const Corvane::Settings settings = m_applet->settings();
        // One key for each of the three wavelengths, including 1310 nm, for which the test set
        // nothing.
        QCOMPARE(referenceKeys(settings).size(), 3);

        // A new meter knows none of the references above, so whatever it holds after open() has
        // come through the settings.
        FakePowerMeter meter;
        install(settings, {&meter});
        QCOMPARE(int(m_applet->powerMode()), mode);
        QCOMPARE(m_applet->property("powerMode").value<OltsApplet::PowerMode>(), OltsApplet::PowerMode(mode));
        QCOMPARE(m_applet->wavelength(), 1550);
        QCOMPARE(m_applet->referencePower(), qreal(-7.25f));
        QCOMPARE(m_applet->referencePowerAtWavelength(850), qreal(-0.1f));
        QVERIFY(m_applet->open());
        QCOMPARE(meter.references.value(850), qreal(-0.1f));
        QCOMPARE(meter.current, 1550);
    }

    void firstMeterOnlyAndNoTakeOver()
    {
        FakePowerMeter second({1625});
        m_applet->handleDeviceInstalled(&second);
        QCOMPARE(m_applet->wavelengths(), (QList<int>{850, 1310, 1550}));
        QVERIFY(m_applet->open());
        m_applet->setWavelength(1310);
        // Removing a device the applet does not use must leave its wavelength and its meter alone.
        m_applet->handleDeviceUninstalled(&second);
        QCOMPARE(m_applet->wavelength(), 1310);

        // The applet is still open here, so removal has to give up the lock without a close()
        // before it.
        m_applet->handleDeviceUninstalled(m_meter.get());
        QVERIFY(m_applet->wavelengths().isEmpty());
        QVERIFY(std::isnan(m_applet->absolutePowerReading()));
        // The lock went back with the device.
        Corvane::Device<Corvane::IPowerMeter> other(m_meter.get());
        QVERIFY(other.lock());
        // The second meter is not taken over when the first goes.
        QVERIFY(m_applet->wavelengths().isEmpty());
    }

    void simulatedModuleReferenceGivesZeroRelative()
    {
        QPluginLoader loader(QStringLiteral(SIM_OLTS_PLUGIN));
        // The cast yields null both when the plugin did not load and when it is no device factory;
        // the next line then prints the loader's own error text.
        auto* factory = qobject_cast<Corvane::IDeviceFactory*>(loader.instance());
        QVERIFY2(factory, qPrintable(loader.errorString()));
        Corvane::Settings settings(QStringLiteral("simolts.settings"));
        // The noise sets the tolerance further down: the reference may be off by 0.02 one way and
        // a later reading by 0.02 the other, which makes 0.04 at most, plus 1e-9 for rounding.
        settings.setValue(QStringLiteral("noise"), 0.02);
        settings.setValue(QStringLiteral("readingInterval"), 20);
        QVERIFY(factory->create(settings));
        Corvane::AbstractDevice* module = factory->device();
        QVERIFY(module);
        install(freshSettings(), {module});
        QVERIFY(m_applet->isLightSourceDevice());
        QCOMPARE(m_applet->wavelengths(), (QList<int>{850, 1300, 1310, 1490, 1550}));

        QVERIFY(m_applet->open());
        QVERIFY(m_applet->isPowerMeterEnabled());
        m_applet->setWavelength(1310);
        QVERIFY(m_applet->toggleLightSourceEnabled());
        QSignalSpy readings(m_applet.get(), SIGNAL(powerReadingChanged(qreal,qreal)));
        QVERIFY(readings.wait(5000));
        const qreal lit = readings.last().at(0).toDouble();
        QVERIFY2(lit > -10.0 && lit < -7.0, qPrintable(QString::number(lit)));
        m_applet->setReferencePower(m_applet->absolutePowerReading());
        for (int i = 0; i < 5; ++i) {
            // Emptied before each wait, so that last() is a reading made after the reference was
            // taken.
            readings.clear();
            QVERIFY(readings.wait(5000));
            QVERIFY2(std::abs(readings.last().at(1).toDouble()) <= 0.04 + 1e-9,
                     qPrintable(QString::number(readings.last().at(1).toDouble())));
            QVERIFY(std::abs(m_applet->relativePowerReading()) <= 0.04 + 1e-9);
        }
        // The source off: the meter sees the dark level.
        m_applet->setLightSourceEnabled(false);
        readings.clear();
        QVERIFY(readings.wait(5000));
        QVERIFY(readings.last().at(0).toDouble() < -60.0);
        QVERIFY(m_applet->close());
        // The applet must let go of the module before the factory destroys it; cleanup() would
        // come too late for that.
        m_applet.reset();
        factory->destroy();
    }
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
CORVANE_TEST_MAIN(TestOltsApplet)
#include "tst_oltsapplet.moc"
