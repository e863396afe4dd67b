#include "stand-ins/sim/SimScenario.h"

#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <cmath>

namespace Sim {

namespace {

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool OtdrScenario::load(const QString& path, OtdrScenario& scenario, QString* error)
{
    if (!path.startsWith(QLatin1Char(':')) && !QFileInfo(path).isReadable())
        return fail(error, QStringLiteral("cannot read scenario %1").arg(path));
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return fail(error, QStringLiteral("malformed scenario %1").arg(path));
    OtdrScenario s;
    Tessary::Sim::FiberScenario& f = s.fiber;
    f.events.clear();
    f.launchLevelDb = 0.0;
    f.lengthKm = ini.value(QStringLiteral("fiber/lengthKm"), 25.0).toDouble();
    f.indexOfRefraction = ini.value(QStringLiteral("fiber/groupIndex"), 1.4682).toDouble();
    f.frontReflectanceDb = ini.value(QStringLiteral("fiber/frontReflectance"), -45.0).toDouble();
    f.endReflectanceDb = ini.value(QStringLiteral("fiber/endReflectance"), -14.0).toDouble();
    f.echoes = ini.value(QStringLiteral("fiber/echoes"), true).toBool();
    s.connected = ini.value(QStringLiteral("fiber/connected"), true).toBool();
    if (!(f.lengthKm >= 0 && f.lengthKm <= 500) || !(f.indexOfRefraction >= 1.0 && f.indexOfRefraction <= 2.0))
        return fail(error, QStringLiteral("scenario %1: fibre length or group index out of range").arg(path));

    const auto perWavelength = [&ini](const QString& group, QHash<int, double>& into) {
        ini.beginGroup(group);
        for (const QString& key : ini.childKeys())
            into.insert(key.toInt(), ini.value(key).toDouble());
        ini.endGroup();
    };
    perWavelength(QStringLiteral("attenuation"), f.attenuationByWavelength);
    perWavelength(QStringLiteral("backscatter"), f.backscatterByWavelength);

    for (const QString& group : ini.childGroups()) {
        const bool splice = group.startsWith(QLatin1String("splice"));
        const bool connector = group.startsWith(QLatin1String("connector"));
        const bool bend = group.startsWith(QLatin1String("bend"));
        if (!splice && !connector && !bend)
            continue;
        ini.beginGroup(group);
        Tessary::Sim::FiberEvent event;
        event.distanceKm = ini.value(QStringLiteral("distanceKm")).toDouble();
        event.lossDb = ini.value(QStringLiteral("loss"), 0.0).toDouble();
        if (connector)
            event.reflectanceDb = ini.value(QStringLiteral("reflectance"), -45.0).toDouble();
        QHash<int, double> perWavelengthLoss;
        for (const QString& key : ini.childKeys()) {
            if (key.startsWith(QLatin1String("loss")) && key.size() > 4)
                perWavelengthLoss.insert(key.mid(4).toInt(), ini.value(key).toDouble());
        }
        ini.endGroup();
        if (!perWavelengthLoss.isEmpty())
            f.eventLossDbByWavelength.insert(f.events.size(), perWavelengthLoss);
        f.events.append(event);
    }

    ini.beginGroup(QStringLiteral("lasers"));
    if (!ini.childKeys().isEmpty()) {
        s.laserWavelengths.clear();
        for (const QString& key : ini.childKeys())
            s.laserWavelengths.insert(key.toInt(), ini.value(key).toInt());
    }
    ini.endGroup();

    s.temperature = ini.value(QStringLiteral("receiver/temperature"), 25.0).toFloat();
    s.adcBits = ini.value(QStringLiteral("receiver/adcBits"), 10).toInt();
    s.dark = ini.value(QStringLiteral("receiver/dark"), 40.0).toDouble();
    s.noise = ini.value(QStringLiteral("receiver/noise"), 2.0).toDouble();
    s.apdGain = ini.value(QStringLiteral("receiver/apdGain"), 1.0).toDouble();
    s.signal = ini.value(QStringLiteral("receiver/signal"), 300.0).toDouble();
    s.liveLight = ini.value(QStringLiteral("receiver/liveLight"), 0.0).toDouble();
    s.seed = ini.value(QStringLiteral("receiver/seed"), 1).toULongLong();
    s.timeScale = ini.value(QStringLiteral("receiver/timeScale"), 0.0).toDouble();
    if (s.adcBits < 1 || s.adcBits > 24 || !(s.noise >= 0) || !(s.timeScale >= 0) || !(s.dark >= 0))
        return fail(error, QStringLiteral("scenario %1: receiver value out of range").arg(path));
    scenario = s;
    return true;
}

OtdrScenario OtdrScenario::demo()
{
    OtdrScenario scenario;
    QString error;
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
        if (!load(path, scenario, &error))
            QTextStream(stderr) << "FAILED to read the simulated module's scenario: " << error
                                << " - using the demonstration fibre\n";
    }
    bool ok = false;
    const double timeScale = qEnvironmentVariable("TESSARY_SIM_TIMESCALE").toDouble(&ok);
    if (ok && timeScale >= 0)
        scenario.timeScale = timeScale;
    return scenario;
}

} // namespace Sim
