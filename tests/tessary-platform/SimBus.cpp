/*
 * Starts a private message bus and then the simulated daemons as child processes, and collects log
 * lines for tests to search. Each start waits for a line on the child's standard output, the bus
 * address or "ready", so a successful start() means both have reported. The address goes into the
 * environment, from which the daemons and this process's own system-bus connection take it. Log
 * capture is separate: a callback files messages by logger in one map under a mutex, and
 * LogCapture objects read their logger's entry.
 */
#include "SimBus.h"

#include "corvane/lib/core/Log.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace Tessary {
namespace Test {

namespace {
// Bounds each start-up wait; a loaded machine may take seconds to start a process.
const int startTimeoutMs = 30000;
// Serves as both the service name and the interface name in control().
const QString controlService = QStringLiteral("com.vexo.Tessary.Simulation");

// Guards capturedMessages: log lines may come from any thread.
QMutex captureMutex;
// Keyed by logger id and shared by the LogCapture objects; entries stay after a capture ends.
QHash<QString, QStringList> capturedMessages;

class CaptureCallback : public el::LogDispatchCallback
{
protected:
    // Receives the messages of every logger, not just the captured one. The strings are built
    // before the lock is taken, which keeps other logging threads waiting only for the append.
    void handle(const el::LogDispatchData* data) override
    {
        const QString logger = QString::fromStdString(data->logMessage()->logger()->id());
        const QString text = QString::fromStdString(data->logMessage()->message());
        QMutexLocker locker(&captureMutex);
        capturedMessages[logger].append(text);
    }
};
} // namespace

// The id is read here, in the parent, because getpid() after the fork would give the child's own.
TestChildProcess::TestChildProcess()
    : m_parent(qint64(::getpid()))
{
}

void TestChildProcess::setupChildProcess()
{
    // In the child, between fork and exec: async-signal-safe calls only.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Checked after prctl(), not before: a parent that ended earlier sends no signal but shows as
    // a changed parent id, and one that ends later triggers the signal. The reverse order would
    // leave a gap between the two.
    if (qint64(::getppid()) != m_parent)
        ::_exit(127);
}

SimBus::SimBus()
    : m_dir(QDir::tempPath() + QStringLiteral("/tessary-bus-XXXXXX"))
{
    // Standard output must carry only the address line; standard error is kept apart for the
    // message in start().
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemons.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SimBus::~SimBus()
{
    stop();
}

bool SimBus::start()
{
    // Steps build on each other: the folder holds the socket, and the daemons need the address the
    // bus prints. If only the daemons fail, the bus keeps running until stop().
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (dbusDaemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the bus socket");
        return false;
    }
    const QString socket = m_dir.filePath(QStringLiteral("system_bus_socket"));
    m_bus.start(dbusDaemon, {QStringLiteral("--config-file=" TESSARY_SIM_BUS_CONF),
                             QStringLiteral("--address=unix:path=") + socket,
                             QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                             QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_bus.errorString();
        return false;
    }
    // A read may bring only part of the line, so the wait repeats until a whole one is there. It
    // needs no event loop.
    while (!m_bus.canReadLine()) {
        if (!m_bus.waitForReadyRead(startTimeoutMs)) {
            m_error = QStringLiteral("dbus-daemon printed no address: ")
                      + QString::fromLocal8Bit(m_bus.readAllStandardError());
            stop();
            return false;
        }
    }
    m_address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
    // Before anything in this process opens the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toLocal8Bit());
    return startDaemons();
}

bool SimBus::startDaemons()
{
    m_daemons.start(QStringLiteral(TESSARY_SIMD), QStringList());
    if (!m_daemons.waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("tessary-simd did not start: ") + m_daemons.errorString();
        return false;
    }
    while (!m_daemons.canReadLine()) {
        if (!m_daemons.waitForReadyRead(startTimeoutMs)) {
            m_error = QStringLiteral("tessary-simd did not report ready");
            stopDaemons();
            return false;
        }
    }
    const QByteArray line = m_daemons.readLine().trimmed();
    if (line != "ready") {
        m_error = QStringLiteral("tessary-simd said ") + QString::fromLocal8Bit(line);
        return false;
    }
    return true;
}

void SimBus::stopDaemons()
{
    // Makes repeated calls harmless, such as the destructor's after an explicit stop().
    if (m_daemons.state() == QProcess::NotRunning)
        return;
    m_daemons.terminate();
    // SIGTERM first for an orderly exit, SIGKILL only after the time limit.
    if (!m_daemons.waitForFinished(startTimeoutMs)) {
        m_daemons.kill();
        m_daemons.waitForFinished(startTimeoutMs);
    }
}

void SimBus::stop()
{
    // The daemons are clients of the bus, so they end before it.
    stopDaemons();
    if (m_bus.state() == QProcess::NotRunning)
        return;
    m_bus.terminate();
    if (!m_bus.waitForFinished(startTimeoutMs)) {
        m_bus.kill();
        m_bus.waitForFinished(startTimeoutMs);
    }
}

QDBusMessage SimBus::control(const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        controlService, QStringLiteral("/simulation"), controlService, method);
    message.setArguments(arguments);
    // The first use opens the process's system-bus connection, so start() must have set the
    // address by then. The call blocks until the reply; an error is logged and handed back.
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("control call %s failed: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply;
}

QStringList SimBus::calls()
{
    const QDBusMessage reply = control(QStringLiteral("calls"));
    // constFirst() needs a non-empty list, hence the check.
    return reply.arguments().isEmpty() ? QStringList() : reply.arguments().constFirst().toStringList();
}

void SimBus::clearCalls()
{
    control(QStringLiteral("clearCalls"));
}

LogCapture::LogCapture(const std::string& logger)
    : m_id(logger)
{
    el::Helpers::installLogDispatchCallback<CaptureCallback>("capture");
    // Drops lines an earlier capture of the same logger left in the shared map.
    clear();
}

LogCapture::~LogCapture()
{
    el::Helpers::uninstallLogDispatchCallback<CaptureCallback>("capture");
}

QStringList LogCapture::messages() const
{
    QMutexLocker locker(&captureMutex);
    // value() returns an empty list for a logger without messages and, unlike operator[], adds no
    // entry.
    return capturedMessages.value(QString::fromStdString(m_id));
}

bool LogCapture::contains(const QString& text) const
{
    // Searches a copy, so logging threads are not held up meanwhile.
    const QStringList lines = messages();
    for (const QString& line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker locker(&captureMutex);
    capturedMessages.remove(QString::fromStdString(m_id));
}

} // namespace Test
} // namespace Tessary
