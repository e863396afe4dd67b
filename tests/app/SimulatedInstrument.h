#pragma once
// What the tests of the main program on the simulated instrument share:
// the platform every program they start runs on (sh for the plug-ins'
// loader commands, this test program's own message bus and simulated
// platform daemons), the way they start the program on the simulated
// hardware, and the loader commands of their test plug-ins.

#include "ProcessOutput.h"
#include "SimBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

/**
 * In a test's initTestCase(): starts the private bus and the simulated
 * daemons of @p bus (a Tessary::Test::SimBus), which every program the test
 * starts finds through the environment it inherits. The test is skipped
 * where no sh runs the loader commands, and fails when the bus or the
 * daemons do not start.
 */
#define APPTEST_START_SIMULATED_PLATFORM(bus)                                                                          \
    do {                                                                                                               \
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())                                            \
            QSKIP("no sh on the search path to run the loader commands");                                              \
        QVERIFY2((bus).start(), qPrintable((bus).error()));                                                            \
    } while (false)

namespace AppTest {

/**
 * How the main program @p program starts on the simulated instrument: under
 * the TESSARY_ROOT @p root on the offscreen platform, with the simulated
 * hardware @p preload, on the simulated module ("sim:otdr0") and I2C bus
 * ("sim:i2c0"). Unless told otherwise it runs in root, takes its loggers
 * from root's "verbose.conf" and its devices and applets from root's
 * "devices" and "applets" folders.
 */
class InstrumentLaunch
{
public:
    InstrumentLaunch(const QString& program, const QString& preload, const QString& root)
        : m_program(program)
        , m_root(root)
        , m_workingDirectory(root)
        , m_logConfiguration(root + QStringLiteral("/verbose.conf"))
        , m_devices(root + QStringLiteral("/devices"))
        , m_applets(root + QStringLiteral("/applets"))
        , m_environment(QProcessEnvironment::systemEnvironment())
    {
        m_environment.insert(QStringLiteral("TESSARY_ROOT"), root);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("LD_PRELOAD"), preload);
    }

    void setVariable(const QString& name, const QString& value) { m_environment.insert(name, value); }
    void setWorkingDirectory(const QString& directory) { m_workingDirectory = directory; }
    void setLogConfiguration(const QString& file) { m_logConfiguration = file; }
    /// The folders given as "--devices" and "--applets"; an empty one is not given.
    void setFolders(const QString& devices, const QString& applets)
    {
        m_devices = devices;
        m_applets = applets;
    }
    /// Arguments given before the instrument's own, and after them.
    void setArguments(const QStringList& before, const QStringList& after = QStringList())
    {
        m_before = before;
        m_after = after;
    }

    /// Starts the program in @p process; true once it runs.
    bool start(QProcess& process) const
    {
        QStringList arguments = m_before;
        arguments << QStringLiteral("--log-conf") << m_logConfiguration;
        if (!m_devices.isEmpty())
            arguments << QStringLiteral("--devices") << m_devices;
        if (!m_applets.isEmpty())
            arguments << QStringLiteral("--applets") << m_applets;
        arguments << QStringLiteral("--spi") << QStringLiteral("sim:otdr0") << QStringLiteral("--i2c")
                  << QStringLiteral("sim:i2c0") << m_after;
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(m_workingDirectory);
        process.start(m_program, arguments);
        return process.waitForStarted(30000);
    }

    QString root() const { return m_root; }

private:
    QString m_program;
    QString m_root;
    QString m_workingDirectory;
    QString m_logConfiguration;
    QString m_devices;
    QString m_applets;
    QStringList m_before;
    QStringList m_after;
    QProcessEnvironment m_environment;
};

/// Kills @p program when it is still running as the returned guard goes.
inline auto killWhenLeft(QProcess& program)
{
    return qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    });
}

/// The main program as an InstrumentLaunch starts it, in a process of its
/// own that is killed when it is still running as this goes.
class SimulatedInstrument : public InstrumentLaunch
{
public:
    using InstrumentLaunch::InstrumentLaunch;
    ~SimulatedInstrument()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    SimulatedInstrument(const SimulatedInstrument&) = delete;
    SimulatedInstrument& operator=(const SimulatedInstrument&) = delete;

    bool start() { return InstrumentLaunch::start(m_process); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

/**
 * The commands "load.sh" and "unload.sh" in @p folder with which the loader
 * files of test plug-ins load and unload them: "sh load.sh LIBRARY SETTINGS"
 * makes the settings file when it is missing, uses it and loads the
 * library; "sh unload.sh" unloads it. With @p recorded they also write what
 * they do to a record: "sh load.sh LIBRARY SETTINGS NAME RECORD" adds
 * "load NAME" and "sh unload.sh NAME RECORD" adds "unload NAME".
 */
inline bool writeLoaderCommands(const QString& folder, bool recorded = false)
{
    const QByteArray loadRecord = recorded ? "echo \"load $3\" >> \"$4\"\n" : "";
    const QByteArray unloadRecord = recorded ? "echo \"unload $1\" >> \"$2\"\n" : "";
    return writeFile(folder + QStringLiteral("/load.sh"),
                     loadRecord
                         + "[ -f \"$2\" ] || : > \"$2\"\nprintf '@use %s\\n' \"$2\"\nread -r reply\n"
                           "printf '@load %s\\n' \"$1\"\nread -r reply\n")
        && writeFile(folder + QStringLiteral("/unload.sh"), unloadRecord + "printf '@unload\\n'\nread -r reply\n");
}

/// The loader file "system.applet" of the test system applet @p library in
/// the applet folder @p applets, with its loader commands.
inline bool writeSystemAppletLoader(const QString& applets, const QByteArray& library)
{
    return writeLoaderCommands(applets)
        && writeFile(applets + QStringLiteral("/system.applet"),
                     "name = system\ntargets = corvane\nload = sh load.sh " + library
                         + " system.settings\nunload = sh unload.sh\n");
}

} // namespace AppTest
