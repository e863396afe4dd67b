#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QList>
#include <QString>

namespace Corvane {

/**
 * One time zone of the time-zone database: its identifier with blanks for
 * "_" ("America/New York"), the region before the first "/", the two-letter
 * country code, the city after the last "/" and the table's comment.
 */
class CORVANE_EXPORT Timezone
{
public:
    Timezone() = default;
    Timezone(const QString& id, const QString& region, const QString& country, const QString& city,
             const QString& comment)
        : m_id(id), m_region(region), m_country(country), m_city(city), m_comment(comment)
    {
    }

    QString id() const { return m_id; }
    QString region() const { return m_region; }
    QString country() const { return m_country; }
    QString city() const { return m_city; }
    QString comment() const { return m_comment; }

private:
    QString m_id;
    QString m_region;
    QString m_country;
    QString m_city;
    QString m_comment;
};

/**
 * Reads the zone table "/usr/share/zoneinfo/zone.tab" (under TESSARY_ROOT)
 * into time zones in the table's order. Lines of other than three or four
 * fields are logged ("error parsing " and the line) and skipped; a missing
 * table gives an empty list and one warning.
 */
class CORVANE_EXPORT TimezoneListBuilder
{
public:
    virtual ~TimezoneListBuilder() = default;
    virtual QList<Timezone> zones() const;
};

} // namespace Corvane
