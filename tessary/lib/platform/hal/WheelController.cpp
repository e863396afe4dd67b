#include "tessary/lib/platform/hal/WheelController.h"

#include "corvane/lib/core/Log.h"
#include "tessary/lib/ui/TessaryUi.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <fcntl.h>

namespace Tessary {

namespace {
// The loop wakes at least this often to look at its stop flag, so ending the
// reader never depends on the abort byte alone.
constexpr int ReceiveTimeoutMs = 500;
} // namespace

WheelMonitor::WheelMonitor(QObject* parent)
    : QThread(parent)
    , m_loop(new WheelMonitorLoop(m_port))
{
    connect(this, SIGNAL(listening()), m_loop, SLOT(begin()));
}

WheelMonitor::~WheelMonitor()
{
    if (stop()) {
        delete m_loop;
    } else {
        // The loop still runs on the port; leaking both beats freeing them under it.
        CLOG(ERROR, "platform") << "FAILED to stop the wheel reader";
    }
    m_port.close();
}

void WheelMonitor::listen()
{
    m_loop->clearStop();
    m_loop->moveToThread(this);
    start(QThread::InheritPriority);
    QCoreApplication::processEvents();
}

bool WheelMonitor::stop(unsigned long timeoutMs)
{
    if (!isRunning())
        return true;
    m_loop->requestStop();
    m_port.abortReceive();
    quit();
    if (!wait(timeoutMs)) {
        CLOG(ERROR, "platform") << "FAILED to stop the wheel reader within" << timeoutMs << "ms";
        return false;
    }
    return true;
}

void WheelMonitor::run()
{
    emit listening();
    // The loop may have ended on a hang-up; it goes back to this thread's
    // owner so that a later listen() can move it again.
    m_loop->moveToThread(thread());
    exec();
}

void WheelMonitor::connectHandler(const QObject* receiver, const char* slot)
{
    connect(m_loop, SIGNAL(wheelChanged(int)), receiver, slot, Qt::QueuedConnection);
}

void WheelMonitor::disconnectHandler(const QObject* receiver, const char* slot)
{
    disconnect(m_loop, SIGNAL(wheelChanged(int)), receiver, slot);
}

WheelMonitorLoop::WheelMonitorLoop(Corvane::SerialPort& port)
    : m_port(port)
{
}

int WheelMonitorLoop::stepFor(unsigned char byte)
{
    if (byte <= 1)
        return -1;
    if (byte == 2)
        return 0;
    return 1;
}

void WheelMonitorLoop::requestStop()
{
    m_stopRequested.storeRelease(1);
}

void WheelMonitorLoop::clearStop()
{
    m_stopRequested.storeRelease(0);
}

void WheelMonitorLoop::begin()
{
    char byte = 0;
    while (!m_stopRequested.loadAcquire()) {
        const int result = m_port.receive(&byte, 1, ReceiveTimeoutMs);
        if (result == 1) {
            emit wheelChanged(stepFor(static_cast<unsigned char>(byte)));
            continue;
        }
        if (result == Corvane::SerialPort::TimedOut || result == Corvane::SerialPort::Aborted)
            continue;
        // End of file, a hang-up, a read error or a failed wait: the device
        // is gone, and reading on would only spin.
        CLOG(WARNING, "platform") << "wheel reader stopped - receive result =" << result;
        return;
    }
}

WheelController::WheelController(QObject* parent)
    : QObject(parent)
    , m_monitor(new WheelMonitor(this))
{
}

WheelController::~WheelController()
{
    stopReader();
}

void WheelController::stopReader()
{
    if (!m_monitor->isRunning())
        return;
    m_monitor->stop();
    m_monitor->disconnectHandler(this, SLOT(respondToWheel(int)));
    m_monitor->serialPort()->close();
}

void WheelController::setDevice(const QString& path)
{
    if (path == m_device)
        return;
    stopReader();
    // A reader that ended by itself (hang-up) left its port open.
    m_monitor->disconnectHandler(this, SLOT(respondToWheel(int)));
    m_monitor->serialPort()->close();
    m_device = path;
    if (path.isEmpty())
        return;
    Corvane::SerialPort* port = m_monitor->serialPort();
    if (!port->open(path, O_RDWR | O_NOCTTY))
        return;
    port->setBaudRate(B9600);
    port->setFormat(Corvane::SerialPort::Format8N1);
    port->configureForRawMode(0, 1);
    m_monitor->connectHandler(this, SLOT(respondToWheel(int)));
    m_monitor->listen();
}

void WheelController::respondToWheel(int delta)
{
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        return;
    const QRect geometry = widget->geometry();
    const QPoint position((geometry.right() - geometry.left()) / 2, (geometry.bottom() - geometry.top()) / 2);
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), QPoint(0, delta * 120), Qt::NoButton,
                      TessaryUi::WheelModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace Tessary
