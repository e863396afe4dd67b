#pragma once
// Thread: GUI thread of the test program.

#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

namespace Tessary {
namespace Test {

/**
 * A child process that the kernel ends (SIGTERM) when the thread that
 * started it ends, so with the test program however that ends: a test killed
 * at its time limit or crashed leaves no bus or daemon running.
 */
class TestChildProcess : public QProcess
{
public:
    TestChildProcess();

protected:
    void setupChildProcess() override;

private:
    // This program's id: the child's check that its parent did not end
    // before the kernel was told to end the child with it.
    const qint64 m_parent;
};

/**
 * A private message bus and the simulated platform daemons for one test
 * program. start() runs dbus-daemon on a socket in a temporary folder and
 * points DBUS_SYSTEM_BUS_ADDRESS at it before anything opens the system bus;
 * the daemons can be stopped and started again while the bus stays, so a
 * client's system-bus connection (one per process) outlives a daemon restart.
 * Nothing but this object reaches the bus's folder or its processes, so test
 * programs running side by side (or one after the other) never share daemon
 * state. Processes are stopped by their id; every wait is bounded; both end
 * with the thread that called start() (the main thread), however the program
 * ends. start() needs no application object yet.
 */
class SimBus
{
public:
    SimBus();
    ~SimBus();

    /// Starts the bus and the daemons; false with the reason in error().
    bool start();
    bool startDaemons();
    void stopDaemons();
    void stop();
    QString error() const { return m_error; }
    QString address() const { return m_address; }

    /// One call on the daemons' control interface; fails the caller's QVERIFY on error.
    QDBusMessage control(const QString& method, const QList<QVariant>& arguments = {});
    /// The calls the platform objects received since the last clearCalls().
    QStringList calls();
    void clearCalls();

private:
    QTemporaryDir m_dir;
    TestChildProcess m_bus;
    TestChildProcess m_daemons;
    QString m_address;
    QString m_error;
};

/// Collects the messages written to one logger while it lives.
class LogCapture
{
public:
    explicit LogCapture(const std::string& logger = "platform");
    ~LogCapture();
    QStringList messages() const;
    bool contains(const QString& text) const;
    void clear();

private:
    std::string m_id;
};

} // namespace Test
} // namespace Tessary
