#pragma once
// Helpers of the main program's tests: reading a child's output while it
// runs, and capturing this process's standard output.

#include "StreamCapture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

/// Writes @p bytes to @p path, making its folder; true when all were written.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// Whether the texts occur in @p out in the order given.
inline bool inOrder(const QByteArray& out, const QList<QByteArray>& texts)
{
    int from = 0;
    for (const QByteArray& text : texts) {
        const int at = out.indexOf(text, from);
        if (at < 0)
            return false;
        from = at + text.size();
    }
    return true;
}

/// Sends this process's standard output into a temporary file while it lives.
class StdoutCapture : public Corvane::Test::StreamCapture
{
public:
    StdoutCapture() : StreamCapture(STDOUT_FILENO) {}
};

} // namespace AppTest
