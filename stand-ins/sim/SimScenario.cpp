/*
 * Turns an ini file into a checked OtdrScenario for the simulated module. load() gathers settings
 * into a local scenario, remembers the first key that names no number, then passes the result
 * through the range checks, and assigns it to the caller only when both steps succeed. demo()
 * loads the built-in resource through the same path, and fromEnvironment() starts from that, then
 * lets environment variables replace the scenario and its time scale.
 */
#include "stand-ins/sim/SimScenario.h"

#include "corvane/lib/core/IniCodec.h"
#include "corvane/lib/core/util/Saturating.h"

#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <cmath>
#include <limits>

namespace Sim {

namespace {

// Returns false whatever happens, so a caller can report and leave in one statement; a null error
// just drops the reason.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Both bounds are inclusive. Keep the test in this positive form: written as "not below and not
// above" it would let NaN through, and load() marks unreadable numbers with NaN.
bool within(double value, double low, double high)
{
    return value >= low && value <= high; // false for NaN
}

// A reflectance is NaN (none) or a level in dB.
bool reflectance(double value)
{
    // Since NaN passes here, an unreadable reflectance is not caught by the range check; load()
    // rejects it through badKey instead.
    return std::isnan(value) || within(value, -100.0, 0.0);
}

bool wavelength(int nanometres)
{
    return nanometres > 0 && nanometres <= 10000;
}

/// The first value of @p s out of its range, named as the file names it;
/// empty when every value is in range.
QString outOfRange(const OtdrScenario& s)
{
    const Tessary::Sim::FiberScenario& f = s.fiber;
    if (!within(f.lengthKm, 0.0, 500.0))
        return QStringLiteral("fiber/lengthKm");
    if (!within(f.indexOfRefraction, 1.0, 2.0))
        return QStringLiteral("fiber/groupIndex");
    if (!reflectance(f.frontReflectanceDb))
        return QStringLiteral("fiber/frontReflectance");
    if (!reflectance(f.endReflectanceDb))
        return QStringLiteral("fiber/endReflectance");
    // A QHash has no fixed order, so when several wavelengths are bad, which one gets named can
    // vary.
    for (auto it = f.attenuationByWavelength.cbegin(); it != f.attenuationByWavelength.cend(); ++it) {
        if (!wavelength(it.key()) || !within(it.value(), 0.0, 100.0))
            return QStringLiteral("attenuation/%1").arg(it.key());
    }
    for (auto it = f.backscatterByWavelength.cbegin(); it != f.backscatterByWavelength.cend(); ++it) {
        if (!wavelength(it.key()) || !within(it.value(), -150.0, 0.0))
            return QStringLiteral("backscatter/%1").arg(it.key());
    }
    for (int i = 0; i < f.events.size(); ++i) {
        const Tessary::Sim::FiberEvent& e = f.events.at(i);
        // Messages count events from 1 while the list counts from 0: the event at index 0 is
        // reported as "event 1".
        if (!within(e.distanceKm, 0.0, 500.0) || !within(e.lossDb, -100.0, 100.0) || !reflectance(e.reflectanceDb))
            return QStringLiteral("event %1").arg(i + 1);
        // Keyed by the event's index in f.events; an event without losses per wavelength yields an
        // empty hash and the loop is skipped.
        const QHash<int, double> losses = f.eventLossDbByWavelength.value(i);
        for (auto it = losses.cbegin(); it != losses.cend(); ++it) {
            if (!wavelength(it.key()) || !within(it.value(), -100.0, 100.0))
                return QStringLiteral("event %1: loss%2").arg(i + 1).arg(it.key());
        }
    }
    for (auto it = s.laserWavelengths.cbegin(); it != s.laserWavelengths.cend(); ++it) {
        if (it.key() < 0 || !wavelength(it.value()))
            return QStringLiteral("lasers/%1").arg(it.key());
    }
    if (!within(s.temperature, -100.0, 200.0))
        return QStringLiteral("receiver/temperature");
    // Must come before the shift below, which is undefined for a negative or too large count. With
    // 10 bits adcMax is 1023, the ceiling for dark, noise and live light.
    if (s.adcBits < 1 || s.adcBits > 24)
        return QStringLiteral("receiver/adcBits");
    const double adcMax = double((1 << s.adcBits) - 1);
    if (!within(s.dark, 0.0, adcMax))
        return QStringLiteral("receiver/dark");
    if (!within(s.noise, 0.0, adcMax))
        return QStringLiteral("receiver/noise");
    if (!within(s.apdGain, 0.0, 1e6))
        return QStringLiteral("receiver/apdGain");
    if (!within(s.signal, 0.0, 1e9))
        return QStringLiteral("receiver/signal");
    if (!within(s.liveLight, 0.0, adcMax))
        return QStringLiteral("receiver/liveLight");
    if (!within(s.recoveryLevel, 0.0, 1.0))
        return QStringLiteral("receiver/recoveryLevel");
    if (!within(s.recoveryNs, 0.0, 1e9))
        return QStringLiteral("receiver/recoveryNs");
    if (!within(s.recoverySlowLevel, 0.0, 1.0))
        return QStringLiteral("receiver/recoverySlowLevel");
    if (!within(s.recoverySlowNs, 0.0, 1e9))
        return QStringLiteral("receiver/recoverySlowNs");
    if (!within(s.recoveryWanderDb, 0.0, 10.0))
        return QStringLiteral("receiver/recoveryWander");
    if (!within(s.timeScale, 0.0, 1e6))
        return QStringLiteral("receiver/timeScale");
    return QString();
}

/// A key that names a number: a wavelength, a laser channel.
bool numberKey(const QString& key, int* number)
{
    bool ok = false;
    *number = key.toInt(&ok);
    return ok;
}

} // namespace

bool OtdrScenario::load(const QString& path, OtdrScenario& scenario, QString* error)
{
    // A leading colon names a Qt resource and skips this check. For ordinary files it is needed
    // because QSettings reports no error for a missing file, which would then load as a scenario
    // made of fallbacks.
    if (!path.startsWith(QLatin1Char(':')) && !QFileInfo(path).isReadable())
        return fail(error, QStringLiteral("cannot read scenario %1").arg(path));
    // Read as settings files are read: a value that cannot be read is left
    // out, and the file is never read beyond what a settings file holds.
    QSettings ini(path, Corvane::Ini::settingsFormat());
    if (ini.status() != QSettings::NoError)
        return fail(error, QStringLiteral("malformed scenario %1").arg(path));
    OtdrScenario s;
    Tessary::Sim::FiberScenario& f = s.fiber;
    // Events and launch level that a new scenario may start with must not mix with what the file
    // describes.
    f.events.clear();
    f.launchLevelDb = 0.0;
    // The first key whose value or name is no number.
    QString badKey;
    // A missing key gives the fallback; a present but unreadable one gives NaN and is noted if it
    // is the first. Reading goes on and the failure is reported once at the end. Inside an open
    // group the key is relative, so the group is put in front: "1310" becomes "attenuation/1310".
    const auto number = [&ini, &badKey](const QString& key, double fallback) {
        bool ok = false;
        const double result = ini.value(key, fallback).toDouble(&ok);
        if (ok)
            return result;
        if (badKey.isEmpty())
            badKey = ini.group().isEmpty() ? key : ini.group() + QLatin1Char('/') + key;
        return std::numeric_limits<double>::quiet_NaN();
    };
    f.lengthKm = number(QStringLiteral("fiber/lengthKm"), 25.0);
    f.indexOfRefraction = number(QStringLiteral("fiber/groupIndex"), 1.4682);
    f.frontReflectanceDb = number(QStringLiteral("fiber/frontReflectance"), -45.0);
    f.endReflectanceDb = number(QStringLiteral("fiber/endReflectance"), -14.0);
    f.echoes = ini.value(QStringLiteral("fiber/echoes"), true).toBool();
    s.connected = ini.value(QStringLiteral("fiber/connected"), true).toBool();
    // Entries are added to those the scenario already holds, replacing only the same wavelength. A
    // name that is no number lands under 0, which does no harm because badKey makes the load fail.
    const auto perWavelength = [&ini, &number, &badKey](const QString& group, QHash<int, double>& into) {
        ini.beginGroup(group);
        for (const QString& key : ini.childKeys()) {
            int nanometres = 0;
            if (!numberKey(key, &nanometres) && badKey.isEmpty())
                badKey = group + QLatin1Char('/') + key;
            into.insert(nanometres, number(key, 0.0));
        }
        ini.endGroup();
    };
    perWavelength(QStringLiteral("attenuation"), f.attenuationByWavelength);
    perWavelength(QStringLiteral("backscatter"), f.backscatterByWavelength);

    // Events keep the order childGroups() gives and are not sorted by distance. Only the start of
    // the name counts, so "splice1" and "splice2" are two splices; other groups are passed over.
    for (const QString& group : ini.childGroups()) {
        const bool splice = group.startsWith(QLatin1String("splice"));
        const bool connector = group.startsWith(QLatin1String("connector"));
        const bool bend = group.startsWith(QLatin1String("bend"));
        if (!splice && !connector && !bend)
            continue;
        ini.beginGroup(group);
        Tessary::Sim::FiberEvent event;
        event.distanceKm = number(QStringLiteral("distanceKm"), 0.0);
        event.lossDb = number(QStringLiteral("loss"), 0.0);
        // A reflectance key in a splice or bend group is not read; such an event keeps the
        // FiberEvent default.
        if (connector)
            event.reflectanceDb = number(QStringLiteral("reflectance"), -45.0);
        QHash<int, double> perWavelengthLoss;
        for (const QString& key : ini.childKeys()) {
            // "loss1310" gives the loss at 1310 nm, while plain "loss", exactly four characters,
            // is the general loss read above.
            if (key.startsWith(QLatin1String("loss")) && key.size() > 4) {
                int nanometres = 0;
                if (!numberKey(key.mid(4), &nanometres) && badKey.isEmpty())
                    badKey = group + QLatin1Char('/') + key;
                perWavelengthLoss.insert(nanometres, number(key, 0.0));
            }
        }
        ini.endGroup();
        // Must run before the append: size() is then the index this event is about to get. With
        // two events stored, the losses go under 2, where outOfRange() looks them up.
        if (!perWavelengthLoss.isEmpty())
            f.eventLossDbByWavelength.insert(f.events.size(), perWavelengthLoss);
        f.events.append(event);
    }

    ini.beginGroup(QStringLiteral("lasers"));
    // One laser key replaces the whole default table; an empty or absent section leaves it as it
    // was.
    if (!ini.childKeys().isEmpty()) {
        s.laserWavelengths.clear();
        for (const QString& key : ini.childKeys()) {
            int channel = 0;
            if (!numberKey(key, &channel) && badKey.isEmpty())
                badKey = QStringLiteral("lasers/") + key;
            s.laserWavelengths.insert(channel, Corvane::truncateSaturating<int>(number(key, 0.0)));
        }
    }
    ini.endGroup();

    const double temperature = number(QStringLiteral("receiver/temperature"), 25.0);
    // Checked as a double before narrowing, because 200.000001 would round to 200 as a float and
    // pass. An out-of-range value becomes NaN, which outOfRange() then rejects.
    s.temperature = within(temperature, -100.0, 200.0) ? float(temperature) : std::numeric_limits<float>::quiet_NaN();
    s.adcBits = Corvane::truncateSaturating<int>(number(QStringLiteral("receiver/adcBits"), 10.0));
    s.dark = number(QStringLiteral("receiver/dark"), 40.0);
    s.noise = number(QStringLiteral("receiver/noise"), 2.0);
    s.apdGain = number(QStringLiteral("receiver/apdGain"), 1.0);
    s.signal = number(QStringLiteral("receiver/signal"), 300.0);
    s.liveLight = number(QStringLiteral("receiver/liveLight"), 0.0);
    // The recovery fallbacks are the scenario's own defaults, so they change with the type and not
    // here.
    s.recoveryLevel = number(QStringLiteral("receiver/recoveryLevel"), s.recoveryLevel);
    s.recoveryNs = number(QStringLiteral("receiver/recoveryNs"), s.recoveryNs);
    s.recoverySlowLevel = number(QStringLiteral("receiver/recoverySlowLevel"), s.recoverySlowLevel);
    s.recoverySlowNs = number(QStringLiteral("receiver/recoverySlowNs"), s.recoverySlowNs);
    s.recoveryWanderDb = number(QStringLiteral("receiver/recoveryWander"), s.recoveryWanderDb);
    // Read as an integer because a double would round seeds above 2^53. Text that is no number
    // gives 0 and does not fail the load.
    s.seed = ini.value(QStringLiteral("receiver/seed"), 1).toULongLong();
    s.timeScale = number(QStringLiteral("receiver/timeScale"), 0.0);
    // Tested before the ranges, so an unreadable value is reported as such and not as out of
    // range.
    if (!badKey.isEmpty())
        return fail(error, QStringLiteral("scenario %1: %2 names no number").arg(path, badKey));
    const QString bad = outOfRange(s);
    if (!bad.isEmpty())
        return fail(error, QStringLiteral("scenario %1: %2 out of range").arg(path, bad));
    scenario = s;
    return true;
}

OtdrScenario OtdrScenario::demo()
{
    OtdrScenario scenario;
    QString error;
    // On failure the scenario stays as constructed and the caller still gets it; the only sign is
    // the line on stderr.
    if (!load(QStringLiteral(":/sim/scenarios/demo.ini"), scenario, &error))
        QTextStream(stderr) << "FAILED to read the built-in scenario: " << error << "\n";
    return scenario;
}

OtdrScenario OtdrScenario::fromEnvironment()
{
    OtdrScenario scenario = demo();
    const QString path = qEnvironmentVariable("TESSARY_SIM_SCENARIO");
    if (!path.isEmpty()) {
        QString error;
        // load() starts from a new scenario, so keys the file leaves out take load()'s fallbacks,
        // not the demonstration values. If it fails, the demonstration scenario is still in place.
        if (!load(path, scenario, &error))
            QTextStream(stderr) << "FAILED to read the simulated module's scenario: " << error
                                << " - using the demonstration fibre\n";
    }
    bool ok = false;
    const double timeScale = qEnvironmentVariable("TESSARY_SIM_TIMESCALE").toDouble(&ok);
    // Applied last, so it overrides either scenario's own time scale. Unset, unreadable, negative
    // or NaN text changes nothing; "0" is accepted.
    if (ok && timeScale >= 0)
        scenario.timeScale = timeScale;
    return scenario;
}

} // namespace Sim
