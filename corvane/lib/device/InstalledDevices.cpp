/*
 * Answers list() through a replaceable function pointer; until setLookup() supplies one, the list
 * is empty.
 */
#include "corvane/lib/device/InstalledDevices.h"

namespace Corvane {

namespace {
InstalledDevices::Lookup lookup = nullptr;
} // namespace

QList<AbstractDevice*> InstalledDevices::list()
{
    return lookup ? lookup() : QList<AbstractDevice*>();
}

void InstalledDevices::setLookup(Lookup newLookup)
{
    lookup = newLookup;
}

} // namespace Corvane
