/*
 * Builds the OTDR device from its settings: controller calibration, trace processing and
 * diagnostics. buildDevice() sets the order, in which a wanted rebuild of the settings comes
 * before the builders that read them. Calibration is indexed by wavelength and, for some values,
 * also by pulse width; the default writers and buildController() use the same key methods. The
 * factory owns the processors, while the device's manager and the configurators only point to
 * them, so destruction has to follow a fixed order.
 */
#include "tessary/plugins/otdrdevice/OtdrDeviceFactory.h"

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/util/Saturating.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "tessary/lib/TessaryApplication.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrDevice.h"
#include "tessary/lib/device/otdr/OtdrLiveFiberDetector.h"
#include "tessary/lib/device/otdr/OtdrProcessor.h"
#include "tessary/lib/device/otdr/ThermalCompensator.h"
#include "tessary/plugins/otdrdevice/OtdrProcessorConfigurator.h"

#include <QStringList>

using namespace Corvane;

/// The text by which a plug-in loader checks the target's Qt version, debug
/// flag and build key before it accepts the plug-in.
extern "C" Q_DECL_EXPORT const char* qt_plugin_query_verification_data()
{
    return "pattern=QT_PLUGIN_VERIFICATION_DATA\n"
           "version=4.7.3\n"
           "debug=false\n"
           "buildkey=arm linux oe-g++ full-config";
}

namespace Tessary {

namespace {

const QString DeviceName = QStringLiteral("otdr");

// Written into the settings file by the host's loader just before create()
// and read by the host afterwards: a rebuild keeps them.
const QStringList HostKeys = {QStringLiteral("path"), QStringLiteral("name")};

// Pulse widths in nanoseconds. They also serve as the keys of each wavelength's detector, power
// and recovery maps, and their order picks the rows of the resolution table.
const QList<int> SinglemodePulseWidths = {10, 50, 100, 500, 1000, 5000, 10000, 20000};
const QList<int> MultimodePulseWidths = {10, 50, 100, 500, 1000};

// The ranges of one length unit; the unit is the last part of the settings key, as in
// "singlemode/ranges/km".
struct RangeList
{
    const char* unit;
    QList<float> ranges;
};

// Each unit has a list of its own round numbers, not a conversion of the metres. The lengths
// differ too, 9 entries for "m" and 10 for "mi", so a position in one list means nothing in
// another.
const QList<RangeList> SinglemodeRanges = {
    {"m", {500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000}},
    {"km", {0.5f, 1, 2, 5, 10, 20, 50, 100, 200}},
    {"ft", {500, 1000, 2000, 5000, 10000, 20000, 30000, 100000, 200000, 400000}},
    {"kf", {0.5f, 1, 2, 5, 10, 20, 50, 100, 200, 400}},
    {"mi", {0.1f, 0.25f, 0.5f, 1, 2, 5, 10, 20, 50, 100}},
};

const QList<RangeList> MultimodeRanges = {
    {"m", {50, 100, 200, 500, 1000, 2000, 5000, 10000}},
    {"km", {0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10}},
    {"ft", {100, 200, 400, 1000, 2000, 4000, 10000, 20000}},
    {"kf", {0.1f, 0.2f, 0.4f, 1, 2, 4, 10, 20}},
    {"mi", {0.025f, 0.05f, 0.1f, 0.25f, 0.5f, 1, 2.5f}},
};

// Ranges (km) of the resolution keys; the single-mode rows follow the pulse
// widths. Rows are stored as measured, also where they do not grow with
// the range.
const QList<double> SinglemodeResolutionRanges = {0.5, 1, 2, 5, 10, 20, 50, 100, 200};
// Multimode has no resolution table: each of these ranges is stored with resolution 1 at every
// multimode pulse width.
const QList<double> MultimodeResolutionRanges = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10};
// Rows follow SinglemodePulseWidths and columns SinglemodeResolutionRanges, 8 by 9. Row 2, column
// 6 is 100 ns at 50 km and holds 8. writeModeSettings() reads by position, so a pulse width or
// range added above needs its row or column here.
const QList<QList<double>> SinglemodeResolutions = {
    {1, 1, 1, 1, 1, 2, 2, 2, 2},          // 10 ns
    {1, 1, 1, 1, 2, 2, 4, 2, 8},          // 50 ns
    {1, 1, 2, 2, 4, 4, 8, 16, 16},        // 100 ns
    {1, 1, 2, 2, 4, 4, 8, 16, 16},        // 500 ns
    {1, 2, 4, 4, 8, 8, 8, 16, 16},        // 1000 ns
    {2, 4, 8, 1, 8, 16, 16, 32, 32},      // 5000 ns
    {4, 8, 16, 16, 16, 16, 16, 128, 64},  // 10000 ns
    {4, 8, 16, 16, 16, 16, 16, 128, 64},  // 20000 ns
};

// Detector, output power and recovery time: one value at every pulse width
// of the wavelength's mode.
constexpr float DefaultDetector = 0.8f;
constexpr float DefaultPower = 0.9f;
constexpr qint64 DefaultRecoveryTime = 0;
constexpr float DefaultHiGainApdBias = 1.1f;
constexpr float DefaultMaximumApdBias = 0.5f;

// The live-fibre check: one dark acquisition of 4096 samples at the
// detector's default level; live light when a twentieth of its samples lie
// more than four noise spreads from the receiver's dark level (40 counts a
// shot, noise 2 counts a shot). Gaussian noise alone leaves 0.006 % there.
const QList<int> LiveFiberBufferSizes = {4096};
const QList<double> LiveFiberDetectorSensitivities = {0.8};
const QList<double> LiveFiberThresholds = {0.05};
const QList<double> LiveFiberCoverageFactors = {4.0};
// With these values a sample stands out below 32 or above 48 counts a shot (40 less or plus 4 x
// 2), and a twentieth of 4096 samples puts the limit at 204.8 samples.
constexpr double DarkLevel = 40.0;
constexpr double DarkNoise = 2.0;

// The range is written with exactly three decimals, so whoever looks a key up must format it the
// same way: multimode, 10 ns and 0.05 km give "multimode/resolutions/10/0.050".
QString resolutionKey(const QString& mode, int pulseWidth, double range)
{
    return QStringLiteral("%1/resolutions/%2/%3").arg(mode).arg(pulseWidth).arg(range, 0, 'f', 3);
}

// Writes one mode's pulse widths, its ranges in each unit and a resolution for every pair of pulse
// width and resolution range. The resolution ranges are in kilometres whatever units the range
// lists use.
void writeModeSettings(Settings& settings, const QString& mode, const QList<int>& pulseWidths,
                       const QList<RangeList>& ranges, const QList<double>& resolutionRanges,
                       const QList<QList<double>>& resolutions)
{
    settings.setList(mode + QStringLiteral("/pulseWidths"), pulseWidths);
    for (const RangeList& list : ranges)
        settings.setList(mode + QStringLiteral("/ranges/") + QLatin1String(list.unit), list.ranges);
    for (int row = 0; row < pulseWidths.size(); ++row) {
        for (int column = 0; column < resolutionRanges.size(); ++column) {
            // An empty table stands for resolution 1 throughout. Any other table must cover every
            // row and column, as at() does not accept a position outside it.
            const double resolution = resolutions.isEmpty() ? 1.0 : resolutions.at(row).at(column);
            settings.setValue(resolutionKey(mode, pulseWidths.at(row), resolutionRanges.at(column)), resolution);
        }
    }
}

// Spreads one value over all pulse widths, giving the per-pulse-width form that the settings
// store: 5 multimode widths and 0.8 make 5 entries of 0.8.
template<typename T>
QHash<int, T> constantMap(const QList<int>& pulseWidths, T value)
{
    QHash<int, T> map;
    for (int pulseWidth : pulseWidths)
        map.insert(pulseWidth, value);
    return map;
}

// Values are taken by the variant's real conversion: a text that is no
// number reads as 0.
float realValue(const Settings& settings, const QString& key, double defaultValue)
{
    // The default stands in for a missing key only; it does not replace a text that fails to
    // convert.
    return float(settings.value(key, defaultValue).toDouble());
}

// Reads the channel as a real number and cuts off the fraction, so 2.9 becomes 2. A missing key
// becomes -1, which checkChannel() reports because it lies below channel 0.
int channelValue(const Settings& settings, const QString& key)
{
    return Corvane::truncateSaturating<int>(settings.value(key, -1).toDouble());
}

// A channel the module does not have fails every test at its wavelength,
// and the test says no more than that the configuration failed: the log
// names the key and what the file holds there.
void checkChannel(const Settings& settings, int wavelength, const QString& key, int channel, int highest,
                  const char* kind)
{
    // Both ends are valid channels. A channel outside them is only logged: buildController() has
    // already put it in its map and goes on.
    if (channel >= 0 && channel <= highest)
        return;
    // Tells a missing key from a wrong value, which the channel number alone cannot: -1 may be
    // either.
    const QString held = settings.contains(key) ? QStringLiteral("%1 = %2").arg(key, settings.value(key).toString())
                                                : QStringLiteral("%1 is missing").arg(key);
    CLOG(ERROR, "device-otdr") << qUtf8Printable(
        QStringLiteral("FAILED calibration %1: %2 - the module's %3 channels are 0 to %4; every test at %5 nm fails")
            .arg(settings.fileName(), held, QLatin1String(kind))
            .arg(highest)
            .arg(wavelength));
}

// Reads the list as doubles and narrows each entry to float, keeping order and length, for the
// detector setters in buildDiagnostics().
QList<float> realList(const Settings& settings, const QString& key)
{
    QList<float> values;
    for (double value : settings.list<double>(key))
        values.append(float(value));
    return values;
}

} // namespace

OtdrDeviceFactory::OtdrDeviceFactory() = default;

OtdrDeviceFactory::~OtdrDeviceFactory()
{
    // The device's processor manager and the configurators act on the
    // processors: both go first.
    destroy();
    // A configurator that is already gone reads as null here, and deleting null does nothing.
    for (const QPointer<OtdrProcessorConfigurator>& configurator : qAsConst(m_configurators))
        delete configurator.data();
    m_configurators.clear();
    // Clearing the list frees the processors, since it holds their owning pointers; by now nothing
    // above still points to them.
    m_processors.clear();
}

// This and the key methods below form "wavelength/name", here "1310/laserChannel" for 1310.
// Default writing and controller set-up both go through them, so a changed name stays the same on
// both sides, but files already written keep the old one.
QString OtdrDeviceFactory::laserChannelKey(int wavelength) const
{
    return QStringLiteral("%1/laserChannel").arg(wavelength);
}

QString OtdrDeviceFactory::amplifierChannelKey(int wavelength) const
{
    return QStringLiteral("%1/amplifierChannel").arg(wavelength);
}

// Names a whole map from pulse width to detector value, stored under "detector"; the single upper
// limit has its own key in maximumApdBiasKey().
QString OtdrDeviceFactory::apdBiasKey(int wavelength) const
{
    return QStringLiteral("%1/detector").arg(wavelength);
}

QString OtdrDeviceFactory::pulsePowerKey(int wavelength) const
{
    return QStringLiteral("%1/power").arg(wavelength);
}

QString OtdrDeviceFactory::recoveryTimeMapKey(int wavelength) const
{
    return QStringLiteral("%1/recoveryTimeMap").arg(wavelength);
}

QString OtdrDeviceFactory::maximumApdBiasKey(int wavelength) const
{
    return QStringLiteral("%1/maximumApdBias").arg(wavelength);
}

QString OtdrDeviceFactory::hiGainApdKey(int wavelength) const
{
    return QStringLiteral("%1/hiApdBias").arg(wavelength);
}

QString OtdrDeviceFactory::maximumConstantPowerKey(int wavelength) const
{
    return QStringLiteral("%1/maximumConstantPower").arg(wavelength);
}

QString OtdrDeviceFactory::minimumConstantPowerKey(int wavelength) const
{
    return QStringLiteral("%1/minimumConstantPower").arg(wavelength);
}

QString OtdrDeviceFactory::maximumPulsePowerKey(int wavelength) const
{
    return QStringLiteral("%1/maximumPulsePower").arg(wavelength);
}

QString OtdrDeviceFactory::minimumPulsePowerKey(int wavelength) const
{
    return QStringLiteral("%1/minimumPulsePower").arg(wavelength);
}

AbstractDevice* OtdrDeviceFactory::buildDevice(const Settings& settings)
{
    // A calibration file refused as a whole runs on the shipped one, as a
    // first run does; the file itself is left as it is.
    Settings own = settings;
    // The shipped file is expected beside the settings, in the directory the "path" key names: a
    // path of "/a" gives "/a/otdr.defaults". This comes before the device is made and any builder
    // reads a value.
    useShippedDefaults(own, settings.value(QStringLiteral("path")).toString() + QStringLiteral("/otdr.defaults"));
    auto* device = new OtdrDevice(settings);
    // Must precede the three builders, which read device->settings(): a rebuild after them would
    // leave the device on the old calibration until it is built again.
    generateSettings(device->settings());
    buildController(device);
    buildProcessors(device);
    buildDiagnostics(device);
    return device;
}

el::base::type::StoragePointer OtdrDeviceFactory::hostLoggingRepository() const
{
    return CorvaneApplication::sharedLoggingRepository();
}

// --- Default settings --------------------------------------------------------

void OtdrDeviceFactory::generateSettings(Settings settings)
{
    // Unless the application asks for a rebuild of this device's settings, the stored values stay
    // untouched.
    if (!TessaryApplication::rebuildDeviceSettings(DeviceName))
        return;
    CLOG(DEBUG, "device-otdr") << "regenerating settings...";

    // The host's keys are taken out before clear() and put back after it. A key that was absent
    // stays absent instead of coming back with an empty value.
    QList<QPair<QString, QVariant>> kept;
    for (const QString& key : HostKeys) {
        if (settings.contains(key))
            kept.append(qMakePair(key, settings.value(key)));
    }
    settings.clear();
    for (const auto& entry : qAsConst(kept))
        settings.setValue(entry.first, entry.second);

    settings.setList(QStringLiteral("config/modes"),
                     QList<QString>{QStringLiteral("singlemode"), QStringLiteral("multimode")});
    // These two lists decide which wavelengths buildController() sets up. It reads the two keys by
    // name and not "config/modes", so a further mode listed there brings no wavelengths to the
    // controller.
    settings.setList(QStringLiteral("config/wavelengths/singlemode"), QList<int>{1310, 1550});
    settings.setList(QStringLiteral("config/wavelengths/multimode"), QList<int>{850, 1300});
    settings.setValue(QStringLiteral("config/thermal/referenceTemperature"), 30.0);
    settings.setValue(QStringLiteral("config/thermal/slope"), 0.00132);

    writeModeSettings(settings, QStringLiteral("singlemode"), SinglemodePulseWidths, SinglemodeRanges,
                      SinglemodeResolutionRanges, SinglemodeResolutions);
    // The empty table gives resolution 1 to all 40 pairs of 5 pulse widths and 8 ranges.
    writeModeSettings(settings, QStringLiteral("multimode"), MultimodePulseWidths, MultimodeRanges,
                      MultimodeResolutionRanges, {});

    // Every wavelength listed above needs its defaults written here; one without them would be
    // read with channel -1 and logged as missing both channels.
    generateSettings850(settings);
    generateSettings1300(settings);
    generateSettings1310(settings);
    generateSettings1550(settings);

    settings.setList(QStringLiteral("liveFiber/bufferSizes"), LiveFiberBufferSizes);
    settings.setList(QStringLiteral("liveFiber/detectorSensitivities"), LiveFiberDetectorSensitivities);
    settings.setList(QStringLiteral("liveFiber/thresholds"), LiveFiberThresholds);
    settings.setList(QStringLiteral("liveFiber/coverageFactors"), LiveFiberCoverageFactors);
    settings.setValue(QStringLiteral("liveFiber/darkLevel"), DarkLevel);
    settings.setValue(QStringLiteral("liveFiber/darkNoise"), DarkNoise);
}

// In the defaults each of the four wavelengths has its own laser channel: 1550 has 0, 1310 has 1,
// 850 has 2 and 1300 has 3. The amplifier channel is shared by mode, 1 for multimode and 0 for
// single-mode.
void OtdrDeviceFactory::generateSettings850(Settings settings)
{
    writeDefaultWavelength(settings, 850, 2, 1, MultimodePulseWidths, 0.3f);
}

void OtdrDeviceFactory::generateSettings1300(Settings settings)
{
    writeDefaultWavelength(settings, 1300, 3, 1, MultimodePulseWidths, 0.5f);
}

void OtdrDeviceFactory::generateSettings1310(Settings settings)
{
    writeDefaultWavelength(settings, 1310, 1, 0, SinglemodePulseWidths, 0.8f);
}

void OtdrDeviceFactory::generateSettings1550(Settings settings)
{
    writeDefaultWavelength(settings, 1550, 0, 0, SinglemodePulseWidths, 0.8f);
}

// The wavelengths' defaults differ only in their channels, the pulse widths
// of their mode and the maximum pulse power.
void OtdrDeviceFactory::writeDefaultWavelength(const Settings& settings, int wavelength, int laserChannel,
                                               int amplifierChannel, const QList<int>& pulseWidths,
                                               float maximumPulsePower) const
{
    // The arguments go by position: the two zeros after the maximum bias are the maximum and
    // minimum constant power, and the last zero is the minimum pulse power.
    writeWavelengthSettings(settings, wavelength, laserChannel, amplifierChannel, DefaultHiGainApdBias,
                            constantMap(pulseWidths, DefaultDetector), constantMap(pulseWidths, DefaultPower),
                            constantMap(pulseWidths, DefaultRecoveryTime), DefaultMaximumApdBias, 0, 0,
                            maximumPulsePower, 0);
}

// Stores the eleven calibration entries of one wavelength, each under the key buildController()
// reads back. The detector, power and recovery entries are maps by pulse width, the others single
// values. A new entry needs its key method, a line here and a read in buildController().
void OtdrDeviceFactory::writeWavelengthSettings(Settings settings, int wavelength, int laserChannel,
                                                int amplifierChannel, float hiGainApdBias, const FloatMap& detector,
                                                const FloatMap& power, RecoveryTimes recoveryTimes,
                                                float maximumApdBias, float maximumConstantPower,
                                                float minimumConstantPower, float maximumPulsePower,
                                                float minimumPulsePower) const
{
    settings.setValue(laserChannelKey(wavelength), laserChannel);
    settings.setValue(amplifierChannelKey(wavelength), amplifierChannel);
    settings.setHash(apdBiasKey(wavelength), detector);
    settings.setHash(pulsePowerKey(wavelength), power);
    settings.setHash(recoveryTimeMapKey(wavelength), recoveryTimes);
    settings.setValue(maximumApdBiasKey(wavelength), maximumApdBias);
    settings.setValue(hiGainApdKey(wavelength), hiGainApdBias);
    settings.setValue(maximumConstantPowerKey(wavelength), maximumConstantPower);
    settings.setValue(minimumConstantPowerKey(wavelength), minimumConstantPower);
    settings.setValue(maximumPulsePowerKey(wavelength), maximumPulsePower);
    settings.setValue(minimumPulsePowerKey(wavelength), minimumPulsePower);
}

// --- Controller calibration ----------------------------------------------------

void OtdrDeviceFactory::buildController(OtdrDevice* device)
{
    const Settings settings = device->settings();
    auto* controller = new OtdrController(nullptr);

    auto* compensator = new LinearThermalCompensator(this);
    compensator->setReferenceTemperature(realValue(settings, QStringLiteral("config/thermal/referenceTemperature"), 30));
    // Without the key there is no compensation: the slope is 0, not the
    // compensator's own 1.
    compensator->setSlope(realValue(settings, QStringLiteral("config/thermal/slope"), 0));
    controller->setThermalCompensator(compensator);

    // The modes are joined because the controller's maps go by wavelength alone. A wavelength in
    // neither list gets no entry in any map, even if the file holds calibration for it.
    const QList<int> wavelengths = settings.list<int>(QStringLiteral("config/wavelengths/singlemode"))
                                   + settings.list<int>(QStringLiteral("config/wavelengths/multimode"));

    // One map per quantity, keyed by wavelength. They are filled in the loop and handed to the
    // controller whole afterwards.
    QHash<int, int> laserChannels;
    QHash<int, int> amplifierChannels;
    FloatMap maximumPulsePower;
    FloatMap minimumPulsePower;
    FloatMap maximumConstantPower;
    FloatMap minimumConstantPower;
    FloatMap maximumApdBias;
    FloatMap hiGainApd;
    OtdrConfiguration::RecoveryTimeMap recoveryTimes;
    OtdrConfiguration::InterpolatorMap detectorCurves;
    OtdrConfiguration::InterpolatorMap powerCurves;
    for (int wavelength : wavelengths) {
        laserChannels.insert(wavelength, channelValue(settings, laserChannelKey(wavelength)));
        amplifierChannels.insert(wavelength, channelValue(settings, amplifierChannelKey(wavelength)));
        checkChannel(settings, wavelength, laserChannelKey(wavelength), laserChannels.value(wavelength),
                     OtdrController::HighestLaserChannel, "laser");
        checkChannel(settings, wavelength, amplifierChannelKey(wavelength), amplifierChannels.value(wavelength),
                     OtdrController::HighestAmplifierChannel, "amplifier");
        // A missing limit reads as 0, while the high-gain value below falls back to 1.
        maximumPulsePower.insert(wavelength, realValue(settings, maximumPulsePowerKey(wavelength), 0));
        minimumPulsePower.insert(wavelength, realValue(settings, minimumPulsePowerKey(wavelength), 0));
        maximumConstantPower.insert(wavelength, realValue(settings, maximumConstantPowerKey(wavelength), 0));
        minimumConstantPower.insert(wavelength, realValue(settings, minimumConstantPowerKey(wavelength), 0));
        maximumApdBias.insert(wavelength, realValue(settings, maximumApdBiasKey(wavelength), 0));
        hiGainApd.insert(wavelength, realValue(settings, hiGainApdKey(wavelength), 1));
        // This entry and the two curves hold a value per pulse width inside each wavelength. With
        // the default settings the detector curve of 1310 has eight points, from 10 to 20000 ns,
        // all at 0.8.
        recoveryTimes.insert(wavelength, settings.hash<int, qint64>(recoveryTimeMapKey(wavelength)));
        detectorCurves.insert(wavelength, buildDetectorInterpolator(settings.hash<int, float>(apdBiasKey(wavelength))));
        powerCurves.insert(wavelength, buildPowerInterpolator(settings.hash<int, float>(pulsePowerKey(wavelength))));
    }

    controller->setLaserChannelMap(laserChannels);
    controller->setAmplifierChannelMap(amplifierChannels);
    controller->setMaximumPulsePowerMap(maximumPulsePower);
    controller->setMinimumPulsePowerMap(minimumPulsePower);
    controller->setMaximumConstantPowerMap(maximumConstantPower);
    controller->setMinimumConstantPowerMap(minimumConstantPower);
    controller->setMaximumApdBiasMap(maximumApdBias);
    controller->setHiGainApdMap(hiGainApd);
    controller->setRecoveryTimeMap(recoveryTimes);
    controller->setDetectorSensitivityInterpolators(detectorCurves);
    controller->setOutputPowerInterpolators(powerCurves);
    CLOG(DEBUG, "device-otdr") << "FACTORY LOADER 2";
    // Switched on whatever the file holds; a file without a slope gets no compensation through the
    // slope of 0 set above, not through this switch.
    controller->setThermalCompensationEnabled(true);
    // The device receives the controller only when its compensator, maps and curves are all in
    // place.
    device->setController(controller);
}

// --- Processing and diagnostics --------------------------------------------------

void OtdrDeviceFactory::buildProcessors(OtdrDevice* device)
{
    // The processor lives on the heap and the list holds only its owning pointer, so the raw
    // pointer given out below stays valid if the list grows. It ends when the destructor clears
    // the list.
    m_processors.push_back(std::make_unique<OtdrProcessor>());
    OtdrProcessor* processor = m_processors.back().get();
    // The module's converter reads 10 bits; a module with another converter
    // names its maximum code in its settings.
    processor->setConverterMaximum(realValue(device->settings(), QStringLiteral("config/converterMaximum"), 1023.0));
    addConfigurator(new MeanLocationConfigurator(processor, this), QStringLiteral("mean"));
    addConfigurator(new NegativeValueMethodConfigurator(processor, this), QStringLiteral("negative"));
    addConfigurator(new BaselineCutoffConfigurator(processor, this), QStringLiteral("baseline-cutoff"));
    addConfigurator(new LaunchLineConfigurator(processor, this), QStringLiteral("launch"));

    // One processor serves updates, aborts and finishes alike, so a configurator's change to it
    // applies to all three.
    auto* manager = new OtdrProcessorManager(nullptr);
    manager->setUpdateProcessor(processor);
    manager->setAbortProcessor(processor);
    manager->setFinishProcessor(processor);
    device->setProcessorManager(manager);
}

void OtdrDeviceFactory::addConfigurator(OtdrProcessorConfigurator* configurator, const QString& fileName)
{
    // Remembered through a guarded pointer so that the destructor can delete it ahead of the
    // processor it acts on.
    m_configurators.append(configurator);
    // The name completes the path handed to systemPath(): "mean" gives "/etc/tessary/debug/mean".
    configurator->addFilePath(systemPath(QStringLiteral("/etc/tessary/debug/") + fileName));
}

// The live-fibre detector gets its acquisitions and the receiver's dark
// level from the module's settings: without them it would make no
// acquisition and pass whatever light the fibre carries.
void OtdrDeviceFactory::buildDiagnostics(OtdrDevice* device)
{
    const Settings settings = device->settings();
    auto* liveFiber = new OtdrLiveFiberDetector(device);
    // These keys are the "liveFiber" ones that generateSettings() writes; the names are spelled
    // out in both places and must be changed together.
    liveFiber->setBufferSizes(settings.list<int>(QStringLiteral("liveFiber/bufferSizes")));
    liveFiber->setDetectorSensitivities(realList(settings, QStringLiteral("liveFiber/detectorSensitivities")));
    liveFiber->setThresholds(realList(settings, QStringLiteral("liveFiber/thresholds")));
    liveFiber->setCoverageFactors(realList(settings, QStringLiteral("liveFiber/coverageFactors")));
    liveFiber->setDarkLevel(realValue(settings, QStringLiteral("liveFiber/darkLevel"), 0));
    liveFiber->setDarkNoise(realValue(settings, QStringLiteral("liveFiber/darkNoise"), 0));
    auto* connector = new ConnectorChecker(device);
    // Both checks are made with the device as argument and handed over in one list, the live-fibre
    // check first.
    device->setDiagnostics({liveFiber, connector});
}

// Turns a map from pulse width to value into a curve with one point per entry. The map is walked
// in its own order, which need not be ascending, so points may be inserted out of order. An empty
// map gives a curve without points.
OtdrDeviceFactory::Curve OtdrDeviceFactory::buildPowerInterpolator(const FloatMap& map) const
{
    Curve curve;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        curve.insertPoint(it.key(), it.value());
    return curve;
}

// Detector values become a curve in the same way as power values, so a change to
// buildPowerInterpolator() reaches both.
OtdrDeviceFactory::Curve OtdrDeviceFactory::buildDetectorInterpolator(const FloatMap& map) const
{
    return buildPowerInterpolator(map);
}

} // namespace Tessary
