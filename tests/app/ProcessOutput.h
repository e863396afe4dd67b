#pragma once
// Helpers of the main program's tests: reading a child's output while it
// runs, and capturing this process's standard output.

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace AppTest {

/// Reads the child's standard output into @p out until it contains @p text,
/// the child ends or @p ms pass. Returns whether the text was seen.
inline bool waitForOutput(QProcess& process, QByteArray& out, const QByteArray& text, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!out.contains(text)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            break;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += process.readAllStandardOutput();
    }
    out += process.readAllStandardOutput();
    return out.contains(text);
}

/// Waits (bounded) for the child to end and collects the rest of its output.
inline bool finish(QProcess& process, QByteArray& out, int ms = 30000)
{
    const bool finished = process.state() == QProcess::NotRunning || process.waitForFinished(ms);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    out += process.readAllStandardOutput();
    return finished;
}

/// Sends this process's standard output into a temporary file while it lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        flushAll();
        m_file.open();
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    static void flushAll()
    {
        std::cout.flush();
        std::fflush(stdout);
    }
    void restore()
    {
        if (m_saved < 0)
            return;
        flushAll();
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace AppTest
