/*
 * Plans a grid of simulated OTDR measurements, puts them through scan and analysis, and compares
 * the events found with the fibre that was simulated. plan() crosses the wanted dimensions with
 * what Offers reports, keeps the rows that Filter accepts, and gathers them into groups that share
 * one set-up. Instrument::open() has to succeed before measure(), which gives the simulated module
 * the row's fibre, settles the APD bias, scans, and at the analysis stage filters and analyses the
 * trace. measurability() uses the other stages to learn what a set-up can show at all, and check()
 * turns an analysed trace into failures. Scanner, module and remembered bias are shared by
 * successive measurements, so these must run one after another.
 */
#include "AnalysisGrid.h"

#include "../../device/FakeOtdrDevice.h"
#include "../../tessary-device/OtdrChannelRig.h"

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/applet/otdr/TrendFilterTraceProcessor.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/core/plugin/IDeviceFactory.h"
#include "corvane/lib/device/otdr/processor/OtdrProcessorManager.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceAnalyzer.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "stand-ins/sim/SimScenario.h"
#include "tessary/lib/device/otdr/OtdrController.h"
#include "tessary/lib/device/otdr/OtdrDevice.h"
#include "tessary/lib/device/otdr/OtdrProcessor.h"
#include "tessary/lib/device/otdr/ThermalCompensator.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Corvane::TraceEvent;

namespace AnalysisGrid {

namespace {

// Five minutes for one wait. runUntil() starts a new timer on each call, so every scan, short ones
// included, and every analysis has this limit to itself.
constexpr int WaitLimitMs = 300000;
// The scenario's echoes come from reflections of this reflectance or more.
constexpr double EchoingReflectanceDb = -35.0;

// The demonstration fibre's values (attenuation, backscatter, group index
// per wavelength), with its splice, connector and bend taken out.
const Sim::OtdrScenario& demoFibre()
{
    // Built once, on the first call, and shared from then on. Code that needs a changed fibre
    // works on a copy, as measure() does, so that one row's connector or end never reaches the
    // next.
    static const Sim::OtdrScenario scenario = [] {
        Sim::OtdrScenario s = Sim::OtdrScenario::demo();
        s.fiber.events.clear();
        s.fiber.eventLossDbByWavelength.clear();
        s.fiber.frontReflectanceDb = -45.0;
        s.timeScale = 0.0;
        return s;
    }();
    return scenario;
}

double attenuation(int wavelength)
{
    return demoFibre().fiber.atWavelength(wavelength).attenuationDbPerKm;
}

// Six significant digits without trailing zeros, so 10.0 reads "10" and 0.05 reads "0.05".
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

QString fixed(double value, int decimals)
{
    return std::isnan(value) ? QStringLiteral("nan") : QString::number(value, 'f', decimals);
}

// The pulse's length along the fibre (half its round trip) in km.
double pulseKm(int pulseNs)
{
    return Corvane::AnalysisUtilities::pulseLength(pulseNs, demoFibre().fiber.indexOfRefraction) / 2.0;
}

// A connector counts whatever the fibre's end is like. A non-reflective end is NaN, which fails
// the comparison, so without a connector it gives false. An end of -14 dB gives true, one of -45
// dB false.
bool strongReflection(const Row& row)
{
    return row.connector || row.endDb >= EchoingReflectanceDb;
}

// The tolerance grows with the expected value b but never falls below 1e-6: it is 0.00155 for 1550
// and 0.000001 for 0.5. That absorbs the difference between a float range and the double read from
// a filter's text. NaN on either side gives false.
bool same(double a, double b)
{
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

// "on"/"yes"/"1"/"true" or their opposites; false for anything else.
bool readSwitch(const QString& text, bool* value)
{
    // Text that is neither leaves *value untouched, so the result has to be checked unless the
    // text was checked before.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("on") || t == QLatin1String("yes") || t == QLatin1String("1") || t == QLatin1String("true")) {
        *value = true;
        return true;
    }
    if (t == QLatin1String("off") || t == QLatin1String("no") || t == QLatin1String("0") || t == QLatin1String("false")) {
        *value = false;
        return true;
    }
    return false;
}

// A non-reflective end: NaN.
bool readEnd(const QString& text, double* value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("none") || t == QLatin1String("nonreflective")) {
        *value = NaN;
        return true;
    }
    // *value is written even when the text is no number, so only the returned flag tells whether
    // it can be used.
    bool ok = false;
    *value = t.toDouble(&ok);
    return ok;
}

// Runs @p loop until @p done or the limit; false when the limit came first.
bool runUntil(QEventLoop& loop, const bool& done)
{
    // The signal may have come before the loop runs. A quit() sent to a loop that is not running
    // is lost, so exec() would then sit until the limit although the work is over.
    if (done)
        return true;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(WaitLimitMs);
    loop.exec();
    // Both the awaited signal and the timer end the loop by quit(). Only the flag, which the
    // caller's slot sets through the reference, tells them apart.
    return done;
}

// Asks a device built from the shipped defaults what it offers, without
// hardware: a controller that opens without a module.
class OfflineController : public Tessary::OtdrController
{
public:
    bool open() override { return true; }
    bool reset() override { return true; }
    bool setPowered(bool) override { return true; }
    bool setEnabled(bool) override { return true; }
};

// The using declarations make the base's constructors and setup() available here, so that
// Offers::load() can build a device from a settings file and set it up itself.
class OfferingDevice : public Tessary::OtdrDevice
{
public:
    using OtdrDevice::OtdrDevice;
    using OtdrDevice::setup;
};

// The folder of the plug-in named at build time. calibrate() writes it into the settings from
// which the plug-in's factory builds its device.
QString devicePluginFolder()
{
    return QFileInfo(QStringLiteral(GRID_DEVICE_PLUGIN)).absolutePath();
}

} // namespace

// --- Rows ---------------------------------------------------------------------

QString Row::name() const
{
    // The words are the filter's keys, so most parts of a name can be given back to Filter::add().
    // The "(long)" mark is for reading only: a filter takes range=40 or range=long, not
    // range=40(long). A reflectionless row might read "pulse=100 wl=1310 range=10 length=2
    // end=none echo=off conn=off seed=1".
    QString text = QStringLiteral("pulse=%1 wl=%2 range=%3%4").arg(pulseNs).arg(wavelength).arg(number(rangeKm))
                       .arg(longRange ? QStringLiteral("(long)") : QString());
    if (!connected)
        return text + QStringLiteral(" connected=no seed=%1").arg(seed);
    return text
        + QStringLiteral(" length=%1 end=%2 echo=%3 conn=%4 seed=%5")
              .arg(number(lengthKm), std::isnan(endDb) ? QStringLiteral("none") : number(endDb),
                   echoes ? QStringLiteral("on") : QStringLiteral("off"),
                   connector ? QStringLiteral("on") : QStringLiteral("off"))
              .arg(seed);
}

// The loss that check() expects as the link loss: attenuation over the whole length plus the
// connector's own loss. At 0.2 dB/km, 10 km give 2.0 dB, and a connector adds ConnectorLossDb. The
// end's reflectance has no part in it.
double Row::fibreLossDb() const
{
    if (!connected)
        return 0.0;
    return attenuation(wavelength) * lengthKm + (connector ? ConnectorLossDb : 0.0);
}

// --- Filter -------------------------------------------------------------------

QStringList Filter::keys()
{
    return {QStringLiteral("pulse"), QStringLiteral("wl"), QStringLiteral("range"), QStringLiteral("length"),
            QStringLiteral("end"), QStringLiteral("echo"), QStringLiteral("conn"), QStringLiteral("connected"),
            QStringLiteral("seed")};
}

// Reads one clause such as "wl=1310,1550". Clauses with the same key add to one list of
// alternatives, while different keys narrow each other in accepts(). Values before an unreadable
// one are already stored when this returns false, so a filter whose add() failed no longer stands
// for what was asked.
bool Filter::add(const QString& clause, QString* error)
{
    // Without an equals sign the position is -1 and left(-1) returns the whole clause. A bare
    // "echo" would then pass as a known key, which is why the sign is tested beside the key below.
    const int equals = clause.indexOf(QLatin1Char('='));
    QString key = clause.left(equals).trimmed().toLower();
    if (key == QLatin1String("wavelength"))
        key = QStringLiteral("wl");
    if (equals < 0 || !keys().contains(key)) {
        *error = QStringLiteral("unknown filter \"%1\": KEY=VALUE[,VALUE...] with KEY one of %2")
                     .arg(clause, keys().join(QStringLiteral(", ")));
        return false;
    }
    // Empty parts are skipped, so "pulse=10,,30" names two values and "pulse=" names none, which
    // is an error rather than a filter that keeps nothing.
    const QStringList values = clause.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (values.isEmpty()) {
        *error = QStringLiteral("filter \"%1\" names no value").arg(clause);
        return false;
    }
    for (const QString& value : values) {
        bool ok = false;
        bool on = false;
        double real = 0.0;
        if (key == QLatin1String("echo") || key == QLatin1String("conn") || key == QLatin1String("connected"))
            ok = readSwitch(value, &on);
        else if (key == QLatin1String("end"))
            ok = readEnd(value, &real);
        else if (key == QLatin1String("range") && (value.trimmed() == QLatin1String("short")
                                                    || value.trimmed() == QLatin1String("long")))
            ok = true;
        else
            value.toDouble(&ok);
        if (!ok) {
            *error = QStringLiteral("filter \"%1\": \"%2\" cannot be read").arg(clause, value);
            return false;
        }
        // Kept as lower-case text, not as a number, because a key's values can be numbers or words
        // such as "none" and "long". accepts() reads them again and relies on this check having
        // passed.
        m_allowed[key].append(value.trimmed().toLower());
    }
    return true;
}

// A row has to match at least one value of every key that was given. With no clause added the loop
// does nothing and every row is accepted.
bool Filter::accepts(const Row& row) const
{
    for (auto it = m_allowed.cbegin(); it != m_allowed.cend(); ++it) {
        const QString& key = it.key();
        // A fibre's own dimensions leave out the rows without a fibre.
        const bool fibreKey = key == QLatin1String("length") || key == QLatin1String("end")
            || key == QLatin1String("echo") || key == QLatin1String("conn");
        if (fibreKey && !row.connected)
            return false;
        const bool any = std::any_of(it.value().cbegin(), it.value().cend(), [&](const QString& value) {
            bool on = false;
            double real = 0.0;
            if (key == QLatin1String("pulse"))
                return same(row.pulseNs, value.toDouble());
            if (key == QLatin1String("wl"))
                return same(row.wavelength, value.toDouble());
            if (key == QLatin1String("range")) {
                if (value == QLatin1String("short") || value == QLatin1String("long"))
                    return row.longRange == (value == QLatin1String("long"));
                return same(row.rangeKm, value.toDouble());
            }
            if (key == QLatin1String("length"))
                return same(row.lengthKm, value.toDouble());
            // NaN equals nothing, itself included, so "none" is matched by testing both sides for
            // NaN. A numeric value never matches a non-reflective row, since same() is false for
            // NaN.
            if (key == QLatin1String("end"))
                return readEnd(value, &real) && (std::isnan(real) ? std::isnan(row.endDb) : same(row.endDb, real));
            if (key == QLatin1String("seed"))
                return same(double(row.seed), value.toDouble());
            // The remaining keys are all switches, and add() stored only text that readSwitch()
            // understands, so its result needs no check here.
            readSwitch(value, &on);
            if (key == QLatin1String("echo"))
                return row.echoes == on;
            if (key == QLatin1String("conn"))
                return row.connector == on;
            return row.connected == on;
        });
        if (!any)
            return false;
    }
    return true;
}

// --- Offers -------------------------------------------------------------------

struct Offers::Private
{
    // Members are destroyed in reverse order, so the device goes before the folder that holds its
    // settings file. Keep the folder first.
    QTemporaryDir folder;
    std::unique_ptr<OfferingDevice> device;
};

Offers::Offers()
    : d(new Private)
{
}

Offers::~Offers() = default;

// The device works on a private copy of the defaults. QFile::copy() carries over the source's
// permissions, which may be read-only, so the copy is made writable for its owner. It also refuses
// to overwrite, so an Offers object can be loaded only once.
bool Offers::load(const QString& defaultsFile, QString* error)
{
    const QString file = d->folder.filePath(QStringLiteral("otdr.settings"));
    if (!d->folder.isValid() || !QFile::copy(defaultsFile, file)
        || !QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner)) {
        *error = QStringLiteral("cannot copy the device's defaults %1").arg(defaultsFile);
        return false;
    }
    d->device.reset(new OfferingDevice(Corvane::Settings(file)));
    d->device->setController(new OfflineController);
    if (!d->device->setup() || d->device->pulseWidths(Corvane::Singlemode).isEmpty()) {
        *error = QStringLiteral("the OTDR device offers nothing from %1").arg(defaultsFile);
        return false;
    }
    return true;
}

bool Offers::loadShipped(QString* error)
{
    return load(QStringLiteral(GRID_DEVICE_DEFAULTS), error);
}

// Sorted upwards because shortRange() and longRange() take the first range that is large enough,
// and longRange() takes the last as the largest. Without a loaded device the list is empty.
QList<float> Offers::ranges(int pulseNs) const
{
    QList<float> offered = d->device ? d->device->ranges(Corvane::Singlemode, pulseNs, QStringLiteral("km"))
                                     : QList<float>();
    std::sort(offered.begin(), offered.end());
    return offered;
}

// The first resolution offered for this pulse and range, or NaN when there is none. Callers test
// it with "> 0", which NaN fails as zero does.
float Offers::resolution(int pulseNs, float rangeKm) const
{
    return d->device ? d->device->resolutions(Corvane::Singlemode, pulseNs, rangeKm).value(0, NaN) : float(NaN);
}

QList<int> Offers::pulseWidths() const
{
    return d->device ? d->device->pulseWidths(Corvane::Singlemode) : QList<int>();
}

QList<int> Offers::wavelengths() const
{
    return d->device ? d->device->wavelengths(Corvane::Singlemode) : QList<int>();
}

// --- Plan ---------------------------------------------------------------------

int Plan::rowCount() const
{
    int count = 0;
    for (const Group& g : groups)
        count += g.rows.size();
    return count;
}

// The smallest offered range with room for the fibre, or 0 when none has it. The list has to be
// sorted upwards. With a pulseKm() of 1 km, a 10 km fibre needs 1.25 * (10 + 2) = 15 km, so offers
// of 5, 10, 20 and 40 give 20.
float shortRange(const QList<float>& offered, double lengthKm, int pulseNs)
{
    // The fibre, its end's fall (a whole pulse) and a quarter more.
    const double needed = 1.25 * (lengthKm + 2.0 * pulseKm(pulseNs));
    for (float range : offered) {
        if (range >= needed)
            return range;
    }
    return 0.0f;
}

// The first range at least four times the short one, else the largest offered if it is longer at
// all, else 0. For offers of 5, 10, 20 and 40, a short range of 5 gives 20, one of 20 gives 40
// because 80 is not offered, and one of 40 gives 0. A short range of 0 also gives 0, so a fibre
// without a short range has no long one.
float longRange(const QList<float>& offered, float shortKm)
{
    if (!(shortKm > 0.0f) || offered.isEmpty())
        return 0.0f;
    for (float range : offered) {
        if (range >= 4.0f * shortKm)
            return range;
    }
    return offered.last() > shortKm ? offered.last() : 0.0f;
}

// Crosses the dimensions with what the device offers. Rows that differ only in end, echoes and
// seed share a group, which are the three fields measurability() replaces, so one call of it
// speaks for the whole group. Rows the filter rejects vanish silently, while rows it keeps but
// that cannot or need not be measured are counted in result.dropped by reason.
Plan plan(const Offers& offers, const Dimensions& dimensions, const Filter& filter)
{
    Plan result;
    const QList<int> pulses = offers.pulseWidths();
    const QList<int> wavelengths = offers.wavelengths();
    // The rows of @p like's set-up that the filter keeps, left out for
    // @p reason.
    const auto drop = [&](const QString& reason, const Row& like) {
        // Walks the same ends, echoes and seeds as the main loop below, so the two must change
        // together. Echo rows without a strong reflection are counted here as well, under the
        // set-up's reason. A count of zero adds no entry, so a reason appears only when the filter
        // wanted such rows.
        int count = 0;
        for (double end : dimensions.endsDb) {
            for (bool echoes : {false, true}) {
                for (quint64 seed = 1; seed <= quint64(dimensions.seeds); ++seed) {
                    Row row = like;
                    row.endDb = end;
                    row.echoes = echoes;
                    row.seed = seed;
                    count += filter.accepts(row) ? 1 : 0;
                }
            }
        }
        if (count > 0)
            result.dropped[reason] += count;
    };
    for (int pulse : dimensions.pulses) {
        for (int wavelength : dimensions.wavelengths) {
            // Neither ranges nor rows can be worked out for such a combination, so the fibre rows
            // it would have had are only counted, for both range slots and both connector choices.
            // Its rows without a fibre are not counted.
            if (!pulses.contains(pulse) || !wavelengths.contains(wavelength)) {
                for (double length : dimensions.lengthsKm) {
                    for (int slot = 0; slot < 2; ++slot) {
                        for (bool connector : {false, true}) {
                            Row like;
                            like.pulseNs = pulse;
                            like.wavelength = wavelength;
                            like.longRange = slot == 1;
                            like.lengthKm = length;
                            like.connector = connector;
                            drop(QStringLiteral("pulse width or wavelength not offered"), like);
                        }
                    }
                }
                continue;
            }
            const QList<float> offered = offers.ranges(pulse);
            for (double length : dimensions.lengthsKm) {
                const float shortKm = shortRange(offered, length, pulse);
                // Slot 0 is the short range and slot 1 the long one. Either may be 0, which stands
                // for no such range.
                const float ranges[2] = {shortKm, longRange(offered, shortKm)};
                for (int slot = 0; slot < 2; ++slot) {
                    for (bool connector : {false, true}) {
                        Group group;
                        Row& setup = group.setup;
                        setup.pulseNs = pulse;
                        setup.wavelength = wavelength;
                        setup.rangeKm = ranges[slot];
                        setup.longRange = slot == 1;
                        setup.lengthKm = length;
                        setup.connector = connector;
                        // The set-up's range is 0 here, so a filter on a range in km, such as
                        // range=20, does not match these rows and they go uncounted. range=short
                        // and range=long still match, by the slot.
                        if (!(ranges[slot] > 0.0f)) {
                            drop(slot == 0 ? QStringLiteral("no offered range holds the fibre with room")
                                           : QStringLiteral("no longer range offered"),
                                 setup);
                            continue;
                        }
                        for (double end : dimensions.endsDb) {
                            for (bool echoes : {false, true}) {
                                for (quint64 seed = 1; seed <= quint64(dimensions.seeds); ++seed) {
                                    Row row = setup;
                                    row.endDb = end;
                                    row.echoes = echoes;
                                    row.seed = seed;
                                    if (!filter.accepts(row))
                                        continue;
                                    // Tested after the filter, so that the count covers only rows
                                    // that were asked for. The row's twin without echoes stays in
                                    // the plan and would give the same trace.
                                    if (echoes && !strongReflection(row)) {
                                        result.dropped[QStringLiteral(
                                            "echoes change nothing (no reflection of -35 dB or more)")] += 1;
                                        continue;
                                    }
                                    group.rows.append(row);
                                }
                            }
                        }
                        // The filter or the echo rule may have taken every row. An empty group
                        // would cost a set-up for nothing.
                        if (group.rows.isEmpty())
                            continue;
                        const float resolution = offers.resolution(pulse, setup.rangeKm);
                        // Range over resolution is roughly the number of samples in a trace,
                        // weighed by the rows plus two. A 20 km range at 0.002 km with 12 rows
                        // costs 10000 * 14 = 140000. A missing resolution, zero or NaN, counts as
                        // 1 so that the cost stays finite.
                        group.cost = double(setup.rangeKm) / double(resolution > 0.0f ? resolution : 1.0f)
                            * (group.rows.size() + 2);
                        result.groups.append(group);
                    }
                }
            }
            // Nothing plugged in: every offered range.
            for (float range : offered) {
                // Length, end, echoes and connector mean nothing without a fibre, so only the seed
                // varies within a group. This stands outside the loop over lengths, or each group
                // would appear once per length.
                Group group;
                group.setup.pulseNs = pulse;
                group.setup.wavelength = wavelength;
                group.setup.rangeKm = range;
                group.setup.connected = false;
                for (quint64 seed = 1; seed <= quint64(dimensions.seeds); ++seed) {
                    Row row = group.setup;
                    row.seed = seed;
                    if (filter.accepts(row))
                        group.rows.append(row);
                }
                if (group.rows.isEmpty())
                    continue;
                const float resolution = offers.resolution(pulse, range);
                group.cost = double(range) / double(resolution > 0.0f ? resolution : 1.0f) * group.rows.size();
                result.groups.append(group);
            }
        }
    }
    return result;
}

// --- Instrument ---------------------------------------------------------------

struct Instrument::Private
{
    // Holds the copied settings files. Declared first, so it is removed last, after the objects
    // built from those files.
    QTemporaryDir folder;
    Offers offers;
    OtdrChannelRig rig;
    QLibrary devicePlugin{QStringLiteral(GRID_DEVICE_PLUGIN)};
    // Created by the plug-in and deleted in the destructor, after everything that uses the
    // processor.
    QObject* deviceFactoryRoot = nullptr;
    // Not owned: it belongs to the plug-in's device and is valid only as long as the factory
    // lives.
    Tessary::OtdrProcessor* processor = nullptr;
    std::unique_ptr<FakeOtdrDevice> device;
    std::unique_ptr<Corvane::ManualOtdrScanner> scanner;
    std::unique_ptr<Corvane::TrendFilterTraceProcessor> trend;
    std::unique_ptr<Corvane::TraceAnalyzer> analyzer;
    bool open = false;
    bool refused = false; // the last scan's configuration was refused

    // Always returns false, so a method can record its reason and leave in one statement. A null
    // error is allowed here.
    bool fail(QString* error, const QString& reason)
    {
        if (error)
            *error = reason;
        return false;
    }

    // The OTDR device plug-in's factory builds its device from the shipped
    // defaults: its controller's calibration goes to the rig's controller,
    // and its processor (with the options the plug-in sets) is the one the
    // scans run through.
    bool calibrate(QString* error)
    {
        using InstanceFunction = QObject* (*)();
        // resolve() loads the library when needed and gives null if that fails. qobject_cast
        // passes null through, so the single check of factory covers a missing library, a missing
        // entry point and an object of another kind.
        const auto instance = reinterpret_cast<InstanceFunction>(devicePlugin.resolve("qt_plugin_instance"));
        deviceFactoryRoot = instance ? instance() : nullptr;
        auto* factory = qobject_cast<Corvane::IDeviceFactory*>(deviceFactoryRoot);
        if (!factory)
            return fail(error, QStringLiteral("the OTDR device plug-in %1 does not load: %2")
                                   .arg(devicePlugin.fileName(), devicePlugin.errorString()));
        const QString file = folder.filePath(QStringLiteral("otdr-device.settings"));
        if (!QFile::copy(QStringLiteral(GRID_DEVICE_DEFAULTS), file)
            || !QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner))
            return fail(error, QStringLiteral("cannot copy the device's defaults"));
        {
            // The block ends this settings object, after sync() has written the values out, before
            // another one is opened on the same file for the factory.
            Corvane::Settings settings(file);
            settings.setValue(QStringLiteral("path"), devicePluginFolder());
            settings.setValue(QStringLiteral("name"), QStringLiteral("otdr"));
            settings.sync();
        }
        if (!factory->create(Corvane::Settings(file)))
            return fail(error, QStringLiteral("the OTDR device plug-in builds no device"));
        // Each step yields null when the one before it did, so the check below covers a wrong
        // device type, a missing controller, a missing manager and a processor of another class.
        auto* shipped = qobject_cast<Tessary::OtdrDevice*>(factory->device());
        Tessary::OtdrController* source = shipped ? shipped->otdrController() : nullptr;
        Corvane::OtdrProcessorManager* manager = shipped ? shipped->processorManager() : nullptr;
        processor = manager ? dynamic_cast<Tessary::OtdrProcessor*>(manager->finishProcessor()) : nullptr;
        if (!source || !processor)
            return fail(error, QStringLiteral("the OTDR device plug-in's device has no controller or processor"));
        // The rig's controller drives the simulated module but takes its calibration from the
        // shipped device, table by table. A table added to the controller has to be copied here
        // too, or the scans run with whatever the rig's controller holds for it.
        Tessary::OtdrController* target = rig.controller.get();
        target->setLaserChannelMap(source->laserChannelMap());
        target->setAmplifierChannelMap(source->amplifierChannelMap());
        target->setMaximumPulsePowerMap(source->maximumPulsePowerMap());
        target->setMinimumPulsePowerMap(source->minimumPulsePowerMap());
        target->setMaximumConstantPowerMap(source->maximumConstantPowerMap());
        target->setMinimumConstantPowerMap(source->minimumConstantPowerMap());
        target->setMaximumApdBiasMap(source->maximumApdBiasMap());
        target->setHiGainApdMap(source->hiGainApdMap());
        target->setRecoveryTimeMap(source->recoveryTimeMap());
        target->setDetectorSensitivityInterpolators(source->detectorSensitivityInterpolators());
        target->setOutputPowerInterpolators(source->outputPowerInterpolators());
        // The rig's controller gets a compensator of its own with the same two values, so the two
        // controllers do not share one object. A compensator of another kind is not carried over,
        // and the rig's controller then keeps what it has.
        if (auto* linear = qobject_cast<Tessary::LinearThermalCompensator*>(source->thermalCompensator())) {
            auto* compensator = new Tessary::LinearThermalCompensator;
            compensator->setReferenceTemperature(linear->referenceTemperature());
            compensator->setSlope(linear->slope());
            target->setThermalCompensator(compensator);
        }
        target->setThermalCompensationEnabled(source->isThermalCompensationEnabled());
        return true;
    }

    // The applet's analyzer, as the applet makes it: by the plug-in's name
    // in the instrument's analysis folder, with the applet's thresholds.
    bool makeAnalyzer(QString* error)
    {
        if (Corvane::systemRoot().isEmpty())
            return fail(error, QStringLiteral("TESSARY_ROOT names no folder for the analysis plug-in"));
        const QString name = QFileInfo(QStringLiteral(GRID_ANALYSIS_PLUGIN)).fileName();
        // The loader finds plug-ins by name in its own folder, so the built plug-in is linked into
        // that place. QFile::link() does not replace an existing file, so an earlier link is
        // removed first. The result of remove() is ignored because there is often nothing to
        // remove.
        const QString placed = Corvane::OtdrAnalysisPluginLoader::pluginPath(name);
        QFile::remove(placed);
        if (!QDir().mkpath(QFileInfo(placed).absolutePath())
            || !QFile::link(QStringLiteral(GRID_ANALYSIS_PLUGIN), placed))
            return fail(error, QStringLiteral("cannot place the analysis plug-in at %1").arg(placed));
        Corvane::Settings applet(folder.filePath(QStringLiteral("otdr-applet.settings")));
        applet.setValue(QStringLiteral("analysisPlugin"), name);
        analyzer.reset(Corvane::OtdrAnalysisPluginLoader::createAnalyzer(applet));
        if (!analyzer)
            return fail(error, QStringLiteral("the analysis plug-in %1 gives no analyzer").arg(placed));
        return true;
    }

    // Runs one scan to its end and turns the device's signals into a return value. Whichever of
    // finished, aborted or error comes first ends the loop, and running out of time leaves ok
    // false. A scan that finishes with an empty trace also counts as failed.
    bool scan(Corvane::Trace* trace, QString* error)
    {
        bool done = false;
        bool ok = false;
        QString reason;
        QEventLoop loop;
        FakeOtdrDevice* otdr = device.get();
        const auto end = [&](bool success, const QString& why) {
            done = true;
            ok = success;
            reason = why;
            loop.quit();
        };
        const QMetaObject::Connection finished = QObject::connect(
            otdr, &Corvane::AbstractOtdrDevice::scanningFinished, &loop, [&] { end(true, QString()); });
        const QMetaObject::Connection aborted = QObject::connect(
            otdr, &Corvane::AbstractOtdrDevice::aborted, &loop, [&] { end(false, QStringLiteral("scan aborted")); });
        // Error 5: the scanner's configuration is refused before anything
        // is scanned.
        const QMetaObject::Connection failed = QObject::connect(
            otdr, &Corvane::AbstractOtdrDevice::errorOccured, &loop, [&](int code, const QString& message) {
                // The scanner's error bits are shown in hexadecimal, so a value of 20 reads 0x14.
                // lastRefused() and measurability() report this flag, and run() sorts failures by
                // it.
                refused = code == 5;
                end(false, refused ? QStringLiteral("configuration refused (errors 0x%1)")
                                         .arg(int(scanner->configurationErrors()), 0, 16)
                                   : QStringLiteral("scan error: ") + message);
            });
        // Cleared before start(), because the device may report a refusal while start() is still
        // running. In that case done is already set, and the test below keeps the precise reason
        // instead of the general one.
        refused = false;
        if (!otdr->start(trace) && !done)
            end(false, QStringLiteral("the scan does not start"));
        if (!runUntil(loop, done))
            reason = QStringLiteral("the scan did not finish in time");
        // The slots refer to this call's local variables, and the device outlives the call, so
        // later scans must not reach them.
        for (const QMetaObject::Connection& c : {finished, aborted, failed})
            QObject::disconnect(c);
        if (!ok && error)
            *error = reason;
        return ok && !trace->isEmpty();
    }

    // The controller raises the APD's bias on one laser at one pulse width
    // for every acquisition whose scan count falls below the one before, and
    // lowers it on the next: a trace there would depend on the scans before
    // it, and a set-up's own scan counts vary by a few. Each scan's bias is
    // set here instead. A set-up is probed once for whether its bias
    // alternates: a short scan, with fewer scans in it, between two scans of
    // the set-up. Where it does, one or two short scans (each with fewer
    // scans than the one before) toggle the bias before each of the set-up's
    // scans, which keeps it.
    static constexpr float ShortS = DurationS / 50.0f;
    // Scan counts have to fall from one short scan to the next for each to toggle the bias. If
    // DurationS were 10, the two would last 0.2 s and 0.1 s.
    static constexpr float ShorterS = DurationS / 100.0f;
    // Names the set-up to which the three values below belong, and is empty while no probe has
    // succeeded. Only the latest set-up is remembered, so rows that alternate between set-ups are
    // probed again each time.
    QString biasSetUp;
    bool biasAlternates = false;
    quint16 lowBias = 0;
    quint16 highBias = 0;

    quint16 activeBias() const { return rig.module ? rig.module->activeApdBias() : 0; }

    // Makes a scan only for its effect on the bias and throws the trace away. The full duration is
    // put back whether the scan succeeded or not, since the scanner is shared with measure()'s own
    // scan.
    bool scanOnce(QString* error, float durationS = DurationS)
    {
        Corvane::Trace trace;
        scanner->setDuration(durationS);
        const bool ok = scan(&trace, error);
        scanner->setDuration(DurationS);
        return ok;
    }

    // Leaves the bias where the coming full scan will keep it. The module must already hold the
    // row's scenario and the scanner its settings. For a new set-up the first full scan here is
    // also where a refused configuration shows up.
    bool holdBias(const QString& setUp, bool raised, QString* error)
    {
        if (setUp != biasSetUp) {
            // Cleared before the probe, so that a probe that fails half-way is not taken for a
            // finished one and the next call starts it again.
            biasSetUp.clear();
            if (!scanOnce(error))
                return false;
            const quint16 first = activeBias();
            if (!scanOnce(error, ShortS))
                return false;
            const quint16 second = activeBias();
            // Brings the scan count back up, so that the next short scan falls below it and
            // toggles again.
            if (!scanOnce(error))
                return false;
            biasSetUp = setUp;
            biasAlternates = first != second;
            // The probe may start at either bias, so the two readings are sorted rather than taken
            // as low and high in the order they came.
            lowBias = std::min(first, second);
            highBias = std::max(first, second);
        }
        if (!biasAlternates)
            return true;
        // Even a bias that is already right needs short scans, since the full scan keeps it only
        // when it follows a shorter one. With biases of 100 and 120, 120 wanted and 120 active,
        // the two scans go to 100 and back to 120. If 100 is active, one scan goes to 120.
        if (activeBias() == (raised ? highBias : lowBias))
            return scanOnce(error, ShortS) && scanOnce(error, ShorterS);
        return scanOnce(error, ShortS);
    }

    // Waits for the analyzer in the way scan() waits for the device, and also copes with a
    // finished signal sent from within analyze(). run() recognises the two failure texts by how
    // they begin, so rewording them changes how failures are sorted.
    bool analyse(Corvane::Trace* trace, QString* error)
    {
        bool done = false;
        bool ok = false;
        QEventLoop loop;
        const QMetaObject::Connection finished =
            QObject::connect(analyzer.get(), &Corvane::TraceAnalyzer::finished, &loop, [&](Corvane::Trace*, bool success) {
                done = true;
                ok = success;
                loop.quit();
            });
        analyzer->analyze(trace);
        const bool inTime = runUntil(loop, done);
        QObject::disconnect(finished);
        if (!ok && error) {
            *error = !inTime ? QStringLiteral("the analysis did not finish in time")
                             : QStringLiteral("the analysis refused the trace: ") + analyzer->failureReason();
        }
        return ok;
    }
};

Instrument::Instrument()
    : d(new Private)
{
}

Instrument::~Instrument()
{
    // The device goes first because it uses the scanner, the rig's controller and, through its
    // manager, the plug-in's processor. Each of those must outlive it.
    d->device.reset();
    d->scanner.reset();
    d->rig.clear();
    d->analyzer.reset();
    // The device plug-in's factory goes with its device and processor.
    delete d->deviceFactoryRoot;
}

bool Instrument::lastRefused() const
{
    return d->refused;
}

quint16 Instrument::lastApdBias() const
{
    return d->activeBias();
}

const Offers& Instrument::offers() const
{
    return d->offers;
}

// Each step builds on the one before: offers supply the resolution, the rig supplies the
// controller that calibrate() fills in, and the device needs that controller and the processor.
// The open flag is set only at the very end, so after a failure measure() refuses to work. Once
// open, further calls do nothing.
bool Instrument::open(QString* error)
{
    if (d->open)
        return true;
    if (!d->folder.isValid())
        return d->fail(error, QStringLiteral("no temporary folder"));
    if (!d->offers.loadShipped(error))
        return false;
    QString failure;
    if (!d->rig.connect(demoFibre(), &failure))
        return d->fail(error, QStringLiteral("the simulated module: ") + failure);
    if (!d->calibrate(error))
        return false;

    d->device.reset(new FakeOtdrDevice(d->rig.controller.get()));
    // One processor serves updates, aborted scans and finished scans alike, so whichever way a
    // scan ends its data passes through the options the plug-in set.
    auto* manager = new Corvane::OtdrProcessorManager;
    manager->setUpdateProcessor(d->processor);
    manager->setAbortProcessor(d->processor);
    manager->setFinishProcessor(d->processor);
    d->device->setProcessorManager(manager);
    d->device->wakeup();

    // These settings hold for every row. measure() changes only wavelength, pulse width, range and
    // resolution, and scanOnce() changes the duration and puts it back.
    d->scanner.reset(new Corvane::ManualOtdrScanner);
    d->scanner->setDuration(DurationS);
    d->scanner->setLaunchDistance(0.0f);
    d->scanner->setRealtime(false);
    d->scanner->setUpdatesEnabled(false);
    // The fibre as the user describes it: the simulated fibre's group index
    // and backscatter coefficients.
    Corvane::Fiber fiber(Corvane::Singlemode);
    // Only these two wavelengths get the simulated fibre's values. Measuring at another one needs
    // it added here, or the scanner's fibre keeps its own defaults for it.
    for (int wavelength : {1310, 1550}) {
        const Tessary::Sim::FiberScenario at = demoFibre().fiber.atWavelength(wavelength);
        fiber.setIor(wavelength, float(at.indexOfRefraction));
        fiber.setBackscatter(wavelength, float(at.backscatterDb));
    }
    d->scanner->setFiber(fiber);
    // A complete starting configuration for the moment the device takes the scanner. measure()
    // replaces all four values for each row.
    d->scanner->setWavelength(1310);
    d->scanner->setPulseWidth(100);
    d->scanner->setRange(10.0f);
    d->scanner->setResolution(d->offers.resolution(100, 10.0f));
    if (!d->device->setScanner(d->scanner.get()))
        return d->fail(error, QStringLiteral("the device takes no scanner"));

    // The trend filter as the OTDR applet tunes it.
    d->trend.reset(new Corvane::TrendFilterTraceProcessor);
    d->trend->filter()->lambda = 0.01;
    d->trend->filter()->lambdaF = 0.01f;
    d->trend->filter()->maxIterations = 80;

    if (!d->makeAnalyzer(error))
        return false;
    d->open = true;
    return true;
}

// Simulates the row's fibre and measures it as far as the stage asks. NoiselessScan drops the
// noise, SteadyScan drops the noise and the receiver's recovery, and Scan keeps both; these return
// the trace as scanned. Only the Analysis stage goes on to the trend filter and the analyzer.
bool Instrument::measure(const Row& row, Corvane::Trace* trace, QString* error, Stage stage)
{
    const bool noiseless = stage == Stage::NoiselessScan || stage == Stage::SteadyScan;
    if (!d->open)
        return d->fail(error, QStringLiteral("the instrument is not open"));
    // A fresh copy for each row, so connectors appended below do not pile up and a noiseless stage
    // does not silence the next one.
    Sim::OtdrScenario scenario = demoFibre();
    Tessary::Sim::FiberScenario& fibre = scenario.fiber;
    scenario.connected = row.connected;
    scenario.seed = row.seed;
    if (noiseless)
        scenario.noise = 0.0;
    if (stage == Stage::SteadyScan) {
        scenario.recoveryLevel = 0.0;
        scenario.recoverySlowLevel = 0.0;
        scenario.recoveryWanderDb = 0.0;
    }
    fibre.lengthKm = row.connected ? row.lengthKm : 0.0;
    fibre.endReflectanceDb = row.endDb;
    fibre.echoes = row.echoes;
    if (row.connected && row.connector)
        fibre.events.append(
            Tessary::Sim::FiberEvent{ConnectorShare * row.lengthKm, ConnectorLossDb, ConnectorReflectanceDb});
    // Set before any scanning, so that the bias probe and the short scans see the same fibre as
    // the scan that counts.
    d->rig.module->setScenario(scenario);

    const float resolution = d->offers.resolution(row.pulseNs, row.rangeKm);
    if (!(resolution > 0.0f))
        return d->fail(error, QStringLiteral("no resolution offered"));
    d->scanner->setWavelength(row.wavelength);
    d->scanner->setPulseWidth(row.pulseNs);
    d->scanner->setRange(row.rangeKm);
    d->scanner->setResolution(resolution);
    // Odd seeds are measured at the raised bias where it alternates.
    const bool raised = stage == Stage::Analysis && row.seed % 2 == 1;
    // Only what the probe depends on goes into the key. Fibre length, end, connector and seed are
    // left out, so rows that differ in those share one probe. Stages other than Analysis ask for
    // the low bias, which keeps their traces comparable with each other.
    const QString setUp =
        QStringLiteral("%1 ns %2 nm %3 km").arg(row.pulseNs).arg(row.wavelength).arg(double(row.rangeKm));
    if (!d->holdBias(setUp, raised, error) || !d->scan(trace, error))
        return false;
    // Checks after the scan that the bias really was the one asked for. Otherwise the trace would
    // depend on the scans made before it, and a row would not repeat.
    if (d->biasAlternates && d->activeBias() != (raised ? d->highBias : d->lowBias))
        return d->fail(error, QStringLiteral("the APD bias was not held"));
    if (stage != Stage::Analysis)
        return true;
    d->trend->process(trace);
    return d->analyse(trace, error);
}

// Judges a set-up from three scans: a noiseless one for the backscatter level at the fibre's end,
// a steady one for what of the link loss can be seen, and a noisy one for the noise floor. A
// non-reflective end without echoes is used, so that the level is backscatter alone. A scan that
// fails leaves its text in result.error and ends the judgement early.
Measurability Instrument::measurability(const Row& setup, double marginDb)
{
    Measurability result;
    Row row = setup;
    row.endDb = NaN;
    row.echoes = false;
    row.seed = 1;
    Corvane::Trace clean;
    if (!measure(row, &clean, &result.error, Stage::NoiselessScan)) {
        result.refused = d->refused;
        return result;
    }
    // Without a fibre there is no level to compare, so a scan that works is enough.
    if (!row.connected) {
        result.measurable = true;
        return result;
    }
    const double pulse = double(Corvane::AnalysisUtilities::halfPulseLength(&clean));
    const double step = double(clean.resolution());
    // A point two pulses and four samples ahead of the end, clear of the end's fall. For 10 km, a
    // pulse of 0.1 km and a step of 0.01 km it lies at 9.76 km. The level there is carried on to
    // the end by the attenuation of the last 0.24 km. It is used only when it also lies two pulses
    // beyond the launch, which a 0.3 km fibre with its 0.06 km does not reach.
    const double before = row.lengthKm - 2.0 * pulse - 4.0 * step;
    if (before >= 2.0 * pulse) {
        result.levelDb = double(clean.power(float(before))) - attenuation(row.wavelength) * (row.lengthKm - before);
    } else {
        // The fibre lies within the launch's pulse: its light is the trace's
        // highest level over it.
        const int last = std::min(clean.size() - 1, clean.indexOf(float(row.lengthKm)));
        result.levelDb = -std::numeric_limits<double>::infinity();
        for (int i = 0; i <= last; ++i)
            result.levelDb = std::max(result.levelDb, double(clean.at(i)));
        // The highest level is taken as the level at the start, so the attenuation of the whole
        // length comes off.
        result.levelDb -= attenuation(row.wavelength) * row.lengthKm;
    }
    Corvane::Trace steady;
    if (!measure(row, &steady, &result.error, Stage::SteadyScan))
        return result;
    result.linkLoss = linkLossShown(row, clean, steady);
    Corvane::Trace noisy;
    if (!measure(row, &noisy, &result.error, Stage::Scan))
        return result;
    result.floorDb = double(noisy.noiseFloor());
    // With a level of -20 dB, a floor of -30 dB and a margin of 6 dB the set-up is measurable, as
    // 10 is at least 6. A NaN in either level makes it not measurable.
    result.measurable = result.levelDb - result.floorDb >= marginDb;
    return result;
}

Outcome Instrument::run(const Row& row)
{
    Corvane::Trace trace;
    QString error;
    if (!measure(row, &trace, &error)) {
        Outcome outcome;
        // The order matters. A refused configuration is known by its flag, whatever its text, and
        // "the analysis refused" has to be tested before the shorter "the analysis", which matches
        // it as well. Everything else counts as a scan failure.
        const QString kind = d->refused                                        ? QStringLiteral("scan refused")
            : error.startsWith(QLatin1String("the analysis refused"))          ? QStringLiteral("analysis refused")
            : error.startsWith(QLatin1String("the analysis"))                  ? QStringLiteral("analysis")
                                                                               : QStringLiteral("scan");
        outcome.failures.append({kind, error});
        outcome.read = describeEvents(trace);
        return outcome;
    }
    return check(row, trace);
}

// --- Checks -------------------------------------------------------------------

QString describeEvents(const Corvane::Trace& trace)
{
    // Gives one short text per event in table order, for example "[launch 0.0000 loss nan; refl
    // 4.0000 loss 0.300 R -40.0; END 10.0000 R -14.0]". A table without events gives "[]".
    QStringList parts;
    for (const TraceEvent* e : trace.eventTable()->toList()) {
        QString kind;
        switch (e->placement()) {
        case TraceEvent::Initial:
            kind = QStringLiteral("launch");
            break;
        case TraceEvent::EndOfFiber:
            kind = QStringLiteral("END");
            break;
        case TraceEvent::OutOfRange:
            kind = QStringLiteral("OUT-OF-RANGE");
            break;
        default:
            kind = e->type() == TraceEvent::Nonreflective ? QStringLiteral("splice") : QStringLiteral("refl");
            break;
        }
        QString text = QStringLiteral("%1 %2").arg(kind, fixed(e->location(), 4));
        // An end without a loss is normal and leaves the loss out. At any other event a missing
        // loss is printed as "nan", so that it can be seen.
        if (!std::isnan(e->loss()) || e->placement() != TraceEvent::EndOfFiber)
            text += QStringLiteral(" loss %1").arg(fixed(e->loss(), 3));
        if (!std::isnan(e->reflectance()))
            text += QStringLiteral(" R %1").arg(fixed(e->reflectance(), 1));
        parts.append(text);
    }
    return QStringLiteral("[%1]").arg(parts.join(QStringLiteral("; ")));
}

// Decides from two noise-free scans whether a reader of the trace could find the link loss. It
// looks for stretches of undisturbed backscatter on each side of the connector. The traces are
// compared index by index, so both must come from the same range and resolution.
LinkLoss linkLossShown(const Row& row, const Corvane::Trace& clean, const Corvane::Trace& steady)
{
    const int n = std::min(clean.size(), steady.size());
    if (!row.connected || n == 0)
        return LinkLoss::NotShown;
    const double pulse = double(Corvane::AnalysisUtilities::halfPulseLength(&clean));
    const double step = double(clean.resolution());
    const double connectorKm = row.connector ? ConnectorShare * row.lengthKm : NaN;
    // Within this of the trace's top a sample is taken as held at the limit;
    // a recovery this far above the steady receiver's shifts a level read
    // well within the tolerance.
    constexpr double limitDb = 0.05;
    constexpr double recoveryDb = 0.1;
    double top = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        top = std::max(top, double(clean.at(i)));
    // Tells whether a sample is usable backscatter: outside every pulse, below the level at which
    // the receiver is held, and close to what the steady receiver reads. With a pulse of 0.1 km, a
    // step of 0.01 km, a connector at 4 km and the end at 10 km, the places up to 0.12, between
    // 3.98 and 4.12, and beyond 9.98 km are ruled out.
    const auto plain = [&](int i) {
        const double z = double(clean.locationOf(i));
        const double level = double(clean.at(i));
        // A reflection lasts the pulse's length from its place on; the
        // backscatter before the end falls from the end on.
        const bool inPulse = z < pulse + 2.0 * step || z > row.lengthKm - 2.0 * step
            || (row.connector && z > connectorKm - 2.0 * step && z < connectorKm + pulse + 2.0 * step);
        return !inPulse && level < top - limitDb && std::fabs(level - double(steady.at(i))) <= recoveryDb;
    };
    // Which side of the connector has a usable stretch. Without a connector every stretch counts
    // as after.
    bool before = false;
    bool after = false;
    for (int i = 0; i < n;) {
        if (!plain(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < n && plain(j + 1))
            ++j;
        const double from = double(clean.locationOf(i));
        const double to = double(clean.locationOf(j));
        // A stretch needs both enough samples and at least a pulse's length. Samples around the
        // connector are never plain, so a stretch lies wholly on one side of it and its last place
        // is enough to tell which.
        if (j - i + 1 >= LinkStretchSamples && to - from >= pulse) {
            if (row.connector && to < connectorKm)
                before = true;
            else
                after = true;
        }
        i = j + 1;
    }
    // Nothing usable behind the connector means that the loss up to the end cannot be read, even
    // if the fibre before it shows. If only the stretch before is missing, the fibre's loss can be
    // read but the connector's cannot.
    if (!after)
        return LinkLoss::NotShown;
    return row.connector && !before ? LinkLoss::ConnectorHidden : LinkLoss::Shown;
}

// Compares the analysed events with the row's true fibre and gathers every failure instead of
// stopping at the first. It reads row.linkLoss to know how strict to be, and plan() does not set
// that field, so it has to be filled in from measurability() beforehand.
Outcome check(const Row& row, const Corvane::Trace& trace)
{
    Outcome outcome;
    const auto failed = [&](const char* kind, const QString& text) {
        outcome.failures.append({QString::fromLatin1(kind), text});
    };
    const Corvane::EventTable* table = trace.eventTable();
    const QList<TraceEvent*> events = table->toList();
    const TraceEvent* end = table->endOfFiber();
    const double pulse = double(Corvane::AnalysisUtilities::halfPulseLength(&trace));
    const double step = double(trace.resolution());
    // One pulse plus one sample: with 0.01 km and 0.001 km an end may lie up to 0.011 km off on
    // either side. The negated comparison below also fails an end whose place is NaN.
    const double tolerance = pulse + step;
    const double link = double(trace.linkInfo()->loss());

    if (!end) {
        failed("no end", QStringLiteral("no end (true %1 km)").arg(fixed(row.endKm(), 4)));
    } else if (!(std::fabs(double(end->location()) - row.endKm()) <= tolerance)) {
        failed("end place", QStringLiteral("end at %1 km, true %2 +- %3")
                                .arg(fixed(end->location(), 4), fixed(row.endKm(), 4), fixed(tolerance, 4)));
    }
    // A connector whose loss the noise-free trace does not show (no
    // backscatter on one side of it) may have no measurement.
    const auto atHiddenConnector = [&](const TraceEvent* e) {
        return row.connector && row.linkLoss != LinkLoss::Shown
            && std::fabs(double(e->location()) - ConnectorShare * row.lengthKm) <= tolerance;
    };
    int after = 0;
    int outOfRange = 0;
    QStringList badLosses;
    QStringList badReflectances;
    for (const TraceEvent* e : events) {
        // No reflection returns more light than reaches it.
        if (e->reflectance() > 0.0f)
            badReflectances.append(QStringLiteral("%1 dB at %2 km").arg(fixed(e->reflectance(), 1), fixed(e->location(), 4)));
        if (end && e->location() > end->location())
            ++after;
        // The end itself and out-of-range events need no loss. Elsewhere the negated test catches
        // both negative and NaN losses, and only NaN is forgiven at a hidden connector. A negative
        // loss there still fails.
        if (e->placement() == TraceEvent::OutOfRange)
            ++outOfRange;
        else if (e != end && !(e->loss() >= 0.0f) && !(std::isnan(e->loss()) && atHiddenConnector(e)))
            badLosses.append(QStringLiteral("%1 at %2 km").arg(fixed(e->loss(), 4), fixed(e->location(), 4)));
    }
    if (after > 0)
        failed("after end", QStringLiteral("%1 event(s) after the end").arg(after));
    if (!badLosses.isEmpty())
        failed("bad loss", QStringLiteral("loss %1").arg(badLosses.join(QStringLiteral(", "))));
    if (!badReflectances.isEmpty())
        failed("bad reflectance", QStringLiteral("reflectance %1").arg(badReflectances.join(QStringLiteral(", "))));
    if (outOfRange > 0)
        failed("out of range", QStringLiteral("out of range at %1 km in a range of %2 km")
                                   .arg(fixed(events.last()->location(), 3), number(row.rangeKm)));
    if (row.connected) {
        // With 3.8 dB in all and a connector of 0.3 dB, the link loss without the connector is 3.5
        // dB. Without a connector the two values are the same.
        const double whole = row.fibreLossDb();
        const double hidden = row.connector ? whole - ConnectorLossDb : whole;
        const auto near = [link](double loss) { return std::fabs(link - loss) <= LinkLossToleranceDb; };
        // The less the trace shows, the more is accepted: the full loss only, then also the loss
        // without the connector, then also no value at all. near() is false for NaN, so a missing
        // link loss fails in the first two cases.
        switch (row.linkLoss) {
        case LinkLoss::Shown:
            if (!near(whole))
                failed("link loss", QStringLiteral("link loss %1 dB, true %2").arg(fixed(link, 3), fixed(whole, 3)));
            break;
        case LinkLoss::ConnectorHidden:
            if (!near(whole) && !near(hidden))
                failed("link loss", QStringLiteral("link loss %1 dB, true %2 (%3 without the hidden connector)")
                                        .arg(fixed(link, 3), fixed(whole, 3), fixed(hidden, 3)));
            break;
        case LinkLoss::NotShown:
            if (!std::isnan(link) && !near(whole) && !near(hidden))
                failed("link loss", QStringLiteral("link loss %1 dB where the trace shows none, true %2")
                                        .arg(fixed(link, 3), fixed(whole, 3)));
            break;
        }
    }

    // Filled in for passing rows too, so that what was read can be reported either way.
    outcome.read = QStringLiteral("end %1 km, link loss %2 dB, %3 events %4")
                       .arg(end ? fixed(end->location(), 4) : QStringLiteral("none"), fixed(link, 3))
                       .arg(events.size())
                       .arg(describeEvents(trace));
    return outcome;
}

} // namespace AnalysisGrid
