/*
 * Checks arguments in front of the virtual hardware operations and keeps a last-in, first-out
 * stack of saved hardware states. The read and write wrappers pass accepted calls straight on and
 * return the device's answer. ControllerStateSaver ties one save and one restore to a scope.
 */
#include "AbstractOtdrController.h"

#include "AbstractOtdrConfiguration.h"

namespace Corvane {

AbstractOtdrController::AbstractOtdrController(QObject* parent)
    : QObject(parent)
{
}

AbstractOtdrController::~AbstractOtdrController()
{
    // State has no destructor, so configurations never restored must be deleted here.
    for (const State& state : qAsConst(m_states))
        delete state.configuration;
}

int AbstractOtdrController::read(quint32* buffer, int count)
{
    // A count of 0 is accepted and reaches readData().
    if (!buffer || count < 0)
        return -1;
    return readData(buffer, count);
}

int AbstractOtdrController::readAndAccumulate(quint32* buffer, int count)
{
    if (!buffer || count < 0)
        return -1;
    return readAndAccumulateData(buffer, count);
}

int AbstractOtdrController::readAndAccumulate(quint64* buffer, int count)
{
    if (!buffer || count < 0)
        return -1;
    return readAndAccumulateData(buffer, count);
}

bool AbstractOtdrController::read(AbstractOtdrConfiguration* configuration)
{
    if (!configuration)
        return false;
    return readConfiguration(configuration);
}

bool AbstractOtdrController::write(const AbstractOtdrConfiguration* configuration)
{
    // The null test must come first, since isValid() dereferences the pointer.
    if (!configuration || !configuration->isValid() || isScanning())
        return false;
    return writeConfiguration(configuration);
}

bool AbstractOtdrController::saveState()
{
    // Without a parent, the configuration belongs to this function until the stack takes it.
    AbstractOtdrConfiguration* configuration = createConfiguration(nullptr);
    if (!configuration)
        return false;
    if (!readConfiguration(configuration)) {
        delete configuration;
        return false;
    }
    m_states.append(State{isPowered(), isEnabled(), configuration});
    return true;
}

bool AbstractOtdrController::restoreState()
{
    if (m_states.isEmpty() || isScanning())
        return false;
    // Popped before the hardware is touched, so the saved state is used up even when restoring
    // fails.
    const State state = m_states.takeLast();
    setPowered(state.powered);
    setEnabled(state.enabled);
    // Success is judged by reading back, not by the setters' return values.
    bool result = isPowered() == state.powered && isEnabled() == state.enabled;
    // Only a valid configuration ever reaches the hardware (write() refuses
    // the others): an invalid one saved means none had been written, and
    // there is none to put back.
    if (result && state.configuration->isValid())
        result = writeConfiguration(state.configuration);
    delete state.configuration;
    return result;
}

ControllerStateSaver::ControllerStateSaver(AbstractOtdrController* controller)
    : m_controller(controller)
{
    // The pointer is borrowed: the controller must outlive this object.
    if (m_controller)
        m_controller->saveState();
}

ControllerStateSaver::~ControllerStateSaver()
{
    if (m_controller)
        m_controller->restoreState();
}

} // namespace Corvane
