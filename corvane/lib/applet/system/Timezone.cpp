/*
 * Turns the lines of the system's zone table into Timezone records, skipping those with an
 * unexpected number of fields.
 */
#include "corvane/lib/applet/system/Timezone.h"

#include "corvane/lib/applet/system/ZoneInfoTables.h"
#include "corvane/lib/core/Log.h"

#include <QStringList>

namespace Corvane {

QList<Timezone> TimezoneListBuilder::zones() const
{
    QList<ZoneInfo::TableLine> lines;
    QList<Timezone> zones;
    if (!ZoneInfo::readTable(QStringLiteral("/usr/share/zoneinfo/zone.tab"), &lines))
        return zones;
    for (const ZoneInfo::TableLine& line : qAsConst(lines)) {
        const QStringList& fields = line.fields;
        if (fields.size() != 3 && fields.size() != 4) {
            CLOG(WARNING, "applet-system") << QString(QStringLiteral("error parsing ") + line.text);
            continue;
        }
        QString id = fields.at(2);
        id.replace(QLatin1Char('_'), QLatin1Char(' '));
        const QStringList pieces = id.split(QLatin1Char('/'));
        // "America/Argentina/Buenos_Aires" gives region "America" and city "Buenos Aires"; the
        // middle part stays only in the identifier. An id without "/" is both region and city.
        // value(3) yields an empty comment for lines of three fields.
        zones.append(Timezone(id, pieces.first(), fields.at(0), pieces.last(), fields.value(3)));
    }
    return zones;
}

} // namespace Corvane
