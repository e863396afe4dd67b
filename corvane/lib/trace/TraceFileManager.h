#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace Corvane {

class SerializerFactoryManager;
class Trace;
class TraceEvent;
class TraceFileNameGenerator;
class TraceListModel;

/**
 * Keeps the traces of one OTDR applet and their files: the trace list, the
 * path of every open trace (read from or written to a file), which traces
 * changed since, and the reads and writes through the serializer plug-ins.
 *
 * Paths are compared as exact texts. A trace that is not open counts as
 * modified. Removing a trace's row from the list closes it (aboutToClose,
 * then closed with the same path).
 *
 * Saving never harms an existing file: a trace is written beside its target
 * and replaces it only when the writer succeeded. A trace is never saved
 * under the path of another open trace, and auto-save never overwrites a
 * file that is not the trace's own ("_1", "_2", ... go before the suffix).
 * Auto-save paths stay inside the generated directory. A trace without
 * samples holds no measurement and is never written. Every failure is
 * reported by the result alone, with no signal.
 *
 * A save never writes through a symbolic link that leads out of its folder:
 * a link at the saved name (or a folder link on the way) is followed only
 * while it stays at or below the folder the save was aimed at (for
 * auto-save, the auto-save directory); otherwise the save fails and the
 * file the link leads to is untouched. Auto-save treats a link, a dangling
 * one too, as a taken name. Written files are on the disk before they
 * replace the old ones.
 *
 * isModified() and filePathOf() are virtual so that a manager can be
 * substituted where only those two are asked.
 */
class CORVANE_EXPORT TraceFileManager : public QObject
{
    Q_OBJECT

public:
    explicit TraceFileManager(QObject* parent = nullptr);
    /// Uses @p traces (a new list of its own when null).
    TraceFileManager(TraceListModel* traces, QObject* parent);
    ~TraceFileManager() override;

    /// The trace open under the path, else the trace read from the file
    /// (appended to the list); null on failure. A file changed on disk
    /// since its trace was read or written is read anew: the new trace
    /// takes the path, and the old one stays listed as a trace not open.
    Trace* open(const QString& path);
    /// Writes an open trace to its own path; false for a trace not open.
    bool save(Trace* trace);
    /// Writes the trace to the path, which becomes its path.
    bool saveAs(Trace* trace, const QString& path);
    /// Writes the trace to its auto-save path.
    bool autoSave(Trace* trace);
    /**
     * Why the last open, save, save as or auto-save failed, in words for
     * the user ("the storage is full", "the storage is read-only", "the
     * file is damaged or holds no trace", ...); empty after one that
     * succeeded. The manager itself neither logs nor shows it.
     */
    QString errorString() const { return m_error; }
    /**
     * The file the last save, save as or auto-save wrote or tried to write:
     * for auto-save the name it chose, which is the generated one with
     * "_1", "_2", ... when that was taken. Empty when no file name could be
     * made. A failed save is told with this name.
     */
    QString lastSaveFilePath() const { return m_lastSavePath; }
    void saveAll();
    /// Removes an open trace from the list, saving it first when @p saveFirst.
    bool close(Trace* trace, bool saveFirst = false);
    void closeAll(bool saveFirst = false);
    void closeAllExcept(Trace* kept, bool saveFirst = false);

    bool isOpen(Trace* trace) const;
    bool isOpen(const QString& path) const;
    /// True when a trace is open under @p path and the file there is no
    /// longer the one it was read from or last written to (replaced,
    /// changed or gone).
    bool isFileChanged(const QString& path) const;
    virtual bool isModified(Trace* trace) const;
    virtual QString filePathOf(Trace* trace) const;
    QString fileName(Trace* trace) const;
    QString directoryPath(Trace* trace) const;
    /// The auto-save path under the system root; empty without a generator,
    /// when the name would leave the generated directory or when it would
    /// be nothing but a suffix.
    QString createAutoSaveFilePath(Trace* trace) const;
    /**
     * Why @p fileTemplate cannot name auto-saved files: its file name holds
     * nothing but symbols the generator does not know, so every trace would
     * be saved as the bare suffix (".sor"). Empty when the template is
     * usable or there is no generator to judge it.
     */
    QString autoSaveTemplateProblem(const QString& fileTemplate) const;

    TraceListModel* traces() const { return m_traces; }

    QString autoSaveDirectory() const { return m_autoSaveDirectory; }
    void setAutoSaveDirectory(const QString& directory) { m_autoSaveDirectory = directory; }
    QString autoSaveTemplate() const { return m_autoSaveTemplate; }
    void setAutoSaveTemplate(const QString& nameTemplate) { m_autoSaveTemplate = nameTemplate; }
    TraceFileNameGenerator* autoSaveGenerator() const;
    void setAutoSaveGenerator(TraceFileNameGenerator* generator);
    SerializerFactoryManager* serializerFactories() const;
    void setSerializerFactories(SerializerFactoryManager* registry);
    QString defaultSuffix() const { return m_defaultSuffix; }
    void setDefaultSuffix(const QString& suffix);
    /**
     * The folder whose subfolders are the storage places. A save below it
     * goes only into a place that is there (and mounted, where the system
     * mounts it): the manager never makes a place's own folder, and makes
     * the missing folders inside a place only for a write that then goes
     * ahead; a failed save leaves none of them behind. Empty (the
     * default): folders are made wherever a save needs them.
     */
    QString placeDirectory() const { return m_placeDirectory; }
    void setPlaceDirectory(const QString& directory) { m_placeDirectory = directory; }

signals:
    void opened(Corvane::Trace* trace, const QString& filePath);
    void closed(Corvane::Trace* trace, const QString& filePath);
    void aboutToClose(Corvane::Trace* trace, const QString& filePath);
    void moved(Corvane::Trace* trace, const QString& oldFilePath, const QString& newFilePath);
    void modified(Corvane::Trace* trace);
    void saved(Corvane::Trace* trace, const QString& filePath);

private slots:
    void markModified(QObject* traceObject);
    void tracesAboutToBeRemoved(const QModelIndex& parent, int start, int end);
    void tracesRemoved(const QModelIndex& parent, int start, int end);
    void tracesInserted(const QModelIndex& parent, int start, int end);
    void traceEventInserted(int i, Corvane::TraceEvent* event);
    void traceEventRemoved(int i, Corvane::TraceEvent* event);
    void aboutToClearEventTable();
    void traceEventChanged();
    void watchedObjectChanged();
    void watchedObjectDestroyed(QObject* object);

private:
    void setUp();
    bool saveTrace(Trace* trace, const QString& path);
    /// saveTrace() that follows links only at or below @p top.
    bool saveTraceWithin(Trace* trace, const QString& path, const QString& top);
    /// saveAs() that follows links only at or below @p top.
    bool saveAsWithin(Trace* trace, const QString& path, const QString& top);
    /// The auto-save path and, in @p directory, the directory it was made in.
    QString autoSavePath(Trace* trace, QString* directory) const;
    void insertTrace(Trace* trace, const QString& path);
    void connectNotifySignals(QObject* object, Trace* trace);
    void disconnectNotifySignals(QObject* object);
    void connectTraceModifiedSignals(Trace* trace);
    void disconnectTraceModifiedSignals(Trace* trace);
    /// The trace of the event table or link figures that sent a signal.
    Trace* traceOfSender() const;
    /// @p path, or the first "_N" variant of it that neither exists nor is
    /// open, unless it is @p trace's own path.
    QString freePath(Trace* trace, const QString& path) const;

    /// What identifies the content of a file on disk.
    struct FileStamp
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const FileStamp& other) const;
    };
    /// The stamp of @p path now; size -1 when there is no file.
    static FileStamp stampOf(const QString& path);

    TraceListModel* m_traces;
    QHash<Trace*, QString> m_pathByTrace;
    QHash<QString, Trace*> m_traceByPath;
    QSet<Trace*> m_modified;
    /// The file of each open path as it was read or last written.
    QHash<QString, FileStamp> m_stamps;
    QPointer<SerializerFactoryManager> m_serializers;
    QHash<QObject*, Trace*> m_watched; // object whose notifications mark its trace
    QPointer<TraceFileNameGenerator> m_generator;
    QString m_autoSaveDirectory;
    QString m_autoSaveTemplate = QStringLiteral("trace");
    QString m_error; // why the last save failed; empty after a success
    QString m_lastSavePath; // the file the last save aimed at
    QList<Trace*> m_pendingRemovals;
    QString m_defaultSuffix = QStringLiteral("sor");
    QString m_placeDirectory;
};

} // namespace Corvane
