/*
 * Runs a child process through posix_spawnp and turns what happens to it into Qt signals. start()
 * makes three pipes and keeps the parent's ends; the two waits run serve(), a poll loop that moves
 * bytes between pipes and buffers and collects the exit status. write() only queues and the read
 * methods only take from the buffers, so no byte moves outside a wait. A positive m_pid means a
 * child not yet reaped, and -1 marks a closed descriptor.
 */
#include "corvane/lib/core/plugin/LoaderChild.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Corvane {
namespace Internal {

namespace {

// Most bytes taken from one channel per wake-up, so a child that writes
// without pause cannot grow a buffer between two servings.
constexpr qint64 ReadSliceBytes = 64 * 1024;

// Without a process descriptor the end of the child is looked for this often.
constexpr int ExitPollMs = 10;

// A write to a child that has closed its input fails with EPIPE; the
// SIGPIPE it raises is held back and taken, so it neither ends the program
// nor reaches a handler, whatever the program set for it.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size)
{
    sigset_t pipeSignal, previous;
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    ::sigemptyset(&pending);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ::sigpending(&pending);
    // A SIGPIPE that was pending before this write is not ours to take, so it is left in place.
    const bool alreadyPending = ::sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = ::write(fd, data, size);
    const int writeError = errno;
    if (n < 0 && writeError == EPIPE && !alreadyPending) {
        // The zero timeout makes sigtimedwait() return at once when no signal is pending; only an
        // interrupted call is repeated.
        const timespec now = {0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The signal calls above may change errno, and writeInput() decides by it whether to retry,
    // wait or give up.
    errno = writeError;
    return n;
}

// The descriptor becomes readable when the process ends, so poll() can wait for that too. On -1,
// serve() wakes every ExitPollMs instead.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// There is no destructor: once the child is started the parent's ends pass to the members, so
// every failure path closes its descriptors itself.
struct Pipe
{
    int fds[2] = {-1, -1};
    // Close-on-exec keeps the original descriptors out of the child. If it inherited the write end
    // of its own input, it would never see end of file there.
    bool open() { return ::pipe2(fds, O_CLOEXEC) == 0; }
    void close()
    {
        for (int& fd : fds) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
};

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

QByteArray takeFront(QByteArray& buffer, qint64 size)
{
    const int n = int(qMin<qint64>(size, buffer.size()));
    const QByteArray front = buffer.left(n);
    buffer.remove(0, n);
    return front;
}

} // namespace

LoaderChild::LoaderChild(QObject* parent)
    : QObject(parent)
{
}

LoaderChild::~LoaderChild()
{
    close();
}

void LoaderChild::setProgram(const QString& program)
{
    m_program = program;
}

void LoaderChild::setArguments(const QStringList& arguments)
{
    m_arguments = arguments;
}

void LoaderChild::setWorkingDirectory(const QString& directory)
{
    m_workingDirectory = directory;
}

bool LoaderChild::start()
{
    if (m_pid > 0)
        return false;
    // Drops what an earlier child left behind, unread output included, so that output must be read
    // before the next start.
    close();

    Pipe input, output, error;
    if (!input.open() || !output.open() || !error.open()) {
        input.close();
        output.close();
        error.close();
        emit errorOccurred(QProcess::FailedToStart);
        return false;
    }

    std::vector<std::string> words{m_program.toLocal8Bit().toStdString()};
    for (const QString& argument : m_arguments)
        words.push_back(argument.toLocal8Bit().toStdString());
    // Pointers are taken only after words is complete, because a growing vector moves its strings
    // and would leave them dangling.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const std::string directory = m_workingDirectory.toLocal8Bit().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so these three survive into the
    // new program.
    posix_spawn_file_actions_adddup2(&actions, input.fds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.fds[1], STDERR_FILENO);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's own process id its group id.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    ::sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    ::close(input.fds[0]);
    ::close(output.fds[1]);
    ::close(error.fds[1]);
    // The child's ends are closed by now in either case. A write end kept here would stop the
    // output pipes from ever reaching end of file.
    if (failed != 0) {
        ::close(input.fds[1]);
        ::close(output.fds[0]);
        ::close(error.fds[0]);
        emit errorOccurred(QProcess::FailedToStart);
        return false;
    }
    m_pid = pid;
    // An unreaped child keeps its process id, so the number still means this child even if it has
    // already ended.
    m_pidFd = openPidFd(pid);
    m_input = input.fds[1];
    m_output = output.fds[0];
    m_error = error.fds[0];
    // readChannel() and writeInput() loop until EAGAIN; on a blocking pipe they would hang there.
    setNonBlocking(m_input);
    setNonBlocking(m_output);
    setNonBlocking(m_error);
    return true;
}

QProcess::ProcessState LoaderChild::state() const
{
    return m_pid > 0 ? QProcess::Running : QProcess::NotRunning;
}

qint64 LoaderChild::processId() const
{
    return m_pid;
}

// An ms of -1 waits without a deadline. With no child running the answer is false, even if one has
// ended earlier.
bool LoaderChild::waitForFinished(int ms)
{
    if (m_pid <= 0)
        return false;
    return serve(Until::Finished, QDeadlineTimer(ms));
}

bool LoaderChild::waitForBytesWritten(int ms)
{
    if (m_pid <= 0)
        return false;
    return serve(Until::Written, QDeadlineTimer(ms));
}

void LoaderChild::kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

// Emits no signals, and the wait for the killed child blocks.
void LoaderChild::close()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
    closePipes();
    m_pendingInput.clear();
    m_outputBuffer.clear();
    m_errorBuffer.clear();
}

qint64 LoaderChild::write(const QByteArray& bytes)
{
    if (m_input < 0)
        return -1;
    m_pendingInput += bytes;
    return bytes.size();
}

qint64 LoaderChild::bytesToWrite() const
{
    return m_pendingInput.size();
}

qint64 LoaderChild::bytesAvailable() const
{
    return m_outputBuffer.size();
}

QByteArray LoaderChild::read(qint64 maxSize)
{
    return takeFront(m_outputBuffer, maxSize);
}

QByteArray LoaderChild::readLine(qint64 maxSize)
{
    const int lineFeed = m_outputBuffer.indexOf('\n');
    // With "ab\ncd" buffered and maxSize 10, the line feed is at 2 and 3 bytes are taken, "ab\n".
    // Without a line feed an unfinished line of up to maxSize bytes is returned.
    return takeFront(m_outputBuffer, lineFeed < 0 ? maxSize : qMin<qint64>(maxSize, lineFeed + 1));
}

QByteArray LoaderChild::readAllStandardError()
{
    QByteArray all;
    all.swap(m_errorBuffer);
    return all;
}

bool LoaderChild::serve(Until until, QDeadlineTimer deadline)
{
    for (;;) {
        // Checked on each round because a slot called by one of the signals may have closed the
        // child.
        if (m_pid <= 0)
            return until == Until::Finished;
        if (until == Until::Written && (m_pendingInput.isEmpty() || m_input < 0))
            return m_pendingInput.isEmpty();

        pollfd fds[4];
        int count = 0;
        const auto watch = [&](int fd, short events) {
            if (fd >= 0)
                fds[count++] = pollfd{fd, events, 0};
        };
        watch(m_output, POLLIN);
        watch(m_error, POLLIN);
        // A pipe with room is always writable, so watching it with nothing to send would make the
        // loop spin.
        if (!m_pendingInput.isEmpty())
            watch(m_input, POLLOUT);
        watch(m_pidFd, POLLIN);

        const qint64 remaining = deadline.remainingTime();
        // The cap of one day, 86,400,000 ms, fits an int; a longer wait just goes round again.
        // Without a process descriptor, 500 ms left gives a timeout of 10, and 4 ms left gives 4.
        int timeout = remaining < 0 ? -1 : int(qMin<qint64>(remaining, 24 * 3600 * 1000));
        if (m_pidFd < 0)
            timeout = timeout < 0 ? ExitPollMs : qMin(timeout, ExitPollMs);
        const int ready = ::poll(fds, nfds_t(count), timeout);
        // An interrupted poll leaves ready at -1, which skips the loop over the descriptors but
        // still checks for an ended child and the deadline.
        if (ready < 0 && errno != EINTR)
            return false;

        bool ended = false;
        for (int i = 0; i < count && ready > 0; ++i) {
            // Hang-ups are reported without being asked for. The read then meets end of file and
            // closes our end, so poll() does not report it again.
            if (fds[i].revents == 0)
                continue;
            const int fd = fds[i].fd;
            if (fd == m_output) {
                if (readChannel(m_output, m_outputBuffer))
                    emit readyReadStandardOutput();
            } else if (fd == m_error) {
                if (readChannel(m_error, m_errorBuffer))
                    emit readyReadStandardError();
            } else if (fd == m_input) {
                writeInput();
            } else if (fd == m_pidFd) {
                // Only noted here, so that the status is collected after the other channels of
                // this round are served.
                ended = true;
            }
        }
        if (m_pid > 0 && (ended || m_pidFd < 0) && reap(false)) {
            // What the child wrote before it ended is handed over first.
            for (int slice = 0; slice < 16 && readChannel(m_output, m_outputBuffer); ++slice)
                emit readyReadStandardOutput();
            // Both loops stop after 16 slices, since a process started by the child may still hold
            // the write end and keep writing.
            for (int slice = 0; slice < 16 && readChannel(m_error, m_errorBuffer); ++slice)
                emit readyReadStandardError();
            if (m_crashed)
                emit errorOccurred(QProcess::Crashed);
            emit finished(m_exitCode, m_crashed ? QProcess::CrashExit : QProcess::NormalExit);
            return until == Until::Finished;
        }
        // Tested after a round, so a wait of 0 ms still serves the child once.
        if (deadline.hasExpired())
            return false;
    }
}

// Takes one slice and returns whether it got bytes. The descriptor comes by reference so that
// closing it also sets the member to -1.
bool LoaderChild::readChannel(int& fd, QByteArray& buffer)
{
    qint64 taken = 0;
    char chunk[16384];
    while (fd >= 0 && taken < ReadSliceBytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, int(n));
            taken += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Zero is end of file; EAGAIN only means the pipe is empty for now and keeps it open.
            if (n == 0 || errno != EAGAIN)
                closeFd(fd);
            break;
        }
    }
    return taken > 0;
}

void LoaderChild::writeInput()
{
    while (m_input >= 0 && !m_pendingInput.isEmpty()) {
        const ssize_t n = writeWithoutSigpipe(m_input, m_pendingInput.constData(), size_t(m_pendingInput.size()));
        if (n > 0) {
            // Removed before the signal, so a slot asking bytesToWrite() sees the new count.
            m_pendingInput.remove(0, int(n));
            emit bytesWritten(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // On EAGAIN the rest stays queued for the next time the pipe is writable. On other
            // errors the queue is dropped, as nothing can take it any more.
            if (n < 0 && errno != EAGAIN) {
                closeFd(m_input);
                m_pendingInput.clear();
                emit errorOccurred(QProcess::WriteError);
            }
            return;
        }
    }
}

bool LoaderChild::reap(bool block)
{
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    // A child reaped elsewhere (ECHILD) has ended all the same.
    m_crashed = done == m_pid && WIFSIGNALED(status);
    // The code is -1 when the child was killed by a signal or its status could not be had.
    m_exitCode = done == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The system may reuse the number once the child is reaped, so kill() must not find it here.
    m_pid = 0;
    closeFd(m_pidFd);
    return true;
}

void LoaderChild::closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void LoaderChild::closePipes()
{
    closeFd(m_input);
    closeFd(m_output);
    closeFd(m_error);
    closeFd(m_pidFd);
}

} // namespace Internal
} // namespace Corvane
