#pragma once
// Thread: the thread of its owner (GUI thread, or the scan thread during a
// scan); a configuration takes no lock.

#include "corvane/CorvaneExport.h"

#include <QDataStream>
#include <QObject>
#include <QString>

namespace Corvane {

/**
 * One OTDR acquisition as the framework sees it: the parameters a user or an
 * automatic choice sets, the counts that follow from them, the limits of
 * every parameter and a validation that answers with error bits.
 *
 * Units shared by every implementation and caller: range, launch offset and
 * estimated time of flight are nanoseconds of one-way flight (qint64, -1 for
 * no estimate); resolution is nanoseconds of one-way flight per sample
 * (float); duration and single scan duration are nanoseconds, but the
 * duration limits take and give milliseconds; pulse widths are nanoseconds,
 * wavelengths nanometres; output power and detector sensitivity are levels
 * from 0 to 1.
 *
 * Configurations come from a controller's createConfiguration() or from
 * clone(); the virtual operations below keep their order, since device
 * plug-ins build against it.
 */
class CORVANE_EXPORT AbstractOtdrConfiguration : public QObject
{
    Q_OBJECT

public:
    enum Error {
        NoError = 0,
        InvalidPulseWidth = 1,
        InvalidRange = 2,
        InvalidResolution = 4,
        InvalidDuration = 8,
        InvalidLaunchOffset = 16,
        InvalidWavelength = 32,
        InvalidOuputPower = 64,
    };
    Q_DECLARE_FLAGS(Errors, Error)
    Q_FLAG(Errors)

    explicit AbstractOtdrConfiguration(QObject* parent = nullptr);
    ~AbstractOtdrConfiguration() override;

    /// NoError when the configuration can be written.
    virtual Errors errors() const = 0;
    /// Samples captured before the launch (the noise reference).
    virtual int nullCaptureLength() const = 0;
    virtual void setPulseWidth(int pulseWidth) = 0;
    virtual int pulseWidth() const = 0;
    virtual void setRange(qint64 range) = 0;
    virtual qint64 range() const = 0;
    virtual void setResolution(float resolution) = 0;
    virtual float resolution() const = 0;
    /// Total acquisition time in nanoseconds.
    virtual void setDuration(qint64 duration) = 0;
    virtual qint64 duration() const = 0;
    virtual void setLaunchOffset(qint64 offset) = 0;
    virtual qint64 launchOffset() const = 0;
    virtual void setWavelength(int wavelength) = 0;
    virtual int wavelength() const = 0;
    virtual void setOutputPower(float power) = 0;
    virtual float outputPower() const = 0;
    /// The calibrated laser level for the current wavelength and pulse width.
    virtual float calibratedOutputPower() const = 0;
    virtual void setScanCount(int count) = 0;
    virtual int scanCount() const = 0;
    /// Accumulations one acquisition adds to each sample.
    virtual int accumulationCount() const = 0;
    virtual qint64 singleScanDuration() const = 0;
    virtual void setDetectorSensitivity(float sensitivity) = 0;
    virtual float detectorSensitivity() const = 0;
    /// The calibrated detector level for the current wavelength and pulse width.
    virtual float calibratedDetectorSensitivity() const = 0;
    virtual int numSamplesPerScan() const = 0;
    /// The expected end of the fibre.
    virtual void setEstimatedTimeOfFlight(qint64 timeOfFlight) = 0;
    virtual qint64 estimatedTimeOfFlight() const = 0;
    virtual int maximumPulseWidth(qint64 range, float resolution) const = 0;
    virtual int minimumPulseWidth(qint64 range, float resolution) const = 0;
    virtual int nearestPulseWidth(int pulseWidth, qint64 range, float resolution) const = 0;
    /// Against the configuration's own range and resolution.
    virtual int nearestPulseWidth(int pulseWidth) const = 0;
    virtual qint64 maximumRange(int pulseWidth, float resolution) const = 0;
    virtual qint64 minimumRange(int pulseWidth, float resolution) const = 0;
    virtual qint64 nearestRange(qint64 range, int pulseWidth, float resolution) const = 0;
    /// Against its own pulse width and resolution.
    virtual qint64 nearestRange(qint64 range) const = 0;
    virtual float maximumResolution(qint64 range, int pulseWidth) const = 0;
    virtual float minimumResolution(qint64 range, int pulseWidth) const = 0;
    virtual float nearestResolution(float resolution, qint64 range, int pulseWidth) const = 0;
    /// Against its own range and pulse width.
    virtual float nearestResolution(float resolution) const = 0;
    /// Milliseconds.
    virtual qint64 maximumDuration(qint64 range, float resolution) const = 0;
    /// Milliseconds in and out.
    virtual qint64 nearestDuration(qint64 durationMs, qint64 range, float resolution) const = 0;
    /// Milliseconds in and out, against its own range and resolution.
    virtual qint64 nearestDuration(qint64 durationMs) const = 0;
    virtual bool equals(const AbstractOtdrConfiguration* other) const = 0;
    virtual void copyFrom(const AbstractOtdrConfiguration* other) = 0;
    /// A new configuration of the same kind without parent; the caller owns it.
    virtual AbstractOtdrConfiguration* clone() const = 0;
    /// "OTDR Configuration" followed by one labelled line per parameter.
    virtual QString toString() const;

    bool isValid() const { return errors() == NoError; }
    void setDurationInMilliseconds(int milliseconds);
    qint64 durationInMilliseconds() const;
    /// numSamplesPerScan() + nullCaptureLength(): the raw values one
    /// acquisition delivers, the size every reader of a controller needs.
    int bufferSize() const;
};

/// Ten fields: null capture length, detector sensitivity, pulse width,
/// range, resolution, duration, launch offset, wavelength, output power and
/// samples per scan. Reading applies them through the setters; the first and
/// last are derived and dropped.
CORVANE_EXPORT QDataStream& operator<<(QDataStream& stream, const AbstractOtdrConfiguration& configuration);
CORVANE_EXPORT QDataStream& operator>>(QDataStream& stream, AbstractOtdrConfiguration& configuration);

} // namespace Corvane

Q_DECLARE_OPERATORS_FOR_FLAGS(Corvane::AbstractOtdrConfiguration::Errors)
