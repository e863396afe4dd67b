/*
 * Builds the full scanner list from the two virtuals a subclass supplies, so an entry's position
 * in the list is its scanner index.
 */
#include "corvane/lib/applet/otdr/AbstractScannerManager.h"

namespace Corvane {

AbstractScannerManager::AbstractScannerManager(QObject* parent)
    : QObject(parent)
{
}

AbstractScannerManager::~AbstractScannerManager() = default;

QList<AbstractOtdrScanner*> AbstractScannerManager::allScanners() const
{
    QList<AbstractOtdrScanner*> scanners;
    const int n = count();
    scanners.reserve(n);
    for (int i = 0; i < n; ++i)
        scanners.append(scanner(i));
    return scanners;
}

} // namespace Corvane
