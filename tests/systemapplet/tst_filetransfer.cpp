// Background copies and moves on real folders: the storage places "mmc" and
// "usb" in the test's root ("paths/placeGroups" "/media") of a system applet
// with the system screens; the name-conflict questions answered by their
// soft keys; the end and the reports received on the GUI thread. Nothing in
// the root outside the places changes.

#include "../platform/LogCapture.h"
#include "SystemAppletPlaces.h"
#include "TestFiles.h"
#include "TransferRecorder.h"
#include "UiHarness.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/ui/IndicatorBar.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/NotificationShade.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/filedialog/FileNameConflictDialog.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/plugins/systemapplet/BackgroundFileOperation.h"
#include "tessary/plugins/systemapplet/FileCopyIndicator.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Corvane::AbstractDialog;
using Corvane::Test::listing;
using Corvane::Test::writeFile;
using Tessary::BackgroundFileOperation;
using Tessary::FileNameConflictDialog;
using Tessary::Test::UiHarness;

namespace {

// Why a FIFO, socket or device is not copied.
const QString special = QStringLiteral("a pipe, socket or device is no file to copy");

// A file that cannot be opened gives a marker text and not an empty array, so a comparison tells a
// missing file from an empty one and prints which it was.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Asks about the entry itself, not what it points to, so a link whose target is gone still counts,
// where QFileInfo::exists() would deny it.
bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// An operation that tells, from its worker, that it is being destroyed. Its
// notice is connected after the indicator's, so by the time it comes every
// call the operation queues for the indicator has been posted.
class NoticedOperation : public BackgroundFileOperation
{
public:
    // The semaphore is shared between the test and the operation because either may go first: the
    // worker may release it after the test has given up waiting, or the test may read it after the
    // operation is gone.
    explicit NoticedOperation(const QSharedPointer<QSemaphore>& gone) : m_gone(gone) {}

protected:
    void createIndicator() override
    {
        // The base class goes first. Slots of one signal run in the order they were connected, so
        // whatever it connects to the indicator comes before the release below.
        BackgroundFileOperation::createIndicator();
        // The lambda holds its own copy of the pointer. destroyed is emitted from QObject's
        // destructor, when m_gone, a member of the derived class, has already been destructed.
        const QSharedPointer<QSemaphore> gone = m_gone;
        // Without a context object the lambda runs directly in the thread that destroys the
        // operation. A queued call would need the GUI thread, which is blocked on this semaphore.
        connect(this, &QObject::destroyed, [gone] { gone->release(); });
    }

private:
    QSharedPointer<QSemaphore> m_gone;
};

// Files under names in the file system's own bytes, which QFile cannot
// spell when they are not UTF-8.
bool writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    // The parent folder must be there already: open() makes the file but not the folders above it.
    // An existing file is emptied first.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One write is enough for the few bytes the tests use; a short count is taken as failure and
    // not retried.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands first so that the descriptor is released even when the write failed. It can
    // also report a late write error, which then fails the whole call.
    return ::close(fd) == 0 && written;
}

// Removes a tree whatever its names: QDir cannot spell a name that is not
// UTF-8, and leaves it (and its folders) behind.
bool removeRaw(const QByteArray& path)
{
    // lstat looks at a link itself: a link to a folder is unlinked like a file, and the tree it
    // points to is not entered.
    struct stat status;
    // A path that is not there counts as removed; any other error, such as a folder that may not
    // be searched, is a failure.
    if (::lstat(path.constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return ::unlink(path.constData()) == 0;
    // The names are collected and the folder closed before anything is deleted. The listing is
    // then not disturbed by the removals, and a deep tree does not hold one open descriptor per
    // level.
    if (DIR* folder = ::opendir(path.constData())) {
        QList<QByteArray> names;
        while (const struct dirent* entry = ::readdir(folder)) {
            // The entry's buffer may be reused by the next readdir call, so the name is copied at
            // once. "." and ".." must be left out, or the recursion would climb out of the tree.
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(folder);
        // The results of the inner calls are not looked at: an entry that stays behind makes the
        // rmdir below fail, and that failure is what the caller sees.
        for (const QByteArray& name : qAsConst(names))
            removeRaw(path + '/' + name);
    }
    return ::rmdir(path.constData()) == 0;
}

// The counterpart of writeRaw for short contents: one read of at most 4096 bytes, so a longer file
// would come back cut. A missing file and a failed read give different marker texts.
QByteArray readRaw(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("<missing>");
    QByteArray bytes(4096, Qt::Uninitialized);
    const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    // The buffer starts uninitialized, so it is cut to the bytes really read; "latin" gives n = 5
    // and a result of five bytes.
    return n < 0 ? QByteArray("<unreadable>") : bytes.left(int(n));
}

// The name-conflict question says what it is about in its title bar.
const QString ConflictTitle = QStringLiteral("File Name Conflict");

} // namespace

// Tests of whole transfers. Each one lays out files below mmc/data and usb, runs an operation
// while scripted steps answer its questions, waits until the operation is destroyed, and then
// compares what the recorder noted with what is on the disk. Qt Test calls init() and cleanup()
// around each data row, so rows share no files.
class TestFileTransfer : public QObject
{
    Q_OBJECT

private:
    // The user interface the questions, status messages and notices appear in; made anew by init()
    // and dropped by cleanup().
    QScopedPointer<UiHarness> m_ui;
    // Absolute paths set by init(): the folder of the places, the two places in it, and the source
    // folder data inside mmc, which starts out with a.sor and b.sor.
    QString m_media;
    QString m_mmc;
    QString m_usb;
    QString m_data;
    // What the root held outside the places at the end of init(). cleanup() compares against it,
    // so a test that adds a file out there has to remove it again, as destinationStorageGone does
    // with its fstab.
    QStringList m_outside;
    /// The soft keys of each question answered, in order.
    QList<QStringList> m_questionKeys;

    // An empty name gives the media folder with a slash at its end, which is why refused() passes
    // m_media itself for that case.
    QString path(const QString& relative) const { return m_media + QLatin1Char('/') + relative; }

    /// Every entry below @p folder relative to it, sorted.
    QStringList entriesBelow(const QString& folder) const
    {
        // listing() gives paths that begin with the folder, so its length and one slash are cut
        // off: /media/usb/data/a.sor below /media/usb becomes data/a.sor.
        QStringList entries;
        for (const QString& entry : listing(folder))
            entries.append(entry.mid(folder.size() + 1));
        return entries;
    }

    // Sets the pause of the operations made from here on. The value is kept for the class as a
    // whole and outlasts the test, so whoever raises it has to put it back to zero.
    static void setCopyDuration(const QByteArray& text)
    {
        // A failed QVERIFY in a helper returns from the helper alone: the test is marked as
        // failed, but its next lines still run.
        QVERIFY(writeFile(Corvane::systemPath(QStringLiteral("/etc/tessary/debug/copy_duration_ms")), text));
        // The delay is read when an operation is made.
        BackgroundFileOperation reader;
        // The object is made only for what its constructor does; the macro keeps the compiler from
        // warning about an unused variable.
        Q_UNUSED(reader);
    }

    // The texts of the notices, oldest first: the walk goes from the newest panel back, and each
    // text is put in front. Without a shade the list is empty, so callers can poll this until a
    // notice turns up.
    QStringList notifications() const
    {
        QStringList texts;
        Corvane::NotificationShade* shade = m_ui->controller()->notificationShade();
        for (Corvane::NotificationPanel* panel = shade ? shade->newestPanel() : nullptr; panel;
             panel = panel->previous())
            texts.prepend(panel->text());
        return texts;
    }

    // A question answered by the soft key with that text.
    UiHarness::DialogStep key(const QString& text)
    {
        // The step runs later, when a dialog with that title is up, so the text is captured by
        // value. The soft keys are noted before the press, because the press ends the question.
        return {ConflictTitle, [this, text](AbstractDialog*) {
                    const QStringList keys = m_ui->softKeys();
                    m_questionKeys.append(keys);
                    // The place of the text in the row of soft keys gives the function key: index
                    // 0 is F1, index 2 is F3. A text that is not offered fails here with the list
                    // of keys, and nothing is pressed.
                    const int index = keys.indexOf(text);
                    QVERIFY2(index >= 0, qPrintable(text + QStringLiteral(" not among ") + keys.join(',')));
                    m_ui->press(Qt::Key(Qt::Key_F1 + index));
                }};
    }

    // A question answered with a new name; the dialog's own check of the
    // name is passed by, so that the operation's is what decides.
    UiHarness::DialogStep rename(const QString& name)
    {
        // Notes the soft keys like key() does, so m_questionKeys has one entry for each question
        // whichever way it was answered.
        return {ConflictTitle, [this, name](AbstractDialog* dialog) {
                    m_questionKeys.append(m_ui->softKeys());
                    auto* question = qobject_cast<FileNameConflictDialog*>(dialog);
                    QVERIFY(question);
                    // The text goes in before the action is enabled: a change of text may make the
                    // dialog check the name and disable the action again.
                    question->nameEdit()->setText(name);
                    question->acceptAction()->setEnabled(true);
                    // Accepting is expected on the first soft key, so F1 is pressed without
                    // looking up its text.
                    m_ui->press(Qt::Key_F1);
                }};
    }

    // Starts the operation, answers its questions and waits for its end.
    void transfer(BackgroundFileOperation* operation, bool moving, const QList<UiHarness::DialogStep>& steps,
                  TransferRecorder& recorder)
    {
        // The recorder is connected before the start, or the first signals of a quick transfer
        // could be missed.
        recorder.follow(operation);
        // The start runs inside answerDialogs() so that the questions it raises meet their steps
        // in the given order. The lambda's return value is of no interest here.
        m_ui->answerDialogs(
            [&] {
                if (moving)
                    operation->startMove();
                else
                    operation->startCopy();
                return 0;
            },
            steps);
        QVERIFY(!m_ui->watchdogFired());
        // Fewer questions than steps is an error too. This is how a test with two steps proves
        // that the second question was really asked.
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        // Waits for the destruction and not for the end signal: after it no further report can
        // come from the operation, and what the recorder holds is final.
        QTRY_VERIFY(recorder.destroyed);
    }

    // The same for names relative to the media folder, such as "mmc/data/a.sor" and "usb". Tests
    // that need absolute paths, or a connection of their own to the operation, use the overload
    // above.
    void transfer(const QStringList& sources, const QString& destination, bool moving,
                  const QList<UiHarness::DialogStep>& steps, TransferRecorder& recorder)
    {
        // Made on the heap and not deleted by the test: the operation ends its own life after the
        // transfer, which the recorder's destroyed flag shows.
        auto* operation = new BackgroundFileOperation;
        QStringList paths;
        for (const QString& source : sources)
            paths.append(path(source));
        operation->setSourcePaths(paths);
        operation->setDestinationDirectory(path(destination));
        transfer(operation, moving, steps, recorder);
    }

private slots:
    void init()
    {
        m_questionKeys.clear();
        m_ui.reset(new UiHarness);
        m_media = Corvane::systemPath(QStringLiteral("/media"));
        m_mmc = m_media + QStringLiteral("/mmc");
        m_usb = m_media + QStringLiteral("/usb");
        m_data = m_mmc + QStringLiteral("/data");
        // writeFile() makes the missing folders above the file too, so this also creates mmc/data.
        QVERIFY(writeFile(m_data + QStringLiteral("/a.sor"), "alpha"));
        QVERIFY(writeFile(m_data + QStringLiteral("/b.sor"), "bravo"));
        // The result is the text of what went wrong, empty on success, so it can serve directly as
        // the message of the check.
        const QString failure = Tessary::Test::installSystemApplet(QStringLiteral(SYSTEMUI_PLUGIN), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // No pause, so the tests run at full speed. It has to come before the snapshot below: the
        // file written here lies outside the media folder and must be part of what cleanup()
        // expects.
        setCopyDuration("0\n");
        // Taken last, after the applet and the settings are in place. The media folder is left
        // out, since the tests change it on purpose.
        m_outside = listing(Corvane::systemRoot(), m_media);
    }

    // Runs after a failed test as well, so an operation may still be at work here and the places
    // may be in any state.
    void cleanup()
    {
        // Comes first: a worker still copying would change the tree while it is compared and
        // removed. The limit is in milliseconds.
        QVERIFY(BackgroundFileOperation::cancelAll(5000));
        QCOMPARE(listing(Corvane::systemRoot(), m_media), m_outside);
        m_ui.reset();
        // The tree is removed by raw names because namesThatAreNotUtf8 leaves entries that QDir
        // cannot delete.
        QVERIFY(removeRaw(QFile::encodeName(m_media)));
        QFile::remove(Tessary::Test::systemAppletSettingsFile());
    }

    // --- Transfers that go through -------------------------------------------

    void transfers_data()
    {
        // The sources are relative to the media folder, the entries arrived relative to usb and
        // sorted. announced is the number of files the operation says it will transfer, which can
        // differ from the number of entries that arrive.
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<QStringList>("arrived");
        QTest::addColumn<int>("announced");

        // What a copy of data brings along. Of the seven entries five are counted: a.sor, b.sor,
        // empty, sub and sub/c.sor.
        const QStringList tree{"data",       "data/a.sor", "data/b.sor",    "data/empty",
                               "data/link",  "data/sub",   "data/sub/c.sor"};
        QTest::newRow("two files") << QStringList{"mmc/data/a.sor", "mmc/data/b.sor"} << false
                                   << QStringList{"a.sor", "b.sor"} << 2;
        QTest::newRow("two files moved") << QStringList{"mmc/data/a.sor", "mmc/data/b.sor"} << true
                                         << QStringList{"a.sor", "b.sor"} << 2;
        // The files and folders below the folder: the folder itself and the
        // link count nothing.
        QTest::newRow("folder with an empty folder and a link") << QStringList{"mmc/data"} << false << tree << 5;
        // Sources inside another source go with it, whether they are named before or after it:
        // c.sor and a.sor are not counted twice and do not turn up a second time at the top of
        // usb.
        QTest::newRow("folder and a file inside it")
            << QStringList{"mmc/data/sub/c.sor", "mmc/data", "mmc/data/a.sor"} << false << tree << 5;
        QTest::newRow("folder moved") << QStringList{"mmc/data"} << true << tree << 5;
        // The link arrives although it is not counted, so two entries stand against an announced
        // count of 1.
        QTest::newRow("a file and a link") << QStringList{"mmc/data/link", "mmc/data/b.sor"} << false
                                           << QStringList{"b.sor", "link"} << 1;
    }

    void transfers()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, moving);
        QFETCH(QStringList, arrived);
        QFETCH(int, announced);
        // The tree the rows speak of: a sub-folder with a file, an empty folder and a link, beside
        // the two files from init().
        QVERIFY(writeFile(m_data + QStringLiteral("/sub/c.sor"), "charlie"));
        QVERIFY(QDir().mkpath(m_data + QStringLiteral("/empty")));
        // The link's target is relative, so the copied link should point to an a.sor beside itself
        // and not back to the source.
        QVERIFY(QFile::link(QStringLiteral("a.sor"), m_data + QStringLiteral("/link")));
        const QStringList before = entriesBelow(m_mmc);

        TransferRecorder recorder;
        transfer(sources, QStringLiteral("usb"), moving, {}, recorder);
        QCOMPARE(recorder.end, QStringLiteral("finished"));
        QCOMPARE(recorder.errors, QStringList());
        QCOMPARE(recorder.announced, announced);
        // A set drops duplicates, so equal sizes mean that no entry was reported as started twice.
        QCOMPARE(recorder.started.count(), recorder.started.toSet().count());
        // Entry by entry, the progress steps through exactly the count (a
        // move on one file system renames the folder whole, in one step).
        if (!moving)
            QCOMPARE(recorder.started.size(), announced);
        // The whole list is compared, so an entry too many, such as a leftover of the copying,
        // fails as much as a missing one.
        QCOMPARE(entriesBelow(m_usb), arrived);
        const QHash<QString, QByteArray> contents{{"a.sor", "alpha"}, {"b.sor", "bravo"}, {"c.sor", "charlie"}};
        for (const QString& entry : arrived) {
            const QString target = m_usb + QLatin1Char('/') + entry;
            // Links are checked first and by their target path, not by content: in the row with a
            // file and a link no a.sor was copied to usb, so the link there points to nothing.
            if (entry.endsWith(QLatin1String("link"))) {
                QVERIFY(isLink(target));
                QCOMPARE(QFileInfo(target).symLinkTarget(), QFileInfo(target).absolutePath() + QStringLiteral("/a.sor"));
            } else if (contents.contains(QFileInfo(entry).fileName())) {
                // Folder names are not in the table of contents; for data, empty and sub the list
                // comparison above is the check.
                QCOMPARE(readFile(target), contents.value(QFileInfo(entry).fileName()));
            }
        }
        // A copy leaves the sources; a move takes them along.
        for (const QString& source : sources)
            QCOMPARE(QFileInfo::exists(path(source)) || isLink(path(source)), !moving);
        if (!moving)
            QCOMPARE(entriesBelow(m_mmc), before);
        // The message is polled because it is set on the GUI thread by events that may be handled
        // after the operation is gone.
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(),
                     QStringLiteral("Successfully Transfered %1 Files").arg(announced));
    }

    // The indicator is deleted soon after its operation, and a deferred
    // deletion may come before its machine takes the closing transition (a
    // nested wait of the test's own QTRY_ does this): the user still sees
    // how the transfer ended.
    void closingTextSurvivesAnEarlyDeletion()
    {
        const auto gone = QSharedPointer<QSemaphore>::create();
        auto* operation = new NoticedOperation(gone);
        operation->setSourcePaths({m_data + QStringLiteral("/a.sor"), m_data + QStringLiteral("/b.sor")});
        operation->setDestinationDirectory(m_usb);
        // Started directly and not through transfer(), which runs the event loop and would let the
        // indicator finish in the usual order.
        operation->startCopy();
        QPointer<Tessary::FileCopyIndicator> indicator;
        Corvane::IndicatorBar* bar = m_ui->statusBar()->systemTray()->indicators();
        // No event has been handled since the start, so the indicator must have been put into the
        // tray within startCopy() itself.
        for (int i = 0; i < bar->count() && !indicator; ++i)
            indicator = qobject_cast<Tessary::FileCopyIndicator*>(bar->indicatorAt(i));
        QVERIFY(indicator);
        // No event is handled here until the worker is done.
        QVERIFY(gone->tryAcquire(1, 30000));
        // Delivers the calls the worker has queued for the indicator. This pass does not by itself
        // carry out a deferred deletion requested at the same loop level, hence the second call,
        // which asks for that kind of event by name.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(indicator.isNull());
        // The indicator is already gone, so the text has to come from something that does not need
        // the indicator to live on.
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("Successfully Transfered 2 Files"));
        QCOMPARE(entriesBelow(m_usb), (QStringList{"a.sor", "b.sor"}));
    }

    // --- Nothing is lost --------------------------------------------------------

    void overwriteUnderFileSizeLimit()
    {
        // 64 KiB against a limit of 16 KiB: the copy breaks off after a quarter of the file, when
        // part of it is already written.
        QVERIFY(writeFile(m_data + QStringLiteral("/big.sor"), QByteArray(64 * 1024, 'n')));
        QVERIFY(writeFile(m_usb + QStringLiteral("/big.sor"), "old"));
        // Writes past the limit fail with EFBIG instead of killing the
        // process, for root as for anyone.
        struct rlimit previous;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = previous;
        // Only the soft limit is lowered. The hard one stays as it was, so a process without
        // privileges can raise the soft limit again afterwards.
        limited.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        TransferRecorder recorder;
        transfer({QStringLiteral("mmc/data/big.sor")}, QStringLiteral("usb"), false, {key("Overwrite")}, recorder);
        // Limit and handler belong to the whole process. They are restored before the checks
        // below, since a failing check returns at once and would leave the later tests under the
        // limit.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(recorder.end, QStringLiteral("failed"));
        // The error for a file too large is reported to the user in the same words as a full
        // storage.
        QCOMPARE(recorder.errors, QStringList{"Failed To Copy big.sor: the storage is full"});
        // The old file must survive an overwrite that breaks off, and the list below shows that no
        // half-written file stays beside it.
        QCOMPARE(readFile(m_usb + QStringLiteral("/big.sor")), QByteArray("old"));
        QCOMPARE(entriesBelow(m_usb), QStringList{"big.sor"});
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("File Transfer Failed"));
        QTRY_VERIFY(notifications().contains(QStringLiteral("Failed To Copy big.sor: the storage is full")));
    }

    // An entry that the user lets replace itself (a copy into its own
    // folder, under its own or another spelling) stays as it is and is
    // reported as not transferred, never as a transfer done.
    void ontoItselfIsNotTransferred_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<QString>("message");
        const QString itself = QStringLiteral(": it cannot replace itself");
        QTest::newRow("copy into its own folder") << "mmc/data/a.sor" << "mmc/data" << false
                                                  << "Failed To Copy a.sor" + itself;
        QTest::newRow("move into its own folder") << "mmc/data/a.sor" << "mmc/data" << true
                                                  << "Failed To Move a.sor" + itself;
        // mmc/link points to mmc/data, so the target mmc/link/a.sor is the source file under
        // another path. Comparing the two paths as text would not notice it.
        QTest::newRow("copy through a link") << "mmc/data/a.sor" << "mmc/link" << false
                                             << "Failed To Copy a.sor" + itself;
        QTest::newRow("move through a link") << "mmc/data/a.sor" << "mmc/link" << true
                                             << "Failed To Move a.sor" + itself;
        QTest::newRow("copy a folder into its own folder") << "mmc/data" << "mmc" << false
                                                           << "Failed To Copy data" + itself;
    }

    void ontoItselfIsNotTransferred()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, moving);
        QFETCH(QString, message);
        // Made for every row, though two use it as the destination; it is therefore part of the
        // list taken next.
        QVERIFY(QFile::link(m_data, m_mmc + QStringLiteral("/link")));
        const QStringList before = entriesBelow(m_mmc);
        TransferRecorder recorder;
        // The conflict is asked about like any other, and only the answer Overwrite leads to the
        // refusal.
        transfer({source}, destination, moving, {key("Overwrite")}, recorder);
        // The sole entry drops out during the preparation, so the transfer does not begin: no
        // count is announced, which the recorder shows as -1, and no entry is started.
        QVERIFY(recorder.preparingFailed);
        QCOMPARE(recorder.announced, -1);
        QVERIFY(recorder.started.isEmpty());
        QCOMPARE(recorder.errors, QStringList{message});
        QCOMPARE(readFile(m_data + QStringLiteral("/a.sor")), QByteArray("alpha"));
        QCOMPARE(entriesBelow(m_mmc), before);
        QTRY_VERIFY(notifications().contains(message));
        QVERIFY(!m_ui->statusBar()->currentMessage().startsWith(QStringLiteral("Successfully")));
    }

    // Beside another entry, the one onto itself is counted among the
    // failures of the transfer.
    void ontoItselfBesideAnother()
    {
        // c.sor goes from data/sub up into data, where its name is free, so the single question in
        // this test is about a.sor.
        QVERIFY(writeFile(m_data + QStringLiteral("/sub/c.sor"), "charlie"));
        TransferRecorder recorder;
        transfer({QStringLiteral("mmc/data/sub/c.sor"), QStringLiteral("mmc/data/a.sor")}, QStringLiteral("mmc/data"),
                 false, {key("Overwrite")}, recorder);
        // a.sor is not part of the announced count, yet its failure still decides how the transfer
        // ends.
        QCOMPARE(recorder.announced, 1);
        QCOMPARE(recorder.started, QStringList{m_data + QStringLiteral("/sub/c.sor")});
        QCOMPARE(recorder.end, QStringLiteral("failed"));
        QCOMPARE(recorder.errors, QStringList{"Failed To Copy a.sor: it cannot replace itself"});
        QCOMPARE(readFile(m_data + QStringLiteral("/a.sor")), QByteArray("alpha"));
        QCOMPARE(readFile(m_data + QStringLiteral("/c.sor")), QByteArray("charlie"));
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("File Transfer Failed"));
    }

    void refused_data()
    {
        // An empty source stands for the media folder itself. The rows give the reasons for
        // refusal: a destination in or below the source, also when reached through a link, and the
        // move of a place or of the folder that holds the places.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("moving");
        QTest::addColumn<QString>("message");
        const QString itself = QStringLiteral(": a folder cannot go into itself");
        const QString place = QStringLiteral(": a storage place is not moved");
        QTest::newRow("copy into itself") << "mmc/data" << "mmc/data" << false << "Failed To Copy data" + itself;
        QTest::newRow("copy into its own sub-folder")
            << "mmc/data" << "mmc/data/sub" << false << "Failed To Copy data" + itself;
        QTest::newRow("copy into it through a link")
            << "mmc/data" << "mmc/link/sub" << false << "Failed To Copy data" + itself;
        QTest::newRow("move into its own sub-folder")
            << "mmc/data" << "mmc/data/sub" << true << "Failed To Move data" + itself;
        QTest::newRow("move a place") << "mmc" << "usb" << true << "Failed To Move mmc" + place;
        QTest::newRow("move the folder of the places") << "" << "usb" << true << "Failed To Move media" + place;
    }

    void refused()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, moving);
        QFETCH(QString, message);
        // The sub-folder must exist for the rows that aim at it, both directly and by way of
        // mmc/link.
        QVERIFY(QDir().mkpath(m_data + QStringLiteral("/sub")));
        QVERIFY(QFile::link(m_data, m_mmc + QStringLiteral("/link")));
        // Covers both places, so a folder made at the destination before the refusal would show as
        // well.
        const QStringList before = listing(m_media);
        TransferRecorder recorder;
        auto* operation = new BackgroundFileOperation;
        operation->setSourcePaths({source.isEmpty() ? m_media : path(source)});
        operation->setDestinationDirectory(path(destination));
        // No steps are given: the refusal has to come without a question.
        transfer(operation, moving, {}, recorder);
        QVERIFY(recorder.preparingFailed);
        QCOMPARE(recorder.announced, -1);
        QCOMPARE(recorder.errors, QStringList{message});
        QCOMPARE(listing(m_media), before);
        QTRY_VERIFY(notifications().contains(message));
    }

    // --- Questions ------------------------------------------------------------------

    void skipAllSkipsLaterConflicts()
    {
        // Three of the four names are taken at the destination; d.sor is free and shows that the
        // transfer goes on after Skip All.
        for (const char* name : {"a.sor", "b.sor", "c.sor"})
            QVERIFY(writeFile(m_usb + QLatin1Char('/') + QLatin1String(name), "old"));
        QVERIFY(writeFile(m_data + QStringLiteral("/c.sor"), "charlie"));
        QVERIFY(writeFile(m_data + QStringLiteral("/d.sor"), "delta"));
        TransferRecorder recorder;
        transfer({"mmc/data/a.sor", "mmc/data/b.sor", "mmc/data/c.sor", "mmc/data/d.sor"}, QStringLiteral("usb"),
                 false, {key("Skip All")}, recorder);
        // One question for three conflicts: the answer to the first also holds for b.sor and
        // c.sor.
        QCOMPARE(m_questionKeys.size(), 1);
        QVERIFY(m_questionKeys.first().contains(QStringLiteral("Overwrite All")));
        // Skipped entries are not counted: of four sources, three are skipped and one is
        // announced. Skipping is no failure either, so the end is "finished".
        QCOMPARE(recorder.announced, 1);
        QCOMPARE(recorder.started, QStringList{m_data + QStringLiteral("/d.sor")});
        QCOMPARE(recorder.end, QStringLiteral("finished"));
        for (const char* name : {"a.sor", "b.sor", "c.sor"})
            QCOMPARE(readFile(m_usb + QLatin1Char('/') + QLatin1String(name)), QByteArray("old"));
        QCOMPARE(readFile(m_usb + QStringLiteral("/d.sor")), QByteArray("delta"));
    }

    void overwriteAllOffered_data()
    {
        // offered tells whether the first question has the key Overwrite All. By the rows it
        // appears when more than one entry is at stake, counting the files in a source folder and
        // not the folder itself: sub alone holds one file, sub with a.sor makes two.
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("offered");
        QTest::newRow("one entry") << QStringList{"mmc/data/a.sor"} << false;
        QTest::newRow("two entries") << QStringList{"mmc/data/a.sor", "mmc/data/b.sor"} << true;
        // The folder's own question counts what lies below it.
        QTest::newRow("a folder with one file") << QStringList{"mmc/data/sub"} << false;
        QTest::newRow("a folder with one file and a file") << QStringList{"mmc/data/sub", "mmc/data/a.sor"} << true;
    }

    void overwriteAllOffered()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, offered);
        // Both a.sor and sub are taken at the destination, so every row meets a conflict with its
        // first source.
        QVERIFY(writeFile(m_data + QStringLiteral("/sub/c.sor"), "charlie"));
        QVERIFY(writeFile(m_usb + QStringLiteral("/a.sor"), "old"));
        QVERIFY(writeFile(m_usb + QStringLiteral("/sub/c.sor"), "old"));
        const QStringList before = listing(m_media);
        TransferRecorder recorder;
        transfer(sources, QStringLiteral("usb"), false, {key("Cancel")}, recorder);
        // Cancel ends the whole transfer, so no second question follows even where both sources
        // conflict.
        QCOMPARE(m_questionKeys.size(), 1);
        QCOMPARE(m_questionKeys.first().contains(QStringLiteral("Overwrite All")), offered);
        // Unlike Overwrite All, this key is there in every row, also for a single entry.
        QVERIFY(m_questionKeys.first().contains(QStringLiteral("Skip All")));
        // Cancel transfers nothing.
        QVERIFY(recorder.preparingFailed);
        QVERIFY(recorder.started.isEmpty());
        QCOMPARE(listing(m_media), before);
    }

    void renameAsksAgain_data()
    {
        // The names typed in turn. Each but the last must be turned down and bring the question
        // back; the last is accepted and ends as a2.sor.
        QTest::addColumn<QStringList>("names");
        QTest::newRow("a taken name") << QStringList{"b.sor", "a2.sor"};
        QTest::newRow("up a level") << QStringList{"..", "a2.sor"};
        // With the blanks trimmed this is a single dot, which names the folder itself; a check
        // made before trimming would let it pass.
        QTest::newRow("this level") << QStringList{" . ", "a2.sor"};
        QTest::newRow("a path") << QStringList{"../mmc/a.sor", "a2.sor"};
        QTest::newRow("blank") << QStringList{"   ", "a2.sor"};
        // Blanks around a good name are cut off, not refused: there is one step, so a second
        // question would find no answer.
        QTest::newRow("trimmed") << QStringList{"  a2.sor  "};
    }

    void renameAsksAgain()
    {
        QFETCH(QStringList, names);
        QVERIFY(writeFile(m_usb + QStringLiteral("/a.sor"), "old"));
        QVERIFY(writeFile(m_usb + QStringLiteral("/b.sor"), "old"));
        // Everything in the places except usb. A name like "../mmc/a.sor" taken as a path would
        // write into mmc and show up here.
        const QStringList elsewhere = listing(m_media, m_usb);
        // One step for each name. If a bad name were accepted, the later steps would stay unused
        // and the count in transfer() would fail.
        QList<UiHarness::DialogStep> steps;
        for (const QString& name : names)
            steps.append(rename(name));
        TransferRecorder recorder;
        transfer({QStringLiteral("mmc/data/a.sor")}, QStringLiteral("usb"), false, steps, recorder);
        QCOMPARE(recorder.end, QStringLiteral("finished"));
        QCOMPARE(entriesBelow(m_usb), (QStringList{"a.sor", "a2.sor", "b.sor"}));
        QCOMPARE(readFile(m_usb + QStringLiteral("/a2.sor")), QByteArray("alpha"));
        QCOMPARE(readFile(m_usb + QStringLiteral("/a.sor")), QByteArray("old"));
        QCOMPARE(readFile(m_usb + QStringLiteral("/b.sor")), QByteArray("old"));
        QCOMPARE(listing(m_media, m_usb), elsewhere);
    }

    // Overwrite on a folder means merging into it, after which its files are asked about one by
    // one.
    void copyOverFolderMerges()
    {
        QVERIFY(writeFile(m_data + QStringLiteral("/sub/c.sor"), "charlie"));
        QVERIFY(writeFile(m_usb + QStringLiteral("/data/a.sor"), "old"));
        QVERIFY(writeFile(m_usb + QStringLiteral("/data/keep.txt"), "keep"));
        TransferRecorder recorder;
        // The first answer is for the folder data, the second for data/a.sor inside it. b.sor and
        // sub are new at the destination and raise no question.
        transfer({QStringLiteral("mmc/data")}, QStringLiteral("usb"), false, {key("Overwrite"), key("Skip")}, recorder);
        QCOMPARE(recorder.end, QStringLiteral("finished"));
        // Counted are b.sor, sub and sub/c.sor. The skipped a.sor and the folder data itself are
        // not.
        QCOMPARE(recorder.announced, 3);
        // The order matters: sub comes before sub/c.sor, since the folder has to exist before a
        // file can go into it.
        QCOMPARE(recorder.started, (QStringList{m_data + "/b.sor", m_data + "/sub", m_data + "/sub/c.sor"}));
        QCOMPARE(entriesBelow(m_usb),
                 (QStringList{"data", "data/a.sor", "data/b.sor", "data/keep.txt", "data/sub", "data/sub/c.sor"}));
        QCOMPARE(readFile(m_usb + QStringLiteral("/data/a.sor")), QByteArray("old"));
        QCOMPARE(readFile(m_usb + QStringLiteral("/data/b.sor")), QByteArray("bravo"));
        QCOMPARE(readFile(m_usb + QStringLiteral("/data/sub/c.sor")), QByteArray("charlie"));
        // Merging leaves alone what only the destination has.
        QCOMPARE(readFile(m_usb + QStringLiteral("/data/keep.txt")), QByteArray("keep"));
    }

    // A moved folder never merges into a folder of its name: the move fails,
    // nothing inside it is asked about, and both stay as they were.
    void moveOntoFolderFails()
    {
        QVERIFY(writeFile(m_usb + QStringLiteral("/data/a.sor"), "old"));
        QVERIFY(writeFile(m_usb + QStringLiteral("/data/keep.txt"), "keep"));
        const QStringList before = listing(m_media);
        TransferRecorder recorder;
        transfer({QStringLiteral("mmc/data")}, QStringLiteral("usb"), true, {key("Overwrite")}, recorder);
        // data/a.sor exists on both sides as well, so a second entry here would mean that the move
        // had looked inside the folder.
        QCOMPARE(m_questionKeys.size(), 1);
        QCOMPARE(recorder.end, QStringLiteral("failed"));
        QCOMPARE(recorder.errors, QStringList{"Failed To Move data: a folder of that name is at the destination"});
        QCOMPARE(listing(m_media), before);
        QCOMPARE(readFile(m_usb + QStringLiteral("/data/a.sor")), QByteArray("old"));
        QCOMPARE(readFile(m_data + QStringLiteral("/a.sor")), QByteArray("alpha"));
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("File Transfer Failed"));
    }

    // A link or an empty folder alone counts nothing: there is nothing to
    // transfer, and nothing changes.
    void nothingToTransfer_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("moving");
        QTest::newRow("a link") << "mmc/data/link" << false;
        QTest::newRow("an empty folder") << "mmc/data/empty" << false;
        QTest::newRow("an empty folder moved") << "mmc/data/empty" << true;
    }

    void nothingToTransfer()
    {
        QFETCH(QString, source);
        QFETCH(bool, moving);
        QVERIFY(QDir().mkpath(m_data + QStringLiteral("/empty")));
        QVERIFY(QFile::link(QStringLiteral("a.sor"), m_data + QStringLiteral("/link")));
        // Includes the source, so an empty folder that was moved after all would be noticed.
        const QStringList before = listing(m_media);
        TransferRecorder recorder;
        transfer({source}, QStringLiteral("usb"), moving, {}, recorder);
        // The preparation ends without anything to announce, so there is no start and no count,
        // just as when the user cancels.
        QVERIFY(recorder.preparingFailed);
        QCOMPARE(recorder.announced, -1);
        QVERIFY(recorder.started.isEmpty());
        QCOMPARE(listing(m_media), before);
    }

    // --- Entries the questions did not cover ----------------------------------------

    void linkNeverReplaces_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }

    void linkNeverReplaces()
    {
        QFETCH(bool, moving);
        QVERIFY(QFile::link(QStringLiteral("a.sor"), m_data + QStringLiteral("/link")));
        // A regular file under the link's name. No step is passed for it below: the clash is not
        // asked about but found when the link's turn comes.
        QVERIFY(writeFile(m_usb + QStringLiteral("/link"), "old"));
        TransferRecorder recorder;
        // With a file beside it: a link alone counts nothing and goes nowhere.
        transfer({QStringLiteral("mmc/data/link"), QStringLiteral("mmc/data/b.sor")}, QStringLiteral("usb"), moving, {},
                 recorder);
        // The failing link does not stop the transfer: b.sor arrives although the end is "failed".
        QCOMPARE(readFile(m_usb + QStringLiteral("/b.sor")), QByteArray("bravo"));
        QCOMPARE(recorder.end, QStringLiteral("failed"));
        QCOMPARE(recorder.errors, QStringList{(moving ? "Failed To Move link" : "Failed To Copy link")
                                              + QStringLiteral(": an entry of that name is at the destination")});
        // Checked before the content, because readFile() follows links and could read the right
        // bytes through one.
        QVERIFY(!isLink(m_usb + QStringLiteral("/link")));
        QCOMPARE(readFile(m_usb + QStringLiteral("/link")), QByteArray("old"));
        // Holds for the move as well: a source that did not arrive must not be removed.
        QVERIFY(isLink(m_data + QStringLiteral("/link")));
    }

    // The gap between asking and writing: a name that was free when the questions were put is
    // taken when the file is written, and the newcomer must be kept.
    void targetAppearedAfterQuestions()
    {
        auto* operation = new BackgroundFileOperation;
        operation->setSourcePaths({m_data + QStringLiteral("/a.sor"), m_data + QStringLiteral("/b.sor")});
        operation->setDestinationDirectory(m_usb);
        // Between the questions and the transfer.
        connect(operation, &BackgroundFileOperation::preparingCompleted, this,
                [this] { QVERIFY(writeFile(m_usb + QStringLiteral("/b.sor"), "late")); }, Qt::DirectConnection);
        // The name b.sor is still free during the preparation, so the transfer gets no steps. The
        // direct connection writes the file before the signal returns to the operation; a queued
        // one might come after the copy.
        TransferRecorder recorder;
        transfer(operation, false, {}, recorder);
        QCOMPARE(recorder.end, QStringLiteral("failed"));
        QCOMPARE(recorder.errors, QStringList{"Failed To Copy b.sor: an entry of that name appeared at the destination"});
        QCOMPARE(readFile(m_usb + QStringLiteral("/b.sor")), QByteArray("late"));
        QCOMPARE(readFile(m_usb + QStringLiteral("/a.sor")), QByteArray("alpha"));
    }

    // The destination's storage going away from under a transfer: the
    // report names the place that went, and the log the destination, not
    // the source that is there as it was. Nothing goes into the bare folder
    // of a place that is not mounted. (An unmount during the transfer
    // takes a mount, which a test without privileges cannot make.)
    void destinationStorageGone_data()
    {
        // The reason is the part of the message after the entry's name; the two rows differ in it,
        // since a folder that is gone is not the same as a folder with nothing mounted on it.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pulled out during the transfer") << "pulled" << "the storage usb is not there";
        QTest::newRow("not mounted from the start") << "unmounted" << "the storage usb is not mounted";
    }

    void destinationStorageGone()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        // The system lists a file system for the place's folder: without it
        // the folder is a bare one.
        const QString fstab = Corvane::systemPath(QStringLiteral("/etc/fstab"));
        const auto unmount = [&] {
            QVERIFY(writeFile(fstab, "/dev/sdb1 " + QFile::encodeName(QStringLiteral("/media/usb")) + " vfat defaults 0 0\n"));
        };
        // The file lies outside the media folder, so it has to be gone before cleanup() compares.
        // The guard removes it on every way out, also when a check fails.
        const auto restore = qScopeGuard([&] { QFile::remove(fstab); });
        if (how == QLatin1String("unmounted"))
            unmount();
        // Set up by hand to connect to the operation before it starts. The lambda below refers to
        // locals of this test, which is fine as long as transfer() waits for the operation's end.
        auto* operation = new BackgroundFileOperation;
        operation->setSourcePaths({m_data + QStringLiteral("/a.sor")});
        operation->setDestinationDirectory(m_usb);
        // Between the preparation and the transfer.
        connect(operation, &BackgroundFileOperation::preparingCompleted, this, [&] {
            if (how == QLatin1String("pulled"))
                QVERIFY(QDir(m_usb).removeRecursively());
        }, Qt::DirectConnection);
        // The capture starts before the transfer, so both lines the failure writes fall into it.
        LogCapture log;
        TransferRecorder recorder;
        transfer(operation, false, {}, recorder);
        const QString message = QStringLiteral("Failed To Copy a.sor: ") + reason;
        QCOMPARE(recorder.errors, QStringList{message});
        QTRY_VERIFY(notifications().contains(message));
        // Two lines begin with the message. The one with a bracket carries the details, and it is
        // the one whose path is checked.
        const QStringList logged = log.startingWith(QStringLiteral("Failed To Copy a.sor"));
        QVERIFY2(logged.size() == 2, qPrintable(logged.join('|')));
        const QString entry = logged.filter(QStringLiteral("(")).value(0);
        QVERIFY2(entry.contains(m_usb + QStringLiteral("/a.sor")), qPrintable(entry));
        // The source folder must not appear in that line: the source is intact, and naming it
        // would send the reader to the wrong storage.
        QVERIFY2(!entry.contains(m_data), qPrintable(entry));
        QCOMPARE(readFile(m_data + QStringLiteral("/a.sor")), QByteArray("alpha"));
        // Empty in both rows, for different reasons: the pulled folder is not made again by the
        // copy, and the bare folder is not written into.
        QCOMPARE(entriesBelow(m_usb), QStringList());
        if (how == QLatin1String("pulled"))
            QVERIFY(QDir().mkpath(m_usb));
    }

    void failuresInsideFolderCount()
    {
        // Makes a folder named a.sor where the copy wants to put a file of that name.
        QVERIFY(writeFile(m_usb + QStringLiteral("/data/a.sor/x"), "x"));
        TransferRecorder recorder;
        // One answer for data and one for data/a.sor. The second Overwrite does not help: a file
        // does not replace a folder, and the x in it must stay.
        transfer({QStringLiteral("mmc/data")}, QStringLiteral("usb"), false, {key("Overwrite"), key("Overwrite")},
                 recorder);
        QCOMPARE(recorder.end, QStringLiteral("failed"));
        QCOMPARE(recorder.errors, QStringList{"Failed To Copy a.sor: a folder of that name is at the destination"});
        QCOMPARE(readFile(m_usb + QStringLiteral("/data/a.sor/x")), QByteArray("x"));
        // The other file of the same folder arrives in spite of the failure beside it.
        QCOMPARE(readFile(m_usb + QStringLiteral("/data/b.sor")), QByteArray("bravo"));
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("File Transfer Failed"));
        QTRY_VERIFY(notifications().contains(
            QStringLiteral("Failed To Copy a.sor: a folder of that name is at the destination")));
    }

    // Names are the file system's bytes: one that is not UTF-8 is
    // transferred like any other, and a move takes it along.
    void namesThatAreNotUtf8_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }

    void namesThatAreNotUtf8()
    {
        QFETCH(bool, moving);
        // From here on the paths are bytes. A QString could not carry these names there and back
        // without loss.
        const QByteArray data = QFile::encodeName(m_data);
        // The byte 0xff occurs nowhere in UTF-8, so this folder's name cannot be decoded, nor the
        // path of anything inside it.
        const QByteArray folder = data + "/sub-\xff";
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        // A hex escape in C++ takes in every hex digit that follows, so the character after each
        // one matters: here the dot ends it.
        QVERIFY(writeRaw(data + "/caf\xe9.sor", "latin"));
        QVERIFY(writeRaw(folder + "/\xfe\xfd.sor", "inside"));
        TransferRecorder recorder;
        transfer({QStringLiteral("mmc/data")}, QStringLiteral("usb"), moving, {}, recorder);
        QCOMPARE(recorder.end, QStringLiteral("finished"));
        QCOMPARE(recorder.errors, QStringList());
        // a.sor, b.sor, the file with 0xe9, the folder and the file in it; data itself is not
        // counted.
        QCOMPARE(recorder.announced, 5);
        const QByteArray arrived = QFile::encodeName(m_usb) + "/data";
        QCOMPARE(readRaw(arrived + "/caf\xe9.sor"), QByteArray("latin"));
        QCOMPARE(readRaw(arrived + "/sub-\xff/\xfe\xfd.sor"), QByteArray("inside"));
        QCOMPARE(readRaw(arrived + "/a.sor"), QByteArray("alpha"));
        struct stat status;
        // The source folder is still there after a copy and gone after a move. One entry left
        // behind would keep the folder from being removed.
        QCOMPARE(::lstat(data.constData(), &status) == 0, !moving);
    }

    // Only regular files, folders and links are copied: a FIFO is never
    // opened (it would block the transfer for good) and is reported by
    // name; the rest goes on.
    void specialEntriesAreReported_data()
    {
        QTest::addColumn<bool>("inside");
        QTest::newRow("in a copied folder") << true;
        QTest::newRow("selected itself") << false;
    }

    void specialEntriesAreReported()
    {
        QFETCH(bool, inside);
        const QString fifo = m_data + QStringLiteral("/pipe");
        // No test process opens the other end, so a blocking open for reading would not return,
        // and the wait in transfer() would run out.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        TransferRecorder recorder;
        // When the pipe is selected itself, a.sor goes with it, to show that the next entry is
        // still copied.
        transfer(inside ? QStringList{QStringLiteral("mmc/data")}
                        : QStringList{QStringLiteral("mmc/data/pipe"), QStringLiteral("mmc/data/a.sor")},
                 QStringLiteral("usb"), false, {}, recorder);
        QCOMPARE(recorder.end, QStringLiteral("failed"));
        QCOMPARE(recorder.errors, QStringList{"Failed To Copy pipe: " + special});
        const QString arrived = inside ? m_usb + QStringLiteral("/data") : m_usb;
        QCOMPARE(readFile(arrived + QStringLiteral("/a.sor")), QByteArray("alpha"));
        // Nothing may stand in for the pipe at the destination, not even an empty file under its
        // name.
        QVERIFY(!QFileInfo::exists(arrived + QStringLiteral("/pipe")));
        QTRY_VERIFY(notifications().contains("Failed To Copy pipe: " + special));
    }

    // However many entries fail, the transfer ends in one notice with the
    // count and the reason; the log names each entry.
    void failuresMakeOneNotice_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::newRow("copy") << false;
        QTest::newRow("move onto what appeared") << true;
    }

    void failuresMakeOneNotice()
    {
        QFETCH(bool, moving);
        const QString folder = m_data + QStringLiteral("/many");
        QVERIFY(QDir().mkpath(folder));
        QStringList sources;
        // 500 pipes and the a.sor added below make 501 sources, the two numbers the message has to
        // give.
        for (int i = 0; i < 500; ++i) {
            const QString name = folder + QStringLiteral("/pipe%1").arg(i);
            QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
            sources.append(name);
        }
        QVERIFY(writeFile(folder + QStringLiteral("/a.sor"), "alpha"));
        sources.append(folder + QStringLiteral("/a.sor"));
        auto* operation = new BackgroundFileOperation;
        operation->setSourcePaths(sources);
        operation->setDestinationDirectory(m_usb);
        // A move would simply rename the pipes and succeed, so for that row the failures are
        // brought about by taking their names. For the copy, being a pipe is reason enough.
        if (moving) {
            // Every pipe's name is taken at the destination after the questions.
            connect(operation, &BackgroundFileOperation::preparingCompleted, this, [this] {
                // Runs in the thread that emits the signal and before the emission returns, so the
                // names are taken before the first rename. a.sor stays free and is the one entry
                // that arrives.
                for (int i = 0; i < 500; ++i)
                    QVERIFY(writeFile(m_usb + QStringLiteral("/pipe%1").arg(i), "late"));
            }, Qt::DirectConnection);
        }
        TransferRecorder recorder;
        transfer(operation, moving, {}, recorder);
        QCOMPARE(recorder.end, QStringLiteral("failed"));
        const QString message = moving ? QStringLiteral("Failed To Move 500 of 501 Files: an entry of that name "
                                                        "appeared at the destination")
                                       : "Failed To Copy 500 of 501 Files: " + special;
        // The recorder gets a single error too: the failures are gathered up before they are
        // reported, not just merged on the screen.
        QCOMPARE(recorder.errors, QStringList{message});
        QCOMPARE(readFile(m_usb + QStringLiteral("/a.sor")), QByteArray("alpha"));
        QTRY_VERIFY(notifications().contains(message));
        // Counts every notice with "Failed" in it, so 500 separate ones beside the summary would
        // be seen.
        QCOMPARE(notifications().filter(QStringLiteral("Failed")).size(), 1);
    }

    // A move on one file system renames a FIFO like any entry: it is never
    // read.
    void specialEntryMovedByName()
    {
        const QString fifo = m_data + QStringLiteral("/pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        TransferRecorder recorder;
        transfer({QStringLiteral("mmc/data/pipe")}, QStringLiteral("usb"), true, {}, recorder);
        QCOMPARE(recorder.end, QStringLiteral("finished"));
        struct stat status;
        // lstat reads the type without opening the pipe; opening it for reading would block until
        // a writer came.
        QCOMPARE(::lstat(QFile::encodeName(m_usb + QStringLiteral("/pipe")).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        QVERIFY(!QFileInfo::exists(fifo));
    }

    // --- Pace and stopping ------------------------------------------------------------

    void copyDuration_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The expected value is in microseconds. 7000 is the 7 ms that the test sets beforehand,
        // so those rows say that the text was ignored and the earlier value kept.
        QTest::addColumn<int>("micros");
        // 250 ms times 1000 gives 250000 microseconds.
        QTest::newRow("milliseconds") << QByteArray("250\n") << 250000;
        QTest::newRow("comment ignored") << QByteArray("# 5\n") << 7000;
        QTest::newRow("blanks around") << QByteArray("  40  \n") << 40000;
        QTest::newRow("not decimal") << QByteArray("0x10\n") << 7000;
        QTest::newRow("negative") << QByteArray("-5\n") << 7000;
        // 3000000 ms would be 3000000000 microseconds, more than a 32-bit int can hold.
        QTest::newRow("too large") << QByteArray("3000000\n") << 7000;
        // Line by line: 1 is taken, the comment is passed over, and 2 replaces the 1, which gives
        // 2000 microseconds.
        QTest::newRow("last line wins") << QByteArray("1\n# 9\n2\n") << 2000;
    }

    void copyDuration()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, micros);
        // A known starting value that none of the rows expects by its own text, so "ignored" can
        // be told from "set to zero".
        setCopyDuration("7\n");
        QCOMPARE(BackgroundFileOperation::copyDurationUs(), 7000);
        setCopyDuration(text);
        QCOMPARE(BackgroundFileOperation::copyDurationUs(), micros);
        // The value would otherwise stay in force for operations made later.
        setCopyDuration("0\n");
    }

    void stopping_data()
    {
        QTest::addColumn<bool>("shutdown");
        QTest::newRow("cancel") << false;
        QTest::newRow("shut-down") << true;
    }

    void stopping()
    {
        QFETCH(bool, shutdown);
        // The numbers are padded to two digits, from 00.sor to 11.sor, so their order by name is
        // their order by number.
        for (int i = 0; i < 12; ++i)
            QVERIFY(writeFile(m_data + QStringLiteral("/many/%1.sor").arg(i, 2, 10, QLatin1Char('0')), "x"));
        // A pause far longer than any test: the transfer is still in the
        // first one, whatever the machine's load, when the test ends it.
        setCopyDuration("600000\n");
        auto* operation = new BackgroundFileOperation;
        operation->setSourcePaths({m_data + QStringLiteral("/many")});
        operation->setDestinationDirectory(m_usb);
        TransferRecorder recorder;
        // Not done through transfer(), which would wait for the end of a transfer that is meant to
        // be stopped in the middle.
        recorder.follow(operation);
        operation->startCopy();
        // The folder's first file.
        QTRY_COMPARE(recorder.started.size(), 1);
        // Times the stopping alone, not the start-up of the transfer before it.
        QElapsedTimer clock;
        clock.start();
        if (shutdown) {
            // Blocks until the operations have stopped, or gives up after 2000 ms. With a pause of
            // ten minutes under way, it can succeed in time only if the pause itself is broken
            // off.
            QVERIFY(BackgroundFileOperation::cancelAll(2000));
            QVERIFY(clock.elapsed() < 2000);
        } else {
            // Unlike cancelAll() this is not timed here; the wait below sees to it that the
            // operation really ends.
            operation->cancel();
        }
        QTRY_VERIFY(recorder.destroyed);
        setCopyDuration("0\n");
        QCOMPARE(recorder.end, QStringLiteral("cancelled"));
        QVERIFY(recorder.errors.isEmpty());
        // Still one: after the stop no further file was begun.
        QCOMPARE(recorder.started.size(), 1);
        const QStringList arrived = entriesBelow(m_usb);
        // At most the folder many and its first file, depending on how far that file had come.
        QVERIFY(arrived.size() <= 2);
        // None of the source names begins with a dot, so such an entry would be a remnant of the
        // copy that was broken off.
        for (const QString& entry : arrived)
            QVERIFY2(!QFileInfo(entry).fileName().startsWith(QLatin1Char('.')), qPrintable(entry));
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("File Transfer Cancelled"));
    }

    void moveToAnotherFileSystem()
    {
        // A folder in memory-backed storage, which is usually a file system apart from the test's
        // root. It is removed with its contents when the test returns.
        QTemporaryDir other(QStringLiteral("/dev/shm/tessary-move-XXXXXX"));
        // Equal device numbers mean one file system, where a move would be a plain rename and this
        // test would show nothing; it is skipped then.
        struct stat here;
        struct stat there;
        if (!other.isValid() || ::stat(QFile::encodeName(m_media).constData(), &here) != 0
            || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
            QSKIP("needs /dev/shm on a file system of its own");
        QVERIFY(QFile::link(QStringLiteral("a.sor"), m_data + QStringLiteral("/link")));
        QVERIFY(QDir().mkpath(m_data + QStringLiteral("/empty")));
        QVERIFY(writeFile(m_mmc + QStringLiteral("/top.sor"), "top"));
        // The one conflict of this test, answered by Overwrite below.
        QVERIFY(writeFile(other.path() + QStringLiteral("/top.sor"), "old"));
        auto* operation = new BackgroundFileOperation;
        // A file inside a source goes with its folder.
        operation->setSourcePaths({m_data, m_mmc + QStringLiteral("/../mmc/top.sor"), m_data + QStringLiteral("/a.sor")});
        operation->setDestinationDirectory(other.path());
        TransferRecorder recorder;
        // Between file systems a rename is refused by the kernel, so the entries have to be copied
        // and the sources deleted afterwards. The checks below look at both halves.
        transfer(operation, true, {key("Overwrite")}, recorder);
        QCOMPARE(recorder.end, QStringLiteral("finished"));
        QCOMPARE(recorder.errors, QStringList());
        // top.sor was given as a path with ".." in it and still arrives under its plain name.
        // a.sor, named as a source of its own too, is found only inside data.
        QCOMPARE(entriesBelow(other.path()),
                 (QStringList{"data", "data/a.sor", "data/b.sor", "data/empty", "data/link", "top.sor"}));
        QVERIFY(isLink(other.path() + QStringLiteral("/data/link")));
        QCOMPARE(readFile(other.path() + QStringLiteral("/data/a.sor")), QByteArray("alpha"));
        QCOMPARE(readFile(other.path() + QStringLiteral("/top.sor")), QByteArray("top"));
        QVERIFY(!QFileInfo::exists(m_mmc + QStringLiteral("/top.sor")));
        // The source folder is gone with all it held, the empty folder and the link included.
        QVERIFY(!QFileInfo::exists(m_data));
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so the code moc generates for it has to
// be included here, after the class.
TESSARY_UI_TEST_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
