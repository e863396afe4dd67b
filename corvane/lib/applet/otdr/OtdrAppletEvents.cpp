#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"

namespace Corvane {

OtdrStateChangeEvent::OtdrStateChangeEvent(int newState, int oldState, Trace* trace, const QString& message)
    : CorvaneEvent(Type)
    , m_newState(newState)
    , m_oldState(oldState)
    , m_trace(trace)
    , m_message(message)
{
}

DeviceAboutToChangeEvent::DeviceAboutToChangeEvent(AbstractDevice* device)
    : CorvaneEvent(Type)
    , m_device(device)
{
}

DeviceChangeEvent::DeviceChangeEvent(AbstractDevice* device)
    : CorvaneEvent(Type)
    , m_device(device)
{
}

FiberModeAboutToChangeEvent::FiberModeAboutToChangeEvent(FiberMode mode)
    : CorvaneEvent(Type)
    , m_mode(mode)
{
}

FiberModeChangeEvent::FiberModeChangeEvent(FiberMode mode)
    : CorvaneEvent(Type)
    , m_mode(mode)
{
}

// Out-of-line destructors give each class one home for its type information,
// so dynamic_cast works across the program and the plug-ins.
OtdrStateChangeEvent::~OtdrStateChangeEvent() = default;
DeviceAboutToChangeEvent::~DeviceAboutToChangeEvent() = default;
DeviceChangeEvent::~DeviceChangeEvent() = default;
FiberModeAboutToChangeEvent::~FiberModeAboutToChangeEvent() = default;
FiberModeChangeEvent::~FiberModeChangeEvent() = default;

} // namespace Corvane
