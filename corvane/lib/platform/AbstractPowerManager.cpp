/*
 * Registers both enums under their fully qualified names, the spelling the signal signatures use,
 * before a derived manager's constructor body runs.
 */
#include "corvane/lib/platform/AbstractPowerManager.h"

#include <QMetaType>

namespace Corvane {

AbstractPowerManager::AbstractPowerManager(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<AbstractBattery::State>("Corvane::AbstractBattery::State");
    qRegisterMetaType<AbstractPowerSource::Type>("Corvane::AbstractPowerSource::Type");
}

AbstractPowerManager::~AbstractPowerManager() = default;

} // namespace Corvane
