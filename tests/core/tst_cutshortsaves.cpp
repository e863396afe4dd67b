// Saves cut short where a kill cuts them (tst_cutshortsave: a process of the
// system's own writers that a filter of its own ends as it would put its
// copy in place), and what the next start makes of them: each copy carries
// the system's mark from the moment it exists and is recorded, so the start
// removes it, and logs it, through the records alone; files a person keeps
// stay whatever their names; a record whose save still runs, or whose
// storage is not there, is kept; where no record can be kept the folders
// are searched as before.

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/SaveCopies.h"
#include "corvane/lib/core/SaveRecord.h"
#include "corvane/lib/core/Settings.h"

#include "StreamCapture.h"
#include "TestFiles.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using Corvane::Test::fileContent;
using Corvane::Test::listing;
using Corvane::Test::writeFile;

namespace {

// What the tree holds before any save: the targets and, beside them, files
// a person keeps under names like the copies', one of them empty.
const char* const TargetFiles[][2] = {
    {"etc/tessary/applets/otdr.settings", "[screen]\nzoom=2\n"},
    {"media/mmc/data/t1.sor", "trace one"},
    {"media/usb/keep/t2.sor", "old trace"},
};
const char* const KeptFiles[][2] = {
    {"etc/tessary/applets/otdr.settings.q1W2e3", "kept"},
    {"etc/tessary/applets/otdr.settings.Ab3xYz", ""},
    {"etc/tessary/applets/otdr.settings.backup", "kept"},
    {"etc/tessary/applets/.otdr.settings.4242", "kept"},
    {"media/mmc/data/t1.sor.AbC123", "kept"},
    {"media/usb/keep/.t2.sor.Zz9Zz9", "kept"},
    {"media/usb/keep/t2.sor~tessary-save-N5o6P7", "kept"},
};

} // namespace

class TestCutShortSaves : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QByteArray m_systemRoot;

    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    QString records() const { return Corvane::saveRecordFolder(); }
    QStringList tree() const { return listing(m_root, records()); }
    QStringList recordNames() const
    {
        return QDir(records()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Runs one save that a kill cuts short; false, with why, when it was not
    // cut short where it should have been.
    bool cutShort(const QStringList& arguments, QString* why)
    {
        QProcess save;
        save.setProcessChannelMode(QProcess::ForwardedChannels);
        save.start(QStringLiteral(CUT_SHORT_SAVE), arguments);
        if (!save.waitForFinished(60000)) {
            *why = QStringLiteral("the save did not end: ") + save.errorString();
            return false;
        }
        if (save.exitStatus() == QProcess::NormalExit && save.exitCode() == 4) {
            *why = QStringLiteral("no seccomp filter here");
            return false;
        }
        if (save.exitStatus() != QProcess::CrashExit || save.exitCode() != SIGSYS) {
            *why = QStringLiteral("the save ended by itself (%1, status %2) instead of being cut short")
                       .arg(save.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                     : QStringLiteral("exited"))
                       .arg(save.exitCode());
            return false;
        }
        return true;
    }

    // The start's sweep through the records; what it logged.
    QString sweep(bool* kept, int* removed)
    {
        Corvane::Test::StreamCapture out(STDOUT_FILENO);
        *kept = Corvane::removeRecordedUnfinishedSaves(removed);
        return out.text();
    }

    // Leaves a record of a save cut short with @p fields, as written when
    // they start with "-", else as paths below the root; the device of the
    // tree follows them, and the names field when "+" is among them.
    void leaveRecord(QStringList fields)
    {
        QByteArrayList bytes;
        const bool names = fields.removeAll(QStringLiteral("+")) > 0;
        for (const QString& field : qAsConst(fields))
            bytes.append(field.startsWith(QLatin1Char('-')) ? field.mid(1).toUtf8() : QFile::encodeName(path(field)));
        char device[24] = "";
        QVERIFY(Corvane::Durable::folderDevice(QFile::encodeName(path(QStringLiteral("etc/tessary/x"))).constData(),
                                               device));
        if (!bytes.isEmpty())
            bytes.append(device);
        if (names)
            bytes.append(QByteArray(""));
        // Made by a writer that is gone: a child that ends without ending
        // its record, as a kill ends it.
        const QByteArray folder = QFile::encodeName(records());
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<const char*> values;
            for (const QByteArray& field : qAsConst(bytes))
                values.push_back(field.constData());
            Corvane::Durable::SaveRecord record;
            ::_exit(record.begin(folder.constData(), values.data(), int(values.size())) ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(recordNames().size(), 1);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = QFileInfo(m_dir->path()).canonicalFilePath();
        m_systemRoot = qgetenv("TESSARY_ROOT");
        qputenv("TESSARY_ROOT", QFile::encodeName(m_root));
        for (const auto& file : TargetFiles)
            QVERIFY(writeFile(path(QLatin1String(file[0])), file[1]));
        for (const auto& file : KeptFiles)
            QVERIFY(writeFile(path(QLatin1String(file[0])), file[1]));
        // As the program's start makes it, on a tree where none is left.
        bool kept = false;
        int removed = -1;
        sweep(&kept, &removed);
        QVERIFY(kept);
        QCOMPARE(removed, 0);
    }

    void cleanup()
    {
        qputenv("TESSARY_ROOT", m_systemRoot);
        m_dir.reset();
    }

    // Each writer of the system, cut short just before its copy would take
    // the target's place (or, for QSettings where the file system names its
    // copy when it makes it, before a byte of it is written): the copy is
    // there, with its record, and the next start removes it, and every name
    // and mark it has, logging each copy. The target and every file a
    // person keeps stay as they were.
    void cutShortSaveIsRemovedAtTheNextStart_data()
    {
        QTest::addColumn<QStringList>("save");
        QTest::addColumn<int>("left");    // entries the save leaves
        QTest::addColumn<int>("removed"); // of them, copies (the rest, markers)
        const QStringList settings = {QStringLiteral("etc/tessary/applets/otdr.settings"), QStringLiteral("screen/zoom"),
                                      QStringLiteral("4")};
        QTest::newRow("settings, copy named only for the rename")
            << QStringList{QStringLiteral("settings")} + settings << 2 << 2;
        QTest::newRow("settings, copy named when made") << QStringList{QStringLiteral("settings-named")} + settings << 2
                                                        << 1;
        QTest::newRow("settings, cut before its writer ran")
            << QStringList{QStringLiteral("settings-opened")} + settings << 1 << 1;
        QTest::newRow("trace") << QStringList{QStringLiteral("file"), QStringLiteral("media/usb/keep/t2.sor"),
                                              QStringLiteral("new trace")}
                               << 1 << 1;
        QTest::newRow("loader command's first settings")
            << QStringList{QStringLiteral("exec"), QStringLiteral(LOAD_COMMAND), QStringLiteral("applets/new.settings"),
                           QStringLiteral("media/mmc/data/t1.sor"), QStringLiteral("libnone.so")}
            << 1 << 1;
        QTest::newRow("file manager copy")
            << QStringList{QStringLiteral("transfer"), QStringLiteral("media/usb/keep"), QStringLiteral("media/mmc/data/t1.sor")}
            << 1 << 1;
    }

    void cutShortSaveIsRemovedAtTheNextStart()
    {
        QFETCH(QStringList, save);
        QFETCH(int, left);
        QFETCH(int, removed);
        for (QString& argument : save) {
            if (argument.startsWith(QLatin1String("etc/")) || argument.startsWith(QLatin1String("media/")))
                argument = path(argument);
        }
        const QStringList before = tree();
        QString why;
        QVERIFY2(cutShort(save, &why), qPrintable(why));

        QStringList copies = tree();
        for (const QString& entry : before)
            copies.removeOne(entry);
        // QSettings' lock file goes when the file is opened next, as the
        // start opens it (see tst_settingsrefusal).
        const QStringList locks = copies.filter(QRegularExpression(QStringLiteral("\\.lock$")));
        for (const QString& lock : locks)
            copies.removeOne(lock);
        QCOMPARE(copies.size(), left);
        QCOMPARE(recordNames().size(), 1);
        if (save.first().startsWith(QLatin1String("settings"))) {
            // QSettings' own name for its copy, as a kill leaves it.
            const QRegularExpression qtName(QStringLiteral("/otdr\\.settings\\.[A-Za-z0-9]{6}$"));
            QVERIFY2(!copies.filter(qtName).isEmpty(), qPrintable(copies.join(QLatin1Char(' '))));
        }

        bool kept = false;
        int count = -1;
        const QString log = sweep(&kept, &count);
        QVERIFY(kept);
        QCOMPARE(count, removed);
        if (!locks.isEmpty())
            QVERIFY(Corvane::Settings(save.at(1)).isValid());
        QCOMPARE(tree(), before);
        QCOMPARE(recordNames(), QStringList());
        for (const QString& copy : qAsConst(copies)) {
            if (!copy.endsWith(QLatin1String("~tessary-save")))
                QVERIFY2(log.contains(QStringLiteral("removed ") + copy + QStringLiteral(" : the copy of a save that "
                                                                                         "was cut short")),
                         qPrintable(log));
        }
        for (const auto& file : TargetFiles)
            QCOMPARE(fileContent(path(QLatin1String(file[0]))), QByteArray(file[1]));
        for (const auto& file : KeptFiles)
            QCOMPARE(fileContent(path(QLatin1String(file[0]))), QByteArray(file[1]));
    }

    // A save that still runs (a loader command the last run started may
    // still be saving) holds its record: the start leaves the record and
    // the copy, and the save ends as it would have.
    void runningSaveIsLeftAlone()
    {
        const QStringList before = tree();
        Corvane::AtomicFile file(path(QStringLiteral("media/usb/keep/t2.sor")));
        QVERIFY(file.open());
        QVERIFY(file.write("new trace"));
        QStringList copies = tree();
        for (const QString& entry : before)
            copies.removeOne(entry);
        QCOMPARE(copies.size(), 1);
        const QString copy = copies.first();
        QCOMPARE(recordNames().size(), 1);

        bool kept = false;
        int removed = -1;
        const QString log = sweep(&kept, &removed);
        QCOMPARE(removed, 0);
        QVERIFY2(log.contains(QStringLiteral(": its save is still running")), qPrintable(log));
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(recordNames().size(), 1);

        QVERIFY2(file.commit(), qPrintable(file.errorString()));
        QCOMPARE(fileContent(path(QStringLiteral("media/usb/keep/t2.sor"))), QByteArray("new trace"));
        QCOMPARE(recordNames(), QStringList());
    }

    // A copy on storage that is not there at the next start (a stick not
    // mounted) keeps its record; a start that finds the storage again
    // removes it.
    void recordWaitsForItsStorage()
    {
        QVERIFY(QDir().mkpath(path(QStringLiteral("media/usb/stick"))));
        const QStringList before = tree();
        QString why;
        QVERIFY2(cutShort({QStringLiteral("file"), path(QStringLiteral("media/usb/stick/t3.sor")), QStringLiteral("3")},
                          &why),
                 qPrintable(why));
        QVERIFY(QDir().rename(path(QStringLiteral("media/usb/stick")), path(QStringLiteral("media/stick-away"))));

        bool kept = false;
        int removed = -1;
        QString log = sweep(&kept, &removed);
        QCOMPARE(removed, 0);
        QVERIFY2(log.contains(QStringLiteral("is not there")), qPrintable(log));
        QCOMPARE(recordNames().size(), 1);
        QCOMPARE(QDir(path(QStringLiteral("media/stick-away"))).entryList(QDir::Files | QDir::Hidden).size(), 1);

        QVERIFY(QDir().rename(path(QStringLiteral("media/stick-away")), path(QStringLiteral("media/usb/stick"))));
        log = sweep(&kept, &removed);
        QCOMPARE(removed, 1);
        QCOMPARE(recordNames(), QStringList());
        QCOMPARE(tree(), before);
    }

    // A run folder that cannot hold the records: the start says so and
    // saves go unrecorded, and the folders saves write into are searched
    // instead: a copy that QSettings named goes with the marked name it got
    // first.
    void withoutRecordsTheFoldersAreSearched()
    {
        QVERIFY(QDir(records()).removeRecursively());
        QVERIFY(writeFile(records(), "no folder"));
        bool kept = true;
        int removed = -1;
        const QString log = sweep(&kept, &removed);
        QVERIFY(!kept);
        QVERIFY2(log.contains(QStringLiteral("FAILED to keep the records of saves in ") + records()
                              + QStringLiteral(" : it is not a folder")),
                 qPrintable(log));

        const QStringList before = listing(m_root, records());
        QString why;
        QVERIFY2(cutShort({QStringLiteral("settings"), path(QStringLiteral("etc/tessary/applets/otdr.settings")),
                           QStringLiteral("screen/zoom"), QStringLiteral("4")},
                          &why),
                 qPrintable(why));
        QStringList copies = listing(m_root, records());
        for (const QString& entry : before)
            copies.removeOne(entry);
        // The copy under its marked name and QSettings' own, and the lock.
        QCOMPARE(copies.size(), 3);
        QCOMPARE(Corvane::removeUnfinishedSaves(path(QStringLiteral("etc/tessary"))), 2);
        QVERIFY(Corvane::Settings(path(QStringLiteral("etc/tessary/applets/otdr.settings"))).isValid());
        QCOMPARE(listing(m_root, records()), before);
        QCOMPARE(fileContent(path(QStringLiteral("etc/tessary/applets/otdr.settings"))),
                 QByteArray("[screen]\nzoom=2\n"));
    }

    // Where no record can be kept, the start looks through the folders
    // saves write into: a marker names only a copy of QSettings' form
    // ("NAME.XXXXXX"), and is empty. A file of any other name beside one,
    // or the copy beside a marker that holds something, is someone's file
    // and stays with it.
    void markerNamesOnlyCopies_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<int>("removed");
        QTest::newRow("a trace") << "media/usb/customer-A/fibre-12.sor" << QByteArray() << 0;
        QTest::newRow("a settings file") << "etc/tessary/ui.settings" << QByteArray() << 0;
        QTest::newRow("no name before the ending") << "media/usb/.Ab3xYz" << QByteArray() << 0;
        QTest::newRow("a marker that holds something")
            << "etc/tessary/applets/otdr.settings.Q1w2E3" << QByteArray("kept") << 0;
        QTest::newRow("QSettings' copy") << "etc/tessary/applets/otdr.settings.Q1w2E3" << QByteArray() << 1;
    }

    void markerNamesOnlyCopies()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, marker);
        QFETCH(int, removed);
        const QFileInfo named(path(file));
        const QString markerPath = named.path() + QStringLiteral("/.") + named.fileName() + QStringLiteral("~tessary-save");
        QVERIFY(writeFile(named.filePath(), "whose file?"));
        QVERIFY(writeFile(markerPath, marker));
        const QStringList before = tree();

        Corvane::Test::StreamCapture out(STDOUT_FILENO);
        int count = 0;
        for (const QString& folder : Corvane::saveFolders())
            count += Corvane::removeUnfinishedSaves(folder);
        const QString log = out.text();
        QCOMPARE(count, removed);
        if (removed == 0) {
            QCOMPARE(tree(), before);
            QCOMPARE(fileContent(named.filePath()), QByteArray("whose file?"));
            QVERIFY2(!log.contains(QStringLiteral("removed")), qPrintable(log));
        } else {
            QVERIFY(!QFileInfo::exists(named.filePath()));
            QVERIFY(!QFileInfo::exists(markerPath));
            QVERIFY2(log.contains(QStringLiteral("removed ") + named.filePath()), qPrintable(log));
        }
        for (const auto& kept : KeptFiles)
            QCOMPARE(fileContent(path(QLatin1String(kept[0]))), QByteArray(kept[1]));
    }

    // A record left behind that names no copy of its target removes
    // nothing: a file of another form, a file in another folder, a path
    // that is not absolute, a record that cannot be read; nor does one
    // whose folder lies outside the folders saves write into, named so or
    // reached through ".." or a link, whatever lies there (@p made, empty
    // files). The record goes.
    void recordNamingNoCopyRemovesNothing_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QString>("link"); // to the folder "home", outside
        const QString target = QStringLiteral("etc/tessary/applets/otdr.settings");
        QTest::newRow("a kept file") << QStringList{target, QStringLiteral("etc/tessary/applets/.otdr.settings.4242")}
                                     << QStringList() << QString();
        QTest::newRow("another folder") << QStringList{target, QStringLiteral("media/mmc/data/t1.sor.AbC123")}
                                        << QStringList() << QString();
        QTest::newRow("the target itself") << QStringList{target, target} << QStringList() << QString();
        QTest::newRow("not absolute") << QStringList{QStringLiteral("-otdr.settings"),
                                                     QStringLiteral("-otdr.settings.q1W2e3")}
                                      << QStringList() << QString();
        QTest::newRow("no fields") << QStringList() << QStringList() << QString();

        const QString ownCopy = QStringLiteral("/.otdr.settings~tessary-save-Q1w2E3");
        const QString qtCopy = QStringLiteral("/otdr.settings.Ab3xYz");
        const QStringList outside{QStringLiteral("home/otdr.settings"), QStringLiteral("home") + ownCopy,
                                  QStringLiteral("home") + qtCopy};
        for (const QString& folder : {QStringLiteral("home"), QStringLiteral("media/../home"),
                                      QStringLiteral("etc/tessary/../../home"), QStringLiteral("media/elsewhere")}) {
            const QString link = folder == QLatin1String("media/elsewhere") ? folder : QString();
            const QString name = QStringLiteral("outside (%1), ").arg(folder);
            const QString inFolder = folder + QStringLiteral("/otdr.settings");
            QTest::newRow(qPrintable(name + QStringLiteral("own copy")))
                << QStringList{inFolder, folder + ownCopy} << outside << link;
            QTest::newRow(qPrintable(name + QStringLiteral("QSettings' copy")))
                << QStringList{inFolder, folder + qtCopy} << outside << link;
            // Cut short before QSettings' writer ran: a new empty file of
            // the copy's form would be taken for its copy.
            QTest::newRow(qPrintable(name + QStringLiteral("copy not named yet")))
                << QStringList{inFolder, QStringLiteral("-"), QStringLiteral("+")} << outside << link;
        }
    }

    void recordNamingNoCopyRemovesNothing()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, made);
        QFETCH(QString, link);
        for (const QString& file : qAsConst(made))
            QVERIFY(writeFile(path(file), ""));
        if (!link.isEmpty())
            QVERIFY(QFile::link(path(QStringLiteral("home")), path(link)));
        leaveRecord(fields);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(recordNames().size(), 1);

        const QStringList before = tree();
        bool kept = false;
        int removed = -1;
        sweep(&kept, &removed);
        QCOMPARE(removed, 0);
        QCOMPARE(tree(), before);
        QCOMPARE(recordNames(), QStringList());
        for (const auto& file : KeptFiles)
            QCOMPARE(fileContent(path(QLatin1String(file[0]))), QByteArray(file[1]));
        for (const QString& file : qAsConst(made))
            QVERIFY2(QFileInfo::exists(path(file)), qPrintable(file));
    }

    // A record that reaches its folder inside a storage place by ".." or a
    // link that stays inside is taken up: its copy goes.
    void recordReachingAPlaceAnotherWay_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("link"); // to "media/mmc/data"
        QTest::newRow("through ..") << "media/usb/../mmc/data" << QString();
        QTest::newRow("through a link") << "media/inside" << "media/inside";
    }

    void recordReachingAPlaceAnotherWay()
    {
        QFETCH(QString, folder);
        QFETCH(QString, link);
        const QString copy = QStringLiteral("/.t1.sor~tessary-save-Q1w2E3");
        QVERIFY(writeFile(path(QStringLiteral("media/mmc/data") + copy), "cut short"));
        if (!link.isEmpty())
            QVERIFY(QFile::link(path(QStringLiteral("media/mmc/data")), path(link)));
        leaveRecord({folder + QStringLiteral("/t1.sor"), folder + copy});
        if (QTest::currentTestFailed())
            return;
        bool kept = false;
        int removed = -1;
        const QString log = sweep(&kept, &removed);
        QCOMPARE(removed, 1);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("media/mmc/data") + copy)));
        QVERIFY2(log.contains(QStringLiteral("removed ") + path(QStringLiteral("media/mmc/data") + copy)),
                 qPrintable(log));
        QCOMPARE(recordNames(), QStringList());
        for (const auto& file : TargetFiles)
            QCOMPARE(fileContent(path(QLatin1String(file[0]))), QByteArray(file[1]));
    }
};

CORVANE_TEST_MAIN(TestCutShortSaves)
#include "tst_cutshortsaves.moc"
