#include "corvane/lib/core/plugin/AppletFactoryManager.h"
#include "corvane/lib/core/plugin/DeviceFactoryManager.h"
#include "corvane/lib/core/plugin/FactoryPluginLoader.h"
#include "corvane/lib/core/plugin/IAppletFactory.h"

#include "LoaderFixture.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using Corvane::AppletFactoryManager;
using Corvane::DeviceFactoryManager;
using Corvane::FactoryManager;
using Corvane::FactoryPluginLoader;
using namespace LoaderFixture;

// The plug-in registries: scanning, acceptance, blacklists, preference
// between loader files of one name, rescans, and loading by name.
class TestFactoryManager : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<AppletFactoryManager> m_applets;

    QString dir() const { return QFileInfo(m_dir->path()).canonicalFilePath(); }
    QString file(const QString& name) const { return dir() + QLatin1Char('/') + name; }

    // An applet loader file whose load command records that it ran (in
    // "<name>.ran") and loads the test applet factory.
    void writeApplet(const QString& fileName, const QByteArray& name, const QByteArray& extra = QByteArray())
    {
        QVERIFY(writeFile(file(fileName), "name = " + name + "\ntargets = corvane\n" + extra
                                              + "load = sh " + dir().toUtf8() + "/load.sh " + name + "\n"));
    }

    QList<FactoryPluginLoader*> loaders() const
    {
        return m_applets->findChildren<FactoryPluginLoader*>(QString(), Qt::FindDirectChildrenOnly);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader scripts");
        LogCapture::install();
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(writeFile(file(QStringLiteral("load.sh")),
                          "touch \"$1.ran\"\nprintf '@load %s\\n' '" TESTAPPLETFACTORY "'\nread -r reply\n"));
        m_applets.reset(new AppletFactoryManager);
        m_applets->addSuffix(QStringLiteral("applet"));
        m_applets->addSupportedTarget(QStringLiteral("corvane"));
        m_applets->setDirectory(dir());
        LogCapture::clear();
    }

    void cleanup()
    {
        m_applets.reset();
        m_dir.reset();
    }

    void scanFindsLoaderFilesBySuffixInSubdirectories()
    {
        writeApplet(QStringLiteral("a.applet"), "alpha");
        writeApplet(QStringLiteral("deep/er/b.APPLET"), "beta");
        writeApplet(QStringLiteral("c.device"), "gamma");
        writeApplet(QStringLiteral(".hidden.applet"), "hidden");
        QVERIFY(writeFile(file(QStringLiteral("other.applet")), "name = other\ntargets = elsewhere\n"));
        QVERIFY(writeFile(file(QStringLiteral("spaced.applet")), "name = spaced\ntargets = x  corvane \n"));

        QCOMPARE(m_applets->directory(), dir());
        QSignalSpy inserted(m_applets.data(), &FactoryManager::inserted);
        m_applets->refresh();
        QCOMPARE(m_applets->unloaded(), (QStringList{"alpha", "beta", "spaced"}));
        QVERIFY(m_applets->loaded().isEmpty());
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(m_applets->value(QStringLiteral("beta"), QStringLiteral("targets")), QStringLiteral("corvane"));
        QCOMPARE(m_applets->value(QStringLiteral("nobody"), QStringLiteral("targets")), QString());
    }

    // A plain suffix is matched as the name's ending, a suffix with
    // wildcards as a listing's name filter would; both ignore case.
    void loaderSuffixes_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain") << "a.applet" << true;
        QTest::newRow("plain, other case") << "A.Applet" << true;
        QTest::newRow("plain, only the suffix") << "x.applet.applet" << true;
        QTest::newRow("plain, further suffix") << "a.applet.bak" << false;
        QTest::newRow("plain, no dot") << "aapplet" << false;
        QTest::newRow("plain, longer suffix") << "a.applets" << false;
        QTest::newRow("wildcard") << "a.device" << true;
        QTest::newRow("wildcard, other character") << "a.devXce" << true;
        QTest::newRow("wildcard, other case") << "a.DEVICE" << true;
        QTest::newRow("wildcard, longer suffix") << "a.devices" << false;
        QTest::newRow("wildcard, one character short") << "a.devce" << false;
    }

    void loaderSuffixes()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, found);
        m_applets->addSuffix(QStringLiteral("dev?ce"));
        writeApplet(fileName, "alpha");
        m_applets->refresh();
        QCOMPARE(m_applets->unloaded(), found ? QStringList{"alpha"} : QStringList());

        // Once removed, a suffix finds nothing more.
        m_applets->removeSuffix(QStringLiteral("applet"));
        m_applets->removeSuffix(QStringLiteral("dev?ce"));
        writeApplet(QStringLiteral("b.applet"), "beta");
        writeApplet(QStringLiteral("b.device"), "gamma");
        m_applets->refresh();
        QVERIFY(!m_applets->unloaded().contains(QStringLiteral("beta")));
        QVERIFY(!m_applets->unloaded().contains(QStringLiteral("gamma")));
    }

    void linkCycleIsScannedOnce()
    {
        writeApplet(QStringLiteral("sub/a.applet"), "alpha");
        QVERIFY(QFile::link(dir(), file(QStringLiteral("sub/up"))));
        QVERIFY(QFile::link(file(QStringLiteral("sub")), file(QStringLiteral("sub/again"))));
        QSignalSpy inserted(m_applets.data(), &FactoryManager::inserted);
        m_applets->refresh();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(m_applets->unloaded(), QStringList{"alpha"});
    }

    // Loader files are read line by line as they stand: a name given again
    // takes its later value, a NUL ends its line, a file without "name"
    // registers under the empty name. Each is registered, and loading it by
    // that name runs its load command.
    void unusualLoaderFilesAreRegistered_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        // The command only marks that it ran: the test factory's create
        // count is shared by every case of this process.
        const QByteArray load = "load = sh $DIR/ran.sh odd\n";
        QTest::newRow("targets given again") << "name = odd\ntargets = corvane\ntargets = corvane\n" + load
                                             << QStringLiteral("odd");
        QTest::newRow("name given again") << "name = first\ntargets = corvane\nname = odd\n" + load
                                          << QStringLiteral("odd");
        QTest::newRow("nul in a line") << QByteArray("name = odd\0junk\ntargets = corvane\n", 34) + load
                                       << QStringLiteral("odd");
        QTest::newRow("no name") << "targets = corvane\n" + load << QString();
    }

    void unusualLoaderFilesAreRegistered()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QVERIFY(writeFile(file(QStringLiteral("odd.applet")), content.replace("$DIR", dir().toUtf8())));
        QVERIFY(writeFile(file(QStringLiteral("ran.sh")), "touch \"$1.ran\"\n"));
        writeApplet(QStringLiteral("good.applet"), "good");
        QSignalSpy inserted(m_applets.data(), &FactoryManager::inserted);
        m_applets->refresh();
        QStringList expected{QStringLiteral("good"), name};
        expected.sort();
        QCOMPARE(m_applets->unloaded(), expected);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(m_applets->value(name, QStringLiteral("targets")), QStringLiteral("corvane"));
        QVERIFY(!LogCapture::contains(QStringLiteral("FAILED")));
        // Loading by that name runs the file's load command.
        m_applets->load(name);
        QVERIFY(QFileInfo::exists(file(QStringLiteral("odd.ran"))));
    }

    // What cannot be read in bounds is not read: the file is dropped and the
    // reason logged. So is an entry under a loader's name that is no file
    // (a FIFO would block the reader) or a link to nothing, and a file a
    // blacklist drops. Every install pass scans again: a file is told once,
    // and again only after a scan that read it.
    void skippedLoaderFilesAreToldOnce_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("logged");
        QTest::newRow("huge line") << QStringLiteral("file")
                                   << QByteArray("name = x\ntargets = corvane\nload = ") + QByteArray(1 << 20, 'a')
                                          + "\n"
                                   << QStringLiteral("FAILED to read loader file %1 : line 3 is longer than");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QByteArray()
                              << QStringLiteral("FAILED to read loader file %1 : it is not a regular file - skipped");
        QTest::newRow("link to nothing") << QStringLiteral("dangling") << QByteArray()
                                         << QStringLiteral("FAILED to read loader file %1 : it is a link to nothing - skipped");
        QTest::newRow("blacklisted") << QStringLiteral("file") << QByteArray("name = x\ntargets = corvane\nvendor = acme\n")
                                     << QStringLiteral("blacklisted loader file dropped: %1");
    }

    void skippedLoaderFilesAreToldOnce()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, content);
        QFETCH(QString, logged);
        const QString bad = file(QStringLiteral("bad.applet"));
        auto spoil = [&] {
            if (entry == QLatin1String("fifo"))
                return ::mkfifo(QFile::encodeName(bad).constData(), 0644) == 0;
            if (entry == QLatin1String("dangling"))
                return QFile::link(file(QStringLiteral("gone.applet")), bad);
            return writeFile(bad, content);
        };
        auto told = [&] {
            return LogCapture::lines().filter(logged.arg(bad)).size();
        };
        m_applets->setFilters({{"vendor", "acme"}});
        QVERIFY(spoil());
        writeApplet(QStringLiteral("good.applet"), "good");
        QSignalSpy inserted(m_applets.data(), &FactoryManager::inserted);
        // The scans of four install passes.
        for (int pass = 0; pass < 4; ++pass)
            m_applets->refresh();
        QCOMPARE(m_applets->unloaded(), QStringList{"good"});
        QCOMPARE(inserted.count(), 4);
        QCOMPARE(loaders().size(), 1);
        QVERIFY2(told() == 1, qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));

        // Mended, it is read; spoilt again, it is told again, once.
        QVERIFY(QFile::remove(bad));
        writeApplet(QStringLiteral("bad.applet"), "mended");
        m_applets->refresh();
        QVERIFY(m_applets->unloaded().contains(QStringLiteral("mended")));
        QVERIFY(QFile::remove(bad));
        QVERIFY(spoil());
        m_applets->refresh();
        m_applets->refresh();
        QVERIFY2(told() == 2, qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    void blacklistedPluginIsNeverLoaded()
    {
        writeApplet(QStringLiteral("a.applet"), "alpha");
        writeApplet(QStringLiteral("b.applet"), "beta", "product = probe\n");
        writeApplet(QStringLiteral("c.applet"), "gamma", "vendor = acme\n");
        m_applets->setFilters({{"name", "alpha"}, {"product", "probe"}, {"product", "probe"}, {"vendor", ""}});
        QCOMPARE(m_applets->filters().size(), 3);
        m_applets->refresh();
        // Only gamma has a vendor; the empty-value filter drops every file without one.
        QCOMPARE(m_applets->unloaded(), QStringList{"gamma"});
        QVERIFY(!m_applets->load(QStringLiteral("alpha")));
        QVERIFY(!m_applets->load(QStringLiteral("beta")));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("alpha.ran"))));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("beta.ran"))));
        QVERIFY(LogCapture::contains(QStringLiteral("FAILED TO LOAD PLUGIN: ")));
    }

    void loadByNameAndRescan()
    {
        QVERIFY(writeFile(file(QStringLiteral("unload.sh")),
                          "printf '@unload\\n'\nIFS= read -r reply\nprintf '%s\\n' \"$reply\" > unload.reply\n"));
        writeApplet(QStringLiteral("a.applet"), "alpha", "unload = sh " + dir().toUtf8() + "/unload.sh\n");
        m_applets->refresh();
        QVERIFY(!m_applets->isLoaded(QStringLiteral("alpha")));
        QVERIFY(!m_applets->plugin(QStringLiteral("alpha")));

        QVERIFY(m_applets->load(QStringLiteral("alpha")));
        QVERIFY(QFileInfo::exists(file(QStringLiteral("alpha.ran"))));
        QVERIFY(m_applets->isLoaded(QStringLiteral("alpha")));
        QCOMPARE(m_applets->loaded(), QStringList{"alpha"});
        QObject* root = m_applets->plugin(QStringLiteral("alpha"));
        QVERIFY(qobject_cast<Corvane::IAppletFactory*>(root));
        QCOMPARE(root->property("createCount").toInt(), 1);
        // Loaded already: no command runs.
        QVERIFY(QFile::remove(file(QStringLiteral("alpha.ran"))));
        QVERIFY(m_applets->load(QStringLiteral("alpha")));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("alpha.ran"))));

        // A rescan keeps the loader of a loaded plug-in: it alone knows the
        // plug-in is loaded, so loading by name runs nothing and the factory
        // does not create again.
        const QList<FactoryPluginLoader*> before = loaders();
        QSignalSpy inserted(m_applets.data(), &FactoryManager::inserted);
        m_applets->refresh();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(loaders(), before);
        QVERIFY(m_applets->isLoaded(QStringLiteral("alpha")));
        QCOMPARE(m_applets->loaded(), QStringList{"alpha"});
        QVERIFY(m_applets->load(QStringLiteral("alpha")));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("alpha.ran"))));
        QCOMPARE(root->property("createCount").toInt(), 1);

        // Its unload goes through that loader, which serves "@unload" (no
        // "@6 Plugin Not Loaded" reply); the log says so. The next scan
        // replaces the loader of the unloaded plug-in, which loads again.
        LogCapture::clear();
        QVERIFY(m_applets->unload(QStringLiteral("alpha")));
        QCOMPARE(readFile(file(QStringLiteral("unload.reply"))), QByteArray("\n"));
        QVERIFY(!m_applets->isLoaded(QStringLiteral("alpha")));
        QVERIFY(LogCapture::contains(QStringLiteral("alpha plugin unloaded")));
        m_applets->refresh();
        QVERIFY(!before.contains(loaders().value(0)));
        QVERIFY(m_applets->load(QStringLiteral("alpha")));
        QVERIFY(m_applets->plugin(QStringLiteral("alpha")));
    }

    // A factory that handles pending events while it creates lets the
    // directory watcher rescan in the middle of the load command; the loader
    // serving that command must survive the rescan.
    void rescanDuringLoadKeepsTheRunningLoader()
    {
        QVERIFY(writeFile(file(QStringLiteral("s.ini")), "[General]\n"));
        QVERIFY(writeFile(file(QStringLiteral("events.sh")),
                          "printf '@use s.ini\\n'\nread -r reply\n"
                          "printf '@load %s\\n' '" TESTAPPLETFACTORY "'\nread -r reply\n"
                          "printf 'done\\n' > done.txt\n"));
        QVERIFY(writeFile(file(QStringLiteral("e.applet")),
                          "name = busy\ntargets = corvane\nbehaviour = events\nload = sh "
                              + dir().toUtf8() + "/events.sh\n"));
        m_applets->refresh();
        QCOMPARE(loaders().size(), 1);
        // A change in the directory that the watcher reports only once events
        // are handled: during the factory's create.
        QVERIFY(writeFile(file(QStringLiteral("changed.txt")), "x"));

        QVERIFY(m_applets->load(QStringLiteral("busy")));
        QVERIFY(m_applets->isLoaded(QStringLiteral("busy")));
        QCOMPARE(loaders().size(), 1);
        // The root object is shared with the other tests: its count only grows.
        QVERIFY(m_applets->plugin(QStringLiteral("busy"))->property("createCount").toInt() >= 1);
    }

    void unknownAndNeverLoadedNames()
    {
        writeApplet(QStringLiteral("a.applet"), "alpha");
        m_applets->refresh();
        QVERIFY(!m_applets->load(QStringLiteral("nobody")));
        QVERIFY(LogCapture::contains(QStringLiteral("FAILED TO LOAD PLUGIN: ")));
        QVERIFY(!m_applets->unload(QStringLiteral("nobody")));
        QVERIFY(!m_applets->isLoaded(QStringLiteral("nobody")));
        QVERIFY(!m_applets->plugin(QStringLiteral("nobody")));
        // Registered, never loaded, no unload command: unloading succeeds
        // and is logged as any unload is.
        LogCapture::clear();
        QVERIFY(m_applets->unload(QStringLiteral("alpha")));
        QVERIFY(LogCapture::contains(QStringLiteral("alpha plugin unloaded")));
        QVERIFY(!LogCapture::contains(QStringLiteral("FAILED")));
        QCOMPARE(m_applets->unloaded(), QStringList{"alpha"});
    }

    void preferredVersion_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("winner");

        QTest::newRow("1.10 is newer than 1.9") << QByteArray("1.10") << QByteArray("1.9") << "1.10";
        QTest::newRow("1.9 is older than 1.10") << QByteArray("1.9") << QByteArray("1.10") << "1.10";
        QTest::newRow("missing version loses") << QByteArray("") << QByteArray("0.1") << "0.1";
        QTest::newRow("2 beats 1.99.99") << QByteArray("2") << QByteArray("1.99.99") << "2";
    }

    void preferredVersion()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, winner);
        writeApplet(QStringLiteral("a.applet"), "alpha", "version = " + first + "\n");
        writeApplet(QStringLiteral("b.applet"), "alpha", "version = " + second + "\n");
        m_applets->refresh();
        QCOMPARE(m_applets->version(QStringLiteral("alpha")), winner);
        QCOMPARE(loaders().size(), 1);
    }

    void compareVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("equal with missing parts") << "1.0" << "1" << 0;
        QTest::newRow("empty equals zero") << "" << "0.0" << 0;
        QTest::newRow("empty parts dropped") << "1..2" << "1.2" << 0;
        QTest::newRow("numeric parts") << "1.9" << "1.10" << -1;
        QTest::newRow("non-number counts as 0") << "1.x" << "1.0" << 0;
        QTest::newRow("longer is newer") << "1.0.1" << "1" << 1;
    }

    void compareVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(FactoryManager::compareVersions(a, b), order);
        QCOMPARE(FactoryManager::compareVersions(b, a), -order);
    }

    void appletQueries()
    {
        writeApplet(QStringLiteral("a.applet"), "alpha", "requires = com.vexo.otdr  com.vexo.powermeter\ngroup = g1\n");
        writeApplet(QStringLiteral("b.applet"), "beta");
        m_applets->refresh();
        QCOMPARE(m_applets->requiredInterfaces(QStringLiteral("alpha")),
                 (QStringList{"com.vexo.otdr", "", "com.vexo.powermeter"}));
        QCOMPARE(m_applets->requiredInterfaces(QStringLiteral("beta")), QStringList());
        QCOMPARE(m_applets->group(QStringLiteral("alpha")), QStringLiteral("g1"));
        QCOMPARE(m_applets->supportedTargets(), QSet<QString>{"corvane"});
    }

    void deviceRegistryAcceptsByPlatform()
    {
        QVERIFY(writeFile(file(QStringLiteral("d1.device")), "name = d1\nplatforms = other corvane\n"));
        QVERIFY(writeFile(file(QStringLiteral("d2.device")), "name = d2\nplatforms = other\n"));
        QVERIFY(writeFile(file(QStringLiteral("d3.device")), "name = d3\ntargets = corvane\n"));
        DeviceFactoryManager devices;
        devices.addSuffix(QStringLiteral("device"));
        devices.addPlatform(QStringLiteral("corvane"));
        devices.setDirectory(dir());
        devices.refresh();
        QCOMPARE(devices.unloaded(), QStringList{"d1"});
        QCOMPARE(devices.platforms(), QSet<QString>{"corvane"});
    }

    void directoryThatDoesNotExist()
    {
        writeApplet(QStringLiteral("a.applet"), "alpha");
        m_applets->setDirectory(file(QStringLiteral("missing")));
        QCOMPARE(m_applets->directory(), QString());
        m_applets->refresh();
        QVERIFY(m_applets->unloaded().isEmpty());
    }

    void directoryChangeScans()
    {
        QSignalSpy inserted(m_applets.data(), &FactoryManager::inserted);
        writeApplet(QStringLiteral("a.applet"), "alpha");
        QVERIFY(inserted.wait(10000));
        QCOMPARE(inserted.first().first().toString(), QStringLiteral("alpha"));
    }
};

CORVANE_TEST_MAIN(TestFactoryManager)
#include "tst_factorymanager.moc"
