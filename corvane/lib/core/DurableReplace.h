#pragma once
// Thread: any (no state). Header-only and free of Qt, so that small POSIX
// programs (the plug-ins' load command) use the same routine as the system.

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

namespace Corvane {
namespace Durable {

/**
 * The mark in the name of every temporary copy a save of this system
 * writes: a copy of NAME is ".NAME~tessary-save-" and a unique ending, in
 * NAME's folder. No person names a file so; a copy found with it after the
 * writer is gone is a save cut short, and only such copies are ever removed
 * on that ground. A copy whose name another chose (QSettings' own) gets a
 * marked name as well before it has that name, or a marker file
 * ".COPY~tessary-save" beside it where it has one from the start (see
 * SaveCopies.h).
 */
constexpr const char UnfinishedSaveMark[] = "~tessary-save";

/// The system calls the routines make. A caller that needs to see them
/// (which were made, in which order) passes its own with the same members.
struct PosixCalls
{
    int fsync(int fd) const { return ::fsync(fd); }
    int close(int fd) const { return ::close(fd); }
    int unlink(const char* path) const { return ::unlink(path); }
    int openFolder(const char* path) const { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
    int rename(const char* from, const char* to) const { return ::rename(from, to); }
};

/// Syncs an open file to the disk; a file system that cannot sync (EINVAL,
/// EROFS on a special file) counts as synced. False with errno set.
template<typename Calls = PosixCalls>
bool syncFile(int fd, const Calls& calls = Calls())
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    if (calls.fsync(fd) == 0)
        return true;
    return errno == EINVAL || errno == EROFS;
}

/// Syncs the folder that holds @p path, so that a rename in it lasts
/// through a power cut. False with errno set.
template<typename Calls = PosixCalls>
bool syncFolderOf(const char* path, const Calls& calls = Calls())
{
    char folder[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        const size_t length = slash == path ? 1 : size_t(slash - path);
        if (length >= sizeof folder) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int fd = calls.openFolder(folder);
    if (fd < 0)
        return false;
    const bool synced = syncFile(fd, calls);
    const int error = errno;
    calls.close(fd);
    errno = error;
    return synced;
}

/**
 * Puts a written temporary file in place of @p target, whole or not at all:
 * syncs @p fd to the disk, closes it, renames @p temporary to @p target with
 * @p rename (a callable taking both names and returning true on success, so
 * a caller may refuse to replace), and syncs the folder so that the rename
 * lasts. Any failure before the rename removes the temporary file and
 * leaves the target as it was; false with errno set. @p fd is closed in
 * every case. Once renamed, a folder that cannot sync is no failure: the
 * new file is in place.
 */
template<typename Rename, typename Calls = PosixCalls>
bool replaceUsing(int fd, const char* temporary, const char* target, Rename rename, const Calls& calls = Calls())
{
    const bool synced = syncFile(fd, calls);
    int error = errno;
    const bool closed = calls.close(fd) == 0;
    if (synced && !closed)
        error = errno;
    if (!synced || !closed || !rename(temporary, target)) {
        if (synced && closed)
            error = errno;
        calls.unlink(temporary);
        errno = error;
        return false;
    }
    syncFolderOf(target, calls);
    return true;
}

/// replaceUsing() with a plain rename, which replaces what is at @p target.
template<typename Calls = PosixCalls>
bool replace(int fd, const char* temporary, const char* target, const Calls& calls = Calls())
{
    return replaceUsing(
        fd, temporary, target, [&calls](const char* from, const char* to) { return calls.rename(from, to) == 0; },
        calls);
}

} // namespace Durable
} // namespace Corvane
