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
    return canCast(event) ? static_cast<CorvaneEvent*>(event) : nullptr;
}

} // namespace Corvane
