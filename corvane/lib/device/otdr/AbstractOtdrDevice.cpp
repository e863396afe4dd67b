#include "AbstractOtdrDevice.h"

#include "AbstractOtdrController.h"
#include "scanner/AbstractOtdrScanner.h"

namespace Corvane {

AbstractOtdrDevice::AbstractOtdrDevice(const Settings& settings, QObject* parent)
    : AbstractDevice(settings, parent)
{
}

AbstractOtdrDevice::~AbstractOtdrDevice()
{
    if (m_scanner)
        m_scanner->setOtdr(nullptr);
}

bool AbstractOtdrDevice::setScanner(AbstractOtdrScanner* scanner)
{
    if (isScanning())
        return false;
    if (scanner && scanner->otdr() && scanner->otdr() != this && scanner->otdr()->isScanning())
        return false;
    if (scanner == m_scanner)
        return true;
    if (m_scanner) {
        disconnectScanner(m_scanner);
        m_scanner->setOtdr(nullptr);
    }
    m_scanner = scanner;
    if (scanner) {
        connectScanner(scanner);
        scanner->setOtdr(this);
    }
    return true;
}

bool AbstractOtdrDevice::isScanner(AbstractOtdrScanner* scanner) const
{
    return scanner && scanner == m_scanner;
}

AbstractOtdrScanner* AbstractOtdrDevice::scanner() const
{
    return m_scanner;
}

bool AbstractOtdrDevice::isScanning() const
{
    return false;
}

void AbstractOtdrDevice::quit()
{
}

void AbstractOtdrDevice::connectScanner(AbstractOtdrScanner* scanner)
{
    disconnect(scanner, nullptr, this, nullptr);
    connect(scanner, SIGNAL(preparingStarted(Trace*)), this, SIGNAL(preparingStarted(Trace*)), Qt::QueuedConnection);
    connect(scanner, SIGNAL(preparingFinished(Trace*)), this, SIGNAL(preparingFinished(Trace*)), Qt::QueuedConnection);
    connect(scanner, SIGNAL(scanningStarted(Trace*)), this, SIGNAL(scanningStarted(Trace*)), Qt::QueuedConnection);
    connect(scanner, SIGNAL(errorOccured(int,QString)), this, SIGNAL(errorOccured(int,QString)), Qt::QueuedConnection);
    if (AbstractOtdrController* otdr = controller()) {
        disconnect(otdr, nullptr, scanner, nullptr);
        connect(otdr, SIGNAL(dataReady()), scanner, SLOT(dataAvailable()), Qt::QueuedConnection);
    }
}

void AbstractOtdrDevice::disconnectScanner(AbstractOtdrScanner* scanner)
{
    disconnect(scanner, nullptr, this, nullptr);
    if (AbstractOtdrController* otdr = controller())
        disconnect(otdr, nullptr, scanner, nullptr);
}

} // namespace Corvane
