// The simulated module's scenario files: every value is checked, so that no
// NaN, endless or negative number reaches the trace the module makes.

#include "stand-ins/sim/SimScenario.h"

#include "TestMain.h"

#include <QFile>
#include <QRegularExpression>

// Each case that needs a file writes it with write() and loads it by the same name. Refused files
// must give a reason and leave the scenario alone; accepted ones need only load.
class TestSimScenario : public QObject
{
    Q_OBJECT

private:
    // Set by init() before every case and data row; write() and the loads share it.
    QString m_file;

    // False if the file cannot be opened or not all bytes are taken. The QFile closes on return,
    // so the text is out of its buffer before load() opens the file by name.
    bool write(const QByteArray& text)
    {
        QFile file(m_file);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

private slots:
    // Qt Test calls this before every data row, not just once per function. Characters outside the
    // listed set become dashes: the row "length nan" of valuesOutOfRange gets
    // valuesOutOfRange-length-nan.ini.
    void init()
    {
        // A file of each case's own: QSettings keeps what it read of a file
        // by name and notices a new content only by its size and time.
        m_file = QDir::current().filePath(QStringLiteral("%1-%2.ini")
                                              .arg(QTest::currentTestFunction(), QTest::currentDataTag())
                                              .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("-")));
        // An earlier run may have left a file of this name. Usually there is none, so the result
        // is not looked at.
        QFile::remove(m_file);
    }

    // Loads from the Qt resources built into the program, so m_file is not used. The expected
    // numbers are those of demo.ini and must change along with it.
    void builtInScenarioLoads()
    {
        Sim::OtdrScenario scenario;
        QString error;
        QVERIFY2(Sim::OtdrScenario::load(QStringLiteral(":/sim/scenarios/demo.ini"), scenario, &error),
                 qPrintable(error));
        QCOMPARE(scenario.fiber.events.size(), 3);
        QCOMPARE(scenario.fiber.attenuationByWavelength.value(1550), 0.19);
    }

    // Each row breaks one value of an otherwise sound file; the reason names
    // the value.
    void valuesOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Text the error must contain: section/key for a plain setting, "event" and a number for
        // an event's section.
        QTest::addColumn<QString>("named");
        // Qt reads "nan" and "inf" as valid doubles, so a check that the text parses does not stop
        // them; "long" in the next row is the text that does not parse.
        QTest::newRow("length nan") << QByteArray("[fiber]\nlengthKm=nan\n") << "fiber/lengthKm";
        QTest::newRow("length no number") << QByteArray("[fiber]\nlengthKm=long\n") << "fiber/lengthKm";
        // 1e300 is a finite double: neither parsing nor a test for infinity catches it, only an
        // upper limit does.
        QTest::newRow("group index huge") << QByteArray("[fiber]\ngroupIndex=1e300\n") << "fiber/groupIndex";
        // In dB, anything above 0 would send back more light than arrives.
        QTest::newRow("end reflectance positive") << QByteArray("[fiber]\nendReflectance=14\n")
                                                  << "fiber/endReflectance";
        QTest::newRow("attenuation nan") << QByteArray("[attenuation]\n1550=nan\n") << "attenuation/1550";
        QTest::newRow("attenuation huge") << QByteArray("[attenuation]\n1550=1e300\n") << "attenuation/1550";
        QTest::newRow("attenuation negative") << QByteArray("[attenuation]\n1550=-0.2\n") << "attenuation/1550";
        // Here the key is at fault, not the value: keys in this section are wavelengths and are
        // checked as well.
        QTest::newRow("negative wavelength") << QByteArray("[backscatter]\n-1550=-80\n") << "backscatter/-1550";
        QTest::newRow("wavelength no number") << QByteArray("[backscatter]\nred=-80\n") << "backscatter/red";
        QTest::newRow("backscatter infinite") << QByteArray("[backscatter]\n1310=-inf\n") << "backscatter/1310";
        // Events are counted from 1 in the reason, whatever their section is called: splice,
        // connector and bend below all give "event 1".
        QTest::newRow("event distance nan") << QByteArray("[splice]\ndistanceKm=nan\nloss=0.1\n") << "event 1";
        QTest::newRow("event distance huge") << QByteArray("[splice]\ndistanceKm=1e300\n") << "event 1";
        QTest::newRow("event loss nan") << QByteArray("[connector]\ndistanceKm=3\nloss=nan\n") << "event 1";
        // A loss for one wavelength has a key of its own, and the reason must name that key
        // besides the event.
        QTest::newRow("bend loss per wavelength huge")
            << QByteArray("[bend]\ndistanceKm=3\nloss1550=1e300\n") << "event 1: loss1550";
        // Both sides of a laser entry are checked: the wavelength in this row, the channel number
        // that serves as its key in the next.
        QTest::newRow("laser wavelength negative") << QByteArray("[lasers]\n0=-1550\n") << "lasers/0";
        QTest::newRow("laser channel no number") << QByteArray("[lasers]\nfirst=1550\n") << "lasers/first";
        QTest::newRow("temperature nan") << QByteArray("[receiver]\ntemperature=nan\n") << "receiver/temperature";
        QTest::newRow("adc bits huge") << QByteArray("[receiver]\nadcBits=1e300\n") << "receiver/adcBits";
        QTest::newRow("signal nan") << QByteArray("[receiver]\nsignal=nan\n") << "receiver/signal";
        QTest::newRow("signal huge") << QByteArray("[receiver]\nsignal=1e300\n") << "receiver/signal";
        QTest::newRow("gain infinite") << QByteArray("[receiver]\napdGain=inf\n") << "receiver/apdGain";
        QTest::newRow("gain negative") << QByteArray("[receiver]\napdGain=-1\n") << "receiver/apdGain";
        QTest::newRow("live light nan") << QByteArray("[receiver]\nliveLight=nan\n") << "receiver/liveLight";
        QTest::newRow("live light huge") << QByteArray("[receiver]\nliveLight=1e300\n") << "receiver/liveLight";
        QTest::newRow("dark negative") << QByteArray("[receiver]\ndark=-1\n") << "receiver/dark";
        QTest::newRow("time scale infinite") << QByteArray("[receiver]\ntimeScale=inf\n") << "receiver/timeScale";
        // The level is a fraction, so 2 is refused where valuesInRange_data() has 0.01 accepted.
        QTest::newRow("slow recovery level above one")
            << QByteArray("[receiver]\nrecoverySlowLevel=2\n") << "receiver/recoverySlowLevel";
        QTest::newRow("slow recovery time nan") << QByteArray("[receiver]\nrecoverySlowNs=nan\n")
                                                << "receiver/recoverySlowNs";
        QTest::newRow("recovery wander negative") << QByteArray("[receiver]\nrecoveryWander=-1\n")
                                                  << "receiver/recoveryWander";
    }

    void valuesOutOfRange()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        QVERIFY(write(text));
        // Filled before the load, so that the event count can show a change: a refused load that
        // had already put the file's own events in place would alter it.
        Sim::OtdrScenario scenario = Sim::OtdrScenario::demo();
        const int eventsBefore = scenario.fiber.events.size();
        QString error;
        // The load must fail and also say why; a refusal for some other reason does not pass the
        // check that follows.
        QVERIFY(!Sim::OtdrScenario::load(m_file, scenario, &error));
        QVERIFY2(error.contains(named), qPrintable(error));
        // The scenario given is left as it was.
        QCOMPARE(scenario.fiber.events.size(), eventsBefore);
    }

    // What a scenario may say: no reflection at the end (nan), a gainer,
    // a length of zero.
    void valuesInRange_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The one nan that is allowed. The same text is refused for lengthKm, so the check for
        // finite numbers cannot be the same for all keys.
        QTest::newRow("no end reflection") << QByteArray("[fiber]\nendReflectance=nan\n");
        // A splice can seem to gain light where the fibre behind it scatters more, so an event's
        // loss may be below zero, while an attenuation of -0.2 is refused.
        QTest::newRow("a gainer") << QByteArray("[splice]\ndistanceKm=2\nloss=-0.05\n");
        QTest::newRow("no fibre") << QByteArray("[fiber]\nlengthKm=0\n");
        // Sets every receiver key that valuesOutOfRange_data() breaks, and some more, so a limit
        // drawn too tight shows here. A temperature below zero and a noise of zero are both sound.
        QTest::newRow("every receiver value") << QByteArray("[receiver]\ntemperature=-20\nadcBits=16\ndark=10\n"
                                                            "noise=0\napdGain=30\nsignal=1000\nliveLight=5\n"
                                                            "timeScale=1\nseed=99\nrecoveryLevel=0.1\n"
                                                            "recoveryNs=20\nrecoverySlowLevel=0.01\n"
                                                            "recoverySlowNs=200\nrecoveryWander=1\n");
    }

    // Only the success of the load is checked, not the values it read; on failure the error tells
    // which one was refused.
    void valuesInRange()
    {
        QFETCH(QByteArray, text);
        QVERIFY(write(text));
        Sim::OtdrScenario scenario;
        QString error;
        QVERIFY2(Sim::OtdrScenario::load(m_file, scenario, &error), qPrintable(error));
    }
};

CORVANE_TEST_MAIN(TestSimScenario)
#include "tst_simscenario.moc"
