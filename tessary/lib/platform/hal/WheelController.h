#pragma once
// Thread: the controller lives on the GUI thread; the monitor's reader
// thread blocks on the wheel's serial device and queues one step per byte.

#include "tessary/TessaryExport.h"
#include "tessary/lib/platform/hal/SerialPort.h"

#include <QAtomicInt>
#include <QObject>
#include <QThread>

namespace Tessary {

class WheelMonitorLoop;

/**
 * The jog wheel's reader thread. connectHandler() connects the loop's
 * wheelChanged(int) queued; listen() starts the thread, whose loop reads the
 * port until stop() is called or the device hangs up or fails.
 */
class TESSARY_EXPORT WheelMonitor : public QThread
{
    Q_OBJECT

public:
    explicit WheelMonitor(QObject* parent = nullptr);
    /// Stops the reader (bounded wait) and closes the port.
    ~WheelMonitor() override;

    Corvane::SerialPort* serialPort() { return &m_port; }
    /// Moves the loop to the reader thread, starts it with the caller's priority and processes pending events once.
    void listen();
    /**
     * Ends the reader: the loop leaves its read, the event loop quits and the
     * thread is joined, waiting at most @p timeoutMs. False when the thread
     * is still running then.
     */
    bool stop(unsigned long timeoutMs = 5000);

    void connectHandler(const QObject* receiver, const char* slot);
    void disconnectHandler(const QObject* receiver, const char* slot);

signals:
    void listening();

protected:
    void run() override;

private:
    WheelMonitorLoop* m_loop;
    Corvane::SerialPort m_port;
};

/// Reads the wheel's bytes in the reader thread and emits one step per byte.
class TESSARY_EXPORT WheelMonitorLoop : public QObject
{
    Q_OBJECT

public:
    explicit WheelMonitorLoop(Corvane::SerialPort& port);

    /// The step of one wheel byte: 0 and 1 give -1, 2 gives 0, 3 to 255 give +1.
    static int stepFor(unsigned char byte);
    /// Makes begin() return; safe from any thread.
    void requestStop();
    void clearStop();

public slots:
    /// Reads until requestStop(), a hang-up or a read error; emits nothing for those.
    void begin();

signals:
    void wheelChanged(int delta);

private:
    Corvane::SerialPort& m_port;
    QAtomicInt m_stopRequested;
};

/**
 * Turns the jog wheel's bytes into wheel events for the focus widget (delta
 * steps × 120, vertical, the product's wheel modifiers Shift, Control and
 * Alt, at the middle of the widget), sent synchronously on the GUI thread.
 */
class TESSARY_EXPORT WheelController : public QObject
{
    Q_OBJECT

public:
    explicit WheelController(QObject* parent = nullptr);
    ~WheelController() override;

    /**
     * Selects the wheel device: the same path does nothing; otherwise a
     * running reader is stopped and the port closed, then a non-empty path is
     * opened, configured (9600 baud, 8N1, raw with VMIN 1, VTIME 0) and read.
     */
    void setDevice(const QString& path);
    QString device() const { return m_device; }
    WheelMonitor* monitor() const { return m_monitor; }

public slots:
    void respondToWheel(int delta);

private:
    void stopReader();

    WheelMonitor* m_monitor;
    QString m_device;
};

} // namespace Tessary
