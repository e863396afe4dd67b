/*
 * Lets code fire a state machine transition directly: trigger() posts an event naming the
 * transition, and eventTest() accepts only the event that names this one.
 */
#include "corvane/lib/ui/ExplicitTransition.h"

#include <QStateMachine>

namespace Corvane {

ExplicitTransitionEvent::ExplicitTransitionEvent(::Corvane::ExplicitTransition* transition)
    : CorvaneEvent(CorvaneEvent::ExplicitTransition), m_transition(transition)
{
}

ExplicitTransitionEvent::~ExplicitTransitionEvent() = default;

::Corvane::ExplicitTransition* ExplicitTransitionEvent::transition() const
{
    return m_transition.data();
}

ExplicitTransition::ExplicitTransition(QState* sourceState)
    : QAbstractTransition(sourceState)
{
}

ExplicitTransition::~ExplicitTransition() = default;

void ExplicitTransition::trigger()
{
    // Without a machine the call does nothing. The posted event belongs to the machine and is
    // handled later, not inside trigger().
    if (QStateMachine* owner = machine())
        owner->postEvent(new ExplicitTransitionEvent(this), QStateMachine::NormalPriority);
}

bool ExplicitTransition::eventTest(QEvent* event)
{
    if (!event || event->type() != QEvent::Type(CorvaneEvent::ExplicitTransition))
        return false;
    // Only our own events carry the number with a transition; a plain
    // QEvent of that number is no request.
    auto* request = dynamic_cast<ExplicitTransitionEvent*>(event);
    // Other transitions of this class may be offered the same event, so the type alone is not
    // enough.
    return request && request->transition() == this;
}

void ExplicitTransition::onTransition(QEvent* /*event*/)
{
}

} // namespace Corvane
