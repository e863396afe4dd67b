#include "corvane/lib/hal/InterruptMonitor.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/hal/GpioLine.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Corvane {

InterruptMonitor::InterruptMonitor(int gpio, Edges edges, QObject* parent)
    : QObject(parent)
    , m_gpio(gpio)
{
    initialise(edges);
}

InterruptMonitor::InterruptMonitor(int gpio, QObject* parent)
    : InterruptMonitor(gpio, Rising, parent)
{
}

InterruptMonitor::~InterruptMonitor()
{
    if (m_line)
        m_line->release();
    if (m_wakeFile >= 0)
        ::close(m_wakeFile);
}

void InterruptMonitor::initialise(Edges edges)
{
    m_wakeFile = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_line = GpioLine::create(m_gpio);
    if (m_line->prepare(int(edges)))
        m_valueFile = m_line->descriptor();
    else
        CLOG(ERROR, "platform") << QStringLiteral("FAILED to initialize interrupt monitor - gpio = %1 identifier = %2 edges = %3")
                                       .arg(m_gpio)
                                       .arg(m_identifier)
                                       .arg(int(edges));
}

QByteArray InterruptMonitor::gpioPath() const
{
    return m_line->path();
}

void InterruptMonitor::start()
{
    CORVANE_CHECK(m_wakeFile >= 0, "platform", return);
    {
        QMutexLocker locker(&m_stateMutex);
        if (m_stopPending) {
            m_stopPending = false;
            return;
        }
        m_running.storeRelease(1);
        m_inLoop = true;
    }

    char value[2] = {'0', '0'};
    for (;;) {
        {
            QMutexLocker locker(&m_stateMutex);
            if (!m_running.loadAcquire()) {
                m_inLoop = false;
                drainWake();
                return;
            }
        }

        // Without a value file only the wake descriptor is watched (a
        // negative descriptor is ignored by poll), so stop() still ends it.
        pollfd entries[2] = {{m_valueFile, m_line->events(), 0}, {m_wakeFile, POLLIN, 0}};
        const int result = ::poll(entries, 2, -1);
        if (result < 0 && errno == EINTR)
            continue;
        CVLOG(2, "platform") << "interrupt polled - result =" << result << "buf[0] =" << value[0]
                             << "revents =" << entries[0].revents << "gpio =" << m_gpio
                             << "identifier =" << m_identifier;
        if (result < 0) {
            // A wait that keeps failing would spin; leave the loop instead.
            CLOG(ERROR, "platform") << "FAILED to wait for interrupt - gpio =" << m_gpio << "errno =" << errno;
            QMutexLocker locker(&m_stateMutex);
            m_running.storeRelease(0);
            continue;
        }
        if (entries[1].revents)
            drainWake();
        if (result < 1 || !(entries[0].revents & m_line->events()))
            continue;
        if (m_line->readValue(value, 2) < 1)
            continue;
        if (value[0] == '1') {
            QMutexLocker locker(&m_stateMutex);
            if (m_running.loadAcquire())
                emit interrupted(m_identifier);
        }
    }
}

void InterruptMonitor::stop()
{
    QMutexLocker locker(&m_stateMutex);
    m_running.storeRelease(0);
    if (m_inLoop)
        wake();
    else
        m_stopPending = true;
}

void InterruptMonitor::drainWake()
{
    quint64 count;
    while (::read(m_wakeFile, &count, sizeof count) > 0) {
    }
}

void InterruptMonitor::wake()
{
    const quint64 one = 1;
    const ssize_t written = ::write(m_wakeFile, &one, sizeof one);
    Q_UNUSED(written); // a full counter already wakes the wait
}

} // namespace Corvane
