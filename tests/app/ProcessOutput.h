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

#include <csignal>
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

/// Ends the program with SIGTERM and collects the rest of its output; true
/// when it then ended normally with status 0.
inline bool terminate(QProcess& process, QByteArray& out)
{
    return ::kill(pid_t(process.processId()), SIGTERM) == 0 && finish(process, out)
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// Writes @p bytes to @p path, making its folder; true when all were written.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// A logging configuration section that writes every level of @p logger to
/// standard output as "LEVEL [logger] message".
inline QByteArray loggerSection(const QByteArray& logger)
{
    return "-- " + logger
           + "\n* GLOBAL:\n    FORMAT = \"%level [%logger] %msg\"\n    ENABLED = true\n"
             "    TO_FILE = false\n    TO_STANDARD_OUTPUT = true\n";
}

/// The verbose logging configuration "verbose.conf" in @p root with a
/// section for each logger.
inline bool writeVerboseConf(const QString& root, std::initializer_list<const char*> loggers)
{
    QByteArray conf;
    for (const char* logger : loggers)
        conf += loggerSection(logger);
    return writeFile(root + QStringLiteral("/verbose.conf"), conf);
}

/// Copies one plug-in folder of the built tree (plug-in, loader file,
/// commands; no settings left by a run) to @p to.
inline bool copyPluginFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QStringList files = QDir(from).entryList(QDir::Files);
    for (const QString& name : files) {
        if (name.endsWith(QLatin1String(".settings")))
            continue;
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

/**
 * The built tree's (@p tree) system applet plug-in and, with @p otdr, the
 * OTDR device, applet and analysis plug-ins, with the fibre-list serializer
 * and the shipped fibre lists, copied below @p root where the program finds
 * them.
 */
inline bool copyInstrumentPlugins(const QString& tree, const QString& root, bool otdr)
{
    const QString lib = tree + QStringLiteral("/usr/lib/tessary");
    if (!copyPluginFolder(lib + QStringLiteral("/applets/system"), root + QStringLiteral("/applets/system")))
        return false;
    if (otdr
        && !(copyPluginFolder(lib + QStringLiteral("/devices/otdr0"), root + QStringLiteral("/devices/otdr0"))
             && copyPluginFolder(lib + QStringLiteral("/applets/otdr"), root + QStringLiteral("/applets/otdr"))
             && copyPluginFolder(lib + QStringLiteral("/analysis"), root + QStringLiteral("/usr/lib/tessary/analysis"))))
        return false;
    // The fibre lists the system applet restores and saves, with their
    // serializer.
    if (!copyPluginFolder(lib + QStringLiteral("/serializer/fiberlist"),
                          root + QStringLiteral("/usr/lib/tessary/serializer/fiberlist")))
        return false;
    const QString builtShare = tree + QStringLiteral("/usr/share/tessary");
    const QString share = root + QStringLiteral("/usr/share/tessary");
    if (!QDir().mkpath(share))
        return false;
    for (const char* list : {"/singlemode.fiberlist", "/multimode.fiberlist"}) {
        if (!QFile::copy(builtShare + QLatin1String(list), share + QLatin1String(list)))
            return false;
    }
    return true;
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
