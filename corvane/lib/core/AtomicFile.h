#pragma once
// Thread: any; one object is used by one thread at a time.

#include "corvane/CorvaneExport.h"

#include <QByteArray>
#include <QFileDevice>
#include <QFile>
#include <QString>

#include <memory>

namespace Corvane {

namespace Durable {
class SaveRecord;
}

/**
 * Replaces a file whole or not at all. The content goes to a temporary copy
 * beside the target, named as SaveCopies.h says (hidden and marked as this
 * system's own, so that a copy a kill leaves behind is known for what it
 * is) and recorded before it exists where the tree keeps records of saves
 * (SaveRecord.h); commit() writes out what is still buffered and checks it, syncs the
 * copy to the disk, renames it over the target and syncs the folder. A
 * failure at any step (a full disk, a write error, a folder that cannot
 * hold the copy) leaves the old file as it was, removes the copy and makes
 * errorString() say why.
 *
 * A link at the target's name is followed: the file it leads to is
 * replaced. Callers that must not write through links check the path first.
 */
class CORVANE_EXPORT AtomicFile
{
public:
    explicit AtomicFile(const QString& path);
    /// Discards the temporary copy unless commit() succeeded.
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// Opens the temporary copy for writing; false with the reason.
    bool open();
    /// The device to write to; its fileName() is the temporary copy's.
    QFileDevice* device() { return &m_file; }
    bool write(const QByteArray& bytes);
    /// Puts the written content in place; false (and nothing replaced) when
    /// any step fails.
    bool commit();
    /// Drops what was written; the target stays as it was.
    void cancel();

    /// The target's name.
    QString fileName() const { return m_target; }
    QString errorString() const { return m_error; }
    /// The system's error number of the failed step (ENOSPC, EROFS, EACCES
    /// and so on); 0 when none is known or nothing failed.
    int errorCode() const { return m_errorCode; }

private:
    bool fail(const QString& reason);
    void discard();

    QString m_target;
    QString m_final;     ///< the target, its link resolved
    QString m_temporary; ///< the copy's name while it exists
    std::unique_ptr<Durable::SaveRecord> m_record; ///< held while the copy exists
    int m_descriptor = -1;
    QFile m_file;
    QString m_error;
    int m_errorCode = 0;
    bool m_failed = false;
};

/**
 * Replaces @p path with @p bytes through an AtomicFile: the old file stays
 * whole unless the new one was written completely. False with the reason in
 * @p error.
 */
CORVANE_EXPORT bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

/// Writes out what @p file still buffers and syncs it to the disk; false
/// with the reason in @p error when the disk refuses either. The first steps
/// of AtomicFile::commit(), for a writer whose file another renames.
CORVANE_EXPORT bool flushToDisk(QFileDevice& file, QString* error);

/// Syncs an open file to the disk; a file system that cannot sync (EINVAL,
/// EROFS on a special file) counts as synced. False with errno set.
CORVANE_EXPORT bool syncToDisk(int descriptor);

/// Syncs the folder that holds @p path, so that a rename in it lasts through
/// a power cut; false with errno set when the folder cannot be synced. For
/// plain POSIX writers, DurableReplace.h holds the same routines.
CORVANE_EXPORT bool syncFolderOf(const QString& path);

/// Why a file operation failed, in the user's words: a full, read-only or
/// vanished storage by its error number @p code (or, without one, by the
/// system's text of it), else @p systemText, else the system's text of
/// @p code.
CORVANE_EXPORT QString fileErrorText(int code, const QString& systemText = QString());

} // namespace Corvane
