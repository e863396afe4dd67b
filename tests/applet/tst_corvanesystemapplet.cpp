// The system applet base with a small subclass: settings, setters and
// signals, application resources, style sheet and the fibre lists through
// the real fibre-list plug-in.

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/DistanceUnitsListModel.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/applet/system/RecentStringListModel.h"
#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/FiberListModel.h"

#include "../platform/LogCapture.h"
#include "FullDisk.h"
#include "NoFileOverride.h"
#include "TestMain.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

using Corvane::CorvaneSystemApplet;
using Corvane::Settings;

namespace {

// Both pointers are what the lookup functions below hand out. They are set by the test class;
// registry is also switched in the middle of a case, to load with one set of plug-ins and save
// with another.
Corvane::ApplicationResources* resources = nullptr;
Corvane::SerializerFactoryManager* registry = nullptr;

// The lookups are registered once as function pointers and read the variable at each call, so a
// new value of registry counts from the next lookup without registering again.
Corvane::ApplicationResources* testResources() { return resources; }
Corvane::SerializerFactoryManager* testRegistry() { return registry; }

// The using declarations make setup, teardown and saveApplet public here, so a test can run each
// step of the applet's life by itself and look at the state in between.
class SystemApplet : public CorvaneSystemApplet
{
    Q_OBJECT

public:
    using CorvaneSystemApplet::CorvaneSystemApplet;
    using CorvaneSystemApplet::saveApplet;
    using CorvaneSystemApplet::setup;
    using CorvaneSystemApplet::teardown;

    int timezoneHandled = 0;

protected:
    // Counts the call and does nothing else; the base version is not called.
    void handleTimezoneChanged() override { ++timezoneHandled; }
};

// Gives an empty array for a file that cannot be opened, so a missing file and an empty one look
// alike. A test that cares about the difference has to check for existence as well.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString shipped = QStringLiteral(FIBERLIST_SHARE_DIR);

} // namespace

class TestCorvaneSystemApplet : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first case. The resources object made here is shared by the cases, so
    // values published by one are still there in the next.
    void initTestCase()
    {
        resources = new Corvane::ApplicationResources(this);
        Corvane::ApplicationResources::setApplicationLookup(&testResources);
        Corvane::SerializerFactoryManager::setApplicationRegistryLookup(&testRegistry);
        m_fiberLists.addPluginDirectory(QStringLiteral(FIBERLIST_PLUGIN_DIR));
        m_failing.addPluginDirectory(QStringLiteral(FIBERLIST_PLUGIN_DIR));
        m_failing.addPluginDirectory(QStringLiteral(FAILING_PLUGIN_DIR));
        // Both directories must offer a factory for the same "fiberlist" suffix. With just one
        // found, the cases that switch to m_failing would not meet the plug-in they are meant for.
        QCOMPARE(m_failing.factories(QStringLiteral("fiberlist")).size(), 2);
    }

    void init()
    {
        // Runs before each case and each data row. The failing-save case leaves registry on
        // m_failing, so it has to be put back here or later lists would go through the wrong
        // plug-ins.
        registry = &m_fiberLists;
        // The new folder is made before reset deletes the old one, so two cases in a row cannot
        // get the same folder name, nor the same m_lists derived from it.
        m_dir.reset(new QTemporaryDir);
        m_settingsFile = m_dir->filePath(QStringLiteral("system.settings"));
        // Lists of each case in a folder of their own below the system root.
        m_lists = QStringLiteral("/lists-") + QFileInfo(m_dir->path()).fileName();
        // The style sheet belongs to the application and outlives the applet that set it, so it is
        // cleared for the next case.
        qApp->setStyleSheet(QString());
    }

    void emptySettings()
    {
        SystemApplet applet(settings());
        // The spy is in place before setup, because the one change expected comes from setup
        // itself: the default "km" is announced and published though the settings name no unit.
        QSignalSpy units(&applet, SIGNAL(distanceUnitsChanged(QString)));
        LogCapture log;
        applet.setup();
        QCOMPARE(applet.distanceUnits(), QStringLiteral("km"));
        QCOMPARE(units.count(), 1);
        QCOMPARE(resources->value(QStringLiteral("system/distanceUnits")).toString(), QStringLiteral("km"));
        QVERIFY(applet.timezone().isEmpty());
        QVERIFY(applet.locations().isEmpty());
        QCOMPARE(applet.availableDistanceUnits()->rowCount(), 0);
        QVERIFY(applet.fileSystemPlaces()->placeDirectory().isEmpty());
        QCOMPARE(applet.singlemodeFibers()->toList().size(), 0);
        QCOMPARE(applet.fileDialogInitializer()->places, applet.fileSystemPlaces());
        // Empty fibre paths mean that there is no list to load, which is not a failure and must
        // not be logged as one.
        QVERIFY(log.startingWith(QStringLiteral("FAILED")).isEmpty());
    }

    void resourcesInOrder()
    {
        QStringList keys;
        // Inserted and changed are both recorded in one list, because the shared resources may
        // already hold a key from an earlier case. The order can then be checked whether a key is
        // new or not.
        auto connection = connect(resources, &Corvane::ApplicationResources::inserted, this,
                                  [&keys](const QString& key) { keys.append(key); });
        auto changed = connect(resources, &Corvane::ApplicationResources::changed, this,
                               [&keys](const QString& key) { keys.append(key); });
        SystemApplet applet(settings());
        applet.setup();
        // The lambdas hold a reference to the local key list, while their context object, the
        // test, lives on. Left connected, they would write to a dead list when a later case sets a
        // resource.
        disconnect(connection);
        disconnect(changed);
        // The restore sets the unit first; then the eight in their order.
        const QStringList expected = {"system/distanceUnits", "system/dateFormat", "system/timeFormat", "system/company",
                                      "system/user", "system/locations", "system/distanceUnits",
                                      "system/availableDistanceUnits", "system/fileSystemPlaces"};
        // Just the last eight keys are compared, and mid(1) drops the first of the nine expected.
        // The entry from the restore may therefore be reported or not without changing the result.
        QCOMPARE(keys.mid(keys.size() - 8), expected.mid(1));
        // The resource holds a pointer to the applet's own model and no copy, so readers of the
        // resource see later changes of the list.
        QCOMPARE(resources->value(QStringLiteral("system/locations")).value<Corvane::RecentStringListModel*>(),
                 applet.locationsModel());
        QCOMPARE(resources->value(QStringLiteral("system/fileSystemPlaces")).value<Corvane::FileSystemPlaceListModel*>(),
                 applet.fileSystemPlaces());
    }

    void setters()
    {
        // Setup is not called here: the setters have to send their signals and publish to the
        // resources by themselves.
        SystemApplet applet(settings());
        QSignalSpy timezone(&applet, SIGNAL(timezoneChanged(QString)));
        // The space is turned into an underscore before the value is stored and sent, so getter
        // and signal both give "America/New_York".
        applet.setTimezone(QStringLiteral("America/New York"));
        QCOMPARE(applet.timezone(), QStringLiteral("America/New_York"));
        QCOMPARE(timezone.count(), 1);
        QCOMPARE(timezone.first().first().toString(), QStringLiteral("America/New_York"));
        QCOMPARE(applet.timezoneHandled, 1);
        // This is the stored form of the value set before, so it counts as no change and the
        // signal count stays at 1.
        applet.setTimezone(QStringLiteral("America/New_York"));
        QCOMPARE(timezone.count(), 1);

        QSignalSpy format(&applet, SIGNAL(dateFormatChanged(QString)));
        applet.setDateFormat(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(resources->value(QStringLiteral("system/dateFormat")).toString(), QStringLiteral("dd.MM.yyyy"));
        applet.setDateFormat(QStringLiteral("dd.MM.yyyy"));
        // Two calls with the same format give one signal, since the second changes nothing.
        QCOMPARE(format.count(), 1);

        QSignalSpy company(&applet, SIGNAL(companyChanged(QString)));
        applet.setCompany(QStringLiteral("Vexo"));
        applet.setUser(QStringLiteral("Jo"));
        QCOMPARE(company.count(), 1);
        QCOMPARE(resources->value(QStringLiteral("system/company")).toString(), QStringLiteral("Vexo"));
        QCOMPARE(resources->value(QStringLiteral("system/user")).toString(), QStringLiteral("Jo"));
        QCOMPARE(applet.property("user").toString(), QStringLiteral("Jo"));
    }

    void locationsAndUnitsRoundTrip()
    {
        QStringList twelve;
        for (int i = 0; i < 12; ++i)
            twelve.append(QStringLiteral("Site %1").arg(i));
        {
            // The block destroys the first applet before the settings file is edited below, so the
            // two do not write to it at the same time.
            SystemApplet applet(settings());
            applet.setup();
            applet.setLocations(twelve);
            QVERIFY(applet.saveApplet());
        }
        {
            Settings s = settings();
            s.setValue(QStringLiteral("distanceUnits/available/fullName"),
                       QStringList{"meters", "kilometers", "feet", "kilofeet", "miles"});
            // Five full names but three abbreviations: the lists are paired up and the surplus
            // names dropped, which leaves three units, "m", "km" and "ft".
            s.setValue(QStringLiteral("distanceUnits/available/abbreviated"), QStringList{"m", "km", "ft"});
            s.sync();
        }
        SystemApplet applet(settings());
        applet.setup();
        QCOMPARE(applet.locations(), twelve);
        // All twelve locations survive the save and the load, but the model offers ten rows. The
        // limit applies to what is shown and not to what is stored.
        QCOMPARE(applet.locationsModel()->rowCount(), 10);
        QCOMPARE(applet.availableDistanceUnits()->rowCount(), 3);
        QCOMPARE(applet.availableDistanceUnits()->symbols(), (QStringList{"m", "km", "ft"}));
        // A second restore has to replace the units. If it appended them, the model would have six
        // rows instead of three.
        applet.restore();
        QCOMPARE(applet.availableDistanceUnits()->rowCount(), 3);
    }

    void styleSheet()
    {
        const QString style = m_dir->filePath(QStringLiteral("style.qss"));
        QFile file(style);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the text holds a zero byte, where a plain C string would
        // end: 22 characters of rule, the zero byte and 7 characters of "ignored" make 30. The
        // style sheet expected below stops at the zero byte.
        file.write(QByteArray("QLabel { color: red; }\0ignored", 30));
        file.close();
        SystemApplet applet(settings());
        QSignalSpy changed(&applet, SIGNAL(styleFileNameChanged(QString)));
        // A file that cannot be found leaves the name as it was and sends no signal.
        applet.setStyleFileName(m_dir->filePath(QStringLiteral("missing.qss")));
        QCOMPARE(changed.count(), 0);
        QVERIFY(applet.styleFileName().isEmpty());
        // A path of the settings resolves under the system root.
        const QString rooted = Corvane::systemPath(style);
        // The rooted path repeats the folders of the temporary one below the system root, where
        // they may not exist yet, and QFile::copy does not create folders.
        QDir().mkpath(QFileInfo(rooted).path());
        QVERIFY(QFile::copy(style, rooted));
        applet.setStyleFileName(style);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));
        // An empty name is a valid change, unlike a missing file: it sends the second signal and
        // clears the application's style sheet.
        applet.setStyleFileName(QString());
        QCOMPARE(changed.count(), 2);
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    // A style sheet is read only from a regular file and never beyond what
    // a style sheet holds: a FIFO, a device or a huge file changes nothing.
    void styleSheetThatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("longer than a style sheet") << QStringLiteral("long");
    }

    void styleSheetThatIsNoFile()
    {
        QFETCH(QString, kind);
        const QString style = m_dir->filePath(QStringLiteral("style.qss"));
        const QString rooted = Corvane::systemPath(style);
        QVERIFY(QDir().mkpath(QFileInfo(rooted).path()));
        if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading normally blocks until someone opens it for writing.
            // Nobody does so here, so an applet that just opened the file would hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(rooted).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            // Reading /dev/zero never reaches an end, so reading until the end of the file would
            // not return. The link gives the device an ordinary style sheet name.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), rooted));
        } else {
            QFile file(rooted);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray rule = "QLabel { color: red; }\n";
            // The counter is tested before each write, so the file ends just past 4 MiB: 182362
            // rules of 23 bytes make 4194326 bytes, 22 more than 4194304. The content is valid
            // style sheet text, which leaves the length as the reason to refuse it.
            for (qint64 written = 0; written <= 4 * 1024 * 1024; written += rule.size())
                file.write(rule);
        }
        SystemApplet applet(settings());
        QSignalSpy changed(&applet, SIGNAL(styleFileNameChanged(QString)));
        applet.setStyleFileName(style);
        QCOMPARE(changed.count(), 0);
        QVERIFY(applet.styleFileName().isEmpty());
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    void shippedFiberListsRoundTrip()
    {
        // The paths are kept in the form the settings use. Each access to the disk goes through
        // systemPath, which puts them below the system root.
        const QString single = m_lists + QStringLiteral("/singlemode.fiberlist");
        const QString multi = m_lists + QStringLiteral("/multimode.fiberlist");
        QDir().mkpath(Corvane::systemPath(m_lists));
        QVERIFY(QFile::copy(shipped + QStringLiteral("/singlemode.fiberlist"), Corvane::systemPath(single)));
        QVERIFY(QFile::copy(shipped + QStringLiteral("/multimode.fiberlist"), Corvane::systemPath(multi)));
        setFiberPaths(single, multi);
        QList<Corvane::Fiber> singlemode;
        {
            SystemApplet applet(settings());
            applet.setup();
            singlemode = applet.singlemodeFibers()->toList();
            QVERIFY(!singlemode.isEmpty());
            QVERIFY(!applet.multimodeFibers()->toList().isEmpty());
            // With the file gone the save has to write the list anew, as an unchanged list with
            // its file in place would be skipped. What the second applet reads can then only come
            // from the serializer's output.
            QVERIFY(QFile::remove(Corvane::systemPath(single)));
            QVERIFY(applet.saveApplet());
        }
        SystemApplet applet(settings());
        applet.setup();
        QCOMPARE(applet.singlemodeFibers()->toList(), singlemode);
    }

    void unreadableFiberListIsReported()
    {
        const QString path = m_lists + QStringLiteral("/broken.fiberlist");
        QDir().mkpath(Corvane::systemPath(m_lists));
        QFile file(Corvane::systemPath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a fibre list\n");
        file.close();
        // The empty second path means no multimode list, so the log can hold one failure at most
        // for the lists set here.
        setFiberPaths(path, QString());
        LogCapture log;
        SystemApplet applet(settings());
        applet.setup();
        // The message names the path as it stands in the settings, not the place below the system
        // root.
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to load fiber list: ")),
                 QStringList{QStringLiteral("FAILED to load fiber list: ") + path
                             + QStringLiteral(" - it is no fiber list of a version that can be read, or a value in it"
                                              " is wrong; the file is left as it is")});
        QCOMPARE(applet.singlemodeFibers()->toList().size(), 0);
        // The list shown is not the file's: a save leaves the file alone.
        QVERIFY(applet.saveApplet());
        QFile kept(Corvane::systemPath(path));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("not a fibre list\n"));
    }

    // A list path that names a FIFO (which blocks its reader) or a file
    // longer than any list is refused unread, with the reason.
    void fiberListThatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral(" - no regular file");
        QTest::newRow("longer than a list") << QStringLiteral("long") << QStringLiteral(" - longer than");
    }

    void fiberListThatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = m_lists + QStringLiteral("/odd.fiberlist");
        const QString target = Corvane::systemPath(path);
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        if (kind == QLatin1String("fifo")) {
            // No writer ever opens this FIFO, so loading returns only if the kind of file is
            // checked before a blocking open.
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Resize gives the file its 2 MiB without writing any data. The reason expected in the
            // log is the length and not the unreadable content.
            QVERIFY(file.resize(2 * 1024 * 1024));
        }
        setFiberPaths(path, QString());
        LogCapture log;
        SystemApplet applet(settings());
        applet.setup();
        const QStringList failures = log.startingWith(QStringLiteral("FAILED to load fiber list: ") + path);
        QCOMPARE(failures.size(), 1);
        // The reason is searched for inside the message, since the text goes on after "longer
        // than" and that part is not fixed here.
        QVERIFY2(failures.first().contains(reason), qPrintable(failures.first()));
        QCOMPARE(applet.singlemodeFibers()->toList().size(), 0);
    }

    void failedFiberListSaves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existed");
        // The rows cover a writer that fails with and without an old file, and a suffix that has
        // no plug-in. The second column tells whether a file must be there both before and after
        // the save.
        QTest::newRow("failing writer, old file") << "singlemode.fiberlist" << true;
        QTest::newRow("failing writer, new file") << "new.fiberlist" << false;
        QTest::newRow("no plug-in for the suffix") << "singlemode.fibers" << false;
    }
    void failedFiberListSaves()
    {
        QFETCH(QString, name);
        QFETCH(bool, existed);
        const QString path = m_lists + QLatin1Char('/') + name;
        const QString target = Corvane::systemPath(path);
        QDir().mkpath(QFileInfo(target).path());
        if (existed)
            QVERIFY(QFile::copy(shipped + QStringLiteral("/singlemode.fiberlist"), target));
        const QByteArray before = contents(target);
        setFiberPaths(path, QString());
        SystemApplet applet(settings());
        applet.setup();
        // The list has to differ from what was loaded, or the save would skip it and succeed
        // without reaching the writer.
        applet.singlemodeFibers()->setFibers({Corvane::Fiber(Corvane::Singlemode, QStringLiteral("G.652"), QStringLiteral("Vexo"), 9.0f, 125.0f)});
        // The switch comes after setup, so the list is loaded through the working plug-in and just
        // the save meets the failing one.
        registry = &m_failing;
        // The company shows that one failed list does not hold back the other settings: saveApplet
        // returns false, yet the value is found in the file at the end.
        applet.setCompany(QStringLiteral("saved anyway"));
        LogCapture log;
        QVERIFY(!applet.saveApplet());
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to save fiber list: ")),
                 QStringList{QStringLiteral("FAILED to save fiber list: ") + path});
        // Existence is checked apart from the contents, because contents gives the same empty
        // array for a missing file and an empty one.
        QCOMPARE(QFile::exists(target), existed);
        QCOMPARE(contents(target), before);
        // Hidden files are counted too, so a partly written file left under a dot name would show.
        // One file is expected if there was an old list, otherwise none.
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden).size(), existed ? 1 : 0);
        QCOMPARE(settings().value(QStringLiteral("company")).toString(), QStringLiteral("saved anyway"));
    }

    // A list that a full disk cuts short is no list: the old one stays and
    // the save says why.
    void fullDiskKeepsTheFiberList()
    {
        const QString path = m_lists + QStringLiteral("/singlemode.fiberlist");
        const QString target = Corvane::systemPath(path);
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(QFile::copy(shipped + QStringLiteral("/singlemode.fiberlist"), target));
        const QByteArray before = contents(target);
        // The list must be longer than the 64 given to FullDisk below, or the write might fit and
        // nothing would be cut short.
        QVERIFY(before.size() > 64);
        setFiberPaths(path, QString());
        SystemApplet applet(settings());
        applet.setup();
        QVERIFY(!applet.singlemodeFibers()->toList().isEmpty());
        // Only a changed list is written.
        applet.singlemodeFibers()->insert(
            Corvane::Fiber(Corvane::Singlemode, QStringLiteral("G.657"), QStringLiteral("Vexo"), 8.6f, 125.0f));
        LogCapture log;
        bool saved = true;
        {
            // The simulated full disk ends with this block. The result is kept in saved and
            // checked afterwards, so that the checks and their output run with normal writing
            // again.
            Corvane::Test::FullDisk full(64);
            QVERIFY(full.isActive());
            saved = applet.saveApplet();
        }
        QVERIFY(!saved);
        QCOMPARE(contents(target), before);
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        const QStringList failures = log.startingWith(QStringLiteral("FAILED to save fiber list: ") + path);
        QCOMPARE(failures.size(), 1);
        // The message must be longer than the prefix with the path, so some reason follows. Its
        // wording is left open.
        QVERIFY2(failures.first().size() > (QStringLiteral("FAILED to save fiber list: ") + path).size(),
                 qPrintable(failures.first()));
    }

    // A list as it was read, or as it was last written, is not written
    // again: in a folder closed to writes (as the shipped lists' folder is
    // on an instrument) the save succeeds and the file stays as it is. A
    // changed list, or one whose file has gone, is written.
    void unchangedFiberListsAreNotWritten()
    {
        const QString path = m_lists + QStringLiteral("/singlemode.fiberlist");
        const QString target = Corvane::systemPath(path);
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(QFile::copy(shipped + QStringLiteral("/singlemode.fiberlist"), target));
        // Bytes a writer would not give back show whether the file was written.
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n\n");
        }
        const QByteArray before = contents(target);
        setFiberPaths(path, QString());
        SystemApplet applet(settings());
        applet.setup();
        QVERIFY(!applet.singlemodeFibers()->toList().isEmpty());
        LogCapture log;
        // Two rounds, because a save that succeeds must not make the next one believe that the
        // list has changed.
        for (int visit = 0; visit < 2; ++visit) {
            Corvane::Test::NoFileOverride closed(QFileInfo(target).path());
            // If the folder were still open to writes, a successful save would prove nothing about
            // the list being left alone.
            QVERIFY(closed.isActive());
            QVERIFY(applet.saveApplet());
        }
        QCOMPARE(contents(target), before);
        QVERIFY(log.startingWith(QStringLiteral("FAILED")).isEmpty());

        // Changed: written, and then not again.
        applet.singlemodeFibers()->insert(
            Corvane::Fiber(Corvane::Singlemode, QStringLiteral("G.657"), QStringLiteral("Vexo"), 8.6f, 125.0f));
        QVERIFY(applet.saveApplet());
        const QByteArray written = contents(target);
        QVERIFY(written != before);
        QVERIFY(QFile::remove(target));
        // The shipped bytes differ from what the applet wrote, so a needless second write would
        // show. The file exists again at this point, and the save must skip it though its contents
        // are not those last written.
        QVERIFY(QFile::copy(shipped + QStringLiteral("/singlemode.fiberlist"), target));
        const QByteArray replaced = contents(target);
        {
            Corvane::Test::NoFileOverride closed(QFileInfo(target).path());
            QVERIFY(applet.saveApplet());
        }
        QCOMPARE(contents(target), replaced);

        // A file that has gone is written again.
        QVERIFY(QFile::remove(target));
        QVERIFY(applet.saveApplet());
        // The same list gives the same bytes, so the file written after the removal equals the one
        // from the first write.
        QCOMPARE(contents(target), written);
    }

    // A changed list whose file is a link leading out of its folder is not
    // written through it: the save fails and says why.
    void changedListBehindAnOutsideLinkIsRefused()
    {
        const QString path = m_lists + QStringLiteral("/singlemode.fiberlist");
        const QString target = Corvane::systemPath(path);
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        const QString outside = m_dir->filePath(QStringLiteral("outside.fiberlist"));
        QVERIFY(QFile::copy(shipped + QStringLiteral("/singlemode.fiberlist"), outside));
        // The name below the system root is a link to a file in the temporary folder, which is
        // another folder than the one the link lies in.
        QVERIFY(QFile::link(outside, target));
        const QByteArray before = contents(outside);
        setFiberPaths(path, QString());
        SystemApplet applet(settings());
        applet.setup();
        // Loading through the link is allowed; it is the write that is refused. The list is
        // changed next, as an unchanged one would not be written at all.
        QVERIFY(!applet.singlemodeFibers()->toList().isEmpty());
        applet.singlemodeFibers()->insert(
            Corvane::Fiber(Corvane::Singlemode, QStringLiteral("G.657"), QStringLiteral("Vexo"), 8.6f, 125.0f));
        LogCapture log;
        QVERIFY(!applet.saveApplet());
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to save fiber list: ")),
                 QStringList{QStringLiteral("FAILED to save fiber list: ") + path
                             + QStringLiteral(" - it is a link that leads out of its folder")});
        // The link must still be a link: a save that put a new file in its place would leave the
        // outside file alone but lose the link.
        QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(contents(outside), before);
    }

private:
    // Opens the same file at each call, so a case can edit the settings, start an applet and look
    // at the result through separate objects. The name is filled in when it is missing, which
    // leaves a saved one as it is.
    Settings settings()
    {
        Settings s(m_settingsFile);
        if (!s.contains(QStringLiteral("name")))
            s.setValue(QStringLiteral("name"), QStringLiteral("system"));
        return s;
    }
    // Call this before the applet's setup, which loads the lists from these paths. An empty path
    // stands for no list, and sync brings the values to the file for the applet to read.
    void setFiberPaths(const QString& single, const QString& multi)
    {
        Settings s = settings();
        s.setValue(QStringLiteral("fibers/singlemode"), single);
        s.setValue(QStringLiteral("fibers/multimode"), multi);
        s.sync();
    }

    Corvane::SerializerFactoryManager m_fiberLists;
    // Holds the working plug-in and the failing one together. It serves saves only; the lists are
    // loaded through m_fiberLists.
    Corvane::SerializerFactoryManager m_failing;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsFile;
    // A path as written in the settings, without the system root. Its name comes from the
    // temporary folder, which keeps the lists of different cases apart.
    QString m_lists;
};

CORVANE_TEST_MAIN(TestCorvaneSystemApplet)
#include "tst_corvanesystemapplet.moc"
