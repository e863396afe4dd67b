#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace Corvane {
namespace Internal {

/**
 * The child process of a loader command: the part of QProcess the loader
 * uses, with the same signals, started by posix_spawn. QProcess forks the
 * whole program; after a fork every page the program writes to takes a
 * copy-on-write fault, which at start-up, with three load commands and the
 * program growing in between, costs more than the commands themselves.
 *
 * The child leads a process group of its own, starts with the default
 * action for SIGPIPE and no blocked signals, in the given working directory,
 * with the program's environment; a program name without a slash is looked
 * up on the search path. Its three standard channels are pipes. Output is
 * read and input written only inside the waits, which emit the signals as
 * QProcess's do: readyReadStandardOutput(), readyReadStandardError(),
 * bytesWritten(), errorOccurred() (FailedToStart, Crashed, WriteError) and
 * finished().
 */
class LoaderChild : public QObject
{
    Q_OBJECT

public:
    explicit LoaderChild(QObject* parent = nullptr);
    ~LoaderChild() override;

    void setProgram(const QString& program);
    void setArguments(const QStringList& arguments);
    void setWorkingDirectory(const QString& directory);

    /// Starts the child; false (and errorOccurred(FailedToStart)) when it cannot.
    bool start();
    QProcess::ProcessState state() const;
    qint64 processId() const;

    /// Serves the child until it has ended or @p ms have passed; true when it has ended.
    bool waitForFinished(int ms);
    /// Serves the child until its input is written, it has ended or @p ms have passed.
    bool waitForBytesWritten(int ms);
    /// Sends SIGKILL to the child.
    void kill();
    /// Kills a child still running, waits for it and closes the pipes.
    void close();

    qint64 write(const QByteArray& bytes);
    qint64 bytesToWrite() const;
    qint64 bytesAvailable() const;
    QByteArray read(qint64 maxSize);
    QByteArray readLine(qint64 maxSize);
    QByteArray readAllStandardError();

signals:
    void readyReadStandardOutput();
    void readyReadStandardError();
    void bytesWritten(qint64 bytes);
    void errorOccurred(QProcess::ProcessError error);
    void finished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    enum class Until { Finished, Written };
    bool serve(Until until, QDeadlineTimer deadline);
    bool readChannel(int& fd, QByteArray& buffer);
    void writeInput();
    /// Collects the ended child's status; false while it runs (without @p block).
    bool reap(bool block);
    void closeFd(int& fd);
    void closePipes();

    QString m_program;
    QStringList m_arguments;
    QString m_workingDirectory;
    pid_t m_pid = 0;
    bool m_crashed = false;
    int m_exitCode = 0;
    int m_pidFd = -1;
    int m_input = -1;
    int m_output = -1;
    int m_error = -1;
    QByteArray m_pendingInput;
    QByteArray m_outputBuffer;
    QByteArray m_errorBuffer;
};

} // namespace Internal
} // namespace Corvane
