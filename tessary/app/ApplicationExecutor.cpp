/*
 * Carries a Unix signal or a platform request to one orderly shut-down. The byte written by
 * handleUnixSignal() wakes a notifier, whose slot reaches quit() through quitFromUnixSignal();
 * quit() ends the event loop, Qt emits aboutToQuit(), and onAboutToQuit() runs terminate(). Until
 * the start-up timer has fired, quit() calls terminate() itself and ends the process. The signal
 * table, the saved actions and the current executor are static, because a signal handler is given
 * no object pointer.
 */
#include "tessary/app/ApplicationExecutor.h"

#include "corvane/lib/core/Log.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tessary {

// Indexed by the signal number itself. A non-null notifier marks an entry as fully set up;
// handlesSignal(), quitFromUnixSignal() and restoreUnixHandlers() go by it.
ApplicationExecutor::SignalHandlerData ApplicationExecutor::s_handlerData[NSIG];
struct sigaction ApplicationExecutor::s_previousActions[NSIG];
std::atomic<ApplicationExecutor*> ApplicationExecutor::s_current{nullptr};

namespace {

// Has to list the same signals as setupUnixHandlers(): one attached there but absent here would
// keep this handler after the executor is gone.
const int handledSignals[] = {SIGHUP, SIGINT, SIGTERM};

// quit() may leave through _Exit(), which flushes no stream, so buffered output would be lost
// without this.
void flushOutput()
{
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace

ApplicationExecutor* ApplicationExecutor::instance()
{
    static ApplicationExecutor* executor = nullptr;
    if (!executor) {
        // A child of the application object, so that its socket notifiers go
        // while the event dispatcher still exists.
        executor = new ApplicationExecutor(QCoreApplication::instance());
        // Cleared with the object, so that a later call creates a new executor instead of
        // returning a dangling pointer.
        QObject::connect(executor, &QObject::destroyed, [] { executor = nullptr; });
    }
    return executor;
}

ApplicationExecutor::ApplicationExecutor(QObject* parent)
    : QObject(parent)
{
    CORVANE_CHECK(QCoreApplication::instance(), "tessaryapp", return);
    connect(QCoreApplication::instance(), SIGNAL(aboutToQuit()), this, SLOT(onAboutToQuit()));
    // A zero timer fires at the first event processing, which is how timerEvent() learns that
    // events are being handled.
    m_timer = startTimer(0);
    s_current.store(this);
    setupUnixHandlers();
}

ApplicationExecutor::~ApplicationExecutor()
{
    restoreUnixHandlers();
}

int ApplicationExecutor::execute()
{
    // A signal handled during start-up asked to quit before any event loop
    // ran; QCoreApplication::quit() had nothing to end then.
    if (m_quitPending)
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
}

bool ApplicationExecutor::handlesSignal(int signal)
{
    return signal > 0 && signal < NSIG && s_handlerData[signal].notifier;
}

void ApplicationExecutor::setupUnixHandlers()
{
    setupUnixSignalHandler(SIGHUP, SLOT(onHangupSignal()));
    setupUnixSignalHandler(SIGINT, SLOT(onInterruptSignal()));
    setupUnixSignalHandler(SIGTERM, SLOT(onTerminateSignal()));
}

void ApplicationExecutor::setupUnixSignalHandler(int signal, const char* slot)
{
    SignalHandlerData& data = s_handlerData[signal];

    // The socket pair comes first: a signal without one keeps the action it
    // had, rather than getting a handler that has nowhere to write.
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        CLOG(ERROR, "tessaryapp") << "FAILED to create the socket pair for signal" << signal
                                  << "-" << std::strerror(errno) << "; the signal keeps its action";
        return;
    }
    // The handler must never block, however many signals arrive.
    ::fcntl(sockets[0], F_SETFL, ::fcntl(sockets[0], F_GETFL) | O_NONBLOCK);

    // In the table before sigaction(), because handleUnixSignal() takes its descriptor from here.
    data.sockets[0] = sockets[0];
    data.sockets[1] = sockets[1];
    data.slot = slot;

    struct sigaction action = {};
    action.sa_handler = &ApplicationExecutor::handleUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signal, &action, &s_previousActions[signal]) != 0) {
        CLOG(ERROR, "tessaryapp") << "FAILED to attach handler for signal" << signal;
        ::close(sockets[0]);
        ::close(sockets[1]);
        // Back to a null notifier, so the signal counts as not handled and is not restored later.
        data = SignalHandlerData();
        return;
    }

    data.notifier = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(data.notifier, SIGNAL(activated(int)), this, slot);
}

void ApplicationExecutor::restoreUnixHandlers()
{
    // When a later executor has taken over, the table holds its sockets, and this one must leave
    // them alone.
    if (s_current.load() != this)
        return;
    // The order matters: the old action returns first, so that no new signal uses the sockets, and
    // the notifier goes before the descriptor it watches is closed.
    for (int signal : handledSignals) {
        SignalHandlerData& data = s_handlerData[signal];
        if (!data.notifier)
            continue;
        ::sigaction(signal, &s_previousActions[signal], nullptr);
        delete data.notifier;
        ::close(data.sockets[0]);
        ::close(data.sockets[1]);
        data = SignalHandlerData();
    }
    s_current.store(nullptr);
}

// Keeps to what signal context allows: atomic loads, write() and _Exit(). When the socket is full,
// write() fails and the byte is dropped, which loses no wake-up, as the bytes already waiting
// activate the notifier.
void ApplicationExecutor::handleUnixSignal(int signal)
{
    const ApplicationExecutor* executor = s_current.load();
    if (!executor || !executor->m_running.load())
        ::_Exit(0);
    // write() may change errno while the interrupted code is about to read its own.
    const int savedErrno = errno;
    const char byte = 1;
    const ssize_t written = ::write(s_handlerData[signal].sockets[0], &byte, 1);
    (void)written;
    errno = savedErrno;
}

void ApplicationExecutor::quitFromUnixSignal(Reason reason, int status, int signal)
{
    SignalHandlerData& data = s_handlerData[signal];
    CORVANE_CHECK(data.notifier, "tessaryapp", return);
    // Off until the byte is taken and quit() has returned, so the slot is not entered again
    // meanwhile. One byte is read per activation; a second one left in the socket activates the
    // notifier again.
    data.notifier->setEnabled(false);
    char byte = 0;
    const ssize_t got = ::read(data.sockets[1], &byte, 1);
    (void)got;
    quit(reason, status);
    data.notifier->setEnabled(true);
}

void ApplicationExecutor::onHangupSignal()
{
    CLOG(TRACE, "tessaryapp") << "onHangupSignal";
    quitFromUnixSignal(HangupSignal, 0, SIGHUP);
}

void ApplicationExecutor::onInterruptSignal()
{
    CLOG(TRACE, "tessaryapp") << "onInterruptSignal";
    quitFromUnixSignal(InterruptSignal, 0, SIGINT);
}

void ApplicationExecutor::onTerminateSignal()
{
    CLOG(TRACE, "tessaryapp") << "onTerminateSignal";
    quitFromUnixSignal(TerminateSignal, 0, SIGTERM);
}

void ApplicationExecutor::onPlatformShutdown()
{
    CLOG(TRACE, "tessaryapp") << "onPlatformShutdown";
    quit(PlatformShutdown, 0);
}

void ApplicationExecutor::onPlatformKill()
{
    CLOG(TRACE, "tessaryapp") << "onPlatformKill";
    quit(PlatformKill, 0);
}

void ApplicationExecutor::onAboutToQuit()
{
    CLOG(TRACE, "tessaryapp") << "onAboutToQuit";
    terminate();
}

void ApplicationExecutor::quit(Reason reason, int status)
{
    m_reason = reason;
    if (m_running.load()) {
        // m_running can be true with no loop entered, when start-up processes events between its
        // steps; the loop level is 0 then, and the request is kept for execute().
        if (QThread::currentThread()->loopLevel() == 0)
            m_quitPending = true;
        QCoreApplication::quit();
        return;
    }
    terminate();
    flushOutput();
    ::_Exit(status);
}

void ApplicationExecutor::terminate()
{
    // The event loop may run more than once (tests, nested start-ups); the
    // applets and devices are stopped and uninstalled once.
    if (m_terminated)
        return;
    // Set before the work, so that a call arriving during a stop returns at once.
    m_terminated = true;

    CLOG(TRACE, "tessaryapp") << "reason =" << int(m_reason);

    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (QWidget* window = QApplication::activeWindow())
            window->hide();
    }

    // A reason outside both groups, such as NoReason or 42, stops nothing, but the uninstalling
    // below still runs.
    switch (m_reason) {
    case InterruptSignal:
    case TerminateSignal:
    case HangupSignal:
    case PlatformShutdown:
    case Quit:
        if (m_application) {
            m_application->stopApplets(ShutdownTarget::Stop::Shutdown);
            m_application->stopDevices(ShutdownTarget::Stop::Shutdown);
        }
        break;
    case Kill:
    case PlatformKill:
        if (m_application) {
            m_application->stopApplets(ShutdownTarget::Stop::Kill);
            m_application->stopDevices(ShutdownTarget::Stop::Kill);
        }
        break;
    default:
        break;
    }

    if (m_application)
        m_application->uninstallApplets();
    if (m_platform)
        m_platform->uninstallDevices();
}

void ApplicationExecutor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QObject::timerEvent(event);
    m_running.store(true);
    killTimer(m_timer);
    m_timer = 0;
    // The default for a loop that ends without quit(), such as after the last window closes;
    // terminate() then takes the Shutdown path.
    m_reason = Quit;
}

} // namespace Tessary
