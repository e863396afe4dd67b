#pragma once
// Thread: any; level changes may come from any thread and wake the monitor's
// wait exactly as POLLPRI on a sysfs value file would.

#include "stand-ins/sim/SimDevice.h"

#include <QMutex>
#include <QByteArray>

#include <memory>
#include <vector>

namespace Sim {

/**
 * A simulated GPIO input line. Once a line is made for a number, every
 * interrupt monitor created for that number uses it instead of sysfs. Each
 * edge that matches a watcher's edge setting makes its descriptor readable;
 * edges that arrive before the watcher reads collapse into one wake-up, and
 * the watcher then reads the level as it is at that moment.
 */
class SIM_EXPORT SimulatedGpioLine
{
public:
    /// The line for @p gpio, made and registered on first use.
    static std::shared_ptr<SimulatedGpioLine> line(int gpio);
    /// Forgets every simulated line; monitors created later use sysfs again.
    static void clear();

    explicit SimulatedGpioLine(int gpio);

    int gpio() const { return m_gpio; }
    bool level() const;
    /// How often a monitor has read the value (once per wake-up it handled).
    int valueReads() const;
    /// Drives the line; a change is an edge (rising to true, falling to false).
    void setLevel(bool high);
    /// A rising edge followed by a falling one, both before any watcher reads.
    void pulse();

    /// Whether a monitor has the line prepared (sysfs: exported) and its edge setting.
    bool isExported() const;
    int edges() const;
    /// Makes preparing the line fail, as a missing value file does.
    void setUnavailable(bool unavailable);

    // Used by the monitor's line backend.
    struct Watcher
    {
        int eventFile;
        int edges;
    };
    bool addWatcher(Watcher* watcher);
    /// The level as a watcher reads it after a wake-up; counted.
    bool readLevel();
    void removeWatcher(Watcher* watcher);

private:
    const int m_gpio;
    mutable QMutex m_mutex; // guards every member below
    bool m_level = false;
    bool m_exported = false;
    bool m_unavailable = false;
    int m_edges = 0;
    int m_valueReads = 0;
    std::vector<Watcher*> m_watchers;
};

} // namespace Sim
