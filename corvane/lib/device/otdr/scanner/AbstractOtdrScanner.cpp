/*
 * Drives a scan as a chain of acquisitions: start() turns the settings into a controller
 * configuration, clears the sums, fills the trace's header and starts the first acquisition. Each
 * dataAvailable() then adds the new samples to the sums and either starts the next acquisition or
 * ends the scan. Acquisitions are grouped into updates, and updates into a trace. The scanning
 * flag ties the parts together: quit() clears it, and start() looks at it between its steps. The
 * trace pointer has its own mutex, held while the trace is filled and announced, and is let go
 * when a scan finishes or aborts.
 */
#include "AbstractOtdrScanner.h"

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/Easylogging.h"
#include "corvane/lib/device/otdr/AbstractOtdrController.h"
#include "corvane/lib/device/otdr/AbstractOtdrDevice.h"
#include "corvane/lib/device/otdr/scanner/ScannerArithmetic.h"
#include "corvane/lib/device/otdr/scanner/ScopedPropertyLock.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/TraceHeader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutexLocker>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace Corvane {

namespace {

template<typename T>
void writeLines(const T& values, const QString& filePath, int count)
{
    QByteArray text;
    {
        // The inner block ends the stream before the file is written; its destructor flushes what
        // it still buffers into the byte array.
        QTextStream stream(&text, QIODevice::WriteOnly);
        stream.setRealNumberPrecision(8);
        for (int i = 0; i < count; ++i)
            stream << values[i] << "\n";
    }
    // A dump replaces the last one whole or not at all.
    QString error;
    if (!writeFileAtomically(filePath, text, &error))
        CLOG(WARNING, "device-otdr") << "FAILED to write" << qUtf8Printable(filePath) << "-" << qUtf8Printable(error);
}

} // namespace

AbstractOtdrScanner::AbstractOtdrScanner(QObject* parent)
    : QObject(parent)
    , m_estimatedEndOfFiber(std::numeric_limits<float>::quiet_NaN())
{
    // The device relays these across threads by their written names.
    qRegisterMetaType<Corvane::Trace*>("Trace*");
    qRegisterMetaType<Corvane::Trace*>("Corvane::Trace*");
    qRegisterMetaType<Corvane::Trace::Data>("Corvane::Trace::Data");
}

AbstractOtdrScanner::~AbstractOtdrScanner() = default;

// The return value is copied before the locker is destroyed, so a Fiber too is read whole under
// the mutex.
#define CORVANE_READ(member)                                                           \
    QMutexLocker locker(&m_propertyMutex);                                             \
    return member

Trace* AbstractOtdrScanner::trace() const
{
    QMutexLocker locker(&m_traceMutex);
    return m_trace;
}

void AbstractOtdrScanner::setTrace(Trace* trace)
{
    // Lock order here: the property lock, then the trace mutex.
    ScopedPropertyLock locker(this);
    QMutexLocker traceLocker(&m_traceMutex);
    // Drops the connection to the previous trace, so that connections do not pile up over many
    // scans.
    disconnect(m_traceGone);
    m_trace = trace;
    if (!trace)
        return;
    // The trace announces its end while it is still whole, on the thread
    // that deletes it: the scanner lets go before it is gone, once the scan
    // thread is no longer touching it.
    m_traceGone = connect(trace, &QObject::destroyed, this, [this](QObject* gone) {
        QMutexLocker lock(&m_traceMutex);
        // The scanner may have moved on to another trace or have let go of this one; only the
        // address is compared, the dying object is not used.
        if (m_trace == gone)
            m_trace = nullptr;
    }, Qt::DirectConnection);
}

int AbstractOtdrScanner::wavelength() const { CORVANE_READ(m_wavelength); }
float AbstractOtdrScanner::duration() const { CORVANE_READ(m_duration); }
float AbstractOtdrScanner::launchDistance() const { CORVANE_READ(m_launchDistance); }
float AbstractOtdrScanner::updateInterval() const { CORVANE_READ(m_updateInterval); }
bool AbstractOtdrScanner::isUpdatesEnabled() const { CORVANE_READ(m_updatesEnabled); }
bool AbstractOtdrScanner::isRealtime() const { CORVANE_READ(m_realtime); }
Fiber AbstractOtdrScanner::fiber() const { CORVANE_READ(m_fiber); }
float AbstractOtdrScanner::estimatedEndOfFiber() const { CORVANE_READ(m_estimatedEndOfFiber); }
int AbstractOtdrScanner::updatesPerTrace() const { CORVANE_READ(m_updatesPerTrace); }
int AbstractOtdrScanner::partialsPerUpdate() const { CORVANE_READ(m_partialsPerUpdate); }

#undef CORVANE_READ

#define CORVANE_WRITE(member, value)                                                   \
    ScopedPropertyLock locker(this);                    \
    member = value

void AbstractOtdrScanner::setWavelength(int wavelength) { CORVANE_WRITE(m_wavelength, wavelength); }
void AbstractOtdrScanner::setDuration(float seconds) { CORVANE_WRITE(m_duration, seconds); }
void AbstractOtdrScanner::setLaunchDistance(float kilometres) { CORVANE_WRITE(m_launchDistance, kilometres); }
void AbstractOtdrScanner::setUpdateInterval(float seconds) { CORVANE_WRITE(m_updateInterval, seconds); }
void AbstractOtdrScanner::setUpdatesEnabled(bool enabled) { CORVANE_WRITE(m_updatesEnabled, enabled); }
void AbstractOtdrScanner::setRealtime(bool realtime) { CORVANE_WRITE(m_realtime, realtime); }
void AbstractOtdrScanner::setFiber(const Fiber& fiber) { CORVANE_WRITE(m_fiber, fiber); }

void AbstractOtdrScanner::setEstimatedEndOfFiber(float kilometres)
{
    // NaN stands for an unknown end of fibre: -1 is stored as NaN, and buildConfiguration() hands
    // NaN on as -1. A value of 0 is kept as a distance.
    CORVANE_WRITE(m_estimatedEndOfFiber, kilometres < 0 ? std::numeric_limits<float>::quiet_NaN() : kilometres);
}

#undef CORVANE_WRITE

// Replaces the device together with what depends on it, the controller and its configuration,
// under the scanning mutex. Setting the same device again changes nothing and keeps the
// configuration.
void AbstractOtdrScanner::setOtdr(AbstractOtdrDevice* device)
{
    QMutexLocker locker(&m_scanningMutex);
    if (device == m_device)
        return;
    if (m_configuration) {
        // The old configuration was made by the old controller and is not reused; its deletion is
        // left to the event loop.
        m_configuration->deleteLater();
        m_configuration = nullptr;
    }
    if (m_controller)
        disconnect(m_controller, SIGNAL(errorOccured(int,QString)), this, SLOT(otdrErrorOccured(int,QString)));
    m_device = device;
    m_controller = device ? device->controller() : nullptr;
    if (m_controller) {
        // The scanner is passed as the parent. Without a controller the configuration stays null,
        // and configure() and start() then fail.
        m_configuration = m_controller->createConfiguration(this);
        connect(m_controller, SIGNAL(errorOccured(int,QString)), this, SLOT(otdrErrorOccured(int,QString)),
                Qt::UniqueConnection);
    }
}

AbstractOtdrController* AbstractOtdrScanner::controller() const
{
    return m_controller;
}

void AbstractOtdrScanner::otdrErrorOccured(int code, const QString& message)
{
    emit errorOccured(code, message);
}

// The base has nothing to prepare. start() calls this between preparingStarted and
// preparingFinished, and a false return ends the start.
bool AbstractOtdrScanner::prepareToStart()
{
    return true;
}

float AbstractOtdrScanner::groupIndex() const
{
    return m_fiber.ior(m_wavelength);
}

// Needs a configuration: it is used before buildConfiguration() tests for one, so both callers
// check the pointer first.
bool AbstractOtdrScanner::configureController()
{
    m_configuration->setWavelength(m_wavelength);
    const bool built = buildConfiguration();
    // Read even when the build failed, so that logParameters() shows the errors of this attempt.
    m_errors = m_configuration->errors();
    return built && m_errors == AbstractOtdrConfiguration::NoError;
}

bool AbstractOtdrScanner::buildConfiguration()
{
    if (!m_configuration)
        return false;
    AbstractOtdrConfiguration& c = *m_configuration;
    // The configuration works in nanoseconds of light travel, the settings in kilometres and
    // metres; the group index of the fibre at this wavelength converts between them. A change of
    // fibre or wavelength therefore needs a new configuration even when the range stays the same.
    const double n = double(groupIndex());
    c.setWavelength(m_wavelength);
    c.setPulseWidth(pulseWidth());
    c.setLaunchOffset(ScannerArithmetic::kilometresToNs(double(m_launchDistance), n));
    c.setRange(ScannerArithmetic::kilometresToNs(double(range()), n));
    c.setResolution(ScannerArithmetic::resolutionToNs(double(resolution()), n));
    c.setEstimatedTimeOfFlight(std::isnan(m_estimatedEndOfFiber)
                                   ? -1
                                   : ScannerArithmetic::kilometresToNs(double(m_estimatedEndOfFiber), n));

    int updates = 1;
    double requestMs = 0;
    if (!ScannerArithmetic::partialRequest(m_realtime, m_updatesEnabled, m_duration, m_updateInterval, updates,
                                           requestMs)) {
        CLOG(WARNING, "device-otdr") << "FAILED to build the configuration - invalid duration" << m_duration
                                     << "or update interval" << m_updateInterval;
        return false;
    }
    // Stored before the split: the request is the time of one update, and the split decides how
    // many acquisitions fill it.
    m_updatesPerTrace = updates;
    const qint64 partial = splitDurationIntoPartials(qint64(requestMs));
    // Capped before the cast, since a duration beyond the range of int would not survive it.
    c.setDurationInMilliseconds(int(std::min<qint64>(partial, std::numeric_limits<int>::max())));
    c.setDetectorSensitivity(c.calibratedDetectorSensitivity());
    c.setOutputPower(c.calibratedOutputPower());
    return true;
}

// Fits one update into what the device can acquire in one go and sets the number of acquisitions
// per update. If 9000 ms are wanted and the nearest duration is 3000 ms, there are 3 partials,
// each of the duration nearest to 3000 ms. If the device offers 9000 ms or more, one partial does.
qint64 AbstractOtdrScanner::splitDurationIntoPartials(qint64 requestMs)
{
    const qint64 longest = m_configuration->nearestDuration(requestMs);
    // A duration below 1 ms is caught here too, because it would be the divisor further down.
    if (longest >= requestMs || longest < 1) {
        m_partialsPerUpdate = 1;
        return longest >= requestMs ? longest : m_configuration->nearestDuration(requestMs);
    }
    m_partialsPerUpdate = ScannerArithmetic::wholeCount(double(requestMs) / double(longest));
    return m_configuration->nearestDuration(requestMs / m_partialsPerUpdate);
}

bool AbstractOtdrScanner::configure()
{
    m_errors = AbstractOtdrConfiguration::NoError;
    // Does not wait: when another thread holds the mutex, the call fails at once. The mutex is
    // recursive, so the holding thread itself gets through and the scanning test below still
    // matters.
    std::unique_lock<QRecursiveMutex> locker(m_scanningMutex, std::try_to_lock);
    if (!locker.owns_lock())
        return false;
    if (!m_device) {
        CLOG(WARNING, "device-otdr") << "scanner is not attached";
        return false;
    }
    if (isScanning() || !m_configuration)
        return false;
    return configureController();
}

// Delivers waiting events, so that a quit() queued to this thread can take effect in the middle of
// start(), then tells whether the scan is still on. State may have changed after each call, which
// is why start() asks for trace() anew when it emits.
bool AbstractOtdrScanner::check()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    return isScanning();
}

// Returns true at once when a scan is already running, without a signal, and false without an
// error signal when there is no trace. The other failures are reported through errorOccured.
bool AbstractOtdrScanner::start()
{
    if (isScanning())
        return true;
    if (!trace())
        return false;
    // Raised before the first check(): that call returns this flag, and quit() ignores a scanner
    // whose flag is down.
    m_scanning.storeRelease(1);

    const auto failConfiguration = [this]() {
        emit errorOccured(5, QStringLiteral("OTDR Configurtion Failed"));
        CLOG(ERROR, "device-otdr") << "FAILED to start scanner - OTDR configuration failed";
        m_scanning.storeRelease(0);
        return false;
    };
    const auto failUnknown = [this]() {
        emit errorOccured(1, QStringLiteral("Unknown Error"));
        CLOG(ERROR, "device-otdr") << "FAILED to start scanner - unknown error";
        m_scanning.storeRelease(0);
        return false;
    };
    // check() is false only after quit() came through: the start ends as
    // the abort that quit() has reported, not as a failure.
    const auto endAborted = []() {
        CLOG(INFO, "device-otdr") << "the start of the scan was aborted";
        return false;
    };

    AbstractOtdrController* otdr = controller();
    if (!check())
        return endAborted();
    // Stops whatever the controller is still doing before the preparation uses it.
    if (otdr)
        otdr->abortScan();
    emit preparingStarted(trace());
    const bool prepared = prepareToStart();
    emit preparingFinished(trace());
    if (!prepared) {
        // quit() may have come through during the preparation; that is an abort and gets no error
        // signal.
        if (!isScanning())
            return endAborted();
        CLOG(ERROR, "device-otdr") << "FAILED to prepare to start scanning";
        return failConfiguration();
    }

    if (!check())
        return endAborted();
    // The preparation may have run test acquisitions on the same controller.
    if (otdr)
        otdr->abortScan();
    // Built afresh even if configure() succeeded earlier, since settings may have changed in
    // between. The order of the tests guards the pointers: once this is true, the code below uses
    // the controller and the configuration without further checks.
    const bool configured = otdr && m_configuration && configureController() && otdr->write(m_configuration);
    // Logged before the result is tested, so that a failed configuration leaves its values in the
    // log as well.
    logParameters();
    if (!configured)
        return failConfiguration();
    if (!check())
        return endAborted();

    m_updateCounter = 0;
    m_partialIndex = 0;
    m_accumulations = 0;
    // The buffer size is known only after the configuration is built. The sums, the read buffer
    // and the samples get this same size, and fetchToAccumulator() relies on that when it indexes
    // all three.
    const int size = std::max(0, m_configuration->bufferSize());
    m_accumulator.fill(0, size);
    m_readBuffer.fill(0, size);
    m_data.resize(size);
    std::fill(m_data.begin(), m_data.end(), 0.0f);

    if (!check())
        return endAborted();
    // Follows the configuration, whose pulse width and resolution go into the header, and precedes
    // startScan(), because it sets the accumulation count to 0 and dataAvailable() adds to it.
    buildTrace();
    if (!check())
        return endAborted();
    if (!otdr->startScan())
        return failUnknown();
    if (!check())
        return endAborted();
    emit scanningStarted(trace());
    return true;
}

void AbstractOtdrScanner::logParameters()
{
    CLOG(INFO, "device-otdr") << "scanner parameters:";
    CLOG(INFO, "device-otdr") << "\twavelength:        " << m_wavelength;
    CLOG(INFO, "device-otdr") << "\tpulseWidth:        " << pulseWidth();
    CLOG(INFO, "device-otdr") << "\trange:             " << range();
    CLOG(INFO, "device-otdr") << "\tresolution:        " << resolution();
    CLOG(INFO, "device-otdr") << "\tduration:          " << m_duration;
    CLOG(INFO, "device-otdr") << "\tupdateInterval:    " << m_updateInterval;
    CLOG(INFO, "device-otdr") << "\tupdatesPerTrace:   " << m_updatesPerTrace;
    CLOG(INFO, "device-otdr") << "\tpartialsPerUpdate: " << m_partialsPerUpdate;
    CLOG(INFO, "device-otdr") << "\terrors:            " << int(m_errors);
}

namespace {

/// The ITU fibre type of the header (651 to 656) for @p fiber: from its
/// recommendation ("G.652.D" is 652, a G.657 bend-insensitive fibre 656),
/// else from its mode; 0 for a fibre of neither mode.
int ituFiberType(const Fiber& fiber)
{
    static const struct
    {
        const char* prefix;
        int type;
    } recommendations[] = {{"G.651", TraceHeader::Multimode},
                           {"G.652", TraceHeader::Singlemode},
                           {"G.653", TraceHeader::DispersionShiftedSinglemode},
                           {"G.654", TraceHeader::CutoffShiftedSinglemode},
                           {"G.655", TraceHeader::NonZeroDispersionShiftedSinglemode},
                           {"G.656", TraceHeader::NonZeroDispersionShiftedSinglemode},
                           {"G.657", TraceHeader::BendInsensitiveSinglemode}};
    // Surrounding blanks would defeat the prefix match. The match ignores case and what follows
    // the number, so "g.657.A1" gives the bend-insensitive type.
    const QString type = fiber.type().trimmed();
    for (const auto& r : recommendations) {
        if (type.startsWith(QLatin1String(r.prefix), Qt::CaseInsensitive))
            return r.type;
    }
    // Reached when the type names none of the listed recommendations.
    switch (fiber.mode()) {
    case Singlemode:
        return TraceHeader::Singlemode;
    case Multimode:
        return TraceHeader::Multimode;
    default:
        return 0;
    }
}

} // namespace

void AbstractOtdrScanner::buildTrace()
{
    QMutexLocker traceLocker(&m_traceMutex);
    // The trace may have been deleted since start() tested for it; the start goes on, and the next
    // dataAvailable() ends the scan.
    if (!m_trace)
        return;
    TraceHeader* header = m_trace->header();
    const float n = groupIndex();
    header->setWavelength(m_wavelength);
    // Pulse width and resolution come from the configuration, which holds what the controller was
    // given, while the range is the scanner's own.
    header->setPulseWidth(m_configuration->pulseWidth());
    header->setRange(range());
    // Converts nanoseconds back to metres through the group index and then to kilometres: a
    // resolution of 2.5 m is stored as 0.0025.
    header->setResolution(float(double(m_configuration->resolution())
                                / (double(n) * ScannerArithmetic::NsPerMetre * 1000.0)));
    // A realtime scan has no planned end, so its duration is stored as 0.
    header->setDuration(m_realtime ? 0.0f : m_duration);
    // Taken once, so that time and date belong to the same instant even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    header->setTime(now.time());
    header->setDate(now.date());
    header->setIor(n);
    header->setBackscatter(m_fiber.backscatter(m_wavelength));
    header->setFiberType(ituFiberType(m_fiber));
    if (m_device) {
        header->setModuleModel(m_device->modelName());
        header->setModuleSerial(m_device->serialNumber());
        header->setDeviceNotes(m_device->description());
        if (const DeviceHost* host = m_device->platform()) {
            header->setMainframeModel(host->modelName());
            header->setMainframeSerial(host->serialNumber());
            header->setManufacturer(host->manufacturer());
        }
    }
    m_trace->setAccumulationCount(0);
}

// Handles one finished acquisition. The trace mutex stays locked through the emits, so a thread
// that deletes the trace waits in the destroyed handler until the receivers called directly are
// done.
void AbstractOtdrScanner::dataAvailable()
{
    if (!m_configuration)
        return;
    QMutexLocker traceLocker(&m_traceMutex);
    Trace* trace = m_trace;
    if (!trace) {
        // Released first, because quit() locks the same mutex.
        traceLocker.unlock();
        // The trace went during the scan: nothing is left to fill, and the
        // scan ends as an abort.
        if (isScanning()) {
            CLOG(WARNING, "device-otdr") << "the trace of the scan was deleted - the scan ends aborted";
            quit();
        }
        return;
    }
    const int added = m_configuration->accumulationCount();
    CLOG(DEBUG, "device-otdr") << "trace.accumulationCount =" << trace->accumulationCount()
                               << " config.accumulationCount =" << added;
    trace->setAccumulationCount(trace->accumulationCount() + added);
    // Must be up to date before the fetch, which divides the sums by this count.
    m_accumulations = trace->accumulationCount();
    fetchToAccumulator();
    // Returns to 0 when an update is complete: with 3 partials the index runs 1, 2, 0. The lower
    // bound of 1 keeps the remainder from dividing by zero.
    m_partialIndex = (m_partialIndex + 1) % std::max(1, m_partialsPerUpdate);
    AbstractOtdrController* otdr = controller();
    if (m_realtime) {
        if (m_partialIndex == 0) {
            // The update index starts at 0 and has no upper end here; a total of -1 tells the
            // receivers so.
            emit updateAvailable(m_data, trace, m_updateCounter, -1);
            ++m_updateCounter;
        }
        if (otdr)
            otdr->startScan();
        return;
    }
    if (m_partialIndex == 0) {
        ++m_updateCounter;
        // The last update is announced as the finished scan instead: with 4 updates per trace the
        // receivers get indices 0, 1 and 2 of 4, then scanningFinished. With 1 there is no update
        // signal at all.
        if (m_updateCounter < m_updatesPerTrace) {
            emit updateAvailable(m_data, trace, m_updateCounter - 1, m_updatesPerTrace);
        } else {
            // Flag and trace are let go before the signal, so a receiver can already set a trace
            // and start the next scan. The finished trace travels in the local pointer, and a new
            // start() needs setTrace() first.
            m_scanning.storeRelease(0);
            m_trace = nullptr;
            emit scanningFinished(m_data, trace);
        }
    }
    // Asked again after the emit, since a receiver of the update may have called quit(); the
    // finished scan does not pass here either.
    if (isScanning() && otdr)
        otdr->startScan();
}

// Reads one acquisition and refreshes the samples with averages. The division by the accumulation
// count keeps the level comparable as a scan grows: sums of 5000 and 7000 from 1000 accumulations
// each give 5 after the first acquisition and 12000 / 2000 = 6 after the second.
bool AbstractOtdrScanner::fetchToAccumulator()
{
    const int size = m_readBuffer.size();
    AbstractOtdrController* otdr = controller();
    quint32* values = m_readBuffer.data();
    const int read = otdr ? otdr->read(values, size) : -1;
    // What the controller did not deliver counts as zero.
    std::fill(values + std::max(0, std::min(read, size)), values + size, 0u);
    float* data = m_data.data();
    if (m_realtime) {
        // Realtime shows this acquisition alone: the sums are left out, and the divisor is its own
        // count.
        const double count = std::max(1, m_configuration->accumulationCount());
        for (int i = 0; i < size; ++i)
            data[i] = float(double(values[i]) / count);
    } else {
        const double count = std::max(1, m_accumulations);
        // The sums are 64 bits wide because 32-bit samples added over a long scan could overflow
        // 32 bits.
        quint64* sums = m_accumulator.data();
        for (int i = 0; i < size; ++i) {
            sums[i] += values[i];
            data[i] = float(double(sums[i]) / count);
        }
    }
    // Tested after the samples were updated, so a short read still contributes what arrived;
    // dataAvailable() ignores the result and the scan goes on.
    if (read != size) {
        CLOG(DEBUG, "device-otdr") << "FAILED to fetch controller data to scanner accumulator";
        return false;
    }
    return true;
}

void AbstractOtdrScanner::quit()
{
    CLOG(TRACE, "device-otdr") << "quit, scanning =" << isScanning();
    // Makes a second call harmless: one scan gives one scanningAborted, and an idle scanner emits
    // nothing.
    if (!isScanning())
        return;
    if (AbstractOtdrController* otdr = controller())
        otdr->abortScan();
    // Lowered before the signal, so that receivers find the scanner idle and a start() still under
    // way stops at its next check().
    m_scanning.storeRelease(0);
    // Held until the receivers of the abort have done with the trace: one
    // deleted meanwhile is gone from here, and the abort carries none.
    QMutexLocker traceLocker(&m_traceMutex);
    Trace* aborted = m_trace;
    m_trace = nullptr;
    // Before its first acquisition the scan has no samples of its own: the
    // sample array still holds the last scan's.
    const bool measured = aborted && aborted->accumulationCount() > 0;
    emit scanningAborted(measured ? m_data : Trace::Data(), aborted);
}

void AbstractOtdrScanner::detach()
{
    AbstractOtdrDevice* device = m_device;
    // Another scanner may have taken the device since; then neither its scan nor its registration
    // is touched.
    if (device && device->isScanner(this)) {
        // The device quits while this scanner is still registered with it, and only then forgets
        // it.
        device->quit();
        device->setScanner(nullptr);
    }
}

// The overloads differ only in the element type: one value per line, and an empty vector gives an
// empty text.
void AbstractOtdrScanner::logData(const QVector<float>& values, const QString& filePath)
{
    writeLines(values, filePath, values.size());
}

void AbstractOtdrScanner::logData(const QVector<quint32>& values, const QString& filePath)
{
    writeLines(values, filePath, values.size());
}

void AbstractOtdrScanner::logData(const Trace::Data& values, const QString& filePath)
{
    writeLines(values, filePath, values.size());
}

void AbstractOtdrScanner::logData(const QVector<quint64>& values, const QString& filePath)
{
    writeLines(values, filePath, values.size());
}

} // namespace Corvane
