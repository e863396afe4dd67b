#pragma once
// Thread: any; the file is used by one thread at a time.

#include "corvane/lib/core/DurableReplace.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstring>

namespace Corvane {

/**
 * The durable commit of every Qt writer: writes out what @p file still
 * buffers and checks it, syncs the file to the disk, renames it over its
 * target (QSaveFile::commit) and syncs the folder. False with the reason in
 * @p error when a step before the rename fails; the target is then as it
 * was. @p calls makes the system calls (Durable::PosixCalls in the
 * product).
 */
/// The first steps of commitDurably(): what @p file still buffers is
/// written out and checked, and the file is synced to the disk. The
/// settings writer stops here, since QSettings renames its file itself.
template<typename Calls>
bool flushToDisk(QFileDevice& file, QString* error, const Calls& calls)
{
    // What is still buffered reaches the disk here; a disk that refuses it
    // must fail the save before anything is renamed (QSaveFile's own commit
    // can succeed after its final flush failed).
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!Durable::syncFile(file.handle(), calls)) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

/**
 * The durable commit of every Qt writer: writes out what @p file still
 * buffers and checks it, syncs the file to the disk, renames it over its
 * target (QSaveFile::commit) and syncs the folder. False with the reason in
 * @p error when a step before the rename fails; the target is then as it
 * was. @p calls makes the system calls (Durable::PosixCalls in the
 * product).
 */
template<typename Calls>
bool commitDurably(QSaveFile& file, QString* error, const Calls& calls)
{
    if (!flushToDisk(file, error, calls))
        return false;
    const QByteArray target = QFile::encodeName(file.fileName());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The new file is in place by now, so a folder that cannot sync is no
    // failure.
    Durable::syncFolderOf(target.constData(), calls);
    return true;
}

} // namespace Corvane
