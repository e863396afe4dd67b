// The system applet plug-in "setupdeck": its entry points and the country
// names it reads when loaded, what its factory builds, the default settings
// that the rebuild marker writes and the built tree ships, the system clock
// set through the built tree's clock stand-in, the screen brightness on the
// simulated display daemon, and the default style sheet watched on disk.

#include "DisplayPlatform.h"
#include "SimBus.h"
#include "UiHarness.h"
#include "WideText.h"

#include "corvane/lib/applet/system/CountryListModel.h"
#include "corvane/lib/applet/system/DistanceUnitsListModel.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/FileSystemPlace.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/plugin/IAppletFactory.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/FiberListModel.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/plugins/systemapplet/SystemApplet.h"
#include "tessary/plugins/systemapplet/SystemAppletPlugin.h"
#include "tessary/plugins/systemapplet/SystemScreens.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include "corvane/lib/core/FileWatcher.h"
#include <QLibrary>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <memory>

using namespace Corvane;
using Tessary::SystemApplet;
using Tessary::SystemAppletPlugin;
using Tessary::SystemAppletPluginHelper::StyleSheetWatcher;
using Tessary::Test::LogCapture;
using Tessary::Test::UiHarness;

namespace {

// The path as the applet knows it, without the test root. Settings and setStyleFileName() take it
// bare, while a test that touches the file on disk puts it through rootPath() first.
const QString DefaultStyle = QStringLiteral("/usr/share/tessary/styles/default.qss");

// Plain joining with no separator added, so the path passed in must begin with a slash. The tests
// write their files under this root and leave the built tree as it is.
QString rootPath(const QString& path)
{
    return Test::Environment::instance()->root() + path;
}

// The counterpart of rootPath() for the tree that the build made. Tests read from it, run its load
// command or copy its files into the root; an empty path gives the tree itself.
QString builtPath(const QString& path)
{
    return Test::Environment::builtTree() + path;
}

// Makes missing parent folders, then writes through QSaveFile, which fills a temporary file and
// renames it over the target on commit(). An existing file is therefore replaced by a new one
// rather than changed, and the style sheet test uses this to imitate a replacement by rename.
// False comes back if opening, the full write or the commit fails.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

// Writes in place, as an editor that keeps the file does.
bool overwriteFile(const QString& path, const QByteArray& contents)
{
    // Truncating keeps the same file on disk but leaves it empty for a moment before the new text
    // arrives. A watcher may report that moment too, so tests poll for the final style instead of
    // checking once. A missing file is created, but its folder is not.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

bool writeScript(const QString& path, const QByteArray& body)
{
    // The permissions come second because the target exists under its final name only after
    // writeFile() has committed it. Without the execute bit the applet could not start the script.
    return writeFile(path, "#!/bin/sh\n" + body)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker text keeps a missing file apart from an empty one, so a test that expects empty
    // contents fails if the file has gone. It also turns into 0 under toInt(), which the check on
    // the process number in hangingDateIsKilled() catches.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QString markerPath()
{
    return rootPath(QStringLiteral("/etc/tessary/debug/rebuildAppletSettings"));
}

QString clockLog()
{
    return rootPath(QStringLiteral("/var/log/clock.log"));
}

QStringList clockRequests()
{
    QFile file(clockLog());
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The applet settings as the host's loader leaves them before create().
Settings loaderSettings()
{
    // The file is removed before Settings opens it, so keys that an earlier test stored there do
    // not come back.
    const QString file = rootPath(QStringLiteral("/etc/tessary/applets/system.settings"));
    QFile::remove(file);
    QDir().mkpath(QFileInfo(file).path());
    Settings settings(file);
    settings.setValue(QStringLiteral("path"), rootPath(QStringLiteral("/usr/lib/tessary/applets/system")));
    settings.setValue(QStringLiteral("name"), QStringLiteral("system"));
    settings.setValue(QStringLiteral("targets"), QStringLiteral("corvane"));
    return settings;
}

struct DefaultKey
{
    // An invalid value marks a key that must exist but whose content is a place object; the loops
    // then skip the comparison and the tests look at the place through placeValue().
    const char* key;
    QVariant value;
};

// The applet keys of the defaults with the type each is written with.
QList<DefaultKey> appletDefaults()
{
    // The C++ types matter here. rebuildWritesTheDefaults() compares the type as well as the
    // value, so 0.8 must be a double and "paths/placeGroups" a single string, not a list. The keys
    // are also compared as a complete set, so a new default in the plug-in needs a row here.
    return {
        {"fibers/singlemode", QStringLiteral("/usr/share/tessary/singlemode.fiberlist")},
        {"fibers/multimode", QStringLiteral("/usr/share/tessary/multimode.fiberlist")},
        {"style", DefaultStyle},
        {"paths/internalStorage", QStringLiteral("/media/mmc/data")},
        {"paths/lastDirectory", QString()},
        {"paths/lastPlace", QVariant()},
        {"paths/defaultDirectory", QStringLiteral("/media/mmc/data")},
        {"paths/defaultPlace", QVariant()},
        {"distanceUnits/current", QStringLiteral("km")},
        {"date/format", QStringLiteral("d/M/yy")},
        {"time/format", QStringLiteral("h:mm ap")},
        {"distanceUnits/available/fullName", QStringList{"meters", "kilometers", "feet", "kilofeet", "miles"}},
        {"distanceUnits/available/abbreviated", QStringList{"m", "km", "ft", "kf", "mi"}},
        {"paths/placeGroups", QStringLiteral("/media")},
        {"display/brightness", QVariant(0.8)},
    };
}

// The order counts: the first entry must equal the default "date/format" (here "d/M/yy"), and the
// same goes for the time formats below. Both lists are compared in sequence with what the UI
// settings hold.
const QStringList DateFormats = {"d/M/yy", "M/d/yy", "d MMM", "MMM d", "ddd MMM d", "ddd d MMM"};
const QStringList TimeFormats = {"h:mm ap", "h:mm"};

FileSystemPlace placeValue(const QVariant& value)
{
    // The stored type is checked first, so a string that Qt might convert is not taken for a
    // place. Another type gives an empty place, which makes a following check on name or path
    // fail. A test that expects an empty place has to check the type itself.
    return value.userType() == qMetaTypeId<FileSystemPlace>() ? value.value<FileSystemPlace>() : FileSystemPlace();
}

} // namespace

// The slots share the files below the test root, "ui.settings" in the working directory, the
// application's style sheet and the simulated bus. init() and cleanup() bring the common ones back
// to a known state around each slot or data row; a test that uses further files removes or
// rewrites them itself.
class TestSystemAppletPlugin : public QObject
{
    Q_OBJECT

private:
    Tessary::Test::SimBus m_bus;
    // Remembers whether the simulated bus came up. The brightness tests skip themselves when it
    // did not, while the rest run without it.
    bool m_busStarted = false;
    // Owns the plug-in object and through it the applet, which is its child. Resetting this
    // pointer therefore deletes both.
    std::unique_ptr<SystemAppletPlugin> m_factory;

    SystemApplet* buildApplet()
    {
        // Builds the applet as the host does, through create(). The returned pointer stays owned
        // by m_factory, so it is valid until destroy(), the next call here or cleanup(). Null
        // means that create() refused or that the applet is of another class.
        m_factory.reset(new SystemAppletPlugin);
        if (!m_factory->create(loaderSettings()))
            return nullptr;
        return qobject_cast<SystemApplet*>(m_factory->applet());
    }

    // A system applet of its own settings, with or without a clock device.
    static std::unique_ptr<SystemApplet> clockApplet(const QByteArray& device = QByteArrayLiteral("/dev/rtc"))
    {
        // Removing the file first keeps one data row from reading what the row before it saved,
        // such as a brightness. No plug-in and no defaults are involved, so a key that the test
        // does not set is missing. The caller owns the applet.
        QFile::remove(rootPath(QStringLiteral("/clock.settings")));
        std::unique_ptr<SystemApplet> applet(new SystemApplet(Settings(rootPath(QStringLiteral("/clock.settings")))));
        applet->setRealtimeClockDevice(device);
        return applet;
    }

private slots:
    void initTestCase()
    {
        // The result is stored, not verified: a failure in initTestCase() would stop the whole
        // run, including the tests that need no bus.
        m_busStarted = m_bus.start();
        FileSystemPlace::registerMetaType();
        // The country table that the plug-in reads when it is loaded.
        QVERIFY(writeFile(rootPath(QStringLiteral("/usr/share/zoneinfo/iso3166.tab")),
                          "# ISO 3166 alpha-2 country codes\nAD\tAndorra\nZZ\n"));
        // init() copies these two commands before each test. Checking them here stops the run at
        // once, with the name of the missing command, instead of failing in test after test.
        for (const char* command : {"/bin/date", "/sbin/hwclock"})
            QVERIFY2(QFile::exists(builtPath(QLatin1String(command))), command);
    }

    void init()
    {
        // Without the marker the plug-in does not rebuild settings, so a test that wants a rebuild
        // has to write the marker itself.
        QFile::remove(markerPath());
        // "ui.settings" lies in the working directory and may have been left as a file or as a
        // folder. remove() deals with the first and rmdir() with the second, which works on an
        // empty folder; the call that does not fit simply fails.
        QFile::remove(QStringLiteral("ui.settings"));
        QDir().rmdir(QStringLiteral("ui.settings"));
        QFile::remove(clockLog());
        for (const char* command : {"/bin/date", "/sbin/hwclock"}) {
            const QString target = rootPath(QLatin1String(command));
            QFile::remove(target);
            QDir().mkpath(QFileInfo(target).path());
            QVERIFY(QFile::copy(builtPath(QLatin1String(command)), target));
        }
    }

    void cleanup()
    {
        m_factory.reset();
        // The style sheet belongs to the application and outlasts the applet. It is cleared after
        // the factory has gone, when no applet or watcher of that factory is left to set it again.
        qApp->setStyleSheet(QString());
    }

    // --- The plug-in -----------------------------------------------------------

    void pluginEntryPoints()
    {
        // This is the state before the library is loaded, which makes the later check meaningful.
        // The slot depends on nothing earlier in the process having read the country table, so it
        // stands first among the tests.
        QVERIFY(CountryListModel::countryName(QStringLiteral("AD")).isEmpty());
        QLibrary library(QStringLiteral(SETUPDECK_PLUGIN));
        // Keeps the library mapped until the process ends, so that the resolved functions and the
        // objects made by its code stay usable whatever happens to the loader objects.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        // Loading made the process's country names from the root's table.
        QCOMPARE(CountryListModel::countryName(QStringLiteral("AD")), QStringLiteral("Andorra"));
        QCOMPARE(CountryListModel::countryCode(QStringLiteral("Andorra")), QStringLiteral("AD"));

        using Instance = QObject* (*)();
        // resolve() gives an untyped function pointer, which must be cast to the exact signature
        // before the call. A missing symbol gives null, hence the check before use.
        const auto instance = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
        QVERIFY(instance);
        // A QPointer turns null when its object is deleted. The entry point is expected to hand
        // out one shared object until that is deleted, and then to make a new one.
        QPointer<QObject> first = instance();
        QVERIFY(first);
        QCOMPARE(instance(), first.data());
        QCOMPARE(first->metaObject()->className(), "Tessary::SystemAppletPlugin");
        QVERIFY(qobject_cast<IAppletFactory*>(first));
        QVERIFY(!first->parent());
        // The name is a mark on the first object. A new object could land at the same address, so
        // comparing pointers would prove nothing; the empty name of the second one shows that it
        // really is new.
        first->setObjectName(QStringLiteral("first"));
        delete first.data();
        QPointer<QObject> second = instance();
        QVERIFY(second);
        QCOMPARE(second->objectName(), QString());
        QCOMPARE(instance(), second.data());

        using Text = const char* (*)();
        const auto verification = reinterpret_cast<Text>(library.resolve("qt_plugin_query_verification_data"));
        QVERIFY(verification);
        QCOMPARE(QByteArray(verification()), QByteArray("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=4.7.3\n"
                                                        "debug=false\nbuildkey=arm linux oe-g++ full-config"));

        // The loader reads this metadata from the library file without creating an instance, so
        // the interface identifier is checked apart from the entry points above.
        QPluginLoader loader(QStringLiteral(SETUPDECK_PLUGIN));
        QCOMPARE(loader.metaData().value(QStringLiteral("IID")).toString(), QStringLiteral("com.vexo.IAppletFactory"));
    }

    // A folder where the UI settings belong is left alone: the applet runs
    // on the shipped UI defaults and the log says why.
    void uiSettingsThatAreAFolderRunOnDefaults()
    {
        // The marker asks for a rebuild, which would normally write the UI settings as well. The
        // test thus shows that even then nothing is put into the folder.
        QVERIFY(writeFile(markerPath(), "system\n"));
        QVERIFY(QDir().mkdir(QStringLiteral("ui.settings")));
        Settings settings = loaderSettings();
        // Writes the loader's keys to disk before create(), as they would be when the host hands
        // the settings over.
        settings.sync();

        LogCapture log("core");
        SystemAppletPlugin factory;
        QVERIFY(factory.create(settings));
        QVERIFY(factory.applet());
        QVERIFY2(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral(" : it is a folder - running on defaults")),
                 qPrintable(log.messages().join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo(QStringLiteral("ui.settings")).isDir());
        // Hidden entries count too, so a lock or temporary file left inside the folder would also
        // fail the test.
        QVERIFY(QDir(QStringLiteral("ui.settings")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void buildsTheApplet()
    {
        LogCapture log("applet");
        SystemApplet* applet = buildApplet();
        QVERIFY(applet);
        // This parent link is what lets the factory's deletion take the applet with it; the one
        // from the UI to the applet, checked below, continues the chain.
        QCOMPARE(applet->parent(), m_factory.get());
        QVERIFY(log.contains(QStringLiteral("creating applet: system")));
        QCOMPARE(applet->name(), QStringLiteral("system"));
        QCOMPARE(applet->realtimeClockDevice(), QByteArray("/dev/rtc"));

        auto* ui = qobject_cast<Tessary::TessaryUi*>(applet->ui());
        QVERIFY(ui);
        QCOMPARE(ui->parent(), applet);
        auto* root = qobject_cast<Tessary::SystemRootScreen*>(ui->rootScreen());
        QVERIFY(root);
        QCOMPARE(root->name(), QStringLiteral("system"));
        QVERIFY(root->mainScreen());
        QVERIFY(root->settingsScreen());
        // Exactly one watcher, and directly under the applet: a search through all levels would
        // also count one belonging to a nested object.
        QCOMPARE(applet->findChildren<StyleSheetWatcher*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        // No rebuild asked: the UI settings stay empty.
        QVERIFY(Settings(QStringLiteral("ui.settings")).allKeys().isEmpty());

        // The guard becomes null as soon as the applet is deleted. Checking it right after
        // destroy(), with no event loop run in between, shows that the deletion happens inside the
        // call and is not put off.
        QPointer<SystemApplet> guard(applet);
        m_factory->destroy();
        QVERIFY(!guard);
    }

    // Settings files that cannot be read as a whole: the applet runs on the
    // defaults shipped beside the plug-in, as on a first run (the date and
    // time formats that the clock and the Date and Time screen read among
    // them, and the storage places of the File Manager), and neither file is
    // written.
    void refusedFilesRunOnShippedDefaults_data()
    {
        QTest::addColumn<QByteArray>("broken");
        // The section before the broken line is well formed. The row shows that such a file is
        // refused as a whole, not used up to the point where it breaks.
        QTest::newRow("an unclosed section") << QByteArray("[general]\nkept=1\n[unclosed\n");
        // As an editor saves it in UTF-16: read byte by byte, it held keys
        // full of zero characters and none of the applet's own.
        QTest::newRow("UTF-16 with its byte order mark") << Corvane::Test::wideText(
            QStringLiteral("[general]\r\nkept=1\r\n[time]\r\nformat=h:mm\r\n"), 2, false, true);
    }

    void refusedFilesRunOnShippedDefaults()
    {
        QFETCH(QByteArray, broken);
        QVERIFY(writeFile(QStringLiteral("ui.settings"), broken));
        const QString appletFile = rootPath(QStringLiteral("/etc/tessary/applets/refused-system.settings"));
        QVERIFY(writeFile(appletFile, broken));
        Settings settings(appletFile);
        // Makes sure of the premise: the file really is refused. The keys set next stand for what
        // the loader adds, and "path" points into the built tree because the shipped defaults are
        // read from that folder.
        QVERIFY(!Corvane::settingsRefusalReason(settings).isEmpty());
        settings.setValue(QStringLiteral("path"), builtPath(QStringLiteral("/usr/lib/tessary/applets/system")));
        settings.setValue(QStringLiteral("name"), QStringLiteral("system"));
        settings.setValue(QStringLiteral("targets"), QStringLiteral("corvane"));

        m_factory.reset(new SystemAppletPlugin);
        QVERIFY(m_factory->create(settings));
        auto* applet = qobject_cast<SystemApplet*>(m_factory->applet());
        QVERIFY(applet);
        for (const DefaultKey& entry : appletDefaults()) {
            // Place objects have no plain value in the table and are skipped here; the default
            // place is checked by its name just below.
            if (entry.value.isValid())
                QVERIFY2(applet->settings().value(QLatin1String(entry.key)) == entry.value, entry.key);
        }
        QCOMPARE(placeValue(applet->settings().value(QStringLiteral("paths/defaultPlace"))).name(),
                 QStringLiteral("Data"));
        auto* root = qobject_cast<Tessary::SystemRootScreen*>(qobject_cast<Tessary::TessaryUi*>(applet->ui())->rootScreen());
        QVERIFY(root);
        QCOMPARE(root->settings().value(QStringLiteral("date/formats")).toStringList(), DateFormats);
        QCOMPARE(root->settings().value(QStringLiteral("time/formats")).toStringList(), TimeFormats);

        // The applet is torn down before the files are read back, so the byte comparison also
        // covers anything that would be saved on the way out.
        m_factory->destroy();
        QCOMPARE(readFile(QStringLiteral("ui.settings")), broken);
        QCOMPARE(readFile(appletFile), broken);
    }

    // --- Default settings ------------------------------------------------------

    void rebuildWritesTheDefaults()
    {
        // The marker holds one applet name per line. The line " System " must match although it
        // has spaces around it, a capital letter and another applet's name before it.
        QVERIFY(writeFile(markerPath(), "otdr\n System \n"));
        QFile::remove(rootPath(QStringLiteral("/applet.settings")));
        Settings applet(rootPath(QStringLiteral("/applet.settings")));
        // Old contents for the rebuild to deal with: "company" is not among the defaults and must
        // vanish, and "paths/placeGroups" holds a list that must become a string.
        applet.setValue(QStringLiteral("company"), QStringLiteral("old"));
        applet.setValue(QStringLiteral("paths/placeGroups"), QStringList{"/media/mmc", "/media/usb"});
        Settings ui(QStringLiteral("ui.settings"));
        // The UI file is shared with another applet, so the rebuild may not clear it. The first
        // two keys must survive, while "date/formats" has to change from "yyyy" to the six shipped
        // formats.
        ui.setValue(QStringLiteral("main/helpUrl"), QUrl(QStringLiteral("file:///otdr/help/index.html#main")));
        ui.setValue(QStringLiteral("singlemode/durations"), QVariantList{10, 30});
        ui.setValue(QStringLiteral("date/formats"), QStringList{"yyyy"});

        LogCapture log("systemapplet");
        // generateSettings() is called on a temporary plug-in, without create(), so the result
        // comes from the rebuild alone and no applet is running that could change the settings.
        SystemAppletPlugin().generateSettings(applet, ui);
        QVERIFY(log.contains(QStringLiteral("regenerating settings...")));

        QStringList expectedKeys;
        for (const DefaultKey& entry : appletDefaults()) {
            const QString key = QLatin1String(entry.key);
            expectedKeys.append(key);
            if (!entry.value.isValid())
                continue;
            const QVariant value = applet.value(key);
            // The type is checked before the value because comparing two variants may convert
            // between types: the string "0.8" could pass for the number 0.8.
            QVERIFY2(value.userType() == entry.value.userType(),
                     qPrintable(key + QStringLiteral(": ") + QLatin1String(value.typeName())));
            QCOMPARE(value, entry.value);
        }
        // Comparing the complete sorted key lists finds leftovers as well as gaps. The old
        // "company" key would show up here as one key too many.
        QStringList keys = applet.allKeys();
        keys.sort();
        expectedKeys.sort();
        QCOMPARE(keys, expectedKeys);
        QCOMPARE(applet.value(QStringLiteral("date/format")).toString(), DateFormats.first());
        QCOMPARE(applet.value(QStringLiteral("time/format")).toString(), TimeFormats.first());

        const FileSystemPlace defaultPlace = placeValue(applet.value(QStringLiteral("paths/defaultPlace")));
        QCOMPARE(defaultPlace.name(), QStringLiteral("Data"));
        QCOMPARE(defaultPlace.url().path(), QStringLiteral("/media/mmc/data"));
        // placeValue() also gives an empty place for a value of the wrong type, so the empty URL
        // on the next line proves something only together with this check.
        QVERIFY(applet.value(QStringLiteral("paths/lastPlace")).userType() == qMetaTypeId<FileSystemPlace>());
        QVERIFY(placeValue(applet.value(QStringLiteral("paths/lastPlace"))).url().isEmpty());

        // The shared UI settings: the system keys replaced, the others kept.
        QCOMPARE(ui.value(QStringLiteral("date/formats")).toStringList(), DateFormats);
        QCOMPARE(ui.value(QStringLiteral("time/formats")).toStringList(), TimeFormats);
        QCOMPARE(ui.value(QStringLiteral("main/helpUrl")).toUrl(),
                 QUrl(QStringLiteral("file:///otdr/help/index.html#main")));
        QCOMPARE(ui.value(QStringLiteral("singlemode/durations")).toList(), (QVariantList{10, 30}));
        // Four keys are expected: two kept from before, "date/formats" replaced and "time/formats"
        // added.
        keys = ui.allKeys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"date/formats", "main/helpUrl", "singlemode/durations", "time/formats"}));
    }

    void noMarkerKeepsBothFiles_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QByteArray>("appletBytes");
        QTest::addColumn<QByteArray>("uiBytes");
        QTest::newRow("no marker file") << QByteArray() << QByteArray("[General]\nuser=me\n")
                                        << QByteArray("[main]\nhelpUrl=x\n");
        QTest::newRow("empty files") << QByteArray() << QByteArray() << QByteArray();
        // Near misses that must not trigger a rebuild: another applet, a longer word that begins
        // with the name, the name behind a comment sign and the name split by a space.
        QTest::newRow("marker names others") << QByteArray("otdr\nsystems\n# system\nsys tem\n")
                                             << QByteArray("a=1\n") << QByteArray("b=2\n");
    }

    void noMarkerKeepsBothFiles()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, appletBytes);
        QFETCH(QByteArray, uiBytes);
        // A null array means that no marker is written at all. The two settings files are written
        // in any case, so a null array there gives an empty file.
        if (!marker.isNull())
            QVERIFY(writeFile(markerPath(), marker));
        const QString appletFile = rootPath(QStringLiteral("/kept-applet.settings"));
        const QString uiFile = rootPath(QStringLiteral("/kept-ui.settings"));
        QVERIFY(writeFile(appletFile, appletBytes));
        QVERIFY(writeFile(uiFile, uiBytes));
        {
            // The block makes both settings objects go away before the files are read, so a write
            // put off until destruction would be caught too. The sync() calls force out whatever
            // is pending.
            Settings applet(appletFile);
            Settings ui(uiFile);
            SystemAppletPlugin().generateSettings(applet, ui);
            applet.sync();
            ui.sync();
        }
        QCOMPARE(readFile(appletFile), appletBytes);
        QCOMPARE(readFile(uiFile), uiBytes);
    }

    void rebuiltAppletRestoresTheDefaults()
    {
        if (!Tessary::TessaryApplication::serializerFactories())
            QSKIP("no serializer registry");
        // The default settings name two fibre lists, and reading those takes the serializer from
        // this folder. It has to be known before restore() runs.
        Tessary::TessaryApplication::serializerFactories()->addPluginDirectory(
            builtPath(QStringLiteral("/usr/lib/tessary/serializer/fiberlist")));
        // The paths in the default settings are looked up below the test root, so the files they
        // name must be there before the applet is built. Old copies go first because QFile::copy()
        // does not replace a file.
        for (const char* file : {"/usr/share/tessary/singlemode.fiberlist", "/usr/share/tessary/multimode.fiberlist",
                                 "/usr/share/tessary/styles/default.qss"}) {
            const QString target = rootPath(QLatin1String(file));
            QFile::remove(target);
            QDir().mkpath(QFileInfo(target).path());
            QVERIFY2(QFile::copy(builtPath(QLatin1String(file)), target), file);
        }
        for (const char* place : {"/media/mmc/data", "/media/usb", "/media/test"})
            QVERIFY(QDir().mkpath(rootPath(QLatin1String(place))));
        // Capital letters throughout: the marker is matched without regard to case.
        QVERIFY(writeFile(markerPath(), "SYSTEM\n"));

        SystemApplet* applet = buildApplet();
        QVERIFY(applet);
        // The rebuild cleared the loader's keys but not the applet's name.
        QCOMPARE(applet->name(), QStringLiteral("system"));
        // Capturing starts after the applet is built, so only messages from restore() count. With
        // the files and folders in place it has to stay silent.
        LogCapture log("applet-system");
        QVERIFY(applet->restore());
        QVERIFY2(log.messages().isEmpty(), qPrintable(log.messages().join(QLatin1Char('\n'))));

        QCOMPARE(applet->dateFormat(), QStringLiteral("d/M/yy"));
        QCOMPARE(applet->timeFormat(), QStringLiteral("h:mm ap"));
        QCOMPARE(applet->distanceUnits(), QStringLiteral("km"));
        QCOMPARE(applet->availableDistanceUnits()->rowCount(), 5);
        QCOMPARE(applet->internalStoragePath(), QStringLiteral("/media/mmc/data"));
        QCOMPARE(applet->styleFileName(), DefaultStyle);
        const FileSystemPlace place = applet->fileDialogInitializer()->defaultPlace;
        QCOMPARE(place.name(), QStringLiteral("Data"));
        QCOMPARE(place.url().path(), QStringLiteral("/media/mmc/data"));

        // The place directory's three places.
        FileSystemPlaceListModel* places = applet->fileSystemPlaces();
        // The names are collected and sorted, so the test does not depend on the order in the
        // model. The folders directly below "/media" are expected: "/media/mmc/data" shows up as
        // "mmc".
        QStringList names;
        for (int row = 0; row < places->rowCount(); ++row)
            names.append(places->nameAt(places->index(row, 0)));
        names.sort();
        QCOMPARE(names, (QStringList{"mmc", "test", "usb"}));

        // The shipped fibre lists, every single-mode fibre measurable at
        // both wavelengths of the OTDR's defaults.
        const QList<Fiber> singlemode = applet->singlemodeFibers()->toList();
        // Keeps the loop below from passing without checking a single fibre.
        QVERIFY(!singlemode.isEmpty());
        for (const Fiber& fiber : singlemode) {
            QVERIFY2(fiber.ior(1310) > 1.0f, qPrintable(fiber.type()));
            QVERIFY2(fiber.ior(1550) > 1.0f, qPrintable(fiber.type()));
        }
        QVERIFY(applet->multimodeFibers()->rowCount() > 0);
    }

    void shippedDefaultsAreTheGeneratedOnes()
    {
        const QString folder = builtPath(QStringLiteral("/usr/lib/tessary/applets/system"));
        const QString otdrUi = builtPath(QStringLiteral("/usr/lib/tessary/applets/otdr/ui.defaults"));
        const QString appletFile = rootPath(QStringLiteral("/generated-applet.settings"));
        const QString uiFile = rootPath(QStringLiteral("/generated-ui.settings"));
        {
            Settings applet(appletFile);
            Settings ui(uiFile);
            // The other applet's shipped UI defaults go in first and the plug-in then adds its own
            // keys. The result must be the same bytes as the shipped "ui.defaults", which serves
            // both applets.
            const QSettings otdr(otdrUi, QSettings::IniFormat);
            for (const QString& key : otdr.allKeys())
                ui.setValue(key, otdr.value(key));
            // Writes the defaults directly, without the marker that generateSettings() asks for.
            SystemAppletPlugin::writeDefaultSettings(applet, ui);
            applet.sync();
            ui.sync();
        }
        // A comparison byte by byte: when a default changes in the code, this fails until the
        // shipped files are generated again. Key order and the way values are written count as
        // well.
        QCOMPARE(readFile(folder + QStringLiteral("/system.defaults")), readFile(appletFile));
        QCOMPARE(readFile(folder + QStringLiteral("/ui.defaults")), readFile(uiFile));
        // Nothing in them names where the tree was built.
        const QByteArray buildFolder = QFileInfo(builtPath(QString())).absolutePath().toUtf8();
        for (const char* file : {"/system.defaults", "/ui.defaults"})
            QVERIFY2(!readFile(folder + QLatin1String(file)).contains(buildFolder), file);

        // The instrument's first "ui.settings" serves both applets.
        const QSettings shipped(folder + QStringLiteral("/ui.defaults"), QSettings::IniFormat);
        const QSettings otdr(otdrUi, QSettings::IniFormat);
        // Guards the loop below, which would pass without a check if the other applet's file were
        // missing or empty.
        QVERIFY(otdr.allKeys().size() > 5);
        for (const QString& key : otdr.allKeys())
            QVERIFY2(shipped.value(key) == otdr.value(key), qPrintable(key));
        QCOMPARE(shipped.value(QStringLiteral("date/formats")).toStringList(), DateFormats);
        QCOMPARE(shipped.value(QStringLiteral("time/formats")).toStringList(), TimeFormats);
        // The two extra keys are "date/formats" and "time/formats". With the loop above this shows
        // that the shipped file holds nothing else beyond the other applet's keys.
        QCOMPARE(shipped.allKeys().size(), otdr.allKeys().size() + 2);

        // The loader file and its commands beside the plug-in.
        for (const char* file : {"/system.applet", "/tessary-load", "/unload.sh", "/libsetupdeck.so"})
            QVERIFY2(QFile::exists(folder + QLatin1String(file)), file);
        // The empty storage places of the tree.
        for (const char* place : {"/media/mmc/data", "/media/usb", "/media/test"})
            QVERIFY2(QFileInfo(builtPath(QLatin1String(place))).isDir(), place);
    }

    // --- The load command --------------------------------------------------------

    void loadCommandMakesMissingFiles_data()
    {
        QTest::addColumn<QByteArray>("settingsBefore");
        QTest::addColumn<QByteArray>("uiBefore");
        QTest::addColumn<bool>("uiFolder");
        QTest::newRow("both missing") << QByteArray() << QByteArray() << false;
        QTest::newRow("both present") << QByteArray("[General]\nuser=me\n") << QByteArray("[main]\nx=1\n") << false;
        // An empty array made from "" is not null, so the file exists with no contents and must
        // stay that way. A null array, as in the first row, means that the file is missing.
        QTest::newRow("ui present, empty") << QByteArray() << QByteArray("") << false;
        QTest::newRow("ui a folder") << QByteArray() << QByteArray() << true;
    }

    void loadCommandMakesMissingFiles()
    {
        QFETCH(QByteArray, settingsBefore);
        QFETCH(QByteArray, uiBefore);
        QFETCH(bool, uiFolder);

        const QString etc = rootPath(QStringLiteral("/etc/tessary"));
        const QString settingsFile = etc + QStringLiteral("/applets/system.settings");
        const QString uiFile = etc + QStringLiteral("/ui.settings");
        // Either kind of leftover is cleared: remove() takes a file, and removeRecursively() a
        // folder with whatever is in it.
        QFile::remove(settingsFile);
        QFile::remove(uiFile);
        QDir(uiFile).removeRecursively();
        if (!settingsBefore.isNull())
            QVERIFY(writeFile(settingsFile, settingsBefore));
        if (!uiBefore.isNull())
            QVERIFY(writeFile(uiFile, uiBefore));
        if (uiFolder)
            QVERIFY(QDir().mkpath(uiFile));

        // The loader file's command, answered as the host answers.
        const QString folder = builtPath(QStringLiteral("/usr/lib/tessary/applets/system"));
        QProcess command;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the command at the test root, so that it fills in files there and not on the
        // machine that runs the test.
        environment.insert(QStringLiteral("TESSARY_ROOT"), Test::Environment::instance()->root());
        command.setProcessEnvironment(environment);
        // The defaults and the library are passed as bare names, so the command has to run in the
        // folder that holds them.
        command.setWorkingDirectory(folder);
        command.start(folder + QStringLiteral("/tessary-load"),
                      {QStringLiteral("applets/system.settings"), QStringLiteral("system.defaults"),
                       QStringLiteral("libsetupdeck.so"), QStringLiteral("ui.settings"), QStringLiteral("ui.defaults")});
        QVERIFY(command.waitForStarted(10000));
        QStringList requests;
        // The command prints a request on a line and the test answers "ok", playing the host. Two
        // requests are expected; the loop ends with the second one, or when ten seconds pass
        // without output or the command closes, so a stuck command cannot block the run for good.
        while (requests.size() < 2 && command.waitForReadyRead(10000)) {
            while (command.canReadLine()) {
                requests.append(QString::fromUtf8(command.readLine()).trimmed());
                command.write("ok\n");
            }
        }
        QVERIFY(command.waitForFinished(10000));
        QCOMPARE(command.exitCode(), 0);
        // The order is part of the check: the settings file is named first and the library loaded
        // after it.
        QCOMPARE(requests, (QStringList{QStringLiteral("@use '%1'").arg(settingsFile),
                                        QStringLiteral("@load libsetupdeck.so")}));

        QCOMPARE(readFile(settingsFile),
                 settingsBefore.isNull() ? readFile(folder + QStringLiteral("/system.defaults")) : settingsBefore);
        if (uiFolder) {
            // A folder in the file's place must stay empty. It is removed here, so that tests
            // running later do not find it.
            QVERIFY(QDir(uiFile).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
            QDir(uiFile).removeRecursively();
        } else {
            const QByteArray shipped = readFile(folder + QStringLiteral("/ui.defaults"));
            QCOMPARE(readFile(uiFile), uiBefore.isNull() ? shipped : uiBefore);
        }
        // Nothing half-made is left beside the files.
        QCOMPARE(QDir(etc).entryList(QStringList{QStringLiteral(".*.settings.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // --- The clock ---------------------------------------------------------------

    void clockStandIn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        // Status 0 goes with a logged request, and status 2 with a refusal that leaves no trace in
        // the log.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("recorded");

        const QString date = QStringLiteral("/bin/date");
        const QString hwclock = QStringLiteral("/sbin/hwclock");
        const QString none;
        QTest::newRow("date --set") << date << QStringList{"--set", "2024-03-05 14:07:00"} << 0
                                    << QStringLiteral("date --set 2024-03-05 14:07:00");
        QTest::newRow("hwclock -w") << hwclock << QStringList{"-w"} << 0 << QStringLiteral("hwclock -w");
        QTest::newRow("date alone") << date << QStringList{} << 2 << none;
        QTest::newRow("date without time") << date << QStringList{"--set", "2024-03-05"} << 2 << none;
        QTest::newRow("date short option") << date << QStringList{"-s", "2024-03-05 14:07:00"} << 2 << none;
        QTest::newRow("date with more") << date << QStringList{"--set", "2024-03-05 14:07:00; reboot"} << 2 << none;
        // The same date and time as in the accepted row, but split into two arguments. This
        // catches an applet that fails to pass them as one.
        QTest::newRow("date two words") << date << QStringList{"--set", "2024-03-05", "14:07:00"} << 2 << none;
        QTest::newRow("hwclock -s") << hwclock << QStringList{"-s"} << 2 << none;
        QTest::newRow("hwclock alone") << hwclock << QStringList{} << 2 << none;
    }

    void clockStandIn()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, recorded);
        QProcess process;
        process.start(rootPath(command), arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        // init() removed the log, so what is found here comes from this one run. An empty expected
        // text stands for an empty log, not for an empty entry.
        QCOMPARE(clockRequests(), recorded.isEmpty() ? QStringList() : QStringList{recorded});
    }

    void clockCommands_data()
    {
        QTest::addColumn<bool>("setDate");
        QTest::addColumn<QString>("dateRequest");
        // %1 stands for today's date and %2 for a time in digits; clockCommands() fills them in.
        // Setting the time must send today's date along, and setting the date must send the
        // current time.
        QTest::newRow("setTime 14:07:00") << false << QStringLiteral("^date --set %1 14:07:00$");
        QTest::newRow("setDate 5 March 2024") << true << QStringLiteral("^date --set 2024-03-05 %2$");
    }

    void clockCommands()
    {
        QFETCH(bool, setDate);
        QFETCH(QString, dateRequest);
        std::unique_ptr<SystemApplet> applet = clockApplet();
        QSignalSpy dates(applet.get(), SIGNAL(dateChanged(QDate)));
        QSignalSpy times(applet.get(), SIGNAL(timeChanged(QTime)));
        LogCapture log("systemapplet");

        // The times read before and after the call enclose the moment at which the applet looks at
        // the clock. The checks below accept a time within these limits, since the exact one
        // cannot be known.
        const QDate today = QDate::currentDate();
        const QTime before = QTime::currentTime();
        if (setDate)
            applet->setDate(QDate(2024, 3, 5));
        else
            applet->setTime(QTime(14, 7));
        const QTime after = QTime::currentTime();

        const QStringList requests = clockRequests();
        // Two commands in a fixed order: the system clock is set first, and "hwclock -w" then
        // copies it to the hardware clock. The other way round, the hardware clock would get the
        // old time.
        QCOMPARE(requests.size(), 2);
        QString pattern = dateRequest;
        pattern.replace(QStringLiteral("%1"), today.toString(Qt::ISODate));
        pattern.replace(QStringLiteral("%2"), QStringLiteral("(\\d\\d:\\d\\d:\\d\\d)"));
        const QRegularExpression date(pattern);
        const QRegularExpressionMatch match = date.match(requests.first());
        QVERIFY2(match.hasMatch(), qPrintable(requests.first()));
        if (setDate) {
            // The time of day is kept.
            const QTime kept = QTime::fromString(match.captured(1), QStringLiteral("hh:mm:ss"));
            QVERIFY(kept.isValid());
            // The command carries whole seconds, so the milliseconds are taken off the lower
            // limit. With a start at 10:20:30.900, a kept time of 10:20:30 would otherwise count
            // as too early.
            QVERIFY2(kept >= before.addMSecs(-before.msec()) && kept <= after, qPrintable(match.captured(1)));
        }
        QCOMPARE(requests.at(1), QStringLiteral("hwclock -w"));
        QVERIFY2(log.messages().isEmpty(), qPrintable(log.messages().join(QLatin1Char('\n'))));

        // The stand-in leaves the clock alone: the clock as read afterwards.
        QCOMPARE(setDate ? dates.size() : times.size(), 1);
        // Only the part that was set is announced: setting the date sends no time signal, and
        // setting the time no date signal.
        QCOMPARE(setDate ? times.size() : dates.size(), 0);
        if (setDate) {
            QCOMPARE(dates.first().first().toDate(), QDate::currentDate());
        } else {
            const QTime announced = times.first().first().toTime();
            QVERIFY(announced >= before && announced <= after);
        }
    }

    void nothingRunsWithoutDeviceOrValue_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // Tells a silent refusal from a logged one. Having no clock device is no failure and
        // leaves the log alone, while an impossible date such as 30 February with a device present
        // is reported.
        QTest::addColumn<bool>("failure");
        QTest::newRow("no device, date") << QByteArray() << QDate(2024, 3, 5) << QTime() << false;
        QTest::newRow("no device, time") << QByteArray() << QDate() << QTime(14, 7) << false;
        QTest::newRow("invalid date") << QByteArray("/dev/rtc") << QDate(2024, 2, 30) << QTime() << true;
        QTest::newRow("invalid time") << QByteArray("/dev/rtc") << QDate() << QTime(25, 0) << true;
    }

    void nothingRunsWithoutDeviceOrValue()
    {
        QFETCH(QByteArray, device);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(bool, failure);
        std::unique_ptr<SystemApplet> applet = clockApplet(device);
        QSignalSpy dates(applet.get(), SIGNAL(dateChanged(QDate)));
        QSignalSpy times(applet.get(), SIGNAL(timeChanged(QTime)));
        LogCapture log("systemapplet");
        if (!time.isNull()) {
            applet->setTime(time);
            QCOMPARE(times.size(), 1);
        } else {
            applet->setDate(date);
            QCOMPARE(dates.size(), 1);
            QCOMPARE(dates.first().first().toDate(), QDate::currentDate());
        }
        QVERIFY(!QFile::exists(clockLog()));
        QCOMPARE(log.contains(QStringLiteral("FAILED to set the system clock: invalid date or time")), failure);
    }

    void clockFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("recorded");

        const QString date = QStringLiteral("/bin/date");
        // What the program writes to its error output is added to the reason after the exit
        // status. The rows without such output expect the reason to end with the status or the
        // plain description.
        QTest::newRow("date exits 1") << date << QByteArray("echo 'date: cannot set date' >&2\nexit 1\n")
                                      << QStringLiteral("/bin/date exited with status 1: date: cannot set date")
                                      << QStringList();
        // A null script means that the program is removed and not replaced, so starting it fails.
        QTest::newRow("no date") << date << QByteArray() << QStringLiteral("/bin/date did not start") << QStringList();
        QTest::newRow("date killed") << date << QByteArray("kill -9 $$\n")
                                     << QStringLiteral("/bin/date ended abnormally") << QStringList();
        // By the time hwclock fails, the date command has already run and been logged. The rows
        // where date itself fails expect an empty log, which shows that hwclock is not tried after
        // that.
        QTest::newRow("hwclock exits 3") << QStringLiteral("/sbin/hwclock") << QByteArray("exit 3\n")
                                         << QStringLiteral("/sbin/hwclock exited with status 3")
                                         << QStringList{"date --set"};
    }

    void clockFailures()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, script);
        QFETCH(QString, reason);
        QFETCH(QStringList, recorded);
        QVERIFY(QFile::remove(rootPath(program)));
        if (!script.isNull())
            QVERIFY(writeScript(rootPath(program), script));

        std::unique_ptr<SystemApplet> applet = clockApplet();
        QSignalSpy dates(applet.get(), SIGNAL(dateChanged(QDate)));
        LogCapture log("systemapplet");
        QVERIFY(!applet->setSystemClock(QDate(2024, 3, 5), QTime(14, 7)));
        QVERIFY2(log.contains(QStringLiteral("FAILED to set the system clock: ") + reason),
                 qPrintable(log.messages().join(QLatin1Char('\n'))));
        QStringList requests = clockRequests();
        // Cuts a request down to its first two words: "date --set 2024-03-05 14:07:00" becomes
        // "date --set", which is what the data rows hold.
        for (QString& request : requests)
            request = request.section(QLatin1Char(' '), 0, 1);
        QCOMPARE(requests, recorded);

        // Through the applet: today is announced.
        applet->setDate(QDate(2024, 3, 5));
        QCOMPARE(dates.size(), 1);
        QCOMPARE(dates.first().first().toDate(), QDate::currentDate());
    }

    void hangingDateIsKilled()
    {
        const QString pidFile = rootPath(QStringLiteral("/date.pid"));
        QFile::remove(pidFile);
        QVERIFY(QFile::remove(rootPath(QStringLiteral("/bin/date"))));
        // The script notes its process number and then becomes "sleep" through exec, which keeps
        // that number. Without exec, sleep would be a child with a number of its own and could
        // outlive the killed shell.
        QVERIFY(writeScript(rootPath(QStringLiteral("/bin/date")),
                            "echo $$ > \"" + pidFile.toUtf8() + "\"\nexec sleep 60\n"));
        std::unique_ptr<SystemApplet> applet = clockApplet();
        LogCapture log("systemapplet");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!applet->setSystemClock(QDate(2024, 3, 5), QTime(14, 7)));
        const qint64 elapsed = timer.elapsed();
        // The limit is five seconds. The lower bound leaves a little room for timer differences,
        // and the upper one lies well below the 60 seconds of the sleep, so waiting the command
        // out would fail.
        QVERIFY2(elapsed >= 4900 && elapsed < 30000, qPrintable(QString::number(elapsed)));
        QVERIFY2(log.contains(QStringLiteral("FAILED to set the system clock: /bin/date did not finish within 5 s")),
                 qPrintable(log.messages().join(QLatin1Char('\n'))));
        const pid_t pid = pid_t(readFile(pidFile).trimmed().toInt());
        QVERIFY(pid > 0);
        // Signal 0 sends nothing and merely asks whether the process exists. ESRCH means that it
        // has ended and been collected; a killed process that nobody has waited for would still be
        // found.
        QVERIFY(::kill(pid, 0) == -1 && errno == ESRCH);
        QVERIFY(!QFile::exists(clockLog()));
    }

    // --- Brightness ----------------------------------------------------------------

    void restoredBrightness_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<float>("restored");
        // A stored value below 0.1 is replaced by 0.8, while 0.1 itself is accepted. A missing
        // value, a word and "nan" also end up at 0.8, so a bad setting cannot leave the screen
        // dark.
        QTest::newRow("0.05") << QVariant(0.05) << 0.8f;
        QTest::newRow("0.1") << QVariant(0.1) << 0.1f;
        QTest::newRow("0.5") << QVariant(0.5) << 0.5f;
        QTest::newRow("missing") << QVariant() << 0.8f;
        QTest::newRow("not a number") << QVariant(QStringLiteral("bright")) << 0.8f;
        QTest::newRow("nan") << QVariant(QStringLiteral("nan")) << 0.8f;
    }

    void restoredBrightness()
    {
        QFETCH(QVariant, stored);
        QFETCH(float, restored);
        if (!m_busStarted)
            QSKIP(qPrintable(m_bus.error()));
        DisplayPlatform platform;
        platform.install();
        QVERIFY(platform.display());
        UiHarness::application()->setPlatform(&platform);
        // None of the rows expects 0.3, so a test can pass only if restore() really sets the
        // display.
        platform.display()->setBrightness(0.3f);

        std::unique_ptr<SystemApplet> applet = clockApplet();
        Settings settings = applet->settings();
        // An invalid variant stands for a missing key, so nothing is stored and the applet has to
        // fall back by itself.
        if (stored.isValid())
            settings.setValue(QStringLiteral("display/brightness"), stored);
        QVERIFY(applet->restore());
        QCOMPARE(platform.display()->brightness(), restored);
    }

    void savedBrightness_data()
    {
        QTest::addColumn<float>("display");
        QTest::addColumn<float>("saved");
        // The limit differs from the one for restoring: a display at exactly 0.1 is not saved and
        // the stored 0.5 remains, although a stored 0.1 would be restored. From just above it, as
        // with 0.11, the value is saved.
        QTest::newRow("0.1 keeps the stored value") << 0.1f << 0.5f;
        QTest::newRow("0.05 keeps the stored value") << 0.05f << 0.5f;
        QTest::newRow("0.11 is stored") << 0.11f << 0.11f;
        QTest::newRow("1 is stored") << 1.0f << 1.0f;
    }

    void savedBrightness()
    {
        QFETCH(float, display);
        QFETCH(float, saved);
        if (!m_busStarted)
            QSKIP(qPrintable(m_bus.error()));
        DisplayPlatform platform;
        platform.install();
        QVERIFY(platform.display());
        UiHarness::application()->setPlatform(&platform);

        std::unique_ptr<SystemApplet> applet = clockApplet();
        Settings settings = applet->settings();
        settings.setValue(QStringLiteral("display/brightness"), 0.5);
        platform.display()->setBrightness(display);
        QVERIFY(applet->save());
        const QVariant value = settings.value(QStringLiteral("display/brightness"));
        QCOMPARE(float(value.toDouble()), saved);
        // Written as the short decimal the display gave.
        settings.sync();
        // The text in the file is checked as well as the number. The float 0.11 widened to a
        // double is about 0.109999999, and the file must say "brightness=0.11" instead.
        QVERIFY2(readFile(settings.fileName()).contains("brightness=" + QByteArray::number(double(saved))),
                 readFile(settings.fileName()).constData());
    }

    void noDisplayNoBrightness()
    {
        if (!m_busStarted)
            QSKIP(qPrintable(m_bus.error()));
        // Makes sure that no platform from an earlier brightness test is still set, since this
        // test is about having none.
        QVERIFY(!UiHarness::application()->platform());
        std::unique_ptr<SystemApplet> applet = clockApplet();
        Settings settings = applet->settings();
        settings.setValue(QStringLiteral("display/brightness"), 0.3);
        // Forgets the calls made so far, so the check at the end sees only those of restore() and
        // save().
        m_bus.clearCalls();
        QVERIFY(applet->restore());
        QVERIFY(applet->save());
        QCOMPARE(settings.value(QStringLiteral("display/brightness")).toDouble(), 0.3);
        // The first letter is left out because the filter minds case: "rightness" matches names
        // spelled with "Brightness" and with "brightness".
        QCOMPARE(m_bus.calls().filter(QStringLiteral("rightness")), QStringList());
    }

    // --- The style sheet watcher -------------------------------------------------------

    void defaultStyleFollowsTheFile()
    {
        const QString file = rootPath(DefaultStyle);
        QVERIFY(writeFile(file, "QLabel { color: blue; }"));
        std::unique_ptr<SystemApplet> applet = clockApplet();
        applet->setStyleFileName(DefaultStyle);
        QCOMPARE(applet->styleFileName(), DefaultStyle);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: blue; }"));

        // Adding the path applies the file at once.
        QVERIFY(overwriteFile(file, "QLabel { color: navy; }"));
        // The applet is the watcher's parent and deletes it, so the test does not.
        auto* watcher = new StyleSheetWatcher(applet.get());
        watcher->addFilePath(DefaultStyle);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: navy; }"));

        // Edited in place; the text ends at a zero byte.
        QVERIFY(overwriteFile(file, QByteArray("QLabel { color: red; }\0QLabel { color: green; }", 47)));
        // File changes are reported through the event loop. The macro keeps it running and
        // compares again until the style matches or the time limit is reached.
        QTRY_COMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));

        // Deleted, then made anew.
        QVERIFY(QFile::remove(file));
        QVERIFY(overwriteFile(file, "QLabel { color: olive; }"));
        QTRY_COMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: olive; }"));
        // ... and still watched.
        QVERIFY(overwriteFile(file, "QLabel { color: teal; }"));
        QTRY_COMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: teal; }"));

        // Replaced by a rename, twice.
        QVERIFY(writeFile(file, "QLabel { color: maroon; }"));
        QTRY_COMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: maroon; }"));
        QVERIFY(writeFile(file, "QLabel { color: purple; }"));
        QTRY_COMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: purple; }"));
    }

    void otherStyleIgnoresTheDefaultFile()
    {
        const QString file = rootPath(DefaultStyle);
        const QString other = QStringLiteral("/usr/share/tessary/styles/other.qss");
        QVERIFY(writeFile(file, "QLabel { color: blue; }"));
        QVERIFY(writeFile(rootPath(other), "QLabel { color: black; }"));
        std::unique_ptr<SystemApplet> applet = clockApplet();
        // The current style is now a different file from the one watched, so changes to the
        // default file must leave the application's style sheet alone.
        applet->setStyleFileName(other);
        auto* watcher = new StyleSheetWatcher(applet.get());
        watcher->addFilePath(DefaultStyle);
        // Adding a path applies the file at once when it is the current style. Here it is not, so
        // the black style must still stand.
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: black; }"));

        // The watcher has seen the change once its file watcher reports it.
        auto* files = watcher->findChild<Corvane::FileWatcher*>();
        QVERIFY(files);
        // The spy listens to the file watcher itself and not to the style sheet, because the
        // expected result is that the style does not change and there is nothing else to wait for.
        QSignalSpy changed(files, SIGNAL(fileChanged(QString)));
        QVERIFY(overwriteFile(file, "QLabel { color: red; }"));
        QTRY_VERIFY(changed.size() > 0);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: black; }"));

        // No current style at all: nothing either.
        applet->setStyleFileName(QString());
        QVERIFY(overwriteFile(file, "QLabel { color: green; }"));
        QTRY_VERIFY(changed.size() > 1);
        QCOMPARE(qApp->styleSheet(), QString());
    }
};

// The generated moc source is included after this line because the test class, with its Q_OBJECT
// macro, is declared in this source file and not in a header.
TESSARY_UI_TEST_MAIN(TestSystemAppletPlugin)
#include "tst_systemappletplugin.moc"
