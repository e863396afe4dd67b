/*
 * Operates a serial terminal through one descriptor, changing settings by reading the current
 * attributes, editing them and writing them back at once. open() saves the attributes it finds for
 * close() to restore, and creates the pipe through which abortReceive() interrupts the poll of a
 * timed receive(). The send() overloads all end in a single write call.
 */
#include "tessary/lib/platform/hal/SerialPort.h"

#include "corvane/lib/core/Log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Corvane {

SerialPort::SerialPort()
{
    std::memset(&m_saved, 0, sizeof m_saved);
}

SerialPort::~SerialPort()
{
    close();
}

// An open port is closed first, so a failed reopen leaves it closed. After the attributes are
// saved, the status flags are set to 0: O_NONBLOCK in the flags affects only the opening, and
// later reads block.
bool SerialPort::open(const QString& path, int flags)
{
    if (isOpen())
        close();
    m_descriptor = ::open(path.toUtf8().constData(), flags | O_CLOEXEC);
    if (m_descriptor < 0) {
        m_descriptor = -1;
        m_deviceName.clear();
        CLOG(ERROR, "platform") << "FAILED to open serial port" << path;
        return false;
    }
    // Both ends are non-blocking so that draining stops at an empty pipe and abortReceive() cannot
    // hang on a full one. Without a pipe the port still opens, but a receive cannot be aborted.
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_abortRead = ends[0];
        m_abortWrite = ends[1];
    } else {
        m_abortRead = m_abortWrite = -1;
        CLOG(ERROR, "platform") << "serial port failed to create its abort pipe, errno =" << errno;
    }
    ::tcgetattr(m_descriptor, &m_saved);
    ::fcntl(m_descriptor, F_SETFL, 0);
    m_deviceName = path;
    CLOG(INFO, "platform") << "opened serial port" << path;
    return true;
}

void SerialPort::closePipe()
{
    if (m_abortRead >= 0)
        ::close(m_abortRead);
    if (m_abortWrite >= 0)
        ::close(m_abortWrite);
    m_abortRead = m_abortWrite = -1;
}

// The attributes are restored first because that needs the open descriptor. A second call does
// nothing, so the destructor may follow an explicit close().
void SerialPort::close()
{
    if (!isOpen())
        return;
    ::tcsetattr(m_descriptor, TCSANOW, &m_saved);
    closePipe();
    ::close(m_descriptor);
    m_deviceName.clear();
    m_descriptor = -1;
    CLOG(INFO, "platform") << "serial port closed";
}

int SerialPort::receive(char* buffer, int size)
{
    // A negative size becomes 0; converted directly to size_t, -1 would turn into the largest
    // possible count.
    return int(::read(m_descriptor, buffer, size_t(qMax(size, 0))));
}

int SerialPort::receive(char* buffer, int size, int timeout)
{
    if (!isOpen())
        return NotOpen;
    // poll() ignores an entry with a negative descriptor, so without an abort pipe only the port
    // is watched.
    pollfd entries[2] = {{m_descriptor, POLLIN, 0}, {m_abortRead, POLLIN, 0}};
    const int result = ::poll(entries, 2, timeout < 0 ? -1 : timeout);
    if (result < 0)
        return WaitFailed;
    if (result == 0)
        return TimedOut;
    // Data takes precedence when both are ready; the abort byte then stays in the pipe and can end
    // the next timed receive.
    if (entries[0].revents & POLLIN)
        return int(::read(m_descriptor, buffer, size_t(qMax(size, 0))));
    if (entries[1].revents & POLLIN) {
        // The waiting receive takes the abort byte(s), so the abort reaches
        // it and no later receive sees it again.
        char drain[16];
        while (::read(m_abortRead, drain, sizeof drain) > 0) {
        }
        return Aborted;
    }
    return 0;
}

void SerialPort::abortReceive()
{
    if (m_abortWrite < 0)
        return;
    const char zero = 0;
    const ssize_t written = ::write(m_abortWrite, &zero, 1);
    Q_UNUSED(written); // a full pipe already holds an abort
}

termios SerialPort::attributes() const
{
    termios t;
    // Zeroed first so that a failed query, as on a closed port, gives all-zero flags instead of
    // indeterminate values.
    std::memset(&t, 0, sizeof t);
    ::tcgetattr(m_descriptor, &t);
    return t;
}

void SerialPort::apply(const termios& t)
{
    ::tcsetattr(m_descriptor, TCSANOW, &t);
}

// The read, edit and write are separate steps, so two threads changing settings at once could lose
// one change.
template<typename Change>
void SerialPort::change(Change change)
{
    termios t = attributes();
    change(t);
    apply(t);
}

// Stop bits are left as they were. With time 0 and minimum 1 a read waits for at least one byte;
// with time 5 and minimum 0 it returns after at most half a second, possibly with nothing.
void SerialPort::configureForRawMode(int time, int minimum)
{
    change([&](termios& t) {
        t.c_iflag &= ~tcflag_t(0x7fff);
        t.c_oflag &= ~tcflag_t(0xff);
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
        t.c_cflag |= CS8;
        t.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
        t.c_cc[VTIME] = cc_t(time);
        t.c_cc[VMIN] = cc_t(minimum);
    });
}

void SerialPort::configureForCanonicalMode()
{
    change([](termios& t) {
        // With ICRNL cleared, a carriage return is not turned into a newline and so does not end a
        // line by itself.
        t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        t.c_lflag |= ISIG | ICANON | ECHO | ECHONL | IEXTEN;
        t.c_oflag |= OPOST;
    });
}

void SerialPort::setBaudRate(int speed)
{
    change([speed](termios& t) {
        ::cfsetispeed(&t, speed_t(speed));
        ::cfsetospeed(&t, speed_t(speed));
    });
}

void SerialPort::setFormat(Format format)
{
    change([format](termios& t) {
        if (format == Format8N1) {
            t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB);
            t.c_cflag |= CS8;
        }
    });
}

int SerialPort::inputFlags() const { return int(attributes().c_iflag); }
int SerialPort::outputFlags() const { return int(attributes().c_oflag); }
int SerialPort::controlFlags() const { return int(attributes().c_cflag); }
int SerialPort::localFlags() const { return int(attributes().c_lflag); }

namespace {
// Bits outside the mask keep their value: word 5 with mask 4 becomes 1 when switched off.
void setBits(tcflag_t& word, int mask, bool on)
{
    if (on)
        word |= tcflag_t(mask);
    else
        word &= ~tcflag_t(mask);
}
} // namespace

void SerialPort::setInputFlags(int mask, bool on) { change([&](termios& t) { setBits(t.c_iflag, mask, on); }); }
void SerialPort::setOutputFlags(int mask, bool on) { change([&](termios& t) { setBits(t.c_oflag, mask, on); }); }
void SerialPort::setControlFlags(int mask, bool on) { change([&](termios& t) { setBits(t.c_cflag, mask, on); }); }
void SerialPort::setLocalFlags(int mask, bool on) { change([&](termios& t) { setBits(t.c_lflag, mask, on); }); }
// Unlike the setters above, these four replace the whole word, so a bit missing from the value is
// cleared.
void SerialPort::writeInputFlags(int value) { change([&](termios& t) { t.c_iflag = tcflag_t(value); }); }
void SerialPort::writeOutputFlags(int value) { change([&](termios& t) { t.c_oflag = tcflag_t(value); }); }
void SerialPort::writeControlFlags(int value) { change([&](termios& t) { t.c_cflag = tcflag_t(value); }); }
void SerialPort::writeLocalFlags(int value) { change([&](termios& t) { t.c_lflag = tcflag_t(value); }); }

int SerialPort::flushInput() { return isOpen() ? ::tcflush(m_descriptor, TCIFLUSH) : 0; }
int SerialPort::flushOutput() { return isOpen() ? ::tcflush(m_descriptor, TCOFLUSH) : 0; }
int SerialPort::flush() { return isOpen() ? ::tcflush(m_descriptor, TCIOFLUSH) : 0; }
int SerialPort::sendBreak() { return isOpen() ? ::tcsendbreak(m_descriptor, 0) : 0; }

int SerialPort::send(const char* data, int length)
{
    const int written = int(::write(m_descriptor, data, size_t(qMax(length, 0))));
    // Catches both an error (-1) and a partial write; the rest is not retried. If 6 of 10 bytes
    // were written, 6 is returned and the caller has to send the remainder from offset 6.
    if (written < length) {
        // Copied at once, since the logging calls may change errno.
        const int error = errno;
        CLOG(ERROR, "platform") << QStringLiteral("serial port failed to write %1 bytes, sent = %2, errno = %3")
                                       .arg(length)
                                       .arg(written)
                                       .arg(error);
    }
    return written;
}

int SerialPort::send(char c)
{
    return send(&c, 1);
}

int SerialPort::send(const QByteArray& bytes)
{
    return send(bytes.constData(), bytes.size());
}

// The result counts bytes, not characters: a single "é" gives 2.
int SerialPort::send(const QString& text)
{
    return send(text.toUtf8());
}

void SerialPort::printConfiguration()
{
    const termios t = attributes();
    int baud = -1;
    // Speed constants are codes that need not equal the rate, hence the table. Only the input
    // speed is examined, and one not listed is logged as -1.
    switch (::cfgetispeed(&t)) {
    case B0: baud = 0; break;
    case B50: baud = 50; break;
    case B75: baud = 75; break;
    case B110: baud = 110; break;
    case B134: baud = 134; break;
    case B150: baud = 150; break;
    case B200: baud = 200; break;
    case B300: baud = 300; break;
    case B600: baud = 600; break;
    case B1200: baud = 1200; break;
    case B1800: baud = 1800; break;
    case B2400: baud = 2400; break;
    case B4800: baud = 4800; break;
    case B9600: baud = 9600; break;
    case B19200: baud = 19200; break;
    case B38400: baud = 38400; break;
    case B57600: baud = 57600; break;
    case B115200: baud = 115200; break;
    default: break;
    }
    int size = 8;
    switch (t.c_cflag & CSIZE) {
    case CS5: size = 5; break;
    case CS6: size = 6; break;
    case CS7: size = 7; break;
    default: size = 8; break;
    }
    // PARODD has meaning only while PARENB is set, so it is tested second.
    const char* parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? "parity = odd" : "parity = even")
                                              : "parity = none";
    CLOG(DEBUG, "platform") << "baud rate =" << baud;
    CLOG(DEBUG, "platform") << "character size =" << size;
    CLOG(DEBUG, "platform") << parity;
    CLOG(DEBUG, "platform") << ((t.c_cflag & CSTOPB) ? "stop bits = 2" : "stop bits = 1");
}

} // namespace Corvane
