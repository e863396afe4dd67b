/*
 * Turns level changes made by a test or another simulated part into wake-ups of an interrupt
 * monitor. line() creates a numbered line and installs the factory through which monitors get a
 * backend for it; prepare() then registers the backend's eventfd as a watcher, setLevel() writes
 * to the descriptors whose edge setting matches, and readValue() drains the count and returns the
 * current level. The number table and each line have separate mutexes.
 */
#include "stand-ins/sim/SimGpio.h"

#include "corvane/lib/hal/GpioLine.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Sim {

namespace {

QMutex s_linesMutex; // guards s_lines
QHash<int, std::shared_ptr<SimulatedGpioLine>> s_lines;

std::shared_ptr<SimulatedGpioLine> findLine(int gpio)
{
    QMutexLocker locker(&s_linesMutex);
    return s_lines.value(gpio);
}

// The monitor's view of a simulated line: an eventfd stands in for the
// value file's POLLPRI, and reading the value drains it.
class SimulatedBackend : public Corvane::GpioLine
{
public:
    explicit SimulatedBackend(std::shared_ptr<SimulatedGpioLine> line)
        : m_line(std::move(line))
    {
        m_watcher.eventFile = -1;
        m_watcher.edges = 0;
    }
    ~SimulatedBackend() override { detach(); }

    // Detaches first, so a second call replaces the earlier watcher. The edges must be set before
    // addWatcher(), since setLevel() may read them from another thread as soon as it returns.
    // After a failure no descriptor stays open and descriptor() gives -1.
    bool prepare(int edges) override
    {
        detach();
        m_watcher.edges = edges;
        // Non-blocking, so readValue() returns at once when no edge is pending and setLevel()
        // cannot stall on a full counter while it holds the line's lock.
        m_watcher.eventFile = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_watcher.eventFile < 0)
            return false;
        if (!m_line->addWatcher(&m_watcher)) {
            ::close(m_watcher.eventFile);
            m_watcher.eventFile = -1;
            return false;
        }
        return true;
    }
    int descriptor() const override { return m_watcher.eventFile; }
    short events() const override { return POLLIN; }
    int readValue(char* buffer, int size) override
    {
        if (m_watcher.eventFile < 0 || size < 1)
            return -1;
        quint64 count;
        // One read takes the whole count and resets it to zero: after a pulse() with both edges
        // watched it takes 2, and the level read next is low.
        const ssize_t drained = ::read(m_watcher.eventFile, &count, sizeof count);
        Q_UNUSED(drained); // nothing pending is fine: the level is read all the same
        const QByteArray value = m_line->readLevel() ? "1\n" : "0\n";
        const int n = std::min(size, int(value.size()));
        std::copy_n(value.constData(), n, buffer);
        return n;
    }
    void release() override { detach(); }
    QByteArray path() const override { return "sim:gpio" + QByteArray::number(m_line->gpio()); }

private:
    void detach()
    {
        if (m_watcher.eventFile < 0)
            return;
        // Unregistered under the line's lock before the close, so setLevel() cannot write to a
        // closed or reused descriptor number.
        m_line->removeWatcher(&m_watcher);
        ::close(m_watcher.eventFile);
        m_watcher.eventFile = -1;
    }

    std::shared_ptr<SimulatedGpioLine> m_line;
    SimulatedGpioLine::Watcher m_watcher;
};

void installFactory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Corvane::GpioLine::setFactory([](int gpio) -> std::unique_ptr<Corvane::GpioLine> {
            std::shared_ptr<SimulatedGpioLine> line = findLine(gpio);
            if (!line)
                return nullptr;
            return std::make_unique<SimulatedBackend>(std::move(line));
        });
    });
}

} // namespace

std::shared_ptr<SimulatedGpioLine> SimulatedGpioLine::line(int gpio)
{
    installFactory();
    QMutexLocker locker(&s_linesMutex);
    std::shared_ptr<SimulatedGpioLine>& entry = s_lines[gpio];
    if (!entry)
        entry = std::make_shared<SimulatedGpioLine>(gpio);
    return entry;
}

void SimulatedGpioLine::clear()
{
    // Whoever holds a line keeps it alive, but a later line() makes a new object for the same
    // number, starting low.
    QMutexLocker locker(&s_linesMutex);
    s_lines.clear();
}

SimulatedGpioLine::SimulatedGpioLine(int gpio)
    : m_gpio(gpio)
{
}

bool SimulatedGpioLine::level() const
{
    QMutexLocker locker(&m_mutex);
    return m_level;
}

int SimulatedGpioLine::valueReads() const
{
    QMutexLocker locker(&m_mutex);
    return m_valueReads;
}

bool SimulatedGpioLine::readLevel()
{
    QMutexLocker locker(&m_mutex);
    ++m_valueReads;
    return m_level;
}

void SimulatedGpioLine::setLevel(bool high)
{
    QMutexLocker locker(&m_mutex);
    if (m_level == high)
        return;
    m_level = high;
    // Bit 0 stands for rising and bit 1 for falling: a watcher with edges 3 wakes on both, one
    // with 2 only when the line goes low.
    const int edge = high ? 1 : 2;
    const quint64 one = 1;
    for (Watcher* watcher : m_watchers) {
        if (watcher->edges & edge) {
            const ssize_t written = ::write(watcher->eventFile, &one, sizeof one);
            Q_UNUSED(written); // a saturated counter still wakes the watcher
        }
    }
}

void SimulatedGpioLine::pulse()
{
    setLevel(true);
    setLevel(false);
}

bool SimulatedGpioLine::isExported() const
{
    QMutexLocker locker(&m_mutex);
    return m_exported;
}

int SimulatedGpioLine::edges() const
{
    QMutexLocker locker(&m_mutex);
    return m_edges;
}

void SimulatedGpioLine::setUnavailable(bool unavailable)
{
    QMutexLocker locker(&m_mutex);
    m_unavailable = unavailable;
}

bool SimulatedGpioLine::addWatcher(Watcher* watcher)
{
    QMutexLocker locker(&m_mutex);
    if (m_unavailable)
        return false;
    m_watchers.push_back(watcher);
    m_exported = true;
    m_edges = watcher->edges;
    return true;
}

void SimulatedGpioLine::removeWatcher(Watcher* watcher)
{
    QMutexLocker locker(&m_mutex);
    m_watchers.erase(std::remove(m_watchers.begin(), m_watchers.end(), watcher), m_watchers.end());
    // Stays true while another watcher remains; m_edges keeps the setting of the watcher added
    // last.
    m_exported = !m_watchers.empty();
}

} // namespace Sim
