/*
 * Holds the master end of a pseudo-terminal, through which bytes reach whatever opens the slave
 * path as a serial device. Sending and reading need a successful open() first; they share the
 * descriptor, which is -1 while closed. Parsing uses none of that state and yields bytes ready for
 * sending.
 */
#include "stand-ins/wheel/PseudoTerminal.h"

#include <QList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Sim {

PseudoTerminal::PseudoTerminal() = default;

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open()
{
    close();
    // O_CLOEXEC keeps child programs from inheriting the master, which would delay the hang-up
    // after close().
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        // Read errno before close(), which may overwrite it.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    return true;
}

bool PseudoTerminal::send(const QByteArray& bytes)
{
    if (m_master < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // A write may take only part of the bytes; the loop goes on from there.
        done += n;
    }
    return true;
}

QByteArray PseudoTerminal::readAvailable(int timeoutMs)
{
    QByteArray result;
    if (m_master < 0)
        return result;
    pollfd entry = {m_master, POLLIN, 0};
    int wait = timeoutMs;
    // A hang-up without pending data sets no POLLIN and so ends the loop.
    while (::poll(&entry, 1, wait) > 0 && (entry.revents & POLLIN)) {
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.append(buffer, int(n));
        wait = 0; // only what is there already after the first bytes
    }
    return result;
}

void PseudoTerminal::close()
{
    if (m_master >= 0)
        ::close(m_master);
    // Makes a repeated close() harmless, as when the destructor follows an explicit one.
    m_master = -1;
}

bool PseudoTerminal::parse(const QByteArray& line, QByteArray* bytes, QString* error)
{
    bytes->clear();
    const QList<QByteArray> words = line.simplified().split(' ');
    for (const QByteArray& word : words) {
        // A blank line splits into one empty word, so it succeeds with no bytes.
        if (word.isEmpty())
            continue;
        if (word == "cw") {
            bytes->append(char(3));
            continue;
        }
        if (word == "ccw") {
            bytes->append(char(0));
            continue;
        }
        bool ok = false;
        const int value = word.toInt(&ok, 10);
        if (!ok || value < 0 || value > 255) {
            *error = QStringLiteral("not a byte value: \"%1\"").arg(QString::fromLatin1(word.left(32)));
            // The bytes of the words before the bad one stay in the output.
            return false;
        }
        bytes->append(char(value));
    }
    return true;
}

} // namespace Sim
