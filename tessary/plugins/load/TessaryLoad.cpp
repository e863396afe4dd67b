// Load command of the product's plug-ins, run by the main program in the
// plug-in's folder:
//   ./tessary-load SETTINGS DEFAULTS LIBRARY [FILE FILE-DEFAULTS]...
// SETTINGS names the plug-in settings file below the system's settings folder
// (below TESSARY_ROOT when set); a missing file starts as a copy of DEFAULTS,
// shipped beside the plug-in and put in place whole. Each further FILE below
// the settings folder that is missing is made the same way from its
// FILE-DEFAULTS (the settings other parts share); one that exists is left as
// it is. An entry that is there in any form, a link whose target is
// missing included, is never replaced or written through; a link, to a
// missing file or out of the settings folder, is left to the settings
// reader, which refuses it and has the plug-in run on its shipped defaults.
// Nothing is loaded when a file cannot be made or SETTINGS is something
// other than a file or a link. Then the loader protocol: "@use" the
// settings file, and "@load" the library unless that was refused; every
// failure is told with "@fail" and its reason.
//
// Every start of the instrument runs this once for each plug-in, so it is a
// small program linked on its own (statically where the build allows)
// rather than a shell script: starting a shell with its libraries and the
// copying commands cost several times more than the whole of this.

#include "corvane/lib/core/DurableReplace.h"
#include "corvane/lib/core/SaveRecord.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of @p text to standard output, the main program's side of the
// protocol.
void writeLine(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

/// Reads one reply line, at most @p size - 1 bytes of it kept in @p text
/// (when given); true when it is an error reply (begins with "@").
bool readReply(char* text = nullptr, size_t size = 0)
{
    bool first = true;
    bool error = false;
    size_t kept = 0;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        if (first)
            error = c == '@';
        first = false;
        // Quotes would end the reason's quoted argument early.
        if (text && kept + 1 < size)
            text[kept++] = c == '\'' ? '"' : c;
    }
    if (text && size > 0)
        text[kept] = '\0';
    return error;
}

[[noreturn]] void fail(const char* format, ...)
{
    char reason[PATH_MAX + 64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    char line[sizeof reason + 16];
    std::snprintf(line, sizeof line, "@fail '%s'\n", reason);
    writeLine(line);
    readReply();
    std::exit(1);
}

/// @p folder + "/" + @p name into @p out; false when it does not fit.
bool join(char (&out)[PATH_MAX], const char* folder, const char* name)
{
    const int n = std::snprintf(out, sizeof out, "%s/%s", folder, name);
    return n >= 0 && size_t(n) < sizeof out;
}

/// Makes @p path and the folders above it, as "mkdir -p" does.
bool makeFolders(char* path)
{
    struct stat info;
    if (::stat(path, &info) == 0)
        return S_ISDIR(info.st_mode);
    char* slash = std::strrchr(path, '/');
    if (slash && slash != path) {
        *slash = '\0';
        const bool above = makeFolders(path);
        *slash = '/';
        if (!above)
            return false;
    }
    return ::mkdir(path, 0777) == 0 || errno == EEXIST;
}

/// Copies @p from into the new file @p to, open as @p out; @p out, or -1
/// (with @p to removed) when the copy fails.
int copyInto(const char* from, const char* to, int out)
{
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ::close(out);
        ::unlink(to);
        return -1;
    }
    bool ok = true;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (const char* at = buffer; n > 0 && ok;) {
            const ssize_t written = ::write(out, at, size_t(n));
            if (written < 0 && errno == EINTR)
                continue;
            ok = written > 0;
            at += written;
            n -= written;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (ok)
        return out;
    ::close(out);
    ::unlink(to);
    return -1;
}

/// Puts a copy of @p defaults in place as @p target when nothing is there
/// yet (not even a dangling link): written beside it under a temporary name
/// that carries the system's mark, recorded in @p records (the record
/// folder, where the tree keeps one) before it exists, and renamed, so the
/// target is whole or missing and a copy a kill leaves is removed at the
/// next start.
void provide(const char* target, const char* defaults, const char* records)
{
    struct stat info;
    if (::lstat(target, &info) == 0)
        return;
    char parent[PATH_MAX];
    std::snprintf(parent, sizeof parent, "%s", target);
    char* slash = std::strrchr(parent, '/');
    if (slash)
        *slash = '\0';
    Corvane::Durable::SaveRecord record;
    char temporary[PATH_MAX] = "";
    int recordError = 0;
    int out = -1;
    if (!slash || !*parent || makeFolders(parent)) {
        out = Corvane::Durable::createSaveCopy(record, records, target, 0666, temporary, &recordError);
        if (recordError)
            std::fprintf(stderr, "cannot record the save of %s in %s (%s)\n", temporary, records,
                         std::strerror(recordError));
        if (out >= 0)
            out = copyInto(defaults, temporary, out);
    }
    // Synced, renamed and the folder synced: the copy is the settings file
    // whole, or there is none.
    const bool replaced = out >= 0 && Corvane::Durable::replace(out, temporary, target);
    const int error = errno;
    record.end();
    if (replaced)
        return;
    // Storage that takes no new file (read-only, or not this user's): the
    // main program is told the path all the same; it refuses the missing
    // file and runs on the shipped defaults, and says so.
    if (error == EROFS || error == EACCES || error == EPERM) {
        std::fprintf(stderr, "cannot create the settings file %s (%s)\n", target, std::strerror(error));
        return;
    }
    fail("cannot create the settings file %s", target);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4)
        fail("usage: tessary-load SETTINGS DEFAULTS LIBRARY [FILE FILE-DEFAULTS]...");
    const char* root = std::getenv("TESSARY_ROOT");
    char folder[PATH_MAX];
    if (!join(folder, root ? root : "", "etc/tessary"))
        fail("the settings folder is too long a path");
    char records[PATH_MAX];
    if (!join(records, root ? root : "", Corvane::Durable::SaveRecordFolder + 1))
        fail("the record folder is too long a path");

    char settings[PATH_MAX];
    if (!join(settings, folder, argv[1]))
        fail("the settings file %s is too long a path", argv[1]);
    // Whatever is at the path (a link to nothing, a folder, a FIFO) is left
    // as it is: the main program refuses it without opening it and runs on
    // the shipped defaults.
    provide(settings, argv[2], records);
    for (int i = 4; i + 1 < argc; i += 2) {
        char shared[PATH_MAX];
        if (!join(shared, folder, argv[i]))
            fail("the settings file %s is too long a path", argv[i]);
        provide(shared, argv[i + 1], records);
    }

    if (std::strlen(argv[3]) >= PATH_MAX)
        fail("the library %s is too long a path", argv[3]);
    char line[PATH_MAX + 16];
    std::snprintf(line, sizeof line, "@use '%s'\n", settings);
    writeLine(line);
    char reply[512];
    if (readReply(reply, sizeof reply))
        fail("the settings file %s cannot be used: %s", settings, reply);
    std::snprintf(line, sizeof line, "@load %s\n", argv[3]);
    writeLine(line);
    readReply();
    return 0;
}
