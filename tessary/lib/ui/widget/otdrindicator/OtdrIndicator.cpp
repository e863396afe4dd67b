#include "tessary/lib/ui/widget/otdrindicator/OtdrIndicator.h"

#include "corvane/lib/applet/otdr/AbstractOtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"

#include <QProgressBar>

#include <cmath>

namespace Tessary {

OtdrChangeTransition::OtdrChangeTransition(QAbstractState* target, int state)
    : m_state(state)
{
    setTargetState(target);
}

bool OtdrChangeTransition::eventTest(QEvent* event)
{
    if (!event || event->type() != QEvent::Type(Corvane::OtdrStateChangeEvent::Type))
        return false;
    return static_cast<Corvane::OtdrStateChangeEvent*>(event)->newState() == m_state;
}

void OtdrChangeTransition::onTransition(QEvent*)
{
}

OtdrIndicator::OtdrIndicator(QWidget* parent)
    : Corvane::Indicator(parent)
    , m_progressBar(new QProgressBar(this))
{
    m_progressBar->setRange(0, 100);
}

OtdrIndicator::~OtdrIndicator() = default;

Corvane::IndicatorState* OtdrIndicator::state(int number) const
{
    return m_states.value(number);
}

Corvane::IndicatorState* OtdrIndicator::addState(int number, Corvane::IndicatorState* state)
{
    if (!state)
        return nullptr;
    m_states.insert(number, state);
    Corvane::Indicator::addState(state, "", "");
    rebuildTransitions();
    return state;
}

Corvane::IndicatorState* OtdrIndicator::addState(int number, const QIcon& icon, const QString& status, int duration)
{
    Corvane::IndicatorState* held = m_states.value(number);
    if (!held)
        held = addState(number, new Corvane::IndicatorState);
    held->setIcon(icon);
    held->setStatus(status, duration);
    return held;
}

Corvane::IndicatorState* OtdrIndicator::addState(int number, const QString& status, int duration)
{
    return addState(number, QIcon(), status, duration);
}

Corvane::IndicatorState* OtdrIndicator::addState(int number, const QIcon& icon)
{
    return addState(number, icon, QString(), 0);
}

Corvane::IndicatorState* OtdrIndicator::addState(int number)
{
    return addState(number, QIcon(), QString(), 0);
}

void OtdrIndicator::rebuildTransitions()
{
    for (auto target = m_states.cbegin(); target != m_states.cend(); ++target) {
        for (Corvane::IndicatorState* source : qAsConst(m_states)) {
            bool present = false;
            for (QAbstractTransition* transition : source->transitions()) {
                if (transition->targetStates().contains(target.value())) {
                    present = true;
                    break;
                }
            }
            if (!present)
                source->addTransition(new OtdrChangeTransition(target.value(), target.key()));
        }
    }
}

void OtdrIndicator::setupDefault()
{
    const QIcon laser = QIcon::fromTheme(QStringLiteral("otdr-laser"), QIcon());
    addState(0, QIcon(), QString(), 0);
    addState(1, QIcon(), QStringLiteral("Ready"), 0);
    addState(2, laser, QStringLiteral("Checking Connector"), 0);
    addState(3, laser, QStringLiteral("Preparing"), 0);
    addState(5, QIcon(), QStringLiteral("Finished"), 0);
    addState(6, QIcon(), QStringLiteral("Aborted"), 0);
    addState(7, QIcon(), QStringLiteral("Error"), 0);
    addState(8, QIcon(), QStringLiteral("Processing"), 0);
    addState(9, QIcon(), QStringLiteral("Analyzing"), 0);
    attachWidget(m_progressBar, addState(4, laser, QStringLiteral("Scanning"), 0));
}

void OtdrIndicator::setScanningProgress(qreal percentComplete)
{
    m_progressBar->setValue(int(std::floor(percentComplete * 100.0 + 0.5)));
}

void OtdrIndicator::setBusy(bool busy)
{
    if (busy) {
        m_progressBar->setRange(0, 0);
        m_progressBar->setValue(1);
    } else {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(0);
    }
}

void OtdrIndicator::onOtdrStateChanged(int state, int oldState, const QString& message)
{
    if (state == 1)
        m_progressBar->setValue(0);
    // The applet lets its user interface act on a change before it reports
    // it, so a change made in there (a finished test made ready at once) is
    // reported first and the change around it last. Such a late report
    // leads to a state the applet has already left: it is stale, and
    // following it would leave the indicator behind the applet. From the
    // applet itself its present state tells, however deep the changes were
    // nested (an aborted test restarted in real-time mode: ready, checking,
    // preparing, all inside the abort). Otherwise a report is stale when it
    // leads to the state the report before it has already left.
    bool stale = false;
    if (const auto* applet = qobject_cast<const Corvane::AbstractOtdrApplet*>(sender()))
        stale = applet->state() != state;
    else
        stale = m_reported && state == m_reportedOldState && oldState != m_reportedState;
    m_reported = true;
    m_reportedState = state;
    m_reportedOldState = oldState;
    if (stale || !isRunning())
        return;
    auto* event = new Corvane::OtdrStateChangeEvent(state, oldState, nullptr, message);
    event->setAccepted(false);
    postEvent(event, QStateMachine::NormalPriority);
}

} // namespace Tessary
