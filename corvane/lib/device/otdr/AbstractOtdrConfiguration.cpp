/*
 * Builds on the virtual getters and setters alone: millisecond conversion, the raw buffer size, a
 * text dump and streaming. No parameter is stored here, so each result reflects what the
 * implementation's accessors return or accept at that moment. The two stream operators form a pair
 * and must change together.
 */
#include "AbstractOtdrConfiguration.h"

#include <QTextStream>

namespace Corvane {

AbstractOtdrConfiguration::AbstractOtdrConfiguration(QObject* parent)
    : QObject(parent)
{
}

AbstractOtdrConfiguration::~AbstractOtdrConfiguration() = default;

// Values print in the getters' own units, so the duration appears in nanoseconds.
QString AbstractOtdrConfiguration::toString() const
{
    QString text;
    QTextStream out(&text);
    out << "OTDR Configuration";
    out << "    wavelength:                " << wavelength() << "\n";
    out << "    pulseWidth:                " << pulseWidth() << "\n";
    out << "    range:                     " << range() << "\n";
    out << "    resolution:                " << resolution() << "\n";
    out << "    duration:                  " << duration() << "\n";
    out << "    outputPower:               " << outputPower() << "\n";
    out << "    detectorSensitivity:       " << detectorSensitivity() << "\n";
    out.flush();
    return text;
}

void AbstractOtdrConfiguration::setDurationInMilliseconds(int milliseconds)
{
    // Widened before multiplying: 3000 ms become 3,000,000,000 ns, too large for a 32-bit int.
    setDuration(qint64(milliseconds) * 1000000);
}

qint64 AbstractOtdrConfiguration::durationInMilliseconds() const
{
    // Integer division drops the remainder: 1,999,999 ns reads as 1 ms.
    return duration() / 1000000;
}

int AbstractOtdrConfiguration::bufferSize() const
{
    return numSamplesPerScan() + nullCaptureLength();
}

QDataStream& operator<<(QDataStream& stream, const AbstractOtdrConfiguration& configuration)
{
    // The casts fix each integer's width in the stream; operator>> must read the same types in the
    // same order.
    stream << qint32(configuration.nullCaptureLength()) << configuration.detectorSensitivity()
           << qint32(configuration.pulseWidth()) << qint64(configuration.range()) << configuration.resolution()
           << qint64(configuration.duration()) << qint64(configuration.launchOffset())
           << qint32(configuration.wavelength()) << configuration.outputPower()
           << qint32(configuration.numSamplesPerScan());
    return stream;
}

QDataStream& operator>>(QDataStream& stream, AbstractOtdrConfiguration& configuration)
{
    // The whole record goes into locals first, so one status test can decide before a setter runs.
    qint32 nullCaptureLength = 0;
    float detectorSensitivity = 0;
    qint32 pulseWidth = 0;
    qint64 range = 0;
    float resolution = 0;
    qint64 duration = 0;
    qint64 launchOffset = 0;
    qint32 wavelength = 0;
    float outputPower = 0;
    qint32 samplesPerScan = 0;
    stream >> nullCaptureLength >> detectorSensitivity >> pulseWidth >> range >> resolution >> duration
        >> launchOffset >> wavelength >> outputPower >> samplesPerScan;
    // A truncated or corrupt stream leaves the configuration as it was.
    if (stream.status() != QDataStream::Ok)
        return stream;
    // The status covers only the reading; whether the values are within limits is for errors() to
    // tell.
    configuration.setDetectorSensitivity(detectorSensitivity);
    configuration.setPulseWidth(pulseWidth);
    configuration.setRange(range);
    configuration.setResolution(resolution);
    configuration.setDuration(duration);
    configuration.setLaunchOffset(launchOffset);
    configuration.setWavelength(wavelength);
    configuration.setOutputPower(outputPower);
    return stream;
}

} // namespace Corvane
