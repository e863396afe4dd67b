#include "corvane/lib/core/CorvaneEvent.h"

namespace Corvane {

CorvaneEvent::CorvaneEvent(int type)
    : QEvent(static_cast<QEvent::Type>(type))
{
    setAccepted(false);
}

CorvaneEvent::~CorvaneEvent() = default;

void CorvaneEvent::registerTypes()
{
    for (int type = FirstType; type <= LastType; ++type)
        QEvent::registerEventType(type);
}

bool CorvaneEvent::canCast(const QEvent* event)
{
    return event && int(event->type()) >= int(FirstType) && int(event->type()) <= int(LastType);
}

CorvaneEvent* CorvaneEvent::cast(QEvent* event)
{
    // The number alone does not make an event one of ours: anyone may post a
    // plain QEvent with a number of this range. Only an object that is a
    // CorvaneEvent is handed out as one.
    return canCast(event) ? dynamic_cast<CorvaneEvent*>(event) : nullptr;
}

} // namespace Corvane
