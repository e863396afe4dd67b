// The OTDR device plug-in as a host reaches it: its two entry points, the
// factory behind "com.vexo.IDeviceFactory", the default settings written on
// the rebuild marker (and shipped beside the plug-in), and the controller
// calibration read back through the controller.

#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrDevice.h"
#include "tessary/lib/device/otdr/OtdrLiveFiberDetector.h"
#include "tessary/lib/device/otdr/OtdrProcessor.h"
#include "tessary/lib/device/otdr/ThermalCompensator.h"

#include "../platform/LogCapture.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QPointer>
#include <QSettings>

#include <cstdio>
#include <limits>

namespace {

using InstanceFunction = QObject* (*)();
using VerificationFunction = const char* (*)();

QLibrary& library()
{
    static QLibrary plugin(QStringLiteral(PULSEDRIVE));
    return plugin;
}

QObject* pluginInstance()
{
    const auto function = reinterpret_cast<InstanceFunction>(library().resolve("qt_plugin_instance"));
    return function ? function() : nullptr;
}

QString markerPath()
{
    return Corvane::systemPath(QStringLiteral("/etc/tessary/debug/rebuildDeviceSettings"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keys below @p prefix (a key or group followed by a slash).
int countBelow(const QStringList& keys, const QString& prefix)
{
    int count = 0;
    for (const QString& key : keys)
        count += key.startsWith(prefix) ? 1 : 0;
    return count;
}

// Every key and value of an INI file, as the settings layer reads it.
QVariantMap contents(const QString& path, const QStringList& skipped = {})
{
    QSettings file(path, QSettings::IniFormat);
    QVariantMap map;
    const QStringList keys = file.allKeys();
    for (const QString& key : keys) {
        if (!skipped.contains(key))
            map.insert(key, file.value(key));
    }
    return map;
}

using ChannelMap = QHash<int, int>;
using DebugFiles = QMap<QString, QByteArray>;

QString debugPath(const QString& name)
{
    return Corvane::systemPath(QStringLiteral("/etc/tessary/debug/") + name);
}

// Replaces a file as an editor's save does: a new file renamed over it.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    const QString temporary = path + QStringLiteral(".new");
    writeFile(temporary, bytes);
    QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
}

// The processor's options in one line: mean, negative values, cutoff, launch.
QString options(const Tessary::OtdrProcessor* processor)
{
    if (!processor)
        return QStringLiteral("no processor");
    return QStringLiteral("mean %1 negative %2 cutoff %3 launch %4 %5")
        .arg(processor->meanLocation())
        .arg(processor->negativeValueMethod())
        .arg(processor->baselineCutoffMethod())
        .arg(double(processor->launchStartLocation()))
        .arg(double(processor->launchEndLocation()));
}

QList<int> pointsOf(const Corvane::LinearInterpolator<int, float>& curve)
{
    QList<int> xs;
    for (const auto& point : curve.points())
        xs.append(point.x);
    return xs;
}

} // namespace

class TestOtdrDeviceFactory : public QObject
{
    Q_OBJECT

private:
    QPointer<QObject> m_root;
    int m_files = 0;

    Corvane::IDeviceFactory* factory()
    {
        if (!m_root)
            m_root = pluginInstance();
        return qobject_cast<Corvane::IDeviceFactory*>(m_root);
    }

    Tessary::OtdrDevice* device() { return qobject_cast<Tessary::OtdrDevice*>(factory()->device()); }

    Tessary::OtdrProcessor* processor()
    {
        Tessary::OtdrDevice* otdr = device();
        Corvane::OtdrProcessorManager* manager = otdr ? otdr->processorManager() : nullptr;
        return manager ? dynamic_cast<Tessary::OtdrProcessor*>(manager->updateProcessor()) : nullptr;
    }

    Tessary::OtdrController* controller()
    {
        Tessary::OtdrDevice* otdr = device();
        return otdr ? otdr->otdrController() : nullptr;
    }

    // A settings file of its own for each use, holding @p values.
    QString settingsFile(const QVariantMap& values = {})
    {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("otdr-%1.settings").arg(++m_files));
        Corvane::Settings settings(path);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        return path;
    }

    void setMarker(bool present)
    {
        if (present)
            writeFile(markerPath(), "system\n OTDR \n");
        else
            QFile::remove(markerPath());
    }

private slots:
    void initTestCase() { QVERIFY2(library().load(), qPrintable(library().errorString())); }

    void init() { setMarker(false); }

    void cleanup()
    {
        delete m_root.data();
        setMarker(false);
        for (const char* name : {"mean", "negative", "baseline-cutoff", "launch"})
            QFile::remove(debugPath(QLatin1String(name)));
    }

    void entryPoints()
    {
        QObject* first = pluginInstance();
        QVERIFY(first);
        QCOMPARE(pluginInstance(), first);
        QVERIFY(!first->parent());
        QCOMPARE(first->metaObject()->className(), "Tessary::OtdrDeviceFactory");
        QVERIFY(first->qt_metacast("com.vexo.IFactory"));
        QVERIFY(first->qt_metacast("com.vexo.IDeviceFactory"));
        QVERIFY(first->qt_metacast("Corvane::AbstractDeviceFactory"));
        const QPointer<QObject> guard = first;
        delete first;
        QVERIFY(guard.isNull());
        QObject* second = pluginInstance();
        QVERIFY(second);
        QCOMPARE(pluginInstance(), second);
        m_root = second;

        const auto verification =
            reinterpret_cast<VerificationFunction>(library().resolve("qt_plugin_query_verification_data"));
        QVERIFY(verification);
        QCOMPARE(QByteArray(verification()), QByteArray("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.7.3\n"
                                                        "debug=false\nbuildkey=arm linux oe-g++ full-config"));
    }

    void createBuildsOneDevice()
    {
        QVERIFY(factory());
        QVERIFY(!factory()->settings().isValid());
        QVERIFY(!factory()->device());

        const QString file = settingsFile({{QStringLiteral("name"), QStringLiteral("otdr")}});
        LogCapture log;
        QVERIFY(factory()->create(Corvane::Settings(file)));
        Tessary::OtdrDevice* otdr = device();
        QVERIFY(otdr);
        QVERIFY(factory()->create(Corvane::Settings(settingsFile())));
        QCOMPARE(device(), otdr);
        QCOMPARE(log.startingWith(QStringLiteral("creating device:")), QStringList{"creating device: otdr"});

        // The factory's settings are the device's file.
        Corvane::Settings shared = factory()->settings();
        QCOMPARE(shared.fileName(), otdr->settings().fileName());
        shared.setValue(QStringLiteral("serial"), QStringLiteral("A-17"));
        QCOMPARE(otdr->settings().value(QStringLiteral("serial")).toString(), QStringLiteral("A-17"));

        const QPointer<Tessary::OtdrDevice> guard = otdr;
        factory()->destroy();
        factory()->destroy();
        QVERIFY(guard.isNull());
        QCOMPARE(log.startingWith(QStringLiteral("destroying device:")),
                 QStringList{"destroying device: otdr address -1"});
        QVERIFY(!factory()->settings().isValid());
    }

    void deletingTheFactoryDeletesItsDevice()
    {
        QVERIFY(factory()->create(Corvane::Settings(settingsFile())));
        const QPointer<Tessary::OtdrDevice> otdr = device();
        const QPointer<Tessary::OtdrController> hardware = controller();
        QVERIFY(otdr && hardware);
        delete m_root.data();
        QVERIFY(otdr.isNull());
        QVERIFY(hardware.isNull());
    }

    void rebuildWritesTheDefaults()
    {
        const QString file = settingsFile({{QStringLiteral("path"), QStringLiteral("/usr/lib/tessary/devices/otdr0")},
                                           {QStringLiteral("name"), QStringLiteral("otdr")},
                                           {QStringLiteral("model"), QStringLiteral("OT-1")},
                                           {QStringLiteral("unrelated/key"), 7}});
        setMarker(true);
        LogCapture log;
        QVERIFY(factory()->create(Corvane::Settings(file)));
        QVERIFY(log.contains(QStringLiteral("regenerating settings...")));
        Corvane::Settings settings = factory()->settings();
        settings.sync();
        const QStringList keys = settings.keys();

        // The host's keys stay: the platform picks the channel from "path"
        // and unloads the plug-in by "name".
        QCOMPARE(settings.value(QStringLiteral("path")).toString(), QStringLiteral("/usr/lib/tessary/devices/otdr0"));
        QCOMPARE(settings.value(QStringLiteral("name")).toString(), QStringLiteral("otdr"));
        QVERIFY(!keys.contains(QStringLiteral("model")));
        QVERIFY(!keys.contains(QStringLiteral("unrelated/key")));

        QCOMPARE(countBelow(keys, QStringLiteral("config/")), 5);
        QCOMPARE(countBelow(keys, QStringLiteral("singlemode/")), 6 + 72);
        QCOMPARE(countBelow(keys, QStringLiteral("singlemode/resolutions/")), 72);
        QCOMPARE(countBelow(keys, QStringLiteral("multimode/")), 6 + 40);
        QCOMPARE(countBelow(keys, QStringLiteral("multimode/resolutions/")), 40);
        const QList<QPair<int, int>> wavelengths = {{850, 5}, {1300, 5}, {1310, 8}, {1550, 8}};
        int wavelengthKeys = 0;
        for (const auto& wavelength : wavelengths) {
            const QString prefix = QString::number(wavelength.first) + QLatin1Char('/');
            for (const char* map : {"detector/", "power/", "recoveryTimeMap/"})
                QCOMPARE(countBelow(keys, prefix + QLatin1String(map)), wavelength.second);
            const int scalars = countBelow(keys, prefix) - 3 * wavelength.second;
            QCOMPARE(scalars, 8);
            wavelengthKeys += countBelow(keys, prefix);
        }
        QCOMPARE(countBelow(keys, QStringLiteral("liveFiber/")), 6);
        QCOMPARE(keys.size(), 5 + 78 + 46 + wavelengthKeys + 6 + 2);

        QCOMPARE(settings.value(QStringLiteral("singlemode/resolutions/5000/5.000")).toDouble(), 1.0);
        QCOMPARE(settings.value(QStringLiteral("singlemode/resolutions/10000/100.000")).toDouble(), 128.0);
        QCOMPARE(settings.value(QStringLiteral("singlemode/resolutions/50/100.000")).toDouble(), 2.0);
        QCOMPARE(settings.value(QStringLiteral("multimode/resolutions/1000/10.000")).toDouble(), 1.0);
        QCOMPARE(settings.value(QStringLiteral("1550/laserChannel")).toInt(), 0);
        QCOMPARE(settings.value(QStringLiteral("1310/laserChannel")).toInt(), 1);
        QCOMPARE(settings.value(QStringLiteral("850/maximumPulsePower")).toFloat(), 0.3f);
        QCOMPARE(settings.value(QStringLiteral("1300/hiApdBias")).toFloat(), 1.1f);
        QCOMPARE(settings.value(QStringLiteral("config/thermal/slope")).toDouble(), 0.00132);
        QCOMPARE(settings.list<float>(QStringLiteral("singlemode/ranges/ft")).value(6), 30000.0f);
        QCOMPARE(settings.list<float>(QStringLiteral("singlemode/ranges/km")).size(), 9);
        QCOMPARE(settings.list<float>(QStringLiteral("multimode/ranges/mi")).size(), 7);
        QCOMPARE(settings.list<QString>(QStringLiteral("config/modes")),
                 (QList<QString>{"singlemode", "multimode"}));

        // A second rebuild writes the same file.
        const QByteArray first = readFile(file);
        QVERIFY(!first.isEmpty());
        factory()->destroy();
        QVERIFY(factory()->create(Corvane::Settings(file)));
        factory()->settings().sync();
        QCOMPARE(readFile(file), first);
    }

    void withoutMarkerTheFileStays()
    {
        const QString file = settingsFile({{QStringLiteral("name"), QStringLiteral("otdr")},
                                           {QStringLiteral("1310/laserChannel"), 6},
                                           {QStringLiteral("unrelated/key"), 7}});
        writeFile(markerPath(), "otdr2\nsystem\n");
        const QByteArray before = readFile(file);
        QVERIFY(factory()->create(Corvane::Settings(file)));
        factory()->settings().sync();
        QCOMPARE(readFile(file), before);
    }

    // The defaults shipped beside the plug-in are what the rebuild writes.
    void shippedDefaultsAreTheGeneratorsOutput()
    {
        const QString file = settingsFile();
        setMarker(true);
        QVERIFY(factory()->create(Corvane::Settings(file)));
        factory()->settings().sync();
        const QVariantMap generated = contents(file);
        QVERIFY(generated.size() > 200);
        QCOMPARE(contents(QStringLiteral(DEFAULTS)), generated);
    }

    void calibrationFromTheDefaults()
    {
        setMarker(true);
        QVERIFY(factory()->create(Corvane::Settings(settingsFile())));
        Tessary::OtdrController* hardware = controller();
        QVERIFY(hardware);
        QCOMPARE(hardware->laserChannelMap(), (QHash<int, int>{{850, 2}, {1300, 3}, {1310, 1}, {1550, 0}}));
        QCOMPARE(hardware->amplifierChannelMap(), (QHash<int, int>{{850, 1}, {1300, 1}, {1310, 0}, {1550, 0}}));
        QCOMPARE(hardware->hiGainApdMap().value(850), 1.1f);
        QCOMPARE(pointsOf(hardware->detectorSensitivityInterpolators().value(1310)),
                 (QList<int>{10, 50, 100, 500, 1000, 5000, 10000, 20000}));
        QCOMPARE(pointsOf(hardware->outputPowerInterpolators().value(850)), (QList<int>{10, 50, 100, 500, 1000}));
        QCOMPARE(hardware->outputPowerInterpolators().value(850).map(100), 0.9f);
        QCOMPARE(hardware->recoveryTimeMap().value(1550).size(), 8);
        QVERIFY(hardware->isThermalCompensationEnabled());

        auto* compensator = qobject_cast<Tessary::LinearThermalCompensator*>(hardware->thermalCompensator());
        QVERIFY(compensator);
        QCOMPARE(compensator->parent(), hardware);
        QCOMPARE(hardware->parent(), device());
        QCOMPARE(compensator->slope(), 0.00132f);
        QCOMPARE(compensator->referenceTemperature(), 30.0f);
    }

    // A calibration file that cannot be read as a whole: the device runs on
    // the calibration shipped beside the plug-in, as on a first run, and
    // the file is not written.
    void refusedCalibrationRunsOnShippedDefaults()
    {
        const QString file = QDir::current().absoluteFilePath(QStringLiteral("refused-otdr.settings"));
        const QByteArray broken = "[1310]\nlaserChannel=7\n[unclosed\n";
        writeFile(file, broken);
        Corvane::Settings settings(file);
        QVERIFY(!Corvane::settingsRefusalReason(settings).isEmpty());
        settings.setValue(QStringLiteral("path"), QFileInfo(QStringLiteral(DEFAULTS)).absolutePath());
        QVERIFY(factory()->create(settings));
        Tessary::OtdrController* hardware = controller();
        QVERIFY(hardware);
        QCOMPARE(hardware->laserChannelMap(), (QHash<int, int>{{850, 2}, {1300, 3}, {1310, 1}, {1550, 0}}));
        QCOMPARE(pointsOf(hardware->outputPowerInterpolators().value(850)), (QList<int>{10, 50, 100, 500, 1000}));
        QVERIFY(hardware->isThermalCompensationEnabled());
        factory()->destroy();
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), broken);
    }

    void calibrationFromAHandWrittenFile_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<ChannelMap>("laserChannels");
        QTest::addColumn<float>("slope");
        QTest::addColumn<float>("reference");

        const QString single = QStringLiteral("config/wavelengths/singlemode");
        QTest::newRow("channel 2.7 truncates to 2")
            << QVariantMap{{single, 1310}, {"1310/laserChannel", 2.7}} << QHash<int, int>{{1310, 2}} << 0.0f
            << 30.0f;
        QTest::newRow("channel -1.5 truncates towards zero")
            << QVariantMap{{single, 1310}, {"1310/laserChannel", -1.5}} << QHash<int, int>{{1310, -1}} << 0.0f
            << 30.0f;
        QTest::newRow("a missing channel is -1")
            << QVariantMap{{single, 1550}} << QHash<int, int>{{1550, -1}} << 0.0f << 30.0f;
        QTest::newRow("a channel that is no number is 0")
            << QVariantMap{{single, 1310}, {"1310/laserChannel", "left"}} << QHash<int, int>{{1310, 0}} << 0.0f
            << 30.0f;
        // Beyond an int a channel stops at the largest one; NaN is no channel.
        QTest::newRow("a channel beyond an int")
            << QVariantMap{{single, 1310}, {"1310/laserChannel", 1e30}}
            << QHash<int, int>{{1310, std::numeric_limits<int>::max()}} << 0.0f << 30.0f;
        QTest::newRow("a channel of nan is 0")
            << QVariantMap{{single, 1310}, {"1310/laserChannel", "nan"}} << QHash<int, int>{{1310, 0}} << 0.0f
            << 30.0f;
        QTest::newRow("a multi-mode wavelength alone is read")
            << QVariantMap{{"config/wavelengths/multimode", 850}, {"850/laserChannel", 2}}
            << QHash<int, int>{{850, 2}} << 0.0f << 30.0f;
        QTest::newRow("thermal keys")
            << QVariantMap{{"config/thermal/slope", 0.5}, {"config/thermal/referenceTemperature", 25}}
            << QHash<int, int>() << 0.5f << 25.0f;
    }

    void calibrationFromAHandWrittenFile()
    {
        QFETCH(QVariantMap, values);
        QFETCH(ChannelMap, laserChannels);
        QFETCH(float, slope);
        QFETCH(float, reference);

        QVERIFY(factory()->create(Corvane::Settings(settingsFile(values))));
        Tessary::OtdrController* hardware = controller();
        QVERIFY(hardware);
        QCOMPARE(hardware->laserChannelMap(), laserChannels);
        auto* compensator = qobject_cast<Tessary::LinearThermalCompensator*>(hardware->thermalCompensator());
        QVERIFY(compensator);
        QCOMPARE(compensator->slope(), slope);
        QCOMPARE(compensator->referenceTemperature(), reference);
    }

    // A channel the module does not have fails every test at its wavelength
    // with "OTDR Configurtion Failed" alone: the calibration is read all the
    // same, and the log names the key and what the file holds there.
    void channelsTheModuleLacksAreNamed_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QStringList>("named");
        const QString single = QStringLiteral("config/wavelengths/singlemode");
        const QString multi = QStringLiteral("config/wavelengths/multimode");
        QTest::newRow("channels of the module")
            << QVariantMap{{single, 1550}, {"1550/laserChannel", 3}, {"1550/amplifierChannel", 1}} << QStringList();
        QTest::newRow("laser channel 99")
            << QVariantMap{{single, 1550}, {"1550/laserChannel", 99}, {"1550/amplifierChannel", 0}}
            << QStringList{"1550/laserChannel = 99 - the module's laser channels are 0 to 3; every test at 1550 nm "
                           "fails"};
        QTest::newRow("amplifier channel -1")
            << QVariantMap{{multi, 850}, {"850/laserChannel", 2}, {"850/amplifierChannel", -1}}
            << QStringList{"850/amplifierChannel = -1 - the module's amplifier channels are 0 to 1; every test at "
                           "850 nm fails"};
        QTest::newRow("amplifier channel 2, laser channel missing")
            << QVariantMap{{single, 1310}, {"1310/amplifierChannel", 2}}
            << QStringList{"1310/laserChannel is missing - the module's laser channels are 0 to 3; every test at "
                           "1310 nm fails",
                           "1310/amplifierChannel = 2 - the module's amplifier channels are 0 to 1; every test at "
                           "1310 nm fails"};
    }

    void channelsTheModuleLacksAreNamed()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QStringList, named);
        const QString file = settingsFile(values);
        LogCapture log;
        QVERIFY(factory()->create(Corvane::Settings(file)));
        QVERIFY(controller());
        QStringList told;
        for (const QString& line : log.startingWith(QStringLiteral("FAILED calibration ") + file + QStringLiteral(": ")))
            told.append(line.mid(QStringLiteral("FAILED calibration ").size() + file.size() + 2));
        QCOMPARE(told, named);
    }

    void detectorCurveIsSortedByPulseWidth()
    {
        const QString file = settingsFile({{QStringLiteral("config/wavelengths/singlemode"), 1310},
                                           {QStringLiteral("1310/detector/1000"), 0.7},
                                           {QStringLiteral("1310/detector/10"), 0.1},
                                           {QStringLiteral("1310/detector/100"), 0.4}});
        QVERIFY(factory()->create(Corvane::Settings(file)));
        const auto curve = controller()->detectorSensitivityInterpolators().value(1310);
        QCOMPARE(pointsOf(curve), (QList<int>{10, 100, 1000}));
        QCOMPARE(curve.points().at(0).y, 0.1f);
        QCOMPARE(curve.points().at(2).y, 0.7f);
        QVERIFY(controller()->outputPowerInterpolators().value(1310).isEmpty());
    }
    // Defaults: front mean (0), clipping (1), adjusted cutoff (2), no launch.
    void debugFilesSetTheProcessorOptions_data()
    {
        QTest::addColumn<DebugFiles>("files");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("warning");

        const QString defaults = QStringLiteral("mean 0 negative 1 cutoff 2 launch -1 -1");
        QTest::newRow("no files") << DebugFiles() << defaults << QString();
        QTest::newRow("back in capitals with blanks")
            << DebugFiles{{"mean", "  BACK \n"}} << "mean 1 negative 1 cutoff 2 launch -1 -1" << QString();
        QTest::newRow("comment line") << DebugFiles{{"mean", "# back\n"}} << defaults << QString();
        QTest::newRow("back below a comment") << DebugFiles{{"mean", "#\nback\n"}} << defaults << QString();
        QTest::newRow("front with carriage return")
            << DebugFiles{{"mean", "front\r\n"}, {"negative", "abs"}} << "mean 0 negative 0 cutoff 2 launch -1 -1"
            << QString();
        QTest::newRow("real") << DebugFiles{{"negative", "real\n"}} << "mean 0 negative 2 cutoff 2 launch -1 -1"
                              << QString();
        QTest::newRow("clipping is no word")
            << DebugFiles{{"negative", "clipping\n"}} << defaults
            << "invalid option: clipping  (must be real, abs or clip)";
        QTest::newRow("two words") << DebugFiles{{"baseline-cutoff", "no ne\n"}} << defaults
                                   << "invalid option: no ne  (must be none, fixed or adjusted)";
        QTest::newRow("lone line feed is an empty word")
            << DebugFiles{{"mean", "\n"}} << defaults << "invalid option:   (must be front or back)";
        QTest::newRow("empty file") << DebugFiles{{"mean", ""}, {"launch", ""}} << defaults << QString();
        QTest::newRow("none") << DebugFiles{{"baseline-cutoff", "None"}} << "mean 0 negative 1 cutoff 0 launch -1 -1"
                              << QString();
        QTest::newRow("launch start and end")
            << DebugFiles{{"launch", "12.5   40\n"}} << "mean 0 negative 1 cutoff 2 launch 12.5 40" << QString();
        QTest::newRow("launch start alone")
            << DebugFiles{{"launch", "12.5"}} << "mean 0 negative 1 cutoff 2 launch 12.5 -1" << QString();
        QTest::newRow("launch start no number")
            << DebugFiles{{"launch", "abc 40 7"}} << "mean 0 negative 1 cutoff 2 launch -1 40" << QString();
        QTest::newRow("launch line feed") << DebugFiles{{"launch", "\n"}} << defaults << QString();
    }

    void debugFilesSetTheProcessorOptions()
    {
        QFETCH(DebugFiles, files);
        QFETCH(QString, expected);
        QFETCH(QString, warning);

        for (auto it = files.constBegin(); it != files.constEnd(); ++it)
            writeFile(debugPath(it.key()), it.value());
        LogCapture log;
        QVERIFY(factory()->create(Corvane::Settings(settingsFile())));
        QCOMPARE(options(processor()), expected);
        QCOMPARE(log.startingWith(QStringLiteral("invalid option:")),
                 warning.isEmpty() ? QStringList() : QStringList{warning});
        QCOMPARE(log.startingWith(QStringLiteral("adding configuration file")).size(), 4);
        QVERIFY(log.contains(QStringLiteral("adding configuration file ") + debugPath(QStringLiteral("launch"))));
    }

    // Edits reach the running processor, also after an editor replaced the
    // file (written beside it, then renamed over it).
    void editedDebugFilesApplyAtOnce()
    {
        writeFile(debugPath(QStringLiteral("baseline-cutoff")), "fixed\n");
        writeFile(debugPath(QStringLiteral("negative")), "real\n");
        writeFile(debugPath(QStringLiteral("launch")), "7 8\n");
        QVERIFY(factory()->create(Corvane::Settings(settingsFile())));
        Tessary::OtdrProcessor* options = processor();
        QVERIFY(options);
        QCOMPARE(options->baselineCutoffMethod(), Tessary::OtdrProcessor::FixedCutoff);

        writeFile(debugPath(QStringLiteral("baseline-cutoff")), "adjusted\n");
        QTRY_COMPARE(options->baselineCutoffMethod(), Tessary::OtdrProcessor::AdjustedCutoff);
        replaceFile(debugPath(QStringLiteral("baseline-cutoff")), "fixed\n");
        QTRY_COMPARE(options->baselineCutoffMethod(), Tessary::OtdrProcessor::FixedCutoff);
        replaceFile(debugPath(QStringLiteral("baseline-cutoff")), "adjusted\n");
        QTRY_COMPARE(options->baselineCutoffMethod(), Tessary::OtdrProcessor::AdjustedCutoff);

        writeFile(debugPath(QStringLiteral("negative")), "Clip\n");
        QTRY_COMPARE(options->negativeValueMethod(), Tessary::OtdrProcessor::ClippingMethod);
        writeFile(debugPath(QStringLiteral("launch")), "\n");
        QTRY_COMPARE(options->launchEndLocation(), -1.0f);
        QCOMPARE(options->launchStartLocation(), -1.0f);
    }

    // The live-fibre check from the module's settings: one dark acquisition
    // against the receiver's dark level, so that it can see live light at
    // all (without them it makes no acquisition and passes).
    void liveFiberCheckFromTheSettings()
    {
        setMarker(true);
        QVERIFY(factory()->create(Corvane::Settings(settingsFile())));
        auto* liveFiber = qobject_cast<Tessary::OtdrLiveFiberDetector*>(device()->diagnostics().value(0));
        QVERIFY(liveFiber);
        QCOMPARE(liveFiber->parent(), device());
        QCOMPARE(liveFiber->bufferSizes(), QList<int>{4096});
        QCOMPARE(liveFiber->detectorSensitivities(), QList<float>{0.8f});
        QCOMPARE(liveFiber->thresholds(), QList<float>{0.05f});
        QCOMPARE(liveFiber->coverageFactors(), QList<float>{4.0f});
        QCOMPARE(liveFiber->darkLevel(), 40.0f);
        QCOMPARE(liveFiber->darkNoise(), 2.0f);
    }

    void processorsAndDiagnostics()
    {
        writeFile(debugPath(QStringLiteral("mean")), "front\n");
        QVERIFY(factory()->create(Corvane::Settings(settingsFile())));
        Tessary::OtdrDevice* otdr = device();
        Corvane::OtdrProcessorManager* manager = otdr->processorManager();
        QVERIFY(manager);
        Tessary::OtdrProcessor* first = processor();
        QVERIFY(first);
        QCOMPARE(manager->finishProcessor(), static_cast<Corvane::AbstractOtdrProcessor*>(first));
        QCOMPARE(manager->abortProcessor(), static_cast<Corvane::AbstractOtdrProcessor*>(first));
        const QList<Corvane::OtdrDiagnostic*> diagnostics = otdr->diagnostics();
        QCOMPARE(diagnostics.size(), 2);
        QVERIFY(qobject_cast<Corvane::LiveFiberDetector*>(diagnostics.at(0)));
        QVERIFY(qobject_cast<Corvane::ConnectorChecker*>(diagnostics.at(1)));

        QCOMPARE(diagnostics.at(1)->parent(), otdr);
        const QPointer<Corvane::OtdrDiagnostic> firstChecker = diagnostics.at(1);

        // A new build gets a new set; the earlier configurators still act
        // on the earlier processor, which the factory keeps.
        factory()->destroy();
        QVERIFY(firstChecker.isNull());
        QVERIFY(factory()->create(Corvane::Settings(settingsFile())));
        Tessary::OtdrProcessor* second = processor();
        QVERIFY(second && second != first);
        QVERIFY(device()->diagnostics().at(1) != firstChecker.data());
        writeFile(debugPath(QStringLiteral("mean")), "back\n");
        QTRY_COMPARE(second->meanLocation(), Tessary::OtdrProcessor::BackMean);
        QTRY_COMPARE(first->meanLocation(), Tessary::OtdrProcessor::BackMean);
        // Deleting the factory frees the processors after the configurators.
        delete m_root.data();
    }
};

CORVANE_TEST_MAIN(TestOtdrDeviceFactory)
#include "tst_otdrdevicefactory.moc"
