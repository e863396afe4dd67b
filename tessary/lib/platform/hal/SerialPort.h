#pragma once
// Thread: opened, configured and closed by one thread; one other thread may
// wait in receive() with a time-out while abortReceive() is called.

#include "tessary/TessaryExport.h"

#include <QByteArray>
#include <QString>

#include <termios.h>

namespace Corvane {

/**
 * A POSIX serial terminal device (termios): open, close with the attributes
 * found at open restored, raw and canonical modes, speed and character
 * format, the four flag words, flushing, break, sending, and receiving with
 * or without a time-out. A timed receive can be ended from another thread by
 * abortReceive() through a pipe the port owns.
 */
class TESSARY_EXPORT SerialPort
{
public:
    /// Character formats; 0 is 8 data bits, no parity, 1 stop bit.
    // setFormat() is handed any number and changes nothing for one that is
    // not 8N1; the fixed underlying type makes every int a valid Format.
    enum Format : int { Format8N1 = 0 };

    /// Results of receive() with a time-out besides a read's own result.
    enum ReceiveResult { NotOpen = -1, TimedOut = -2, Aborted = -3, WaitFailed = -4 };

    SerialPort();
    ~SerialPort();

    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// Opens @p path with the system's open @p flags (closing an open port first).
    bool open(const QString& path, int flags);
    void close();
    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    /// The path of the last successful open; empty when closed.
    QString deviceName() const { return m_deviceName; }

    /// One blocking read of up to @p size bytes: the count, 0 at end of file, -1 on error.
    int receive(char* buffer, int size);
    /**
     * Waits up to @p timeout ms (negative: no limit) for data or an abort,
     * then reads once. Returns NotOpen, TimedOut, Aborted, WaitFailed, 0 when
     * the wait ended otherwise (a hang-up), or the read's result. An abort
     * given while no receive waits ends the next timed receive.
     */
    int receive(char* buffer, int size, int timeout);
    /// Ends a timed receive waiting on this port (it returns Aborted). Safe from another thread.
    void abortReceive();

    /// Raw mode; @p time is VTIME (tenths of a second), @p minimum is VMIN.
    void configureForRawMode(int time, int minimum);
    void configureForCanonicalMode();
    /// @p speed is a termios speed constant (B9600), set for both directions.
    void setBaudRate(int speed);
    void setFormat(Format format);

    int inputFlags() const;
    int outputFlags() const;
    int controlFlags() const;
    int localFlags() const;
    void setInputFlags(int mask, bool on);
    void setOutputFlags(int mask, bool on);
    void setControlFlags(int mask, bool on);
    void setLocalFlags(int mask, bool on);
    void writeInputFlags(int value);
    void writeOutputFlags(int value);
    void writeControlFlags(int value);
    void writeLocalFlags(int value);

    /// 0 when the port is closed, else the system call's result.
    int flushInput();
    int flushOutput();
    int flush();
    int sendBreak();

    /// One system write: the count written or -1; a short write is logged.
    int send(const char* data, int length);
    int send(char c);
    int send(const QByteArray& bytes);
    /// Sends the UTF-8 encoding of @p text.
    int send(const QString& text);

    /// Writes baud rate, character size, parity and stop bits to the log (debug).
    void printConfiguration();

private:
    termios attributes() const;
    void apply(const termios& attributes);
    template<typename Change>
    void change(Change change);
    void closePipe();

    int m_descriptor = -4;
    QString m_deviceName;
    termios m_saved;
    int m_abortRead = -1;  // abort pipe, read end (-1: none)
    int m_abortWrite = -1; // abort pipe, write end
};

} // namespace Corvane
