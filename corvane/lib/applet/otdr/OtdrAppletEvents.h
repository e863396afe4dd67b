#pragma once
// Thread: GUI thread. The OTDR applet makes these events on its stack and
// sends them synchronously to its UI root; a receiver neither keeps nor
// deletes them.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/CorvaneEvent.h"
#include "corvane/lib/trace/Fiber.h"

#include <QString>

namespace Corvane {

class AbstractDevice;
class Trace;

/// 1007: the OTDR applet's state changed (see AbstractOtdrApplet::setState).
class CORVANE_EXPORT OtdrStateChangeEvent : public CorvaneEvent
{
public:
    enum : int { Type = CorvaneEvent::OtdrStateChange };

    OtdrStateChangeEvent(int newState, int oldState, Trace* trace, const QString& message);
    ~OtdrStateChangeEvent() override;

    int newState() const { return m_newState; }
    int oldState() const { return m_oldState; }
    /// The trace the change concerns; null when none.
    Trace* trace() const { return m_trace; }
    QString message() const { return m_message; }

private:
    int m_newState;
    int m_oldState;
    Trace* m_trace;
    QString m_message;
};

/**
 * 1017: the active OTDR device is about to change. A receiver refuses the
 * change with setAllowed(false); the flag is the event's own and has nothing
 * to do with QEvent's accepted state, which only steers delivery to parent
 * screens.
 */
class CORVANE_EXPORT DeviceAboutToChangeEvent : public CorvaneEvent
{
public:
    enum : int { Type = CorvaneEvent::DeviceAboutToChange };

    explicit DeviceAboutToChangeEvent(AbstractDevice* device);
    ~DeviceAboutToChangeEvent() override;

    /// The device about to become active; null when none will be.
    AbstractDevice* device() const { return m_device; }
    bool isAllowed() const { return m_allowed; }
    void setAllowed(bool allowed) { m_allowed = allowed; }

private:
    AbstractDevice* m_device;
    bool m_allowed = true;
};

/// 1018: the active OTDR device changed.
class CORVANE_EXPORT DeviceChangeEvent : public CorvaneEvent
{
public:
    enum : int { Type = CorvaneEvent::DeviceChanged };

    explicit DeviceChangeEvent(AbstractDevice* device);
    ~DeviceChangeEvent() override;

    AbstractDevice* device() const { return m_device; }

private:
    AbstractDevice* m_device;
};

/// 1019: the fibre mode is about to change; refused with setAllowed(false)
/// as DeviceAboutToChangeEvent.
class CORVANE_EXPORT FiberModeAboutToChangeEvent : public CorvaneEvent
{
public:
    enum : int { Type = CorvaneEvent::FiberModeAboutToChange };

    explicit FiberModeAboutToChangeEvent(FiberMode mode);
    ~FiberModeAboutToChangeEvent() override;

    FiberMode mode() const { return m_mode; }
    bool isAllowed() const { return m_allowed; }
    void setAllowed(bool allowed) { m_allowed = allowed; }

private:
    FiberMode m_mode;
    bool m_allowed = true;
};

/// 1020: the fibre mode changed.
class CORVANE_EXPORT FiberModeChangeEvent : public CorvaneEvent
{
public:
    enum : int { Type = CorvaneEvent::FiberModeChanged };

    explicit FiberModeChangeEvent(FiberMode mode);
    ~FiberModeChangeEvent() override;

    FiberMode mode() const { return m_mode; }

private:
    FiberMode m_mode;
};

} // namespace Corvane
