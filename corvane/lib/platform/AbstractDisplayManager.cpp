/*
 * Gives the pure virtual screen interface its QObject parent hand-off and its destructor.
 */
#include "corvane/lib/platform/AbstractDisplayManager.h"

namespace Corvane {

AbstractDisplayManager::AbstractDisplayManager(QObject* parent)
    : QObject(parent)
{
}

AbstractDisplayManager::~AbstractDisplayManager() = default;

} // namespace Corvane
