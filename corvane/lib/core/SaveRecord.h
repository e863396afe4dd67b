#pragma once
// Thread: any; one record is used by one thread at a time. Header-only and
// free of Qt, so that small POSIX programs (the plug-ins' load command)
// record their saves as the system does.

#include "corvane/lib/core/DurableReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Corvane {
namespace Durable {

/// The folder of the records of the saves under way, below the system root
/// (TESSARY_ROOT) beside the program's instance lock. The program makes it
/// at its start; on a tree without it no process keeps records.
constexpr const char SaveRecordFolder[] = "/var/run/tessaryapp.saves";

/// What every record begins with.
constexpr const char SaveRecordHeader[] = "tessary save record 1\n";

/// The longest record that is written or read.
constexpr size_t MaxSaveRecordBytes = 64 * 1024;

/// The fields of a record, in their order.
enum SaveRecordField {
    RecordedTarget, ///< the file the save replaces, absolute, its links resolved
    RecordedCopy,   ///< the copy, absolute; empty while its name is not known
    RecordedDevice, ///< the device number of the target's folder, in decimal
    /// Only for a writer that names its copy itself (QSettings' where the
    /// file system has no unnamed files): the names in the target's folder
    /// that such a copy could have, present before the save began, each
    /// ended by '/'. Absent when there were too many to record.
    RecordedNames,
    RecordedFieldCount
};

/**
 * The record of one save under way, a file in the record folder: made and
 * synced before the save's copy exists, removed once the copy is renamed
 * into place or removed. A save cut short (the program killed) leaves its
 * record, and the next start removes the copy it names (SaveCopies.h): so
 * the start looks at the saves that were cut short, not through every
 * folder a save may write into.
 *
 * A record is named "save-PID-XXXXXXXX" and holds SaveRecordHeader, the
 * length of its fields in decimal on a line, and the fields
 * (SaveRecordField), each ended by a NUL byte; what follows them is left
 * from a longer record written before and is no part of it. The writer
 * holds a lock (flock) on it while the save runs, so a record whose writer
 * still runs is told from one a kill left.
 */
class SaveRecord
{
public:
    SaveRecord() = default;
    ~SaveRecord() { end(); }
    SaveRecord(const SaveRecord&) = delete;
    SaveRecord& operator=(const SaveRecord&) = delete;

    /**
     * Makes the record in @p folder with @p count @p fields, locked and on
     * the disk with its name before this returns; ends the record this
     * object held. False with errno set when none was made: ENOENT when
     * @p folder does not exist (the tree keeps no records).
     */
    bool begin(const char* folder, const char* const* fields, int count)
    {
        end();
        for (int i = 0; i < 64 && m_fd < 0; ++i) {
            unsigned int number = 0;
            if (::getrandom(&number, sizeof number, GRND_NONBLOCK) != ssize_t(sizeof number))
                number = unsigned(::time(nullptr)) * 2654435761u + unsigned(i);
            const int n = std::snprintf(m_path, sizeof m_path, "%s/save-%ld-%08x", folder, long(::getpid()), number);
            if (n < 0 || size_t(n) >= sizeof m_path) {
                errno = ENAMETOOLONG;
                return false;
            }
            m_fd = ::open(m_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd < 0 && errno != EEXIST)
                return false;
        }
        if (m_fd < 0)
            return false;
        // The start's sweep skips a locked record: the lock is taken before
        // the record names anything.
        if (::flock(m_fd, LOCK_EX) != 0 || !write(fields, count) || !syncFolderOf(m_path)) {
            const int error = errno;
            end();
            errno = error;
            return false;
        }
        return true;
    }

    /// Writes @p fields in place of the record's, synced; false with errno
    /// set.
    bool update(const char* const* fields, int count)
    {
        if (m_fd < 0) {
            errno = EBADF;
            return false;
        }
        return write(fields, count);
    }

    /// Removes the record: the save is over. Nothing when none is held.
    void end()
    {
        if (m_fd < 0)
            return;
        // Removed before the lock goes with the descriptor: an unlocked
        // record is always one whose writer is gone.
        ::unlink(m_path);
        ::close(m_fd);
        m_fd = -1;
    }

    bool isHeld() const { return m_fd >= 0; }

private:
    bool write(const char* const* fields, int count)
    {
        constexpr int MaxParts = 2 * RecordedFieldCount + 2;
        if (count < 0 || count > RecordedFieldCount) {
            errno = EINVAL;
            return false;
        }
        static const char nul = '\0';
        iovec parts[MaxParts];
        int used = 0;
        size_t total = 0;
        const auto add = [&](const char* bytes, size_t size) {
            parts[used].iov_base = const_cast<char*>(bytes);
            parts[used].iov_len = size;
            ++used;
            total += size;
        };
        size_t fieldBytes = 0;
        for (int i = 0; i < count; ++i)
            fieldBytes += std::strlen(fields[i]) + 1;
        // The record is written over in one call, and then cut to its
        // length: the length line tells where its fields end should the
        // process end between the two.
        char length[24];
        const int lengthSize = std::snprintf(length, sizeof length, "%zu\n", fieldBytes);
        add(SaveRecordHeader, sizeof SaveRecordHeader - 1);
        add(length, size_t(lengthSize));
        for (int i = 0; i < count; ++i) {
            add(fields[i], std::strlen(fields[i]));
            add(&nul, 1);
        }
        if (total > MaxSaveRecordBytes) {
            errno = EFBIG;
            return false;
        }
        const ssize_t written = ::pwritev(m_fd, parts, used, 0);
        if (written < 0)
            return false;
        if (size_t(written) != total) {
            errno = ENOSPC;
            return false;
        }
        return ::ftruncate(m_fd, off_t(total)) == 0 && syncFile(m_fd);
    }

    int m_fd = -1;
    char m_path[PATH_MAX] = {};
};

/// The letters and digits of the endings of copies' names.
constexpr const char SaveCopyLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/**
 * A new name for a copy of @p target in its folder: ".NAME~tessary-save-"
 * and six letters or digits. A NAME too long for that to fit a file name
 * is cut at the start of a character. False when the path is too long.
 */
inline bool makeSaveCopyName(const char* target, char (&copy)[PATH_MAX])
{
    const char* slash = std::strrchr(target, '/');
    const size_t folderLength = slash ? size_t(slash - target) + 1 : 0;
    const char* name = target + folderLength;
    constexpr size_t Ending = 7; // "-" and six letters or digits
    const size_t markLength = std::strlen(UnfinishedSaveMark);
    const size_t room = NAME_MAX - 1 - markLength - Ending;
    size_t nameLength = std::strlen(name);
    if (nameLength > room) {
        nameLength = room;
        while (nameLength > 0 && (static_cast<unsigned char>(name[nameLength]) & 0xc0) == 0x80)
            --nameLength;
    }
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
        // Without the kernel's numbers: the clock's nanoseconds, the
        // process and a count; a name taken already is drawn again.
        static unsigned long drawn = 0;
        timespec now = {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long seed = (unsigned long long)now.tv_nsec ^ (unsigned long long)now.tv_sec << 30
                                  ^ (unsigned long long)::getpid() << 12 ^ ++drawn;
        for (unsigned char& c : random) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            c = static_cast<unsigned char>(seed >> 33);
        }
    }
    char ending[Ending + 1] = {'-'};
    for (size_t i = 0; i < sizeof random; ++i)
        ending[i + 1] = SaveCopyLetters[random[i] % (sizeof SaveCopyLetters - 1)];
    ending[Ending] = '\0';
    const int n = std::snprintf(copy, sizeof copy, "%.*s.%.*s%s%s", int(folderLength), target, int(nameLength), name,
                                UnfinishedSaveMark, ending);
    if (n < 0 || size_t(n) >= sizeof copy) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

/// The device number of the folder that holds @p path, in decimal, into
/// @p text; false with errno set when the folder cannot be looked at.
inline bool folderDevice(const char* path, char (&text)[24])
{
    char folder[PATH_MAX];
    const char* slash = std::strrchr(path, '/');
    const size_t length = !slash ? 0 : slash == path ? 1 : size_t(slash - path);
    if (length >= sizeof folder) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (length == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    struct stat info;
    if (::stat(folder, &info) != 0)
        return false;
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(info.st_dev));
    return true;
}

/**
 * Creates the copy a save of @p target writes before it takes the target's
 * place: a new file named as makeSaveCopyName() says, opened for writing
 * with @p mode, its path in @p copy. Where the tree keeps records
 * (@p recordFolder exists), @p record names the copy before it exists; a
 * record that cannot be made does not stop the save, and @p recordError
 * then holds why (0 when the record was made or the tree keeps none). The
 * caller ends @p record once the copy is renamed or removed. The open
 * descriptor, or -1 with errno set (and no record held).
 */
inline int createSaveCopy(SaveRecord& record, const char* recordFolder, const char* target, mode_t mode,
                          char (&copy)[PATH_MAX], int* recordError)
{
    *recordError = 0;
    char device[24] = "";
    if (!folderDevice(target, device))
        return -1;
    // A new name each try: another writer may have taken the one drawn.
    constexpr int Tries = 16;
    bool recording = recordFolder != nullptr;
    for (int i = 0; i < Tries; ++i) {
        if (!makeSaveCopyName(target, copy))
            break;
        const char* const fields[] = {target, copy, device};
        if (recording && !(record.isHeld() ? record.update(fields, 3) : record.begin(recordFolder, fields, 3))) {
            if (errno != ENOENT)
                *recordError = errno;
            record.end();
            recording = false;
        }
        const int fd = ::open(copy, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    record.end();
    errno = error;
    return -1;
}

} // namespace Durable
} // namespace Corvane
