#pragma once
// Thread: the thread of the state machine the transition belongs to.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/CorvaneEvent.h"

#include <QAbstractTransition>
#include <QPointer>

namespace Corvane {

class ExplicitTransition;

/// Event 1021: asks a state machine to take the transition it carries.
class CORVANE_EXPORT ExplicitTransitionEvent : public CorvaneEvent
{
public:
    // The enumerator CorvaneEvent::ExplicitTransition hides the class here.
    explicit ExplicitTransitionEvent(::Corvane::ExplicitTransition* transition);
    ~ExplicitTransitionEvent() override;

    /// Null once the transition is gone.
    ::Corvane::ExplicitTransition* transition() const;

private:
    QPointer<::Corvane::ExplicitTransition> m_transition;
};

/**
 * A state-machine transition taken only when told to: trigger() posts an
 * ExplicitTransitionEvent for this transition to its machine, which takes
 * the transition when it processes the event and only if the source state
 * is active then; otherwise the request is dropped. Without a machine (the
 * source state not yet added to one) trigger() does nothing.
 */
class CORVANE_EXPORT ExplicitTransition : public QAbstractTransition
{
    Q_OBJECT

public:
    explicit ExplicitTransition(QState* sourceState = nullptr);
    ~ExplicitTransition() override;

public slots:
    void trigger();

protected:
    bool eventTest(QEvent* event) override;
    void onTransition(QEvent* event) override;
};

} // namespace Corvane
