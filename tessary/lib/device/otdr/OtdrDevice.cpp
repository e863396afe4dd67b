#include "tessary/lib/device/otdr/OtdrDevice.h"

#include "corvane/lib/application/CorvaneApplication.h"
#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/core/FixedWait.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/device/otdr/OtdrResolutionMapper.h"
#include "corvane/lib/device/otdr/scanner/AutoOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/AutoScanParameterMap.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/ScannerArithmetic.h"
#include "corvane/lib/hal/bus/spi/SpiSocket.h"
#include "tessary/lib/device/otdr/OtdrConfiguration.h"
#include "tessary/lib/device/otdr/OtdrController.h"

#include <QSet>

#include <functional>

using namespace Corvane;

namespace Tessary {

namespace {

const QString DistanceUnitsKey = QStringLiteral("system/distanceUnits");

// The module's SPI line: mode 0, 32-bit words, 5 MHz, most significant bit first.
const SpiConfiguration SocketConfiguration{0, 32, 5000000, 0};

// Sends a command, then reads the state back; each step is tried up to
// RetryCount times with a short pause in between.
bool retried(const std::function<bool()>& send, const std::function<bool(bool*)>& readBack, bool wanted)
{
    bool sent = false;
    for (int i = 0; i < OtdrDevice::RetryCount && !sent; ++i) {
        if (i > 0)
            Corvane::fixedWait(std::chrono::microseconds(OtdrDevice::RetryPauseUs));
        sent = send();
    }
    if (!sent)
        return false;
    for (int i = 0; i < OtdrDevice::RetryCount; ++i) {
        if (i > 0)
            Corvane::fixedWait(std::chrono::microseconds(OtdrDevice::RetryPauseUs));
        bool ok = false;
        const bool state = readBack(&ok);
        if (ok)
            return state == wanted;
    }
    return false;
}

} // namespace

OtdrDevice::OtdrDevice(const Settings& settings, QObject* parent)
    : AbstractOtdrDevice(settings, parent)
    , m_singlemodeResolutionMapper(new OtdrResolutionMapper(this))
    , m_multimodeResolutionMapper(new OtdrResolutionMapper(this))
{
}

OtdrDevice::~OtdrDevice()
{
    // A scan still running when the device goes is ended before its
    // controller, a child of the device, is deleted.
    endScan();
    // A scan thread left to end on its own (after a kill) may still drive
    // the controller: it no longer reaches the channel's socket, which goes
    // with the platform.
    if (m_controller)
        m_controller->setSpiSocket(nullptr);
}

void OtdrDevice::setController(OtdrController* controller)
{
    if (isInstalled()) {
        CLOG(WARNING, "device-otdr") << "OtdrDevice::setController: device is already installed, can't set controller";
        return;
    }
    if (controller == m_controller)
        return;
    if (m_controller)
        m_controller->deleteLater();
    m_controller = controller;
    if (m_controller)
        m_controller->setParent(this);
}

AbstractOtdrController* OtdrDevice::controller() const
{
    return m_controller;
}

Channel* OtdrDevice::channel() const
{
    return qobject_cast<Channel*>(AbstractOtdrDevice::channel());
}

QList<int> OtdrDevice::wavelengths(FiberMode mode) const
{
    return m_wavelengths.value(mode);
}

QList<int> OtdrDevice::pulseWidths(FiberMode mode) const
{
    return m_pulseWidths.value(mode);
}

QList<float> OtdrDevice::ranges(FiberMode mode, int pulseWidth, const QString& unit) const
{
    const auto own = m_ranges.constFind(OtdrRangeKey(mode, pulseWidth, unit));
    if (own != m_ranges.constEnd())
        return own.value();
    // The list kept for every pulse width offers a pulse only the ranges
    // it fits in; the module refuses the others when the scan is set up.
    const float toKm = Measurement::conversionFactor(unit, QStringLiteral("km"));
    QList<float> offered;
    for (float range : m_ranges.value(OtdrRangeKey(mode, 0, unit))) {
        if (!(toKm > 0.0f) || pulseFitsRange(mode, pulseWidth, range * toKm))
            offered.append(range);
    }
    return offered;
}

bool OtdrDevice::pulseFitsRange(FiberMode mode, int pulseWidth, float rangeKm) const
{
    // A fibre of the lowest group index its settings accept gives a range
    // the fewest samples: a pulse that fits there fits on every fibre.
    constexpr double LowestGroupIndex = 1.0;
    const float resolution = resolutions(mode, pulseWidth, rangeKm).value(0, 1.0f);
    OtdrConfiguration configuration;
    configuration.setPulseWidth(pulseWidth);
    configuration.setRange(ScannerArithmetic::kilometresToNs(double(rangeKm), LowestGroupIndex));
    configuration.setResolution(ScannerArithmetic::resolutionToNs(double(resolution), LowestGroupIndex));
    return configuration.pulseFitsRange();
}

QList<float> OtdrDevice::resolutions(FiberMode mode, int pulseWidth, float range) const
{
    if (!m_modes.contains(mode))
        return {};
    if (mode == Singlemode)
        return {m_singlemodeResolutionMapper->map(range, float(pulseWidth))};
    if (mode == Multimode)
        return {m_multimodeResolutionMapper->map(range, float(pulseWidth))};
    return {};
}

AutoScanParameterMap* OtdrDevice::parameterMap(FiberMode mode) const
{
    if (mode == Singlemode)
        return m_singlemodeParameterMap;
    if (mode == Multimode)
        return m_multimodeParameterMap;
    return nullptr;
}

template<typename Scanner>
Scanner* OtdrDevice::createScanner(QObject* parent) const
{
    auto* scanner = new Scanner(parent);
    for (int wavelength : wavelengths(Singlemode))
        scanner->setParameterMap(wavelength, m_singlemodeParameterMap);
    for (int wavelength : wavelengths(Multimode))
        scanner->setParameterMap(wavelength, m_multimodeParameterMap);
    return scanner;
}

AbstractOtdrScanner* OtdrDevice::createManualScanner(QObject* parent) const
{
    return createScanner<ManualOtdrScanner>(parent);
}

AbstractOtdrScanner* OtdrDevice::createAutoScanner(QObject* parent) const
{
    return createScanner<AutoOtdrScanner>(parent);
}

void OtdrDevice::buildWavelengths()
{
    const Settings config = settings();
    const QStringList names = config.list<QString>(QStringLiteral("config/modes"));
    for (const QString& name : names) {
        const QString mode = name.simplified();
        if (mode == QLatin1String("singlemode")) {
            m_modes.append(Singlemode);
            m_wavelengths.insert(Singlemode, config.list<int>(QStringLiteral("config/wavelengths/singlemode")));
        } else if (mode == QLatin1String("multimode")) {
            m_modes.append(Multimode);
            m_wavelengths.insert(Multimode, config.list<int>(QStringLiteral("config/wavelengths/multimode")));
        }
    }
    QStringList modes;
    QStringList wavelengths;
    for (FiberMode mode : qAsConst(m_modes))
        modes.append(QString::number(int(mode)));
    for (auto it = m_wavelengths.constBegin(); it != m_wavelengths.constEnd(); ++it) {
        QStringList values;
        for (int wavelength : it.value())
            values.append(QString::number(wavelength));
        wavelengths.append(QStringLiteral("%1: %2").arg(int(it.key())).arg(values.join(QLatin1Char(' '))));
    }
    CLOG(DEBUG, "device-otdr") << "\nsettingQstring " << qUtf8Printable(names.join(QStringLiteral(", ")));
    CLOG(DEBUG, "device-otdr") << "\n_modes Fibermode " << qUtf8Printable(modes.join(QStringLiteral(", ")));
    CLOG(DEBUG, "device-otdr") << "\n_wavelengths FiberMode, int " << qUtf8Printable(wavelengths.join(QStringLiteral("; ")));
}

void OtdrDevice::buildPulseWidths()
{
    const Settings config = settings();
    m_pulseWidths.insert(Singlemode, config.list<int>(QStringLiteral("singlemode/pulseWidths")));
    m_pulseWidths.insert(Multimode, config.list<int>(QStringLiteral("multimode/pulseWidths")));
}

void OtdrDevice::buildRanges()
{
    QSet<QString> units;
    const QList<QPair<FiberMode, QString>> trees = {{Singlemode, QStringLiteral("singlemode/ranges")},
                                                    {Multimode, QStringLiteral("multimode/ranges")}};
    for (const auto& tree : trees) {
        const Settings sub = settings().rootedAt(tree.second);
        for (const QString& key : sub.keys()) {
            const QStringList parts = key.split(QLatin1Char('/'));
            const QString unit = parts.first();
            bool number = false;
            int pulseWidth = parts.last().toInt(&number, 10);
            if (!number)
                pulseWidth = 0;
            m_ranges.insert(OtdrRangeKey(tree.first, pulseWidth, unit), sub.list<float>(key));
            units.insert(unit);
        }
    }
    m_rangeUnits = units.values();
}

void OtdrDevice::buildResolutions()
{
    const QList<QPair<QString, OtdrResolutionMapper*>> trees = {
        {QStringLiteral("singlemode/resolutions"), m_singlemodeResolutionMapper},
        {QStringLiteral("multimode/resolutions"), m_multimodeResolutionMapper}};
    for (const auto& tree : trees) {
        const Settings sub = settings().rootedAt(tree.first);
        for (const QString& key : sub.keys()) {
            const QStringList parts = key.split(QLatin1Char('/'));
            const int pulseWidth = parts.first().toInt(nullptr, 10);
            const float range = parts.last().toFloat();
            const float resolution = sub.value(key).toFloat();
            tree.second->setResolution(pulseWidth, range, resolution);
        }
        // The table is written out only for a reader of the debug lines.
        if (Corvane::Log::debugLinesOn("device-otdr"))
            CLOG(DEBUG, "device-otdr") << "\n" << qUtf8Printable(tree.second->toString());
    }
}

void OtdrDevice::buildAutoScanParameterMaps()
{
    const QList<QPair<FiberMode, OtdrResolutionMapper*>> modes = {{Singlemode, m_singlemodeResolutionMapper},
                                                                 {Multimode, m_multimodeResolutionMapper}};
    for (const auto& mode : modes) {
        auto* map = new AutoScanParameterMap(this);
        const QList<int> widths = pulseWidths(mode.first);
        map->setPulseWidths(widths);
        map->setResolutionMapper(mode.second);
        for (int pulseWidth : widths) {
            for (const QString& unit : qAsConst(m_rangeUnits))
                map->setRanges(pulseWidth, unit, ranges(mode.first, pulseWidth, unit));
        }
        (mode.first == Singlemode ? m_singlemodeParameterMap : m_multimodeParameterMap) = map;
    }

    auto* application = qobject_cast<CorvaneApplication*>(QCoreApplication::instance());
    if (!application || !application->resources())
        return;
    ApplicationResources* resources = application->resources();
    if (resources->contains(DistanceUnitsKey))
        propagateDistanceUnitsToAutoScanParameterMaps(DistanceUnitsKey, resources->value(DistanceUnitsKey));
    connect(resources, SIGNAL(changed(QString,QVariant)), this,
            SLOT(propagateDistanceUnitsToAutoScanParameterMaps(QString,QVariant)));
    connect(resources, SIGNAL(inserted(QString,QVariant)), this,
            SLOT(propagateDistanceUnitsToAutoScanParameterMaps(QString,QVariant)));
}

void OtdrDevice::propagateDistanceUnitsToAutoScanParameterMaps(const QString& key, const QVariant& value)
{
    if (key != DistanceUnitsKey)
        return;
    const QString units = value.toString();
    if (m_singlemodeParameterMap)
        m_singlemodeParameterMap->setDistanceUnits(units);
    if (m_multimodeParameterMap)
        m_multimodeParameterMap->setDistanceUnits(units);
}

void OtdrDevice::configureSocket()
{
    Channel* attached = channel();
    SpiSocket* socket = attached ? attached->spi() : nullptr;
    if (!socket)
        return;
    if (!socket->isOpen())
        socket->open(QIODevice::ReadWrite);
    socket->setConfiguration(SocketConfiguration);
}

bool OtdrDevice::setup()
{
    m_errorString.clear();
    configureSocket();
    if (!m_controller)
        setController(new OtdrController(this));
    if (!m_built) {
        m_built = true;
        buildWavelengths();
        buildPulseWidths();
        buildRanges();
        buildResolutions();
        buildAutoScanParameterMaps();
    }
    setupChannel();
    // A module that cannot be reached is not offered: the platform then
    // reports the device as not installed.
    if (!m_controller->open()) {
        m_errorString = channel() && channel()->spi()
            ? tr("the OTDR module does not answer on its channel")
            : tr("the OTDR module has no channel to be reached on");
        CLOG(WARNING, "device-otdr") << "FAILED to set up the OTDR device:" << qUtf8Printable(m_errorString);
        return false;
    }
    reset();
    wakeup();
    m_controller->powerDown();
    return true;
}

void OtdrDevice::setupChannel()
{
    Channel* attached = channel();
    if (!attached)
        return;
    attached->disconnectInterruptHandler(m_controller, SLOT(fpgaDataReady()));
    attached->connectInterruptHandler(m_controller, SLOT(fpgaDataReady()));
    configureSocket();
    if (m_controller)
        m_controller->setSpiSocket(attached->spi());
}

bool OtdrDevice::teardown()
{
    return AbstractOtdrDevice::teardown();
}

bool OtdrDevice::endScan()
{
    // Joins the scan thread (bounded), then disables and powers the module
    // down; the scan's own end, queued before, is dropped as stale, and the
    // scan is reported aborted from the event loop.
    return endScanAtOnce();
}

bool OtdrDevice::disableDevice()
{
    OtdrController* otdr = m_controller;
    if (!otdr)
        return false;
    return retried([otdr] { return otdr->disable(); }, [otdr](bool* ok) { return otdr->isEnabled(ok); }, false);
}

bool OtdrDevice::powerDownDevice()
{
    OtdrController* otdr = m_controller;
    if (!otdr)
        return false;
    return retried([otdr] { return otdr->powerDown(); }, [otdr](bool* ok) { return otdr->isPowered(ok); }, false);
}

bool OtdrDevice::performReset()
{
    if (!endScan())
        return false;
    if (Channel* attached = channel()) {
        attached->setReset(1);
        Corvane::fixedWait(std::chrono::milliseconds(ResetPulseMs));
        attached->setReset(0);
        Corvane::fixedWait(std::chrono::milliseconds(ResetPulseMs));
    }
    return m_controller && m_controller->reset();
}

bool OtdrDevice::performSleep()
{
    if (isScanning())
        return false;
    return disableDevice() && powerDownDevice();
}

bool OtdrDevice::performWakeup()
{
    return true;
}

bool OtdrDevice::performShutdown()
{
    if (!endScan())
        return false;
    return disableDevice() && powerDownDevice();
}

bool OtdrDevice::performKill()
{
    // A kill does not wait for the scan: a scan thread still running is
    // left to end on its own, and the module is switched off at once,
    // from here, wherever the controller lives now.
    endScanAtOnce(ThreadWait::None);
    if (m_controller) {
        m_controller->disable();
        m_controller->powerDown();
    }
    return true;
}

} // namespace Tessary
