/*
 * Stands in for OTDR hardware with plain stored values and a log of calls. Writing a configuration
 * copies it into the controller's hardware copy, and reading copies that back out. Starting an
 * acquisition raises a counter, which can scale the samples read afterwards, so data from
 * successive scans can be told apart. The mutex covers only the call log and the last wait limit;
 * switches, samples and hardware state are unguarded, so set them before another thread starts
 * using the controller.
 */
#pragma once
// Thread: the test's threads; the fake controller records calls under a lock.

#include "corvane/lib/device/otdr/AbstractOtdrConfiguration.h"
#include "corvane/lib/device/otdr/AbstractOtdrController.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <functional>

/**
 * A configuration that stores what it is given and answers its limits from
 * a few settable values: the error bits, the largest duration in ms, the
 * samples per scan.
 */
class FakeOtdrConfiguration : public Corvane::AbstractOtdrConfiguration
{
    Q_OBJECT

public:
    explicit FakeOtdrConfiguration(QObject* parent = nullptr)
        : AbstractOtdrConfiguration(parent)
    {
    }

    Errors errors() const override { return m_errors; }
    void setErrors(Errors errors) { m_errors = errors; }
    int nullCaptureLength() const override { return m_nullCaptureLength; }
    void setNullCaptureLength(int length) { m_nullCaptureLength = length; }
    void setPulseWidth(int pulseWidth) override { m_pulseWidth = pulseWidth; }
    int pulseWidth() const override { return m_pulseWidth; }
    void setRange(qint64 range) override { m_range = range; }
    qint64 range() const override { return m_range; }
    void setResolution(float resolution) override { m_resolution = resolution; }
    float resolution() const override { return m_resolution; }
    // Stored as given: setters do not clamp to the limits, and lowering a limit later does not
    // change a stored value.
    void setDuration(qint64 duration) override { m_duration = duration; }
    qint64 duration() const override { return m_duration; }
    void setLaunchOffset(qint64 offset) override { m_launchOffset = offset; }
    qint64 launchOffset() const override { return m_launchOffset; }
    void setWavelength(int wavelength) override { m_wavelength = wavelength; }
    int wavelength() const override { return m_wavelength; }
    void setOutputPower(float power) override { m_outputPower = power; }
    float outputPower() const override { return m_outputPower; }
    float calibratedOutputPower() const override { return m_calibratedOutputPower; }
    void setCalibratedOutputPower(float power) { m_calibratedOutputPower = power; }
    void setScanCount(int count) override { m_scanCount = count; }
    int scanCount() const override { return m_scanCount; }
    int accumulationCount() const override { return m_scanCount; }
    // Follows the range directly: a range of 1000 gives 2000, and the default range of 0 gives 0.
    qint64 singleScanDuration() const override { return 2 * m_range; }
    void setDetectorSensitivity(float sensitivity) override { m_detectorSensitivity = sensitivity; }
    float detectorSensitivity() const override { return m_detectorSensitivity; }
    float calibratedDetectorSensitivity() const override { return m_calibratedDetectorSensitivity; }
    void setCalibratedDetectorSensitivity(float sensitivity) { m_calibratedDetectorSensitivity = sensitivity; }
    int numSamplesPerScan() const override { return m_samplesPerScan; }
    void setNumSamplesPerScan(int samples) { m_samplesPerScan = samples; }
    void setEstimatedTimeOfFlight(qint64 timeOfFlight) override { m_timeOfFlight = timeOfFlight; }
    qint64 estimatedTimeOfFlight() const override { return m_timeOfFlight; }
    // The limits are constants that ignore the other settings passed in, so tests need no
    // consistent combination.
    int maximumPulseWidth(qint64, float) const override { return 20000; }
    int minimumPulseWidth(qint64, float) const override { return 10; }
    // The nearest value for pulse width, range and resolution is the value itself, even outside
    // the limits: 5 stays 5 although the minimum is 10. Only the duration is clamped.
    int nearestPulseWidth(int pulseWidth, qint64, float) const override { return pulseWidth; }
    int nearestPulseWidth(int pulseWidth) const override { return pulseWidth; }
    qint64 maximumRange(int, float) const override { return 1000000000; }
    qint64 minimumRange(int, float) const override { return 0; }
    qint64 nearestRange(qint64 range, int, float) const override { return range; }
    qint64 nearestRange(qint64 range) const override { return range; }
    float maximumResolution(qint64, int) const override { return 2560; }
    float minimumResolution(qint64, int) const override { return 0.3333f; }
    float nearestResolution(float resolution, qint64, int) const override { return resolution; }
    float nearestResolution(float resolution) const override { return resolution; }
    qint64 maximumDuration(qint64, float) const override { return m_maximumDurationMs; }
    void setMaximumDuration(qint64 milliseconds) { m_maximumDurationMs = milliseconds; }
    qint64 nearestDuration(qint64 durationMs, qint64, float) const override
    {
        // With the default maximum, 1500000 becomes 1000000 and -5 becomes 0. The maximum must not
        // be negative, since qBound needs its bounds in order.
        return qBound<qint64>(0, durationMs, m_maximumDurationMs);
    }
    // The zeros are placeholders; the overload above ignores range and resolution.
    qint64 nearestDuration(qint64 durationMs) const override { return nearestDuration(durationMs, 0, 0); }
    bool equals(const AbstractOtdrConfiguration* other) const override
    {
        // Reads the other side through the base interface, so another configuration type can be
        // equal too. Null is unequal. Only these four values count: two configurations with
        // different resolutions or scan counts still compare equal.
        return other && other->pulseWidth() == m_pulseWidth && other->range() == m_range
            && other->wavelength() == m_wavelength && other->duration() == m_duration;
    }
    void copyFrom(const AbstractOtdrConfiguration* other) override
    {
        // The cast gives null for a null pointer or another configuration type, and the call then
        // leaves this object unchanged without reporting it.
        const auto* o = qobject_cast<const FakeOtdrConfiguration*>(other);
        if (!o || o == this)
            return;
        // The target keeps its own time of flight: with 500 here and -1 in the source, it stays
        // 500 while the other fields are taken over. clone() does copy it.
        const qint64 timeOfFlight = m_timeOfFlight;
        copyFields(*o);
        m_timeOfFlight = timeOfFlight;
    }
    AbstractOtdrConfiguration* clone() const override
    {
        // The copy has no parent, so the caller owns it.
        auto* copy = new FakeOtdrConfiguration;
        copy->copyFields(*this);
        return copy;
    }

private:
    // Shared by copyFrom() and clone(), since a QObject cannot be copied as a whole. A new member
    // must be added here too, or both would silently lose it. The error bits and limits are copied
    // along with the settings.
    void copyFields(const FakeOtdrConfiguration& o)
    {
        m_errors = o.m_errors;
        m_nullCaptureLength = o.m_nullCaptureLength;
        m_pulseWidth = o.m_pulseWidth;
        m_range = o.m_range;
        m_resolution = o.m_resolution;
        m_duration = o.m_duration;
        m_launchOffset = o.m_launchOffset;
        m_wavelength = o.m_wavelength;
        m_outputPower = o.m_outputPower;
        m_calibratedOutputPower = o.m_calibratedOutputPower;
        m_scanCount = o.m_scanCount;
        m_detectorSensitivity = o.m_detectorSensitivity;
        m_calibratedDetectorSensitivity = o.m_calibratedDetectorSensitivity;
        m_samplesPerScan = o.m_samplesPerScan;
        m_timeOfFlight = o.m_timeOfFlight;
        m_maximumDurationMs = o.m_maximumDurationMs;
    }

    Errors m_errors = NoError;
    int m_nullCaptureLength = 75;
    int m_pulseWidth = 10;
    qint64 m_range = 0;
    float m_resolution = 5;
    qint64 m_duration = 0;
    qint64 m_launchOffset = 0;
    int m_wavelength = 0;
    float m_outputPower = 0;
    float m_calibratedOutputPower = 0;
    int m_scanCount = 1;
    float m_detectorSensitivity = 0;
    float m_calibratedDetectorSensitivity = 0;
    int m_samplesPerScan = 0;
    // Stays -1 until an estimate is set.
    qint64 m_timeOfFlight = -1;
    qint64 m_maximumDurationMs = 1000000;
};

/**
 * A controller that records each call by name and keeps a "hardware" state:
 * power, enable, scanning and the configuration last written. Switches make
 * single operations fail. With deliverData, every startScan() announces its
 * data by a queued dataReady(); readData() gives the scripted samples (else
 * 0, 1, 2, ...), each value multiplied by the number of the acquisition
 * when growing is set.
 */
class FakeOtdrController : public Corvane::AbstractOtdrController
{
    Q_OBJECT

public:
    explicit FakeOtdrController(QObject* parent = nullptr)
        : AbstractOtdrController(parent)
    {
        // A configuration read before anything was written therefore reports 1310 rather than the
        // default 0.
        m_hardware.setWavelength(1310);
    }

    QStringList calls() const
    {
        // Returns a copy made under the lock, so a test can look at the log while another thread
        // adds to it.
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }
    void clearCalls()
    {
        QMutexLocker locker(&m_mutex);
        m_calls.clear();
    }

    bool failPower = false;
    bool failReadConfiguration = false;
    bool failWriteConfiguration = false;
    bool scanning = false;
    bool failStartScan = false;
    // Unlike a failed startScan(), a failed startAndWait() still counts as an acquisition.
    bool failStartAndWait = false;
    bool failWaitForDataReady = false;
    // Affects startScan() only; the waiting calls announce nothing.
    bool deliverData = false;
    bool growing = false;
    QVector<quint32> samples;
    /// Applied to every configuration the controller creates.
    std::function<void(FakeOtdrConfiguration*)> prepare;

    /// The limit of the last startAndWait() or waitForDataReady().
    qint32 lastWaitLimit() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lastWaitLimit;
    }
    // Matches the whole entry including its argument; a bool is logged as a number, so ask for
    // "setPowered(1)", not "setPowered".
    int count(const QString& call) const { return calls().count(call); }

    // Direct access for tests: nothing is logged and no lock is taken.
    FakeOtdrConfiguration& hardware() { return m_hardware; }

    Corvane::AbstractOtdrConfiguration* createConfiguration(QObject* parent = nullptr) const override
    {
        record(QStringLiteral("createConfiguration"));
        auto* configuration = new FakeOtdrConfiguration(parent);
        // Runs after the defaults are set and before the caller sees the object, in the thread
        // that asked for the configuration.
        if (prepare)
            prepare(configuration);
        return configuration;
    }
    bool setPowered(bool powered) override
    {
        // Logged before the switch is checked, so failed attempts appear in the log too. A failure
        // leaves the power state as it was.
        record(QStringLiteral("setPowered(%1)").arg(powered));
        if (failPower)
            return false;
        m_powered = powered;
        return true;
    }
    bool isPowered(bool* ok = nullptr) const override { return answer(m_powered, ok); }
    bool setEnabled(bool enabled) override
    {
        record(QStringLiteral("setEnabled(%1)").arg(enabled));
        // Independent of power: enabling succeeds even while the controller is off.
        m_enabled = enabled;
        return true;
    }
    bool isEnabled(bool* ok = nullptr) const override { return answer(m_enabled, ok); }
    bool startScan() override
    {
        record(QStringLiteral("startScan"));
        if (failStartScan)
            return false;
        // Counted only once the start can no longer fail, so a refused start does not change the
        // factor used by readData().
        ++m_acquisitions;
        // Queued, so the signal arrives after startScan() has returned, and only if the
        // controller's thread runs an event loop.
        if (deliverData)
            QMetaObject::invokeMethod(this, "dataReady", Qt::QueuedConnection);
        return true;
    }
    bool abortScan() override
    {
        // Logs only: the scanning flag stays as the test set it, and a dataReady() already queued
        // is still delivered.
        record(QStringLiteral("abortScan"));
        return true;
    }
    // Reports the public flag, which starting and aborting leave alone; the test sets it.
    bool isScanning(bool* ok = nullptr) const override { return answer(scanning, ok); }
    bool reset() override { return recordTrue(QStringLiteral("reset")); }
    bool open() override { return recordTrue(QStringLiteral("open")); }
    bool close() override { return recordTrue(QStringLiteral("close")); }
    bool isOpen(bool* ok = nullptr) const override { return answer(true, ok); }
    bool waitForDataReady(qint32 milliseconds) override
    {
        setWaitLimit(milliseconds);
        // Returns at once without waiting. Logging stands first in the condition so that a failing
        // call is recorded as well.
        return recordTrue(QStringLiteral("waitForDataReady")) && !failWaitForDataReady;
    }
    bool startAndWait(qint32 milliseconds) override
    {
        setWaitLimit(milliseconds);
        ++m_acquisitions;
        return recordTrue(QStringLiteral("startAndWait")) && !failStartAndWait;
    }
    bool writeConfiguration(const Corvane::AbstractOtdrConfiguration* configuration) override
    {
        // The configuration must not be null. Its wavelength goes into the log, for example
        // "writeConfiguration(1550)", which shows the order in which wavelengths were set.
        record(QStringLiteral("writeConfiguration(%1)").arg(configuration->wavelength()));
        if (failWriteConfiguration)
            return false;
        // Takes effect only for a FakeOtdrConfiguration, and the hardware copy keeps its own time
        // of flight.
        m_hardware.copyFrom(configuration);
        return true;
    }
    bool readConfiguration(Corvane::AbstractOtdrConfiguration* configuration) override
    {
        record(QStringLiteral("readConfiguration"));
        if (failReadConfiguration)
            return false;
        configuration->copyFrom(&m_hardware);
        return true;
    }
    qint32 readData(quint32* buffer, qint32 count) override
    {
        record(QStringLiteral("readData(%1)").arg(count));
        const quint32 factor = growing ? quint32(m_acquisitions) : 1u;
        // On the second acquisition with growing set and no samples, the values are 0, 2, 4 and so
        // on. With samples 5, 7 and a count of 4, the first acquisition writes 5, 7, 0, 0, because
        // value() gives 0 past the end.
        for (qint32 i = 0; i < count; ++i)
            buffer[i] = factor * (samples.isEmpty() ? quint32(i) : samples.value(i));
        // In that second case the result is 2, the number of scripted samples, although all four
        // places were written.
        return samples.isEmpty() ? count : std::min(count, qint32(samples.size()));
    }
    qint32 readAndAccumulateData(quint32* buffer, qint32 count) override
    {
        record(QStringLiteral("readAndAccumulateData32(%1)").arg(count));
        // Adds to what the buffer holds, so it must be initialised: two calls on a zeroed buffer
        // give 0, 2, 4. Scripted samples and growing play no part.
        for (qint32 i = 0; i < count; ++i)
            buffer[i] += quint32(i);
        return count;
    }
    qint32 readAndAccumulateData(quint64* buffer, qint32 count) override
    {
        // The width in the logged name lets a test tell which overload was used.
        record(QStringLiteral("readAndAccumulateData64(%1)").arg(count));
        for (qint32 i = 0; i < count; ++i)
            buffer[i] += quint64(i);
        return count;
    }

private:
    void record(const QString& call) const
    {
        // The mutex is not recursive, so do not call this, calls() or count() while holding it.
        QMutexLocker locker(&m_mutex);
        m_calls.append(call);
    }
    bool recordTrue(const QString& call)
    {
        record(call);
        return true;
    }
    void setWaitLimit(qint32 milliseconds)
    {
        QMutexLocker locker(&m_mutex);
        m_lastWaitLimit = milliseconds;
    }
    static bool answer(bool value, bool* ok)
    {
        // Callers may pass null for ok. State queries always succeed and are not logged.
        if (ok)
            *ok = true;
        return value;
    }

    // Mutable, like the log, because const methods such as createConfiguration() record their
    // calls.
    mutable QMutex m_mutex; // guards m_calls and m_lastWaitLimit
    mutable QStringList m_calls;
    qint32 m_lastWaitLimit = -1;
    // Starts at 0, so with growing set, data read before any acquisition is all zeros.
    int m_acquisitions = 0;
    bool m_powered = false;
    bool m_enabled = false;
    // A member without a parent: moving the controller to another thread does not move this
    // object, which serves only as storage.
    FakeOtdrConfiguration m_hardware;
};
