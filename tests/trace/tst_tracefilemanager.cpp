// The trace file manager over the real ".sor" plug-in, with a failing
// plug-in beside it where a write must fail.

#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/trace/TraceFileNameGenerator.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"

#include "TestFiles.h"
#include "TestMain.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using Corvane::Trace;
using Corvane::TraceEvent;
using Corvane::TraceFileManager;

namespace {

// A trace such as a measurement would leave, returned without a parent; the tests hand it to a
// manager's trace list. The header values are part of the expected results: auto-save names are
// built from the fiber ID F-017, the cable ID, and the 20, 100 and 15 of range, pulse width and
// duration. A change here means changing the names checked below.
Trace* measuredTrace()
{
    auto* trace = new Trace;
    Corvane::TraceHeader* h = trace->header();
    h->setFiberID(QStringLiteral("F-017"));
    h->setCableID(QStringLiteral("Cable 4"));
    h->setUser(QStringLiteral("Jo"));
    h->setDate(QDate(2024, 3, 14));
    h->setTime(QTime(15, 9, 26));
    h->setPulseWidth(100);
    h->setWavelength(1550);
    h->setRange(20.0f);
    h->setResolution(0.0025f);
    h->setDuration(15.0f);
    h->setIor(1.4682f);
    Trace::Data samples;
    samples.resize(2000);
    // The 2000 samples fall from 1.5 to about -0.3. The step of 0.0009 is no whole thousandth, so
    // the values do not survive rounding to thousandths unchanged, which the margin in the
    // round-trip test allows for.
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = 1.5f - 0.0009f * float(i);
    trace->setData(samples);
    for (float location : {0.0f, 2.5f}) {
        auto* e = new TraceEvent;
        e->setLocation(location);
        e->setType(TraceEvent::Reflective);
        e->setPlacement(location == 0.0f ? TraceEvent::Initial : TraceEvent::EndOfFiber);
        e->setLoss(0.25f);
        e->setReflectance(-45.0f);
        trace->eventTable()->insert(e);
    }
    return trace;
}

// A file that cannot be opened gives the same empty array as an empty file. Comparing two results
// proves something only if the first is known to hold bytes, which is why the tests for failing
// writes check that before they go on.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The manager under test is m_manager, with the folder m_dir for its files. Files to open come
// from writeFile, which uses a manager of its own, so m_manager meets them as files written by
// somebody else. The spies name their signals by SIGNAL strings, whose text must match the
// declared signature, since a mismatch shows only at run time.
class TestTraceFileManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once ahead of all tests. The plug-ins are loaded here and kept. The
    // counts make sure the directories really held them, one factory for the suffix and two where
    // the failing one stands beside the real one, so a missing plug-in shows up here and not as
    // puzzling failures later.
    void initTestCase()
    {
        m_sor.addPluginDirectory(QStringLiteral(SOR_PLUGIN_DIR));
        QCOMPARE(m_sor.factories(QStringLiteral("sor")).size(), 1);
        m_failing.addPluginDirectory(QStringLiteral(SOR_PLUGIN_DIR));
        m_failing.addPluginDirectory(QStringLiteral(FAILING_PLUGIN_DIR));
        QCOMPARE(m_failing.factories(QStringLiteral("sor")).size(), 2);
    }

    // Qt Test calls this before each test and each data row, so every run starts with an empty
    // folder and a new manager on the real factories. That also undoes the switch to the failing
    // plug-in that some tests make.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        m_manager.reset(new TraceFileManager);
        m_manager->setSerializerFactories(&m_sor);
        // The generator is made for this one manager, so it has to be renewed together with it;
        // the pointer from the test before must not be used again.
        m_generator = Corvane::AutoSaveGeneratorFactory().create(m_manager.get());
        m_manager->setAutoSaveGenerator(m_generator);
    }

    void savedTraceReadsBackEqual()
    {
        Trace* original = measuredTrace();
        m_manager->traces()->append(original);
        const QString path = m_dir->filePath(QStringLiteral("a.sor"));
        QSignalSpy saved(m_manager.get(), SIGNAL(saved(Corvane::Trace*,QString)));
        QVERIFY(m_manager->saveAs(original, path));
        QCOMPARE(saved.count(), 1);
        QVERIFY(!m_manager->isModified(original));

        // The same file under another path text is read again.
        const QString other = m_dir->path() + QStringLiteral("//./a.sor");
        QSignalSpy opened(m_manager.get(), SIGNAL(opened(Corvane::Trace*,QString)));
        Trace* back = m_manager->open(other);
        QVERIFY(back);
        QVERIFY(back != original);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(m_manager->traces()->size(), 2);

        const QMetaObject* meta = original->header()->metaObject();
        // The loop starts at the header's own properties and leaves out inherited ones such as
        // objectName. A property added to the header is compared without a change here, and
        // p.name() tells which one differs.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            QVERIFY2(p.read(back->header()) == p.read(original->header()), p.name());
        }
        QCOMPARE(back->size(), original->size());
        // Half a thousandth, with a little room for float error: sample 5 is 1.4955 and lies
        // midway between two thousandths.
        for (int i = 0; i < back->size(); ++i)
            QVERIFY(std::abs(back->at(i) - original->at(i)) <= 0.00051f);
        QCOMPARE(back->eventTable()->size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(back->eventTable()->at(i)->location(), original->eventTable()->at(i)->location());
            QCOMPARE(back->eventTable()->at(i)->loss(), original->eventTable()->at(i)->loss());
        }
    }

    void openTracksChanges()
    {
        const QString path = writeFile(QStringLiteral("b.sor"));
        QSignalSpy opened(m_manager.get(), SIGNAL(opened(Corvane::Trace*,QString)));
        QSignalSpy modified(m_manager.get(), SIGNAL(modified(Corvane::Trace*)));
        Trace* trace = m_manager->open(path);
        QVERIFY(trace);
        QVERIFY(m_manager->isOpen(trace));
        QVERIFY(m_manager->isOpen(path));
        QVERIFY(!m_manager->isModified(trace));
        QCOMPARE(m_manager->filePathOf(trace), path);
        QCOMPARE(m_manager->fileName(trace), QStringLiteral("b.sor"));

        QCOMPARE(m_manager->open(path), trace);
        QCOMPARE(opened.count(), 1);

        trace->header()->setFiberID(QStringLiteral("changed"));
        QVERIFY(m_manager->isModified(trace));
        QCOMPARE(modified.count(), 1);
        // Every later change is announced again: header, event, new event.
        int before = modified.count();
        trace->header()->setUser(QStringLiteral("someone"));
        QVERIFY(modified.count() > before);
        before = modified.count();
        trace->eventTable()->at(0)->setLoss(0.5f);
        QVERIFY(modified.count() > before);
        auto* event = new TraceEvent;
        event->setLocation(1.0f);
        before = modified.count();
        trace->eventTable()->insert(event);
        QVERIFY(modified.count() > before);
        before = modified.count();
        // This event joined the table after the trace was opened. Its own changes have to be
        // announced as well, so the manager must follow new events and not just those read from
        // the file.
        event->setLoss(0.1f);
        QVERIFY(modified.count() > before);
        QCOMPARE(modified.last().first().value<Trace*>(), trace);

        QVERIFY(m_manager->save(trace));
        QVERIFY(!m_manager->isModified(trace));
    }

    // A file replaced on disk since its trace was read or written is read
    // anew; the trace in memory lets go of the path and stays listed. A
    // file that fails to read leaves everything as it was.
    void fileChangedOnDiskIsReadAnew()
    {
        const QString path = writeFile(QStringLiteral("r.sor"));
        Trace* held = m_manager->open(path);
        QVERIFY(held);
        QVERIFY(!m_manager->isFileChanged(path));
        QCOMPARE(m_manager->open(path), held);

        // Another trace written elsewhere, then put in its place.
        Trace* other = measuredTrace();
        other->header()->setFiberID(QStringLiteral("replacement"));
        // A second manager writes the replacement, so the manager under test hears nothing of it
        // and has to find the change from the file itself.
        TraceFileManager writer;
        writer.setSerializerFactories(&m_sor);
        writer.traces()->append(other);
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.sor"));
        QVERIFY(writer.saveAs(other, elsewhere));
        // QFile::rename does not replace an existing file, so the old one has to go first.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(elsewhere, path));
        QVERIFY(m_manager->isFileChanged(path));

        QSignalSpy opened(m_manager.get(), SIGNAL(opened(Corvane::Trace*,QString)));
        Trace* reread = m_manager->open(path);
        QVERIFY(reread);
        QVERIFY(reread != held);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(reread->header()->fiberID(), QStringLiteral("replacement"));
        QCOMPARE(m_manager->filePathOf(reread), path);
        // One path belongs to one trace, and here it goes to the trace just read. The older one is
        // left without a file that matches it, so it counts as modified and needs a name before it
        // can be saved again.
        QVERIFY(!m_manager->isOpen(held));
        QVERIFY(m_manager->isModified(held));
        QCOMPARE(m_manager->traces()->size(), 2);
        QVERIFY(!m_manager->isFileChanged(path));

        // Written by the manager itself: unchanged.
        QVERIFY(m_manager->save(reread));
        // The manager has to take note of the file's state after its own save. Otherwise the next
        // open would mistake that save for a foreign change and list a third trace.
        QVERIFY(!m_manager->isFileChanged(path));
        QCOMPARE(m_manager->open(path), reread);

        // Spoilt on disk: the open fails and the trace keeps its path.
        {
            QFile spoilt(path);
            QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
            spoilt.write("no trace");
        }
        QVERIFY(m_manager->isFileChanged(path));
        QVERIFY(!m_manager->open(path));
        QCOMPARE(m_manager->filePathOf(reread), path);
        QCOMPARE(m_manager->traces()->size(), 2);
    }

    void saveAsSignalsSavedOrMoved()
    {
        const QString path = writeFile(QStringLiteral("c.sor"));
        Trace* trace = m_manager->open(path);
        QVERIFY(trace);
        QSignalSpy saved(m_manager.get(), SIGNAL(saved(Corvane::Trace*,QString)));
        QSignalSpy moved(m_manager.get(), SIGNAL(moved(Corvane::Trace*,QString,QString)));
        QVERIFY(m_manager->saveAs(trace, path));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(moved.count(), 0);

        const QString next = m_dir->filePath(QStringLiteral("sub/d.sor"));
        QVERIFY(m_manager->saveAs(trace, next));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.first().at(1).toString(), path);
        QCOMPARE(moved.first().at(2).toString(), next);
        QVERIFY(!m_manager->isOpen(path));
        QVERIFY(m_manager->isOpen(next));
        QCOMPARE(m_manager->filePathOf(trace), next);
    }

    void newMeasurementIsSavedOnlyByName()
    {
        Trace* trace = measuredTrace();
        m_manager->traces()->append(trace);
        // A trace that has no file counts as modified from the start. A plain save has no path to
        // write to, so it fails and sends no signal.
        QVERIFY(m_manager->isModified(trace));
        QSignalSpy saved(m_manager.get(), SIGNAL(saved(Corvane::Trace*,QString)));
        QVERIFY(!m_manager->save(trace));
        QCOMPARE(saved.count(), 0);

        m_manager->setAutoSaveDirectory(QStringLiteral("/media/mmc/data/"));
        // With the header from measuredTrace the symbols become 20km, 100ns and 15s, in the
        // folders as well as in the file name. The folders are made by the save.
        m_manager->setAutoSaveTemplate(QStringLiteral("<range>/<pw>/<duration>/trace_<range>_<pw>_<duration>.sor"));
        const QString expected = Corvane::systemPath(QStringLiteral("/media/mmc/data/20km/100ns/15s/trace_20km_100ns_15s.sor"));
        // Checked before anything is written: the directory is given as the system names it, and
        // systemPath must have moved it below the test root. Otherwise the save would land in the
        // real directory of that name.
        QVERIFY(expected.startsWith(Corvane::Test::Environment::instance()->root()));
        QCOMPARE(m_manager->createAutoSaveFilePath(trace), expected);
        QVERIFY(m_manager->autoSave(trace));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(1).toString(), expected);
        QVERIFY(QFile::exists(expected));
        QVERIFY(!m_manager->isModified(trace));

        // Saving again goes to its own file.
        QVERIFY(m_manager->autoSave(trace));
        // Were its own file counted as a taken name, the second save would have moved the trace to
        // a name ending in _1.
        QCOMPARE(m_manager->filePathOf(trace), expected);
    }

    // A trace without samples (a test that never measured) is written by
    // no path: other readers cannot open a file of no samples.
    void traceWithoutSamplesIsNeverWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("auto-save") << "autoSave";
        QTest::newRow("save as") << "saveAs";
        QTest::newRow("save after emptied") << "save";
    }
    void traceWithoutSamplesIsNeverWritten()
    {
        QFETCH(QString, how);
        m_manager->setAutoSaveDirectory(m_dir->path());
        m_manager->setAutoSaveTemplate(QStringLiteral("<fid>"));
        Trace* trace = measuredTrace();
        m_manager->traces()->append(trace);
        const QString path = m_dir->filePath(QStringLiteral("empty.sor"));
        // A plain save needs a path, so this row first saves while there are samples. The file is
        // then removed, so that one found at the end can only come from the emptied trace.
        if (how == QLatin1String("save")) {
            QVERIFY(m_manager->saveAs(trace, path));
            QVERIFY(QFile::remove(path));
        }
        trace->setData(Trace::Data());
        QVERIFY(trace->isEmpty());
        QSignalSpy saved(m_manager.get(), SIGNAL(saved(Corvane::Trace*,QString)));
        bool written = true;
        if (how == QLatin1String("autoSave"))
            written = m_manager->autoSave(trace);
        else if (how == QLatin1String("saveAs"))
            written = m_manager->saveAs(trace, path);
        else
            written = m_manager->save(trace);
        QVERIFY(!written);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    }

    void autoSaveNeverOverwritesAnotherFile()
    {
        m_manager->setAutoSaveDirectory(m_dir->path());
        m_manager->setAutoSaveTemplate(QStringLiteral("<fid>"));
        Trace* first = measuredTrace();
        Trace* second = measuredTrace();
        Trace* third = measuredTrace();
        // All three carry the fiber ID F-017 and so get the same name from the template. The
        // template has no suffix, so .sor is added, and a taken name gets _1 and then _2 ahead of
        // that suffix.
        for (Trace* trace : {first, second, third})
            m_manager->traces()->append(trace);
        QVERIFY(m_manager->autoSave(first));
        const QString taken = m_manager->filePathOf(first);
        QVERIFY(taken.endsWith(QStringLiteral("/F-017.sor")));
        const QByteArray before = contents(taken);
        QVERIFY(m_manager->autoSave(second));
        QVERIFY(m_manager->filePathOf(second).endsWith(QStringLiteral("/F-017_1.sor")));
        QVERIFY(m_manager->autoSave(third));
        QVERIFY(m_manager->filePathOf(third).endsWith(QStringLiteral("/F-017_2.sor")));
        QCOMPARE(contents(taken), before);
    }

    void autoSaveStaysInItsDirectory_data()
    {
        QTest::addColumn<QString>("fileTemplate");
        QTest::addColumn<QString>("fiberId");
        QTest::addColumn<QString>("relative"); // empty: refused
        // Slashes inside a value become underscores, so a fiber ID adds no folder level:
        // ../../etc/x turns into the single name .._.._etc_x.
        QTest::newRow("value with slashes") << "<fid>/t" << "../../etc/x" << ".._.._etc_x/t.sor";
        // This value has no slash to replace, yet as a folder name it would still lead to the
        // parent. It is treated as if the trace had no fiber ID.
        QTest::newRow("value dot dot") << "<fid>/t" << ".." << "no fid/t.sor";
        QTest::newRow("template climbing out") << "../<fid>" << "x" << "";
        // The test puts the name of the auto-save directory in place of %1, so ../auto/x ends up
        // inside again and is allowed. What counts is where the path ends, not whether it contains
        // dots.
        QTest::newRow("template climbing out and back") << QStringLiteral("../%1/<fid>") << "x" << "x.sor";
    }
    void autoSaveStaysInItsDirectory()
    {
        QFETCH(QString, fileTemplate);
        QFETCH(QString, fiberId);
        QFETCH(QString, relative);
        const QString directory = m_dir->filePath(QStringLiteral("auto"));
        m_manager->setAutoSaveDirectory(directory);
        m_manager->setAutoSaveTemplate(fileTemplate.contains(QLatin1String("%1")) ? fileTemplate.arg(QStringLiteral("auto")) : fileTemplate);
        Trace* trace = measuredTrace();
        trace->header()->setFiberID(fiberId);
        m_manager->traces()->append(trace);
        const QString base = Corvane::systemPath(directory);
        if (relative.isEmpty()) {
            QCOMPARE(m_manager->createAutoSaveFilePath(trace), QString());
            QVERIFY(!m_manager->autoSave(trace));
            QVERIFY(!m_manager->isOpen(trace));
        } else {
            QCOMPARE(m_manager->createAutoSaveFilePath(trace), base + QLatin1Char('/') + relative);
            QVERIFY(m_manager->autoSave(trace));
        }
    }

    void failingWriterLeavesTheFileWhole()
    {
        const QString path = writeFile(QStringLiteral("e.sor"));
        const QByteArray before = contents(path);
        QVERIFY(!before.isEmpty());
        Trace* trace = m_manager->open(path);
        QVERIFY(trace);
        trace->header()->setFiberID(QStringLiteral("changed"));
        // The failing factories come in only now, because writing the file and opening it had to
        // succeed first.
        m_manager->setSerializerFactories(&m_failing);
        QSignalSpy saved(m_manager.get(), SIGNAL(saved(Corvane::Trace*,QString)));
        QSignalSpy moved(m_manager.get(), SIGNAL(moved(Corvane::Trace*,QString,QString)));
        QVERIFY(!m_manager->save(trace));
        QVERIFY(!m_manager->saveAs(trace, m_dir->filePath(QStringLiteral("f.sor"))));
        QCOMPARE(contents(path), before);
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("f.sor"))));
        // The listing also shows that no half-written or temporary file stays beside the old one.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("e.sor")});
        QCOMPARE(saved.count(), 0);
        QCOMPARE(moved.count(), 0);
        // The change is still in memory only, so the trace has to stay modified. It also keeps its
        // old path, although the second attempt aimed at a new one.
        QVERIFY(m_manager->isModified(trace));
        QCOMPARE(m_manager->filePathOf(trace), path);
    }

    // Below the place folder a save goes only into a storage place that is
    // there and, where the system mounts it, mounted: a place's own folder
    // is never made, and the folders made inside a place for a save that
    // fails go again.
    void savesKeepToThePlaces_data()
    {
        QTest::addColumn<QString>("stick");
        QTest::addColumn<QString>("reason");
        QTest::newRow("place gone") << "gone" << "the storage stick is not there";
        QTest::newRow("place not mounted") << "unmounted" << "the storage stick is not mounted";
        QTest::newRow("place full") << "full" << "the storage is full";
    }

    void savesKeepToThePlaces()
    {
        QFETCH(QString, stick);
        QFETCH(QString, reason);
        const QString places = Corvane::systemPath(QStringLiteral("/places"));
        const QString fstab = Corvane::systemPath(QStringLiteral("/etc/fstab"));
        // The places and the fstab lie below the test root and not in m_dir, so init does not
        // clear them. The destructor does so on every way out of the test, also when a failed
        // check returns early.
        struct Tidy
        {
            QString places, fstab;
            ~Tidy()
            {
                QDir(places).removeRecursively();
                QFile::remove(fstab);
            }
        } tidy{places, fstab};
        QVERIFY(QDir().mkpath(places + QStringLiteral("/mmc")));
        const QString place = places + QStringLiteral("/stick");
        if (stick != QLatin1String("gone"))
            QVERIFY(QDir().mkpath(place));
        // The folder is there and the table names it as a mount point, but nothing is mounted on
        // it. In the full row the same folder has no entry in the table, so it passes as a place
        // and the save gets as far as writing.
        if (stick == QLatin1String("unmounted")) {
            QVERIFY(QDir().mkpath(QFileInfo(fstab).path()));
            QFile table(fstab);
            QVERIFY(table.open(QIODevice::WriteOnly));
            table.write("# the instrument's stick\n/dev/sda1 /places/stick vfat noauto,user 0 0\n");
        }
        m_manager->setPlaceDirectory(places);
        // The auto-save directory is named as the system sees it.
        m_manager->setAutoSaveDirectory(QStringLiteral("/places/stick/auto"));
        m_manager->setAutoSaveTemplate(QStringLiteral("<range>/<pw>/trace.sor"));
        Trace* trace = measuredTrace();
        m_manager->traces()->append(trace);
        // Taken once the places are set up. A failed save must leave exactly this listing, so
        // folders such as auto/20km/100ns, made on the way, have to be gone again.
        const QStringList before = Corvane::Test::listing(places);
        bool autoSaved = true;
        bool savedAs = true;
        QString autoSaveReason;
        {
            struct rlimit previous;
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
            // Writing past the file size limit raises SIGXFSZ, whose default action ends the
            // process. With the signal ignored the write returns an error instead, much as on a
            // full disk.
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limited = previous;
            // In the full row a file may grow to 512 bytes, less than the trace needs; in the
            // other rows the limit stays as it was and the place alone decides. Only the soft
            // limit is lowered, so the process may raise it again afterwards.
            limited.rlim_cur = stick == QLatin1String("full") ? 512 : previous.rlim_cur;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
            // The limit holds for the whole process and a failed check returns at once, so no
            // check stands between the saves and the restore; the results wait in variables. The
            // first reason is read before saveAs, which sets one of its own.
            autoSaved = m_manager->autoSave(trace);
            autoSaveReason = m_manager->errorString();
            savedAs = m_manager->saveAs(trace, place + QStringLiteral("/t.sor"));
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        }
        QVERIFY(!autoSaved);
        QCOMPARE(autoSaveReason, reason);
        QVERIFY(!savedAs);
        QCOMPARE(m_manager->errorString(), reason);
        QCOMPARE(Corvane::Test::listing(places), before);
        QVERIFY(!m_manager->isOpen(trace));

        // Inside a place that is there, auto-save makes its folders.
        m_manager->setAutoSaveDirectory(QStringLiteral("/places/mmc/auto"));
        QVERIFY2(m_manager->autoSave(trace), qPrintable(m_manager->errorString()));
        QCOMPARE(m_manager->filePathOf(trace), places + QStringLiteral("/mmc/auto/20km/100ns/trace.sor"));
    }

    void writeThatFailsOnTheDiskLeavesTheFileWhole()
    {
        const QString path = writeFile(QStringLiteral("full.sor"));
        const QByteArray before = contents(path);
        // The file has to be larger than the limit set below, or the new version might fit and the
        // write would not fail.
        QVERIFY(before.size() > 512);
        Trace* trace = m_manager->open(path);
        QVERIFY(trace);
        trace->header()->setFiberID(QStringLiteral("changed"));
        QSignalSpy saved(m_manager.get(), SIGNAL(saved(Corvane::Trace*,QString)));
        bool savedOnFullDisk = true;
        bool savedAsOnFullDisk = true;
        {
            // Room for a few hundred bytes only: the writer's buffer takes
            // the whole trace, the disk refuses it when it is written out.
            struct rlimit previous;
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limited = previous;
            limited.rlim_cur = 512;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
            savedOnFullDisk = m_manager->save(trace);
            savedAsOnFullDisk = m_manager->saveAs(trace, m_dir->filePath(QStringLiteral("other.sor")));
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        }
        QVERIFY(!savedOnFullDisk);
        QVERIFY(!savedAsOnFullDisk);
        QCOMPARE(contents(path), before);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("full.sor")});
        QCOMPARE(saved.count(), 0);
        QVERIFY(m_manager->isModified(trace));
        QCOMPARE(m_manager->filePathOf(trace), path);
        // With room again the same trace is written whole.
        QVERIFY(m_manager->save(trace));
        QCOMPARE(m_manager->open(m_dir->filePath(QStringLiteral("full.sor"))), trace);
    }

    void unknownSuffixOpensAndSavesNothing()
    {
        const QString path = writeFile(QStringLiteral("g.sor"));
        const QString renamed = m_dir->filePath(QStringLiteral("g.xyz"));
        QVERIFY(QFile::rename(path, renamed));
        QCOMPARE(m_manager->open(renamed), static_cast<Trace*>(nullptr));
        QCOMPARE(m_manager->traces()->size(), 0);
        Trace* trace = measuredTrace();
        m_manager->traces()->append(trace);
        QVERIFY(!m_manager->saveAs(trace, m_dir->filePath(QStringLiteral("h.xyz"))));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("h.xyz"))));
    }

    void saveAsOntoAnotherOpenTraceIsRefused()
    {
        const QString a = writeFile(QStringLiteral("i.sor"));
        const QString b = writeFile(QStringLiteral("j.sor"));
        Trace* first = m_manager->open(a);
        Trace* second = m_manager->open(b);
        QVERIFY(first && second);
        const QByteArray before = contents(b);
        first->header()->setFiberID(QStringLiteral("other"));
        // Allowing this would leave two open traces with one path, and a lookup by path could not
        // tell them apart. The refusal leaves the target file and both paths as they were.
        QVERIFY(!m_manager->saveAs(first, b));
        QCOMPARE(contents(b), before);
        QCOMPARE(m_manager->filePathOf(first), a);
        QCOMPARE(m_manager->filePathOf(second), b);
    }

    void removingARowCloses()
    {
        const QString path = writeFile(QStringLiteral("k.sor"));
        Trace* trace = m_manager->open(path);
        QVERIFY(trace);
        // A trace without a file goes from the list without the close signals, which carry a path;
        // there is none to report here.
        Trace* fresh = measuredTrace();
        m_manager->traces()->append(fresh);
        QSignalSpy aboutToClose(m_manager.get(), SIGNAL(aboutToClose(Corvane::Trace*,QString)));
        QSignalSpy closed(m_manager.get(), SIGNAL(closed(Corvane::Trace*,QString)));
        QVERIFY(m_manager->traces()->remove(fresh));
        QCOMPARE(aboutToClose.count(), 0);
        QCOMPARE(closed.count(), 0);

        QVERIFY(m_manager->traces()->remove(trace));
        QCOMPARE(aboutToClose.count(), 1);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(aboutToClose.first().at(1).toString(), path);
        QCOMPARE(closed.first().at(1).toString(), path);
        QVERIFY(!m_manager->isOpen(path));
        QVERIFY(m_manager->open(path));
    }

    void closeKeepsATraceWhoseSaveFails()
    {
        const QString path = writeFile(QStringLiteral("l.sor"));
        Trace* trace = m_manager->open(path);
        trace->header()->setFiberID(QStringLiteral("changed"));
        m_manager->setSerializerFactories(&m_failing);
        // The second argument asks for a save first. When that fails the trace stays listed, so
        // its changes are not lost. With false it is closed without a save, which works even with
        // the failing plug-in still in place.
        QVERIFY(!m_manager->close(trace, true));
        QCOMPARE(m_manager->traces()->size(), 1);
        QVERIFY(m_manager->close(trace, false));
        QCOMPARE(m_manager->traces()->size(), 0);
    }

    void closeAllExceptKeepsOne_data()
    {
        QTest::addColumn<int>("kept");
        QTest::newRow("third") << 2;
        // The second trace has one on either side, so rows go both before and after it, and its
        // own row moves from 1 to 0 while the others are closed.
        QTest::newRow("second") << 1;
    }
    void closeAllExceptKeepsOne()
    {
        QFETCH(int, kept);
        QList<Trace*> traces;
        for (const char* name : {"m.sor", "n.sor", "o.sor"})
            traces.append(m_manager->open(writeFile(QLatin1String(name))));
        Trace* keep = traces.at(kept);
        m_manager->closeAllExcept(keep, false);
        QCOMPARE(m_manager->traces()->size(), 1);
        QCOMPARE(m_manager->traces()->at(0), keep);
    }

    // A save never writes through a link that leads out of the folder it
    // was aimed at; a link that stays inside is followed.
    void saveAsThroughLinks_data()
    {
        QTest::addColumn<QString>("link");     // the link's text, made at place/x.sor
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("written");  // below the temporary folder; empty: nothing
        QTest::newRow("to a file outside") << "../outside/victim.sor" << false << QString();
        QTest::newRow("absolute, outside") << QStringLiteral("%1/outside/victim.sor") << false << QString();
        QTest::newRow("dangling, outside") << "../outside/new.sor" << false << QString();
        // The file hop.sor lies beside x.sor and is itself a link to the victim. A look at the
        // first link alone would find a target in the same folder, so the whole chain has to be
        // followed.
        QTest::newRow("through a link that leaves") << "hop.sor" << false << QString();
        QTest::newRow("in the same folder") << "y.sor" << true << "place/y.sor";
        QTest::newRow("dangling, in a subfolder") << "sub/new.sor" << true << "place/sub/new.sor";
        // The link points to itself, so following links needs an end; the save is refused and does
        // not run on.
        QTest::newRow("loop") << "x.sor" << false << QString();
    }

    void saveAsThroughLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, saved);
        QFETCH(QString, written);
        const QDir top(m_dir->path());
        QVERIFY(top.mkpath(QStringLiteral("place/sub")) && top.mkpath(QStringLiteral("outside")));
        const QString victim = writeFile(QStringLiteral("outside/victim.sor"));
        const QByteArray victimBefore = contents(victim);
        writeFile(QStringLiteral("place/y.sor"));
        QVERIFY(QFile::link(QStringLiteral("../outside/victim.sor"), top.filePath(QStringLiteral("place/hop.sor"))));
        const QString text = link.contains(QLatin1String("%1")) ? link.arg(m_dir->path()) : link;
        const QString path = top.filePath(QStringLiteral("place/x.sor"));
        // The text goes into the link as it stands. A relative one is read from the folder of the
        // link, which is place, and not from the working directory.
        QVERIFY(QFile::link(text, path));
        const QStringList outsideBefore = QDir(top.filePath(QStringLiteral("outside"))).entryList(QDir::Files);

        Trace* trace = measuredTrace();
        // The file y.sor was written with the ID F-017, so finding this other ID on reading back
        // proves that the target was written anew.
        trace->header()->setFiberID(QStringLiteral("through a link"));
        m_manager->traces()->append(trace);
        QCOMPARE(m_manager->saveAs(trace, path), saved);
        QCOMPARE(contents(victim), victimBefore);
        QCOMPARE(QDir(top.filePath(QStringLiteral("outside"))).entryList(QDir::Files), outsideBefore);
        // The link has to remain a link. Renaming a finished file onto its name would turn it into
        // a plain file and leave the target with its old contents.
        QVERIFY(QFileInfo(path).isSymLink());
        if (saved) {
            TraceFileManager reader;
            reader.setSerializerFactories(&m_sor);
            Trace* back = reader.open(top.filePath(written));
            QVERIFY(back);
            QCOMPARE(back->header()->fiberID(), QStringLiteral("through a link"));
        } else {
            QVERIFY(!m_manager->isOpen(trace));
        }
    }

    // Auto-save takes a link at its name, a dangling one too, as a taken
    // name, and never follows a folder link out of the auto-save directory.
    void autoSaveNeverWritesThroughALink()
    {
        // The auto-save directory lies below the system root.
        const QDir top(Corvane::systemPath(m_dir->path()));
        QVERIFY(top.mkpath(QStringLiteral("auto")) && top.mkpath(QStringLiteral("outside")));
        m_manager->setAutoSaveDirectory(m_dir->filePath(QStringLiteral("auto")));
        m_manager->setAutoSaveTemplate(QStringLiteral("<fid>"));
        // QFileInfo::exists follows links and is false for a dangling one. A plain existence test
        // would take this name as free, and the save would then create the file outside.
        QVERIFY(QFile::link(QStringLiteral("../outside/planted.sor"), top.filePath(QStringLiteral("auto/F-017.sor"))));
        Trace* trace = measuredTrace();
        m_manager->traces()->append(trace);
        QVERIFY(m_manager->autoSave(trace));
        QCOMPARE(m_manager->filePathOf(trace), top.filePath(QStringLiteral("auto/F-017_1.sor")));
        QVERIFY(!QFileInfo::exists(top.filePath(QStringLiteral("outside/planted.sor"))));

        // A folder of the template that is a link out of the directory.
        QVERIFY(QFile::link(top.filePath(QStringLiteral("outside")), top.filePath(QStringLiteral("auto/Cable 4"))));
        // The cable ID from measuredTrace is Cable 4, so the first symbol expands to exactly the
        // folder link made above. A numbered file name does not help here, since the folder itself
        // leads out, and the save is refused.
        m_manager->setAutoSaveTemplate(QStringLiteral("<cid>/<fid>"));
        Trace* second = measuredTrace();
        m_manager->traces()->append(second);
        QVERIFY(!m_manager->autoSave(second));
        QCOMPARE(QDir(top.filePath(QStringLiteral("outside"))).entryList(QDir::Files), QStringList());
    }

    // A template whose file name is nothing but unknown symbols would save
    // every trace as ".sor": it is refused, with the reason.
    void autoSaveTemplateOfUnknownSymbols_data()
    {
        QTest::addColumn<QString>("fileTemplate");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("named"); // what the reason names
        QTest::newRow("unknown symbols") << "<nope><gone>" << false << "<gone>";
        QTest::newRow("unknown symbol and the suffix") << "<nope>.sor" << false << "<nope>";
        // Nothing follows the slash, so there is no symbol to name for the file, and the reason
        // speaks of the empty name part instead.
        QTest::newRow("unknown folder and no name") << "<nope>/" << false << "name part is empty";
        QTest::newRow("a known symbol") << "<fid>" << true << QString();
        QTest::newRow("text and an unknown symbol") << "trace_<nope>" << true << QString();
        QTest::newRow("empty: the built-in name") << "" << true << QString();
    }

    void autoSaveTemplateOfUnknownSymbols()
    {
        QFETCH(QString, fileTemplate);
        QFETCH(bool, usable);
        QFETCH(QString, named);
        // The text is empty exactly when the template is usable, so one call gives both the
        // verdict and the words to show.
        const QString problem = m_manager->autoSaveTemplateProblem(fileTemplate);
        QCOMPARE(problem.isEmpty(), usable);
        if (!usable) {
            QVERIFY2(problem.contains(QStringLiteral("\".sor\"")), qPrintable(problem));
            QVERIFY2(problem.contains(named), qPrintable(problem));
        }

        // Given anyway, it saves nothing: no hidden ".sor" and no ".sor_1".
        m_manager->setAutoSaveDirectory(m_dir->path());
        m_manager->setAutoSaveTemplate(fileTemplate);
        Trace* trace = measuredTrace();
        m_manager->traces()->append(trace);
        QCOMPARE(m_manager->autoSave(trace), usable);
        QCOMPARE(m_manager->createAutoSaveFilePath(trace).isEmpty(), !usable);
        const QString saved = Corvane::systemPath(m_dir->path());
        // Names that start with a dot are hidden on Unix, so without QDir::Hidden a stray .sor
        // would escape the count. The folder is looked up through systemPath because auto-save
        // puts its files below the system root.
        QCOMPARE(QDir(saved).entryList(QDir::Files | QDir::Hidden).size(), usable ? 1 : 0);
    }

private:
    // A ".sor" file written with a plain manager of its own.
    QString writeFile(const QString& name)
    {
        const QString path = m_dir->filePath(name);
        TraceFileManager writer;
        writer.setSerializerFactories(&m_sor);
        Trace* trace = measuredTrace();
        writer.traces()->append(trace);
        // A failed write only warns, since QVERIFY returns without a value and cannot stand in a
        // function that has to return one. The path comes back either way, so a caller that
        // depends on the file should check its open.
        if (!writer.saveAs(trace, path))
            qWarning("cannot write %s", qPrintable(path));
        return path;
    }

    // Managers are given pointers to these two, so they stand ahead of m_manager: members are
    // destroyed in reverse order, and the factories are still there when the last manager goes.
    Corvane::SerializerFactoryManager m_sor;
    Corvane::SerializerFactoryManager m_failing;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TraceFileManager> m_manager;
    Corvane::TraceFileNameGenerator* m_generator = nullptr;
};

CORVANE_TEST_MAIN(TestTraceFileManager)
#include "tst_tracefilemanager.moc"
