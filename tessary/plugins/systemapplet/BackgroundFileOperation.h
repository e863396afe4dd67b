#pragma once
// Thread: created and prepared on the GUI thread; the transfer runs on a
// worker thread of its own, to which the operation moves.

#include "tessary/SystemAppletExport.h"

#include <QHash>
#include <QItemSelection>
#include <QModelIndex>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>

namespace Tessary {

/**
 * Copies or moves files and folders into a destination folder, as a job
 * that deletes itself when it ends.
 *
 * start() prepares on the GUI thread: it puts a FileCopyIndicator at the
 * front of the status bar's indicators, drops entries that lie inside other
 * sources, refuses a source that contains the destination (and, for a move,
 * a storage place's own folder), counts the entries and asks about every
 * name that exists at the destination (FileNameConflictDialog). Then the
 * transfer runs on a worker thread and the operation reports finished(),
 * failed() (some entries could not be transferred) or cancelled(). When
 * preparing is cancelled or leaves nothing to transfer, preparingFailed()
 * ends it on the GUI thread.
 *
 * Every entry that cannot be transferred is logged with its path and why;
 * the operation as a whole reports its failures once, as it ends, through
 * errorOccured() (which also reaches the UI controller's error
 * notifications): the entry's name and why when one failed, else how many
 * of how many failed and why the first did ("Failed To Copy 12 of 40
 * Files: the storage is full").
 *
 * No existing entry is lost before its replacement is whole: a copied file
 * is written to a temporary file beside its target and renamed over it; a
 * move renames, or copies and removes the source afterwards. An entry is
 * replaced only when the user said so; one that appeared after the
 * questions is skipped and reported, as is one that the user let replace
 * the very entry it would be made from (a copy into its own folder). Symbolic links travel as links and
 * never replace anything.
 *
 * Names are taken as the file system holds them, so a name that is not
 * UTF-8 is transferred like any other. Only regular files, folders and
 * links are copied: a FIFO, socket or device is never opened (a move on one
 * file system renames it) and is otherwise reported by name.
 */
class SYSTEMAPPLET_EXPORT BackgroundFileOperation : public QObject
{
    Q_OBJECT

public:
    /// move() or copy(): transfers one entry to its target.
    using Operation = bool (BackgroundFileOperation::*)(const QString& source, const QString& target);

    explicit BackgroundFileOperation(QObject* parent = nullptr);
    ~BackgroundFileOperation() override;

    // Starters: each makes an operation, starts it and hands it back; it
    // runs on by itself and deletes itself when it ends. Indexes are those
    // of a file system model; the destination index's file path is the
    // destination folder.
    static BackgroundFileOperation* move(const QModelIndex& source, const QModelIndex& destination);
    static BackgroundFileOperation* move(const QList<QModelIndex>& sources, const QModelIndex& destination);
    static BackgroundFileOperation* move(const QItemSelection& sources, const QModelIndex& destination);
    static BackgroundFileOperation* move(const QStringList& paths, const QString& destination);
    static BackgroundFileOperation* copy(const QModelIndex& source, const QModelIndex& destination);
    static BackgroundFileOperation* copy(const QList<QModelIndex>& sources, const QModelIndex& destination);
    static BackgroundFileOperation* copy(const QItemSelection& sources, const QModelIndex& destination);
    static BackgroundFileOperation* copy(const QStringList& paths, const QString& destination);

    void setSourcePaths(const QStringList& paths);
    QStringList sourcePaths() const { return m_sourcePaths; }
    void setSourceIndexes(const QList<QModelIndex>& indexes);
    QList<QModelIndex> sourceIndexes() const { return m_sourceIndexes; }
    void setDestinationDirectory(const QString& path);
    QString destinationDirecatory() const { return m_destinationDirectory; }
    /// The entries still to transfer after preparing: each file among the
    /// sources and every file and folder below a source folder (links and
    /// the source folders themselves count nothing), less the skipped ones.
    int fileCount() const { return m_fileCount; }
    /// Entries that could not be transferred so far.
    int failureCount() const { return m_failures.load(); }

    void setOperation(Operation operation, const QString& failureMessage);
    void startMove();
    void startCopy();
    /// Prepares on the GUI thread and starts the worker; once.
    void start();

    /// The pause after each copied entry in microseconds, for every
    /// operation: "/etc/tessary/debug/copy_duration_ms" in milliseconds.
    static int copyDurationUs();
    /**
     * Cancels every running transfer and waits for their threads, in all
     * at most @p msecs milliseconds. True when none is left running. Called
     * when the application is about to quit.
     */
    static bool cancelAll(int msecs);
    /**
     * Any thread: asks every transfer that is still running and not yet
     * asked to stop to stop, as cancel() does, and returns how many were
     * asked. Returns at once; each ends with cancelled().
     */
    static int cancelRunning();

signals:
    void preparing();
    void preparingCompleted(int fileCount);
    void preparingFailed();
    void startedFile(const QString& fileName);
    void cancelled();
    void finished();
    void failed();
    void errorOccured(const QString& errorMessage);

public slots:
    /// Any thread: asks the transfer to stop before its next entry; the
    /// worker then ends the operation with cancelled().
    void cancel();
    /// Worker thread: transfers the prepared sources and ends the operation.
    void run();

protected:
    /// Makes the status-bar indicator and ties it to the operation.
    virtual void createIndicator();

    bool move(const QString& source, const QString& target);
    bool copy(const QString& source, const QString& target);

private:
    static QStringList buildSourceList(const QList<QModelIndex>& indexes);
    static QStringList pruneSources(const QStringList& paths);
    static bool isAncestorOf(const QString& ancestor, const QString& path);
    static int countFilesToCopy(const QString& path);
    static int countFilesToCopy(const QStringList& paths);
    /// countFilesToCopy() of a path in the file system's own bytes.
    static int countEntries(const QByteArray& path);
    /// Drops, with a report, sources that must not go to the destination.
    void refuseSources();
    bool resolveConflicts(const QStringList& sources, const QString& destination);
    // Below the sources, paths are the file system's own bytes: a name
    // need not be UTF-8.
    bool resolveConflicts(const QByteArray& root, const QByteArray& source, const QByteArray& destination,
                          bool& overwriteAll, bool& skipAll);
    void skipEntry(const QByteArray& source, bool nested);
    bool overwriteEntry(const QByteArray& root, const QByteArray& source, const QByteArray& destination,
                        const QByteArray& target, bool& overwriteAll, bool& skipAll);

    /// @p nested: an entry inside a source folder (each one a step of the
    /// progress) rather than a source.
    bool transfer(const QByteArray& source, const QByteArray& target, bool moving, bool nested = false);
    bool transferFolder(const QByteArray& source, const QByteArray& target, bool moving, bool merging,
                        bool nested);
    bool copyFile(const QByteArray& source, const QByteArray& target, bool replacing);
    /// Logs the entry at @p path as not transferred, with the reason
    /// fail() gave or else the one of the error number @p code; a failure
    /// that the destination's going explains names @p target instead.
    void report(const QByteArray& path, int code = 0, const QByteArray& target = QByteArray());
    /// The one notice of every failure reported; nothing without failures.
    void reportFailures();
    /// Gives the reason of the failure being returned: always false.
    bool fail(const char* reason);
    /// As fail(), for a reason that lies at @p where (the destination).
    bool failAt(const QString& reason, const QByteArray& where);
    /// Why nothing can go to the destination any more: its storage place
    /// went or was unmounted since the transfer was prepared; else its
    /// folder went. Empty while it is there. Any thread.
    QString destinationProblem() const;
    void pause();
    bool isCancelRequested() const { return m_cancelRequested.load(); }
    bool isMoving() const { return m_operation == static_cast<Operation>(&BackgroundFileOperation::move); }
    void finishOperation();

    bool m_success = false;
    QStringList m_sourcePaths;
    QList<QModelIndex> m_sourceIndexes;
    QString m_destinationDirectory;
    QStringList m_effectiveSources;
    /// Decided while preparing, read only by the worker afterwards: the
    /// target of a source (empty: skipped) and the sources whose target
    /// the user allowed to be replaced.
    QHash<QByteArray, QByteArray> m_conflicts;
    QSet<QByteArray> m_replaceable;
    int m_fileCount = 0;
    Operation m_operation = nullptr;
    QString m_failureMessage;
    bool m_started = false;
    /// The failures so far, written by the thread that transfers (the GUI
    /// thread while preparing, then the worker): why the last entry failed,
    /// until it is reported; the first failed entry's name and reason; the
    /// entries refused while preparing.
    QString m_reason;
    QByteArray m_reasonAt;
    QString m_firstFailed;
    QString m_firstReason;
    int m_refused = 0;
    /// The storage place that holds the destination (its own folder, empty
    /// outside the places) and the file system it was on as the transfer
    /// was prepared; read only by the worker afterwards.
    QString m_placeRoot;
    quint64 m_placeDevice = 0;

    std::atomic<bool> m_cancelRequested{false};
    /// Set once the worker has ended the transfer.
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_failures{0};
    QMutex m_pauseMutex; // guards nothing but the pause's wait on m_pauseWake
    QWaitCondition m_pauseWake;

    static std::atomic<int> s_copyDurationUs;
};

} // namespace Tessary
