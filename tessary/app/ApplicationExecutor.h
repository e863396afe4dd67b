#pragma once
// Thread: GUI thread (the Unix signal handler runs on whichever thread the
// signal reaches and only writes one byte into a socket).

#include "tessary/app/ShutdownTarget.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <csignal>

class QSocketNotifier;

namespace Tessary {

/**
 * Runs the event loop of the main program and ends the program in order.
 *
 * SIGHUP, SIGINT and SIGTERM become events of the GUI thread: the handler
 * writes one byte into a socket pair whose reading end a socket notifier
 * watches, so no shut-down work ever runs in signal context. From the first
 * event processing on the executor is "running"; before that a signal ends
 * the process at once with status 0 (no shut-down, no uninstall).
 *
 * When the event loop ends (for a signal or any other reason), terminate()
 * stops the applets, then the devices, then uninstalls the applets and the
 * devices, through the ShutdownTarget and ShutdownPlatform it was given.
 *
 * One executor handles the signals at a time: the last one created. Its
 * destructor gives the signals back the actions they had before.
 */
class ApplicationExecutor : public QObject
{
    Q_OBJECT

public:
    // A reason is a number (0 to 7 are named); quit() may be handed any
    // int, and terminate() then takes neither path. The fixed underlying
    // type makes every int a valid Reason.
    enum Reason : int {
        NoReason = 0,
        InterruptSignal = 1,
        TerminateSignal = 2,
        Kill = 3,
        HangupSignal = 4,
        PlatformShutdown = 5,
        PlatformKill = 6,
        Quit = 7
    };
    Q_ENUM(Reason)

    /// The signal table entry of one Unix signal.
    struct SignalHandlerData
    {
        QSocketNotifier* notifier = nullptr;
        /// [0] is written by the signal handler, [1] is watched by the notifier.
        int sockets[2] = {0, 0};
        QByteArray slot;
    };

    /**
     * The executor of the program, created on the first call (after the
     * application object exists) as a child of the application object.
     */
    static ApplicationExecutor* instance();

    /// Creates an executor for the current application and takes over
    /// SIGHUP, SIGINT and SIGTERM.
    explicit ApplicationExecutor(QObject* parent = nullptr);
    ~ApplicationExecutor() override;

    /// Runs the event loop and returns its exit code.
    int execute();

    /// The application object's part in the shut-down; null at first.
    ShutdownTarget* application() const { return m_application; }
    void setApplication(ShutdownTarget* application) { m_application = application; }

    /// The platform that terminate() uninstalls devices from; null at first.
    ShutdownPlatform* platform() const { return m_platform; }
    void setPlatform(ShutdownPlatform* platform) { m_platform = platform; }

    Reason reason() const { return m_reason; }
    bool isRunning() const { return m_running.load(); }

    /// Whether @p signal is turned into a quit by this executor.
    static bool handlesSignal(int signal);

    /**
     * Stores the reason. A running executor leaves the event loop (the
     * shut-down follows in onAboutToQuit()); one not yet running terminates
     * at once and ends the process with @p status.
     */
    void quit(Reason reason, int status);

    /// Stops, kills and uninstalls applets and devices as the reason says.
    void terminate();

public slots:
    void onHangupSignal();
    void onInterruptSignal();
    void onTerminateSignal();
    void onPlatformShutdown();
    void onPlatformKill();
    void onAboutToQuit();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void setupUnixHandlers();
    void setupUnixSignalHandler(int signal, const char* slot);
    void restoreUnixHandlers();
    static void handleUnixSignal(int signal);
    void quitFromUnixSignal(Reason reason, int status, int signal);

    ShutdownTarget* m_application = nullptr;
    ShutdownPlatform* m_platform = nullptr;
    Reason m_reason = NoReason;
    std::atomic<bool> m_running{false};
    int m_timer = 0;
    bool m_terminated = false;
    // A quit asked for while no event loop runs yet; execute() honours it.
    bool m_quitPending = false;

    static SignalHandlerData s_handlerData[NSIG];
    static struct sigaction s_previousActions[NSIG];
    static std::atomic<ApplicationExecutor*> s_current;
};

} // namespace Tessary
